// Start-up recovery on the desks without a fiscal printer, on the site's base as the host's own
// packages reach it: a plate's save through the host (which notes beside the open sale's
// recovery file the desk's last sale key), the till stopping right after it, and the next
// start deciding from the base what became of the sale.
#include "hostbasefixture.h"

#include <host/devices/cardprogram.h>
#include <host/devices/cardterminal.h>
#include <host/partners/authorities.h>
#include <host/site/salesaving.h>
#include <host/site/saleservices.h>
#include <host/site/startuprecovery.h>

#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>

#include <support/sessioncut.h>

#include <QDir>
#include <QFile>

namespace {

const QDateTime opening(QDate(2024, 3, 5), QTime(6, 0));
const QDateTime plateLineAt(QDate(2024, 3, 5), QTime(12, 1, 2, 345));

// One plate of 22,90 paid in cash, as the screen hands a counter sale to the save.
struct Plate
{
    ClientDataSet venda{"cdsVenda"}, movCaixa{"cdsMovCaixa"}, vendaCancelada{"cdsVendaCancelada"},
        familias{"cdsFamiliaSaldo"}, emprestimos{"cdsEmprestimoFam"}, promoComb{"cdsItPromoComb"},
        devolucao{"cdsDevolucao"}, vazio{"cdsVazio"}, obs{"cdsObsItens"}, obsEst{"cdsObsItensEst"},
        cancelados{"cdsItensCancelados"}, fidelidade{"cdsExtConsFid"}, promoComanda{"cdsPromoComanda"};

    Plate()
    {
        const FieldType S = FieldType::String, D = FieldType::Double;
        DataPacket lines;
        lines.fields = {{"CDFILIAL", S, 4},   {"CDLOJA", S, 10},     {"CDPRODUTO", S, 10},
                        {"NMPRODUTO", S, 50}, {"QTPRODCOMVEN", D},   {"VRPRECCOMVEN", D},
                        {"VRDESCCOMVEN", D},  {"NRSEQ", S, 3},       {"CDOPERADOR", S, 12},
                        {"DTINCLUSAO", FieldType::DateTime, 0}};
        lines.rows = {{QString("0001"), QString("01"), QString("01001"), QString("Prato feito"), 1.0, 22.90, 0.0,
                       QString("001"), QString("0001"), plateLineAt}};
        EXPECT_TRUE(venda.SetData(lines));
        DataPacket cash;
        cash.fields = {{"CDTIPORECE", S, 3}, {"IDTIPORECE", S, 2}, {"IDTIPOMOVIVE", S, 1}, {"VRMOVIVEND", D}, {"VRTROCO", D}};
        cash.rows = {{QString("001"), QString("1"), QString("E"), 22.90, 0.0}};
        EXPECT_TRUE(movCaixa.SetData(cash));
        DataPacket nothing;
        nothing.fields = {{"X", S, 1}};
        for (ClientDataSet *empty : {&vendaCancelada, &familias, &emprestimos, &promoComb, &devolucao, &vazio, &obs,
                                     &obsEst, &cancelados, &fidelidade, &promoComanda})
            EXPECT_TRUE(empty->SetData(nothing));
    }

    // With the moment of the plate's line, as the screen hands it beside the datasets.
    ClosingDatasets closing()
    {
        return {venda, movCaixa, vendaCancelada, familias, emprestimos, promoComb, devolucao,
                vazio, obs, obsEst, cancelados, fidelidade, promoComanda, plateLineAt};
    }
};

class StartupRecoveryTest : public HostBaseTest
{
protected:
    // A desk without a fiscal printer issuing `document`: "N" NFC-e, "S" SAT, "E" plain receipts;
    // with `fiscalPrinter` "S", the fiscal-printer desk.
    void deskIssuing(const QString &document, const char *fiscalPrinter = "N")
    {
        m_document = document;
        DataPacket parameters;
        for (const char *name : {"CDFILIAL", "CDCAIXA", "CDEMPRESA", "CDCLIENTE", "DSDIRCAD", "UTILIZAIMPFIS",
                                 "SISTEMAQUBNFCE", "SISTEMAQUBSAT"})
            parameters.fields.append({QString::fromLatin1(name), FieldType::String, 20});
        parameters.fields.append({"DTABERCAIX", FieldType::DateTime, 0});
        parameters.rows.append({QString("0001"), QString("001"), QString("01"), QString("000001"), QString(),
                                QString::fromLatin1(fiscalPrinter),
                                QString(document == "N" ? "S" : "N"), QString(document == "S" ? "S" : "N"), opening});
        QString error;
        ASSERT_TRUE(CdsFile::save(QDir(base().siteFolder()).filePath("PARAMETROSQUB.CDS"), parameters, &error))
            << error.toStdString();
    }

