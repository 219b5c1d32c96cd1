#include <support/databasefixture.h>

#include <outside/qub_movrela_db.h>
#include <server/servercall.h>
#include <server/trdmvendacons.h>

#include <QDateTime>

#include <functional>

namespace {

const Statement testInsItem{"testInsItem",
    "INSERT INTO ITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDPRODUTO, QTPRODCOMVEN, "
    "VRPRECCOMVEN, TXPRODCOMVEN, DTHRINCOMVEN, NRATRAPRODCOVE, DTINIVGCAMPCG) VALUES (:CDFILIAL, :NRVENDAREST, "
    ":NRCOMANDA, :NRPRODCOMVEN, :CDPRODUTO, :QTPRODCOMVEN, :VRPRECCOMVEN, :TXPRODCOMVEN, :DTHRINCOMVEN, "
    ":NRATRAPRODCOVE, :DTINIVGCAMPCG)"};
const Statement testInsOption{"testInsOption",
    "INSERT INTO OBSITCOMANDAVEN (CDFILIAL, NRVENDAREST, NRCOMANDA, NRPRODCOMVEN, CDGRPOCOR, CDOCORR) "
    "VALUES (:CDFILIAL, :NRVENDAREST, :NRCOMANDA, :NRPRODCOMVEN, :CDGRPOCOR, :CDOCORR) ON CONFLICT DO NOTHING"};

// One row's values of every kind a statement binds.
struct RowValues
{
    const char *label;
    Variant product;
    Variant quantity;
    Variant price;
    Variant text;
    Variant when;
    Variant rounds;
};

const QList<RowValues> valueRows{
    {"plain", "A", 1.0, 12.9, "sem cebola", QDateTime(QDate(2026, 4, 10), QTime(20, 15, 30)), 0},
    {"quotes and backslashes", "O'B", 0.333, 0.1 + 0.2, "C:\\dir 'x' \"y\"", QDateTime(QDate(2026, 1, 2), QTime(0, 0)), 2},
    {"accents and empty text", "ÇÃO", -3.25, 1e-7, "", QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59)), -1},
    {"nulls", "N", Variant::null(), Variant::null(), Variant::null(), Variant::null(), Variant::null()},
    // A text field never filled: stored NULL, as a null value is, whichever road writes it.
    {"a text given as nothing", "Z", 1.0, 1.0, QString(), QDateTime(QDate(2026, 4, 10), QTime(20, 15)), 0},
    {"large figures", "L", 123456789.125, 99999999.99, QString(300, QLatin1Char('x')), QDateTime(QDate(2000, 2, 29), QTime(12, 0)), 2147483647},
    // A number's shortest digits may be written with an exponent; a text column keeps it in full.
    {"numbers and a boolean in text columns", 1e15, 2.5, 1e-5, true, QDateTime(QDate(2026, 4, 10), QTime(20, 15)), 0},
    {"a fraction in a whole-number column", 1e-5, 0.0005, 0.005, false, QDateTime(QDate(2026, 4, 10), QTime(20, 15)), 2.5},
    {"a negative fraction in a whole-number column", -0.5, -0.0005, -0.005, 1e21, QDateTime(QDate(2026, 4, 10), QTime(20, 15)), -2.5},
};

Params itemRow(const QString &tab, int n, const RowValues &v)
{
    return {{"CDFILIAL", "1"}, {"NRVENDAREST", tab}, {"NRCOMANDA", tab}, {"NRPRODCOMVEN", QString::number(n)},
            {"CDPRODUTO", v.product}, {"QTPRODCOMVEN", v.quantity}, {"VRPRECCOMVEN", v.price}, {"TXPRODCOMVEN", v.text},
            {"DTHRINCOMVEN", v.when}, {"NRATRAPRODCOVE", v.rounds}, {"DTINIVGCAMPCG", Variant::null()}};
}

class ServerCallRows : public DatabaseTest
{
protected:
    QList<QList<QVariant>> itemsOf(const QString &tab)
    {
        return rows("SELECT NRPRODCOMVEN, CDPRODUTO, QTPRODCOMVEN, VRPRECCOMVEN, TXPRODCOMVEN, DTHRINCOMVEN, "
                    "NRATRAPRODCOVE, DTINIVGCAMPCG FROM ITCOMANDAVEN WHERE NRVENDAREST = :T ORDER BY NRPRODCOMVEN",
                    {{"T", tab}});
    }
};

