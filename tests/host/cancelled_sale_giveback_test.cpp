// A sale the till records cancelled gives back everything it took: wherever it is recorded so
// (the SAT refusing or silent after the save, the start-up finding a sale stopped before or at
// its CF-e, the NFC-e refused, the NFC-e issued in contingency, F7) and whatever road paid it, each consumer's and company's
// account (the balance families, the payroll debit with the day's subsidy, the points) holds
// what it held before the sale, and the books check finds the base, the documents, the card
// ledger and the partners' ledger (cashback uses cancelled, wallet payments refunded, GCOM
// cashback cancelled) agreeing. The same sale made again right after, with nothing failing, books what the
// same sale made once on a fresh site books, to the cent: one debit, one subsidy, one use of the
// points.
//
// Each road is a scenario of the differential test (its site and the rows it needs); each place
// is what is done to the site and the run to end the sale cancelled there.
#include "books.h"
#include "differential.h"
#include "hostprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Differential::Desk;
using Differential::Scenario;

enum class Stop { None, AtTheSave, AtTheDocument, AtTheSatRequest };

// Where the sale is recorded cancelled: the authority's answer the site is given while the
// sale is settled, the stop of the till (then started again), or F7 right after it was sold.
struct Place
{
    const char *name;
    QList<Desk> desks;
    QByteArray authority; // Dados/Autoridade.txt while the sale is settled
    Stop stop = Stop::None;
    bool cancelledByF7 = false;
    bool mustCancel = true; // the sale always ends cancelled (a stopped one may be finished instead)
    // Roads the place does not apply to: F7 tells the cashier to reverse a card charge in the
    // card program, which this till does not do, so the card ledger keeps it confirmed; a sale the
    // SAT never gave a CF-e has no document for the GCOM platform to know it by.
    QList<QByteArray> notForRoads = {};
    QByteArray authorityAtStart = {}; // Dados/Autoridade.txt while the stopped till starts again
};

const QList<Place> &places()
{
    static const QList<Place> all{
        {"SatRefusing", {Desk::Sat}, "SAT=RECUSA\n", Stop::None, false, true, {"GcomCashback"}},
        {"SatSilent", {Desk::Sat}, "SAT=TEMPO\n", Stop::None, false, true, {"GcomCashback"}},
        // A sale never stored had no CRM Bonus bonus: nothing to tell CRM Bonus.
        {"NfceRefusing", {Desk::Nfce}, "NFCE=RECUSA\n", Stop::None, false, false, {"CrmBonus"}},
        // The authority silent: the NFC-e is issued in contingency and the sale recorded
        // cancelled; the document keeps its key, QR code and XML for the contingency routine.
        {"Contingency", {Desk::Nfce}, "NFCE=TEMPO\n"},
        {"StartUpBeforeTheDocument", {Desk::Sat}, {}, Stop::AtTheSave, false, false},
        // The start finds the stored sale without its CF-e and the SAT refuses to issue it (a QR-code
        // sale keeps its recovery file on a SAT desk, so the start ends it as any stored sale).
        {"StartUpSatRefusing", {Desk::Sat}, {}, Stop::AtTheSatRequest, false, true, {"GcomCashback"}, "SAT=RECUSA\n"},
        // The start finds the document its authority issued and the sale not stored: the NFC-e is
        // cancelled there and the sale recorded cancelled as its save sent it.
        {"StartUpAtTheDocument", {Desk::Sat, Desk::Nfce}, {}, Stop::AtTheDocument, false, false, {"CrmBonus"}},
        {"F7", {Desk::Sat, Desk::Nfce}, {}, Stop::None, true, true, {"Card"}},
    };
    return all;
}

struct Road
{
    const char *name;
    const char *scenario;
    bool badge; // a consumer's account moves
    // For a partner the till tells of the cancelled sale: the count of what the site holds for it
    // to be told (at least one, or the case could not fail).
    const char *partnerTold = nullptr;
};

const QList<Road> &roads()
{
    static const QList<Road> all{
        {"Cash", "venda-completa", false},
        {"Card", "venda-cartao", false},
        {"PayrollDebitWithTheDaysSubsidy", "venda-debito-subsidio", true},
        {"DebitWithPoints", "venda-debito-pontos", true},
        {"PersonalCredit", "venda-credito", true},
        {"CreditWithCashback", "venda-credito-cashback", true},
        {"CreditWithUdsCashback", "venda-credito-cashback-uds", true},
        {"BadgeAndCashSplit", "complemento-debito", true},
        {"QrCode", "venda-qrcode-acrescimo", false},
        {"Exchange", "troca", false},
        // The partners the till itself tells of a cancelled sale: the wallet's payment refunded,
        // the cashback the platform keeps by the customer's phone cancelled (the books check reads
        // both in the partners' ledger).
        {"AmeWallet", "venda-ame", false, "SELECT COUNT(*) FROM MOVCAIXA WHERE COALESCE(IDTRANSAME, '') <> ''"},
        // The platform knows a sale by its document: only a sale with one can have its cashback
        // cancelled there, and only such a sale is read by the books check.
        {"GcomCashback", "venda-gcom", false,
         "SELECT COUNT(*) FROM VENDA V JOIN LOJA L ON L.CDFILIAL = V.CDFILIAL AND L.CDLOJA = V.CDLOJA "
         "WHERE COALESCE(V.NRTELGCOM, '') <> '' AND L.IDUTLINTEGCOM = 'S' AND COALESCE(V.NRNOTAFISCALCE, '') <> ''"},
        // A sale CRM Bonus granted a bonus, at a store that uses CRM Bonus: the cancellation tells
        // CRM Bonus the bonus is void (the books check reads it in the partners' ledger).
        {"CrmBonus", "venda-crmbonus", false,
         "SELECT COUNT(*) FROM VENDA V JOIN LOJA L ON L.CDFILIAL = V.CDFILIAL AND L.CDLOJA = V.CDLOJA "
         "WHERE COALESCE(V.NRIDBONUSCRM, '') <> '' AND L.IDCRMBONUS = 'S'"},
    };
    return all;
}

