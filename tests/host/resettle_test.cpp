// A save the base refused, settled again: each road's scenario plays on a fresh site of its desk
// whose base refuses the first sale's save once (a row of the sale, of its payments, of the
// consumer's debit or of the points it spends; or its COMMIT), and the cashier presses Receber
// again. The sale then stands with the figures a save that never failed leaves (the same
// scenario on a fresh site without the refusal), and the books check finds the screen, the base
// and every paper agreeing to the cent.
//
// The refusal is real: a trigger of the site's base refuses the rows of the first sale key the
// save draws (or, for the COMMIT, a deferred foreign key the first sale's row breaks), so the
// second Receber, which draws the next key, is not refused. A new way for the save to fail is one
// more `Refusal` (what stages it on the site for that key, and what the host's output holds once
// it happened) in the list of the roads it applies to.
#include "books.h"
#include "differential.h"
#include "hostprogram.h"
#include "salefigures.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Differential::Desk;
using Differential::Scenario;

const Differential::SiteSetup demoSite{QStringLiteral("demo"), {}};

// Where the save fails, how the site is made to fail it there for the sale key `key` (false when
// it could not be), and what the host's output holds once it did.
struct Refusal
{
    const char *name;
    bool (*stage)(const QString &site, qint64 key);
    const char *evidence;
};

QStringList rowRefused(const char *table, qint64 key)
{
    return {QStringLiteral("CREATE TRIGGER recusa_teste BEFORE INSERT ON %1 WHEN CAST(NEW.NRSEQVENDA AS INTEGER) = %2 "
                           "BEGIN SELECT RAISE(ABORT, 'recusa de teste'); END")
                .arg(QString::fromLatin1(table))
                .arg(key)};
}

// The sale's row leaves a row behind that breaks a deferred foreign key: every statement passes
// and the COMMIT is refused.
QStringList commitRefused(qint64 key)
{
    return {QStringLiteral("CREATE TABLE RECUSA_COMMIT_PAI (ID INTEGER PRIMARY KEY)"),
            QStringLiteral("CREATE TABLE RECUSA_COMMIT (ID INTEGER REFERENCES RECUSA_COMMIT_PAI (ID) DEFERRABLE "
                           "INITIALLY DEFERRED)"),
            QStringLiteral("CREATE TRIGGER recusa_teste AFTER INSERT ON VENDA WHEN CAST(NEW.NRSEQVENDA AS INTEGER) = %1 "
                           "BEGIN INSERT INTO RECUSA_COMMIT (ID) VALUES (1); END")
                .arg(key)};
}

template <const char *Table>
bool refuseRow(const QString &site, qint64 key)
{
    return Differential::execute(site, rowRefused(Table, key));
}

constexpr char VENDA[] = "VENDA";
constexpr char MOVCAIXA[] = "MOVCAIXA";
constexpr char MOVICLIE[] = "MOVICLIE";
constexpr char MOVPONTOCONS[] = "MOVPONTOCONS";

const Refusal saleRow{VENDA, refuseRow<VENDA>, "recusa de teste"};
const Refusal payment{MOVCAIXA, refuseRow<MOVCAIXA>, "recusa de teste"};
const Refusal consumerDebit{MOVICLIE, refuseRow<MOVICLIE>, "recusa de teste"};
const Refusal points{MOVPONTOCONS, refuseRow<MOVPONTOCONS>, "recusa de teste"};
const Refusal commit{"COMMIT", [](const QString &site, qint64 key) { return Differential::execute(site, commitRefused(key)); },
                     "FOREIGN KEY constraint failed"};

// A road: the scenario of the differential test that settles it, and where its save may fail
// (every save writes the sale, its payments and its COMMIT; a debit its MOVICLIE rows; points
// their MOVPONTOCONS row).
struct Road
{
    const char *name;
    const char *scenario;
    QList<const Refusal *> refusals;
};