TEST_P(ServerCallRows, RowsWrittenTogetherAreStoredAsEachWrittenAlone)
{
    QList<Params> together;
    ServerCall call;
    for (int n = 0; n < valueRows.size(); ++n) {
        ASSERT_EQ(call.write(testInsItem, itemRow("ALONE", n, valueRows.at(n))), Variant()) << valueRows.at(n).label;
        together.append(itemRow("TOGETHER", n, valueRows.at(n)));
    }
    ASSERT_EQ(call.writeRows(testInsItem, together), Variant());
    const auto alone = itemsOf("ALONE");
    ASSERT_EQ(alone.size(), valueRows.size());
    EXPECT_EQ(itemsOf("TOGETHER"), alone);
}

TEST_P(ServerCallRows, RowsOfOneTableAreOneRequestOnAServer)
{
    QList<Params> rowsToWrite;
    for (int n = 0; n < valueRows.size(); ++n)
        rowsToWrite.append(itemRow("T", n, valueRows.at(n)));
    ServerCall call;
    ASSERT_EQ(call.write(testInsItem, itemRow("WARM", 0, valueRows.first())), Variant()); // the session is open
    QStringList sent;
    Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
    const Variant written = call.writeRows(testInsItem, rowsToWrite);
    Qub_movrela::setRoundTripHook({});
    ASSERT_EQ(written, Variant());
    // SQLite has no round trips to save: it writes row by row.
    const qsizetype expected = kind() == DatabaseKind::PostgreSql ? 1 : valueRows.size();
    EXPECT_EQ(sent, QStringList(expected, QStringLiteral("testInsItem")));
    EXPECT_EQ(itemsOf("T").size(), valueRows.size());
}

TEST_P(ServerCallRows, ARepeatedRowOfAnInsertThatSkipsConflictsIsWrittenOnce)
{
    const Params option{{"CDFILIAL", "1"}, {"NRVENDAREST", "T"}, {"NRCOMANDA", "T"}, {"NRPRODCOMVEN", "1"},
                        {"CDGRPOCOR", "G"}, {"CDOCORR", "O"}};
    Params other = option;
    other.last().value = "P";
    EXPECT_EQ(ServerCall().writeRows(testInsOption, {option, other, option}), Variant());
    EXPECT_EQ(rows("SELECT CDOCORR FROM OBSITCOMANDAVEN ORDER BY CDOCORR"),
              (QList<QList<QVariant>>{{QStringLiteral("O")}, {QStringLiteral("P")}}));
}

TEST_P(ServerCallRows, AFailingRowFailsTheWriteInTheCallersTransaction)
{
    ServerCall call;
    TransactionScope transaction(call);
    const Params first = itemRow("T", 1, valueRows.first());
    const Variant written = call.writeRows(testInsItem, {first, itemRow("T", 2, valueRows.first()), first});
    ASSERT_TRUE(written.isFailure());
    EXPECT_NE(written.failureText().indexOf(QStringLiteral("testInsItem")), -1) << written.failureText().toStdString();
    EXPECT_TRUE(transaction.commit().isFailure());
    EXPECT_TRUE(itemsOf("T").isEmpty());
}

// The rows of two tables written in one request (the items of a tab and an option of each) are
// stored as each table's written on its own, and a server receives them as one request.
TEST_P(ServerCallRows, RowsOfSeveralTablesWrittenTogetherAreStoredAsEachTableAloneInOneRequest)
{
    const auto tables = [this](const QString &tab) {
        QList<Params> items, options;
        for (int n = 0; n < valueRows.size(); ++n) {
            items.append(itemRow(tab, n, valueRows.at(n)));
            options.append({{"CDFILIAL", "1"}, {"NRVENDAREST", tab}, {"NRCOMANDA", tab}, {"NRPRODCOMVEN", QString::number(n)},
                            {"CDGRPOCOR", "G"}, {"CDOCORR", valueRows.at(n).product}});
        }
        return QList<Qub_movrela::DbConnection::TableRows>{{testInsItem.text(kind()), items},
                                                           {testInsOption.text(kind()), options}};
    };
    ServerCall call;
    Qub_movrela::DbConnection &session = call.session();
    for (const auto &table : tables(QStringLiteral("ALONE")))
        ASSERT_TRUE(session.executeRows(QStringLiteral("alone"), table.sql, table.rows));
    QStringList sent;
    Qub_movrela::setRoundTripHook([&sent](const QString &name) { sent.append(name); });
    const bool written = session.executeTables(QStringLiteral("together"), tables(QStringLiteral("TOGETHER")));
    Qub_movrela::setRoundTripHook({});
    ASSERT_TRUE(written);
    const auto optionsOf = [this](const char *tab) {
        return rows("SELECT NRPRODCOMVEN, CDOCORR FROM OBSITCOMANDAVEN WHERE NRVENDAREST = :T ORDER BY NRPRODCOMVEN",
                    {{"T", tab}});
    };
    ASSERT_EQ(itemsOf("ALONE").size(), valueRows.size());
    EXPECT_EQ(itemsOf("TOGETHER"), itemsOf("ALONE"));
    ASSERT_EQ(optionsOf("ALONE").size(), valueRows.size());
    EXPECT_EQ(optionsOf("TOGETHER"), optionsOf("ALONE"));
    // SQLite has no round trips to save: it writes table by table, row by row.
    const qsizetype expected = kind() == DatabaseKind::PostgreSql ? 1 : 2 * valueRows.size();
    EXPECT_EQ(sent, QStringList(expected, QStringLiteral("together")));
}

