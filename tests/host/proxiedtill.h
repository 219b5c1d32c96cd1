#pragma once

#include "hostprogram.h"

#include <outside/geralqub.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// A till whose base is reached through a test proxy, played by the real host program: the
// tests that take the base away under it share these.
namespace ProxiedTill {

// The base as the till sees it: through the proxy on `port`.
inline QString throughProxy(const QString &connection, quint16 port)
{
    const Geralqub::ConnectionSettings s = Geralqub::parseConnectionString(connection);
    QString text = QStringLiteral("Provider=POSTGRESQL;Host=127.0.0.1;Port=%1;Database=%2;User=%3")
                       .arg(port)
                       .arg(s.database, s.user);
    if (!s.password.isEmpty())
        text += QStringLiteral(";Password=") + s.password;
    return text;
}

// Plays `script` on `site`, from the folder `work`; at each "sync MARKS/n" step (MARKS the
// folder `marks`) calls `reached(n)` before the host goes on. False when the run failed or did
// not end within four minutes.
inline bool play(const QString &work, const QString &site, const QStringList &script, const QString &marks,
                 const std::function<void(int)> &reached, QString &output)
{
    constexpr int PollMs = 10;
    constexpr int RunLimitMs = 240000;
    const QString scriptPath = work + QStringLiteral("/roteiro.txt");
    QFile file(scriptPath);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(script.join(QLatin1Char('\n')).toUtf8());
    file.close();
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.setWorkingDirectory(work);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(hostProgram(), {"--site", site, "--script", scriptPath});
    int next = 0;
    QElapsedTimer clock;
    clock.start();
    while (!host.waitForFinished(PollMs)) {
        const QString mark = marks + QStringLiteral("/%1").arg(next);
        if (QFileInfo::exists(mark)) {
            reached(next++);
            QFile::remove(mark);
        }
        if (clock.elapsed() > RunLimitMs) {
            host.kill();
            host.waitForFinished();
            break;
        }
    }
    output += QString::fromUtf8(host.readAll());
    return host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
}

} // namespace ProxiedTill
