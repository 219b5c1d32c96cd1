// The base stops answering the till in the middle of a settlement or a table's order: the
// cashier reads one message that says the base did not answer and what became of the sale, and
// nothing that blames another till. Played by the real host on a PostgreSQL base of its own,
// reached through a proxy of the test that cuts the till's sessions and turns new ones away.

#include "proxiedbasetest.h"
#include "proxiedtill.h"

#include <host/site/demosite.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>

#include <outside/basewait.h>
#include <outside/geralqub.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>
#include <server/trdmvendacons.h>

#include <support/databasefixture.h>
#include <support/lockwaits.h>
#include <support/sessioncut.h>
#include <support/tcpproxy.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

// Every session of a till bounds its connect, so that a base cut off the network is told within
// seconds rather than after the system's TCP time-out, with a key press standing still meanwhile.
TEST(TillSessions, EveryOneBoundsItsConnectToAFewSeconds)
{
    TrdmVendaCons module;
    Qub_proximocodigo::TdtmQubProxCodigo numbers;
    const struct
    {
        const char *role;
        const Qub_movrela::DbConnection &session;
    } sessions[] = {
        {"adcVendaCons", module.adcVendaCons()},
        {"adcTesteConexao", module.adcTesteConexao()},
        {"adcProxCodigo", numbers.connection()},
        {"hostPackages", HostDatabase::session()},
    };
    for (const auto &one : sessions) {
        SCOPED_TRACE(one.role);
        EXPECT_EQ(one.session.role(), QString::fromLatin1(one.role));
        EXPECT_GT(one.session.connectTimeoutSeconds(), 0);
        EXPECT_LE(one.session.connectTimeoutSeconds(), 6);
    }
    HostDatabase::reset();
}

const QString MessageMark = QStringLiteral("vendacons-host: mensagem [");
const QString StepMark = QStringLiteral("vendacons-host: roteiro, linha ");

class BaseAway : public ProxiedBaseTest
{
protected:

    bool play(const QString &site, const QStringList &script, const std::function<void(int)> &reached, QString &output)
    {
        return ProxiedTill::play(m_work.path(), site, script, marks(), reached, output);
    }

    QString marks() const { return m_work.filePath(QStringLiteral("marcas")); }

    // The server drops every session of the till and lets no new one in.
    void takeTheBaseAway()
    {
        ASSERT_TRUE(m_proxy->setDown(true));
        m_proxy->setRefusing(true);
        ASSERT_TRUE(m_proxy->setDown(false));
    }

    // The sales the base holds as sold.
    qint64 openSales() { return rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'").first().first().toLongLong(); }

    // Plays `script`, lets the base back in however the run ended, and answers the messages the
    // cashier was shown between the marks 0 and 1; a run that failed fails the test (its output
    // stays in m_output).
    QStringList shownWhilePlaying(const QString &site, const QStringList &script, const std::function<void(int)> &reached)
    {
        m_output.clear();
        const bool played = play(site, script, reached, m_output);
        m_proxy->setRefusing(false);
        if (!played) {
            ADD_FAILURE() << m_output.toStdString();
            return {};
        }
        return messagesBetween(m_output, 0, 1);
    }
    QString sync(int n) const { return QStringLiteral("sync %1/%2").arg(marks()).arg(n); }

    // A plate rung up at the counter, then two presses of the settle button, each paying 50,00:
    // the first with the base away (the sale stays), the second with the base back.
    QStringList settledOnTheSecondPress() const
    {
        return {"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "click tcbGrupo01", "click tcbBalcao01",
                "expect lblVrTotal 22,90", sync(0), "answer keypad 50", "click spbReceb",
                "expect lblVrTotal 22,90", sync(1), "answer keypad 50", "click spbReceb",
                "expect lblMensagemCaixa CAIXA LIVRE", sync(2), "quit"};
    }

    // The host's log lines from the script's step `from` (the words "sync" and the mark's number
    // name it) until the step `to`.
    QStringList betweenMarks(const QString &output, int from, int to) const
    {
        QStringList lines;
        bool inside = false;
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            if (line.contains(StepMark) && line.contains(QStringLiteral("marcas/%1").arg(from)))
                inside = true;
            else if (line.contains(StepMark) && line.contains(QStringLiteral("marcas/%1").arg(to)))
                inside = false;
            else if (inside)
                lines << line;
        }
        return lines;
    }

