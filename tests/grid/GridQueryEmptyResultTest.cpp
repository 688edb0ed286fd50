// A database query loaded into a grid that holds an earlier query's result: what the grid shows
// afterwards is the new result alone.
#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "grid/ExGrid.h"

namespace {

void makeDatabase(const QString& File) {
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("query-make"));
        db.setDatabaseName(File);
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        ASSERT_TRUE(q.exec(QStringLiteral("create table t(a integer, b text)")));
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(q.exec(QStringLiteral("insert into t values (%1, 'row%1')").arg(i)));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("query-make"));
}

// A query that finds no record after one that found five: the five rows are not left standing under
// the new field names as if the new query had found them.
TEST(GridQuery, AQueryWithoutRecordsLeavesNoEarlierRecordShown) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.path() + "/t.db";
    makeDatabase(file);
    if (HasFatalFailure()) return;
    TExStringGrid g;
    g.SetFixedCols(1);
    g.SetFixedRows(1);
    g.LoadFromMDBSQL(file, "SELECT b FROM t");
    ASSERT_EQ(g.RowCount(), 6);
    ASSERT_EQ(g.Cells(1, 5).toStdString(), "row5");
    g.LoadFromMDBSQL(file, "SELECT b AS none_found FROM t WHERE a > 100");
    EXPECT_EQ(g.Cells(1, 0).toStdString(), "none_found");
    for (int r = g.FixedRows(); r < g.RowCount(); ++r)
        EXPECT_FALSE(g.Cells(1, r).startsWith(QStringLiteral("row")))
            << "row " << r << " still shows " << g.Cells(1, r).toStdString() << " under the new query's name";
}

}  // namespace
