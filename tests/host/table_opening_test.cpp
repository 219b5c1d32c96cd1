#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <host/site/tablesales.h>

#include <support/databasefixture.h>
#include <support/sessioncut.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSet>

#include <iostream>
#include <memory>
#include <string>
#include <thread>

namespace {

const QDateTime Now(QDate(2026, 3, 4), QTime(12, 0));

// The child's side: opens the place named on each line of its input and answers the sale's
// number on a line of its own ("SALE " and the number, or "ERROR " and why), until its input
// ends. The parent hands
// the same place to both children at once, so both open it at the same moment.
TEST(TableOpeningChild, DISABLED_OpensEachPlaceItIsGiven)
{
    if (qEnvironmentVariableIsEmpty("VENDACONS_DB"))
        GTEST_SKIP() << "run by TableOpening, with the base in VENDACONS_DB";
    std::string line;
    while (std::getline(std::cin, line)) {
        const QStringList place = QString::fromStdString(line).split(QLatin1Char(' '));
        // Both children start at the moment the parent named, not when each read its line.
        const qint64 start = place.value(2).toLongLong();
        while (QDateTime::currentMSecsSinceEpoch() < start)
            std::this_thread::yield();
        const TableSales::OpenSale sale = TableSales::findOrOpen({"0001", "01", "000001", place.value(0), place.value(1)}, Now);
        std::cout << (sale.ok() ? "SALE " + sale.NRVENDAREST.toStdString() : "ERROR " + sale.error.simplified().toStdString())
                  << std::endl;
    }
}

class TableOpening : public DatabaseTest
{
protected:
    void SetUp() override
    {
        HostSchema::registerTables();
        DatabaseTest::SetUp();
        HostDatabase::reset();
    }
    void TearDown() override
    {
        for (auto &child : m_children) {
            child->closeWriteChannel();
            child->waitForFinished(30000);
        }
        m_children.clear();
        HostDatabase::reset();
        DatabaseTest::TearDown();
    }

    void startChildren(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto child = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("VENDACONS_DB"), base().connectionString());
            child->setProcessEnvironment(environment);
            child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child->start(QCoreApplication::applicationFilePath(),
                         {QStringLiteral("--gtest_filter=TableOpeningChild.*"), QStringLiteral("--gtest_also_run_disabled_tests")});
            ASSERT_TRUE(child->waitForStarted(30000));
            m_children.push_back(std::move(child));
        }
    }

    // Both children open `place` at once, a little after both were told; the sale number
    // each answered.
    QStringList openEverywhere(const QString &place)
    {
        const qint64 start = QDateTime::currentMSecsSinceEpoch() + 30;
        for (auto &child : m_children)
            child->write((place + QLatin1Char(' ') + QString::number(start) + QLatin1Char('\n')).toUtf8());
        for (auto &child : m_children)
            child->waitForBytesWritten(10000);
        QStringList answers;
        for (auto &child : m_children)
            answers.append(answerOf(*child));
        return answers;
    }

    // The child's next answer, past the test framework's own lines.
    static QString answerOf(QProcess &child)
    {
        for (;;) {
            while (!child.canReadLine()) {
                if (!child.waitForReadyRead(30000))
                    return QStringLiteral("ERROR no answer");
            }
            const QString line = QString::fromUtf8(child.readLine()).trimmed();
            if (line.startsWith(QLatin1String("SALE ")))
                return line.mid(5);
            if (line.startsWith(QLatin1String("ERROR ")))
                return line;
        }
    }

    int openSales(const QString &column, const QString &value)
    {
        const QString sql = column == QLatin1String("NRMESA")
            ? QStringLiteral("SELECT COUNT(*) FROM VENDAREST WHERE NRMESA = :P_V")
            : QStringLiteral("SELECT COUNT(*) FROM VENDAREST V JOIN COMANDAVEN C ON C.CDFILIAL = V.CDFILIAL "
                             "AND C.NRVENDAREST = V.NRVENDAREST WHERE C.DSCOMANDA = :P_V");
        return rows(sql, {{QStringLiteral("P_V"), value}}).first().first().toInt();
    }

    std::vector<std::unique_ptr<QProcess>> m_children;
};

// Two tills open the same new table (or tab) at the same moment, round after round: each
// place gets one sale, and both tills work on it.
TEST_P(TableOpening, TwoProcessesOpeningOneNewPlaceAtOnceShareOneSale)
{
    constexpr int rounds = 25;
    startChildren(2);
    for (int round = 1; round <= rounds; ++round) {
        SCOPED_TRACE(round);
        const bool table = round % 5 != 0; // every fifth round a tab
        const QString number = QString::number(round);
        const QStringList answers = openEverywhere((table ? QStringLiteral("M ") : QStringLiteral("C ")) + number);
        ASSERT_EQ(answers.size(), 2);
        EXPECT_FALSE(answers.first().isEmpty());
        EXPECT_FALSE(answers.first().startsWith(QLatin1String("ERROR"))) << answers.first().toStdString();
        EXPECT_EQ(answers.at(1), answers.at(0));
        EXPECT_EQ(table ? openSales(QStringLiteral("NRMESA"), number.rightJustified(4, QLatin1Char('0')))
                        : openSales(QStringLiteral("DSCOMANDA"), number),
                  1);
    }
}

// The server ends the till's session half-way through opening a table (here while the sale's
// row waits for a lock another session holds), as a restart at rush hour does: the opening is
// made again on a fresh session, and the table has one sale.
TEST_P(TableOpening, AnOpeningCutHalfWayOpensTheSaleOnce)
{
    if (GetParam() == DatabaseKind::SQLite)
        GTEST_SKIP() << "a SQLite session has no server to end it";
    TableSales::OpenSale sale;
    const QString cutError = SessionCut::endWhoWaits(base().connectionString(), QStringLiteral("LOCK TABLE VENDAREST IN SHARE MODE"),
                                                     1, [&] { sale = TableSales::findOrOpen({"0001", "01", "000001", "M", "7"}, Now); });
    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    ASSERT_TRUE(sale.ok()) << sale.error.toStdString();
    EXPECT_TRUE(sale.opened);
    EXPECT_EQ(openSales(QStringLiteral("NRMESA"), QStringLiteral("0007")), 1);
    EXPECT_EQ(TableSales::findOrOpen({"0001", "01", "000001", "M", "7"}, Now).NRVENDAREST, sale.NRVENDAREST);
}

VENDACONS_DATABASE_KINDS(TableOpening);

} // namespace
