// The consumer record form (Alt+O): each field takes no more than its CONSUMIDOR column holds, so
// a name longer than the column is recorded as the form kept it, on a base that enforces the
// width (PostgreSQL) as on one that does not (SQLite). Another till that records the same badge
// or the same consumer code between the form's check and its record leaves the base and the
// cashier's words as a record made before the form opened does: one consumer, told as taken.
// The base gets the badge's key on its first connect, and one that already holds a badge twice
// still connects, keeps both and says so in the log.

#include "hostbasefixture.h"

#include <host/dialogs/consumerdialog.h>
#include <host/ground/scriptedanswers.h>

#include <outside/qub_movrela_db.h>
#include <server/schema.h>

#include <support/fakemessages.h>

#include <QMutex>
#include <QThread>

#include <atomic>
#include <thread>

namespace {

class ConsumerRecordForm : public HostBaseTest
{
protected:
    void SetUp() override
    {
        HostBaseTest::SetUp();
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(true);
    }
    void TearDown() override
    {
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(false);
        HostBaseTest::TearDown();
    }
};

TEST_P(ConsumerRecordForm, ANameLongerThanItsColumnIsKeptToItAndTheConsumerIsRecorded)
{
    // 93 characters, 33 over the column's 60.
    const QString name = QStringLiteral("MARIA DAS DORES APARECIDA DE OLIVEIRA SANTOS PEREIRA DA SILVA "
                                        "CAVALCANTI ALBUQUERQUE DE MELOS");
    ASSERT_EQ(name.size(), 93);
    ScriptedAnswers::push(ScriptedAnswers::Kind::Consumer,
                          {false, QStringLiteral("000002;000901;%1;9001;01;52998224725;11987654321").arg(name)});
    const ConsumerRegisterAnswer answer = ConsumerDialog::CriaCadConsumidor({});
    EXPECT_TRUE(answer.done);
    const auto recorded = rows("SELECT NMCONSUMIDOR, CDIDCONSUMID FROM CONSUMIDOR WHERE CDCLIENTE = '000002' "
                               "AND CDCONSUMIDOR = '000901'");
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0][0].toString(), name.left(60).trimmed());
    EXPECT_EQ(recorded[0][1].toString(), "9001");
}

// Another till's record of a consumer, on a session of its own, as the back office writes one.
struct OtherRecord
{
    QString code;
    QString badge;
};

Qub_movrela::Params otherParams(const OtherRecord &record)
{
    return {{QStringLiteral("P_CDCONSUMIDOR"), record.code}, {QStringLiteral("P_CDIDCONSUMID"), record.badge}};
}

const QString OtherInsert = QStringLiteral(
    "INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, CDIDCONSUMID, CDTIPOCONS, IDSITCONSUMI, "
    "IDCONSUMIDOR, IDATUCONSUMI) VALUES ('000002', :P_CDCONSUMIDOR, 'JOANA PRADO', :P_CDIDCONSUMID, '01', '1', 'C', 'S')");

// What one run of the form left: the consumers the base holds (a line each) and the words the
// cashier read.
struct RecordRun
{
    QString consumers;
    QString told;
    bool done = false;
};

class ConsumerRecordTwoTills : public ConsumerRecordForm
{
protected:
    void TearDown() override
    {
        Qub_movrela::setRoundTripHook({});
        ConsumerRecordForm::TearDown();
    }

    void recordByOtherTill(const OtherRecord &record)
    {
        Qub_movrela::DbConnection till(QStringLiteral("outroCaixa"));
        till.useConnectionString(base().connectionString());
        m_otherRecorded = till.execute(QStringLiteral("outroCaixaConsumidor"), OtherInsert, otherParams(record));
        if (!m_otherRecorded)
            m_otherError = till.lastError().databaseText;
    }

    // The form records consumer 000901 with badge 9001. `atTheInstant`: the other till records
    // `other` on its own thread once the form has checked and is about to write (the moment the
    // form's statement goes to the base); otherwise before the form opens.
    RecordRun run(const OtherRecord &other, bool atTheInstant)
    {
        m_otherRecorded = false;
        std::atomic<bool> fired{false};
        const Qt::HANDLE formThread = QThread::currentThreadId();
        if (atTheInstant) {
            Qub_movrela::setRoundTripHook([&](const QString &name) {
                if (name != QLatin1String("acmInsConsumidor") || QThread::currentThreadId() != formThread
                    || fired.exchange(true))
                    return;
                std::thread till([&] { recordByOtherTill(other); });
                till.join();
            });
        } else {
            recordByOtherTill(other);
        }
        FakeMessages messages;
        ScriptedAnswers::push(ScriptedAnswers::Kind::Consumer,
                              {false, QStringLiteral("000002;000901;MARIA DAS DORES;9001;01;52998224725;11987654321")});
        RecordRun result;
        result.done = ConsumerDialog::CriaCadConsumidor({}).done;
        Qub_movrela::setRoundTripHook({});
        EXPECT_TRUE(m_otherRecorded) << m_otherError.toStdString();
        EXPECT_EQ(fired.load(), atTheInstant) << "the other till did not record at the instant asked";
        result.told = messages.texts().join(QStringLiteral(" | "));
        QStringList consumers;
        for (const QList<QVariant> &row : rows("SELECT CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, CDIDCONSUMID, IDSITCONSUMI "
                                               "FROM CONSUMIDOR ORDER BY CDCLIENTE, CDCONSUMIDOR")) {
            QStringList fields;
            for (const QVariant &field : row)
                fields << field.toString();
            consumers << fields.join(QLatin1Char('|'));
        }
        result.consumers = consumers.join(QLatin1Char('\n'));
        return result;
    }

