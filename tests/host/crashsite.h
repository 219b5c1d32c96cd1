// A demo site of one desk kind that a test runs the host on and kills at a chosen instant, and
// what its printers, folders and base show afterwards: what the tests of a till stopped in the
// middle of a sale share.
#pragma once

#include "hostprogram.h"

#include <runtime/cdsfile.h>
#include <runtime/datapacket.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace CrashSite {

struct Desk
{
    const char *name;
    const char *till;
    bool ticketsOnTheReceipt = false; // IDIMPPEDPROD "N": the production tickets ride on the sale's receipt
};

inline void PrintTo(const Desk &desk, std::ostream *out)
{
    *out << desk.name;
}

inline QString script(const char *name)
{
    return QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/") + QString::fromLatin1(name);
}

struct CancelledSale
{
    QStringList products;
    QDate movementDay;
    QString client;
    QDateTime opening;
    bool operator==(const CancelledSale &) const = default;
};

inline void PrintTo(const CancelledSale &sale, std::ostream *out)
{
    *out << sale.products.join(QLatin1Char(',')).toStdString() << " "
         << sale.movementDay.toString(Qt::ISODate).toStdString() << " client " << sale.client.toStdString()
         << " opened " << sale.opening.toString(Qt::ISODate).toStdString();
}

// The approximate taxes a receipt prints after its total: their heading and a line each.
inline bool taxLine(const QString &line)
{
    return line.startsWith(QLatin1String("Tributos aproximados")) || line.startsWith(QLatin1String("  federais"))
        || line.startsWith(QLatin1String("  estaduais"));
}

// The text of a site folder's files matching `pattern`, in their names' order, one after another.
inline QString filesText(const QString &site, const char *folder, const QString &pattern)
{
    QString text;
    const QDir dir(QDir(site).filePath(QString::fromLatin1(folder)));
    for (const QString &name : dir.entryList({pattern}, QDir::Files, QDir::Name)) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

// The coupons the fiscal printer closed (its tapes), each as its title, its items, its discount
// and its total, and what it prints on closing; what names the coupon, its moment and its
// payments left aside. A coupon cancelled on the tape is not a receipt.
inline QStringList fiscalCoupons(const QString &site)
{
    QStringList coupons;
    QStringList coupon;
    enum { Outside, Heading, Items, Payments } where = Outside;
    const QString tapes = filesText(site, "Dados/ImpressoraFiscal", QStringLiteral("fita-*.txt"));
    for (const QString &line : tapes.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("CUPOM FISCAL   "))) {
            coupon = QStringList{QStringLiteral("CUPOM FISCAL")};
            where = Heading;
        } else if (where == Heading && line.startsWith(QLatin1String("     QTD x VL UNIT"))) {
            where = Items;
        } else if (where == Items && !line.startsWith(QLatin1String("-----"))) {
            coupon << line;
            if (line.startsWith(QLatin1String("TOTAL R$")))
                where = Payments;
        } else if (where == Payments && line.startsWith(QLatin1String("CUPOM FISCAL FECHADO"))) {
            coupons << coupon.join(QLatin1Char('\n'));
            where = Outside;
        } else if (line.startsWith(QLatin1String("CUPOM FISCAL CANCELADO"))) {
            where = Outside;
        }
    }
    return coupons;
}

