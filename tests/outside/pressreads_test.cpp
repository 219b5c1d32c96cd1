#include <outside/pressreads.h>

#include <gtest/gtest.h>

#include <QDateTime>

namespace {

Qub_movrela::QueryRows rowsOf(const QString &value)
{
    return {{QStringLiteral("V")}, {}, {{QVariant(value)}}, -1};
}

// The kept answer's value for the read, or "none" when the read is not kept.
QString kept(const QString &name, const Qub_movrela::Params &params)
{
    Qub_movrela::QueryRows rows;
    if (!PressReads::find(name, params, &rows))
        return QStringLiteral("none");
    return rows.rows.value(0).value(0).toString();
}

const QDateTime Noon(QDate(2024, 3, 6), QTime(12, 0));

} // namespace

// A read is the one kept only with the same statement and the same values of the same kinds,
// whatever the order and the case its caller gave the values' names in: a date a millisecond,
// a day or a zone apart, a number a bit apart, a number against its text are other reads.
TEST(PressReadsKey, AReadIsKeptOnlyForTheSameStatementWithTheSameValues)
{
    const PressReads::Scope press;
    const Qub_movrela::Params params{{QStringLiteral("dia"), Variant(Noon)},
                                     {QStringLiteral("CDPRODUTO"), Variant(QStringLiteral("1"))},
                                     {QStringLiteral("preco"), Variant(0.1)}};
    PressReads::keep(QStringLiteral("S"), params, rowsOf(QStringLiteral("kept")));

    EXPECT_EQ(kept(QStringLiteral("S"), params), "kept");
    EXPECT_EQ(kept(QStringLiteral("S"), {{QStringLiteral("PRECO"), Variant(0.1)},
                                         {QStringLiteral("cdproduto"), Variant(QStringLiteral("1"))},
                                         {QStringLiteral("DIA"), Variant(Noon)}}),
              "kept");
    EXPECT_EQ(kept(QStringLiteral("T"), params), "none");

    auto with = [&](int index, const Variant &value) {
        Qub_movrela::Params other = params;
        other[index].value = value;
        return kept(QStringLiteral("S"), other);
    };
    EXPECT_EQ(with(0, Variant(Noon.addMSecs(1))), "none");
    EXPECT_EQ(with(0, Variant(Noon.addDays(1))), "none");
    EXPECT_EQ(with(0, Variant(QDateTime(Noon.date(), Noon.time(), Qt::UTC))), "none");
    EXPECT_EQ(with(0, Variant(QDateTime(Noon.date(), Noon.time(), Qt::OffsetFromUTC, 3600))), "none");
    EXPECT_EQ(with(0, Variant(QStringLiteral("06/03/2024 12:00:00"))), "none");
    EXPECT_EQ(with(1, Variant(qint64(1))), "none");
    EXPECT_EQ(with(1, Variant(QStringLiteral("2"))), "none");
    EXPECT_EQ(with(2, Variant(0.2)), "none");
    EXPECT_EQ(with(2, Variant(QStringLiteral("0.1"))), "none");
    EXPECT_EQ(with(0, Variant(Noon)), "kept");
}

// Two values under one name are one read however they are listed.
TEST(PressReadsKey, ValuesUnderOneNameAreTheSameReadInEitherOrder)
{
    const PressReads::Scope press;
    PressReads::keep(QStringLiteral("S"),
                     {{QStringLiteral("A"), Variant(qint64(2))}, {QStringLiteral("A"), Variant(Noon)}},
                     rowsOf(QStringLiteral("kept")));
    EXPECT_EQ(kept(QStringLiteral("S"), {{QStringLiteral("a"), Variant(Noon)}, {QStringLiteral("A"), Variant(qint64(2))}}),
              "kept");
}