const QList<Road> &roads()
{
    static const QList<const Refusal *> every{&saleRow, &payment, &commit};
    static const QList<Road> all{
        {"Cash", "venda-completa", every},
        {"Card", "venda-cartao", every},
        {"PayrollDebit", "venda-debito", every + QList<const Refusal *>{&consumerDebit}},
        {"DebitWithPoints", "venda-debito-pontos", every + QList<const Refusal *>{&consumerDebit, &points}},
        {"PersonalCredit", "venda-credito", every},
        {"CreditWithCashback", "venda-credito-cashback", every},
        {"QrCode", "venda-qrcode-acrescimo", every},
        {"Exchange", "troca", every},
    };
    return all;
}

struct ResettleCase
{
    Desk desk;
    const Road *road;
    const Refusal *refusal;
};

std::string caseName(const ResettleCase &c)
{
    return Differential::tillName(c.desk).toStdString() + "_" + c.road->name + "_" + c.refusal->name;
}

[[maybe_unused]] void PrintTo(const ResettleCase &c, std::ostream *out)
{
    *out << caseName(c);
}

std::vector<ResettleCase> everyCase()
{
    std::vector<ResettleCase> cases;
    for (Desk desk : {Desk::Nfce, Desk::Sat, Desk::Nf})
        for (const Road &road : roads())
            for (const Refusal *refusal : road.refusals)
                cases.push_back({desk, &road, refusal});
    return cases;
}

// Each settling step (Receber, a QR code read) with the total the screen shows logged before it.
QString withScreenTotalLogged(const QString &script)
{
    QStringList lines;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        if (line.trimmed() == QLatin1String("click spbReceb"))
            lines << QStringLiteral("log lblVrTotal");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// The script with its first settlement made twice: the answers queued for it, the settling
// step (a QR code's reading with the code typed), and the same again right after, as a cashier
// presses Receber (or reads the code) again once told the sale was not saved.
QString settledTwice(const QString &script)
{
    QStringList lines = script.split(QLatin1Char('\n'));
    const auto settling = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
        return line.trimmed() == QLatin1String("click spbReceb") || line.trimmed() == QLatin1String("click spbLerQrCode");
    });
    if (settling == lines.cend())
        return script;
    qsizetype first = settling - lines.cbegin();
    qsizetype last = first;
    while (first > 0 && lines.at(first - 1).startsWith(QLatin1String("answer ")))
        --first;
    while (last + 1 < lines.size()
           && (lines.at(last + 1).startsWith(QLatin1String("type ")) || lines.at(last + 1).trimmed() == QLatin1String("key Enter"))
           && settling->contains(QLatin1String("spbLerQrCode")))
        ++last;
    const QStringList block = lines.mid(first, last - first + 1);
    for (qsizetype i = block.size() - 1; i >= 0; --i)
        lines.insert(last + 1, block.at(i));
    return withScreenTotalLogged(lines.join(QLatin1Char('\n')));
}

