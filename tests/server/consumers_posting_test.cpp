#include "consumers_cases.h"

#include <outside/qub_movrela_db.h>
#include <server/srv_consumers.h>
#include <server/srv_consumers_posting.h>
#include <support/lockwaits.h>
#include <support/sessioncut.h>

#include <runtime/messages.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <optional>
#include <thread>

using namespace LookupsTest;
using namespace ConsumerRows;
using namespace Srv_Kal51000;

namespace {

DataPacket familyAmounts(const QList<std::pair<const char *, double>> &parts)
{
    DataPacket packet;
    packet.fields = {FieldDef{"CDFAMILISALD", FieldType::String, 3}, FieldDef{"VRSALDCONFAM", FieldType::Double, 0}};
    for (const auto &[family, value] : parts)
        packet.rows.append({QString::fromLatin1(family), value});
    return packet;
}

DataPacket loanRows(const QList<std::tuple<const char *, const char *, double>> &rows)
{
    DataPacket packet;
    packet.fields = {FieldDef{"CDFAMILISALD", FieldType::String, 3}, FieldDef{"IDTPMOVEXT", FieldType::String, 1},
                     FieldDef{"VRMOVEXTCONS", FieldType::Double, 0}};
    for (const auto &[family, kind, value] : rows)
        packet.rows.append({QString::fromLatin1(family), QString::fromLatin1(kind), value});
    return packet;
}

ConsumerPosting posting(const QString &sale, const DataPacket &families, const DataPacket &loans = {}, double debit = 0)
{
    ConsumerPosting p;
    p.CDFILIAL = "01";
    p.CDLOJA = "L1";
    p.CDCAIXA = "001";
    p.NRSEQVENDA = sale;
    p.CDCLIENTE = "C1";
    p.CDCONSUMIDOR = "K1";
    p.CDOPERADOR = "OP1";
    p.DTABERCAIX = QDateTime(QDate(2026, 3, 4), QTime(6, 0));
    p.families = families;
    p.loans = loans;
    p.CDTIPORECE = "009";
    p.debit = debit;
    return p;
}

// One till's save: the posting inside a transaction of its own session, committed when it
// posted and rolled back when it did not.
Variant postOnTill(const QString &connection, const ConsumerPosting &p)
{
    Qub_movrela::DbConnection till(QStringLiteral("till"));
    till.useConnectionString(connection);
    if (!till.begin())
        return Variant::failure(till.lastError().databaseText);
    const Variant posted = setLancaConsumo(till, p);
    if (posted.isFailure()) {
        till.rollback();
        return posted;
    }
    if (!till.commit())
        return Variant::failure(till.lastError().databaseText);
    return posted;
}

const char *childVariable = "VENDACONS_POSTING_CHILD";

class ConsumerPostingTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        Clock::setNow([] { return LookupsTest::now(); });
        for (const QString &sql : plus(families, {consumer("K1", "1", "B1"),
                                                  "INSERT INTO TIPORECE (CDTIPORECE, IDTIPORECE) VALUES ('020', 'A')"}))
            exec(sql);
    }
    void TearDown() override
    {
        Clock::setNow({});
        DatabaseTest::TearDown();
    }

    QString statement()
    {
        QStringList lines;
        for (const QList<QVariant> &row :
             rows("SELECT CDFAMILISALD, IDTPMOVEXT, VRMOVEXTCONS, VRSALDCONEXT, NRSEQMOVEXT, NRSEQVENDA, DTMOVEXTCONS "
                  "FROM EXTRATOCONS ORDER BY DTMOVEXTCONS, CDFAMILISALD, NRSEQMOVEXT")) {
            QStringList cells;
            for (int i = 0; i < 6; ++i)
                cells << (i == 2 || i == 3 ? Variant(row.at(i).toDouble()).toString() : row.at(i).toString());
            // SQLite hands the stamp back as its text, PostgreSQL as a date-time.
            const QDateTime stamp = row.at(6).metaType().id() == QMetaType::QDateTime
                ? row.at(6).toDateTime()
                : QDateTime::fromString(row.at(6).toString(), "yyyy-MM-dd hh:mm:ss");
            cells << stamp.toString("dd/MM/yyyy hh:mm:ss");
            lines << cells.join('|');
        }
        return lines.join("; ");
    }

    double balanceOf(const char *family)
    {
        const auto found = rows("SELECT VRSALDCONFAM FROM SALDOCONS WHERE CDFAMILISALD = :F", {{"F", QString::fromLatin1(family)}});
        return found.isEmpty() ? 0.0 : found.first().first().toDouble();
    }

    // Per family: SALDOCONS, the last carried balance and the sum of the lines agree.
    void expectStatementsAddUp(double openingRef, double openingLan)
    {
        for (const auto &[family, opening] : {std::pair{"REF", openingRef}, std::pair{"LAN", openingLan}}) {
            const auto lines = rows("SELECT IDTPMOVEXT, VRMOVEXTCONS, VRSALDCONEXT FROM EXTRATOCONS WHERE CDFAMILISALD = :F "
                                    "ORDER BY DTMOVEXTCONS, NRSEQMOVEXT",
                                    {{"F", QString::fromLatin1(family)}});
            double sum = opening;
            double carried = opening;
            for (const QList<QVariant> &line : lines) {
                const QString kind = line.at(0).toString();
                sum = Money::RoundDec(sum + (kind == "C" || kind == "F" ? 1 : -1) * line.at(1).toDouble(), 2);
                carried = Money::RoundDec(line.at(2).toDouble(), 2);
                EXPECT_EQ(carried, sum) << family;
            }
            EXPECT_EQ(Money::RoundDec(balanceOf(family), 2), sum) << family;
        }
    }
};