    // The messages the cashier was shown from the script's step `from` (the words "sync" and
    // the mark's number name it) until the step `to`; the questions the script answers (kind 1)
    // are not counted.
    QStringList messagesBetween(const QString &output, int from, int to) const
    {
        QStringList shown;
        for (const QString &line : betweenMarks(output, from, to)) {
            if (line.contains(MessageMark) && !line.contains(MessageMark + QStringLiteral("1]")))
                shown << line.mid(line.indexOf(MessageMark) + MessageMark.size());
        }
        return shown;
    }

    // How long each step from the step `from` until the step `to` stood before the screen
    // answered, by the host's own watch of the screen (it logs a step that waited over a second).
    QList<int> stoodBetween(const QString &output, int from, int to) const
    {
        static const QRegularExpression stoodLine(QStringLiteral("roteiro: a linha (\\d+) esperou (\\d+) ms pela tela"));
        QList<int> stood;
        for (const QString &line : betweenMarks(output, from, to)) {
            if (const QRegularExpressionMatch m = stoodLine.match(line); m.hasMatch())
                stood << m.captured(2).toInt();
        }
        return stood;
    }

    // The words of the message (the part before its detail) name the base that did not answer.
    static bool saysBaseUnreachable(const QString &message)
    {
        const QString words = message.section(QStringLiteral(" / "), 0, 0);
        return words.contains(QStringLiteral("servidor de banco de dados"), Qt::CaseInsensitive)
            && (words.contains(QStringLiteral("não respond"), Qt::CaseInsensitive)
                || words.contains(QStringLiteral("conexão"), Qt::CaseInsensitive));
    }

    // An NFC-e desk settles the plate twice: at the first press the number step is cut (the
    // session `terminated` at today's first-number marker, else the base gone once the number is
    // drawn), the second settles it. The messages of the first press; the sale must be on the
    // screen after it and saved after the second.
    QStringList settledAfterACutNumberStep(bool terminated)
    {
        const QString site = writeSite(DemoSite::Till::Nfce, QStringLiteral("001"));
        const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "type 01001", "key Enter",
                                 "expect lblVrTotal 22,90", sync(0), "answer keypad 50", "click spbReceb",
                                 "expect lblVrTotal 22,90", sync(1), "answer keypad 50", "click spbReceb",
                                 "expect lblMensagemCaixa CAIXA LIVRE", sync(2), "quit"};
        QList<qint64> salesAt;
        const auto reached = [&](int mark) {
            salesAt << openSales();
            if (mark == 0 && !terminated)
                m_proxy->cutAfterAnswer("PRXNFCE", "UPDATE"); // the draw is answered, then the base goes
            else if (mark == 1)
                m_proxy->setRefusing(false);
        };
        QStringList shown;
        if (terminated) {
            // Another session holds today's marker uncommitted: the till's write of it waits
            // there, and is ended.
            const QString marker = QStringLiteral("'NFCEPRIM_' || CDFILIAL || '1-%1_AMB2'")
                                       .arg(Qub_proximocodigo::keyDate(Clock::now().date()));
            const QString held = SessionCut::endWhoWaits(
                base().connectionString(),
                QStringLiteral("INSERT INTO NOVOCODIGO (CDCONTADOR, NRSEQUENCIAL) SELECT %1, '0' FROM FILIAL").arg(marker),
                1, [&] { shown = shownWhilePlaying(site, script, reached); });
            EXPECT_TRUE(held.isEmpty()) << held.toStdString();
        } else {
            shown = shownWhilePlaying(site, script, reached);
        }
        EXPECT_EQ(salesAt, (QList<qint64>{0, 0, 1})) << m_output.toStdString();
        return shown;
    }

    // Table 7 is opened while the base is away (`away` at the press, `back` once the counter
    // screen came back): one message, in words, that the table was not opened because the base
    // did not answer; the opening waits for the base at most the bound; the counter screen then
    // tells once that the till waits for the base, rather than stand still without a word, and
    // once it answers table 7 opens, with one sale.
    void tableOpenedWhileTheBaseIsAway(const std::function<void()> &away, const std::function<void()> &back)
    {
        const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
        const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", sync(0), "answer keypad 7",
                                 "click spbMenuMesa", "wait-form 90", "expect lblMensagemCaixa CAIXA LIVRE", sync(1),
                                 "answer keypad 7", "click spbMenuMesa", "wait-form", "expect lblMensagemCaixa VENDA MESA",
                                 sync(2), "quit"};
        const auto reached = [&](int mark) { mark == 0 ? away() : back(); };
        const QStringList shown = shownWhilePlaying(site, script, reached);
        ASSERT_EQ(shown.size(), 2) << m_output.toStdString();
        EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
        EXPECT_TRUE(shown.first().contains(QStringLiteral("não foi aberta"))) << shown.first().toStdString();
        EXPECT_TRUE(saysBaseUnreachable(shown.last())) << shown.last().toStdString();
        EXPECT_TRUE(shown.last().contains(QStringLiteral("O caixa espera por ele"))) << shown.last().toStdString();
        EXPECT_FALSE(shown.first().contains(QStringLiteral("pode não ter sido concluída"))) << shown.first().toStdString();
        EXPECT_FALSE(shown.first().section(QStringLiteral(" / "), 0, 0).contains(QStringLiteral("[DBNETLIB]")))
            << shown.first().toStdString();
        // The opening stood still for the base, by the till's own clock, at most the bound.
        static const QRegularExpression waitedLine(QStringLiteral("BaseWait: the action waited (\\d+) ms"));
        QList<int> waits;
        for (const QString &line : betweenMarks(m_output, 0, 1)) {
            if (const QRegularExpressionMatch m = waitedLine.match(line); m.hasMatch())
                waits << m.captured(1).toInt();
        }
        ASSERT_FALSE(waits.isEmpty()) << m_output.toStdString();
        EXPECT_LE(waits.first(), BaseWait::budgetMs) << m_output.toStdString();
        EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDAREST WHERE NRMESA = '0007'").first().first().toInt(), 1);
    }

    QString m_output;                  // the host's output of the last run played
};