// The sale receipts the desk printed (the non-fiscal printers' files, then the fiscal printer's
// closed coupons), each as its title and the figures it prints, its items, its total and its
// approximate taxes; what names the sale, its moment and its payments left aside.
inline QStringList saleReceipts(const QString &site)
{
    static const QStringList titles{QStringLiteral("CUPOM NÃO FISCAL"), QStringLiteral("DANFE NFC-e"),
                                    QStringLiteral("EXTRATO CF-e SAT")};
    QStringList receipts;
    const QDir folder(QDir(site).filePath(QStringLiteral("Dados/ImpressoraNaoFiscal")));
    for (const QString &name : folder.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name)) {
        QFile printer(folder.filePath(name));
        if (!printer.open(QIODevice::ReadOnly))
            continue;
        QStringList receipt;
        bool figures = false;
        bool totalled = false;
        for (const QString &line : QString::fromUtf8(printer.readAll()).split(QLatin1Char('\n'))) {
            const auto title = std::find_if(titles.begin(), titles.end(), [&line](const QString &t) { return line.startsWith(t); });
            if (title != titles.end()) {
                receipt = QStringList{*title};
                figures = totalled = false;
            } else if (totalled && line.startsWith(QLatin1String("====="))) {
                receipts << receipt.join(QLatin1Char('\n'));
                receipt.clear();
                totalled = false;
            } else if (totalled) {
                if (taxLine(line))
                    receipt << line;
            } else if (!receipt.isEmpty() && line.startsWith(QLatin1String("-----"))) {
                figures = true;
            } else if (figures) {
                receipt << line;
                totalled = line.startsWith(QLatin1String("TOTAL R$"));
                figures = !totalled;
            }
        }
    }
    return receipts + fiscalCoupons(site);
}

// The production tickets on the receipt: the till prints none apart from it.
inline void ticketsOnTheReceipt(const QString &site)
{
    const QString file = QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS"));
    DataPacket parameters;
    ASSERT_TRUE(CdsFile::load(file, &parameters));
    parameters.rows[0][parameters.fieldIndex(QStringLiteral("IDIMPPEDPROD"))] = QStringLiteral("N");
    ASSERT_TRUE(CdsFile::save(file, parameters));
}