struct GiveBackCase
{
    const Place *place;
    const Road *road;
    Desk desk;
};

std::string caseName(const GiveBackCase &c)
{
    return std::string(c.place->name) + "_" + c.road->name + "_" + Differential::tillName(c.desk).toStdString();
}

[[maybe_unused]] void PrintTo(const GiveBackCase &c, std::ostream *out)
{
    *out << caseName(c);
}

std::vector<GiveBackCase> everyCase()
{
    std::vector<GiveBackCase> cases;
    for (const Place &place : places())
        for (const Road &road : roads())
            for (Desk desk : place.desks)
                if (!place.notForRoads.contains(QByteArray(road.name)))
                    cases.push_back({&place, &road, desk});
    return cases;
}

using Differential::scriptText;

// The GCOM sale plays only on a till just started: the till asks the customer's phone as it comes
// up free, which the script answers first. No chain of the differential test hands it a free till
// that has not asked already, so it is this table's own.
const Scenario &gcomSale()
{
    static const Scenario sale{
        QStringLiteral("venda-gcom"), QStringLiteral("venda-gcom.txt"), {Desk::Nfce, Desk::Sat}, {}, {}, {},
        {QStringLiteral("IDSOLICITATEL=S"), [](const QString &site) {
             return editFile(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")), QString(), QString(),
                             QStringLiteral("IDSOLICITATEL"), QStringLiteral("S"));
         }}};
    return sale;
}

// The counter sale of a store that uses CRM Bonus (its address the site's partners' stand-in),
// every stored sale of which CRM Bonus granted a bonus: the base gives each sale stored standing
// its bonus id and NFC-e code as the host's CRM Bonus would have (a trigger, as no road of the
// till asks for one); a sale never stored, recorded cancelled, had none.
const Scenario &crmBonusSale()
{
    static const Scenario sale = [] {
        Scenario made = *Differential::scenarioNamed("venda-completa");
        made.name = QStringLiteral("venda-crmbonus");
        const auto prepareSale = made.prepare;
        made.prepare = [prepareSale](const QString &site) {
            DataPacket parameters;
            if (!CdsFile::load(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &parameters))
                return false;
            const QString statement = parameters.value(0, QStringLiteral("CDURLWSEXTCONS")).toString();
            if (!statement.endsWith(QLatin1String("/extrato")))
                return false;
            siteBaseValue(site, QStringLiteral("UPDATE LOJA SET IDCRMBONUS = 'S', CDURLCRMBONUS = '%1', "
                                               "CDAUTHCRMBONUS = 'crm-auth', CDCODECRMBONUS = 'EMP1'")
                                    .arg(statement.chopped(7) + QStringLiteral("crmbonus")));
            siteBaseValue(site, QStringLiteral(
                                    "CREATE TRIGGER IF NOT EXISTS BONUSCRMVENDA AFTER INSERT ON VENDA WHEN NEW.IDSITUVENDA = 'O' BEGIN "
                                    "UPDATE VENDA SET NRIDBONUSCRM = 'B' || SUBSTR(NEW.NRSEQVENDA, -8) || 'XYZ', "
                                    "NRNFCECRMBONUS = NEW.NRSEQVENDA WHERE CDFILIAL = NEW.CDFILIAL "
                                    "AND CDCAIXA = NEW.CDCAIXA AND NRSEQVENDA = NEW.NRSEQVENDA; END"));
            return !prepareSale || prepareSale(site);
        };
        return made;
    }();
    return sale;
}

const Scenario *scenarioNamed(const char *name)
{
    if (crmBonusSale().name == QLatin1String(name))
        return &crmBonusSale();
    return gcomSale().name == QLatin1String(name) ? &gcomSale() : Differential::scenarioNamed(name);
}

// The answers that open a script (what the till asks as it comes up), and the rest of it.
std::pair<QString, QString> openingAnswers(const QString &script)
{
    QStringList lines = script.split(QLatin1Char('\n'));
    QStringList opening;
    while (!lines.isEmpty()
           && (lines.first().trimmed().isEmpty() || lines.first().startsWith(QLatin1Char('#'))
               || lines.first().startsWith(QLatin1String("answer "))))
        opening << lines.takeFirst();
    return {opening.join(QLatin1Char('\n')), lines.join(QLatin1Char('\n'))};
}