// The sale's loans and "V" lines go into the statement at the injected instant, after the lines
// already there; SALDOCONS follows and the statement adds up.
TEST_P(ConsumerPostingTest, LoansAndSaleLinesWithTheirCarriedBalances)
{
    exec(balance("REF", "80"));
    exec(balance("LAN", "5"));
    exec(line("REF", "2026-03-04 10:00:00", "001", "C", "0", "80"));
    const Variant posted = postOnTill(base().connectionString(),
                                      posting("S1", familyAmounts({{"REF", 10}, {"LAN", 12}}),
                                              loanRows({{"REF", "D", 7}, {"LAN", "C", 7}})));
    ASSERT_FALSE(posted.isFailure()) << posted.failureText().toStdString();
    EXPECT_EQ(statement(), "LAN|C|7|12|001||04/03/2026 10:00:00; LAN|V|12|0|002|S1|04/03/2026 10:00:00; "
                           "REF|C|0|80|001||04/03/2026 10:00:00; REF|D|7|73|002||04/03/2026 10:00:00; "
                           "REF|V|10|63|003|S1|04/03/2026 10:00:00");
    EXPECT_EQ(balanceOf("REF"), 63.0);
    EXPECT_EQ(balanceOf("LAN"), 0.0);
    expectStatementsAddUp(80, 5);
}

// A family that would end below zero without leave refuses the whole posting: nothing stays.
TEST_P(ConsumerPostingTest, AFamilyGoingNegativeRefusesAndLeavesNoRow)
{
    exec(balance("REF", "10"));
    const Variant refused = postOnTill(base().connectionString(), posting("S1", familyAmounts({{"REF", 10.01}}), {}, 5));
    EXPECT_EQ(render(refused), "FAILURE ERRO_2REF - REFEICAO");
    EXPECT_EQ(rows("SELECT * FROM EXTRATOCONS").size(), 0);
    EXPECT_EQ(rows("SELECT * FROM MOVICLIE").size(), 0);
    EXPECT_EQ(balanceOf("REF"), 10.0);
    // The consumer's own rule may allow it where the family's does not.
    exec("INSERT INTO RALIMENT (CDFILIAL, CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, IDSALDNEGRAL) VALUES ('01', 'C1', 'K1', 'REF', 'S')");
    EXPECT_FALSE(postOnTill(base().connectionString(), posting("S1", familyAmounts({{"REF", 10.01}}))).isFailure());
    EXPECT_EQ(balanceOf("REF"), -0.01);
}

ConsumerPosting debitWithShare(const QString &sale, double debit, double companyShare)
{
    ConsumerPosting p = posting(sale, {}, {}, debit);
    p.companyShare = companyShare;
    return p;
}

// The debit: the company pays the share the sale's items carry, the consumer's account the rest,
// whose movements carry the balance after each (money owed below zero).
TEST_P(ConsumerPostingTest, DebitAndTheDaysSubsidyIntoMovements)
{
    exec(debit("0000000001", "K1", "S0", "2026-03-03 00:00:00", "10", "-10"));
    ASSERT_FALSE(postOnTill(base().connectionString(), debitWithShare("S1", 12, 5)).isFailure());
    ASSERT_FALSE(postOnTill(base().connectionString(), debitWithShare("S2", 3, 0)).isFailure());
    QStringList movements;
    for (const QList<QVariant> &row : rows("SELECT NRSEQVENDA, CDCONSUMIDOR, NRSEQMOVCLI, VRMOVCLI, VRSALDOCONS FROM MOVICLIE "
                                           "WHERE NRSEQVENDA <> 'S0' ORDER BY NRSEQVENDA, CDCONSUMIDOR"))
        movements << QStringList{row.at(0).toString(), row.at(1).toString(), row.at(2).toString(),
                                 Variant(row.at(3).toDouble()).toString(), Variant(row.at(4).toDouble()).toString()}
                         .join('|');
    // Subsidy 5 a day: all of it on the first sale, none left for the second.
    EXPECT_EQ(movements.join("; "), "S1||0000000001|5|0; S1|K1|0000000002|7|-17; S2|K1|0000000003|3|-20");
    EXPECT_EQ(render(getVrSubsBasicoCons("C1", "K1")), "5");
}

// A sale the day's subsidy pays whole still leaves the consumer's own movement (of nothing): it is
// how the company's row counts as this consumer's day, so the next sale gets only what is left.
TEST_P(ConsumerPostingTest, ASaleTheSubsidyPaysWholeCountsAgainstTheDaysSubsidy)
{
    ASSERT_FALSE(postOnTill(base().connectionString(), debitWithShare("S1", 3, 3)).isFailure());
    ASSERT_FALSE(postOnTill(base().connectionString(), debitWithShare("S2", 3, 2)).isFailure());
    EXPECT_EQ(render(getVrSubsBasicoCons("C1", "K1")), "5");
    EXPECT_EQ(rows("SELECT VRMOVCLI FROM MOVICLIE WHERE CDCONSUMIDOR = 'K1' AND NRSEQVENDA = 'S2'").value(0).value(0).toDouble(),
              1.0);
}

// A debit whose items carry no company share is the consumer's whole, whatever subsidy the
// consumer has: the company pays only what the settlement's split gave it.
TEST_P(ConsumerPostingTest, ADebitWithoutACompanyShareOnItsItemsIsTheConsumersWhole)
{
    ASSERT_FALSE(postOnTill(base().connectionString(), debitWithShare("S1", 12, 0)).isFailure());
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MOVICLIE WHERE COALESCE(CDCONSUMIDOR, '') = ''").value(0).value(0).toInt(), 0);
    EXPECT_EQ(rows("SELECT VRMOVCLI FROM MOVICLIE WHERE CDCONSUMIDOR = 'K1' AND NRSEQVENDA = 'S1'").value(0).value(0).toDouble(),
              12.0);
}