// What is left in the site's folders of the open sale's files and of the sales handed over to
// the screen's end.
inline QStringList saleLeftovers(const QString &site)
{
    QStringList left = QDir(site).entryList({QStringLiteral("cdsVenda.cds*"), QStringLiteral("cdsItensCancelados.cds*")},
                                            QDir::Files, QDir::Name);
    const QDir handedOver(QDir(site).filePath(QStringLiteral("VendasAConcluir")));
    QDirIterator each(handedOver.path(), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (each.hasNext())
        left << handedOver.relativeFilePath(each.next());
    return left;
}

inline QDateTime dateTimeOf(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    QDateTime moment = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return moment.isValid() ? moment : QDateTime::fromString(value.toString(), Qt::ISODate);
}

// The lines of a counter sale as the screen takes them, and the total they come to.
struct SoldLines
{
    QByteArray steps;
    QByteArray total;
};

// A demo site of one desk kind and the host run on it.
class Site
{
public:
    bool init(const char *till)
    {
        path = work.filePath(QStringLiteral("site"));
        return runHost({"--init-site", path, "--till", QString::fromLatin1(till)}, work.path(), output);
    }

    // Runs the host on a sale and kills it once the script stands still with the plates on the
    // receipt: the last line registered, nothing else done after it.
    bool killMidSale() { return killWhen(script("venda-interrompida.txt"), QStringLiteral(": sync ")); }

    // Runs the host on `script` and kills it once its output says `text`.
    bool killWhen(const QString &script, const QString &text)
    {
        return killWhen(script, [&text](const QString &seen) { return seen.contains(text); });
    }

    // Runs the host on `script` and kills it once `reached` holds, given the output so far.
    bool killWhen(const QString &script, const std::function<bool(const QString &)> &reached)
    {
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.setWorkingDirectory(work.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(hostProgram(), {"--site", path, "--script", script});
        QString seen;
        while (!reached(seen) && host.state() != QProcess::NotRunning) {
            host.waitForReadyRead(100);
            seen += QString::fromUtf8(host.readAll());
        }
        const bool killed = reached(seen);
        output += seen;
        host.kill();
        host.waitForFinished();
        return killed;
    }

    // A script of the host's steps, in the test's folder.
    QString scriptOf(const QString &name, const QByteArray &steps)
    {
        const QString file = work.filePath(name);
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(steps);
        return file;
    }

    QString tape() const { return filesText(path, "Dados/ImpressoraFiscal", QStringLiteral("fita-*.txt")); }

    QVariant value(const char *sql) const { return siteBaseValue(path, QString::fromLatin1(sql)); }

    bool restart() { return run(script("caixa-livre.txt")); }

    // The plate sold by its Receber, paid in cash (`more`: what the script does after it).
    bool sellThePlate(const QByteArray &more = "expect lblMensagemCaixa CAIXA LIVRE\n") { return sell(plate(), more); }
    // The sale of `lines` sold by its Receber, paid in cash.
    bool sell(const SoldLines &lines, const QByteArray &more = "expect lblMensagemCaixa CAIXA LIVRE\n")
    {
        QFile mode(QDir(path).filePath(QStringLiteral("Dados/CartaoChart.txt")));
        mode.remove();
        return run(scriptOf(QStringLiteral("prato.txt"), saleScript(lines) + more));
    }
    static SoldLines plate() { return {"type 01001\nkey Enter\n", "22,90"}; }
    static QByteArray plateScript() { return saleScript(plate()); }
    // The steps of a counter sale of `lines` up to its Receber, paid with `means` (cash when empty).
    static QByteArray saleScript(const SoldLines &lines, const QByteArray &means = {})
    {
        return "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\n" + lines.steps + "expect lblVrTotal " + lines.total
            + "\nanswer keypad " + means + lines.total + "\nclick spbReceb\n";
    }

    // Runs the host on `steps` to their end; true when every step passed.
    bool run(const QString &steps)
    {
        output.clear();
        return runHost({"--site", path, "--script", steps}, work.path(), output);
    }

    QList<CancelledSale> cancelledSales() const
    {
        QList<CancelledSale> sales;
        const QString connection = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(QDir(path).filePath(QStringLiteral("Dados/VendaCons.db")));
            EXPECT_TRUE(db.open());
            QSqlQuery query(db);
            EXPECT_TRUE(query.exec(QStringLiteral(
                "SELECT V.NRSEQVENDA, I.CDPRODUTO, V.DTMOVIMENTO, V.CDCLIENTE, V.DTABERTUR FROM VENDA V "
                "JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA "
                "WHERE V.IDSITUVENDA = 'C' ORDER BY V.NRSEQVENDA, I.NRSEQUITVEND")));
            QString sale;
            while (query.next()) {
                if (query.value(0).toString() != sale) {
                    sale = query.value(0).toString();
                    sales.append({{}, dateTimeOf(query.value(2)).date(), query.value(3).toString().trimmed(),
                                  dateTimeOf(query.value(4))});
                }
                sales.last().products.append(query.value(1).toString());
            }
        }
        QSqlDatabase::removeDatabase(connection);
        return sales;
    }

    // The till's client and opening, as its parameter file holds them.
    QString parameter(const char *name) const
    {
        DataPacket parameters;
        EXPECT_TRUE(CdsFile::load(QDir(path).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &parameters));
        return parameters.value(0, QString::fromLatin1(name)).toString().trimmed();
    }
    QDateTime opening() const
    {
        DataPacket parameters;
        EXPECT_TRUE(CdsFile::load(QDir(path).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &parameters));
        return parameters.value(0, QStringLiteral("DTABERCAIX")).toDateTime();
    }

    QTemporaryDir work;
    QString path;
    QString output;
};

// A demo site of the desk, its production tickets riding on the receipt when asked.
inline void readySite(Site &site, const char *till, bool ticketsRideOnTheReceipt)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    ASSERT_TRUE(site.init(till)) << site.output.toStdString();
    if (ticketsRideOnTheReceipt) {
        ASSERT_NO_FATAL_FAILURE(ticketsOnTheReceipt(site.path));
    }
}

} // namespace CrashSite
