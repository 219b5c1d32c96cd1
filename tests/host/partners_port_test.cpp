#include "hostprogram.h"

#include <host/partners/fakepartners.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

QString text(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The partner addresses the site's base holds.
QStringList baseAddresses(const QString &site)
{
    const QString name = QStringLiteral("partners-port");
    QStringList addresses;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        if (base.open()) {
            QSqlQuery query(base);
            for (const char *sql : {"SELECT CDURLGCOM FROM LOJA", "SELECT DSURLSERVAME FROM PARAVEND"}) {
                if (query.exec(QString::fromLatin1(sql)) && query.next())
                    addresses << query.value(0).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase(name);
    return addresses;
}

TEST(PartnersPort, ASiteWrittenForAPortPointsEveryPartnerAddressThere)
{
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    const quint16 port = freePartnersPort();
    ASSERT_NE(port, 0);
    QString output;
    ASSERT_TRUE(runHost({"--init-site", site, "--partners-port", QString::number(port)}, work.path(), output))
        << output.toStdString();
    const QString origin = QStringLiteral("http://127.0.0.1:%1/").arg(port);
    EXPECT_EQ(QSettings(QDir(site).filePath(QStringLiteral("Dados/Parceiros.ini")), QSettings::IniFormat)
                  .value(QStringLiteral("parceiros/porta"))
                  .toInt(),
              port);
    EXPECT_TRUE(text(QDir(site).filePath(QStringLiteral("Dados/ClubPetro.ini"))).contains(origin + "clubpetro/"));
    EXPECT_EQ(baseAddresses(site), (QStringList{origin + "gcom", origin + "ame"}));
}

TEST(PartnersPort, APortThatIsNotANumberIsRefusedAndNoSiteIsWritten)
{
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    for (const char *port : {"0", "65536", "porta"}) {
        QString output;
        EXPECT_FALSE(runHost({"--init-site", site, "--partners-port", port}, work.path(), output)) << port;
        EXPECT_TRUE(output.contains(QStringLiteral("porta dos parceiros inválida"))) << output.toStdString();
        EXPECT_FALSE(QFile::exists(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")))) << port;
    }
}

// What a host says when the site's port is taken at its start.
const QString PortTaken = QStringLiteral("a porta %1 de 127.0.0.1 já está em uso por outro programa");
const QString ServedOnceFree = QStringLiteral("passa a servir os parceiros assim que ela ficar livre");
// What it says when it has taken the port over.
const QString TookOver = QStringLiteral("este caixa passou a servir os parceiros simulados em http://127.0.0.1:%1");

// The 4ALL consult of the demo customer at the port, as a till asks it: the customer's name in
// the answer, empty when nothing answered as the partner.
QString demoCustomerAt(quint16 port)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/4all/consulta").arg(port)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(20000);
    QNetworkReply *reply = network.post(request, QByteArray(R"({"cpf":"11144477735"})"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QByteArray body = reply->readAll();
    const bool ok = reply->error() == QNetworkReply::NoError;
    reply->deleteLater();
    return ok ? QJsonDocument::fromJson(body).object().value(QStringLiteral("name")).toString() : QString();
}

// Waits, a minute at most, until the host has made `path`.
bool waitForFile(const QString &path)
{
    QFileSystemWatcher watcher({QFileInfo(path).absolutePath()});
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&watcher, &QFileSystemWatcher::directoryChanged, &loop, [&loop, &path] {
        if (QFile::exists(path))
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (!QFile::exists(path)) {
        limit.start(60000);
        loop.exec();
    }
    return QFile::exists(path);
}

// A host running on a site with the sale screen up, until stop(): its script waits on a sync
// file the test takes away.
class RunningHost
{
public:
    RunningHost(const QString &site, const QString &folder) : m_folder(folder)
    {
        QFile script(QDir(folder).filePath(QStringLiteral("aguarda.txt")));
        if (script.open(QIODevice::WriteOnly | QIODevice::Text))
            script.write("wait-form\nsync aguarda.marca\nquit\n");
        script.close();
        m_host.setProcessEnvironment(hostEnvironment());
        m_host.setWorkingDirectory(folder);
        m_host.setProcessChannelMode(QProcess::MergedChannels);
        m_host.start(hostProgram(), {"--site", site, "--script", script.fileName()});
    }

    // Reads the host's log until it holds `text`, the host ends, or a minute passes.
    bool waitForLine(const QString &text)
    {
        const QDeadlineTimer deadline(60000);
        while (!output.contains(text) && m_host.state() != QProcess::NotRunning && !deadline.hasExpired()) {
            m_host.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
            output += QString::fromUtf8(m_host.readAll());
        }
        return output.contains(text);
    }

    // Takes the sync file away once the script stands on it; true when the host then ended well.
    bool stop()
    {
        const QString mark = QDir(m_folder).filePath(QStringLiteral("aguarda.marca"));
        if (!waitForFile(mark))
            return false;
        QFile::remove(mark);
        const bool finished = m_host.waitForFinished(60000);
        output += QString::fromUtf8(m_host.readAll());
        return finished && m_host.exitStatus() == QProcess::NormalExit && m_host.exitCode() == 0;
    }

    QString output;

private:
    QString m_folder;
    QProcess m_host;
};

// What the host says as it starts on a site made for the port `other` already holds; the run
// is a screenshot, which ends by itself.
QString startOnAPortHeldBy(const QTcpServer &other)
{
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    QString output;
    if (!runHost({"--init-site", site, "--partners-port", QString::number(other.serverPort())}, work.path(), output)) {
        ADD_FAILURE() << output.toStdString();
        return output;
    }
    output.clear();
    if (!runHost({"--site", site, "--screenshot", work.filePath(QStringLiteral("screen.png"))}, work.path(), output))
        ADD_FAILURE() << output.toStdString();
    return output;
}

TEST(PartnersPort, TheHostSaysPlainlyWhenAnotherProgramHoldsTheSitesPort)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, freePartnersPort()));
    const QString output = startOnAPortHeldBy(other);
    EXPECT_TRUE(output.contains(PortTaken.arg(other.serverPort()))) << output.toStdString();
}

// The port may be held by another till of this machine, whose stand-ins answer this one too:
// the host does not say the partners will not answer, and says it serves them once it can.
TEST(PartnersPort, AHostThatFindsThePortTakenSaysItServesThePartnersOnceThePortIsFree)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, freePartnersPort()));
    const QString output = startOnAPortHeldBy(other);
    EXPECT_TRUE(output.contains(ServedOnceFree)) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("outro caixa desta máquina"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("não responderão nesta sessão"))) << output.toStdString();
}