// The till split the sale with the day's subsidy it read; another till's sale took 3,00 of the
// day's 5,00 first: a share of 4,00 no longer fits and the save is refused, nothing booked; the
// answer of what the base booked then reads the sale that stood.
TEST_P(ConsumerPostingTest, ACompanyShareAboveWhatIsLeftOfTheDaysSubsidyIsRefused)
{
    ASSERT_FALSE(postOnTill(base().connectionString(), debitWithShare("S1", 3, 3)).isFailure());
    const Variant refused = postOnTill(base().connectionString(), debitWithShare("S2", 10, 4));
    ASSERT_TRUE(refused.isFailure());
    EXPECT_EQ(refused.failureText(),
              QStringLiteral("LIMITE_CONSUMIDOR O subsídio do dia do consumidor K1 já foi concedido em outra venda: "
                             "restam R$ 2,00, e esta venda daria R$ 4,00."));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MOVICLIE WHERE NRSEQVENDA = 'S2'").value(0).value(0).toInt(), 0);
    const Variant booked = getDebitoVenda("01", "001", "S1");
    ASSERT_TRUE(booked.isPacket()) << booked.failureText().toStdString();
    EXPECT_EQ(booked.packet().value(0, "VRSUBSIDIO").toDouble(), 3.0);
    EXPECT_EQ(booked.packet().value(0, "VRCONSUMIDOR").toDouble(), 0.0);
    EXPECT_EQ(booked.packet().value(0, "VRSALDOCONS").toDouble(), 0.0);
    EXPECT_TRUE(getDebitoVenda("01", "001", "S2").packet().value(0, "VRSALDOCONS").isBlank());
}

// Where the consumer's balance is checked, the save holds the floor whatever the till saw: a
// debit that would take the balance below it is refused and leaves no row.
TEST_P(ConsumerPostingTest, DebitBelowTheFloorIsRefusedAtSaveWhereTheBalanceIsChecked)
{
    exec("UPDATE CONSUMIDOR SET IDVERSALDCON = 'S', VRLIMDEBCONS = -20, VRSUBSBASICO = 0");
    ASSERT_FALSE(postOnTill(base().connectionString(), posting("S1", {}, {}, 15)).isFailure());
    const Variant refused = postOnTill(base().connectionString(), posting("S2", {}, {}, 5.01));
    // A limit refusal in the entry's words: the cashier's main line is the reason.
    EXPECT_EQ(render(refused), "FAILURE " + QString::fromLatin1(consumerLimitRefusal)
                                   + "Saldo do consumidor não pode ficar inferior a -R$ 20,00. Total da venda : R$ 5,01.");
    EXPECT_EQ(rows("SELECT * FROM MOVICLIE WHERE NRSEQVENDA = 'S2'").size(), 0);
    ASSERT_FALSE(postOnTill(base().connectionString(), posting("S3", {}, {}, 5)).isFailure());
    EXPECT_EQ(render(getSaldoCons("C1", "K1")), "-20|0");
    // Unchecked consumers are not held to it.
    exec("UPDATE CONSUMIDOR SET IDVERSALDCON = 'N'");
    ASSERT_FALSE(postOnTill(base().connectionString(), posting("S4", {}, {}, 1)).isFailure());
    EXPECT_EQ(render(getSaldoCons("C1", "K1")), "-21|0");
}

// Refusals that are not about money: a refused base, a packet that lost a column, no transaction.
TEST_P(ConsumerPostingTest, RefusedBaseMissingColumnOrNoTransactionWriteNothing)
{
    exec(balance("REF", "80"));
    DataPacket lacking = familyAmounts({{"REF", 10}});
    lacking.fields.removeLast();
    for (QList<Variant> &row : lacking.rows)
        row.removeLast();
    EXPECT_TRUE(render(postOnTill(base().connectionString(), posting("S1", lacking))).contains("VRSALDCONFAM"));
    EXPECT_TRUE(render(setValidaSaldoCons("01", "001", "C1", "K1", "N", "N", "", "N", Variant(lacking), {}))
                    .contains("VRSALDCONFAM"));
    Qub_movrela::DbConnection outside(QStringLiteral("outside"));
    outside.useConnectionString(base().connectionString());
    EXPECT_TRUE(setLancaConsumo(outside, posting("S1", familyAmounts({{"REF", 10}}))).isFailure());
    exec("DROP TABLE FAMSALDOFILI");
    const Variant refused = postOnTill(base().connectionString(), posting("S1", familyAmounts({{"REF", 100}})));
    EXPECT_TRUE(refused.isFailure() && refused.failureText().contains("FAMSALDOFILI", Qt::CaseInsensitive))
        << render(refused).toStdString();
    EXPECT_EQ(rows("SELECT * FROM EXTRATOCONS").size(), 0);
    EXPECT_EQ(balanceOf("REF"), 80.0);
}

