// The receipt cancellation (F7) through the real host program and its scripts: a card sale's
// coupon cancelled on the fiscal-printer desk, sale after sale; an NFC-e sale cancelled by its
// number, then the same number again; an open counter sale cancelled on the desks without a
// fiscal printer; a card sale cancelled on a desk that does not reverse its charge.
#include "hostprogram.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString script(const char *name)
{
    return QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/") + QString::fromLatin1(name);
}

class ReceiptCancel : public ::testing::Test
{
protected:
    void init(const QString &till)
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        site = work.filePath(QStringLiteral("site"));
        ASSERT_TRUE(runHost({"--init-site", site, "--till", till}, work.path(), output)) << output.toStdString();
    }

    // The script played `times` times in one run: each sale on the screen the last one freed.
    bool play(const char *name, int times)
    {
        const QString text = readText(script(name));
        QStringList copies;
        for (int i = 0; i < times; ++i)
            copies << text;
        const QString path = work.filePath(QStringLiteral("roteiro.txt"));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.write(copies.join(QLatin1Char('\n')).toUtf8());
        out.close();
        return runHost({"--site", site, "--script", path}, work.path(), output);
    }

    QStringList column(const QString &sql)
    {
        const QString connection = QStringLiteral("receipt-cancel");
        QStringList values;
        {
            QSqlDatabase base = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            base.setDatabaseName(QDir(site).filePath(QStringLiteral("Dados/VendaCons.db")));
            EXPECT_TRUE(base.open()) << base.lastError().text().toStdString();
            QSqlQuery query(base);
            EXPECT_TRUE(query.exec(sql)) << sql.toStdString() << ": " << query.lastError().text().toStdString();
            while (query.next())
                values << query.value(0).toString();
        }
        QSqlDatabase::removeDatabase(connection);
        return values;
    }

    int accessLogLines(const QString &action)
    {
        int count = 0;
        for (const QString &file : QDir(QDir(site).filePath(QStringLiteral("Dados/Log"))).entryList({"ControleAcesso-*.txt"}))
            count += readText(QDir(site).filePath(QStringLiteral("Dados/Log/")) + file).count(QLatin1Char('\t') + action + QLatin1Char('\t'));
        return count;
    }

    QString siteText(const QString &relative) { return readText(QDir(site).filePath(relative)); }

    QTemporaryDir work;
    QString site;
    QString output;
};

TEST_F(ReceiptCancel, CardSaleCouponCancelledOnTheFiscalPrinterSaleAfterSale)
{
    init(QStringLiteral("ecf"));
    ASSERT_TRUE(play("cancela-cupom.txt", 2)) << output.toStdString();

    QString tape;
    for (const QString &file : QDir(QDir(site).filePath("Dados/ImpressoraFiscal")).entryList({"fita-*.txt"}))
        tape += siteText(QStringLiteral("Dados/ImpressoraFiscal/") + file);
    EXPECT_EQ(tape.count(QStringLiteral("CANCELAMENTO DO CUPOM")), 2) << tape.toStdString();
    EXPECT_EQ(readText(QDir(site).filePath("Dados/Cartao/transacoes.txt")).count(QStringLiteral(";ESTORNADA")), 2);
    EXPECT_EQ(column("SELECT IDSITUVENDA FROM VENDA ORDER BY NRSEQVENDA"), QStringList({"C", "C"}));
    EXPECT_EQ(column("SELECT IDTIPOMOVIVE FROM MOVCAIXA ORDER BY NRSEQVENDA"), QStringList({"C", "C"}));
    EXPECT_EQ(siteText("Dados/ImpressoraNaoFiscal/COZINHA.txt").count(QStringLiteral("Cancelamento de Pedido")), 2);
    EXPECT_EQ(accessLogLines(QStringLiteral("CAN_CUP")), 2);
}