    // The plate on the screen: its lines in the open sale's recovery file.
    void plateOnTheScreen()
    {
        QString error;
        ASSERT_TRUE(CdsFile::save(recoveryFile(), m_plate.venda.Data(), &error)) << error.toStdString();
    }

    // The plate's save as the screen asks for it; `number` the plain receipt's number it took.
    ClosingAnswer savePlate(const QString &number = {})
    {
        ClosingHeader header;
        header.cdFilial = "0001";
        header.cdCaixa = "001";
        header.cdLoja = "01";
        header.cdEmpresa = "01";
        header.dtAberCaix = opening;
        header.dtDataMovimento = opening;
        header.documentNumber = m_document == "N" ? QString("000%1").arg(++m_nfceNumbers) : number;
        header.stRecebAux9 = header.documentNumber;
        header.stRecebAux20 = m_document;
        header.stRecebAux24 = "1";
        header.idAmbTrabNfce = "2";
        header.sgEstadoFili = "SP";
        ClosingDatasets datasets = m_plate.closing();
        return StartupRecovery::SetConcluiFechamento(header, datasets);
    }

    // The host starts again: the operator's warnings are kept in `told`.
    StartupRecovery::Outcome restart()
    {
        told.clear();
        return StartupRecovery::recoverOpenReceipt([this](const QString &text) { told << text; });
    }