TEST_P(ServerCallRows, ATextGivenAsNothingIsStoredNullOnEveryRoad)
{
    QList<Params> together;
    for (int n = 0; n < 2; ++n)
        together.append(itemRow(QStringLiteral("TOGETHER"), n, valueRows.at(4)));
    ASSERT_EQ(QString::fromLatin1(valueRows.at(4).label), QStringLiteral("a text given as nothing"));
    ServerCall call;
    ASSERT_EQ(call.write(testInsItem, itemRow(QStringLiteral("ALONE"), 0, valueRows.at(4))), Variant());
    ASSERT_EQ(call.writeRows(testInsItem, together), Variant());
    QStringList stored;
    for (const auto &row : rows("SELECT NRVENDAREST, TXPRODCOMVEN FROM ITCOMANDAVEN ORDER BY NRVENDAREST, NRPRODCOMVEN"))
        stored << row.at(0).toString() + (row.at(1).isNull() ? QStringLiteral(" NULL") : QStringLiteral(" '%1'").arg(row.at(1).toString()));
    EXPECT_EQ(stored, (QStringList{"ALONE NULL", "TOGETHER NULL", "TOGETHER NULL"}));
}

// A text holding a NUL is no value a base keeps whole: each road refuses it in words, and
// nothing of it is stored, cut short or whole.
TEST_P(ServerCallRows, ATextHoldingANulIsRefusedInWordsOnEveryRoad)
{
    RowValues nul = valueRows.first();
    nul.text = QStringLiteral("abc") + QChar(0) + QStringLiteral("def");
    ServerCall call;
    Qub_movrela::DbConnection &session = call.session();
    const Params alone = itemRow(QStringLiteral("T"), 1, nul);
    // The text with the NUL comes first: SQLite writes row by row, and what is written before a
    // refused row stands outside a transaction.
    const QList<Params> together{itemRow(QStringLiteral("T"), 2, nul), itemRow(QStringLiteral("T"), 3, valueRows.first())};
    const QList<std::pair<const char *, std::function<bool()>>> roads{
        {"alone", [&] { return session.execute(QStringLiteral("alone"), testInsItem.text(kind()), alone); }},
        {"rows together", [&] { return session.executeRows(QStringLiteral("together"), testInsItem.text(kind()), together); }},
        {"tables together",
         [&] {
             return session.executeTables(QStringLiteral("tables"), {{testInsItem.text(kind()), together},
                                                                     {testInsItem.text(kind()), {itemRow("T", 4, valueRows.first())}}});
         }}};
    for (const auto &[road, write] : roads) {
        EXPECT_FALSE(write()) << road;
        EXPECT_EQ(session.lastError().cause, Qub_movrela::DbError::Cause::Parameters) << road;
        EXPECT_NE(session.lastError().databaseText.indexOf(QStringLiteral("caractere nulo")), -1)
            << road << ": " << session.lastError().databaseText.toStdString();
    }
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ITCOMANDAVEN").first().first().toLongLong(), 0);
}

// A text cut inside a character by its writer ends in half of a pair, which PostgreSQL would
// store as '?' and SQLite as bytes that are no UTF-8: the half goes, so both bases keep the same
// text, and a whole character is kept as given.
TEST_P(ServerCallRows, AHalfOfACharacterLeftByACutIsStoredAlikeOnBothBases)
{
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    RowValues broken = valueRows.first();
    broken.text = QStringLiteral("Rua das Ac\u00E1cias ") + emoji.at(0);
    RowValues whole = valueRows.first();
    whole.text = QStringLiteral("Rua das Ac\u00E1cias ") + emoji;
    ServerCall call;
    ASSERT_EQ(call.write(testInsItem, itemRow(QStringLiteral("T"), 1, broken)), Variant());
    ASSERT_EQ(call.write(testInsItem, itemRow(QStringLiteral("T"), 2, whole)), Variant());
    QStringList stored;
    for (const auto &row : itemsOf(QStringLiteral("T")))
        stored << row.at(4).toString();
    EXPECT_EQ(stored, (QStringList{QStringLiteral("Rua das Ac\u00E1cias "), QStringLiteral("Rua das Ac\u00E1cias ") + emoji}));
}

} // namespace

VENDACONS_DATABASE_KINDS(ServerCallRows);
