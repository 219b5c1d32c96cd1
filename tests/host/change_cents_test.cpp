// The change of a cash payment, from the payment screen to each paper that shows it: what the
// customer handed over less the sale's total, to the cent, at everyday totals and at totals of
// millions, where the binary difference of the two amounts falls short of the cent.
#include <host/devices/fiscalprinter.h>
#include <host/dialogs/payment.h>
#include <host/partners/authorities.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// A fixed instant stands in for the clock during each test, so the sale's dates in the documents
// and the tape file's name both come from this value.
const QDateTime Now(QDate(2024, 3, 6), QTime(12, 30, 15));
const Payment::Means cash{"001", "Dinheiro", "1", "001", "1", "DINHEIRO", "", "01"};

// A sale's total and what the customer hands over in cash, in cents.
struct ChangeCase
{
    const char *name;
    qint64 total;
    qint64 handed;

    // Change is what was handed over less the total; for Plate that is 5000 - 2290 = 2710 cents.
    qint64 change() const { return handed - total; }
};

// Lets gtest print a failing case by its name instead of its raw bytes.
std::ostream &operator<<(std::ostream &out, const ChangeCase &c)
{
    return out << c.name;
}

// Rounds to the nearest cent, so a double that lands just under or over a cent still compares
// equal to the exact integer amount.
qint64 cents(double value)
{
    return Money::cents(value, Money::CentsRounding::Nearest);
}

// Each `tag` of the document in cents ("990.11" is 99011).
QList<qint64> centsOfTags(const QString &xml, const QString &tag)
{
    QList<qint64> found;
    // Only amounts with a dot and exactly two decimals are matched; "-0.50" joins into "-050" and
    // parses as -50. A tag written any other way is not counted, so the size checks below fail
    // instead of reading a wrong value.
    const QRegularExpression pattern(QStringLiteral("<%1>(-?\\d+)\\.(\\d\\d)</%1>").arg(tag));
    for (auto match = pattern.globalMatch(xml); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        found << (m.captured(1) + m.captured(2)).toLongLong();
    }
    return found;
}

// Adds every match because a document may carry one amount per payment line.
qint64 sum(const QList<qint64> &values)
{
    qint64 total = 0;
    for (qint64 value : values)
        total += value;
    return total;
}

class ChangeInCents : public ::testing::TestWithParam<ChangeCase>
{
protected:
    void SetUp() override
    {
        // Must come before the session and fillMovCaixa, which stamp the payment with the current
        // time.
        Clock::setNow([] { return Now; });
        Payment::Session session(Money::fromCents(GetParam().total));
        // An empty string from add means the cash amount was accepted; complete must then succeed
        // before paid and change are read.
        ASSERT_EQ(session.add(cash, Money::fromCents(GetParam().handed)), QString());
        ASSERT_TRUE(session.complete());
        paid = session.paid();
        change = session.change();
        ClientDataSet movCaixa("cdsMovCaixa");
        Payment::fillMovCaixa(movCaixa, session, {"0001", "000001", "", "", Now});
        // These rows are the single source the NFC-e, CF-e and printer tests build from, so every
        // document sees what the screen wrote.
        payments = movCaixa.Data();
    }
    // Clears the fixed clock so later tests get the real time again.
    void TearDown() override { Clock::setNow({}); }

    // The sale's one item, at its total.
    DataPacket items() const
    {
        DataPacket rows;
        rows.fields = {{"CDPRODUTO"}, {"NMPRODUTO"}, {"QTPRODCOMVEN", FieldType::Double}, {"VRPRECCOMVEN", FieldType::Double},
                       {"VRDESCCOMVEN", FieldType::Double}};
        // One unit at the whole total with no discount makes the items add up to exactly the
        // sale's total.
        rows.rows = {{"01001", "PRATO FEITO", 1.0, Money::fromCents(GetParam().total), 0.0}};
        return rows;
    }

    double paid = 0;
    double change = 0;
    DataPacket payments; // the cdsMovCaixa rows the screen wrote
};

TEST_P(ChangeInCents, ThePaymentScreenKeepsTheTotalAndGivesWhatWasHandedOverLessIt)
{
    // The screen records the sale's total as paid, not the larger amount handed over.
    EXPECT_EQ(cents(paid), GetParam().total);
    EXPECT_EQ(cents(change), GetParam().change());
    // One cash payment yields exactly one row.
    ASSERT_EQ(payments.rows.size(), 1);
    EXPECT_EQ(cents(payments.value(0, QStringLiteral("VRMOVIVEND")).toDouble()), GetParam().total);
    EXPECT_EQ(cents(payments.value(0, QStringLiteral("VRTROCO")).toDouble()), GetParam().change());
}

