// The NFC-e authority does not answer (Dados/Autoridade.txt "NFCE=TEMPO"): the sale is saved
// with its NFC-e issued in contingency, and the settlement records it cancelled. Through the real
// host on the NFC-e desk, paid in cash, by card, by a QR code paid in the customer's app and by
// QR codes paid at the till in cash or by card: the cashier is told once, in words naming only
// what paid and what became of it (paid in the app only when the code carried the payment); a
// card charge of the till is undone. The document stays for the routine that sends contingency documents: the
// cancelled sale keeps its key and QR code, its XML stays in the folder, its number is not filed
// to be voided; and so it is when the till is killed as the document is issued, the start
// recording the sale. The books balance (books.h).
#include "books.h"
#include "hostprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct ContingencySale
{
    const char *name;
    const char *payment; // the keypad's answer to the payment screen; empty: a QR code paid in the app
    bool qrCode;         // with a payment: a QR code that carries none, paid on the payment screen
    const char *told;    // what the message says of the payment
    const char *notTold;
    const char *cardState; // the card program's last state of the charge; empty: no charge
    bool killed = false;   // the till killed as the contingency document is issued, then started
};

void PrintTo(const ContingencySale &sale, std::ostream *out)
{
    *out << sale.name;
}

class NfceContingency : public ::testing::TestWithParam<ContingencySale>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        site = work.filePath(QStringLiteral("site"));
        ASSERT_TRUE(runHost({"--init-site", site, "--till", "nfce"}, work.path(), output)) << output.toStdString();
    }

    QString write(const QString &path, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QStringList filesNamed(const QString &pattern) const
    {
        QStringList found;
        QDirIterator files(QDir(site).filePath(QStringLiteral("Dados/XML_NFCe_Sat")), {pattern}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext())
            found << QFileInfo(files.next()).fileName();
        return found;
    }

    QString lastCardState() const
    {
        QFile ledger(QDir(site).filePath(QStringLiteral("Dados/Cartao/transacoes.txt")));
        QString state;
        if (!ledger.open(QIODevice::ReadOnly))
            return state;
        for (const QByteArray &raw : ledger.readAll().split('\n')) {
            const QList<QByteArray> fields = raw.trimmed().split(';');
            if (fields.size() == 3)
                state = QString::fromUtf8(fields.at(2));
        }
        return state;
    }

    QTemporaryDir work;
    QString site;
    QString output;
};

QByteArray saleScript(const ContingencySale &sale)
{
    if (QByteArray(sale.payment).isEmpty())
        return "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclick spbLerQrCode\n"
               "type <fil$0001,nvr$7701,ncd$31,clie$000002,cons$000101,nsu$884411,prods$(cdp$01001,qt$1,vr$22.90,"
               "impprod$s,TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$002,idtrec$2,vrt$22.90)>\n"
               "key Enter\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n";
    // The buyer's form first ("0": no CPF on the document), then the payment screen.
    if (sale.qrCode)
        return QByteArray("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nanswer keypad 0\nanswer keypad ") + sale.payment
            + "\nclick spbLerQrCode\n"
              "type <fil$0001,nvr$7702,ncd$32,clie$000002,cons$000102,nsu$,prods$(cdp$01001,qt$1,vr$22.90,"
              "impprod$s,TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$nul,idtrec$0,vrt$0)>\n"
              "key Enter\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n";
    return QByteArray("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\n"
                      "expect lblVrTotal 22,90\nanswer keypad ")
        + sale.payment + "\nclick spbReceb\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n";
}

