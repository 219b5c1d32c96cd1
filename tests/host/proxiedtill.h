#pragma once

#include "hostprogram.h"

#include <outside/geralqub.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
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
// folder `marks`) calls `reached(n)` before the host goes on; `heard`, when given, is handed all
// the host logged so far each time it logs more, as it runs. False when the run failed or did
// not end within four minutes.
inline bool play(const QString &work, const QString &site, const QStringList &script, const QString &marks,
                 const std::function<void(int)> &reached, QString &output,
                 const std::function<void(const QString &)> &heard = {})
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
        if (heard) {
            const QByteArray more = host.readAll();
            output += QString::fromUtf8(more);
            if (!more.isEmpty())
                heard(output);
        }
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

// Reading what a played run logged, by the script's "sync MARKS/n" steps.

// The host's log lines from the step that syncs at mark `from` until the one at mark `to`.
inline QStringList linesBetween(const QString &output, int from, int to)
{
    static const QString stepMark = QStringLiteral("vendacons-host: roteiro, linha ");
    QStringList lines;
    bool inside = false;
    for (const QString &line : output.split(QLatin1Char('\n'))) {
        if (line.contains(stepMark) && line.contains(QStringLiteral("marcas/%1").arg(from)))
            inside = true;
        else if (line.contains(stepMark) && line.contains(QStringLiteral("marcas/%1").arg(to)))
            inside = false;
        else if (inside)
            lines << line;
    }
    return lines;
}

// The messages the cashier was shown between the marks, each after its kind ("3]: text"); the
// questions the script answers (of any kind) are not counted.
inline QStringList messagesBetween(const QString &output, int from, int to)
{
    static const QString messageMark = QStringLiteral("vendacons-host: mensagem [");
    static const QString scriptedAnswer = QStringLiteral("(roteiro)");
    QStringList shown;
    for (const QString &line : linesBetween(output, from, to)) {
        if (line.contains(messageMark) && !line.trimmed().endsWith(scriptedAnswer))
            shown << line.mid(line.indexOf(messageMark) + messageMark.size());
    }
    return shown;
}

// How long each step between the marks stood before the screen answered, by the host's own
// watch of the screen (it logs a step that waited over a second).
inline QList<int> stoodBetween(const QString &output, int from, int to)
{
    static const QRegularExpression stoodLine(QStringLiteral("roteiro: a linha (\\d+) esperou (\\d+) ms pela tela"));
    QList<int> stood;
    for (const QString &line : linesBetween(output, from, to)) {
        if (const QRegularExpressionMatch m = stoodLine.match(line); m.hasMatch())
            stood << m.captured(2).toInt();
    }
    return stood;
}

// The words of a message (the part before its detail) name the base that did not answer.
inline bool saysBaseUnreachable(const QString &message)
{
    const QString words = message.section(QStringLiteral(" / "), 0, 0);
    return words.contains(QStringLiteral("servidor de banco de dados"), Qt::CaseInsensitive)
        && (words.contains(QStringLiteral("não respond"), Qt::CaseInsensitive)
            || words.contains(QStringLiteral("conexão"), Qt::CaseInsensitive));
}

} // namespace ProxiedTill
