#pragma once

#include <vendacons_export.h>

#include <outside/srv_registro.h>

#include <runtime/variant.h>

#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>

namespace Qub_movrela {
class DbConnection;
}

// The schema of the base, declared as data and split in files by area (schema_<area>.cpp).
// One portable DDL serves both kinds. The data module's first connect creates the tables
// that are missing and adds the columns that are missing; nothing is ever dropped or changed,
// so an existing base is upgraded in place.
//
// An area file registers its tables at namespace scope:
//
//   using namespace Schema;
//   const Area counters{
//       {"NOVOCODIGO", {text("CDCONTADOR", 100), text("NRSEQUENCIAL", 20)}, {"CDCONTADOR"}},
//   };
//
// A table may be registered by several areas: its columns are merged, so an area adds the
// columns it needs without touching another area's file. A column declared twice with
// different types, or two different keys, is reported by Schema::problems() (a test fails).
namespace Schema VENDACONS_EXPORT {

enum class Type {
    Text,     // VARCHAR(size): codes and names; size counts characters
    Memo,     // TEXT: long texts without a size
    Integer,  // INTEGER
    Number,   // NUMERIC(precision, scale): values and quantities
    DateTime, // TIMESTAMP; SQLite keeps the text "yyyy-MM-dd hh:mm:ss"
};

struct Column
{
    QString name;
    Type type = Type::Text;
    int size = 0;  // Text: characters; Number: precision
    int scale = 0; // Number: digits after the point

    bool operator==(const Column &) const = default;
};

// A key no two rows may share among the rows `where` holds (empty: every row): what the base
// must refuse although two tills check it at one instant. Made on the first connect, as the
// indexes are; a base that already holds two rows under it keeps them, logged, and the key is
// left unmade until they are told apart, so the till still connects.
struct UniqueKey
{
    QStringList columns;
    QString where = {};

    bool operator==(const UniqueKey &) const = default;
};

struct Table
{
    QString name;
    QList<Column> columns;
    QStringList primaryKey;
    // Secondary indexes, each its columns in order: the lookups by consumer that would
    // otherwise read a whole movement table.
    QList<QStringList> indexes = {};
    QList<UniqueKey> uniqueKeys = {};
};

Column text(const char *name, int size);
Column memo(const char *name);
Column integer(const char *name);
Column number(const char *name, int precision = 15, int scale = 2);
Column dateTime(const char *name);

// Registers the tables of one area (at namespace scope of a schema_<area>.cpp).
struct Area
{
    Area(std::initializer_list<Table> tables);
};

// Every table, merged across areas, in name order.
QList<Table> tables();
// The type of a column named so in any table (columns of one name share a type), if known.
std::optional<Column> column(const QString &name);
// The characters a text column of `table` holds; 0 when nothing bounds it there (a memo, a
// number, a column or table not declared).
int width(const QString &table, const QString &column);
// `text` kept to that width, as the entries that fill the column keep what they take: every
// kind of base then stores the same value, and none refuses it for its size.
QString fitted(const QString &table, const QString &column, const QString &text);
// Declarations that disagree; empty when the schema is consistent.
QStringList problems();

// The portable DDL of a table (CREATE TABLE IF NOT EXISTS ...).
QString createTableSql(const Table &table);

// Creates missing tables and adds missing columns on `connection`'s base, in one
// transaction. Answers empty, or Variant::failure with the error text.
Variant upgrade(Qub_movrela::DbConnection &connection);

} // namespace Schema