// A lending family's daily value is the family's for the day: the loans one sale draws from it
// add up, at the till's balance validation as at the save. Two families of one sale each
// borrowing 30,00 from a family of 50,00 a day are refused before payment, by the limit the save
// holds the same loans to.
TEST_P(ConsumerPostingTest, LoansOfOneSaleFromOneFamilyAddUpToItsDailyValueAtTheTillAsAtTheSave)
{
    exec("UPDATE FAMSALDOFILI SET NRORDAPRSALD = '002', VRCONSDIAFAM = NULL WHERE CDFAMILISALD = 'REF'");
    exec("UPDATE FAMSALDOFILI SET NRORDAPRSALD = '001', VRCONSDIAFAM = 50 WHERE CDFAMILISALD = 'LAN'");
    exec("INSERT INTO FAMILIASALDO (CDFAMILISALD, NMFAMILISALD) VALUES ('BEB', 'BEBIDA')");
    exec("INSERT INTO FAMSALDOFILI (CDFILIAL, CDFAMILISALD, NRORDAPRSALD, IDSALDNEGFAM) VALUES ('01', 'BEB', '003', 'N')");
    exec(balance("LAN", "100"));
    const DataPacket amounts = familyAmounts({{"REF", 30}, {"BEB", 30}});
    const Variant entry = setValidaSaldoCons("01", "001", "C1", "K1", "N", "N", "", "N", Variant(amounts), {});
    EXPECT_EQ(render(entry), "FAILURE ERRO_1 LAN - LANCHE@@50==30@@70");
    // The loans a till checking each alone would pass: the save refuses them by the same limit.
    const Variant saved = postOnTill(base().connectionString(),
                                     posting("S1", amounts, loanRows({{"LAN", "D", 30}, {"REF", "C", 30},
                                                                      {"LAN", "D", 30}, {"BEB", "C", 30}})));
    EXPECT_EQ(render(saved), "FAILURE ERRO_1 LAN - LANCHE@@50==0@@60");
    EXPECT_EQ(entry.failureText().section("@@", 1, 1).section("==", 0, 0),
              saved.failureText().section("@@", 1, 1).section("==", 0, 0));
    EXPECT_EQ(rows("SELECT * FROM EXTRATOCONS").size(), 0);
    // One loan of 30,00 fits the day: it is lent, and the save takes it.
    const DataPacket one = familyAmounts({{"REF", 30}});
    const Variant lent = setValidaSaldoCons("01", "001", "C1", "K1", "N", "N", "", "N", Variant(one), {});
    ASSERT_FALSE(lent.isFailure()) << render(lent).toStdString();
    EXPECT_EQ(lent.packet().rows.size(), 2);
}

// The server ends the till's session while the save reads the families' daily values (a restart,
// an administrator ending the sessions): the answer says the base went away, by its kind, not
// that a statement failed; nothing is written.
TEST_P(ConsumerPostingTest, ABaseLostWhileTheDailyValuesAreReadAnswersByItsKind)
{
    if (GetParam() == DatabaseKind::SQLite)
        GTEST_SKIP() << "a SQLite session has no server to end it";
    exec(balance("REF", "80"));
    Variant posted;
    const QString cutError = SessionCut::endWhoWaits(
        base().connectionString(), QStringLiteral("LOCK TABLE FAMSALDOFILI IN ACCESS EXCLUSIVE MODE"), 1,
        [&] { posted = postOnTill(base().connectionString(), posting("S1", familyAmounts({{"REF", 10}}))); });
    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    ASSERT_TRUE(posted.isFailure());
    EXPECT_EQ(posted.failureKind(), FailureKind::SessionEnded) << render(posted).toStdString();
    EXPECT_EQ(rows("SELECT * FROM EXTRATOCONS").size(), 0);
    EXPECT_EQ(balanceOf("REF"), 80.0);
}

// The roll-forwards mend carried balances from the start date and change nothing when run again.
TEST_P(ConsumerPostingTest, RollForwardsMendOnceAndThenChangeNothing)
{
    exec(line("REF", "2026-03-01 08:00:00", "001", "C", "100", "100", "NULL", "'1'"));
    exec(line("REF", "2026-03-02 08:00:00", "001", "V", "30", "999", "'S1'"));
    exec(line("REF", "2026-03-03 08:00:00", "001", "E", "5", "0", "'S2'"));
    exec(line("REF", "2026-03-03 09:00:00", "001", "F", "5", "0", "'S2'"));
    exec(balance("REF", "1"));
    exec(debit("0000000001", "K1", "S1", "2026-03-02 00:00:00", "10", "0"));
    exec(debit("0000000002", "K1", "S2", "2026-03-03 00:00:00", "4", "0"));
    const QDateTime start(QDate(2026, 3, 1), QTime(0, 0));
    ASSERT_FALSE(EvoluiSaldo("C1", "K1", "01", start).isFailure());
    ASSERT_FALSE(setAtualizaDebCons("01", "C1", "K1", "OP1", start).isFailure());
    const QString mended = statement();
    EXPECT_EQ(mended, "REF|C|100|100|001||01/03/2026 08:00:00; REF|V|30|70|001|S1|02/03/2026 08:00:00; "
                      "REF|E|5|65|001|S2|03/03/2026 08:00:00; REF|F|5|70|001|S2|03/03/2026 09:00:00");
    expectStatementsAddUp(0, 0);
    EXPECT_EQ(render(getSaldoCons("C1", "K1")), "-14|0");
    ASSERT_FALSE(EvoluiSaldo("C1", "K1", "01", start).isFailure());
    ASSERT_FALSE(setAtualizaDebCons("01", "C1", "K1", "OP1", start).isFailure());
    EXPECT_EQ(statement(), mended);
    EXPECT_EQ(render(getSaldoCons("C1", "K1")), "-14|0");
    exec("DROP TABLE EXTRATOCONS");
    EXPECT_TRUE(EvoluiSaldo("C1", "K1", "01", start).isFailure());
}

