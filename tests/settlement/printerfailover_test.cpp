/*
 * Tests for a printer failover pass. The fixture builds a file-backed spooler in which COZINHA is
 * stopped and BAR serves as its backup. Each test queues jobs on COZINHA with a chosen status and
 * age, then runs one or more passes with a map row that sends COZINHA to BAR. It then checks BAR's
 * printed output, COZINHA's queue, the saved ticket text in the backup folder and the log lines.
 * Other tests cover SendSpool address forms, line fitting per backup model, and the worker's timer
 * handshake, including a racy order driven step by step with a condition variable.
 */
#include "settlementfixture.h"

#include <outside/ping.h>
#include <outside/spooler.h>
#include <runtime/clientdataset.h>
#include <runtime/sitepaths.h>
#include <settlement/printerfailover.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <condition_variable>
#include <mutex>

namespace {

// OwnDocument's name holds "001", the same code the fixture hands to PrinterFailover, while
// OtherTillDocument holds "002". The cases rely on this to tell this till's jobs from another
// till's.
const QString OwnDocument = QStringLiteral("240305143000PD_3_001_0001.txt");
const QString OtherTillDocument = QStringLiteral("240305143000PD_3_002_0001.txt");
// saveText writes this ticket into the backup folder. A reprint is detected by finding "X-SALADA"
// in BAR's output.
const QString Ticket = QStringLiteral("MESA 0007\n1 X-SALADA\n");

// One row of the job table: the inputs (document, raw spooler status, age, whether text was saved
// first, queued bytes) followed by the three expected outcomes after one pass.
struct JobCase
{
    const char *name;
    QString document;
    quint32 status;
    int ageSeconds; // < 0: the spooler gave no submission time
    // Whether the ticket text is written to the backup folder under the document's name before the
    // pass.
    bool savedText;
    QByteArray jobData;
    bool printedOnBackup;
    bool jobLeft;
    bool savedTextLeft;
};

class PrinterFailoverTest : public SettlementTest
{
protected:
    void SetUp() override
    {
        SettlementTest::SetUp();
        // Every spooler call in these tests goes through this object, so the failover pass and the
        // checks see the same queues and outputs.
        printers = std::make_shared<FileSpooler>(site.filePath(QStringLiteral("Dados/ImpressoraNaoFiscal")));
        printers->setState(QStringLiteral("COZINHA"), QStringLiteral("PARADA"));
        printers->printRaw(QStringLiteral("BAR"), QStringLiteral("abertura"), QByteArray());
    }

    QString backupFolder() const { return site.filePath(QStringLiteral("Dados/IMPBACKUP")); }