// The base goes away as the cashier settles a counter sale: the sale cannot be saved, and the
// cashier reads one message that says so and that the sale is still on the screen; once the
// base is back the same sale is settled.
TEST_P(BaseAway, ASaleWhoseSaveFindsNoBaseIsToldOnceAndStaysOnTheScreen)
{
    TcpProxy &proxy = *m_proxy;
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    const QStringList script = settledOnTheSecondPress();
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << openSales();
        if (mark == 0) {
            takeTheBaseAway();
        } else {
            proxy.setRefusing(false);
        }
    };
    const QStringList shown = shownWhilePlaying(site, script, reached);
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("continua na tela"))) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains(QStringLiteral("outro caixa"))) << shown.first().toStdString();
    EXPECT_EQ(salesAt, (QList<qint64>{0, 0, 1}));
}

// The base goes away in the middle of the sale's save (the settlement found it answering): the
// save fails, and the cashier reads one message that says the base did not answer and that the
// sale was not saved and is still on the screen; not one for each call after it.
TEST_P(BaseAway, ASaleWhoseSaveIsCutByTheBaseGoingAwayIsToldOnceAndStaysOnTheScreen)
{
    TcpProxy &proxy = *m_proxy;
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    const QStringList script = settledOnTheSecondPress();
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << openSales();
        if (mark == 0)
            // The server has parsed the sale's row (its ParseComplete message), about to go.
            proxy.cutAfterAnswer("INSERT INTO VENDA (", QByteArray("1\0\0\0\4", 5));
        else
            proxy.setRefusing(false);
    };
    const QStringList shown = shownWhilePlaying(site, script, reached);
    ASSERT_TRUE(proxy.cutMade()) << m_output.toStdString();
    EXPECT_EQ(salesAt, (QList<qint64>{0, 0, 1}));
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("não foi gravada"))) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("continua na tela"))) << shown.first().toStdString();
}