// Rows of a site's base, each as its columns' texts (numbers to the cent) joined by "|".
QStringList siteRows(const QString &site, const QString &sql)
{
    const QString connection = QStringLiteral("resettle-site-rows");
    QStringList found;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        EXPECT_TRUE(base.open());
        QSqlQuery query(base);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        while (query.next()) {
            QStringList cells;
            for (int i = 0; i < query.record().count(); ++i) {
                const QVariant value = query.value(i);
                const bool number = value.typeId() == QMetaType::Double || value.typeId() == QMetaType::LongLong
                    || value.typeId() == QMetaType::Int;
                cells << (value.isNull() ? QString() : number ? QString::number(value.toDouble(), 'f', 2) : value.toString());
            }
            found << cells.join(QLatin1Char('|'));
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return found;
}

// What the standing sales of a site booked, to the cent (SaleFigures).
QStringList figuresOf(const QString &site)
{
    QStringList figures;
    for (const SaleFigures::Statement &statement : SaleFigures::statements())
        for (const QString &row : siteRows(site, statement.sql))
            figures << statement.what + QStringLiteral(": ") + row;
    return figures;
}

// The first sale key the site's next save draws.
qint64 nextSaleKey(const QString &site)
{
    const QStringList last = siteRows(site, QStringLiteral("SELECT COALESCE(MAX(CAST(TRIM(NRSEQUENCIAL) AS INTEGER)), 0) "
                                                           "FROM NOVOCODIGO WHERE CDCONTADOR LIKE 'VENDAHOST%'"));
    return last.isEmpty() ? 1 : qint64(last.first().toDouble()) + 1;
}

struct Outcome
{
    bool began = false;
    bool ended = false;
    bool endedAsWritten = false;
    QStringList disagreements;
    QStringList figures;
    qint64 refusedKey = 0;
    QStringList refusedKeyStored; // the sale rows the refused key left standing (none)
    QString output;
};

// Plays `scenario` on a fresh site of `desk` with `edit` applied to its script; `stage`, when
// given, readies the site's base once the scenario's own preparation is written, and answers
// the sale key it refuses.
Outcome play(Desk desk, const Scenario &scenario, const Differential::ScriptEdit &edit,
         const std::function<qint64(const QString &site)> &stage)
{
    Outcome run;
    Books::Opening opening;
    QList<Books::StoredSale> sales;
    Differential::watchSites([&](int, const QString &site, bool ended) {
        if (!ended) {
            if (stage)
                run.refusedKey = stage(site);
            opening = Books::openBooks(site);
            run.began = true;
            return;
        }
        if (run.ended)
            return;
        run.ended = true;
        run.disagreements = Books::disagreements(opening, site);
        sales = Books::storedSales(opening, site);
        run.figures = figuresOf(site);
        if (run.refusedKey > 0)
            run.refusedKeyStored = siteRows(site, QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE IDSITUVENDA = 'O' "
                                                                 "AND CAST(NRSEQVENDA AS INTEGER) = %1")
                                                      .arg(run.refusedKey));
    });
    const Differential::Played played =
        Differential::play(desk, {&scenario}, scenario.site.name.isEmpty() ? demoSite : scenario.site, edit);
    Differential::watchSites({});
    run.output = played.output;
    run.disagreements += Books::screenDisagreements(sales, played.output);
    run.endedAsWritten = !played.captures.isEmpty() && played.captures.first().endedAsWritten();
    return run;
}

class Resettle : public ::testing::TestWithParam<ResettleCase>
{
};

TEST_P(Resettle, ARefusedSaveSettledAgainStandsAsASaveThatNeverFailedAndTheBooksAgree)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const ResettleCase &c = GetParam();
    const Scenario *scenario = Differential::scenarioNamed(c.road->scenario);
    ASSERT_NE(scenario, nullptr) << c.road->scenario;
    const std::string where = std::string(c.road->scenario) + " on the " + Differential::tillName(c.desk).toStdString()
        + " desk, refused at " + c.refusal->name;

    const Outcome never = play(c.desk, *scenario, withScreenTotalLogged, {});
    ASSERT_TRUE(never.began && never.ended && never.endedAsWritten) << never.output.toStdString();
    ASSERT_FALSE(never.figures.isEmpty());

    const Outcome refused = play(c.desk, *scenario, settledTwice, [&c](const QString &site) {
        const qint64 key = nextSaleKey(site);
        EXPECT_TRUE(c.refusal->stage(site, key)) << "the refusal could not be staged";
        return key;
    });
    ASSERT_TRUE(refused.began && refused.ended) << where << " did not play:\n" << refused.output.toStdString();
    // The save was refused: the base said why, and nothing of that save stands.
    EXPECT_TRUE(refused.output.contains(QString::fromLatin1(c.refusal->evidence)))
        << where << ": the base never refused the save\n" << refused.output.toStdString();
    EXPECT_EQ(refused.refusedKeyStored, QStringList());
    EXPECT_TRUE(refused.endedAsWritten) << where << ":\n" << refused.output.toStdString();
    EXPECT_EQ(refused.figures.join(QLatin1Char('\n')).toStdString(), never.figures.join(QLatin1Char('\n')).toStdString())
        << where;
    EXPECT_TRUE(refused.disagreements.isEmpty())
        << "BOOKS " << where << ":\n  " << refused.disagreements.join(QStringLiteral("\n  ")).toStdString() << "\n"
        << refused.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Refused, Resettle, ::testing::ValuesIn(everyCase()),
                         [](const auto &info) { return caseName(info.param); });

} // namespace