// A site of the desk made as the scenario needs it; each run of its script readies the site
// (the scenario's rows, its partners' balances) once the screen is up, as the differential
// harness does.
class Site
{
public:
    Site(Desk desk, const Scenario &scenario) : m_scenario(scenario)
    {
        m_path = m_work.filePath(QStringLiteral("site"));
        m_ready = runHost({"--init-site", m_path, "--till", Differential::tillName(desk)}, m_work.path(), m_output)
            && (!scenario.site.apply || scenario.site.apply(m_path));
    }

    bool ready() const { return m_ready; }
    const QString &path() const { return m_path; }
    QString output() const { return m_output; }

    QString file(const char *relative) const { return QDir(m_path).filePath(QString::fromLatin1(relative)); }

    void write(const char *relative, const QByteArray &bytes) const
    {
        QDir().mkpath(QFileInfo(file(relative)).absolutePath());
        QFile out(file(relative));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }

    // The scenario's script (without its checks when the sale is meant to fail) with `after`
    // appended, played once the site is readied; `atStart` is called then, before the sale.
    // With `stopAt`, the host is killed once its output holds that text. True when the run ended
    // as asked (the script's checks held, or the host was still running at `stopAt`).
    bool play(bool checks, const QString &after = {}, const std::function<void()> &atStart = {},
              const QString &stopAt = {})
    {
        const auto [opening, text] = openingAnswers(scriptText(m_scenario));
        return run(opening + QStringLiteral("\nwait-form\nsync %1/0\n").arg(marks())
                       + (checks ? text : Differential::withoutChecks(text)) + QLatin1Char('\n') + after,
                   true, atStart, stopAt);
    }

    // The till started again on a free screen, where the cashier takes `steps`.
    bool restart(const QString &steps = {})
    {
        return run(QStringLiteral("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\n") + steps, false, {}, {});
    }

private:
    QString marks() const { return m_work.filePath(QStringLiteral("marcas")); }

    bool run(const QString &text, bool prepared, const std::function<void()> &atStart, const QString &stopAt)
    {
        const QString script = m_work.filePath(QStringLiteral("roteiro-%1.txt").arg(++m_scripts));
        {
            QFile out(script);
            if (!out.open(QIODevice::WriteOnly))
                return false;
            out.write(text.toUtf8());
        }
        QDir().mkpath(marks());
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.setWorkingDirectory(m_work.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(hostProgram(), {"--site", m_path, "--script", script});
        const QString mark = marks() + QStringLiteral("/0");
        QString seen;
        bool stopped = false;
        while (host.state() != QProcess::NotRunning || host.bytesAvailable() > 0) {
            host.waitForReadyRead(50);
            seen += QString::fromUtf8(host.readAll());
            if (prepared && QFileInfo::exists(mark)) {
                if (m_scenario.prepare && !m_scenario.prepare(m_path))
                    m_output += QStringLiteral("\n(the scenario could not be prepared)\n");
                if (atStart)
                    atStart();
                QFile::remove(mark);
            }
            if (!stopAt.isEmpty() && seen.contains(stopAt) && host.state() != QProcess::NotRunning) {
                stopped = true;
                host.kill();
            }
            if (host.state() == QProcess::NotRunning && host.bytesAvailable() == 0)
                break;
        }
        host.waitForFinished();
        m_output += seen;
        if (!stopAt.isEmpty())
            return stopped;
        return host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
    }

    QTemporaryDir m_work;
    const Scenario &m_scenario;
    QString m_path;
    QString m_output;
    bool m_ready = false;
    int m_scripts = 0;
};

// The accounts that hold something, each with its figure to the cent (an account whose rows
// came to nothing holds what one without rows holds).
QString listed(const QMap<QString, double> &accounts)
{
    QStringList lines;
    for (auto it = accounts.cbegin(); it != accounts.cend(); ++it)
        if (QString::number(it.value(), 'f', 2) != QLatin1String("0.00") && QString::number(it.value(), 'f', 2) != QLatin1String("-0.00"))
            lines << it.key() + QStringLiteral(" = ") + QString::number(it.value(), 'f', 2);
    return lines.join(QLatin1Char('\n'));
}

// What the road's sale books on a fresh site of the desk when nothing fails, once per road and desk.
QMap<QString, double> accountsAfterTheSaleAlone(Desk desk, const Scenario &scenario, QString &output)
{
    static QMap<QString, QMap<QString, double>> kept;
    const QString key = Differential::tillName(desk) + QLatin1Char('|') + scenario.name;
    if (!kept.contains(key)) {
        Site site(desk, scenario);
        if (!site.ready() || !site.play(true)) {
            output = site.output();
            return {};
        }
        kept.insert(key, Books::accountsHeld(site.path()));
    }
    return kept.value(key);
}

class CancelledSaleGivesBack : public ::testing::TestWithParam<GiveBackCase>
{
};

// Ends the road's sale cancelled at the place (`atStart` called as the sale begins); false
// when the place could not be staged.
bool cancelAtThePlace(const GiveBackCase &c, Site &site, const std::function<void()> &atStart)
{
    const Place &place = *c.place;
    if (!place.authority.isEmpty())
        site.write("Dados/Autoridade.txt", place.authority);
    // A stopped till is started again on a free screen: its start-up ends the sale.
    if (place.stop == Stop::AtTheDocument) {
        site.write("Dados/Autoridade/segura-documento.txt", c.desk == Desk::Sat ? "SAT" : "NFCE");
        const bool held = site.play(false, {}, atStart, QStringLiteral("parada até que segura-documento.txt seja apagado"));
        QFile::remove(site.file("Dados/Autoridade/segura-documento.txt"));
        return held && site.restart();
    }
    if (place.stop == Stop::AtTheSave || place.stop == Stop::AtTheSatRequest) {
        const bool atTheRequest = place.stop == Stop::AtTheSatRequest;
        if (atTheRequest)
            site.write("Dados/Autoridade/segura-documento.txt", "SAT PEDIDO");
        const bool stopped =
            site.play(false, {}, atStart, atTheRequest ? QStringLiteral("pedido do CF-e da venda") : QStringLiteral(" gravada: "));
        QFile::remove(site.file("Dados/Autoridade/segura-documento.txt"));
        if (!stopped)
            return false;
        if (!place.authorityAtStart.isEmpty())
            site.write("Dados/Autoridade.txt", place.authorityAtStart);
        const bool started = site.restart();
        QFile::remove(site.file("Dados/Autoridade.txt"));
        return started;
    }
    site.play(false, {}, atStart);
    if (place.cancelledByF7 && c.desk == Desk::Ecf) {
        // The fiscal printer's F7 cancels its last coupon: only the confirmation is asked.
        site.restart(QStringLiteral("answer yesno S\nkey F7\nwait 1000\n"));
    } else if (place.cancelledByF7) {
        // F7 asks the number of the sale's document (its NFC-e's, its CF-e's).
        const int document = siteBaseValue(site.path(), QStringLiteral("SELECT MAX(NRNOTAFISCALCE) FROM VENDA "
                                                                       "WHERE IDSITUVENDA = 'O'"))
                                 .toString()
                                 .toInt();
        site.restart(QStringLiteral("answer keypad %1\nanswer yesno S\nkey F7\nwait 1000\n").arg(document));
    }
    QFile::remove(site.file("Dados/Autoridade.txt"));
    return true;
}

TEST_P(CancelledSaleGivesBack, EveryAccountHoldsWhatItHeldBeforeTheSaleAndTheSaleMadeAgainBooksItOnce)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const GiveBackCase &c = GetParam();
    const Scenario *scenario = scenarioNamed(c.road->scenario);
    ASSERT_NE(scenario, nullptr) << c.road->scenario;
    QString freshOutput;
    const QMap<QString, double> once = accountsAfterTheSaleAlone(c.desk, *scenario, freshOutput);
    ASSERT_FALSE(once.isEmpty()) << freshOutput.toStdString();