// ---- limits under the consumer's lock ---------------------------------------------------------

// One limit of a checked consumer and a sale of 30,00 on its road: alone the sale fits, two of
// them pass it. A maximum is set to 30,00; a daily value or a balance to 50,00.
struct MaximumCase
{
    const char *name;
    const char *limitSql; // sets the limit (statements joined by ";")
    bool credit;          // personal credit (family REF), else the payroll debit
    const char *key;      // the maximum's refusal the cashier reads
    const char *refusal = nullptr; // else the whole failure text
    double companyShare = 0;       // what the company pays of each debit, as its items carry it
};

const MaximumCase maximumCases[] = {
    {"CreditStoreDaily", "UPDATE TIPOCONSLOJA SET VRMAXCONSDIAC = 30", true, "VRMAXCONS_LOJA"},
    {"CreditStoreMonthly", "UPDATE TIPOCONSLOJA SET VRMAXCONSMESC = 30", true, "VRMAXCONSMES_LOJA"},
    {"CreditConsumer", "UPDATE CONSUMIDOR SET VRMAXCREDCONS = 30", true, "OPE_SALMAX_DEB"},
    {"DebitMonthly", "UPDATE TIPOCONSLOJA SET VRMAXCONSMENSAL = 30", false, "VRMAXCONSMES"},
    {"DebitStoreDaily", "UPDATE TIPOCONSLOJA SET VRMAXCONSDIAD = 30", false, "VRMAXCONS_LOJA"},
    {"DebitStoreMonthly", "UPDATE TIPOCONSLOJA SET VRMAXCONSMESD = 30", false, "VRMAXCONSMES_LOJA"},
    {"DebitConsumer", "UPDATE CONSUMIDOR SET VRMAXDEBCONS = 30", false, "OPE_SALMAX_DEB"},
};

// The family's daily value, the consumer's own daily value for the family (over a family value
// it overrides), and the basic and extra balances of the consumer's type at the branch. The
// balance validation's refusal is read by the till as the entry's; the balances' in words.
const MaximumCase dailyAndBalanceCases[] = {
    {"FamilyDaily", "UPDATE FAMSALDOFILI SET VRCONSDIAFAM = 50 WHERE CDFAMILISALD = 'REF'", true, nullptr,
     "ERRO_1 REF - REFEICAO@@50==30@@30"},
    {"ConsumersOwnDaily",
     "UPDATE FAMSALDOFILI SET VRCONSDIAFAM = 200 WHERE CDFAMILISALD = 'REF';"
     "INSERT INTO RALIMENT (CDFILIAL, CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, VRCONSDIARAL) VALUES ('01', 'C1', 'K1', 'REF', 50)",
     true, nullptr, "ERRO_1 REF - REFEICAO@@50==30@@30"},
    // The consumer's own debit counts from the day after the payroll period's first day (20/02
    // for a closing on the 20th): the 100,00 of that day no longer counts.
    {"ExtraBalance",
     "INSERT INTO TIPOCONSFILI (CDTIPOCONS, CDFILIAL, VRSALDOEXTRA) VALUES ('T1', '01', 50);"
     "INSERT INTO MOVICLIE (CDCLIENTE, CDCONSUMIDOR, NRSEQMOVCLI, CDFILIAL, CDCAIXA, NRSEQVENDA, DTMOVIMCLIE, DTMOVCLI, "
     "IDTIPMOCVLI, VRMOVCLI, VRSALDOCONS) VALUES ('C1', 'K1', '0000000001', '01', '001', 'Z0', '2026-02-20 00:00:00', "
     "'2026-02-20 12:00:00', 'D', 100, -100)",
     false, "VRSALDOBASEXT", "Saldo Básico: R$ 0,00. Saldo Extra: R$ 20,00."},
    // The company pays up to 60,00 of the consumer's day, but the type's basic balance holds 50,00;
    // the split gave each sale's 30,00 to the company.
    {"BasicBalance",
     "UPDATE CONSUMIDOR SET VRSUBSBASICO = 60;"
     "INSERT INTO TIPOCONSFILI (CDTIPOCONS, CDFILIAL, VRSALDOBASICO) VALUES ('T1', '01', 50)",
     false, "VRSALDOBASEXT", "Saldo Básico: R$ 20,00. Saldo Extra: R$ 0,00.", 30},
};

// A payroll debit at a till that holds it to the balances of the consumer's type (its payroll
// period closing on the 20th), with what the till's check of the sale held to each of them.
ConsumerPosting balancedDebit(const QString &number, double debit, std::optional<double> basicHeld,
                              std::optional<double> extraHeld)
{
    ConsumerPosting sale = posting(number, {}, {}, debit);
    sale.IDSALDEXTDEBCON = "S";
    sale.NRDIAFECHAFOLHA = "20";
    sale.basicHeld = basicHeld;
    sale.extraHeld = extraHeld;
    return sale;
}

// A sale of 30,00 on the limit's road; a debit's whole 30,00 held to each balance.
ConsumerPosting racePosting(const QString &number, const MaximumCase &limit)
{
    if (!limit.credit) {
        ConsumerPosting sale = balancedDebit(number, 30, 30, 30);
        sale.companyShare = limit.companyShare;
        return sale;
    }
    ConsumerPosting sale = balancedDebit(number, 0, std::nullopt, std::nullopt);
    sale.families = familyAmounts({{"REF", 30}});
    return sale;
}

