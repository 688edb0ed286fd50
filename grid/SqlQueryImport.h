#pragma once
// A database query's record set as texts, on Qt's SQL module. A file that is an SQLite database
// opens through Qt's SQLite driver; any other through Qt's ODBC driver with the Access connection
// string, which works where the machine's ODBC set-up has a driver for it. No widget.
#include <QString>
#include <QStringList>
#include <vector>

namespace sqlimport {

struct Connection {
    QString driver;        // Qt driver name ("QSQLITE", "QODBC")
    QString databaseName;  // the file, or the ODBC connection string
};

struct RecordSet {
    QStringList fields;
    std::vector<QStringList> records;  // each as long as `fields`
};

// How the file is opened: by its first bytes, an SQLite database or not.
Connection connectionFor(const QString& fileName);
// "Driver={Microsoft Access Driver (*.mdb)};DBQ={...}": the file name braced, a "}" in it doubled,
// so no character of it adds an attribute.
QString accessConnectionString(const QString& fileName);
// "SELECT * FROM " and the table name in the identifier quotes `open` and `close`, a closing quote
// inside the name doubled.
QString tableQuery(const QString& table, QChar open, QChar close);

// Runs `sql` and collects every record. False, with the driver's text in `error`, when the driver
// is missing, the connection fails or the query fails. With `sqlIsTable`, `sql` is a table name
// and is quoted in the opened driver's identifier quotes.
bool run(const Connection& connection, const QString& sql, bool sqlIsTable, RecordSet& out, QString* error);

}  // namespace sqlimport