    void authority(const QByteArray &line)
    {
        QDir().mkpath(base().siteFolder() + "/Dados");
        QFile file(base().siteFolder() + "/Dados/Autoridade.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line);
    }

    QString situationOf(const QString &key)
    {
        const auto found = rows("SELECT IDSITUVENDA FROM VENDA WHERE NRSEQVENDA = :P_K", {{"P_K", key}});
        return found.isEmpty() ? QString() : found.first().first().toString().trimmed();
    }

    qint64 sales() { return rows("SELECT COUNT(*) FROM VENDA").first().first().toLongLong(); }
    QString recoveryFile() { return QDir(base().siteFolder()).filePath("cdsVenda.cds"); }
    QString keptSales() { return QDir(base().siteFolder()).filePath("VendasMantidas"); }

    // The plate stored on the SAT desk, its CF-e not asked for yet (the till stopped there): its key.
    void plateStoredOnTheSatDesk(QString *key)
    {
        deskIssuing("S");
        plateOnTheScreen();
        const ClosingAnswer saved = savePlate();
        ASSERT_FALSE(saved.savedSaleKey.isFailure()) << saved.failure.toStdString();
        *key = saved.savedSaleKey.toString();
    }

    // The approximate taxes the CF-e of sale `key` in the day's folder states; empty without one.
    QString cfeXmlTax(const QString &key)
    {
        const auto cfe = rows("SELECT NRACESSONFCE FROM VENDA WHERE NRSEQVENDA = :P_K", {{"P_K", key}});
        const QString cfeKey = cfe.isEmpty() ? QString() : cfe.first().first().toString().trimmed();
        QFile xml(Authorities::dayFolder("0001", "001", Clock::now().date()) + "CFe" + cfeKey + ".xml");
        if (cfeKey.isEmpty() || !xml.open(QIODevice::ReadOnly))
            return {};
        const QString text = QString::fromUtf8(xml.readAll());
        const qsizetype from = text.indexOf("<vCFeLei12741>") + 14;
        return text.mid(from, text.indexOf("</vCFeLei12741>") - from);
    }
    // What Receber gives the plate's CF-e: the federal estimate over its lines.
    QString receberTax()
    {
        return SaleServices::CalculoIcmsDFederal(TaxEstimateRequest{}, m_plate.venda).tax0.replace(',', '.');
    }

    QStringList told;

    Plate m_plate;

private:
    QString m_document;
    int m_nfceNumbers = 100;
};

// The till stopped right after the save. A sale of the NFC-e or SAT desk is sold with its
// document only. Stored without its CF-e (the till stopped before the SAT), it is the
// customer's, paid: the SAT is asked for its CF-e now, as Receber asks, and the sale stands with
// it; marked cancelled only when the SAT refuses it, and left as it is, for the next start, when
// the SAT does not answer. Stored with an NFC-e in contingency (the till stopped before undoing
// it), it is marked cancelled. The operator is told, once; with its document there is nothing
// to do.
TEST_P(StartupRecoveryTest, AStoredSaleStandsOnlyWithItsDocument)
{
    const struct
    {
        const char *name;
        const char *document;
        const char *authority;
        bool cfeRecorded;
        const char *situation;
        const char *toldHolds;
        bool filesKept = false;
    } cases[] = {
        {"SAT sale without its CF-e", "S", "", false, "O", "o CF-e 000001 dela foi emitido e a venda, concluída"},
        {"SAT sale whose CF-e the SAT refuses", "S", "SAT=RECUSA", false, "C", "O SAT recusou o CF-e da venda"},
        {"SAT sale, the SAT silent", "S", "SAT=TEMPO", false, "O", "o SAT não respondeu"},
        {"NFC-e in contingency", "N", "NFCE=TEMPO", false, "C", "foi emitida em contingência"},
        {"SAT sale with its CF-e", "S", "", true, "O", "nada a refazer"},
        {"authorised NFC-e", "N", "", false, "O", "nada a refazer"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        deskIssuing(QString::fromLatin1(c.document));
        authority(c.authority);
        plateOnTheScreen();
        const qint64 before = sales();
        const ClosingAnswer saved = savePlate();
        ASSERT_FALSE(saved.savedSaleKey.isFailure()) << saved.failure.toStdString();
        const QString key = saved.savedSaleKey.toString();
        if (c.cfeRecorded) {
            const SatAnswer sat = Authorities::SATOnline({"0001", "001", key, "N", "codigo", "", "", ""});
            ASSERT_TRUE(sat.accepted);
            ASSERT_FALSE(Authorities::AtualizaVendaSat({"0001", "001", key, "000001", "qr", sat.answer}).isFailure());
        }
        ASSERT_EQ(situationOf(key), "O");

        const StartupRecovery::Outcome outcome = restart();

        EXPECT_EQ(outcome.saleKey, key);
        EXPECT_EQ(situationOf(key), QString::fromLatin1(c.situation));
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.first().contains(QString::fromUtf8(c.toldHolds))) << told.first().toStdString();
        EXPECT_TRUE(told.first().contains(key)) << told.first().toStdString();
        EXPECT_EQ(told.first().contains("registrada como cancelada"), c.situation == std::string("C"))
            << told.first().toStdString();
        EXPECT_EQ(sales(), before + 1) << "the stopped sale is its stored sale alone";
        EXPECT_EQ(QFile::exists(recoveryFile()), c.filesKept);
        QFile::remove(recoveryFile());
        QDir(keptSales()).removeRecursively();
    }
}

// The CF-e the start has the SAT issue for a stored sale carries what Receber's carries: the
// approximate taxes Receber estimates over the sale's lines, and its XML in the day's folder.
TEST_P(StartupRecoveryTest, TheCfeTheStartIssuesCarriesTheApproximateTaxesReceberGivesIt)
{
    QString key;
    ASSERT_NO_FATAL_FAILURE(plateStoredOnTheSatDesk(&key));

    restart();

    EXPECT_EQ(cfeXmlTax(key).toStdString(), receberTax().toStdString());
}

// The CF-e the SAT issued before the till stopped, its copy in the till's folder lost with the
// stop: the start takes it back from the SAT, so the folder holds every CF-e standing on a sale.
TEST_P(StartupRecoveryTest, TheCfeTheSatIssuedBeforeTheStopIsInTheTillsFolderAfterTheStart)
{
    QString key;
    ASSERT_NO_FATAL_FAILURE(plateStoredOnTheSatDesk(&key));
    const SatAnswer sat = Authorities::SATOnline({"0001", "001", key, "N", "codigo", "", "", ""});
    ASSERT_TRUE(sat.accepted);
    const QString xml = Authorities::dayFolder("0001", "001", Clock::now().date()) + "CFe"
        + sat.answer.value("chaveConsulta").mid(3) + ".xml";
    ASSERT_TRUE(QFile::remove(xml));

    restart();

    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told.first().contains("concluída")) << told.first().toStdString();
    QFile kept(xml);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly)) << xml.toStdString();
    EXPECT_EQ(QString::fromUtf8(kept.readAll()), sat.answer.value("arqxmlnfce"));
}