// One till's save of sale `number`: the sale's row, then the consumer's posting, in one
// transaction left open for the caller.
Variant beginSale(Qub_movrela::DbConnection &till, const QString &number, const MaximumCase &limit)
{
    if (!till.begin())
        return Variant::failure(till.lastError().databaseText);
    // The binds are named so the optimiser sees every temporary made before the call.
    const Qub_movrela::Params binds{{QStringLiteral("N"), Variant(number)}, {QStringLiteral("D"), Variant(LookupsTest::now())}};
    if (!till.execute("venda", "INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, CDCLIENTE, CDCONSUMIDOR, IDSITUVENDA, "
                               "DTENTRVENDA, CDLOJA) VALUES ('01', '001', :N, 'C1', 'K1', 'O', :D, 'L1')",
                      binds))
        return Variant::failure(till.lastError().databaseText);
    const ConsumerPosting sale = racePosting(number, limit);
    return setLancaConsumo(till, sale);
}

class ConsumerMaximaTest : public ConsumerPostingTest
{
protected:
    void SetUp() override
    {
        ConsumerPostingTest::SetUp();
        exec("UPDATE CONSUMIDOR SET IDVERSALDCON = 'S', VRLIMDEBCONS = NULL, VRMAXDEBCONS = NULL, VRSUBSBASICO = 0");
        exec("INSERT INTO TIPOCONSLOJA (CDTIPOCONS, CDFILIAL, CDLOJA) VALUES ('T1', '01', 'L1')");
        exec(balance("REF", "100"));
        exec("UPDATE FAMSALDOFILI SET VRCONSDIAFAM = NULL");
    }

    // Nothing posted, no limit set.
    void clear()
    {
        for (const char *sql : {"DELETE FROM EXTRATOCONS", "DELETE FROM MOVICLIE", "DELETE FROM VENDA", "DELETE FROM RALIMENT",
                                "DELETE FROM TIPOCONSFILI", "UPDATE SALDOCONS SET VRSALDCONFAM = 100",
                                "UPDATE FAMSALDOFILI SET VRCONSDIAFAM = NULL",
                                "UPDATE CONSUMIDOR SET VRMAXCREDCONS = NULL, VRMAXDEBCONS = NULL, VRSUBSBASICO = 0",
                                "UPDATE TIPOCONSLOJA SET VRMAXCONSDIAC = NULL, VRMAXCONSMESC = NULL, VRMAXCONSDIAD = NULL, "
                                "VRMAXCONSMESD = NULL, VRMAXCONSMENSAL = NULL"})
            exec(QString::fromLatin1(sql));
    }

    void setLimit(const MaximumCase &limit)
    {
        for (const QString &sql : QString::fromUtf8(limit.limitSql).split(';', Qt::SkipEmptyParts))
            exec(sql);
    }

    QString refusal(const MaximumCase &limit)
    {
        if (limit.refusal && !limit.key)
            return QString::fromUtf8(limit.refusal);
        const QString text = limit.refusal
            ? Lvm_msg::msgPadrao2().Msg(QString::fromLatin1(limit.key)).section(QLatin1Char('\n'), 0, 0) + "\n\n"
                + QString::fromUtf8(limit.refusal)
            : Lvm_msg::Format(Lvm_msg::msgPadrao().Msg(QString::fromLatin1(limit.key)), {"K1 - Ana K1", PtBr::FormatCurr(30.0)});
        return QString::fromLatin1(consumerLimitRefusal) + text;
    }

    // The sales of the race that posted anything.
    QStringList postedSales()
    {
        QStringList sales;
        for (const auto &row : rows("SELECT DISTINCT NRSEQVENDA FROM (SELECT NRSEQVENDA FROM EXTRATOCONS UNION ALL "
                                    "SELECT NRSEQVENDA FROM MOVICLIE) S WHERE NRSEQVENDA IN ('A1', 'B1')"))
            sales << row.first().toString();
        return sales;
    }

    // The second till's save, begun once the first till holds the consumer's lock with its sale
    // posted and not committed. On PostgreSQL the second session is held at the lock until the
    // first commits; SQLite lets one writer in at a time, so there the second simply follows.
    Variant secondWhileFirstHolds(const MaximumCase &limit)
    {
        Qub_movrela::DbConnection first(QStringLiteral("tillA"));
        first.useConnectionString(base().connectionString());
        const Variant firstPosted = beginSale(first, "A1", limit);
        EXPECT_FALSE(firstPosted.isFailure()) << firstPosted.failureText().toStdString();
        if (kind() != DatabaseKind::PostgreSql) {
            EXPECT_TRUE(first.commit());
            Qub_movrela::DbConnection second(QStringLiteral("tillB"));
            second.useConnectionString(base().connectionString());
            const Variant posted = beginSale(second, "B1", limit);
            posted.isFailure() ? second.rollback() : second.commit();
            return posted;
        }
        Variant secondPosted;
        std::thread second([&] {
            Qub_movrela::DbConnection till(QStringLiteral("tillB"));
            till.useConnectionString(base().connectionString());
            secondPosted = beginSale(till, "B1", limit);
            secondPosted.isFailure() ? till.rollback() : till.commit();
        });
        bool held = false;
        for (int poll = 0; poll < 100000 && !held; ++poll)
            held = someoneWaitsOn(first);
        EXPECT_TRUE(held) << "the second till never waited at the consumer's lock";
        EXPECT_TRUE(first.commit());
        second.join();
        return secondPosted;
    }

    // Two tills sell 30,00 at once: the second, held at the lock while the first saves, counts
    // the first sale and is refused; nothing of it is posted.
    void expectTheSecondRefused(const MaximumCase &limit)
    {
        SCOPED_TRACE(limit.name);
        clear();
        setLimit(limit);
        const Variant second = secondWhileFirstHolds(limit);
        EXPECT_EQ(render(second), "FAILURE " + refusal(limit));
        EXPECT_EQ(postedSales(), QStringList{"A1"});
        EXPECT_EQ(balanceOf("REF"), limit.credit ? 70.0 : 100.0);
    }
};

