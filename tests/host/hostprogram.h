#pragma once

#include <runtime/cdsfile.h>
#include <runtime/datapacket.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <QString>
#include <QStringList>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <random>

// The real vendacons-host beside the test program, run as a person would: headless, on the
// site it is given, never on a base or home folder of the caller's environment.
// Every paper a site's printers hold: the fiscal printer's tapes and the non-fiscal printers'
// files, one after the other.
inline QString printedPapers(const QString &site)
{
    QString all;
    QDirIterator files(site, {QStringLiteral("*.txt")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            all += QString::fromUtf8(file.readAll());
    }
    return all;
}

// A production printer's tickets (its file's), each without the moment it was printed, its order
// password (drawn anew for each sale) and the rules between jobs.
inline QStringList productionTickets(const QString &site, const QString &printer)
{
    QFile file(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal/%1.txt").arg(printer)));
    QStringList tickets;
    if (!file.open(QIODevice::ReadOnly))
        return tickets;
    const QRegularExpression moment(QStringLiteral("^\\d\\d/\\d\\d/\\d{4}.*$|^SENHA: .*$|^=+$"),
                                    QRegularExpression::MultilineOption);
    for (QString ticket : QString::fromUtf8(file.readAll()).split(QStringLiteral("PEDIDO\n"), Qt::SkipEmptyParts)) {
        if (ticket.contains(QStringLiteral(" x ")))
            tickets << ticket.remove(moment).trimmed();
    }
    return tickets;
}

// The kitchen printer's tickets.
inline QStringList kitchenTickets(const QString &site)
{
    return productionTickets(site, QStringLiteral("COZINHA"));
}

// Each card transaction's last state in a site's card program ledger.
inline QStringList cardTransactionStates(const QString &site)
{
    QFile ledger(QDir(site).filePath(QStringLiteral("Dados/Cartao/transacoes.txt")));
    QMap<QString, QString> states;
    if (ledger.open(QIODevice::ReadOnly)) {
        for (const QByteArray &raw : ledger.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(raw).trimmed().split(QLatin1Char(';'));
            if (fields.size() == 3)
                states[fields.at(0)] = fields.at(2);
        }
    }
    return states.values();
}

inline QString hostProgram()
{
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("vendacons-host"));
}

// A port nothing listens on now, for the partners' stand-ins of a site a test writes: below the
// range the system hands out to outgoing connections, so the many connections of tests running
// beside this one do not take it meanwhile. Zero when none was found.
inline quint16 freePartnersPort()
{
    static std::mt19937 pick{std::random_device{}()};
    std::uniform_int_distribution<int> below(20000, 32000);
    for (int tries = 0; tries < 200; ++tries) {
        QTcpServer probe;
        if (probe.listen(QHostAddress::LocalHost, quint16(below(pick))))
            return probe.serverPort();
    }
    return 0;
}

enum class Display { OffScreen, None };

// The environment the host runs in: the caller's, with the site's own SQLite base and folder
// (never a base or home folder of the caller's), and headless. `Display::None` runs it as on a
// server with no display and no platform chosen.
inline QProcessEnvironment hostEnvironment(Display display = Display::OffScreen)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (display == Display::OffScreen) {
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    } else {
        for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
    }
    environment.remove(QStringLiteral("VENDACONS_DB"));
    environment.remove(QStringLiteral("VENDACONS_HOME"));
    return environment;
}

// Runs the host with `arguments` in `folder`; the output is kept for the failure report.
// A site it writes (--init-site) has its partners on a free port, never the demo's fixed one
// another program may hold.
inline bool runHost(QStringList arguments, const QString &folder, QString &output,
                    Display display = Display::OffScreen)
{
    if (arguments.contains(QStringLiteral("--init-site")) && !arguments.contains(QStringLiteral("--partners-port")))
        arguments << QStringLiteral("--partners-port") << QString::number(freePartnersPort());
    QProcess host;
    host.setProcessEnvironment(hostEnvironment(display));
    host.setWorkingDirectory(folder);
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(hostProgram(), arguments);
    const bool finished = host.waitForFinished(180000);
    output += QString::fromUtf8(host.readAll());
    return finished && host.exitStatus() == QProcess::NormalExit && host.exitCode() == 0;
}

// Sets `field` of the rows of a site file where `key` holds `keyValue` (every row when `key`
// is empty); the file is rewritten as it was read, every other column untouched.
inline bool editFile(const QString &path, const QString &key, const QString &keyValue, const QString &field,
                     const QString &value)
{
    DataPacket packet;
    QString error;
    if (!CdsFile::load(path, &packet, &error))
        return false;
    auto indexOf = [&packet](const QString &name) {
        for (int i = 0; i < packet.fields.size(); ++i)
            if (packet.fields.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int target = indexOf(field);
    const int keyColumn = key.isEmpty() ? -1 : indexOf(key);
    if (target < 0 || (!key.isEmpty() && keyColumn < 0))
        return false;
    bool changed = false;
    for (QList<Variant> &row : packet.rows) {
        if (keyColumn >= 0 && row.at(keyColumn).toString() != keyValue)
            continue;
        row[target] = Variant(value);
        changed = true;
    }
    return changed && CdsFile::save(path, packet, &error);
}

// The till offers the partner's cashback on personal-credit sales (`partner`: "4ALL" or "UDS",
// the parameters' suffix; read once at the start-up), at the address of the site's own partners'
// stand-ins, beside its statement server's.
inline bool offerCashback(const QString &site, const QString &partner)
{
    const QString parameters = QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS"));
    DataPacket packet;
    if (!CdsFile::load(parameters, &packet))
        return false;
    const QString statement = packet.value(0, QStringLiteral("CDURLWSEXTCONS")).toString();
    if (!statement.endsWith(QLatin1String("/extrato")))
        return false;
    return editFile(parameters, QString(), QString(), QStringLiteral("IDUTILFID") + partner, QStringLiteral("S"))
        && editFile(parameters, QString(), QString(), QStringLiteral("CDURLWSFID") + partner,
                    statement.chopped(7) + partner.toLower());
}

// One value of a site's SQLite base, read with plain SQL on a connection of its own.
inline QVariant siteBaseValue(const QString &site, const QString &sql)
{
    const QString connection = QStringLiteral("site-base-value");
    QVariant value;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        EXPECT_TRUE(base.open());
        QSqlQuery query(base);
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
        if (query.next())
            value = query.value(0);
    }
    QSqlDatabase::removeDatabase(connection);
    return value;
}