    // The folder is created first, because the first saved text is its first file. ASSERT_TRUE
    // inside this void helper only leaves the helper on failure, so the calling test goes on.
    void saveText(const QString &document, const QString &text)
    {
        QDir().mkpath(backupFolder());
        QFile file(QDir(backupFolder()).filePath(document));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // A negative age gives a null QDateTime, which the spooler takes as "no submission time".
    // Otherwise the job is stamped age seconds before the fixture's now, in UTC; for example, 31
    // gives now minus 31 s. A job id of 0 means queuing failed.
    quint32 queueJob(const QString &document, quint32 status, int ageSeconds, const QByteArray &data = "x\n")
    {
        const QDateTime submitted = ageSeconds < 0 ? QDateTime() : now.addSecs(-ageSeconds).toUTC();
        return printers->queue(QStringLiteral("COZINHA"), document, data, submitted, status);
    }

    void runOnce() { runOnce({row()}); }
    void runOnce(const QList<BackupPrinterRow> &map)
    {
        // Each call builds a new PrinterFailover, so any once-only expectation below must hold
        // across separate PrinterFailover objects.
        PrinterFailover(printers, QStringLiteral("001")).runOnce(map, now);
    }

    // The fields are, in order: row sequence "3", the failing printer, the backup printer, and the
    // backup model that selects the line width.
    static BackupPrinterRow row(const QString &model = QStringLiteral("23"))
    {
        return {QStringLiteral("3"), QStringLiteral("COZINHA"), QStringLiteral("BAR"), model};
    }

    QString printed(const QString &printer) const
    {
        // A printer with no output file reads as an empty string, so "never printed" and "printed
        // nothing" look the same.
        QFile file(printers->outputOf(printer));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QStringList queued(const QString &printer) const
    {
        QStringList names;
        QString failure;
        // At most 100 jobs are listed. A failed listing becomes an empty list, and the failure
        // text is ignored.
        for (const SpoolJob &job : printers->jobs(printer, 100, &failure).value_or(QList<SpoolJob>()))
            names << job.documentName;
        return names;
    }

    QStringList logLines() const
    {
        // The one log file these tests expect the passes to append to; if it is missing, the test
        // sees no lines.
        QFile file(SitePaths::resolve(QStringLiteral("dados/LogImp00000NF/LogImp00000NF2024/LogImp00000NF050324.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    std::shared_ptr<FileSpooler> printers;
};

class FailoverJobs : public PrinterFailoverTest, public ::testing::WithParamInterface<JobCase>
{
};

// The one test body shared by every JobCase: seed the text and the job, run a single pass, then
// compare the three outcomes.
TEST_P(FailoverJobs, JobIsReprintedRemovedOrLeftAsItsOwnerStatusAndAgeSay)
{
    const JobCase &c = GetParam();
    if (c.savedText)
        saveText(c.document, Ticket);
    ASSERT_NE(queueJob(c.document, c.status, c.ageSeconds, c.jobData), 0u);

    runOnce();

    EXPECT_EQ(printed(QStringLiteral("BAR")).contains(QStringLiteral("X-SALADA")), c.printedOnBackup);
    EXPECT_EQ(queued(QStringLiteral("COZINHA")).contains(c.document), c.jobLeft);
    EXPECT_EQ(QFile::exists(QDir(backupFolder()).filePath(c.document)), c.savedTextLeft);
}

// Own jobs move to BAR at 31 s but not at 20 s. Statuses 9 and 12 are left even after an hour,
// while status 13 is handled like status 0. Another till's job is removed without printing at 660
// s but not at 540 s, or at once with status 8210. Without a saved file, the queued bytes serve as
// the text; with neither, the job stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailoverJobs,
    ::testing::Values(
        JobCase{"OwnJobOf31SecondsGoesToTheBackup", OwnDocument, 0, 31, true, "x\n", true, false, false},
        JobCase{"OwnJobOf20SecondsIsLeft", OwnDocument, 0, 20, true, "x\n", false, true, true},
        JobCase{"OwnJobPausedWhileSpoolingIsLeft", OwnDocument, 9, 3600, true, "x\n", false, true, true},
        JobCase{"OwnJobDeletingWhileSpoolingIsLeft", OwnDocument, 12, 3600, true, "x\n", false, true, true},
        JobCase{"OwnJobOfStatus13IsHandled", OwnDocument, 13, 31, true, "x\n", true, false, false},
        JobCase{"OwnJobWithoutSubmissionTimeIsNeitherReprintedNorRemoved", OwnDocument, 0, -1, true, "x\n", false,
                true, true},
        JobCase{"OwnJobWithoutSavedTextIsReprintedFromItsQueuedData", OwnDocument, 0, 31, false,
                "MESA 0007\n1 X-SALADA\n", true, false, false},
        JobCase{"OwnJobWithNoTextAnywhereStaysForItsPrinter", OwnDocument, 0, 31, false, "", false, true, false},
        JobCase{"OtherTillsJobOf11MinutesIsRemovedUnprinted", OtherTillDocument, 0, 660, true, "x\n", false, false,
                true},
        JobCase{"OtherTillsJobOf9MinutesIsLeft", OtherTillDocument, 0, 540, true, "x\n", false, true, true},
        JobCase{"OtherTillsJobKeptAfterAnErrorIsRemovedAtOnce", OtherTillDocument, 8210, 5, true, "x\n", false, false,
                true}),
    [](const ::testing::TestParamInfo<JobCase> &info) { return std::string(info.param.name); });

// The first pass prints and removes the job, so the second pass finds nothing and writes no second
// log line. The expected line names the document, the failing printer and the backup.
TEST_F(PrinterFailoverTest, ReprintIsLoggedOnceWithBothPrinters)
{
    saveText(OwnDocument, Ticket);
    queueJob(OwnDocument, 0, 31);

    runOnce();
    runOnce();

    EXPECT_EQ(printed(QStringLiteral("BAR")).count(QStringLiteral("X-SALADA")), 1);
    EXPECT_EQ(logLines(), QStringList({QStringLiteral("05/03/2024 14:30:15 - Falha no documento ") + OwnDocument
                                       + QStringLiteral(" COZINHA enviando para BAR")}));
}

// A job with no submission time is neither reprinted nor removed, so all three passes see it, yet
// only one "sem hora de envio" line may be written.
TEST_F(PrinterFailoverTest, JobWithoutSubmissionTimeIsLoggedOnceNotAtEveryRun)
{
    saveText(OwnDocument, Ticket);
    queueJob(OwnDocument, 0, -1);

    runOnce();
    runOnce();
    runOnce();

    ASSERT_EQ(logLines().size(), 1);
    EXPECT_TRUE(logLines().first().contains(QStringLiteral("sem hora de envio")));
    EXPECT_TRUE(printed(QStringLiteral("BAR")).isEmpty());
}

// While BAR is stopped, the job and its text stay, and nothing is queued on BAR that could print
// again later. Clearing BAR's state lets the next pass print once and remove both; the extra pass
// shows nothing prints twice.
TEST_F(PrinterFailoverTest, BackupDownKeepsJobAndTextThenPrintsOnceWhenItIsBack)
{
    saveText(OwnDocument, Ticket);
    queueJob(OwnDocument, 0, 31);
    printers->setState(QStringLiteral("BAR"), QStringLiteral("PARADA"));

    runOnce();

    EXPECT_EQ(queued(QStringLiteral("COZINHA")), QStringList({OwnDocument}));
    EXPECT_TRUE(queued(QStringLiteral("BAR")).isEmpty()) << "nothing waits on the backup to print twice later";
    EXPECT_TRUE(QFile::exists(QDir(backupFolder()).filePath(OwnDocument)));

    printers->setState(QStringLiteral("BAR"), QString());
    runOnce();
    runOnce();

    EXPECT_EQ(printed(QStringLiteral("BAR")).count(QStringLiteral("X-SALADA")), 1);
    EXPECT_TRUE(queued(QStringLiteral("COZINHA")).isEmpty());
    EXPECT_FALSE(QFile::exists(QDir(backupFolder()).filePath(OwnDocument)));
}

// The first map row points at a printer whose state is AUSENTE. The pass must still handle the
// second row, so COZINHA's job is printed on BAR.
TEST_F(PrinterFailoverTest, PrinterThatIsGoneDoesNotHoldBackTheRowsAfterIt)
{
    printers->setState(QStringLiteral("SALAO"), QStringLiteral("AUSENTE"));
    saveText(OwnDocument, Ticket);
    queueJob(OwnDocument, 0, 31);

    runOnce({{QStringLiteral("1"), QStringLiteral("SALAO"), QStringLiteral("BAR"), QStringLiteral("23")}, row()});

    EXPECT_EQ(printed(QStringLiteral("BAR")).count(QStringLiteral("X-SALADA")), 1);
    EXPECT_TRUE(queued(QStringLiteral("COZINHA")).isEmpty());
}

// Fifty-one jobs from another till, each old enough to be removed. After one pass only the
// fifty-first is left, so a pass takes the first fifty in queue order.
TEST_F(PrinterFailoverTest, OnlyTheFirstFiftyJobsAreSeenInOneRun)
{
    for (int i = 1; i <= 51; ++i)
        queueJob(QStringLiteral("240305143000PD_3_002_%1.txt").arg(i, 4, 10, QLatin1Char('0')), 0, 660);

    runOnce();

    EXPECT_EQ(queued(QStringLiteral("COZINHA")), QStringList({QStringLiteral("240305143000PD_3_002_0051.txt")}));
}

// This host with a slash, a UNC path to the loopback address with the printer name in lower case,
// and a bare name all reach BAR. Another host's name fails, and so does text that is only blanks.
// BAR's output holds the three accepted texts in call order.
TEST_F(PrinterFailoverTest, SendSpoolTurnsASlashAddressIntoAShareOfThisMachine)
{
    PrinterFailover failover(printers, QStringLiteral("001"));
    const QString host = PrinterFailover::GetHost();

    EXPECT_TRUE(failover.SendSpool(host + QStringLiteral("/BAR"), QStringLiteral("doc"), QStringLiteral("A\r\n")));
    EXPECT_TRUE(failover.SendSpool(QStringLiteral("\\\\127.0.0.1\\bar"), QStringLiteral("doc"), QStringLiteral("B\r\n")));
    EXPECT_TRUE(failover.SendSpool(QStringLiteral("BAR"), QStringLiteral("doc"), QStringLiteral("C\r\n")));
    EXPECT_FALSE(failover.SendSpool(QStringLiteral("OUTRA/BAR"), QStringLiteral("doc"), QStringLiteral("D\r\n")));
    EXPECT_FALSE(failover.SendSpool(QStringLiteral("BAR"), QStringLiteral("doc"), QStringLiteral("   ")));
    EXPECT_EQ(printed(QStringLiteral("BAR")), QStringLiteral("A\r\nB\r\nC\r\n"));
}

TEST_F(PrinterFailoverTest, OwnAddressIsNeverALoopbackOtherThanTheLastResort)
{
    // A loopback address is allowed only as the fallback value. Any other address in that range
    // fails the test.
    const QString address = PrinterFailover::GetIpAddress();
    EXPECT_TRUE(address == QLatin1String("127.0.0.1") || !address.startsWith(QLatin1String("127.")))
        << address.toStdString();
}

struct LineCase
{
    const char *name;
    QString model;
    QString line;
    QString expected;
};

class FormatLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(FormatLine, LineIsFittedToTheBackupWidth)
{
    EXPECT_EQ(PrinterFailover::FormatLineTextBakup(GetParam().line, GetParam().model), GetParam().expected);
}

// Exactly the model 23 width, so any text appended to it spills onto a second line.
const QString Sixty = QString(60, QLatin1Char('A'));

// Model 23 breaks 70 characters at 60, with CRLF, and collapses "  ---" to " -". The letter i
// takes no column: 60 B plus "iii" stays on one line, while "xixiZ" loses its i's and gets a
// single i at the end. Models 15 and "" are 40 wide. Model 1 is 36 wide, and a rest of blanks
// leaves only the CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormatLine,
    ::testing::Values(
        LineCase{"Model23SplitsSeventyAtSixtyAndCollapsesRuns", "23", Sixty + QStringLiteral("ab  --- cd"),
                 Sixty + QStringLiteral("\r\nab - cd")},
        LineCase{"Model23MarkLetterTakesNoColumn", "23", QString(60, QLatin1Char('B')) + QStringLiteral("iii"),
                 QString(60, QLatin1Char('B')) + QStringLiteral("iii")},
        LineCase{"MarkLetterRemovedFromTheRestIsAppendedOnce", "23", Sixty + QStringLiteral("xixiZ"),
                 Sixty + QStringLiteral("\r\nxxZi")},
        LineCase{"Model15IsFortyWide", "15", QString(41, QLatin1Char('C')),
                 QString(40, QLatin1Char('C')) + QStringLiteral("\r\nC")},
        LineCase{"EmptyModelIsFortyWide", "", QString(40, QLatin1Char('C')), QString(40, QLatin1Char('C'))},
        LineCase{"RestOfOnlyBlanksIsDropped", "1", QString(36, QLatin1Char('D')) + QStringLiteral("    "),
                 QString(36, QLatin1Char('D')) + QStringLiteral("\r\n")},
        LineCase{"BlankLineIsKept", "23", QStringLiteral("   "), QStringLiteral("   ")}),
    [](const ::testing::TestParamInfo<LineCase> &info) { return std::string(info.param.name); });

// The map row goes into the client dataset that the timer handler reads, with the till code "001"
// set in the parameters.
TEST_F(PrinterFailoverTest, TimerTickRunsOnTheWorkerAndSwitchesTheTimerOnAgain)
{
    Spooler::setCurrent(printers);
    state().editParams().stCDCAIXA = QStringLiteral("001");
    ClientDataSet &map = data().cdsImpBackup;
    map.EmptyDataSet();
    if (!map.Active()) {
        ASSERT_TRUE(map.CreateDataSet());
    }
    map.Append();
    map.FieldByName(QStringLiteral("NRSEQIMPRLOJA")).SetAsString(QStringLiteral("3"));
    map.FieldByName(QStringLiteral("DSENDPORTA")).SetAsString(QStringLiteral("COZINHA"));
    map.FieldByName(QStringLiteral("DSENDPORTABK")).SetAsString(QStringLiteral("BAR"));
    map.FieldByName(QStringLiteral("IDMODEIMPRESBK")).SetAsString(QStringLiteral("23"));
    map.Post();
    saveText(OwnDocument, Ticket);
    queueJob(OwnDocument, 0, 31);
    auto *timer = form->findChild<QTimer *>(QStringLiteral("timImpressoraBackup"));
    ASSERT_NE(timer, nullptr);
    timer->start();

    // The tick switches the timer off at once and starts the pass on the worker.
    settlement().timImpressoraBackupTimer(timer);
    EXPECT_FALSE(timer->isActive());
    // A reload of the map and another tick while the run goes on: the run keeps its copy.
    map.EmptyDataSet();
    settlement().timImpressoraBackupTimer(timer);
    // Waits for the worker, then processes events so the worker's queued request to switch the
    // timer on reaches the timer.
    settlement().failover().wait();
    QCoreApplication::processEvents();

    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(printed(QStringLiteral("BAR")).count(QStringLiteral("X-SALADA")), 1);
    Spooler::setCurrent(nullptr);
}

// The racy order, driven step by step: the run's request to switch the timer on is served on
// the GUI thread and the timer ticks at once, while the run's thread has not gone on past its
// request. That tick must not leave the timer off for good: it starts the next run, whose end
// switches the timer on again.
TEST_F(PrinterFailoverTest, ATickServedRightAfterTheRunSwitchedTheTimerOnLeavesTheTimerRunning)
{
    Spooler::setCurrent(printers);
    auto *timer = form->findChild<QTimer *>(QStringLiteral("timImpressoraBackup"));
    ASSERT_NE(timer, nullptr);
    FailoverWorker &worker = settlement().failover();
    std::mutex lock;
    std::condition_variable changed;
    bool asked = false;    // the first run asks for the timer to go on, and waits
    bool answered = false; // the GUI thread has served it and ticked
    int onRequests = 0;
    // Off requests, and every on request after the first, are posted to the application object as
    // queued calls. The QPointer skips a timer that is already gone. The first on request blocks
    // the worker's thread until the test sets answered.
    worker.setTimerSwitch([&](QPointer<QTimer> guard, bool on) {
        std::unique_lock<std::mutex> held(lock);
        if (!on || ++onRequests > 1) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, on] {
                    if (guard)
                        on ? guard->start() : guard->stop();
                },
                Qt::QueuedConnection);
            return;
        }
        asked = true;
        changed.notify_all();
        changed.wait(held, [&] { return answered; });
    });
    timer->start();
    // Starts the first pass; it runs until its first on request, then waits.
    worker.tick(timer);
    {
        std::unique_lock<std::mutex> held(lock);
        // Blocks until the first pass is parked inside its on request.
        changed.wait(held, [&] { return asked; });
    }
    QCoreApplication::processEvents(); // the run's switching off
    timer->start();                     // the run's request to switch on, served
    worker.tick(timer);                 // and the timer's tick at once
    {
        std::lock_guard<std::mutex> held(lock);
        // Releases the first pass only after the second tick, so that tick lands between the
        // served request and the pass's end.
        answered = true;
    }
    changed.notify_all();
    // Two on requests show that the second tick started a pass of its own, and that pass's end
    // switched the timer on again.
    worker.wait();
    QCoreApplication::processEvents();

    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(onRequests, 2);
    // Clears the hook so later tests use the worker's own timer switching.
    worker.setTimerSwitch({});
    Spooler::setCurrent(nullptr);
}

} // namespace

namespace {

TEST_F(PrinterFailoverTest, NetworkPrinterAnswersWhenItsPingComesBackWithinHalfASecond)
{
    QList<int> timeouts;
    // The stub records each timeout asked for and answers only for the first host.
    Ping::setEcho([&timeouts](const QString &host, int timeoutMs) {
        timeouts << timeoutMs;
        return Ping::Result{host == QLatin1String("10.0.0.5"), QString()};
    });

    EXPECT_TRUE(settlement().VerificaImpressoraRede(QStringLiteral("10.0.0.5")));
    EXPECT_FALSE(settlement().VerificaImpressoraRede(QStringLiteral("10.0.0.6")));
    // Both checks ping with a half-second timeout.
    EXPECT_EQ(timeouts, QList<int>({500, 500}));
    // Clears the stub so later code uses the real echo.
    Ping::setEcho({});
}

} // namespace