TEST_F(ReceiptCancel, NfceCancelledByNumberAndTheSameNumberAgainChangesNothing)
{
    init(QStringLiteral("nfce"));
    ASSERT_TRUE(play("cancela-nfce.txt", 1)) << output.toStdString();

    EXPECT_EQ(column("SELECT IDSITUVENDA FROM VENDA"), QStringList({"C"}));
    EXPECT_EQ(column("SELECT IDTIPOMOVIVE FROM MOVCAIXA"), QStringList({"C"}));
    EXPECT_EQ(siteText("Dados/ImpressoraNaoFiscal/padrao.txt").count(QStringLiteral("CANCELAMENTO DE NFC-e")), 1);
    EXPECT_EQ(siteText("Dados/ImpressoraNaoFiscal/COZINHA.txt").count(QStringLiteral("Cancelamento de Pedido")), 1);
    EXPECT_EQ(accessLogLines(QStringLiteral("CAN_CUP")), 1);
    EXPECT_EQ(output.count(QStringLiteral("Venda não encontrada ou cupom já cancelado")), 1) << output.toStdString();
}

// F7's confirmation names the document the desk issues: the NFC-e desk asks about its NFC-e,
// the SAT desk about its CF-e, never the other's.
struct ConfirmationCase
{
    const char *till;
    const char *asked;
    const char *neverAsked;
};

void PrintTo(const ConfirmationCase &c, std::ostream *out)
{
    *out << c.till;
}

class CancellationConfirmation : public ReceiptCancel, public ::testing::WithParamInterface<ConfirmationCase>
{
};

