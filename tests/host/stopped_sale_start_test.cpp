// A till stopped in the middle of a sale, and started again: the start settles what the stop
// left, once, before the screen takes a new sale. The table crosses where the till stops (after
// the save's COMMIT, whose answer was lost, with the base holding the sale or not; after the
// NFC-e, before the save; with the fiscal printer's coupon open), how it starts (the base
// answering; silent, then a new sale once it answers), the desk and the payment. Each case ends
// with the books (books.h): one sale per purchase, every document on a standing sale or
// cancelled with its cancellation on file, no card charge confirmed without a standing sale nor
// undone under one. Played by the real host on a PostgreSQL base of its own, reached through a
// proxy of the test.

#include "books.h"
#include "proxiedtill.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>

#include <outside/geralqub.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>
#include <support/tcpproxy.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <memory>

namespace {

enum class Stop {
    AnswerLost,       // the server commits the save; its answer never reaches the till, killed after
    AnswerLostQuit,   // the same, and the program is closed by its script instead of killed
    CommitLost,       // the save's COMMIT is held and dropped: the base does not hold the sale
    DocumentHeld,     // killed as the authority authorised the NFC-e, before the save
    CouponOpen,       // killed with an item on the fiscal printer's open coupon, before Receber
};
enum class Start { Answering, Silent };

struct StopCase
{
    const char *name;
    DemoSite::Till till;
    Stop stop;
    Start start;
    const char *payment; // the payment screen's answer
    bool saleStands;     // the interrupted purchase ends as a standing sale
    const char *told;    // what the start's one message says
    bool confirmed = false; // the payment kinds are sold by hand (IDHABVENDAMAN "S"): the payment
                            // screen confirms the sale, and the desk prints no receipt of its own
};

void PrintTo(const StopCase &c, std::ostream *out)
{
    *out << c.name;
}

// Longer than the till's bound for one question (15 s), so the start meets the silence.
constexpr int SilenceMs = 30000;
const QString MessageMark = QStringLiteral("vendacons-host: mensagem [");
const QString WaitWords = QStringLiteral("acerta a venda e só então abre a tela de venda");

class StoppedSaleStart : public ::testing::TestWithParam<StopCase>
{
protected:
    void SetUp() override
    {
        if (!TestBase::postgresConfigured())
            GTEST_SKIP() << "PostgreSQL tests need VENDACONS_TEST_PG (./test starts a cluster with scripts/pg-test-cluster)";
        HostSchema::registerTables();
        m_base = std::make_unique<TestBase>(DatabaseKind::PostgreSql);
        ASSERT_TRUE(m_base->ok()) << m_base->error().toStdString();
        const Geralqub::ConnectionSettings cluster = Geralqub::parseConnectionString(m_base->connectionString());
        m_proxy = std::make_unique<TcpProxy>(cluster.host, quint16(cluster.port));
        ASSERT_NE(m_proxy->port(), 0);
        qputenv("VENDACONS_DB", ProxiedTill::throughProxy(m_base->connectionString(), m_proxy->port()).toUtf8());
        m_site = m_work.filePath(QStringLiteral("caixa"));
        const DemoSite::Report written =
            DemoSite::write(m_site, Clock::now(), GetParam().till, freePartnersPort(), QStringLiteral("001"));
        ASSERT_TRUE(written.ok()) << written.error.toStdString();
        if (GetParam().confirmed) {
            ASSERT_TRUE(editFile(QDir(m_site).filePath(QStringLiteral("Dados/Cadastros/ConfTipoRece.cds")), QString(),
                                 QString(), QStringLiteral("IDHABVENDAMAN"), QStringLiteral("S")));
        }
        HostDatabase::reset();
        setRdmVendaCons(nullptr);
        Qub_proximocodigo::releaseIdleSession();
    }
    void TearDown() override
    {
        m_proxy.reset();
        qunsetenv("VENDACONS_DB");
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        m_base.reset();
    }

