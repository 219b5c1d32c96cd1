// A counter sale stored just before the till stopped, its receipt still open on the fiscal
// printer: the next start closes the receipt with what the sale was stored with, so the tape's
// total is what the base holds and what was paid.
#include "hostbasefixture.h"

#include <host/devices/fiscalprinter.h>
#include <host/site/startuprecovery.h>

#include <runtime/cdsfile.h>
#include <runtime/sitepaths.h>

#include <QFile>
#include <QRegularExpression>

namespace {

class StartupRecoveryStoredSale : public HostBaseTest
{
protected:
    void SetUp() override
    {
        HostBaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        DataPacket parameters;
        parameters.fields = {{"UTILIZAIMPFIS", FieldType::String, 1},
                             {"CDFILIAL", FieldType::String, 4},
                             {"CDCAIXA", FieldType::String, 3},
                             {"DSDIRCAD", FieldType::String, 60}};
        parameters.rows = {{QStringLiteral("S"), QStringLiteral("0001"), QStringLiteral("001"),
                            QStringLiteral("Dados\\Cadastros\\")}};
        QString error;
        ASSERT_TRUE(CdsFile::save(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), parameters, &error))
            << error.toStdString();
    }

    static ItemSaleRequest item(const QString &code, double quantity, double price, double discount)
    {
        ItemSaleRequest request;
        request.itemCode = code;
        request.description = QStringLiteral("ITEM ") + code;
        request.quantity = quantity;
        request.price = price;
        request.discount = discount;
        return request;
    }

    // One stored line of the sale, as the save writes it.
    void storedLine(const QString &number, const QString &code, double quantity, double price, double discount)
    {
        exec("INSERT INTO ITEMVENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, CDPRODUTO, QTPRODCOMVEN, "
             "VRPRECCOMVEN, VRUNITVENDCL, VRDESCCOMVEN, VRACRCOMVEN) "
             "VALUES ('0001', '001', '0000000007', :P_N, :P_C, :P_Q, :P_P, 0, :P_D, 0)",
             {{"P_N", number}, {"P_C", code}, {"P_Q", quantity}, {"P_P", price}, {"P_D", discount}});
    }

    static QString tape()
    {
        QFile file(FiscalPrinter::forSite().tapePath(Clock::now().date()));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static bool printed(const QString &text, const QString &label, const QString &amount)
    {
        return text.contains(QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(label)
                                                    + QStringLiteral(" +") + QRegularExpression::escape(amount)
                                                    + QStringLiteral("$"),
                                                QRegularExpression::MultilineOption));
    }
};

// A plate of 22,90 and two cans of 6,50 less 0,50 make 35,40; the service charge of 3,54 and a
// cashback of 5,00 make the sale 33,94, paid with 40,00 in cash (6,06 of change). The till
// stopped after the save, before the receipt's payments.
TEST_P(StartupRecoveryStoredSale, TheReceiptOfASaleStoredLessItsOwnDiscountClosesOnWhatWasPaid)
{
    FiscalPrinter &printer = FiscalPrinter::forSite();
    ASSERT_TRUE(printer.AbreCupom({}).ok);
    ASSERT_TRUE(printer.VendaItem(item("01001", 1, 22.90, 0)).ok);
    ASSERT_TRUE(printer.VendaItem(item("09002", 2, 6.50, 0.50)).ok);
    exec("INSERT INTO VENDA (CDFILIAL, CDCAIXA, NRSEQVENDA, IDSITUVENDA, NRCUPOMFIS, NRSERIEIMP, VRTOTVENDA, "
         "VRTXSERVICO) VALUES ('0001', '001', '0000000007', 'O', '000001', :P_SERIE, 33.94, 3.54)",
         {{"P_SERIE", printer.serial()}});
    storedLine("001", "01001", 1, 22.90, 0);
    storedLine("002", "09002", 2, 6.50, 0.50);
    exec("INSERT INTO MOVCAIXA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUMOVI, CDTIPORECE, NMTIPORECE, VRMOVIVEND, "
         "VRTROCO) VALUES ('0001', '001', '0000000007', '1', '001', 'Dinheiro', 33.94, 6.06)");

    const StartupRecovery::Outcome outcome = StartupRecovery::recoverOpenReceipt({});

    EXPECT_EQ(outcome.kind, StartupRecovery::Outcome::Kind::Closed) << outcome.message.toStdString();
    EXPECT_EQ(outcome.saleKey, QStringLiteral("0000000007"));
    EXPECT_FALSE(printer.receiptOpen());
    EXPECT_DOUBLE_EQ(printer.grandTotal(), 33.94);
    const QString text = tape();
    EXPECT_TRUE(printed(text, "DESCONTO R$", "-5,00")) << text.toStdString();
    EXPECT_TRUE(printed(text, "ACRÉSCIMO R$", "+3,54")) << text.toStdString();
    EXPECT_TRUE(printed(text, "TOTAL R$", "33,94")) << text.toStdString();
    EXPECT_TRUE(printed(text, "TROCO R$", "6,06")) << text.toStdString();
}

VENDACONS_DATABASE_KINDS(StartupRecoveryStoredSale);

} // namespace