TEST_P(CancellationConfirmation, NamesTheDocumentTheDeskIssues)
{
    init(QString::fromLatin1(GetParam().till));
    const QString path = work.filePath(QStringLiteral("cancela.txt"));
    QFile steps(path);
    ASSERT_TRUE(steps.open(QIODevice::WriteOnly));
    steps.write("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
                "answer keypad 22,90\nclick spbReceb\nwait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n"
                "answer keypad 1\nanswer yesno S\nkey F7\nwait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    steps.close();
    ASSERT_TRUE(runHost({"--site", site, "--script", path}, work.path(), output)) << output.toStdString();

    EXPECT_TRUE(output.contains(QString::fromUtf8(GetParam().asked))) << output.toStdString();
    EXPECT_FALSE(output.contains(QString::fromUtf8(GetParam().neverAsked))) << output.toStdString();
    EXPECT_EQ(column("SELECT IDSITUVENDA FROM VENDA"), QStringList({"C"}));
}

INSTANTIATE_TEST_SUITE_P(Desks, CancellationConfirmation,
                         ::testing::Values(ConfirmationCase{"nfce", "Confirma o Cancelamento da NFC-e", "CF-e"},
                                           ConfirmationCase{"sat", "Confirma o Cancelamento do CF-e", "NFC-e"}),
                         [](const auto &info) { return std::string(info.param.till); });

// An open counter sale cancelled with F7, sale after sale, on each desk without fiscal printer:
// each gets its own non-fiscal number and voucher, is recorded once as a cancelled sale with its
// line, and leaves one line in the non-fiscal printer's log and one in the access log.
class OpenSaleCancel : public ReceiptCancel, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(OpenSaleCancel, OpenCounterSaleCancelledWithF7IsRecordedOnceSaleAfterSale)
{
    init(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(play("cancela-venda-aberta.txt", 2)) << output.toStdString();

    EXPECT_EQ(column("SELECT IDSITUVENDA FROM VENDA ORDER BY NRSEQVENDA"), QStringList({"C", "C"}));
    const QStringList numbers = column("SELECT NRVENDAEXT FROM VENDA ORDER BY NRSEQVENDA");
    ASSERT_EQ(numbers.size(), 2);
    EXPECT_FALSE(numbers.at(0).trimmed().isEmpty());
    EXPECT_NE(numbers.at(0), numbers.at(1));
    EXPECT_EQ(column("SELECT CDPRODUTO FROM ITEMVENDA ORDER BY NRSEQVENDA"), QStringList({"01001", "01001"}));
    EXPECT_TRUE(column("SELECT NRSEQVENDA FROM MOVCAIXA").isEmpty()) << "nothing was paid";
    EXPECT_EQ(siteText("Dados/ImpressoraNaoFiscal/padrao.txt").count(QStringLiteral("CUPOM CANCELADO")), 2);
    QString printerLog;
    for (const QString &file : QDir(QDir(site).filePath("Dados/LogImp00000NF")).entryList({"LogImpNFiscal_*.txt"}))
        printerLog += siteText(QStringLiteral("Dados/LogImp00000NF/") + file);
    EXPECT_EQ(printerLog.count(QStringLiteral("Cancelamento do Cupom ---  Operador: ")), 2) << printerLog.toStdString();
    EXPECT_EQ(accessLogLines(QStringLiteral("CAN_CUP")), 2);
}

INSTANTIATE_TEST_SUITE_P(Desks, OpenSaleCancel, ::testing::Values("nf", "nfce"),
                         [](const auto &info) { return std::string(info.param); });

// The cancelled open sale keeps who allowed its cancellation (the operator with the right),
// on every desk kind.
class AuthorisedOpenSaleCancel : public OpenSaleCancel
{
};

TEST_P(AuthorisedOpenSaleCancel, OpenSaleCancelledWithF7KeepsWhoAllowedIt)
{
    init(QString::fromLatin1(GetParam()));
    ASSERT_TRUE(play("cancela-venda-aberta.txt", 1)) << output.toStdString();

    EXPECT_EQ(column("SELECT IDSITUVENDA FROM VENDA"), QStringList({"C"})) << output.toStdString();
    EXPECT_EQ(column("SELECT CDSUPERVISOR FROM VENDA"), QStringList({"0001"}));
}

INSTANTIATE_TEST_SUITE_P(Desks, AuthorisedOpenSaleCancel, ::testing::Values("nf", "nfce", "ecf"),
                         [](const auto &info) { return std::string(info.param); });

// A card sale of 22,90 cancelled by its number with F7 on a desk that does not reverse card
// charges: the charge stays confirmed in the card program, and the cashier is told which (its
// NSU and value) and where to undo it, once.
class CardSaleCancel : public ReceiptCancel, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(CardSaleCancel, TheCashierIsToldWhichChargeStandsAndWhereToUndoIt)
{
    init(QString::fromLatin1(GetParam()));
    const QString path = work.filePath(QStringLiteral("cartao-cancela.txt"));
    QFile steps(path);
    ASSERT_TRUE(steps.open(QIODevice::WriteOnly));
    steps.write("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
                "answer keypad CARTAO 22,90\nclick spbReceb\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n"
                "answer keypad 1\nanswer yesno S\nkey F7\nwait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    steps.close();
    ASSERT_TRUE(runHost({"--site", site, "--script", path}, work.path(), output)) << output.toStdString();

    EXPECT_EQ(column("SELECT IDSITUVENDA FROM VENDA"), QStringList({"C"})) << output.toStdString();
    const QStringList ledger = siteText(QStringLiteral("Dados/Cartao/transacoes.txt")).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_FALSE(ledger.isEmpty());
    const QString nsu = ledger.first().section(QLatin1Char(';'), 0, 0);
    ASSERT_FALSE(nsu.isEmpty());
    EXPECT_EQ(ledger.last().section(QLatin1Char(';'), 0, 0), nsu);
    EXPECT_EQ(ledger.last().section(QLatin1Char(';'), 2, 2), QStringLiteral("CONFIRMADA")) << ledger.join('\n').toStdString();
    const QString told = QStringLiteral("A venda foi cancelada, mas este caixa não estorna o cartão: a cobrança NSU %1 de "
                                        "R$ 22,90 continua confirmada no programa de cartões. Estorne-a no próprio programa "
                                        "de cartões")
                             .arg(nsu);
    EXPECT_EQ(output.count(told), 1) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Desks, CardSaleCancel, ::testing::Values("nfce", "sat", "nf"),
                         [](const auto &info) { return std::string(info.param); });

// What the cashier reads at F7 of a closed sale, by number: the words the desk's document and the
// sale's payment call for, never another's.
struct F7Words
{
    const char *name;
    const char *till;
    const char *sale;     // the sale's steps, up to a free till again
    const char *before;   // a step before F7 ("" none)
    const char *told;     // in the cashier's messages ("" nothing in particular)
    const char *notTold;  // in none of them
    const char *standing; // the sale's IDSITUVENDA afterwards
};

void PrintTo(const F7Words &c, std::ostream *out)
{
    *out << c.name;
}

// Paid in the customer's app: the code carries the payment and its NSU, no charge of the till's.
const char *const qrCodePaidInTheApp =
    "click spbLerQrCode\n"
    "type <fil$0001,nvr$7701,ncd$31,clie$000002,cons$000101,nsu$884411,prods$(cdp$01001,qt$1,vr$22.90,impprod$s,"
    "TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$002,idtrec$2,vrt$22.90)>\n"
    "key Enter\nwait 3000\n";
const char *const cashSale = "type 01001\nkey Enter\nexpect lblVrTotal 22,90\nanswer keypad 22,90\nclick spbReceb\nwait 1000\n";
const char *const cardProgram = "programa de cartões";

class F7Message : public ReceiptCancel, public ::testing::WithParamInterface<F7Words>
{
};

TEST_P(F7Message, TheCashierReadsWhatBecameOfTheSaleAndItsPayment)
{
    const F7Words &c = GetParam();
    init(QString::fromLatin1(c.till));
    const QString path = work.filePath(QStringLiteral("f7.txt"));
    QFile steps(path);
    ASSERT_TRUE(steps.open(QIODevice::WriteOnly));
    steps.write(QByteArray("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\n") + c.sale
                + "expect lblMensagemCaixa CAIXA LIVRE\n" + c.before + "\nanswer keypad 1\nanswer yesno S\nkey F7\n"
                + "wait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    steps.close();
    ASSERT_TRUE(runHost({"--site", site, "--script", path}, work.path(), output)) << output.toStdString();

    QStringList told;
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.contains(QStringLiteral("mensagem [")) && !line.trimmed().endsWith(QStringLiteral("(roteiro)")))
            told << line;
    const QString messages = told.join(QLatin1Char('\n'));
    EXPECT_TRUE(messages.contains(QString::fromUtf8(c.told))) << output.toStdString();
    EXPECT_FALSE(messages.contains(QString::fromUtf8(c.notTold))) << messages.toStdString();
    EXPECT_EQ(column("SELECT IDSITUVENDA FROM VENDA"), QStringList({c.standing})) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sales, F7Message,
    ::testing::Values(
        // The SAT refuses a CF-e issued more than 30 minutes ago with its code "1210": the cashier
        // reads that, not a connection failure, and the sale stands.
        F7Words{"SatCfePastThirtyMinutes", "sat", cashSale, "clock +1860",
                "Rejeição: Intervalo de tempo entre a emissão do CF-e a ser cancelado e a emissão do respectivo CF-e "
                "de cancelamento é maior que 30 (trinta) minutos.",
                "Falha na conexão", "O"},
        // A QR code paid in the customer's app holds no charge of the till's card program.
        F7Words{"NfceQrCodePaidInTheApp", "nfce", qrCodePaidInTheApp, "", "", cardProgram, "C"},
        F7Words{"SatQrCodePaidInTheApp", "sat", qrCodePaidInTheApp, "", "", cardProgram, "C"},
        F7Words{"NonFiscalQrCodePaidInTheApp", "nf", qrCodePaidInTheApp, "", "", cardProgram, "C"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
