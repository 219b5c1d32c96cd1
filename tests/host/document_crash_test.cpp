// A till killed the instant its electronic document stands (the NFC-e authorised, the CF-e
// issued), before it recorded the document on its sale, on the NFC-e and SAT desks: the next
// start cancels the document with the sale, or finishes the stored SAT sale with its CF-e; an
// authority that refuses the cancellation keeps the sale aside until it answers.
#include "crashsite.h"
#include "hostprogram.h"

#include <QFileInfo>
#include <QMap>

namespace {

using namespace CrashSite;

// The till killed the instant its document stands: the stand-in authority has authorised the
// NFC-e (or the SAT has issued the CF-e) and holds there (Dados/Autoridade/segura-documento.txt),
// before the till recorded the document on its sale; paid in cash and by card. The next start
// finds the NFC-e at its authority, cancels it there and records the sale cancelled with it:
// no document stands for a sale the base does not hold with it, no authorised number waits to
// be voided, no card charge stays pending, and the cashier gets one message naming the document.
struct DocumentCrash
{
    const char *name;
    const char *till;
    const char *authority;   // the hold file's word
    const char *payment;     // the keypad's answer to the payment screen
    const char *document;    // how the message names the document
    const char *refusal = ""; // the authority's answer to the cancellation ("RECUSA", "TEMPO")
    // The recovery file the start that keeps the sale aside is killed before moving; empty: none.
    const char *stopBefore = "";
};

void PrintTo(const DocumentCrash &crash, std::ostream *out)
{
    *out << crash.name;
}

// One event of the authorities' ledger: kind, key, number, series, session, state.
struct LedgerDocument
{
    QString kind, key, number, state;
};

class DocumentCrashRecovery : public ::testing::TestWithParam<DocumentCrash>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        ASSERT_TRUE(site.init(GetParam().till)) << site.output.toStdString();
    }

    QString sitePath(const char *relative) const { return QDir(site.path).filePath(QString::fromLatin1(relative)); }

    void write(const char *relative, const QByteArray &text)
    {
        QDir().mkpath(QFileInfo(sitePath(relative)).absolutePath());
        QFile file(sitePath(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Sells 01001 and kills the host where the authority holds with the sale's document.
    void killAtTheDocument()
    {
        write("Dados/Autoridade/segura-documento.txt", GetParam().authority);
        const QString script = site.scriptOf(
            QStringLiteral("documento.txt"),
            QByteArray("wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\nexpect lblVrTotal 22,90\n"
                       "answer keypad ")
                + GetParam().payment + "\nclick spbReceb\nwait 3000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
        ASSERT_TRUE(site.killWhen(script, QStringLiteral("parada até que segura-documento.txt seja apagado")))
            << site.output.toStdString();
        ASSERT_TRUE(QFile::remove(sitePath("Dados/Autoridade/segura-documento.txt")));
        // The fault really happened: the document stands and the base does not hold it.
        ASSERT_EQ(standingDocuments().size(), 1) << site.output.toStdString();
        ASSERT_EQ(siteBaseValue(site.path, QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE NRACESSONFCE = '%1'")
                                               .arg(standingDocuments().first().key))
                      .toInt(),
                  0);
    }

    // The documents each key's last line of the ledger leaves standing.
    QList<LedgerDocument> standingDocuments() const
    {
        QFile ledger(sitePath("Dados/Autoridade/documentos.txt"));
        QList<LedgerDocument> documents;
        if (!ledger.open(QIODevice::ReadOnly))
            return documents;
        for (const QByteArray &raw : ledger.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(raw).split(QLatin1Char(';'));
            if (fields.size() < 6)
                continue;
            auto known = std::find_if(documents.begin(), documents.end(),
                                      [&](const LedgerDocument &d) { return d.key == fields.at(1); });
            if (known == documents.end())
                documents.append({fields.at(0), fields.at(1), fields.at(2), fields.at(5)});
            else
                known->state = fields.at(5);
        }
        documents.removeIf([](const LedgerDocument &d) { return d.state == QLatin1String("CANCELADA"); });
        return documents;
    }

    QStringList cardStates() const { return cardTransactionStates(site.path); }

    QStringList messages() const
    {
        QStringList told;
        for (const QString &line : site.output.split(QLatin1Char('\n'))) {
            if (line.contains(QStringLiteral("mensagem [")))
                told << line;
        }
        return told;
    }

    int count(const QString &sql) const { return siteBaseValue(site.path, sql).toInt(); }

    Site site;
};

TEST_P(DocumentCrashRecovery, TheDocumentIsCancelledWithTheSaleAndNothingStaysPendingOrFiledToBeVoided)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(standingDocuments().isEmpty()) << site.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRACESSONFCE = '%1'").arg(issued.key)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QString::fromLatin1(GetParam().document))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("cancelad"))) << told.first().toStdString();
    EXPECT_FALSE(told.first().contains(QStringLiteral("antes de emitir"))) << told.first().toStdString();
}

// The SAT desk stores its sale before the SAT issues its CF-e: killed there, the sale is stored
// with its payments, the customer's. The start finishes it as Receber does, never undoes it: the
// CF-e the SAT issued is recorded on it, its extract printed, its card charge confirmed, and the
// cashier is told so, once.
class StoredSatSaleCrash : public DocumentCrashRecovery
{
};

TEST_P(StoredSatSaleCrash, TheCfeTheSatIssuedIsRecordedOnTheStoredSaleWhichIsFinishedAndItsPlateReachesTheKitchen)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    ASSERT_EQ(standingDocuments().size(), 1) << site.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O' AND NRACESSONFCE = '%1'").arg(issued.key)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    EXPECT_FALSE(cardStates().contains(QStringLiteral("DESFEITA"))) << cardStates().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(printedPapers(site.path).contains(QStringLiteral("EXTRATO CF-e SAT No ") + issued.number))
        << printedPapers(site.path).toStdString();
    // The paid plate reached the kitchen, once.
    EXPECT_EQ(kitchenTickets(site.path).size(), 1) << kitchenTickets(site.path).join(QLatin1Char('\n')).toStdString();
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QString::fromLatin1(GetParam().document))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("concluída"))) << told.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sat, StoredSatSaleCrash,
                         ::testing::Values(DocumentCrash{"SatCash", "sat", "SAT", "50,00", "CF-e 000001"},
                                           DocumentCrash{"SatCard", "sat", "SAT", "CARTAO 22,90", "CF-e 000001"}),
                         [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

// The authority refuses the cancellation, or does not answer it: the NFC-e stands, and so does
// its sale, in the till's recovery files, to be asked again at the next start; its card charge
// is confirmed, the number is not filed to be voided, and the cashier is told so, once.
class DocumentCancellationRefused : public DocumentCrashRecovery
{
protected:
    // The authority refuses or leaves unanswered the cancellations ("RECUSA", "TEMPO"), or the
    // document was issued longer ago than its cancellation window ("PRAZO": its ledger line
    // says it was issued an hour before).
    void refuseCancellations()
    {
        if (QByteArray(GetParam().refusal) != "PRAZO") {
            write("Dados/Autoridade.txt", QByteArray(GetParam().authority) + "_CANCELAMENTO=" + GetParam().refusal + "\n");
            return;
        }
        QFile ledger(sitePath("Dados/Autoridade/documentos.txt"));
        ASSERT_TRUE(ledger.open(QIODevice::ReadOnly));
        QStringList lines = QString::fromUtf8(ledger.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ledger.close();
        for (QString &line : lines) {
            QStringList fields = line.split(QLatin1Char(';'));
            ASSERT_EQ(fields.size(), 7) << line.toStdString();
            fields[6] = QDateTime::fromString(fields.at(6), Qt::ISODate).addSecs(-3600).toString(Qt::ISODate);
            line = fields.join(QLatin1Char(';'));
        }
        write("Dados/Autoridade/documentos.txt", (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
};

TEST_P(DocumentCancellationRefused, TheSaleAndItsDocumentAreKeptAndTheCashierTold)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();
    refuseCancellations();

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    ASSERT_EQ(standingDocuments().size(), 1) << site.output.toStdString();
    EXPECT_EQ(standingDocuments().first().key, issued.key);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(QFile::exists(sitePath("VendasMantidas/NFCe-1/cdsVenda.cds")));
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QString::fromLatin1(GetParam().document))) << told.first().toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("mantida"))) << told.first().toStdString();
}

