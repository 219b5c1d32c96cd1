// A counter sale paid by card whose save the base does not answer: the COMMIT goes out and its
// answer is held (by a proxy between the till and the base) until the press gives up. The till
// cannot know whether the sale was stored, so it undoes nothing: the card charge, the document and
// its number stay, no cancelled record is made, and the cashier reads one message saying so. The
// next Receber, once the base answers, looks the sale up by its key and finishes it (stored) or
// saves it (not stored): one sale, one confirmed charge, one document, the figures of the same
// sale saved with no fault, and the books check (books.h) agreeing. Played by the real host on
// a PostgreSQL base of its own.

#include "books.h"
#include "differential.h"
#include "proxiedtill.h"
#include "salefigures.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>

#include <outside/geralqub.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>
#include <support/lockwaits.h>
#include <support/tcpproxy.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <memory>

namespace {

const QString MessageMark = QStringLiteral("vendacons-host: mensagem [");
const QString StepMark = QStringLiteral("vendacons-host: roteiro, linha ");

// How the COMMIT's answer never reaches the till.
enum class Held {
    CommitDelivered, // the COMMIT itself is held, and reaches the server after the give-up
    AnswerOnly,      // the server commits at once; only its answer is held
    CommitLost,      // the COMMIT is held and dropped with its connection: the server rolls back
};

// How the sale is paid: the plate by card on the payment screen, or on badge 1001's payroll
// debit (the company paying its part from the day's subsidy), also with the consumer's 250
// points taken as a discount; or two items on badge 1001's personal credit, also with the
// points; or a QR code's three items, read at the till and paid by card in the app; or the
// sale of a road the differential test plays (`played`): a merchandise exchange's credit
// with cash, personal credit with a 4ALL cashback.
enum class Paid { Card, Debit, DebitWithPoints, Credit, CreditWithPoints, QrCode, Exchange, CreditWithCashback };

// The differential scenario whose first sale is the road's; none for the roads played here.
const char *scenarioOf(Paid paid)
{
    return paid == Paid::Exchange ? "troca" : paid == Paid::CreditWithCashback ? "venda-credito-cashback" : nullptr;
}

// The first sale of a differential scenario, up to its settlement: its steps (after the screen
// comes up), the answers queued for its Receber, and the last total it expects before it.
struct PlayedSale
{
    QStringList steps;
    QStringList answers;
    QString total;
};

PlayedSale playedSale(const Differential::Scenario &scenario)
{
    PlayedSale sale;
    for (const QString &text : Differential::scriptText(scenario).split(QLatin1Char('\n'))) {
        const QString line = text.trimmed();
        if (line == QLatin1String("click spbReceb"))
            break;
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line == QLatin1String("wait-form")
            || line == QLatin1String("expect lblMensagemCaixa CAIXA LIVRE"))
            continue;
        if (line.startsWith(QLatin1String("answer "))) {
            sale.answers << line;
            continue;
        }
        // Answers followed by a step are that step's, not the Receber's.
        sale.steps << sale.answers << line;
        sale.answers.clear();
        if (line.startsWith(QLatin1String("expect lblVrTotal ")))
            sale.total = line;
    }
    return sale;
}

bool withPoints(Paid paid)
{
    return paid == Paid::DebitWithPoints || paid == Paid::CreditWithPoints;
}

const QString PaidCode = QStringLiteral(
    "<fil$0001,nvr$7731,ncd$61,clie$000002,cons$000101,nsu$884431,prods$(cdp$01001,qt$1,vr$22.90,impprod$s,"
    "TXPRODCOMVEN$,obs$(),promo$(),cdp$05001,qt$1,vr$19.90,impprod$s,TXPRODCOMVEN$,obs$(),promo$(),cdp$07001,qt$2,"
    "vr$4.00,impprod$s,TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$002,idtrec$2,vrt$50.80)>");

struct UnsettledCase
{
    const char *name;
    DemoSite::Till till;
    Held held;
    Paid paid;
    const char *document; // the kind of the sale's document in the authority's ledger; "" none
};