// The base goes away right after the host stored the sale: the cashier reads one message, which
// says the sale was saved, and never that the sale is still on the screen.
TEST_P(BaseAway, ASaleSavedJustBeforeTheBaseWentAwayIsToldOnceThatItWasSaved)
{
    TcpProxy &proxy = *m_proxy;
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "click tcbGrupo01", "click tcbBalcao01",
                             "expect lblVrTotal 22,90", sync(0), "answer keypad 50", "click spbReceb",
                             "expect lblMensagemCaixa CAIXA LIVRE", "expect lblVrTotal 0,00", sync(1), "quit"};
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << openSales();
        if (mark == 0)
            proxy.cutAfterAnswer("INSERT INTO VENDA (", "COMMIT"); // the sale's own transaction
        else
            proxy.setRefusing(false);
    };
    const QStringList shown = shownWhilePlaying(site, script, reached);
    ASSERT_TRUE(proxy.cutMade()) << m_output.toStdString();
    EXPECT_EQ(salesAt, (QList<qint64>{0, 1}));
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("venda foi gravada"))) << shown.first().toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains(QStringLiteral("continua na tela"))) << shown.first().toStdString();
}

// The base goes away as the cashier sends a table's order: the cashier reads one message that
// says the base did not answer, not that another till is settling the table.
TEST_P(BaseAway, ATableOrderThatFindsNoBaseIsToldOnceWithoutBlamingAnotherTill)
{
    TcpProxy &proxy = *m_proxy;
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer keypad 7", "click spbMenuMesa",
                             "wait-form", "expect lblMensagemCaixa VENDA MESA", "type 01001", "key Enter",
                             "expect lblVrTotal 22,90", sync(0), "answer yesno S", "answer keypad cancel",
                             "click spbVender", sync(1), "quit"};
    const auto reached = [&](int mark) {
        if (mark == 0) {
            takeTheBaseAway();
        } else {
            proxy.setRefusing(false);
        }
    };
    const QStringList shown = shownWhilePlaying(site, script, reached);
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains(QStringLiteral("outro caixa"))) << shown.first().toStdString();
}

// The base stops (it refuses connections, as a server that is down does) while the till stands
// free, and stays away far longer than the till waits: a product typed and entered waits for it
// once, within the bound, and the cashier reads one message that says the base does not answer;
// the screen answers after it, and sells once the base is back. The test lets the base back only
// once the press has ended, so a press that waited call after call would never end in time.
TEST_P(BaseAway, AKeyPressWhileTheBaseIsDownWaitsOnceWithinTheBoundThenTellsOneMessage)
{
    TcpProxy &proxy = *m_proxy;
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", sync(0), "type 01001", "key Enter",
                             "expect lblVrTotal 0,00", sync(1), "type 01001", "key Enter", "expect lblVrTotal 22,90",
                             "answer keypad 50", "click spbReceb", "expect lblMensagemCaixa CAIXA LIVRE", sync(2), "quit"};
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << openSales();
        if (mark == 0) {
            ASSERT_TRUE(proxy.setDown(true));
        } else if (mark == 1) {
            ASSERT_TRUE(proxy.setDown(false));
        }
    };
    const QStringList shown = shownWhilePlaying(site, script, reached);
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    EXPECT_FALSE(shown.first().contains(QStringLiteral("continua na tela"))) << shown.first().toStdString();
    EXPECT_EQ(salesAt, (QList<qint64>{0, 0, 1}));
    // How long the press stood still waiting for the base, by the till's own clock.
    const QRegularExpression waitedLine(QStringLiteral("BaseWait: the action waited (\\d+) ms"));
    QList<int> waits;
    for (auto it = waitedLine.globalMatch(m_output); it.hasNext();)
        waits << it.next().captured(1).toInt();
    ASSERT_EQ(waits.size(), 1) << m_output.toStdString();
    EXPECT_LE(waits.first(), BaseWait::budgetMs);
    // How long the script stood before the screen answered again after the press, by the host's
    // own watch of the screen: the one wait and the message, not one wait per call. The press
    // waited over a second, so its step is logged.
    const QList<int> stood = stoodBetween(m_output, 0, 1);
    ASSERT_FALSE(stood.isEmpty()) << m_output.toStdString();
    for (int ms : std::as_const(stood))
        EXPECT_LE(ms, BaseWait::budgetMs + 5000) << m_output.toStdString();
}