    QString sitePath(const char *relative) const { return QDir(m_site).filePath(QString::fromLatin1(relative)); }
    QString sync(int n) const { return QStringLiteral("sync %1/%2").arg(marks()).arg(n); }
    QString marks() const { return m_work.filePath(QStringLiteral("marcas")); }

    // The plate, and the stop's script: the save's answer given up (mark 1), or the authority
    // held, or the coupon open (mark 0); the till waits there to be killed.
    QStringList stopScript() const
    {
        const StopCase &c = GetParam();
        QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "type 01001", "key Enter",
                           "expect lblVrTotal 22,90", sync(0)};
        if (c.stop == Stop::CouponOpen)
            return script << "wait 120000";
        script << QStringLiteral("answer keypad ") + QString::fromLatin1(c.payment) << "click spbReceb";
        if (c.stop == Stop::DocumentHeld)
            return script << "wait 120000";
        script << "expect lblVrTotal 22,90" << sync(1);
        if (c.stop == Stop::AnswerLostQuit)
            return script << "quit";
        // The till is not closed while the sale waits for its outcome.
        return script << "answer functions close" << "key F9" << "expect lblVrTotal 22,90" << sync(2) << "wait 120000";
    }

    // Runs the host on `script` until it ends or is killed: at mark `killAt`, or once its output
    // says `killWhen`. At each mark `reached` runs first. True when the host was killed (or
    // ended, with `killAt` -1) where the case wanted.
    bool runStop(const QStringList &script, int killAt, const QString &killWhen, const std::function<void(int)> &reached)
    {
        const QString path = m_work.filePath(QStringLiteral("parada.txt"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(script.join(QLatin1Char('\n')).toUtf8());
        file.close();
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.setWorkingDirectory(m_work.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(hostProgram(), {"--site", m_site, "--script", path});
        int next = 0;
        bool killed = false;
        QElapsedTimer clock;
        clock.start();
        while (host.state() != QProcess::NotRunning && clock.elapsed() < 180000) {
            host.waitForReadyRead(10);
            m_output += QString::fromUtf8(host.readAll());
            const QString mark = marks() + QStringLiteral("/%1").arg(next);
            const bool atMark = QFileInfo::exists(mark);
            if (atMark)
                reached(next);
            if ((atMark && next == killAt) || (!killWhen.isEmpty() && m_output.contains(killWhen))) {
                host.kill();
                killed = true;
            }
            if (atMark) {
                QFile::remove(mark);
                ++next;
            }
        }
        host.kill();
        host.waitForFinished();
        m_output += QString::fromUtf8(host.readAll());
        return killAt < 0 && killWhen.isEmpty() ? host.exitCode() == 0 : killed;
    }

    // Stops the till where the case says; true when it stopped there.
    bool stopTheTill()
    {
        const StopCase &c = GetParam();
        const bool held = c.stop == Stop::AnswerLost || c.stop == Stop::AnswerLostQuit || c.stop == Stop::CommitLost;
        QString killWhen;
        if (c.stop == Stop::DocumentHeld) {
            QDir().mkpath(sitePath("Dados/Autoridade"));
            QFile hold(sitePath("Dados/Autoridade/segura-documento.txt"));
            if (!hold.open(QIODevice::WriteOnly))
                return false;
            hold.write("NFCE");
            killWhen = QStringLiteral("parada até que segura-documento.txt seja apagado");
        }
        const int killAt = c.stop == Stop::CouponOpen ? 0 : held && c.stop != Stop::AnswerLostQuit ? 2 : -1;
        const auto reached = [&](int mark) {
            if (mark == 0 && held)
                m_proxy->silentAt("INSERT INTO VENDA (", "COMMIT", c.stop != Stop::CommitLost);
        };
        const bool stopped = runStop(stopScript(), killAt, killWhen, reached);
        QFile::remove(sitePath("Dados/Autoridade/segura-documento.txt"));
        // What the proxy held goes with the connections (a COMMIT held, lost), and the base answers again.
        m_proxy->setDown(true);
        m_proxy->setSilent(false);
        m_proxy->setDown(false);
        return stopped;
    }

    // The start, and a new sale once the screen is up when the start met the silence.
    bool startTheTill()
    {
        const bool silent = GetParam().start == Start::Silent;
        QStringList script{"wait-form 120", "expect lblMensagemCaixa CAIXA LIVRE"};
        if (silent)
            script << "type 01001" << "key Enter" << "expect lblVrTotal 22,90" << "answer keypad 50,00"
                   << "click spbReceb" << "expect lblMensagemCaixa CAIXA LIVRE";
        script << "quit";
        if (silent)
            m_proxy->silentFor(SilenceMs);
        m_output.clear();
        return ProxiedTill::play(m_work.path(), m_site, script, marks(), [](int) {}, m_output);
    }

    // The base's rows, read on a session of the test's own, past the proxy.
    QList<QList<QVariant>> rowsOf(const char *sql)
    {
        Qub_movrela::DbConnection helper{QStringLiteral("testHelper")};
        helper.useConnectionString(m_base->connectionString());
        Qub_movrela::QueryRows found;
        if (!helper.execute(QStringLiteral("test"), QString::fromLatin1(sql), {}, &found))
            ADD_FAILURE() << helper.lastError().databaseText.toStdString() << " in " << sql;
        helper.close();
        return found.rows;
    }
    qint64 value(const char *sql)
    {
        const QList<QList<QVariant>> rows = rowsOf(sql);
        return rows.isEmpty() ? -1 : rows.first().value(0).toLongLong();
    }
    // The totals of the standing sales, in their order.
    QList<double> standingTotals()
    {
        QList<double> totals;
        for (const QList<QVariant> &row : rowsOf("SELECT VRTOTVENDA FROM VENDA WHERE IDSITUVENDA = 'O' ORDER BY NRSEQVENDA"))
            totals << row.value(0).toDouble();
        return totals;
    }

    // The messages the cashier read, but the one saying the till waits for the base.
    QStringList told() const
    {
        QStringList shown;
        for (const QString &line : m_output.split(QLatin1Char('\n'))) {
            if (line.contains(MessageMark) && !line.trimmed().endsWith(QStringLiteral("(roteiro)"))
                && !line.contains(WaitWords))
                shown << line.mid(line.indexOf(MessageMark) + MessageMark.size());
        }
        return shown;
    }

    std::unique_ptr<TestBase> m_base;
    QTemporaryDir m_work;
    std::unique_ptr<TcpProxy> m_proxy;
    QString m_site;
    QString m_output;
};

TEST_P(StoppedSaleStart, TheStartSettlesTheStoppedSaleOnceBeforeTheNextAndTheBooksBalance)
{
    const StopCase &c = GetParam();
    const Books::Opening opening = Books::openBooks(m_site);
    ASSERT_TRUE(stopTheTill()) << m_output.toStdString();
    const QString stopped = m_output;
    if (c.stop == Stop::AnswerLost || c.stop == Stop::CommitLost) {
        EXPECT_TRUE(stopped.contains(QStringLiteral("o caixa não pode ser fechado agora"))) << stopped.toStdString();
    }
    // The SAT issues its CF-e after the save: the save's give-up names no document.
    if (c.till == DemoSite::Till::Sat) {
        EXPECT_FALSE(stopped.contains(QStringLiteral("o documento da venda"))) << stopped.toStdString();
    }

    ASSERT_TRUE(startTheTill()) << stopped.toStdString() << m_output.toStdString();

    const QStringList books = Books::disagreements(opening, m_site);
    EXPECT_TRUE(books.isEmpty()) << books.join(QLatin1Char('\n')).toStdString() << "\n" << m_output.toStdString();
    // One standing sale a purchase: the interrupted one when it stands, and the new one.
    const int expected = (c.saleStands ? 1 : 0) + (c.start == Start::Silent ? 1 : 0);
    EXPECT_EQ(standingTotals(), QList<double>(expected, 22.90)) << m_output.toStdString();
    // Each standing purchase's plate reached the kitchen once, as its Receber sends it.
    EXPECT_EQ(kitchenTickets(m_site).size(), expected) << kitchenTickets(m_site).join(QLatin1Char('\n')).toStdString();
    // A sale its payment screen confirmed gets from the start the receipt its Receber prints: none.
    if (c.confirmed) {
        EXPECT_FALSE(printedPapers(m_site).contains(QStringLiteral("CUPOM NÃO FISCAL"))) << printedPapers(m_site).toStdString();
    }
    // A start that met the silence says once that it waits, then what it did.
    EXPECT_EQ(m_output.count(WaitWords), c.start == Start::Silent ? 1 : 0) << m_output.toStdString();
    const QStringList shown = told();
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(shown.first().contains(QString::fromUtf8(c.told))) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains(QStringLiteral("o documento da venda"))) << shown.first().toStdString();
    // An authorised number is cancelled or on its sale, never filed to be voided.
    EXPECT_EQ(value("SELECT COUNT(*) FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P'"), 0) << m_output.toStdString();
    // Nothing is left for a later start.
    EXPECT_FALSE(QFile::exists(sitePath("Dados/Cadastros/cdsVenda.cds"))) << m_output.toStdString();
}

const StopCase cases[] = {
    {"SatCashAnswerLost", DemoSite::Till::Sat, Stop::AnswerLost, Start::Answering, "50,00", true, "CF-e 000001"},
    {"SatCardAnswerLost", DemoSite::Till::Sat, Stop::AnswerLost, Start::Answering, "CARTAO 22,90", true, "CF-e 000001"},
    {"SatCardAnswerLostClosed", DemoSite::Till::Sat, Stop::AnswerLostQuit, Start::Answering, "CARTAO 22,90", true,
     "CF-e 000001"},
    {"SatCardAnswerLostSilentStart", DemoSite::Till::Sat, Stop::AnswerLost, Start::Silent, "CARTAO 22,90", true,
     "CF-e 000001"},
    {"SatCashCommitLost", DemoSite::Till::Sat, Stop::CommitLost, Start::Answering, "50,00", false, "cancelada"},
    {"NfceCardAnswerLost", DemoSite::Till::Nfce, Stop::AnswerLost, Start::Answering, "CARTAO 22,90", true, "gravada"},
    {"NfceCardCommitLostSilentStart", DemoSite::Till::Nfce, Stop::CommitLost, Start::Silent, "CARTAO 22,90", false,
     "NFC-e 1 "},
    {"NfceCashDocumentHeldSilentStart", DemoSite::Till::Nfce, Stop::DocumentHeld, Start::Silent, "50,00", false,
     "NFC-e 1 "},
    {"NfceCardDocumentHeldSilentStart", DemoSite::Till::Nfce, Stop::DocumentHeld, Start::Silent, "CARTAO 22,90", false,
     "NFC-e 1 "},
    {"NonFiscalCardAnswerLost", DemoSite::Till::NonFiscal, Stop::AnswerLost, Start::Answering, "CARTAO 22,90", true,
     "gravada"},
    {"NonFiscalConfirmedCashAnswerLost", DemoSite::Till::NonFiscal, Stop::AnswerLost, Start::Answering, "50,00", true,
     "gravada", true},
    {"NonFiscalCashCommitLostSilentStart", DemoSite::Till::NonFiscal, Stop::CommitLost, Start::Silent, "50,00", false,
     "cancelada"},
    {"FiscalPrinterCouponOpenSilentStart", DemoSite::Till::FiscalPrinter, Stop::CouponOpen, Start::Silent, "", false,
     "cupom fiscal 000001"},
    {"FiscalPrinterCardAnswerLostSilentStart", DemoSite::Till::FiscalPrinter, Stop::AnswerLost, Start::Silent,
     "CARTAO 22,90", true, "cupom fiscal 000001"},
    {"FiscalPrinterCashCommitLost", DemoSite::Till::FiscalPrinter, Stop::CommitLost, Start::Answering, "50,00", false,
     "cupom fiscal 000001"},
};

INSTANTIATE_TEST_SUITE_P(PostgreSql, StoppedSaleStart, ::testing::ValuesIn(cases),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