    Site site(c.desk, *scenario);
    ASSERT_TRUE(site.ready()) << site.output().toStdString();
    QMap<QString, double> before;
    Books::Opening opening;
    const auto atStart = [&] {
        before = Books::accountsHeld(site.path());
        opening = Books::openBooks(site.path());
    };
    ASSERT_TRUE(cancelAtThePlace(c, site, atStart)) << site.output().toStdString();
    if (c.road->badge) {
        ASSERT_NE(listed(before), listed(once)) << "the road's sale books nothing: the case could not fail";
    }
    if (c.road->partnerTold) {
        ASSERT_GE(siteBaseValue(site.path(), QString::fromLatin1(c.road->partnerTold)).toInt(), 1)
            << "the sale holds nothing its partner is told of: the case could not fail\n" << site.output().toStdString();
    }
    const int cancelled = siteBaseValue(site.path(), QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")).toInt();
    if (c.place->mustCancel) {
        ASSERT_GE(cancelled, 1) << "the sale was not recorded cancelled\n" << site.output().toStdString();
    }
    const int standing = siteBaseValue(site.path(), QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA <> 'C'")).toInt();

    const QStringList books = Books::disagreements(opening, site.path());
    EXPECT_TRUE(books.isEmpty()) << "BOOKS:\n  " << books.join(QStringLiteral("\n  ")).toStdString() << "\n"
                                 << site.output().toStdString();
    // A sale the start-up finished instead stands with what it booked; a cancelled one leaves nothing.
    const QMap<QString, double> &expected = standing == 0 ? before : once;
    EXPECT_EQ(listed(Books::accountsHeld(site.path())).toStdString(), listed(expected).toStdString())
        << site.output().toStdString();

    if (standing > 0)
        return;
    // Made again with nothing failing, the sale books once.
    Books::Opening again;
    ASSERT_TRUE(site.play(true, {}, [&] { again = Books::openBooks(site.path()); })) << site.output().toStdString();
    EXPECT_EQ(listed(Books::accountsHeld(site.path())).toStdString(), listed(once).toStdString())
        << site.output().toStdString();
    const QStringList booksAgain = Books::disagreements(again, site.path());
    EXPECT_TRUE(booksAgain.isEmpty()) << "BOOKS:\n  " << booksAgain.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(PlaceByRoadByDesk, CancelledSaleGivesBack, ::testing::ValuesIn(everyCase()),
                         [](const auto &info) { return caseName(info.param); });

// The AME wallet's refund refused by the provider, wherever the sale is undone (the SAT refusing
// or silent after the save, the NFC-e refused or in contingency, the start-up, F7 on every desk,
// the fiscal printer's coupon included): the cashier reads that AME refused the payment's refund,
// no message says it was refunded, and the refund step is not marked done. The partners' ledger
// holds what the same sale's ledger holds with no fault, less its refund.
struct RefusalCase
{
    const Place *place;
    Desk desk;
};

class RefusedWalletRefund : public ::testing::TestWithParam<RefusalCase>
{
};

// The places where the wallet's sale ends undone: not where the start finishes it instead (its
// SAT answering).
std::vector<RefusalCase> placesUndoingAWalletPayment()
{
    std::vector<RefusalCase> all;
    for (const Place &place : places())
        for (const Desk desk : place.desks)
            if (!place.notForRoads.contains(QByteArray("AmeWallet")) && place.stop != Stop::AtTheSave
                && !(desk == Desk::Sat && place.stop == Stop::AtTheDocument))
                all.push_back({&place, desk});
    // The fiscal printer's coupon cancelled by F7 as well.
    for (const Place &place : places())
        if (place.cancelledByF7)
            all.push_back({&place, Desk::Ecf});
    return all;
}

std::string refusalName(const RefusalCase &c)
{
    return std::string(c.place->name) + "_" + Differential::tillName(c.desk).toStdString();
}

[[maybe_unused]] void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << refusalName(c);
}

// The wallet's lines of the partners' ledger, in order.
QStringList walletLedger(const Site &site)
{
    QFile ledger(site.file("Dados/Parceiros/lancamentos.txt"));
    QStringList lines;
    if (ledger.open(QIODevice::ReadOnly))
        for (const QByteArray &line : ledger.readAll().split('\n'))
            if (line.startsWith("ame;"))
                lines << QString::fromUtf8(line.trimmed());
    return lines;
}

// The cancellation's AME steps in a state: "F" done, "P" pending.
int walletSteps(const Site &site, const char *state)
{
    return siteBaseValue(site.path(), QStringLiteral("SELECT COUNT(*) FROM AVISOCANCVENDA WHERE CDAVISO = 'AME' "
                                                     "AND IDSITUAVISO = '%1'")
                                          .arg(QLatin1String(state)))
        .toInt();
}

int walletStepsDone(const Site &site)
{
    return walletSteps(site, "F");
}

TEST_P(RefusedWalletRefund, IsToldAtEveryDoorNeverSaidDoneAndTheLedgerIsTheNoFaultOneLessTheRefund)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const Place &place = *GetParam().place;
    const Scenario *scenario = scenarioNamed("venda-ame");
    ASSERT_NE(scenario, nullptr);
    {
        const Desk desk = GetParam().desk;
        const auto wallet = std::find_if(roads().cbegin(), roads().cend(),
                                         [](const Road &road) { return QByteArray(road.name) == "AmeWallet"; });
        ASSERT_NE(wallet, roads().cend());
        const GiveBackCase c{&place, &*wallet, desk};
        Site noFault(desk, *scenario);
        ASSERT_TRUE(noFault.ready()) << noFault.output().toStdString();
        ASSERT_TRUE(cancelAtThePlace(c, noFault, {})) << noFault.output().toStdString();
        const QStringList refunded = walletLedger(noFault).filter(QStringLiteral("ame;refund:"));
        ASSERT_EQ(refunded.size(), 1) << "the sale is not refunded at this place: the case could not fail\n"
                                      << noFault.output().toStdString();
        ASSERT_EQ(walletStepsDone(noFault), 1) << noFault.output().toStdString();

        Site refused(desk, *scenario);
        ASSERT_TRUE(refused.ready()) << refused.output().toStdString();
        refused.write("Dados/Parceiros/recusa-parceiro.txt", "ame/refund");
        ASSERT_TRUE(cancelAtThePlace(c, refused, {})) << refused.output().toStdString();
        const QString told = refused.output();
        EXPECT_TRUE(told.contains(QStringLiteral("A AME recusou o estorno do pagamento AME-PGTO-"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("é estornado na AME"))) << told.toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("estorno da AME realizada com sucesso"))) << told.toStdString();
        EXPECT_EQ(walletStepsDone(refused), 0);
        // Refused, not left pending to be sent again at every start.
        EXPECT_EQ(walletSteps(refused, "P"), 0);
        QStringList expected = walletLedger(noFault);
        expected.removeAll(refunded.first());
        EXPECT_EQ(walletLedger(refused).join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Door, RefusedWalletRefund, ::testing::ValuesIn(placesUndoingAWalletPayment()),
                         [](const auto &info) { return refusalName(info.param); });

// F7 cancels a wallet-paid sale's coupon or CF-e while the base refuses the cancellation's record
// (a rule of the base turns down the sale's change to cancelled): the document is cancelled, the
// record waits on the till, and the wallet is refunded at F7 all the same, as with no fault. Once
// the base takes the record (at the next F7), the record's own refund step finds the refund done
// and sends none again: the partners' ledger, the sale and its steps end as the same F7 leaves them
// with no fault.
const char *const Cashback4AllSale = "venda-credito-cashback";

class WalletRefundBehindAKeptRecord : public ::testing::TestWithParam<Desk>
{
protected:
    // The document of the till's last sale cancelled by F7.
    static QString cancelLastSale(Desk desk, const Site &site)
    {
        if (desk == Desk::Ecf)
            return QStringLiteral("answer yesno S\nkey F7\nwait 1000\n");
        const int document = siteBaseValue(site.path(), QStringLiteral("SELECT MAX(NRNOTAFISCALCE) FROM VENDA "
                                                                       "WHERE IDSITUVENDA = 'O'"))
                                 .toString()
                                 .toInt();
        return QStringLiteral("answer keypad %1\nanswer yesno S\nkey F7\nwait 1000\n").arg(document);
    }
    // F7 left before it cancels anything: the kept records are written first all the same.
    static QString cancelNothing(Desk desk)
    {
        return desk == Desk::Ecf ? QStringLiteral("answer yesno N\nkey F7\nwait 1000\n")
                                 : QStringLiteral("answer keypad 0\nkey F7\nwait 1000\n");
    }
    static int keptRecords(const Site &site)
    {
        return QDir(site.file("RegistrosPendentes")).entryList({QStringLiteral("*.cds")}, QDir::Files).size();
    }
    // The wallet sale as the base holds it, and its refund steps.
    static QString saleAndSteps(const Site &site)
    {
        return QStringLiteral("sale %1, refund steps done %2, pending %3")
            .arg(siteBaseValue(site.path(), QStringLiteral("SELECT MAX(V.IDSITUVENDA) FROM VENDA V JOIN MOVCAIXA M "
                                                           "ON M.CDFILIAL = V.CDFILIAL AND M.CDCAIXA = V.CDCAIXA "
                                                           "AND M.NRSEQVENDA = V.NRSEQVENDA "
                                                           "WHERE COALESCE(M.IDTRANSAME, '') <> ''"))
                     .toString())
            .arg(walletSteps(site, "F"))
            .arg(walletSteps(site, "P"));
    }
};

TEST_P(WalletRefundBehindAKeptRecord, IsMadeAtF7OnceAndTheLedgerAndSaleEndAsWithNoFault)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const Desk desk = GetParam();
    const Scenario *scenario = scenarioNamed("venda-ame");
    ASSERT_NE(scenario, nullptr);

    Site noFault(desk, *scenario);
    ASSERT_TRUE(noFault.ready()) << noFault.output().toStdString();
    noFault.play(false);
    ASSERT_TRUE(noFault.restart(cancelLastSale(desk, noFault))) << noFault.output().toStdString();
    ASSERT_TRUE(noFault.restart(cancelNothing(desk))) << noFault.output().toStdString();
    ASSERT_EQ(walletLedger(noFault).filter(QStringLiteral("ame;refund:")).size(), 1) << noFault.output().toStdString();

    Site refused(desk, *scenario);
    ASSERT_TRUE(refused.ready()) << refused.output().toStdString();
    refused.play(false);
    siteBaseValue(refused.path(), QStringLiteral("CREATE TRIGGER recusa_cancelamento BEFORE UPDATE OF IDSITUVENDA ON VENDA "
                                                 "WHEN NEW.IDSITUVENDA = 'C' BEGIN SELECT RAISE(ABORT, 'cancelamento "
                                                 "recusado'); END"));
    ASSERT_TRUE(refused.restart(cancelLastSale(desk, refused))) << refused.output().toStdString();
    ASSERT_EQ(keptRecords(refused), 1) << "the record was not kept: the case could not fail\n"
                                       << refused.output().toStdString();
    // Refunded at F7, while the record waits.
    EXPECT_EQ(walletLedger(refused).join(QLatin1Char('\n')).toStdString(),
              walletLedger(noFault).join(QLatin1Char('\n')).toStdString())
        << refused.output().toStdString();
    EXPECT_TRUE(refused.output().contains(QStringLiteral("estorno da AME realizada com sucesso")))
        << refused.output().toStdString();

    siteBaseValue(refused.path(), QStringLiteral("DROP TRIGGER recusa_cancelamento"));
    ASSERT_TRUE(refused.restart(cancelNothing(desk))) << refused.output().toStdString();
    EXPECT_EQ(keptRecords(refused), 0) << refused.output().toStdString();
    EXPECT_EQ(walletLedger(refused).join(QLatin1Char('\n')).toStdString(),
              walletLedger(noFault).join(QLatin1Char('\n')).toStdString())
        << refused.output().toStdString();
    EXPECT_EQ(saleAndSteps(refused).toStdString(), saleAndSteps(noFault).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Desk, WalletRefundBehindAKeptRecord, ::testing::Values(Desk::Ecf, Desk::Sat),
                         [](const auto &info) { return Differential::tillName(info.param).toStdString(); });

// The 4ALL partner's lines of the site's partners' ledger, in order (a use, its cancellation, a
// repeat of either).
QStringList fourAllLedger(const QString &sitePath)
{
    QFile ledger(QDir(sitePath).filePath(QStringLiteral("Dados/Parceiros/lancamentos.txt")));
    QStringList lines;
    if (ledger.open(QIODevice::ReadOnly))
        for (const QByteArray &line : ledger.readAll().split('\n'))
            if (line.startsWith("4all;"))
                lines << QString::fromUtf8(line.trimmed());
    return lines;
}

// F7 cancels a sale that used 4ALL cashback while the base refuses the cancellation's record: the
// document is cancelled, the record waits on the till, and the customer's cashback is given back
// at F7 all the same, as with no fault. Once the base takes the record (at the next F7), its 4ALL
// step finds it done and tells the partner nothing again: the partners' ledger, the sale and its
// steps end as the same F7 leaves them with no fault.
class CashbackGiveBackBehindAKeptRecord : public WalletRefundBehindAKeptRecord
{
protected:
    static QString saleAndSteps(const Site &site)
    {
        return QStringLiteral("sale %1, sent flag %2, 4ALL steps done %3, pending %4")
            .arg(siteBaseValue(site.path(), QStringLiteral("SELECT MAX(IDSITUVENDA) FROM VENDA "
                                                           "WHERE COALESCE(NRCPFFID4ALL, '') <> ''"))
                     .toString(),
                 siteBaseValue(site.path(), QStringLiteral("SELECT MAX(IDENVIOFID4ALL) FROM VENDA "
                                                           "WHERE COALESCE(NRCPFFID4ALL, '') <> ''"))
                     .toString())
            .arg(siteBaseValue(site.path(), QStringLiteral("SELECT COUNT(*) FROM AVISOCANCVENDA WHERE CDAVISO = '4ALL' "
                                                           "AND IDSITUAVISO = 'F'"))
                     .toInt())
            .arg(siteBaseValue(site.path(), QStringLiteral("SELECT COUNT(*) FROM AVISOCANCVENDA WHERE CDAVISO = '4ALL' "
                                                           "AND IDSITUAVISO = 'P'"))
                     .toInt());
    }
};

TEST_P(CashbackGiveBackBehindAKeptRecord, IsMadeAtF7OnceAndTheLedgerAndSaleEndAsWithNoFault)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const Desk desk = GetParam();
    const Scenario *scenario = scenarioNamed(Cashback4AllSale);
    ASSERT_NE(scenario, nullptr);

    Site noFault(desk, *scenario);
    ASSERT_TRUE(noFault.ready()) << noFault.output().toStdString();
    noFault.play(false);
    ASSERT_TRUE(noFault.restart(cancelLastSale(desk, noFault))) << noFault.output().toStdString();
    ASSERT_TRUE(noFault.restart(cancelNothing(desk))) << noFault.output().toStdString();
    ASSERT_EQ(fourAllLedger(noFault.path()).filter(QStringLiteral("4all;cancel:")).size(), 1)
        << noFault.output().toStdString();

    Site refused(desk, *scenario);
    ASSERT_TRUE(refused.ready()) << refused.output().toStdString();
    refused.play(false);
    siteBaseValue(refused.path(), QStringLiteral("CREATE TRIGGER recusa_cancelamento BEFORE UPDATE OF IDSITUVENDA ON VENDA "
                                                 "WHEN NEW.IDSITUVENDA = 'C' BEGIN SELECT RAISE(ABORT, 'cancelamento "
                                                 "recusado'); END"));
    ASSERT_TRUE(refused.restart(cancelLastSale(desk, refused))) << refused.output().toStdString();
    ASSERT_EQ(keptRecords(refused), 1) << "the record was not kept: the case could not fail\n"
                                       << refused.output().toStdString();
    // Given back at F7, while the record waits.
    EXPECT_EQ(fourAllLedger(refused.path()).join(QLatin1Char('\n')).toStdString(),
              fourAllLedger(noFault.path()).join(QLatin1Char('\n')).toStdString())
        << refused.output().toStdString();

    siteBaseValue(refused.path(), QStringLiteral("DROP TRIGGER recusa_cancelamento"));
    ASSERT_TRUE(refused.restart(cancelNothing(desk))) << refused.output().toStdString();
    EXPECT_EQ(keptRecords(refused), 0) << refused.output().toStdString();
    EXPECT_EQ(fourAllLedger(refused.path()).join(QLatin1Char('\n')).toStdString(),
              fourAllLedger(noFault.path()).join(QLatin1Char('\n')).toStdString())
        << refused.output().toStdString();
    EXPECT_EQ(saleAndSteps(refused).toStdString(), saleAndSteps(noFault).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Desk, CashbackGiveBackBehindAKeptRecord, ::testing::Values(Desk::Ecf, Desk::Nfce, Desk::Sat),
                         [](const auto &info) { return Differential::tillName(info.param).toStdString(); });

// A till stopped while the cancellation tells a partner (the cashback, the wallet, the GCOM
// platform): the next start tells it, once, and the partner's ledger then holds the sale's use
// cancelled, as after a cancellation with no stop.
struct StopCase
{
    const char *name;
    Desk desk;
    QByteArray authority;
    const char *scenario;
    QByteArray held;   // the partner's request the stand-in holds unanswered (segura-parceiro.txt)
    QByteArray posted; // the ledger's line of the sale's use, before the cancellation (empty: none)
    QByteArray told;   // the ledger's line of the cancellation told
};

[[maybe_unused]] void PrintTo(const StopCase &c, std::ostream *out)
{
    *out << c.name << "_" << Differential::tillName(c.desk).toStdString();
}

class CancellationStoppedAtThePartner : public ::testing::TestWithParam<StopCase>
{
};

int linesHolding(const QByteArray &ledger, const QByteArray &piece)
{
    int found = 0;
    for (const QByteArray &line : ledger.split('\n'))
        found += line.contains(piece) ? 1 : 0;
    return found;
}

TEST_P(CancellationStoppedAtThePartner, TheNextStartTellsThePartnerOnceAndTheBooksBalance)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const StopCase &c = GetParam();
    const Scenario *scenario = scenarioNamed(c.scenario);
    ASSERT_NE(scenario, nullptr);
    Site site(c.desk, *scenario);
    ASSERT_TRUE(site.ready()) << site.output().toStdString();
    Books::Opening opening;
    site.write("Dados/Autoridade.txt", c.authority);
    site.write("Dados/Parceiros/segura-parceiro.txt", c.held);
    ASSERT_TRUE(site.play(false, {}, [&] { opening = Books::openBooks(site.path()); },
                          QString::fromLatin1(c.held) + QStringLiteral(" retido até que segura-parceiro.txt seja apagado")))
        << site.output().toStdString();
    QFile::remove(site.file("Dados/Parceiros/segura-parceiro.txt"));
    QFile::remove(site.file("Dados/Autoridade.txt"));
    QFile ledger(site.file("Dados/Parceiros/lancamentos.txt"));
    QByteArray stopped;
    if (ledger.open(QIODevice::ReadOnly))
        stopped = ledger.readAll();
    ledger.close();
    if (!c.posted.isEmpty()) {
        ASSERT_EQ(linesHolding(stopped, c.posted), 1) << stopped.toStdString();
    }
    ASSERT_EQ(linesHolding(stopped, c.told), 0) << "the partner was told before the stop: the case could not fail";

    ASSERT_TRUE(site.restart()) << site.output().toStdString();
    ASSERT_TRUE(site.restart()) << site.output().toStdString();
    ASSERT_TRUE(ledger.open(QIODevice::ReadOnly)) << site.output().toStdString();
    const QByteArray after = ledger.readAll();
    EXPECT_EQ(linesHolding(after, c.told), 1) << after.toStdString();
    EXPECT_EQ(linesHolding(after, "repeat:"), 0) << after.toStdString();
    EXPECT_EQ(siteBaseValue(site.path(), QStringLiteral("SELECT COUNT(*) FROM AVISOCANCVENDA WHERE IDSITUAVISO <> 'F'")).toInt(), 0);
    const QStringList books = Books::disagreements(opening, site.path());
    EXPECT_TRUE(books.isEmpty()) << "BOOKS:\n  " << books.join(QStringLiteral("\n  ")).toStdString() << "\n"
                                 << site.output().toStdString();
}

const char *const Cashback4All = "venda-credito-cashback";

INSTANTIATE_TEST_SUITE_P(
    DoorByDesk, CancellationStoppedAtThePartner,
    ::testing::Values(
        StopCase{"SatRefusing", Desk::Sat, "SAT=RECUSA\n", Cashback4All, "4all/venda_canc", "4all;sale:", "4all;cancel:"},
        StopCase{"SatSilent", Desk::Sat, "SAT=TEMPO\n", Cashback4All, "4all/venda_canc", "4all;sale:", "4all;cancel:"},
        StopCase{"Contingency", Desk::Nfce, "NFCE=TEMPO\n", Cashback4All, "4all/venda_canc", "4all;sale:", "4all;cancel:"},
        StopCase{"SatRefusingAmeWallet", Desk::Sat, "SAT=RECUSA\n", "venda-ame", "ame/refund", "ame;payment:",
                 "ame;refund:"},
        StopCase{"ContingencyAmeWallet", Desk::Nfce, "NFCE=TEMPO\n", "venda-ame", "ame/refund", "ame;payment:",
                 "ame;refund:"},
        StopCase{"ContingencyGcomCashback", Desk::Nfce, "NFCE=TEMPO\n", "venda-gcom", "gcom/cancelBalance", "",
                 "gcom;cancel:"},
        // The host's doors know the store's CRM Bonus settings: the step is filed, and the start
        // sends it with the store's address and authorisation.
        StopCase{"SatRefusingCrmBonus", Desk::Sat, "SAT=RECUSA\n", "venda-crmbonus", "crmbonus/cancelBonus", "",
                 "crmbonus;bonus:"},
        StopCase{"ContingencyCrmBonus", Desk::Nfce, "NFCE=TEMPO\n", "venda-crmbonus", "crmbonus/cancelBonus", "",
                 "crmbonus;bonus:"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