// A till played by the real host on a fresh PostgreSQL base reached through a proxy of the test.
class ProxiedPostgresTill : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestBase::postgresConfigured())
            GTEST_SKIP() << "PostgreSQL tests need VENDACONS_TEST_PG (./test starts a cluster with scripts/pg-test-cluster)";
        HostSchema::registerTables();
        m_base = std::make_unique<TestBase>(DatabaseKind::PostgreSql);
        ASSERT_TRUE(m_base->ok()) << m_base->error().toStdString();
        m_helper.useConnectionString(m_base->connectionString());
        const Geralqub::ConnectionSettings cluster = Geralqub::parseConnectionString(m_base->connectionString());
        m_proxy = std::make_unique<TcpProxy>(cluster.host, quint16(cluster.port));
        ASSERT_NE(m_proxy->port(), 0);
    }
    void TearDown() override
    {
        m_proxy.reset();
        qunsetenv("VENDACONS_DB");
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        m_helper.close();
        m_base.reset();
    }

    // A till of the desk kind on the base behind the proxy; its folder.
    QString writeSite(DemoSite::Till till, const QString &folder = QStringLiteral("caixa"))
    {
        qputenv("VENDACONS_DB", ProxiedTill::throughProxy(m_base->connectionString(), m_proxy->port()).toUtf8());
        const QString site = m_work.filePath(folder);
        const DemoSite::Report written = DemoSite::write(site, Clock::now(), till, freePartnersPort(), QStringLiteral("001"));
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        return site;
    }

    QString sync(int n) const { return QStringLiteral("sync %1/%2").arg(marks()).arg(n); }
    QString marks() const { return m_work.filePath(QStringLiteral("marcas")); }

    // The sale rung up, up to its settlement: the steps, and the answers its Receber needs.
    QStringList saleSteps(Paid paid, QStringList &answers) const
    {
        if (const Differential::Scenario *scenario = played(paid)) {
            const PlayedSale sale = playedSale(*scenario);
            answers = sale.answers;
            return sale.steps;
        }
        const QStringList badge{"answer badge 1001", "key Alt+P", "wait 500"};
        // The points question is answered yes: the consumer's points become the sale's discount.
        answers = withPoints(paid) ? QStringList{"answer yesno S"} : QStringList{};
        if (paid == Paid::Card) {
            answers << "answer keypad CARTAO 22,90";
            return {"type 01001", "key Enter"};
        }
        if (paid == Paid::Debit || paid == Paid::DebitWithPoints)
            return badge + QStringList{"key Alt+V", "wait 500"};
        answers << "answer yesno S";
        return badge + QStringList{"key Alt+R", "wait 500", "type 07003", "key Enter", "wait 300", "type 06001",
                                   "key Enter", "wait 300"};
    }

    QString totalCheck(Paid paid) const
    {
        if (const Differential::Scenario *scenario = played(paid))
            return playedSale(*scenario).total;
        return QStringLiteral("expect lblVrTotal ")
            + (paid == Paid::Card ? "22,90" : paid == Paid::Debit || paid == Paid::DebitWithPoints ? "20,61" : "34,61");
    }

    // The plate paid by card; the first Receber's save goes unanswered. Once the base answers, a
    // plate typed again and F7 are refused (the sale may be stored as it is), and the second
    // Receber (the payment screen not answered again: it must not be asked) ends the sale.
    // A QR code's save goes unanswered at its reading; a second reading is refused as well.
    QStringList script(Paid paid) const
    {
        if (paid == Paid::QrCode)
            return QStringList{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", sync(0), "click spbLerQrCode",
                               "type " + PaidCode, "key Enter", sync(1), "click spbLerQrCode", "type 01001",
                               "key Enter", "key F7", sync(2), "click spbReceb", "wait 3000",
                               "expect lblMensagemCaixa CAIXA LIVRE", sync(3), "quit"};
        const QString total = totalCheck(paid);
        QStringList answers;
        const QStringList sale = saleSteps(paid, answers);
        // After the unanswered save the sale on the screen is the one that save sent: its total
        // less the points it took.
        const QString waiting = withPoints(paid) ? QString() : total;
        QStringList steps = QStringList{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE"} + sale
            + QStringList{total, sync(0)} + answers + QStringList{"click spbReceb"};
        if (!waiting.isEmpty())
            steps << waiting;
        steps << sync(1) << "type 01001" << "key Enter" << "key F7";
        if (!waiting.isEmpty())
            steps << waiting;
        return steps + QStringList{sync(2), "click spbReceb", "wait 3000", "expect lblMensagemCaixa CAIXA LIVRE",
                                   sync(3), "quit"};
    }

    // The same sale settled by the first Receber, with nothing held.
    QStringList scriptWithNoFault(Paid paid) const
    {
        if (paid == Paid::QrCode)
            return QStringList{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", sync(0), "click spbLerQrCode",
                               "type " + PaidCode, "key Enter", "wait 3000", "expect lblMensagemCaixa CAIXA LIVRE",
                               sync(1), "quit"};
        QStringList answers;
        const QStringList sale = saleSteps(paid, answers);
        return QStringList{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE"} + sale
            + QStringList{totalCheck(paid), sync(0)} + answers
            + QStringList{"click spbReceb", "wait 3000", "expect lblMensagemCaixa CAIXA LIVRE", sync(1), "quit"};
    }

    static const Differential::Scenario *played(Paid paid)
    {
        const char *name = scenarioOf(paid);
        return name ? Differential::scenarioNamed(name) : nullptr;
    }

    // The site as the road needs it: badge 1001's points, the parameters of the scenario played.
    void readySite(Paid paid, const QString &site)
    {
        if (withPoints(paid))
            givePoints();
        if (const Differential::Scenario *scenario = played(paid); scenario && scenario->site.apply) {
            ASSERT_TRUE(scenario->site.apply(site)) << scenario->name.toStdString();
        }
    }

    // Badge 1001 holds 250 points of a campaign that gives 5,00 for each 100.
    void givePoints()
    {
        for (const char *sql : {"INSERT INTO CAMPANHA (CDCAMPANHA, NMCAMPANHA, IDCAMPANHA, VRPONTOGERADESC, VRDESCVENDA) "
                                "VALUES ('PTS1', 'Pontos por desconto', 'E', 100, 5)",
                                "INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS) "
                                "VALUES ('000002', '000101', 'PTS1', 250)"})
            ASSERT_TRUE(m_helper.execute(QStringLiteral("test"), QString::fromLatin1(sql), {}, nullptr))
                << m_helper.lastError().databaseText.toStdString();
    }

    // What the standing sales of the base booked, to the cent (SaleFigures).
    QStringList figures()
    {
        QStringList found;
        for (const SaleFigures::Statement &statement : SaleFigures::statements()) {
            Qub_movrela::QueryRows rows;
            if (!m_helper.execute(QStringLiteral("test"), statement.sql, {}, &rows)) {
                ADD_FAILURE() << m_helper.lastError().databaseText.toStdString() << " in " << statement.sql.toStdString();
                continue;
            }
            for (const QList<QVariant> &row : rows.rows)
                found << SaleFigures::line(statement.what, row);
        }
        return found;
    }

    // A new base behind a new proxy, for a run that must not meet what another left.
    void freshBase()
    {
        TearDown();
        SetUp();
    }

    // The base answers the till again, as the case lets it.
    void letTheBaseAnswer(Held held)
    {
        if (held == Held::CommitLost) {
            ASSERT_TRUE(m_proxy->setDown(true)); // what was held goes with the connections
        }
        m_proxy->setSilent(false);
        ASSERT_TRUE(m_proxy->setDown(false));
    }

    // The messages the cashier was shown from the step `from` until the step `to`; the questions
    // the script answers are not counted.
    QStringList messagesBetween(int from, int to) const
    {
        QStringList shown;
        bool inside = false;
        for (const QString &line : m_output.split(QLatin1Char('\n'))) {
            if (line.contains(StepMark) && line.contains(QStringLiteral("marcas/%1").arg(from)))
                inside = true;
            else if (line.contains(StepMark) && line.contains(QStringLiteral("marcas/%1").arg(to)))
                inside = false;
            else if (inside && line.contains(MessageMark) && !line.contains(MessageMark + QStringLiteral("1]"))
                     && !line.trimmed().endsWith(QStringLiteral("(roteiro)")))
                shown << line.mid(line.indexOf(MessageMark) + MessageMark.size());
        }
        return shown;
    }

    // One figure the base holds now, asked on a session of the test's own.
    qint64 count(const char *sql)
    {
        Qub_movrela::QueryRows found;
        if (!m_helper.execute(QStringLiteral("test"), QString::fromLatin1(sql), {}, &found) || found.rows.isEmpty()) {
            ADD_FAILURE() << m_helper.lastError().databaseText.toStdString() << " in " << sql;
            return -1;
        }
        return found.rows.first().first().toLongLong();
    }

    QStringList fileLines(const QString &site, const char *path) const
    {
        QFile file(QDir(site).filePath(QString::fromLatin1(path)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                                              : QStringList();
    }

    // The documents the authority holds, each key with its last state.
    QMap<QString, QString> documents(const QString &site) const
    {
        QMap<QString, QString> states;
        for (const QString &line : fileLines(site, "Dados/Autoridade/documentos.txt")) {
            const QStringList fields = line.split(QLatin1Char(';'));
            if (fields.size() >= 6)
                states[fields.at(0) + QLatin1Char(' ') + fields.at(1)] = fields.at(5);
        }
        return states;
    }

    std::unique_ptr<TestBase> m_base;
    Qub_movrela::DbConnection m_helper{QStringLiteral("testHelper")};
    QTemporaryDir m_work;
    std::unique_ptr<TcpProxy> m_proxy;
    QString m_output;
};

class UnsettledSave : public ProxiedPostgresTill, public ::testing::WithParamInterface<UnsettledCase>
{
};

TEST_P(UnsettledSave, ASaleWhoseCommitWentUnansweredStandsOnceAsTheSaleSavedWithNoFaultWithOneChargeAndOneDocument)
{
    const UnsettledCase &c = GetParam();
    // The same sale saved with nothing held, on a base of its own: what the held one must store.
    {
        const QString clean = writeSite(c.till, QStringLiteral("caixa-sem-falha"));
        readySite(c.paid, clean);
        QString output;
        ASSERT_TRUE(ProxiedTill::play(m_work.path(), clean, scriptWithNoFault(c.paid), marks(), [](int) {}, output))
            << output.toStdString();
    }
    const QStringList noFault = figures();
    ASSERT_FALSE(noFault.isEmpty());
    const qint64 payments = count("SELECT COUNT(*) FROM MOVCAIXA"); // an exchange's credit is one of them
    ASSERT_GE(payments, 1);
    freshBase();

    const QString site = writeSite(c.till);
    readySite(c.paid, site);
    const Books::Opening opening = Books::openBooks(site);
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << count("SELECT COUNT(*) FROM VENDA");
        if (mark == 0)
            m_proxy->silentAt("INSERT INTO VENDA (", "COMMIT", c.held == Held::AnswerOnly);
        else if (mark == 1)
            letTheBaseAnswer(c.held);
    };
    const bool played = ProxiedTill::play(m_work.path(), site, script(c.paid), marks(), reached, m_output);
    m_proxy->setSilent(false);
    ASSERT_TRUE(played) << m_output.toStdString();
    ASSERT_EQ(salesAt.size(), 4) << m_output.toStdString();
    // The staged fault happened: the first press ended with the sale still on the screen, and,
    // when the server took the COMMIT at once, already stored.
    EXPECT_EQ(salesAt.at(1), c.held == Held::AnswerOnly ? 1 : 0) << m_output.toStdString();

    const QStringList first = messagesBetween(0, 1);
    ASSERT_EQ(first.size(), 1) << m_output.toStdString();
    const QString words = first.first().section(QStringLiteral(" / "), 0, 0);
    EXPECT_TRUE(words.contains(QStringLiteral("não respondeu"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("será confirmada quando o servidor responder"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("não foi gravada"))) << words.toStdString();
    const QStringList refused = messagesBetween(1, 2);
    ASSERT_EQ(refused.size(), c.paid == Paid::QrCode ? 3 : 2) << m_output.toStdString();
    for (const QString &refusal : refused)
        EXPECT_TRUE(refusal.contains(QStringLiteral("Pressione Receber para confirmá-la"))) << refusal.toStdString();
    EXPECT_TRUE(messagesBetween(2, 3).isEmpty()) << m_output.toStdString();

    EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'"), 1) << m_output.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA <> 'O'"), 0) << m_output.toStdString();
    if (c.paid == Paid::QrCode) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA WHERE NRVENDAREST = '7731' AND IDSITUVENDA = 'O'"), 1)
            << m_output.toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM ITEMVENDA"), 3) << m_output.toStdString();
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM MOVCAIXA"), payments) << m_output.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM INUTILIZANFCE"), 0) << m_output.toStdString();
    EXPECT_FALSE(QDir(site).exists(QStringLiteral("Dados/Cadastros/RegistrosPendentes"))
                 && !QDir(QDir(site).filePath(QStringLiteral("Dados/Cadastros/RegistrosPendentes")))
                         .entryList(QDir::Files)
                         .isEmpty());
    EXPECT_EQ(fileLines(site, "Dados/Cartao/transacoes.txt"),
              c.paid == Paid::Card ? QStringList({"000001;2290;PENDENTE", "000001;;CONFIRMADA"}) : QStringList());
    // A debit, or a use of the credit, is booked for the one sale only.
    EXPECT_EQ(count("SELECT COUNT(DISTINCT NRSEQVENDA) FROM MOVICLIE"),
              c.paid == Paid::Debit || c.paid == Paid::DebitWithPoints ? 1 : 0)
        << m_output.toStdString();
    EXPECT_EQ(count("SELECT COUNT(DISTINCT NRSEQVENDA) FROM EXTRATOCONS WHERE NRSEQVENDA IS NOT NULL"),
              c.paid == Paid::Credit || c.paid == Paid::CreditWithPoints || c.paid == Paid::CreditWithCashback ? 1 : 0)
        << m_output.toStdString();
    // The sale stands with the figures of the same sale saved with nothing held, to the cent.
    EXPECT_EQ(figures().join(QLatin1Char('\n')).toStdString(), noFault.join(QLatin1Char('\n')).toStdString())
        << m_output.toStdString();
    // A fiscal printer's coupon is closed once and never cancelled.
    if (c.till == DemoSite::Till::FiscalPrinter) {
        const QString tape = printedPapers(site);
        EXPECT_EQ(tape.count(QStringLiteral("TOTAL R$")), 1) << tape.toStdString();
        EXPECT_FALSE(tape.contains(QStringLiteral("CUPOM FISCAL CANCELADO"))
                     || tape.contains(QStringLiteral("CANCELAMENTO DO CUPOM")))
            << tape.toStdString();
    }
    const QMap<QString, QString> held = documents(site);
    if (*c.document) {
        EXPECT_EQ(held.size(), 1) << m_output.toStdString();
    }
    for (auto it = held.cbegin(); it != held.cend(); ++it) {
        EXPECT_TRUE(it.key().startsWith(QString::fromLatin1(c.document))) << it.key().toStdString();
        EXPECT_NE(it.value(), QStringLiteral("CANCELADA")) << it.key().toStdString();
    }
    const QStringList books = Books::disagreements(opening, site);
    EXPECT_TRUE(books.isEmpty()) << "BOOKS:\n  " << books.join(QStringLiteral("\n  ")).toStdString() << "\n"
                                 << m_output.toStdString();
}

const UnsettledCase cases[] = {
    {"NfceCommitDelivered", DemoSite::Till::Nfce, Held::CommitDelivered, Paid::Card, "NFCE"},
    {"NfceAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::Card, "NFCE"},
    {"NfceCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::Card, "NFCE"},
    {"SatAnswerHeld", DemoSite::Till::Sat, Held::AnswerOnly, Paid::Card, "CFE"},
    {"SatCommitLost", DemoSite::Till::Sat, Held::CommitLost, Paid::Card, "CFE"},
    {"NonFiscalAnswerHeld", DemoSite::Till::NonFiscal, Held::AnswerOnly, Paid::Card, ""},
    {"NonFiscalCommitLost", DemoSite::Till::NonFiscal, Held::CommitLost, Paid::Card, ""},
    {"FiscalPrinterAnswerHeld", DemoSite::Till::FiscalPrinter, Held::AnswerOnly, Paid::Card, ""},
    {"FiscalPrinterCommitLost", DemoSite::Till::FiscalPrinter, Held::CommitLost, Paid::Card, ""},
    {"NfceDebitAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::Debit, "NFCE"},
    {"NfceDebitCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::Debit, "NFCE"},
    {"NfceCreditAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::Credit, "NFCE"},
    {"NfceCreditCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::Credit, "NFCE"},
    {"NfceDebitWithPointsAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::DebitWithPoints, "NFCE"},
    {"NfceDebitWithPointsCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::DebitWithPoints, "NFCE"},
    {"NfceCreditWithPointsAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::CreditWithPoints, "NFCE"},
    {"NfceCreditWithPointsCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::CreditWithPoints, "NFCE"},
    {"SatDebitCommitLost", DemoSite::Till::Sat, Held::CommitLost, Paid::Debit, "CFE"},
    {"NfceQrCodeCommitDelivered", DemoSite::Till::Nfce, Held::CommitDelivered, Paid::QrCode, "NFCE"},
    {"NfceQrCodeAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::QrCode, "NFCE"},
    {"NfceQrCodeCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::QrCode, "NFCE"},
    {"SatQrCodeAnswerHeld", DemoSite::Till::Sat, Held::AnswerOnly, Paid::QrCode, "CFE"},
    {"SatQrCodeCommitLost", DemoSite::Till::Sat, Held::CommitLost, Paid::QrCode, "CFE"},
    {"NonFiscalQrCodeAnswerHeld", DemoSite::Till::NonFiscal, Held::AnswerOnly, Paid::QrCode, ""},
    {"FiscalPrinterQrCodeCommitLost", DemoSite::Till::FiscalPrinter, Held::CommitLost, Paid::QrCode, ""},
    {"NfceExchangeAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::Exchange, "NFCE"},
    {"NfceExchangeCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::Exchange, "NFCE"},
    {"SatExchangeCommitLost", DemoSite::Till::Sat, Held::CommitLost, Paid::Exchange, "CFE"},
    {"NfceCreditWithCashbackAnswerHeld", DemoSite::Till::Nfce, Held::AnswerOnly, Paid::CreditWithCashback, "NFCE"},
    {"NfceCreditWithCashbackCommitLost", DemoSite::Till::Nfce, Held::CommitLost, Paid::CreditWithCashback, "NFCE"},
};

INSTANTIATE_TEST_SUITE_P(PostgreSql, UnsettledSave, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

// A table order whose COMMIT's answer is lost (held by the proxy until the press gives up), the
// base holding the order or not. The screen keeps the order under its key; once the base answers,
// Enter again, or the start after a stop, looks it up and sends it only when absent: table 5 ends
// with the items, the bill and the kitchen's and bar's tickets of the same order sent with no fault.
struct UnsettledOrderCase
{
    const char *name;
    Held held;
    bool stopAndStart; // the program stops with the order on the screen; its start takes it up
    bool secondTill;   // desk 002 orders a grilled chicken (25,90) to table 5 meanwhile
};

class UnsettledOrder : public ProxiedPostgresTill, public ::testing::WithParamInterface<UnsettledOrderCase>
{
protected:
    QStringList ordered() const
    {
        return {"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer keypad 5", "click spbMenuMesa",
                "wait-form", "expect lblMensagemCaixa VENDA MESA", "type 08001", "key Enter", "type 01001",
                "key Enter", sync(0)};
    }
    QStringList sentOnce() const
    {
        return {"answer yesno S", "answer keypad cancel", "click spbVender", "wait-form",
                "expect lblMensagemCaixa CAIXA LIVRE"};
    }

    // Desk 002 on the same base, reached directly (the proxy holds only desk 001's sessions).
    QString secondTillSite()
    {
        qputenv("VENDACONS_DB", m_base->connectionString().toUtf8());
        const QString site = m_work.filePath(QStringLiteral("caixa002"));
        const DemoSite::Report written =
            DemoSite::write(site, Clock::now(), DemoSite::Till::NonFiscal, freePartnersPort(), QStringLiteral("002"));
        EXPECT_TRUE(written.ok()) << written.error.toStdString();
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
        return site;
    }

    void secondTillOrders(const QString &site)
    {
        const QString work = m_work.filePath(QStringLiteral("caixa002-roteiro"));
        QDir().mkpath(work);
        QString output;
        EXPECT_TRUE(ProxiedTill::play(work, site,
                                      {"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer keypad 5",
                                       "click spbMenuMesa", "wait-form", "expect lblMensagemCaixa VENDA MESA",
                                       "type 02001", "key Enter", "answer yesno S", "answer keypad cancel",
                                       "click spbVender", "wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "quit"},
                                      marks(), [](int) {}, output))
            << output.toStdString();
    }

    // What desk 001 ordered to table 5, the table's bill less `othersCents`, and what desk 001's
    // production printers printed.
    QString figures(const QString &site, int othersCents = 0)
    {
        QStringList found;
        Qub_movrela::QueryRows rows;
        EXPECT_TRUE(m_helper.execute(QStringLiteral("test"),
                                     QStringLiteral("SELECT CDPRODUTO, QTPRODCOMVEN FROM ITCOMANDAVEN "
                                                    "WHERE CDCAIXACOLETOR = '001' ORDER BY CDPRODUTO"),
                                     {}, &rows));
        for (const QList<QVariant> &row : rows.rows)
            found << row.at(0).toString() + "x" + row.at(1).toString();
        found << QStringLiteral("conta %1").arg(
            count("SELECT CAST(ROUND(VRTOTAL * 100) AS BIGINT) FROM REGISTROMESA") - othersCents);
        for (const char *printer : {"COZINHA", "BAR"}) {
            QFile file(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal/%1.txt").arg(printer)));
            const QString text = file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
            found << QStringLiteral("%1 %2 vias").arg(printer).arg(text.count(QStringLiteral("PEDIDO")));
        }
        return found.join(QStringLiteral(" | "));
    }
};

TEST_P(UnsettledOrder, ATableOrderWhoseCommitWentUnansweredStandsOnceWithItsTicketsPrintedOnce)
{
    const UnsettledOrderCase &c = GetParam();
    QString noFault;
    {
        const QString clean = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("caixa-sem-falha"));
        QString output;
        ASSERT_TRUE(ProxiedTill::play(m_work.path(), clean, ordered() + sentOnce() + QStringList{sync(1), "quit"},
                                      marks(), [](int) {}, output))
            << output.toStdString();
        noFault = figures(clean);
    }
    freshBase();

    const QString site = writeSite(DemoSite::Till::NonFiscal);
    const QString other = c.secondTill ? secondTillSite() : QString();
    QList<qint64> itemsAt;
    const auto reached = [&](int mark) {
        itemsAt << count("SELECT COUNT(*) FROM ITCOMANDAVEN");
        if (mark == 0)
            m_proxy->silentAt("INSERT INTO ITCOMANDAVEN (", "COMMIT", c.held == Held::AnswerOnly);
        if (mark == 1 && c.secondTill)
            secondTillOrders(other);
        if (mark == 1)
            letTheBaseAnswer(c.held);
    };
    const QStringList unanswered{"answer yesno S", "click spbVender", "expect lblMensagemCaixa VENDA MESA", sync(1)};
    const QStringList door = c.stopAndStart ? QStringList{"quit"} : sentOnce() + QStringList{sync(2), "quit"};
    const bool played = ProxiedTill::play(m_work.path(), site, ordered() + unanswered + door, marks(), reached, m_output);
    m_proxy->setSilent(false);
    ASSERT_TRUE(played) << m_output.toStdString();
    ASSERT_GE(itemsAt.size(), 2) << m_output.toStdString();
    // The staged fault happened: the first press ended with the order on the screen, and, when
    // the server took the COMMIT at once, already stored.
    EXPECT_EQ(itemsAt.at(1), c.held == Held::AnswerOnly ? 2 : 0) << m_output.toStdString();
    const QStringList first = messagesBetween(0, 1);
    ASSERT_EQ(first.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(first.first().contains(QStringLiteral("Pressione Enter para confirmá-lo"))) << first.first().toStdString();
    EXPECT_FALSE(first.first().contains(QStringLiteral("Confira"))) << first.first().toStdString();

    QString confirmed = m_output;
    if (c.stopAndStart) {
        QString started;
        ASSERT_TRUE(ProxiedTill::play(m_work.path(), site, {"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "quit"},
                                      marks(), [](int) {}, started))
            << started.toStdString();
        confirmed = started;
    } else {
        confirmed = messagesBetween(1, 2).join(QLatin1Char('\n'));
    }
    EXPECT_TRUE(confirmed.contains(QStringLiteral("está gravado, uma única vez"))) << confirmed.toStdString();
    EXPECT_EQ(figures(site, c.secondTill ? 2590 : 0).toStdString(), noFault.toStdString()) << m_output.toStdString();
    if (c.secondTill) {
        EXPECT_EQ(count("SELECT COUNT(*) FROM ITCOMANDAVEN WHERE CDCAIXACOLETOR = '002' AND CDPRODUTO = '02001'"), 1);
    }
}

const UnsettledOrderCase orderCases[] = {
    {"TableAnswerHeldEnterAgain", Held::AnswerOnly, false, false},
    {"TableCommitLostEnterAgain", Held::CommitLost, false, false},
    {"TableAnswerHeldStopAndStart", Held::AnswerOnly, true, false},
    {"TableCommitLostStopAndStart", Held::CommitLost, true, false},
    // The other till's order is made while desk 001's COMMIT is already through (held, it would
    // hold the table's bill under lock until the base answers desk 001).
    {"TableAnswerHeldSecondTillEnterAgain", Held::AnswerOnly, false, true},
    {"TableAnswerHeldSecondTillStopAndStart", Held::AnswerOnly, true, true},
};

INSTANTIATE_TEST_SUITE_P(PostgreSql, UnsettledOrder, ::testing::ValuesIn(orderCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Another session holds the NFC-e numbers' row for up to 30 s as the cashier settles the second
// sale: the number's draw waits, the press gives up within its bound, and the lock is let go
// after it. The draw that waited takes no number (its transaction never came to its COMMIT),
// and every number drawn is on a standing sale or filed to be voided.
TEST_F(ProxiedPostgresTill, AnNfceNumberDrawHeldByALockPastThePressLosesNoNumber)
{
    const QString site = writeSite(DemoSite::Till::Nfce);
    const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "type 01001", "key Enter",
                             "answer keypad 50", "click spbReceb", "expect lblMensagemCaixa CAIXA LIVRE", "type 01001",
                             "key Enter", "expect lblVrTotal 22,90", sync(0), "answer keypad 50", "click spbReceb",
                             "expect lblVrTotal 22,90", sync(1), "answer keypad 50", "click spbReceb",
                             "expect lblMensagemCaixa CAIXA LIVRE", sync(2), "quit"};
    std::unique_ptr<LockHolder> holder;
    QString holderError;
    const auto reached = [&](int mark) {
        if (mark == 0) {
            holder = std::make_unique<LockHolder>(
                m_base->connectionString(),
                QStringLiteral("SELECT NRSEQUENCIAL FROM NOVOCODIGO WHERE CDCONTADOR LIKE 'PRXNFCE%' FOR UPDATE"));
        } else if (mark == 1 && holder) {
            holderError = holder->error();
            holder->letGo();
            holder.reset();
        }
    };
    const bool played = ProxiedTill::play(m_work.path(), site, script, marks(), reached, m_output);
    holder.reset();
    ASSERT_TRUE(played) << m_output.toStdString();
    ASSERT_TRUE(holderError.isEmpty()) << holderError.toStdString();
    // The staged fault happened: the first press met the lock and gave up.
    EXPECT_EQ(messagesBetween(0, 1).size(), 1) << m_output.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'"), 2) << m_output.toStdString();
    const qint64 drawn = count("SELECT MAX(CAST(NRSEQUENCIAL AS BIGINT)) FROM NOVOCODIGO WHERE CDCONTADOR LIKE 'PRXNFCE%'");
    ASSERT_GE(drawn, 2) << m_output.toStdString();
    for (qint64 number = 1; number <= drawn; ++number) {
        SCOPED_TRACE(number);
        const QByteArray text = QByteArray::number(number);
        const qint64 onSales = count(("SELECT COUNT(*) FROM VENDA WHERE CAST(NRNOTAFISCALCE AS BIGINT) = " + text).constData());
        const qint64 filed = count(
            ("SELECT COUNT(*) FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P' AND CAST(NRNOTAFISCALCE AS BIGINT) = " + text)
                .constData());
        EXPECT_EQ(onSales + filed, 1) << m_output.toStdString();
    }
}

} // namespace