TEST_P(NfceContingency, TheCancelledSaleKeepsItsDocumentForTheContingencyRoutineAndTheCashierIsToldWhatPaid)
{
    const ContingencySale &sale = GetParam();
    write(QDir(site).filePath(QStringLiteral("Dados/Autoridade.txt")), "NFCE=TEMPO\n");
    const Books::Opening opening = Books::openBooks(site);
    const QString script = write(work.filePath(QStringLiteral("venda.txt")), saleScript(sale));

    if (sale.killed) {
        // Held just before the till logs the document issued in contingency (kept in the folder,
        // the sale's save not yet ended), and killed there.
        const QString hold = write(QDir(site).filePath(QStringLiteral("Dados/Autoridade/segura-documento.txt")), "NFCE ANTES");
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.setWorkingDirectory(work.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(hostProgram(), {"--site", site, "--script", script});
        QString seen;
        while (!seen.contains(QStringLiteral("parada até que segura-documento.txt")) && host.state() != QProcess::NotRunning) {
            host.waitForReadyRead(100);
            seen += QString::fromUtf8(host.readAll());
        }
        ASSERT_NE(host.state(), QProcess::NotRunning) << seen.toStdString();
        host.kill();
        host.waitForFinished();
        QFile::remove(hold);
        ASSERT_EQ(filesNamed(QStringLiteral("*-contingencia-nfce.xml")).size(), 1) << seen.toStdString();
        ASSERT_TRUE(runHost({"--site", site, "--script", QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/caixa-livre.txt")},
                            work.path(), output))
            << output.toStdString();
    } else {
        ASSERT_TRUE(runHost({"--site", site, "--script", script}, work.path(), output)) << output.toStdString();
        // The fault really happened: the document was issued in contingency.
        ASSERT_TRUE(output.contains(QStringLiteral("NFC-e emitida em contingência"))) << output.toStdString();
        QStringList told;
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("mensagem [")))
                told << line;
        ASSERT_EQ(told.size(), 1) << output.toStdString();
        EXPECT_TRUE(told.first().contains(QString::fromUtf8(sale.told))) << told.first().toStdString();
        EXPECT_FALSE(told.first().contains(QString::fromUtf8(sale.notTold))) << told.first().toStdString();
        EXPECT_FALSE(told.first().contains(QStringLiteral("CONTIGENCIA"))) << told.first().toStdString();
        EXPECT_EQ(lastCardState(), QString::fromLatin1(sale.cardState));
    }

    // One document in contingency, in the folder, named on the cancelled sale with its QR code.
    const QStringList kept = filesNamed(QStringLiteral("*-contingencia-nfce.xml"));
    ASSERT_EQ(kept.size(), 1) << filesNamed(QStringLiteral("*")).join(' ').toStdString() << output.toStdString();
    const QString key = kept.first().left(44);
    EXPECT_TRUE(filesNamed(QStringLiteral("*.inutilizada")).isEmpty()) << filesNamed(QStringLiteral("*")).join(' ').toStdString();
    EXPECT_EQ(siteBaseValue(site, QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P'")).toInt(), 0);
    EXPECT_EQ(siteBaseValue(site, QStringLiteral("SELECT IDSITUVENDA || '|' || NRACESSONFCE || '|' || IDSTATUSNFCE "
                                                 "FROM VENDA WHERE COALESCE(NRNOTAFISCALCE, '') <> ''"))
                  .toString(),
              QStringLiteral("C|%1|P").arg(key))
        << output.toStdString();
    EXPECT_TRUE(siteBaseValue(site, QStringLiteral("SELECT DSQRCODEVENDA FROM VENDA WHERE NRACESSONFCE = '%1'").arg(key))
                    .toString()
                    .contains(key));
    const QStringList books = Books::disagreements(opening, site);
    EXPECT_TRUE(books.isEmpty()) << books.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    CashCardAndQrCode, NfceContingency,
    ::testing::Values(ContingencySale{"Cash", "50,00", false, "devolva ao cliente o pagamento em dinheiro", "cartão", ""},
                      ContingencySale{"Card", "CARTAO 22,90", false, "desfeito", "devolva", "DESFEITA"},
                      // Paid in the customer's app: the till took no charge, so it undid none.
                      ContingencySale{"QrCodePaidInTheApp", "", false, "feito no aplicativo do cliente", "desfeito", ""},
                      // A code paid at the till is told as the till took it, never as paid in the app.
                      ContingencySale{"QrCodePaidAtTheTillInCash", "50,00", true, "devolva ao cliente o pagamento em dinheiro",
                                      "aplicativo", ""},
                      ContingencySale{"QrCodePaidAtTheTillByCard", "CARTAO 22,90", true, "desfeito", "aplicativo", "DESFEITA"},
                      ContingencySale{"CashKilledAsTheDocumentIsIssued", "50,00", false, "", "", "", true},
                      ContingencySale{"CardKilledAsTheDocumentIsIssued", "CARTAO 22,90", false, "", "", "", true}),
    [](const ::testing::TestParamInfo<ContingencySale> &info) { return std::string(info.param.name); });

} // namespace