// The NFC-e number of a sale is cut as it is taken: the server ends the till's session at the
// first-of-the-day marker (and answers again at once), or the base goes away once the number is
// drawn. The cashier reads one message, and a true one: a session that ended is not told as a
// base that does not answer; the sale was not saved and stays on the screen, and the next press
// settles it.
TEST_P(BaseAway, ASessionEndedAtTheNfceNumbersMarkerIsToldOnceAndTruly)
{
    const QStringList shown = settledAfterACutNumberStep(true);
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    const QString words = shown.first().section(QStringLiteral(" / "), 0, 0);
    EXPECT_TRUE(words.contains(QStringLiteral("A conexão com o servidor de banco de dados caiu"))) << words.toStdString();
    EXPECT_FALSE(words.contains(QStringLiteral("não responde"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("não foi gravada"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("continua na tela"))) << words.toStdString();
}

TEST_P(BaseAway, ABaseGoneOnceTheNfceNumberIsDrawnIsToldOnce)
{
    const QStringList shown = settledAfterACutNumberStep(false);
    ASSERT_TRUE(m_proxy->cutMade()) << m_output.toStdString();
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    const QString words = shown.first().section(QStringLiteral(" / "), 0, 0);
    EXPECT_TRUE(saysBaseUnreachable(words)) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("não foi gravada"))) << words.toStdString();
    EXPECT_TRUE(words.contains(QStringLiteral("continua na tela"))) << words.toStdString();
}

// The base falls silent instead of refusing (a cut network, a stalled server): the proxy
// carries nothing either way for 40 s and refuses and ends nothing. Each press waits for it at
// most the bound (20 s here, a generous margin over the till's 15 s and far short of the
// silence), the cashier reads one message in words, the press after it does not stand still
// again, and once the base speaks the sale or the order is saved once.
constexpr int SilenceMs = 40000;
constexpr int PressBoundMs = 20000;

TEST_P(BaseAway, APressUnderASilentBaseWaitsWithinTheBoundTellsOneMessageAndTheNextPressDoesNotWait)
{
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    // Two presses of a typed code while the base is silent, then the sale once it speaks.
    const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", sync(0), "type 01001", "key Enter",
                             "expect lblVrTotal 0,00", sync(1), "type 01001", "key Enter", "expect lblVrTotal 0,00",
                             sync(2), "type 01001", "key Enter", "expect lblVrTotal 22,90", "answer keypad 50",
                             "click spbReceb", "expect lblMensagemCaixa CAIXA LIVRE", sync(3), "quit"};
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << openSales();
        if (mark == 0)
            m_proxy->silentFor(SilenceMs);
        else if (mark == 2)
            m_proxy->setSilent(false);
    };
    const QStringList shown = shownWhilePlaying(site, script, reached);
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    const QList<int> first = stoodBetween(m_output, 0, 1);
    ASSERT_FALSE(first.isEmpty()) << m_output.toStdString();
    for (int ms : first)
        EXPECT_LT(ms, PressBoundMs) << m_output.toStdString();
    // The next press asks the base briefly and is told at once: it does not wait out the silence.
    const QStringList second = messagesBetween(m_output, 1, 2);
    ASSERT_EQ(second.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(saysBaseUnreachable(second.first())) << second.first().toStdString();
    for (int ms : stoodBetween(m_output, 1, 2))
        EXPECT_LT(ms, (BaseWait::silentConnectSeconds + 3) * 1000) << m_output.toStdString();
    EXPECT_EQ(salesAt, (QList<qint64>{0, 0, 0, 1}));
}

// The base falls silent as the cashier settles a counter sale, just as the sale's row goes to
// it on the open session: the settle is told once, the sale was not saved and stays on the
// screen, and the press after the base speaks again saves it once.
TEST_P(BaseAway, ASettleUnderASilentBaseIsToldOnceWithinTheBoundAndTheSaleIsSavedOnceAfter)
{
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << openSales();
        if (mark == 0)
            m_proxy->silentAfter("INSERT INTO VENDA (", SilenceMs);
        else
            m_proxy->setSilent(false);
    };
    const QStringList shown = shownWhilePlaying(site, settledOnTheSecondPress(), reached);
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("continua na tela"))) << shown.first().toStdString();
    const QList<int> stood = stoodBetween(m_output, 0, 1);
    ASSERT_FALSE(stood.isEmpty()) << m_output.toStdString();
    for (int ms : stood)
        EXPECT_LT(ms, PressBoundMs) << m_output.toStdString();
    EXPECT_EQ(salesAt, (QList<qint64>{0, 0, 1}));
}