TEST(PartnersPort, AHostServesThePartnersWithItsDemoCustomersOnceAnotherListenerLetsGoOfThePort)
{
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, freePartnersPort()));
    const quint16 port = other.serverPort();
    QString output;
    ASSERT_TRUE(runHost({"--init-site", site, "--partners-port", QString::number(port)}, work.path(), output))
        << output.toStdString();
    RunningHost host(site, work.path());
    ASSERT_TRUE(host.waitForLine(PortTaken.arg(port))) << host.output.toStdString();
    other.close();
    ASSERT_TRUE(host.waitForLine(TookOver.arg(port))) << host.output.toStdString();
    EXPECT_EQ(demoCustomerAt(port), QStringLiteral("CLIENTE DEMO"));
    EXPECT_TRUE(host.stop()) << host.output.toStdString();
}

TEST(PartnersPort, WhenTheFirstHostOfAMachineEndsAnotherHostOnThePortServesThePartners)
{
    QTemporaryDir work;
    const quint16 port = freePartnersPort();
    ASSERT_NE(port, 0);
    QStringList folders;
    for (const char *name : {"first", "second"}) {
        const QString folder = work.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(QDir().mkpath(folder));
        QString output;
        ASSERT_TRUE(runHost({"--init-site", QDir(folder).filePath(QStringLiteral("site")), "--partners-port",
                             QString::number(port)},
                            folder, output))
            << output.toStdString();
        folders << folder;
    }
    auto first = std::make_unique<RunningHost>(QDir(folders[0]).filePath(QStringLiteral("site")), folders[0]);
    ASSERT_TRUE(first->waitForLine(QStringLiteral("parceiros simulados em http://127.0.0.1:%1").arg(port)))
        << first->output.toStdString();
    RunningHost second(QDir(folders[1]).filePath(QStringLiteral("site")), folders[1]);
    ASSERT_TRUE(second.waitForLine(PortTaken.arg(port))) << second.output.toStdString();
    EXPECT_EQ(demoCustomerAt(port), QStringLiteral("CLIENTE DEMO")); // the first host answers meanwhile
    EXPECT_TRUE(first->stop()) << first->output.toStdString();
    first.reset();
    ASSERT_TRUE(second.waitForLine(TookOver.arg(port))) << second.output.toStdString();
    EXPECT_EQ(demoCustomerAt(port), QStringLiteral("CLIENTE DEMO"));
    EXPECT_TRUE(second.stop()) << second.output.toStdString();
}

QStringList qtWarnings;

void keepQtWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        qtWarnings << message;
}

// A host tries a taken port every few seconds: each refusal is quiet, and the try after the port
// is freed serves there, once, with the settings given before.
TEST(PartnersPort, AStandInServerTriesATakenPortQuietlyAndServesThereOnceItIsFree)
{
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost, freePartnersPort()));
    const quint16 port = other.serverPort();
    FakePartners partners;
    partners.settings().fourAll = {{QStringLiteral("11144477735"), QStringLiteral("CLIENTE DEMO"), 25.0, false, {}}};
    qtWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(keepQtWarnings);
    const bool firstTry = partners.start(port);
    const bool secondTry = partners.start(port);
    qInstallMessageHandler(previous);
    EXPECT_FALSE(firstTry);
    EXPECT_FALSE(secondTry);
    EXPECT_TRUE(qtWarnings.isEmpty()) << qtWarnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(partners.port(), 0);
    other.close();
    ASSERT_TRUE(partners.start(port));
    EXPECT_TRUE(partners.start(port));
    EXPECT_FALSE(partners.start(quint16(port == 65535 ? port - 1 : port + 1)));
    EXPECT_EQ(partners.port(), port);
    EXPECT_EQ(demoCustomerAt(port), QStringLiteral("CLIENTE DEMO"));
}

} // namespace