// A SAT that does not answer the start leaves the stored sale without its CF-e: its files go
// aside, so the next sale, which writes the recovery file anew, does not take them, and a later
// start finishes it as Receber does: its CF-e issued and recorded on it, with the approximate
// taxes Receber gives it, and kept in the day's folder.
TEST_P(StartupRecoveryTest, AStoredSaleTheSatDidNotAnswerForIsFinishedByALaterStartAfterTheNextSale)
{
    deskIssuing("S");
    authority("SAT=TEMPO");
    plateOnTheScreen();
    const ClosingAnswer saved = savePlate();
    ASSERT_FALSE(saved.savedSaleKey.isFailure()) << saved.failure.toStdString();
    const QString key = saved.savedSaleKey.toString();
    restart();
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    ASSERT_TRUE(told.first().contains("será concluída no próximo início")) << told.first().toStdString();

    // The next sale, finished by its Receber with its CF-e: its lines take the recovery file.
    authority("");
    plateOnTheScreen();
    const ClosingAnswer next = savePlate();
    ASSERT_FALSE(next.savedSaleKey.isFailure()) << next.failure.toStdString();
    const SatAnswer nextCfe = Authorities::SATOnline({"0001", "001", next.savedSaleKey.toString(), "N", "codigo", "", "", ""});
    ASSERT_TRUE(nextCfe.accepted);
    ASSERT_FALSE(Authorities::AtualizaVendaSat({"0001", "001", next.savedSaleKey.toString(), "000001", "qr", nextCfe.answer})
                     .isFailure());
    ASSERT_TRUE(QFile::remove(recoveryFile()));

    restart();

    EXPECT_EQ(situationOf(key), "O");
    const auto cfe = rows("SELECT NRACESSONFCE FROM VENDA WHERE NRSEQVENDA = :P_K", {{"P_K", key}});
    ASSERT_FALSE(cfe.isEmpty());
    const QString cfeKey = cfe.first().first().toString().trimmed();
    ASSERT_FALSE(cfeKey.isEmpty()) << told.join(" | ").toStdString();
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    EXPECT_TRUE(told.first().contains(key) && told.first().contains("concluída")) << told.first().toStdString();
    EXPECT_EQ(cfeXmlTax(key).toStdString(), receberTax().toStdString());
    EXPECT_FALSE(QDir(keptSales()).exists() && !QDir(keptSales()).isEmpty());
}

// A save notes the sale beside its recovery file, by its file and the moment of its first line
// as the screen hands it, on every desk: the fiscal printer's too, whose coupon closes after the
// save, so that a start finding no coupon open still finds the stored sale whose end did not run.
TEST_P(StartupRecoveryTest, ASaveLeavesItsNoteOnEveryDesk)
{
    for (const char *fiscalPrinter : {"N", "S"}) {
        SCOPED_TRACE(fiscalPrinter);
        deskIssuing("E", fiscalPrinter);
        plateOnTheScreen();
        QFile::remove(CdsFile::noteName(recoveryFile()));

        savePlate();

        QFile note(CdsFile::noteName(recoveryFile()));
        ASSERT_TRUE(note.open(QIODevice::ReadOnly));
        EXPECT_TRUE(note.readAll().contains("\nprimeiralinha=2024-03-05T12:01:02.345\n"));
    }
}

// The server ends the host's session as the save asks the base for the desk's last sale key,
// the key its note needs, and the fresh session's second try too, then lets the save in: a sale saved without its note would be taken
// at the next start for one never saved and recorded again. The save fails, clearly, as a base
// that did not answer, with nothing stored; the till stopping with the plate on its screen, the
// next start records it once.
TEST_P(StartupRecoveryTest, ASaveWhoseNoteTheBaseDidNotAnswerForStoresNothingAndTheSaleIsRecordedOnce)
{
    if (GetParam() == DatabaseKind::SQLite)
        GTEST_SKIP() << "a SQLite session has no server to end it";
    deskIssuing("E");
    plateOnTheScreen();
    ClosingAnswer saved;

    const QString cutError = SessionCut::endWhoWaits(base().connectionString(), "LOCK TABLE VENDA IN ACCESS EXCLUSIVE MODE",
                                                     2, [&] { saved = savePlate(); });

    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    ASSERT_TRUE(saved.savedSaleKey.isFailure()) << saved.savedSaleKey.toString().toStdString();
    EXPECT_TRUE(baseDidNotAnswer(saved.savedSaleKey.failureKind()));
    EXPECT_FALSE(saved.failure.isEmpty());
    EXPECT_EQ(sales(), 0);
    EXPECT_TRUE(QFile::exists(recoveryFile()));

    restart();

    EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'").first().first().toLongLong(), 1);
    EXPECT_EQ(sales(), 1);
}