TEST_P(ChangeInCents, TheNfceChangeIsWhatWasPaidLessTheDocumentsTotal)
{
    Authorities::NfceDocument document;
    document.number = "000000042";
    document.series = "1";
    document.environment = "2";
    document.total = Money::fromCents(GetParam().total);
    document.items = items();
    document.payments = payments;
    document.issuedAt = Now;
    const QString xml = Authorities::nfceXml(document, QString(44, QLatin1Char('1')), "135240000000042", false);

    const QList<qint64> change = centsOfTags(xml, QStringLiteral("vTroco"));
    // Exactly one change tag must be present; the XML is printed on failure to show what was
    // written.
    ASSERT_EQ(change.size(), 1) << xml.toStdString();
    // The payment amounts add up to what was handed over, while vNF stays at the total.
    EXPECT_EQ(sum(centsOfTags(xml, QStringLiteral("vPag"))), GetParam().handed) << xml.toStdString();
    EXPECT_EQ(centsOfTags(xml, QStringLiteral("vNF")), QList<qint64>{GetParam().total}) << xml.toStdString();
    EXPECT_EQ(change.first(), GetParam().change()) << xml.toStdString();
}

TEST_P(ChangeInCents, TheCfeChangeIsWhatWasPaidLessTheDocumentsTotal)
{
    const QString xml = Authorities::cfeXml(QString(44, QLatin1Char('3')), "900000001", "000042", Now, QString(), items(),
                                            payments, Money::fromCents(GetParam().total), "0,00");

    const QList<qint64> change = centsOfTags(xml, QStringLiteral("vTroco"));
    ASSERT_EQ(change.size(), 1) << xml.toStdString();
    EXPECT_EQ(sum(centsOfTags(xml, QStringLiteral("vMP"))), GetParam().handed) << xml.toStdString();
    EXPECT_EQ(centsOfTags(xml, QStringLiteral("vCFe")), QList<qint64>{GetParam().total}) << xml.toStdString();
    EXPECT_EQ(change.first(), GetParam().change()) << xml.toStdString();
}

TEST_P(ChangeInCents, TheFiscalPrintersTapeShowsTheChange)
{
    QTemporaryDir folder;
    FiscalPrinter printer(folder.path());
    ASSERT_TRUE(printer.AbreCupom({}).ok);
    ItemSaleRequest item;
    item.itemCode = "1.01.001";
    item.description = QStringLiteral("#1700100#21069090#PRATO");
    item.aliquotCode = "01";
    item.idAliqImpFis = "T";
    item.aliquotValue = "3,20";
    item.sgUnidade = "UN";
    item.quantity = 1;
    item.price = Money::fromCents(GetParam().total);
    ASSERT_TRUE(printer.VendaItem(item).ok);
    // Works on a copy so the fixture's rows stay as the screen wrote them.
    DataPacket rows = payments;
    ASSERT_EQ(printer.registerPayments(rows), QString());

    QFile file(printer.tapePath(Now.date()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList tape = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    const auto line = std::find_if(tape.cbegin(), tape.cend(), [](const QString &l) { return l.startsWith("TROCO R$"); });
    // With no change, as in ExactAmount, the tape must not print a change line at all.
    if (GetParam().change() == 0) {
        EXPECT_EQ(line, tape.cend()) << tape.join('\n').toStdString();
        return;
    }
    ASSERT_NE(line, tape.cend()) << tape.join('\n').toStdString();
    // The leading space keeps a longer amount that merely ends in the same digits, such as 127,10
    // for 27,10, from passing.
    EXPECT_TRUE(line->endsWith(QLatin1Char(' ') + PtBr::FormatFloat(QStringLiteral("#,##0.00"),
                                                                     Money::fromCents(GetParam().change()))))
        << line->toStdString();
}

// The cases run from everyday totals to fifteen-digit cent amounts; in the largest,
// 1000000000000000 - 999999999999999 leaves a change of 1 cent, and TwelveMillion leaves
// 1235000000 - 1234567891 = 432109. Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Totals, ChangeInCents,
    ::testing::Values(ChangeCase{"Plate", 2290, 5000}, ChangeCase{"LunchForTwo", 6247, 10000},
                      ChangeCase{"Cents", 29, 100}, ChangeCase{"ExactAmount", 4880, 4880},
                      ChangeCase{"TenMillion", 1000900989, 1001000000},
                      ChangeCase{"TwelveMillion", 1234567891, 1235000000},
                      ChangeCase{"JustBelowAHundredMillion", 9999999999, 10000000000},
                      ChangeCase{"TheLargestTotalTheColumnsHold", 999999999999999, 1000000000000000}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