TEST_P(ConsumerMaximaTest, TwoTillsAtOnceNeverPassAConsumersMaximum)
{
    for (const MaximumCase &limit : maximumCases)
        expectTheSecondRefused(limit);
}

TEST_P(ConsumerMaximaTest, TwoTillsAtOnceNeverPassADailyValueOrTheBasicAndExtraBalances)
{
    for (const MaximumCase &limit : dailyAndBalanceCases)
        expectTheSecondRefused(limit);
}

// The floor of personal credit is held the same way: two sales of 30,00 from a balance of 100,00
// whose floor is 50,00.
TEST_P(ConsumerMaximaTest, TwoTillsAtOnceNeverTakeACreditBalanceBelowItsFloor)
{
    exec("UPDATE CONSUMIDOR SET VRLIMCREDCONS = 50");
    const MaximumCase credit{"CreditFloor", "", true, "SaldInsufCre"};
    const Variant second = secondWhileFirstHolds(credit);
    EXPECT_EQ(render(second), "FAILURE " + QString::fromLatin1(consumerLimitRefusal)
                                  + Lvm_msg::Format(Lvm_msg::msgPadrao().Msg("SaldInsufCre"), {PtBr::FormatCurr(50.0)}));
    EXPECT_EQ(balanceOf("REF"), 70.0);
}

// A consumer whose balance is not checked is not held to the maxima nor to the basic and extra
// balances, as the till does not check them; the daily values the balance validation holds every
// consumer to, it is.
TEST_P(ConsumerMaximaTest, AnUncheckedConsumerIsHeldToTheDailyValuesOnly)
{
    for (MaximumCase limit : {maximumCases[2], maximumCases[6], dailyAndBalanceCases[2], dailyAndBalanceCases[3]}) {
        SCOPED_TRACE(limit.name);
        // The consumer's own debit: the company pays none of it.
        limit.companyShare = 0;
        clear();
        setLimit(limit);
        exec("UPDATE CONSUMIDOR SET IDVERSALDCON = 'N'");
        EXPECT_FALSE(secondWhileFirstHolds(limit).isFailure());
    }
    // What the company pays is its own money: its day is granted once whoever the consumer is.
    clear();
    setLimit(dailyAndBalanceCases[3]);
    exec("UPDATE CONSUMIDOR SET IDVERSALDCON = 'N'");
    EXPECT_EQ(render(secondWhileFirstHolds(dailyAndBalanceCases[3])),
              "FAILURE LIMITE_CONSUMIDOR O subsídio do dia do consumidor K1 já foi concedido em outra venda: restam "
              "R$ 20,00, e esta venda daria R$ 30,00.");
    for (const MaximumCase &limit : {dailyAndBalanceCases[0], dailyAndBalanceCases[1]}) {
        clear();
        setLimit(limit);
        exec("UPDATE CONSUMIDOR SET IDVERSALDCON = 'N'");
        EXPECT_EQ(render(secondWhileFirstHolds(limit)), "FAILURE " + refusal(limit)) << limit.name;
    }
}

// One till, no race: a plate of 20,61 after 29,39 of the payroll period. The balances count what
// the till's check of the sale held to each (the consumer's part of a plate the basic balance
// paid in part goes to the extra; a basic-only plate is the basic's alone), not the whole debit
// the save books; a balance the till did not hold the debit to is not held at the save either.
struct HeldCase
{
    const char *name;
    const char *balances; // VRSALDOBASICO, VRSALDOEXTRA of the type
    std::optional<double> basicHeld;
    std::optional<double> extraHeld;
    const char *refusal; // the balances' refusal, else accepted
};

const HeldCase heldCases[] = {
    {"ConsumersPartFillsTheExtraBalance", "10, 40", std::nullopt, 10.61, nullptr},
    {"ACentMoreOnTheExtraBalance", "10, 40", std::nullopt, 10.62, "Saldo Básico: R$ 10,00. Saldo Extra: R$ 10,61."},
    {"BasicOnlyPlateFillsTheBasicBalance", "20.61, 40", 20.61, std::nullopt, nullptr},
    {"ACentMoreOnTheBasicBalance", "20.60, 40", 20.61, std::nullopt, "Saldo Básico: R$ 20,60. Saldo Extra: R$ 10,61."},
    {"NeitherHeldByTheTill", "10, 10", std::nullopt, std::nullopt, nullptr},
};

TEST_P(ConsumerMaximaTest, TheBalancesCountWhatTheTillHeldToThemNotTheWholeDebit)
{
    for (const HeldCase &c : heldCases) {
        SCOPED_TRACE(c.name);
        clear();
        exec(debit("0000000001", "K1", "Z1", "2026-03-01 00:00:00", "29.39", "-29.39"));
        exec(QStringLiteral("INSERT INTO TIPOCONSFILI (CDTIPOCONS, CDFILIAL, VRSALDOBASICO, VRSALDOEXTRA) VALUES ('T1', '01', %1)")
                 .arg(QLatin1String(c.balances)));
        const Variant posted = postOnTill(base().connectionString(), balancedDebit("P1", 20.61, c.basicHeld, c.extraHeld));
        const MaximumCase balances{c.name, "", false, "VRSALDOBASEXT", c.refusal};
        EXPECT_EQ(render(posted), c.refusal ? "FAILURE " + refusal(balances) : render(Variant()));
        EXPECT_EQ(rows("SELECT * FROM MOVICLIE WHERE NRSEQVENDA = 'P1'").size(), c.refusal ? 0 : 1);
    }
}