// A save the authority or the base refused: the settlement records the sale cancelled and
// leaves it on the screen, where a line is added and the sale's file written anew (as a
// change of its lines writes it), and the till stops. The sale is that record: the start
// makes no second one.
TEST_P(StartupRecoveryTest, ASaleRecordedCancelledAfterARefusedSaveIsNotRecordedAgainOnceALineFollows)
{
    for (const char *document : {"N", "E"}) {
        SCOPED_TRACE(document);
        deskIssuing(QString::fromLatin1(document));
        authority("NFCE=RECUSA\n");
        SaleSaving::setFailurePoint([](const QString &step) {
            return step == QLatin1String("VENDA") ? QStringLiteral("recusada pela base") : QString();
        });
        plateOnTheScreen();
        const qint64 before = sales();
        ASSERT_TRUE(savePlate().savedSaleKey.isFailure());
        SaleSaving::setFailurePoint({});
        authority("");
        CancelledSaleRecord record;
        record.cdsVenda = Plate().venda.Data();
        record.cdCaixa = "001";
        record.cdEmpresa = "01";
        record.dtDataMovimento = opening;
        record.stRecebAux20 = QString::fromLatin1(document);
        const CancellationAnswer recorded = StartupRecovery::IncluiVendaCan(record);
        ASSERT_FALSE(recorded.result.isFailure()) << recorded.result.toString().toStdString();
        DataPacket twoLines = Plate().venda.Data();
        QList<Variant> second = twoLines.rows.first();
        second[twoLines.fieldIndex("CDPRODUTO")] = QString("01002");
        second[twoLines.fieldIndex("NRSEQ")] = QString("002");
        second[twoLines.fieldIndex("DTINCLUSAO")] = QDateTime(QDate(2024, 3, 5), QTime(12, 3));
        twoLines.rows.append(second);
        QString error;
        ASSERT_TRUE(CdsFile::save(recoveryFile(), twoLines, &error)) << error.toStdString();

        restart();

        EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'").first().first().toLongLong(), sales());
        EXPECT_EQ(sales(), before + 1);
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.first().contains("já está registrada como cancelada")) << told.first().toStdString();
        EXPECT_FALSE(QFile::exists(recoveryFile()));
    }
}