// The NFC-e the authority would not cancel is asked again at each start; a sale is made while
// the authority still refuses, and the start after that finds it answering: the NFC-e is
// cancelled there and its sale recorded cancelled with it, once, and the card charge
// confirmed while it stood is reversed; the sale made meanwhile stands.
TEST_P(DocumentCancellationRefused, AnNfceKeptIsCancelledAtALaterStartWhenTheAuthorityAnswers)
{
    if (QByteArray(GetParam().refusal) == "PRAZO")
        GTEST_SKIP() << "a window that passed does not come back";
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();
    refuseCancellations();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    const QString sale = site.scriptOf(QStringLiteral("outra.txt"),
                                       "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01002\nkey Enter\n"
                                       "expect lblVrTotal 24,90\nanswer keypad 24,90\nclick spbReceb\nwait 1000\n"
                                       "expect lblMensagemCaixa CAIXA LIVRE\n");
    QString output;
    ASSERT_TRUE(runHost({"--site", site.path, "--script", sale}, site.work.path(), output)) << output.toStdString();
    ASSERT_EQ(standingDocuments().size(), 2) << output.toStdString();
    ASSERT_TRUE(QFile::remove(sitePath("Dados/Autoridade.txt")));

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    const QList<LedgerDocument> standing = standingDocuments();
    ASSERT_EQ(standing.size(), 1) << site.output.toStdString();
    EXPECT_NE(standing.first().key, issued.key);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O' AND NRACESSONFCE = '%1'")
                        .arg(standing.first().key)),
              1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRACESSONFCE = '%1'").arg(issued.key)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(cardStates().contains(QStringLiteral("PENDENTE"))) << cardStates().join(QLatin1Char(',')).toStdString();
    if (QByteArray(GetParam().payment).startsWith("CARTAO")) {
        EXPECT_TRUE(cardStates().contains(QStringLiteral("ESTORNADA"))) << cardStates().join(QLatin1Char(',')).toStdString();
    }
    EXPECT_FALSE(QDir(sitePath("VendasMantidas/NFCe-1")).exists());
    const QStringList told = messages();
    ASSERT_EQ(told.size(), 1) << site.output.toStdString();
    EXPECT_TRUE(told.first().contains(QStringLiteral("A NFC-e 1 foi cancelada na autoridade"))) << told.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    NfceAndSat, DocumentCancellationRefused,
    ::testing::Values(DocumentCrash{"NfceRefused", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 ", "RECUSA"},
                      DocumentCrash{"NfceUnanswered", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO"},
                      DocumentCrash{"NfceWindowPassed", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 ", "PRAZO"}),
    [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

// The start that keeps the sale and its NFC-e aside is killed in the middle of moving its files:
// the sale is whole in one of the two places all the same, and the next start, the authority
// answering, cancels its NFC-e and records it cancelled, once, and leaves nothing of it behind.
class NfceKeptAsideStop : public DocumentCancellationRefused
{
};

TEST_P(NfceKeptAsideStop, TheNextStartCancelsItsNfceOnceAndLeavesNothingOfIt)
{
    ASSERT_NO_FATAL_FAILURE(killAtTheDocument());
    const LedgerDocument issued = standingDocuments().first();
    refuseCancellations();
    const QString file = QString::fromLatin1(GetParam().stopBefore);
    write("Dados/para-na-limpeza.txt", file.toUtf8());
    ASSERT_TRUE(site.killWhen(script("caixa-livre.txt"), QStringLiteral("parada antes de apagar ") + file))
        << site.output.toStdString();
    ASSERT_TRUE(QFile::remove(sitePath("Dados/para-na-limpeza.txt")));
    ASSERT_TRUE(QFile::remove(sitePath("Dados/Autoridade.txt")));

    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_TRUE(standingDocuments().isEmpty()) << site.output.toStdString();
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C' AND NRACESSONFCE = '%1'").arg(issued.key)), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM VENDA")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM INUTILIZANFCE")), 0);
    EXPECT_FALSE(QDir(sitePath("VendasMantidas/NFCe-1")).exists());
    EXPECT_EQ(saleLeftovers(site.path), QStringList());
    const QStringList told = messages();
    ASSERT_FALSE(told.isEmpty()) << site.output.toStdString();
    EXPECT_TRUE(told.last().contains(QStringLiteral("A NFC-e 1 foi cancelada na autoridade"))) << told.last().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Nfce, NfceKeptAsideStop,
    ::testing::Values(DocumentCrash{"BeforeTheJournal", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO", "cdsVenda.cds.jnl"},
                      DocumentCrash{"BeforeTheNote", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO", "cdsVenda.cds.nota"},
                      DocumentCrash{"BeforeTheSaleFile", "nfce", "NFCE", "50,00", "NFC-e 1 ", "TEMPO", "cdsVenda.cds"}),
    [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    NfceAndSat, DocumentCrashRecovery,
    ::testing::Values(DocumentCrash{"NfceCash", "nfce", "NFCE", "50,00", "NFC-e 1 "},
                      DocumentCrash{"NfceCard", "nfce", "NFCE", "CARTAO 22,90", "NFC-e 1 "}),
    [](const ::testing::TestParamInfo<DocumentCrash> &info) { return std::string(info.param.name); });

// A paid QR code on the SAT desk, the till killed once the SAT issued its CF-e, or as the SAT
// took the request, before it issued anything: the next start ends the stored sale as it ends
// every stored SAT sale, with its CF-e (the one the SAT issued, or one it issues now) recorded on
// it, so the cancellation by number finds it, its plate sent to the kitchen once, and says so.
struct QrCodeStop
{
    const char *name;
    const char *hold;    // what the stand-in SAT is told to hold at (segura-documento.txt)
    const char *killAt;  // what it says as it holds
};

void PrintTo(const QrCodeStop &c, std::ostream *out)
{
    *out << c.name;
}

class DocumentCrashRecoveryQrCode : public ::testing::TestWithParam<QrCodeStop>
{
};

TEST_P(DocumentCrashRecoveryQrCode, TheStoredSaleIsFinishedWithItsCfeAndItsPlateReachesTheKitchenOnce)
{
    Site site;
    ASSERT_TRUE(site.init("sat")) << site.output.toStdString();
    QDir(site.path).mkpath(QStringLiteral("Dados/Autoridade"));
    QFile hold(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade/segura-documento.txt")));
    ASSERT_TRUE(hold.open(QIODevice::WriteOnly));
    hold.write(GetParam().hold);
    hold.close();
    const QString script = site.scriptOf(
        QStringLiteral("qrcode.txt"),
        "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclick spbLerQrCode\n"
        "type <fil$0001,nvr$7701,ncd$31,clie$000002,cons$000101,nsu$884411,prods$(cdp$01001,qt$1,vr$22.90,impprod$s,"
        "TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$002,idtrec$2,vrt$22.90)>\nkey Enter\n"
        "expect lblMensagemCaixa CAIXA LIVRE\n");
    ASSERT_TRUE(site.killWhen(script, QString::fromUtf8(GetParam().killAt))) << site.output.toStdString();
    ASSERT_TRUE(hold.remove());
    ASSERT_EQ(site.value("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'O' AND COALESCE(NRACESSONFCE, '') = ''").toInt(), 1);
    ASSERT_TRUE(kitchenTickets(site.path).isEmpty());

    ASSERT_TRUE(site.restart()) << site.output.toStdString();
    ASSERT_TRUE(site.restart()) << site.output.toStdString();

    EXPECT_EQ(site.value("SELECT NRNOTAFISCALCE FROM VENDA WHERE IDSITUVENDA = 'O'").toString(), QStringLiteral("000001"));
    EXPECT_EQ(site.value("SELECT LENGTH(NRACESSONFCE) FROM VENDA WHERE IDSITUVENDA = 'O'").toInt(), 44);
    EXPECT_EQ(kitchenTickets(site.path).size(), 1) << kitchenTickets(site.path).join(QLatin1Char('\n')).toStdString();

    // F7 finds the sale by its CF-e's number, and cancels both.
    const QString cancel = site.scriptOf(QStringLiteral("cancela.txt"),
                                         "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nanswer keypad 1\nkey F7\n"
                                         "wait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    QString output;
    ASSERT_TRUE(runHost({"--site", site.path, "--script", cancel}, site.work.path(), output)) << output.toStdString();
    EXPECT_EQ(site.value("SELECT IDSITUVENDA FROM VENDA").toString(), QStringLiteral("C")) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sat, DocumentCrashRecoveryQrCode,
    ::testing::Values(QrCodeStop{"StoppedOnceTheSatIssuedItsCfe", "SAT", "parada até que segura-documento.txt seja apagado"},
                      QrCodeStop{"StoppedBeforeTheSatIssuedItsCfe", "SAT PEDIDO", "nada emitido; parada até que"}),
    [](const ::testing::TestParamInfo<QrCodeStop> &info) { return std::string(info.param.name); });

// The SAT issues the CF-e, but its answer's document carries neither the CF-e number nor the
// SAT's serial (Dados/Autoridade.txt "SAT_RETORNO=SEM_NUMERO"): the till reads both from the
// CF-e's key, on the typed-code sale and on the QR-code sale. The sale stands with its CF-e, its
// number is the CF-e's, and F7 finds it by that number and cancels both.
struct UnreadCfeNumber
{
    const char *name;
    const char *steps; // sells one 01001 and ends with the till free
};

void PrintTo(const UnreadCfeNumber &road, std::ostream *out)
{
    *out << road.name;
}

class CfeNumberFromTheKey : public ::testing::TestWithParam<UnreadCfeNumber>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
        ASSERT_TRUE(site.init("sat")) << site.output.toStdString();
    }
    Site site;
};

TEST_P(CfeNumberFromTheKey, TheSaleKeepsTheCfeNumberItsKeyCarriesAndF7FindsIt)
{
    QFile unread(QDir(site.path).filePath(QStringLiteral("Dados/Autoridade.txt")));
    ASSERT_TRUE(unread.open(QIODevice::WriteOnly));
    unread.write("SAT_RETORNO=SEM_NUMERO\n");
    unread.close();
    const QString sale = site.scriptOf(QStringLiteral("venda.txt"), GetParam().steps);
    QString output;
    ASSERT_TRUE(runHost({"--site", site.path, "--script", sale}, site.work.path(), output)) << output.toStdString();
    // The fault really was staged: the SAT's answer did not name the CF-e's number.
    ASSERT_TRUE(output.contains(QStringLiteral("SAT: CF-e 000001 respondido sem o número"))) << output.toStdString();

    EXPECT_EQ(site.value("SELECT COUNT(*) FROM VENDA").toInt(), 1) << output.toStdString();
    EXPECT_EQ(site.value("SELECT IDSITUVENDA FROM VENDA").toString(), QStringLiteral("O")) << output.toStdString();
    EXPECT_EQ(site.value("SELECT NRNOTAFISCALCE FROM VENDA").toString(), QStringLiteral("000001"));
    EXPECT_EQ(site.value("SELECT LENGTH(NRACESSONFCE) FROM VENDA").toInt(), 44);

    const QString cancel = site.scriptOf(QStringLiteral("cancela.txt"),
                                         "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nanswer keypad 1\nkey F7\n"
                                         "wait 1000\nexpect lblMensagemCaixa CAIXA LIVRE\n");
    ASSERT_TRUE(runHost({"--site", site.path, "--script", cancel}, site.work.path(), output)) << output.toStdString();
    EXPECT_EQ(site.value("SELECT IDSITUVENDA FROM VENDA").toString(), QStringLiteral("C")) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    TypedAndQrCode, CfeNumberFromTheKey,
    ::testing::Values(
        UnreadCfeNumber{"TypedCode", "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\ntype 01001\nkey Enter\n"
                                     "expect lblVrTotal 22,90\nanswer keypad 50,00\nclick spbReceb\nwait 3000\n"
                                     "expect lblMensagemCaixa CAIXA LIVRE\n"},
        UnreadCfeNumber{"QrCode", "wait-form\nexpect lblMensagemCaixa CAIXA LIVRE\nclick spbLerQrCode\n"
                                  "type <fil$0001,nvr$7701,ncd$31,clie$000002,cons$000101,nsu$884411,prods$(cdp$01001,"
                                  "qt$1,vr$22.90,impprod$s,TXPRODCOMVEN$,obs$(),promo$()),rec$(cdtrec$002,idtrec$2,"
                                  "vrt$22.90)>\nkey Enter\nexpect lblMensagemCaixa CAIXA LIVRE\n"}),
    [](const ::testing::TestParamInfo<UnreadCfeNumber> &info) { return std::string(info.param.name); });

} // namespace
