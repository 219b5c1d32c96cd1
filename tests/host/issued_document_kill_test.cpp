// The till killed (SIGKILL) at the instant its document is issued, on the NFC-e and SAT desks,
// paid in cash, by card and by a paid QR code: either at the stand-in's hold point, which holds
// right after the authority recorded the document and logged its answer, or at the instant the
// log line that says it was issued is written (the stand-in holds just before writing it): the
// authority's ledger already holds the document there. Whatever the instant, the start after it leaves
// the books whole (books.h): every document in the XML folder is on a standing sale or has its
// cancellation on file, and each cancelled sale has its cancellation there; no authorised number
// waits to be voided, no card charge stays pending, and the cashier gets at most one message,
// which never says the document was not issued.
#include "books.h"
#include "hostprogram.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

enum class Kill { AtTheHold, AtTheLogLine };

struct IssuedDocument
{
    const char *name;
    const char *till;
    const char *authority; // the hold file's word
    const char *payment;   // the keypad's answer to the payment screen; empty: the demo QR code, paid
    const char *document;  // how a message names the document
    Kill kill;
};

void PrintTo(const IssuedDocument &crash, std::ostream *out)
{
    *out << crash.name;
}

QString sourceScript(const char *name)
{
    return QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts/") + QString::fromLatin1(name);
}