// A save the base refused (it was down): the settlement records the sale cancelled, the base
// does not take that record either, and the record waits in the till's queue
// (RegistrosPendentes) to be written when the base answers; a line is added and the till stops.
// The start finds the sale's record in the queue by the number the sale took and makes no
// second one: when the queue is written the base holds one cancelled record of the sale. The
// save was refused by the base as it stored the sale, or before, when the base did not give the
// desk's last sale key.
TEST_P(StartupRecoveryTest, ASaleWhoseCancelledRecordWaitsInTheTillsQueueIsNotRecordedAgain)
{
    const struct
    {
        const char *name;
        const char *document;
        bool keyUnanswered;
    } cases[] = {
        {"NFC-e, the sale refused", "N", false},
        {"plain receipt, the sale refused", "E", false},
        {"NFC-e, no last key", "N", true},
        {"plain receipt, no last key", "E", true},
    };
    int nfceNumbersSeen = 0; // the fixture's NFC-e numbers run from 101
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString document = QString::fromLatin1(c.document);
        deskIssuing(document);
        authority("NFCE=RECUSA\n");
        SaleSaving::setFailurePoint([](const QString &step) {
            return step == QLatin1String("VENDA") ? QStringLiteral("o banco de dados não respondeu") : QString();
        });
        plateOnTheScreen();
        const qint64 before = sales();
        if (c.keyUnanswered)
            exec("ALTER TABLE VENDA RENAME TO VENDAFORA");
        const ClosingAnswer refused = savePlate(QStringLiteral("000077"));
        if (c.keyUnanswered)
            exec("ALTER TABLE VENDAFORA RENAME TO VENDA");
        ASSERT_TRUE(refused.savedSaleKey.isFailure());
        if (c.keyUnanswered) {
            EXPECT_TRUE(refused.failure.contains("consultar a última venda")) << refused.failure.toStdString();
        }
        SaleSaving::setFailurePoint({});
        authority("");
        // The settlement's record of the sale, kept in the queue as the till keeps one the base
        // did not take: one data-packet file a record, naming the record, desk and number.
        const QString number = document == "N" ? QString("%1").arg(++nfceNumbersSeen + 100, 6, 10, QChar('0'))
                                                : QString("000077");
        DataPacket kept;
        kept.fields = {{"REGISTRO", FieldType::String, 20}, {"CDCAIXA", FieldType::Memo, 0}, {"DOCUMENTO", FieldType::Memo, 0}};
        kept.rows = {{QString("IncluiVendaCan"), QString("001"), number}};
        const QString queue = QDir(base().siteFolder()).filePath("RegistrosPendentes");
        QDir().mkpath(queue);
        QString error;
        ASSERT_TRUE(CdsFile::save(QDir(queue).filePath("Cancelamento-20240305-121000000-0001.cds"), kept, &error))
            << error.toStdString();
        DataPacket twoLines = Plate().venda.Data();
        QList<Variant> second = twoLines.rows.first();
        second[twoLines.fieldIndex("CDPRODUTO")] = QString("01002");
        second[twoLines.fieldIndex("NRSEQ")] = QString("002");
        second[twoLines.fieldIndex("DTINCLUSAO")] = QDateTime(QDate(2024, 3, 5), QTime(12, 3));
        twoLines.rows.append(second);
        ASSERT_TRUE(CdsFile::save(recoveryFile(), twoLines, &error)) << error.toStdString();

        restart();

        EXPECT_EQ(sales(), before) << "the start recorded the sale a second time";
        EXPECT_EQ(QDir(queue).entryList({"*.cds"}, QDir::Files).size(), 1);
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        EXPECT_TRUE(told.first().contains("guardado neste caixa")) << told.first().toStdString();
        EXPECT_FALSE(QFile::exists(recoveryFile()));
        QDir(queue).removeRecursively();
    }
}

// Three card charges left unsettled, and a card program that never takes a request up, or takes
// it and never answers: the start waits for it once, never once a charge (5 s for a request to be
// taken up, and then at most the 60-s answer limit), keeps the three charges pending in
// Dados/TefPendentes.txt for the next start, and tells the operator once, naming them and the
// reason once.
TEST_P(StartupRecoveryTest, AStuckCardProgramCostsTheStartOneBoundedWaitAndItsChargesStayPending)
{
    const struct
    {
        const char *name;
        const char *mode;
        int boundMs; // one request's wait
        const char *reason;
    } cases[] = {
        {"never takes a request up", "NAO_PEGA", 5000, "o programa de cartões não está em execução"},
        {"never answers", "NAO_RESPONDE", 5000 + 60000, "o programa de cartões não respondeu"},
    };
    const QStringList charges{"000101", "000102", "000103"};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        deskIssuing("E");
        QDir().mkpath(base().siteFolder() + "/Dados");
        for (const auto &[name, text] : {std::pair{"Dados/CartaoChart.txt", QByteArray(c.mode)},
                                         std::pair{"Dados/TefPendentes.txt", charges.join('\n').toUtf8() + '\n'}}) {
            QFile file(base().siteFolder() + "/" + name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        CardProgram program{false};
        int waitedMs = 0;
        Clock::setSleeper([&](int milliseconds) {
            waitedMs += milliseconds;
            program.serveOnce();
        });

        restart();
        Clock::setSleeper({});

        EXPECT_GT(waitedMs, 0) << "the card program was asked";
        EXPECT_LE(waitedMs, c.boundMs);
        EXPECT_EQ(CardTerminal::unsettledCharges(), charges);
        ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
        // The reason is said once, not repeated in other words.
        EXPECT_EQ(told.first().count(QString::fromUtf8(c.reason)), 1) << told.first().toStdString();
        EXPECT_EQ(told.first().count("programa de cartões"), 1) << told.first().toStdString();
        for (const QString &nsu : charges)
            EXPECT_TRUE(told.first().contains(nsu)) << told.first().toStdString();
    }
}

VENDACONS_DATABASE_KINDS(StartupRecoveryTest);

} // namespace
