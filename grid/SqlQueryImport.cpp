/*
 * Runs an SQL query, or reads a whole table, and collects the result as texts through Qt's SQL
 * module. connectionFor picks the driver from the file's first bytes, and its result goes to run.
 * run opens a connection of its own, has tableQuery quote a table name when asked, turns the
 * values into texts with valueText and removes the connection before it returns.
 */
#include "grid/SqlQueryImport.h"

#include "platform/Numbers.h"

#include <QAtomicInt>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

namespace sqlimport {

Connection connectionFor(const QString& fileName) {
    QFile f(fileName);
    QByteArray head;
    if (f.open(QIODevice::ReadOnly)) head = f.read(16);
    // The length is given so that the header's closing zero byte takes part in the comparison. A
    // file that does not open, or is shorter, fails it and goes to ODBC.
    if (head == QByteArray("SQLite format 3\0", 16)) return {QStringLiteral("QSQLITE"), fileName};
    return {QStringLiteral("QODBC"), accessConnectionString(fileName)};
}

QString accessConnectionString(const QString& fileName) {
    QString name = fileName;
    name.replace(u'}', QStringLiteral("}}"));
    return QStringLiteral("Driver={Microsoft Access Driver (*.mdb)};DBQ={") + name + u'}';
}

QString tableQuery(const QString& table, QChar open, QChar close) {
    QString name = table;
    // With "[" and "]" the name a]b becomes [a]]b].
    name.replace(close, QString(2, close));
    return QStringLiteral("SELECT * FROM ") + open + name + close;
}

namespace {

QString errorText(const QSqlError& e) {
    const QString text = e.text().trimmed();
    return text.isEmpty() ? QStringLiteral("Database error") : text;
}

QString valueText(const QVariant& v) {
    if (v.isNull()) return {};
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return plat::FloatToStr(v.toDouble());
    return v.toString();
}

}  // namespace

bool run(const Connection& connection, const QString& sql, bool sqlIsTable, RecordSet& out, QString* error) {
    out = {};
    static QAtomicInt serial;
    // addDatabase replaces a connection that has the same name, so each run takes a new number.
    const QString name = QStringLiteral("grid-import-%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(connection.driver, name);
        db.setDatabaseName(connection.databaseName);
        if (connection.driver == u"QSQLITE") db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.isValid() || !db.open()) {
            if (error) *error = errorText(db.lastError());
        } else {
            QString text = sql;
            if (sqlIsTable) {
                // Quoting a one-letter name shows the driver's quotes: [a] gives "[" and "]". Any
                // other shape of answer falls back to double quotes.
                const QString probe = db.driver()->escapeIdentifier(QStringLiteral("a"), QSqlDriver::TableName);
                const bool quoted = probe.size() == 3 && probe[1] == u'a';
                text = tableQuery(sql, quoted ? probe[0] : QChar(u'"'), quoted ? probe[2] : QChar(u'"'));
            }
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (!q.exec(text)) {
                if (error) *error = errorText(q.lastError());
            } else {
                const QSqlRecord rec = q.record();
                for (int i = 0; i < rec.count(); ++i) out.fields.append(rec.fieldName(i));
                while (q.next()) {
                    QStringList values;
                    values.reserve(rec.count());
                    for (int i = 0; i < rec.count(); ++i) values.append(valueText(q.value(i)));
                    out.records.push_back(std::move(values));
                }
                // next() returns false at the end and on a failed fetch alike; only lastError
                // tells them apart.
                ok = !q.lastError().isValid();
                if (!ok && error) *error = errorText(q.lastError());
            }
        }
        db.close();
    }
    // No QSqlDatabase or QSqlQuery may still use the connection when it is removed, which is why
    // both live in the block above.
    QSqlDatabase::removeDatabase(name);
    return ok;
}

}  // namespace sqlimport