    void forget() { exec(QStringLiteral("DELETE FROM CONSUMIDOR")); }

    bool m_otherRecorded = false;
    QString m_otherError;
};

struct ClashCase
{
    const char *name;
    OtherRecord other;
};

TEST_P(ConsumerRecordTwoTills, ARecordAnotherTillMakesAtTheSameInstantEndsAsOneMadeBeforeTheFormOpened)
{
    const ClashCase cases[] = {
        {"TheSameBadge", {QStringLiteral("000950"), QStringLiteral("9001")}},
        {"TheSameConsumerCode", {QStringLiteral("000901"), QStringLiteral("9100")}},
    };
    for (const ClashCase &clash : cases) {
        SCOPED_TRACE(clash.name);
        forget();
        const RecordRun before = run(clash.other, false);
        forget();
        const RecordRun meanwhile = run(clash.other, true);
        EXPECT_FALSE(before.done);
        EXPECT_FALSE(meanwhile.done);
        ASSERT_EQ(before.consumers.count(QLatin1Char('\n')), 0) << before.consumers.toStdString();
        EXPECT_EQ(meanwhile.consumers, before.consumers);
        ASSERT_FALSE(before.told.isEmpty());
        EXPECT_EQ(meanwhile.told, before.told);
    }
}

// An existing base: the key is added on the first connect, and a badge already carried by an
// active consumer is then refused to a second one, while consumers without a badge and those no
// longer active stay free to share one.
TEST_P(ConsumerRecordTwoTills, AnExistingBaseGetsTheBadgesKeyOnItsFirstConnect)
{
    exec(QStringLiteral("DROP INDEX IF EXISTS UX_CONSUMIDOR_CDIDCONSUMID"));
    {
        Qub_movrela::DbConnection till(QStringLiteral("caixaNovo"));
        till.useConnectionString(base().connectionString());
        ASSERT_TRUE(till.open());
        ASSERT_EQ(Schema::upgrade(till), Variant());
    }
    Qub_movrela::DbConnection till(QStringLiteral("outroCaixa"));
    till.useConnectionString(base().connectionString());
    ASSERT_TRUE(till.execute(QStringLiteral("primeiro"), OtherInsert, otherParams({QStringLiteral("000950"), QStringLiteral("9001")})));
    EXPECT_FALSE(till.execute(QStringLiteral("segundo"), OtherInsert, otherParams({QStringLiteral("000951"), QStringLiteral("9001")})));
    exec(QStringLiteral("UPDATE CONSUMIDOR SET IDSITCONSUMI = '2' WHERE CDCONSUMIDOR = '000950'"));
    EXPECT_TRUE(till.execute(QStringLiteral("terceiro"), OtherInsert, otherParams({QStringLiteral("000952"), QStringLiteral("9001")})));
    EXPECT_TRUE(till.execute(QStringLiteral("semCracha1"), OtherInsert, otherParams({QStringLiteral("000953"), QString()})));
    EXPECT_TRUE(till.execute(QStringLiteral("semCracha2"), OtherInsert, otherParams({QStringLiteral("000954"), QString()})));
}

QMutex loggedLock;
QStringList logged;

void keepLogged(QtMsgType, const QMessageLogContext &, const QString &text)
{
    const QMutexLocker lock(&loggedLock);
    logged << text;
}

// A base that already holds badge 9001 on two active consumers: the connect goes through, both
// stay as they were, and the log names the badge.
TEST_P(ConsumerRecordTwoTills, ABaseThatAlreadyHoldsABadgeTwiceStillConnectsKeepsBothAndLogsIt)
{
    exec(QStringLiteral("DROP INDEX IF EXISTS UX_CONSUMIDOR_CDIDCONSUMID"));
    exec(OtherInsert, otherParams({QStringLiteral("000950"), QStringLiteral("9001")}));
    exec(OtherInsert, otherParams({QStringLiteral("000951"), QStringLiteral("9001")}));
    const auto held = rows(QStringLiteral("SELECT CDCONSUMIDOR, CDIDCONSUMID FROM CONSUMIDOR ORDER BY CDCONSUMIDOR"));
    ASSERT_EQ(held.size(), 2);
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepLogged);
    Variant upgraded;
    {
        Qub_movrela::DbConnection till(QStringLiteral("caixaNovo"));
        till.useConnectionString(base().connectionString());
        ASSERT_TRUE(till.open());
        upgraded = Schema::upgrade(till);
    }
    qInstallMessageHandler(previous);
    EXPECT_EQ(upgraded, Variant());
    EXPECT_EQ(rows(QStringLiteral("SELECT CDCONSUMIDOR, CDIDCONSUMID FROM CONSUMIDOR ORDER BY CDCONSUMIDOR")), held);
    const QMutexLocker lock(&loggedLock);
    EXPECT_EQ(logged.filter(QStringLiteral("CDIDCONSUMID")).filter(QStringLiteral("9001")).size(), 1)
        << logged.join(QLatin1Char('\n')).toStdString();
}

VENDACONS_DATABASE_KINDS(ConsumerRecordForm);
VENDACONS_DATABASE_KINDS(ConsumerRecordTwoTills);

} // namespace