// The base falls silent as the cashier sends a table's order: one message, within the bound;
// sent again once the base speaks, the table holds the order once.
TEST_P(BaseAway, ATableOrderUnderASilentBaseIsToldOnceWithinTheBoundAndSavedOnceAfter)
{
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    const QStringList script{"wait-form", "expect lblMensagemCaixa CAIXA LIVRE", "answer keypad 7", "click spbMenuMesa",
                             "wait-form", "expect lblMensagemCaixa VENDA MESA", "type 01001", "key Enter",
                             "expect lblVrTotal 22,90", sync(0), "answer yesno S", "answer keypad cancel",
                             "click spbVender", sync(1), "answer yesno S", "answer keypad cancel", "click spbVender",
                             sync(2), "quit"};
    const auto reached = [&](int mark) {
        if (mark == 0)
            m_proxy->silentFor(SilenceMs);
        else
            m_proxy->setSilent(false);
    };
    const QStringList shown = shownWhilePlaying(site, script, reached);
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(saysBaseUnreachable(shown.first())) << shown.first().toStdString();
    for (int ms : stoodBetween(m_output, 0, 1))
        EXPECT_LT(ms, PressBoundMs) << m_output.toStdString();
    const auto ordered = rows("SELECT COUNT(*) FROM ITCOMANDAVEN I JOIN VENDAREST V ON V.CDFILIAL = I.CDFILIAL "
                              "AND V.NRVENDAREST = I.NRVENDAREST WHERE V.NRMESA = '0007'");
    EXPECT_EQ(ordered.first().first().toInt(), 1) << m_output.toStdString();
}

// The base falls silent as the cashier opens a table: the opening waits within the bound, and
// the cashier reads one message, in words, that the table was not opened because the base did
// not answer (nothing was done, so nothing is to be checked); the counter screen then tells once
// that it waits for the base, and once it speaks the table opens, with one sale.
TEST_P(BaseAway, ATableOpenedUnderASilentBaseIsToldOnceWithinTheBoundAndOpensOnceAfter)
{
    tableOpenedWhileTheBaseIsAway([this] { m_proxy->silentFor(SilenceMs); }, [this] { m_proxy->setSilent(false); });
}

// The same with a base that is down (it refuses connections): the opening waits for it within
// the bound, and the cashier reads one message, which does not send them to check work that was
// never done.
TEST_P(BaseAway, ATableOpenedWhileTheBaseIsDownIsToldOnceThatNothingWasOpened)
{
    tableOpenedWhileTheBaseIsAway([this] { m_proxy->downFor(SilenceMs); }, [this] { ASSERT_TRUE(m_proxy->setDown(false)); });
}

// Another session holds the sales table for 30 s as the cashier settles: the settle waits
// within the bound, the cashier reads one message, and the sale stays on the screen to be
// settled once the table is let go.
TEST_P(BaseAway, ASettleHeldByAnotherSessionsLockIsToldOnceWithinTheBoundAndSavedOnceAfter)
{
    const QString site = writeSite(DemoSite::Till::NonFiscal, QStringLiteral("001"));
    std::unique_ptr<LockHolder> holder;
    QString holderError;
    const auto letGo = [&] {
        if (!holder)
            return;
        holderError = holder->error();
        holder.reset();
    };
    QList<qint64> salesAt;
    const auto reached = [&](int mark) {
        salesAt << openSales();
        if (mark != 0) {
            letGo();
            return;
        }
        holder = std::make_unique<LockHolder>(base().connectionString(), QStringLiteral("LOCK TABLE VENDA IN SHARE MODE"));
    };
    const QStringList shown = shownWhilePlaying(site, settledOnTheSecondPress(), reached);
    letGo();
    ASSERT_TRUE(holderError.isEmpty()) << holderError.toStdString();
    ASSERT_EQ(shown.size(), 1) << m_output.toStdString();
    EXPECT_TRUE(shown.first().contains(QStringLiteral("continua na tela"))) << shown.first().toStdString();
    const QList<int> stood = stoodBetween(m_output, 0, 1);
    ASSERT_FALSE(stood.isEmpty()) << m_output.toStdString();
    for (int ms : stood)
        EXPECT_LT(ms, PressBoundMs) << m_output.toStdString();
    EXPECT_EQ(salesAt, (QList<qint64>{0, 0, 1}));
}

INSTANTIATE_TEST_SUITE_P(PostgreSql, BaseAway, ::testing::Values(DatabaseKind::PostgreSql), databaseKindName);

} // namespace