VENDACONS_DATABASE_KINDS(ConsumerMaximaTest);
VENDACONS_DATABASE_KINDS(ConsumerPostingTest);

// One till of the race below, run as a child process: posts its sales and prints how many it
// posted. Not a test of its own: it skips unless the parent started it.
TEST(ConsumerPostingChild, PostsItsSales)
{
    const QByteArray connection = qgetenv(childVariable);
    if (connection.isEmpty())
        GTEST_SKIP() << "run by TwoTillsPostingForOneConsumer";
    const QString till = QString::fromLocal8Bit(qgetenv("VENDACONS_POSTING_TILL"));
    const bool payroll = qgetenv("VENDACONS_POSTING_KIND") == "debit";
    int accepted = 0;
    for (int n = 0; n < 200; ++n) {
        const QString sale = till + QStringLiteral("-%1").arg(n, 3, 10, QLatin1Char('0'));
        const Variant posted = postOnTill(QString::fromUtf8(connection),
                                          payroll ? posting(sale, {}, {}, 0.75)
                                                  : posting(sale, familyAmounts({{"REF", 0.75}, {"LAN", 0.5}}),
                                                            loanRows({{"REF", "D", 0.5}, {"LAN", "C", 0.5}})));
        if (!posted.isFailure())
            ++accepted;
        else
            ASSERT_TRUE(posted.failureText().startsWith(
                payroll ? QString::fromLatin1(consumerLimitRefusal) + "Saldo do consumidor" : QStringLiteral("ERRO_2REF")))
                << posted.failureText().toStdString();
    }
    printf("ACCEPTED %d\n", accepted);
}

// Two till processes on one base, each posting 200 sales for one consumer ("credit": meal
// and snack families; "debit": the payroll account); the child's accepted count comes back.
int raceTwoTills(const QString &connection, const char *kind)
{
    QList<QProcess *> tills;
    for (const char *name : {"A", "B"}) {
        auto *process = new QProcess;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(childVariable, connection);
        environment.insert("VENDACONS_POSTING_TILL", name);
        environment.insert("VENDACONS_POSTING_KIND", kind);
        process->setProcessEnvironment(environment);
        process->start(QCoreApplication::applicationFilePath(),
                       {"--gtest_filter=ConsumerPostingChild.PostsItsSales", "--gtest_brief=1"});
        tills << process;
    }
    int accepted = 0;
    for (QProcess *process : tills) {
        EXPECT_TRUE(process->waitForFinished(300000));
        const QString out = QString::fromLocal8Bit(process->readAllStandardOutput());
        EXPECT_EQ(process->exitCode(), 0) << out.toStdString();
        const qsizetype at = out.indexOf("ACCEPTED ");
        EXPECT_GE(at, 0) << out.toStdString();
        if (at >= 0)
            accepted += out.mid(at + 9).section('\n', 0, 0).trimmed().toInt();
        delete process;
    }
    return accepted;
}

// The meal family covers only part of the sales: no family goes negative, a refused sale leaves
// no row, sequences are unique, and the balance ends at the start less what was accepted.
TEST_P(ConsumerPostingTest, TwoTillsPostingForOneConsumer)
{
    exec("UPDATE FAMSALDOFILI SET VRCONSDIAFAM = NULL"); // the balance alone stops the tills
    exec(balance("REF", "200"));
    exec(balance("LAN", "0"));
    const int accepted = raceTwoTills(base().connectionString(), "credit");
    EXPECT_EQ(accepted, 160); // 200 / (0.75 + 0.50)
    EXPECT_EQ(balanceOf("REF"), 0.0);
    EXPECT_EQ(balanceOf("LAN"), 0.0);
    EXPECT_EQ(rows("SELECT * FROM SALDOCONS WHERE VRSALDCONFAM < 0").size(), 0);
    EXPECT_EQ(rows("SELECT * FROM EXTRATOCONS").size(), 4 * accepted);
    EXPECT_EQ(rows("SELECT DISTINCT NRSEQVENDA FROM EXTRATOCONS WHERE IDTPMOVEXT = 'V'").size(), accepted);
    EXPECT_EQ(rows("SELECT DISTINCT CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT FROM EXTRATOCONS").size(), 4 * accepted);
    expectStatementsAddUp(200, 0);
}

// The payroll account may owe 120,00: the two tills together stop exactly there, and every
// movement carries the balance after the ones before it.
TEST_P(ConsumerPostingTest, TwoTillsDebitingOneConsumerStopAtTheFloor)
{
    exec("UPDATE CONSUMIDOR SET IDVERSALDCON = 'S', VRLIMDEBCONS = -120, VRSUBSBASICO = 0");
    const int accepted = raceTwoTills(base().connectionString(), "debit");
    EXPECT_EQ(accepted, 160); // 120 / 0.75
    EXPECT_EQ(render(getSaldoCons("C1", "K1")), "-120|0");
    const auto moves = rows("SELECT VRMOVCLI, VRSALDOCONS FROM MOVICLIE WHERE CDCONSUMIDOR = 'K1' ORDER BY NRSEQMOVCLI");
    ASSERT_EQ(moves.size(), accepted);
    double carried = 0;
    for (const QList<QVariant> &move : moves) {
        carried = Money::RoundDec(carried - move.at(0).toDouble(), 2);
        EXPECT_EQ(Money::RoundDec(move.at(1).toDouble(), 2), carried);
    }
}

} // namespace