class IssuedDocumentKill : public ::testing::TestWithParam<IssuedDocument>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        site = work.filePath(QStringLiteral("site"));
        ASSERT_TRUE(runHost({"--init-site", site, "--till", QString::fromLatin1(GetParam().till)}, work.path(), output))
            << output.toStdString();
    }

    QString sitePath(const char *relative) const { return QDir(site).filePath(QString::fromLatin1(relative)); }

    // A plate sold at the keypad's payment, or the demo QR code read (paid by card in the app).
    QString saleScript()
    {
        if (QByteArray(GetParam().payment).isEmpty())
            return sourceScript("venda-qrcode.txt");
        const QString path = work.filePath(QStringLiteral("venda.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\n"
                              "expect lblVrTotal 22,90\nanswer keypad ")
                   + GetParam().payment + "\nclick spbReceb\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
        return path;
    }

    // The line the host logs once the authority authorised the NFC-e or the SAT issued the CF-e.
    static bool issuedLogged(const QString &seen)
    {
        static const QRegularExpression issued(
            QStringLiteral("NFC-e \\d+: Autorizado o uso da NFC-e|SAT: CF-e \\d+ da venda \\S+ emitido"));
        return issued.match(seen).hasMatch();
    }

    // The authority's ledger, as the till would find it were it killed now.
    QString ledger() const
    {
        QFile file(sitePath("Dados/Autoridade/documentos.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs the sale and kills the host at the instant chosen; true when it was still running
    // there (the kill really happened at that instant, not after the host ended). Killed as the
    // log line is written, `ledgerThen` is the authority's ledger at that instant.
    bool killAtTheDocument(QString *ledgerThen = nullptr)
    {
        const bool afterTheLine = GetParam().kill == Kill::AtTheHold;
        QDir().mkpath(sitePath("Dados/Autoridade"));
        QFile file(sitePath("Dados/Autoridade/segura-documento.txt"));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(GetParam().authority) + (afterTheLine ? "" : " ANTES"));
        file.close();
        const auto reached = [](const QString &seen) {
            return seen.contains(QStringLiteral("parada até que segura-documento.txt seja apagado"));
        };
        QProcess host;
        host.setProcessEnvironment(hostEnvironment());
        host.setWorkingDirectory(work.path());
        host.setProcessChannelMode(QProcess::MergedChannels);
        host.start(hostProgram(), {"--site", site, "--script", saleScript()});
        QString seen;
        while (!reached(seen) && host.state() != QProcess::NotRunning) {
            host.waitForReadyRead(100);
            seen += QString::fromUtf8(host.readAll());
        }
        const bool killed = reached(seen) && host.state() != QProcess::NotRunning;
        if (ledgerThen)
            *ledgerThen = ledger();
        host.kill();
        host.waitForFinished();
        output += seen;
        // Held before its log line, the till never wrote it.
        EXPECT_TRUE(afterTheLine || !issuedLogged(seen)) << seen.toStdString();
        QFile::remove(sitePath("Dados/Autoridade/segura-documento.txt"));
        return killed;
    }

    bool restart()
    {
        output.clear();
        return runHost({"--site", site, "--script", sourceScript("caixa-livre.txt")}, work.path(), output);
    }

    // The documents (not their cancellations) the XML folder holds.
    QStringList documentsKept() const
    {
        QStringList kept;
        QDirIterator files(sitePath("Dados/XML_NFCe_Sat"), {QStringLiteral("*-nfce.xml"), QStringLiteral("CFe*.xml")},
                           QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString name = QFileInfo(files.next()).fileName();
            if (!name.startsWith(QLatin1String("CFeCanc")))
                kept << name;
        }
        return kept;
    }

    QStringList cardStates() const { return cardTransactionStates(site); }

    QStringList messages() const
    {
        QStringList told;
        for (const QString &line : output.split(QLatin1Char('\n')))
            if (line.contains(QStringLiteral("mensagem [")))
                told << line;
        return told;
    }

    QTemporaryDir work;
    QString site;
    QString output;
};

TEST_P(IssuedDocumentKill, EveryDocumentIsOnAStandingSaleOrCancelledOnFileAndNothingIsLeftPending)
{
    const Books::Opening opening = Books::openBooks(site);
    QString ledgerThen;
    ASSERT_TRUE(killAtTheDocument(&ledgerThen)) << output.toStdString();
    // The fault really happened: the document was issued and the till holds its XML.
    ASSERT_EQ(documentsKept().size(), 1) << output.toStdString();
    // The authority recorded the document before its answer reached the till: the ledger holds
    // it at the instant the till logs it issued.
    QString key = documentsKept().first();
    key.remove(QRegularExpression(QStringLiteral("^CFe|-nfce\\.xml$|\\.xml$")));
    EXPECT_TRUE(ledgerThen.contains(key)) << key.toStdString() << "\n" << ledgerThen.toStdString();

    ASSERT_TRUE(restart()) << output.toStdString();

    const QStringList books = Books::disagreements(opening, site);
    EXPECT_TRUE(books.isEmpty()) << books.join(QLatin1Char('\n')).toStdString() << "\n" << output.toStdString();
    EXPECT_EQ(siteBaseValue(site, QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P'")).toInt(), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    // Held there, the till had not recorded the document: the start tells what it did with it.
    // Killed at the log line, the till may have gone on to store the sale with it, and then the
    // start may find nothing to tell.
    const QStringList told = messages();
    if (GetParam().kill == Kill::AtTheHold) {
        ASSERT_EQ(told.size(), 1) << output.toStdString();
        EXPECT_TRUE(told.first().contains(QString::fromLatin1(GetParam().document))) << told.first().toStdString();
    }
    ASSERT_LE(told.size(), 1) << output.toStdString();
    for (const QString &message : told) {
        EXPECT_FALSE(message.contains(QStringLiteral("antes de emitir"))) << message.toStdString();
        EXPECT_FALSE(message.contains(QStringLiteral("antes de ser concluída"))) << message.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    NfceAndSat, IssuedDocumentKill,
    ::testing::Values(IssuedDocument{"NfceCashAtTheHold", "nfce", "NFCE", "50,00", "NFC-e 1 ", Kill::AtTheHold},
                      IssuedDocument{"NfceCardAtTheHold", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 ", Kill::AtTheHold},
                      IssuedDocument{"NfceQrCodeAtTheHold", "nfce", "NFCE", "", "NFC-e 1 ", Kill::AtTheHold},
                      IssuedDocument{"SatCashAtTheHold", "sat", "SAT", "50,00", "CF-e 000001", Kill::AtTheHold},
                      IssuedDocument{"SatCardAtTheHold", "sat", "SAT", "CARTAO 22,90", "CF-e 000001", Kill::AtTheHold},
                      IssuedDocument{"SatQrCodeAtTheHold", "sat", "SAT", "", "CF-e 000001", Kill::AtTheHold},
                      IssuedDocument{"NfceCashAtTheLogLine", "nfce", "NFCE", "50,00", "NFC-e 1 ", Kill::AtTheLogLine},
                      IssuedDocument{"NfceCardAtTheLogLine", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 ", Kill::AtTheLogLine},
                      IssuedDocument{"NfceQrCodeAtTheLogLine", "nfce", "NFCE", "", "NFC-e 1 ", Kill::AtTheLogLine},
                      IssuedDocument{"SatCashAtTheLogLine", "sat", "SAT", "50,00", "CF-e 000001", Kill::AtTheLogLine},
                      IssuedDocument{"SatCardAtTheLogLine", "sat", "SAT", "CARTAO 22,90", "CF-e 000001", Kill::AtTheLogLine},
                      IssuedDocument{"SatQrCodeAtTheLogLine", "sat", "SAT", "", "CF-e 000001", Kill::AtTheLogLine}),
    [](const ::testing::TestParamInfo<IssuedDocument> &info) { return std::string(info.param.name); });

} // namespace
