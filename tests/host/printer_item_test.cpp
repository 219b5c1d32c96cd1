// An item the sale cannot take never stays on the fiscal printer's receipt. The host's
// cancellation of the last item on the simulated printer; then the road through the real
// vendacons-host on a fresh demo site: the base of a fiscal-printer desk cannot say where one
// product prints, and each sale rung up with it settles with its other items, the tape, the
// screen and the base agreeing to the cent, sale after sale.
#include "books.h"
#include "hostprogram.h"

#include <host/devices/fiscalprinter.h>
#include <host/program/hostpackages.h>

#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>
#include <support/fakemessages.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

const QString Refusal = QStringLiteral("falha simulada na leitura do produto");

// One sale: the plate 01002 is refused as it is rung up (the cashier clears the code it leaves
// in the buffer), the other two are paid in cash.
const QString Sale = QStringLiteral("wait-form\n"
                                    "expect lblMensagemCaixa CAIXA LIVRE\n"
                                    "type 01001\n"
                                    "key Enter\n"
                                    "type 01002\n"
                                    "key Enter\n"
                                    "key Delete\n"
                                    "type 01006\n"
                                    "key Enter\n"
                                    "expect lblVrTotal 41,80\n"
                                    "log lblVrTotal\n"
                                    "answer keypad 50\n"
                                    "click spbReceb\n"
                                    "expect lblMensagemCaixa CAIXA LIVRE\n");

// The print-location lookup of the product answers as a failed read of the base does: "E" and
// the error's text.
bool breakPrintLocation(const QString &site, const QString &product)
{
    const QString name = QStringLiteral("printer-item");
    bool changed = false;
    {
        QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
        if (base.open()) {
            QSqlQuery update(base);
            update.prepare(QStringLiteral("UPDATE PRODUTO SET IDSOLLOCIMP = :P_TEXTO WHERE CDPRODUTO = :P_CDPRODUTO"));
            update.bindValue(QStringLiteral(":P_TEXTO"), QStringLiteral("E") + Refusal);
            update.bindValue(QStringLiteral(":P_CDPRODUTO"), product);
            changed = update.exec() && update.numRowsAffected() == 1;
            EXPECT_TRUE(changed) << update.lastError().text().toStdString();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return changed;
}

QString tapes(const QString &site)
{
    const QDir folder(QDir(site).filePath(QStringLiteral("Dados/ImpressoraFiscal")));
    QString text;
    for (const QString &name : folder.entryList({QStringLiteral("fita-*.txt")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

ItemSaleRequest plate(const QString &code, double price)
{
    ItemSaleRequest request;
    request.itemCode = code;
    request.description = QStringLiteral("###PRATO ") + code;
    request.sgUnidade = QStringLiteral("UN");
    request.quantity = 1;
    request.price = price;
    return request;
}

} // namespace

// The package's cancellation of the last item, as the host installs it: the item the open
// receipt took last is cancelled on the tape and no longer counts; asked again, the printer
// refuses (that item is cancelled already) and says why.
TEST(PrinterItem, TheHostCancelsTheLastItemOfTheOpenReceiptOnce)
{
    QTemporaryDir site;
    SitePaths::setHome(site.path());
    Clock::setNow([] { return QDateTime(QDate(2024, 3, 6), QTime(12, 30)); });
    {
        const ScopedHostServices services{Pkg_Hrk00002()};
        const ScopedHostDevices devices{Pkg_Hrk00001()};
        HostPackages::install();
        FakeMessages messages;
        Pkg_Hrk00001 &printer = hostDevices();
        ASSERT_TRUE(printer.AbreCupom({}).ok);
        ASSERT_TRUE(printer.VendaItem(plate(QStringLiteral("01001"), 22.90)).ok);
        ASSERT_TRUE(printer.VendaItem(plate(QStringLiteral("01002"), 24.90)).ok);

        const ItemCancelAnswer cancelled = printer.Cancela_Item_Imp({});
        EXPECT_TRUE(cancelled.ok) << cancelled.failure.toStdString();
        const FiscalPrinter &simulated = FiscalPrinter::forSite();
        EXPECT_DOUBLE_EQ(simulated.openTotal(), 22.90);
        QFile tape(simulated.tapePath(Clock::now().date()));
        ASSERT_TRUE(tape.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(tape.readAll()).contains(QStringLiteral("CANCELAMENTO ITEM 002 01002")));
        EXPECT_TRUE(messages.texts().isEmpty());

        const ItemCancelAnswer again = printer.Cancela_Item_Imp({});
        EXPECT_FALSE(again.ok);
        EXPECT_FALSE(again.failure.isEmpty());
        EXPECT_EQ(messages.texts(), QStringList{again.failure});
        EXPECT_DOUBLE_EQ(simulated.openTotal(), 22.90);
    }
    Clock::setNow({});
    SitePaths::setHome(QString());
}

TEST(PrinterItem, AnItemTheBaseCannotPlaceIsNeverChargedOnTheTapeAndEachSaleBalances)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    QString output;
    ASSERT_TRUE(runHost({"--init-site", site, "--till", "ecf"}, work.path(), output)) << output.toStdString();
    ASSERT_TRUE(breakPrintLocation(site, QStringLiteral("01002")));
    const Books::Opening opening = Books::openBooks(site);

    const QString script = work.filePath(QStringLiteral("roteiro.txt"));
    QFile out(script);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write((Sale + Sale).toUtf8());
    out.close();
    output.clear();
    ASSERT_TRUE(runHost({"--site", site, "--script", script}, work.path(), output)) << output.toStdString();

    EXPECT_EQ(output.count(Refusal), 2) << "the cashier is told each time:\n" << output.toStdString();
    const QString tape = tapes(site);
    EXPECT_FALSE(tape.contains(QStringLiteral("PRATO FEITO DE CARNE"))) << tape.toStdString();
    EXPECT_EQ(tape.count(QRegularExpression(QStringLiteral("TOTAL R\\$ +41,80\\n"))), 2) << tape.toStdString();
    const QList<Books::StoredSale> sales = Books::storedSales(opening, site);
    ASSERT_EQ(sales.size(), 2);
    for (const Books::StoredSale &sale : sales)
        EXPECT_DOUBLE_EQ(sale.total, 41.80) << sale.number.toStdString();
    EXPECT_EQ(Books::disagreements(opening, site).join(QLatin1Char('\n')).toStdString(), "");
    EXPECT_EQ(Books::screenDisagreements(sales, output).join(QLatin1Char('\n')).toStdString(), "");
}
