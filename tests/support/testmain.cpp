#include "recordedsleeps.h"

#include <runtime/clock.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

namespace {

QtMessageHandler previousHandler = nullptr;

// A handler that asks the sale form for a control it does not have is at fault, even when the
// test's own assertions hold: the context logs it and carries on, so the test fails here.
void failOnMissingControl(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("sale form has no")))
        ADD_FAILURE() << message.toStdString();
    if (previousHandler)
        previousHandler(type, context, message);
}

// Each test starts with the recording sleeper and an empty record, whatever the test before
// it installed.
class FreshSleeper : public ::testing::EmptyTestEventListener
{
    void OnTestStart(const ::testing::TestInfo &) override
    {
        Clock::setSleeper({});
        RecordedSleeps::clear();
    }
};

// The site folder defaults to the program's own folder: a test that leaves its site unset
// writes its files (Dados/, the recovery files and their journals) into the build. Each test
// has a temporary site of its own, so anything new or changed there, but the build's programs
// and libraries and what the tests keep there on purpose until the next build (each test
// program's schema template, the differential test's fresh runs), fails the test program that
// was running. Another test program running at the same time sees it too: the writer is among
// the programs that fail.
class ProgramFolderUntouched : public ::testing::Environment
{
public:
    void SetUp() override { m_before = look(); }
    void TearDown() override
    {
        const QMap<QString, QDateTime> after = look();
        QStringList written;
        for (auto entry = after.cbegin(); entry != after.cend(); ++entry) {
            if (!m_before.contains(entry.key()) || m_before.value(entry.key()) != entry.value())
                written << entry.key();
        }
        if (!written.isEmpty())
            ADD_FAILURE() << "written into the program's folder " << folder().toStdString()
                          << " (the test's site is unset): " << written.join(QLatin1String(", ")).toStdString();
    }

private:
    static QString folder() { return QCoreApplication::applicationDirPath(); }
    static QMap<QString, QDateTime> look()
    {
        QMap<QString, QDateTime> seen;
        const QDir program(folder());
        QDirIterator entries(folder(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext()) {
            const QFileInfo entry = entries.nextFileInfo();
            const QString name = program.relativeFilePath(entry.filePath());
            const bool built = entry.isFile() && (entry.isExecutable() || entry.fileName().contains(QLatin1String(".so")));
            const bool kept = name.contains(QLatin1String(".schema.db"))
                || name.section(QLatin1Char('/'), 0, 0) == QLatin1String("differential-cache");
            if (!built && !kept)
                seen.insert(name, entry.isDir() ? QDateTime() : entry.lastModified());
        }
        return seen;
    }

    QMap<QString, QDateTime> m_before;
};

} // namespace

int main(int argc, char **argv)
{
    // Tests never need a display: widgets are built and grabbed off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    previousHandler = qInstallMessageHandler(failOnMissingControl);
    ::testing::InitGoogleTest(&argc, argv);
    RecordedSleeps::install();
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshSleeper);
    ::testing::AddGlobalTestEnvironment(new ProgramFolderUntouched);
    return RUN_ALL_TESTS();
}
