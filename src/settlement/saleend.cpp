// The end of a stored counter sale at every door (saleend_p.h), and the papers of every order's
// end: each paper the desk has (saleend_desks.cpp), kept and marked for the sale whose end runs.
#include "saleend_p.h"
#include "settlement.h"

#include <order/orderentry.h>
#include <outside/pkg_hrk00001.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>
#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/tillfiles.h>

#include <QDebug>

#include <algorithm>
#include <exception>

namespace {

// The folder of the sale whose end runs: its papers are kept and marked there. The screen ends
// one sale at a time, on its own thread.
std::optional<QDir> &endingSale()
{
    static std::optional<QDir> folder;
    return folder;
}

StoredSaleEnd::StopPoint &stopPoint()
{
    static StoredSaleEnd::StopPoint point;
    return point;
}

// Set when the stop point stood for a stop: what a stop leaves stays for the next start.
bool &stoppedHere()
{
    static bool stopped = false;
    return stopped;
}

Variant packetOf(const ClientDataSet &dataset)
{
    return dataset.Active() ? Variant(dataset.Data()) : Variant();
}

// A paper that fails is logged and never keeps the next one (nor the sale's end) from going.
void guarded(const QString &step, const std::function<void()> &print)
{
    try {
        print();
    } catch (const EAbort &) {
        qWarning().noquote() << "paper" << step << "not printed: abandoned";
    } catch (const std::exception &error) {
        qWarning().noquote() << "paper" << step << "not printed:" << error.what();
    }
}

// The electronic receipt of the stored sale `saleKey` as the host prints it, from the document
// the payment screen issued; the sale's rows and payments are the kept ones.
SatReceiptRequest extractOf(const SaleState &s, const QString &saleKey)
{
    SatReceiptRequest request;
    request.savedSaleKey = saleKey;
    request.idAmbTrabNfce = s.params.stIDAMBTRABNFCE;
    request.stRecebAux2 = s.startup.stRecebAux2;
    request.cfeNumber = s.settlement.stRecebAux3;
    request.satSerial = s.settlement.stRecebAux16;
    request.tax0 = s.settlement.stRecebAux21;
    request.emissionDate = s.settlement.stRecebAux19;
    request.cdProdCouver = s.params.stCDPRODCOUVER;
    request.cdProdConsum = s.params.stCDPRODCONSUM;
    request.stSenhaPedido = s.settlement.stSenhaPedido;
    request.stRecebAux15 = s.settlement.stRecebAux15;
    request.tax2 = s.settlement.stRecebAux22;
    request.doRecebAux2 = s.figures.doRecebAux2;
    request.cdFilial = s.params.stCDFILIAL;
    request.cdCaixa = s.params.stCDCAIXA;
    return request;
}

// The extract's texts as its kept record names them; the sale's key is the record's NRSEQVENDA,
// as in every paper's record.
const std::pair<const char *, QString SatReceiptRequest::*> extractTexts[] = {
    {"NRSEQVENDA", &SatReceiptRequest::savedSaleKey},   {"IDAMBTRABNFCE", &SatReceiptRequest::idAmbTrabNfce},
    {"DSPASTADOCS", &SatReceiptRequest::stRecebAux2},   {"NRCFE", &SatReceiptRequest::cfeNumber},
    {"NRSERIESAT", &SatReceiptRequest::satSerial},      {"VRIMPOSTO1", &SatReceiptRequest::tax0},
    {"DTEMISSAO", &SatReceiptRequest::emissionDate},    {"CDPRODCOUVER", &SatReceiptRequest::cdProdCouver},
    {"CDPRODCONSUM", &SatReceiptRequest::cdProdConsum}, {"SENHAPEDIDO", &SatReceiptRequest::stSenhaPedido},
    {"SALDOFINAL", &SatReceiptRequest::stRecebAux15},   {"VRIMPOSTO2", &SatReceiptRequest::tax2},
    {"CDFILIAL", &SatReceiptRequest::cdFilial},         {"CDCAIXA", &SatReceiptRequest::cdCaixa},
};
const QString extractFigure = QStringLiteral("VRRECEBAUX2");

DataPacket extractRecord(const SatReceiptRequest &request)
{
    DataPacket record;
    QList<Variant> row;
    for (const auto &[name, text] : extractTexts) {
        record.fields << FieldDef{QString::fromLatin1(name), FieldType::Memo, 0};
        row << Variant(request.*text);
    }
    record.fields << FieldDef{extractFigure, FieldType::Double, 0};
    row << Variant(request.doRecebAux2);
    record.rows << row;
    return record;
}

SatReceiptRequest extractRequest(const DataPacket &record, const KeptPapers &kept)
{
    SatReceiptRequest request;
    for (const auto &[name, text] : extractTexts) {
        const Variant value = record.value(0, QString::fromLatin1(name));
        request.*text = value.isBlank() ? QString() : value.toString();
    }
    const Variant figure = record.value(0, extractFigure);
    request.doRecebAux2 = figure.isBlank() ? 0 : figure.toDouble();
    if (kept.sale.isPacket())
        request.cdsVenda = kept.sale.packet();
    if (kept.payments.isPacket())
        request.cdsMovCaixa = kept.payments.packet();
    return request;
}

} // namespace

void StoredSaleEnd::setStopPoint(StopPoint point)
{
    stopPoint() = std::move(point);
}

QDir StoredSaleEnd::folderOf(const QString &saleKey) const
{
    return QDir(SitePaths::resolve(m_context.state().params.stDSDIRCAD + QString::fromLatin1(TillFiles::HandedOverSales)
                                   + QStringLiteral("\\") + saleKey));
}

void StoredSaleEnd::endInFolder(const QDir &folder, const std::function<void()> &papers,
                                const std::function<void()> &freeScreen)
{
    stoppedHere() = false;
    endingSale() = folder;
    papers();
    endingSale().reset();
    if (freeScreen)
        freeScreen();
    if (!stoppedHere())
        dropEnded(folder);
}

// Renamed whole first, then emptied: a stop while the files go must not leave the papers' list
// without the marks that say they printed (the next start would print them again), nor a
// hand-over without its papers (it would be ended again). A folder so named is only removed.
void StoredSaleEnd::dropEnded(const QDir &folder)
{
    const QString ended = folder.path() + QString::fromLatin1(EndedSuffix);
    QDir(ended).removeRecursively();
    if (QDir().rename(folder.path(), ended)) {
        QDir(ended).removeRecursively();
        return;
    }
    qWarning().noquote() << "ended sale's folder" << folder.path() << "not renamed before its removal";
    // The hand-over first: what is left then keeps only papers whose marks say they printed.
    QFile::remove(folder.filePath(QString::fromLatin1(TillFiles::HandedOverSale)));
    KeptPapers::forget(folder);
    QDir(folder).removeRecursively();
}

bool StoredSaleEnd::isEnded(const QString &folderName)
{
    return folderName.endsWith(QString::fromLatin1(EndedSuffix));
}

void StoredSaleEnd::complete(const SoldSale &sold, const std::function<void()> &freeScreen)
{
    const auto handOver = [&] {
        try {
            m_context.order().VendeProduto(sold.savedSaleKey, sold.letter, sold.documentNumber);
        } catch (const EAbort &) {
        } catch (const std::exception &failure) {
            m_context.message(QString::fromLocal8Bit(failure.what()), Ravuvozozod::Error);
        }
    };
    if (sold.savedSaleKey.isEmpty()) {
        handOver();
        freeScreen();
        return;
    }
    endInFolder(folderOf(sold.savedSaleKey), handOver, freeScreen);
}

bool StoredSaleEnd::resumeKept(const QDir &folder)
{
    const std::optional<KeptPapers> kept = KeptPapers::load(folder);
    if (!kept)
        return false;
    // The card charge was the card program's to settle at the start, before the screen.
    endInFolder(folder, [&] { printKept(*kept, folder, false); }, {});
    return true;
}

void StoredSaleEnd::printPapers(const QString &NrSeqVenda, const QString &VendaRealizada, const QString &NrNaoFiscal,
                                bool receiptInHand)
{
    const KeptPapers kept = prepare(receiptInHand, NrSeqVenda, VendaRealizada, NrNaoFiscal);
    std::optional<QDir> folder = endingSale();
    QString error;
    if (folder && !kept.save(*folder, &error)) {
        qWarning().noquote() << "papers of sale" << NrSeqVenda << "not kept:" << error;
        folder.reset();
    }
    printKept(kept, folder, true);
    // Printed: the voucher the road made goes (a stop before this finds it with the sale again,
    // and the kept papers, which say whether it printed, are what the start trusts).
    if (kept.voucher.isPacket())
        SaleVoucher::discard(m_context);
}

KeptPapers StoredSaleEnd::prepare(bool receiptInHand, const QString &NrSeqVenda, const QString &VendaRealizada,
                                  const QString &NrNaoFiscal)
{
    SaleDatasets &data = m_context.data();
    KeptPapers kept;
    kept.tickets = packetOf(data.cdsImprimePedido);
    // Only a sale's end has a voucher: the one its road made, or the start handed over with it.
    if (const std::optional<QDir> &folder = endingSale()) {
        std::optional<DataPacket> voucher = SaleVoucher::handedOver(*folder);
        if (!voucher)
            voucher = SaleVoucher::pending(m_context);
        if (voucher)
            kept.voucher = Variant(*voucher);
    }
    const QList<EndPaper> papers =
        EndPapers::of(m_context.state(), EndPapers::ticketPrintersOf(kept.tickets), receiptInHand,
                      kept.voucher.isPacket() ? SaleVoucher::kindOf(kept.voucher.packet()) : QString());
    const auto isExtract = [](const EndPaper &paper) { return paper.step == QLatin1String(EndPaper::Extract); };
    // The record does not depend on the paper's kind: filled once, every paper of the print
    // service prints it. The extract's record is its document's values.
    DataPacket parameters;
    const auto ours = std::find_if_not(papers.cbegin(), papers.cend(), isExtract);
    if (ours != papers.cend()) {
        m_context.order().PreencheParamImpCupNF(ours->kind, NrNaoFiscal, VendaRealizada, NrSeqVenda, totalPaid());
        parameters = data.cdsParamImpCupNF.Data();
    }
    for (EndPaper paper : papers) {
        paper.parameters = isExtract(paper) ? extractRecord(extractOf(m_context.state(), NrSeqVenda)) : parameters;
        if (isExtract(paper))
            kept.payments = packetOf(data.cdsMovCaixa);
        kept.papers << paper;
    }
    // What no paper prints is not kept: the fiscal printer's desk keeps no sale rows.
    const auto any = [&kept](bool EndPaper::*part) {
        return std::any_of(kept.papers.cbegin(), kept.papers.cend(), [part](const EndPaper &p) { return p.*part; });
    };
    if (!any(&EndPaper::withTickets))
        kept.tickets = Variant();
    if (any(&EndPaper::withSale)) {
        kept.sale = packetOf(data.cdsVenda);
        kept.taxes = packetOf(data.cdsImpImposto);
    }
    kept.stVendeProdAux1 = m_context.state().settlement.stVendeProdAux1;
    return kept;
}

// What the counter's payments brought in: entries and card transactions.
double StoredSaleEnd::totalPaid()
{
    if (m_context.state().host.stModoVenda != SaleMode::Counter)
        return 0;
    ClientDataSet &payments = m_context.data().cdsMovCaixa;
    if (!payments.Active())
        return 0;
    payments.SetFilter([](const ClientDataSet &row) {
        const QString kind = row.FieldByName(QStringLiteral("IDTIPOMOVIVE")).AsString();
        return kind == QLatin1String("E") || kind == QLatin1String("T");
    });
    payments.SetFiltered(true);
    double total = 0;
    for (payments.First(); !payments.Eof(); payments.Next())
        total += payments.FieldByName(QStringLiteral("VRMOVIVEND")).AsFloat();
    payments.SetFiltered(false);
    payments.SetFilter({});
    return total;
}

namespace {

// The sale a paper is of, as its print record names it, for the cashier's words.
QString saleOf(const EndPaper &paper)
{
    const Variant key = paper.parameters.rows.isEmpty() ? Variant() : paper.parameters.value(0, QStringLiteral("NRSEQVENDA"));
    return key.isBlank() ? QString() : key.toString().trimmed();
}

} // namespace

void StoredSaleEnd::printKept(const KeptPapers &kept, const std::optional<QDir> &folder, bool cardSession)
{
    QStringList receipt, tickets, refusedSteps;
    QString sale;
    for (const EndPaper &paper : kept.papers) {
        if (folder && KeptPapers::done(*folder, paper.step))
            continue;
        if (stopPoint() && stopPoint()(paper.step)) {
            stoppedHere() = true;
            return;
        }
        QString refused;
        if (paper.step == QLatin1String(EndPaper::Voucher))
            // The voucher tells its own refusal, as its road always has.
            guarded(paper.step, [&] { printVoucher(kept.voucher.packet(), saleOf(paper)); });
        else
            guarded(paper.step, [&] { refused = print(kept, paper, cardSession); });
        if (!refused.isEmpty()) {
            refusedSteps << paper.step;
            // A receipt the tickets ride on (kept so by an earlier version) is both.
            if (!paper.withTickets || paper.withSale)
                receipt << refused;
            if (paper.withTickets)
                tickets << refused;
            sale = saleOf(paper);
        } else if (folder) {
            KeptPapers::markDone(*folder, paper.step);
        }
    }
    tellRefused(sale, receipt, tickets);
    // A refused paper is marked once the cashier was told of it: a stop before that prints it again.
    if (folder)
        for (const QString &step : refusedSteps)
            KeptPapers::markDone(*folder, step);
}

QString StoredSaleEnd::printExtract(const KeptPapers &kept, const EndPaper &paper)
{
    const HostResult printed = m_context.services().Imp_Extrato_SAT_Ger(extractRequest(paper.parameters, kept));
    if (!printed.ok)
        qWarning().noquote() << "Imp_Extrato_SAT_Ger:" << printed.failure;
    return printed.ok ? QString() : SitePaths::namedWithinSite(printed.failure);
}

QString StoredSaleEnd::print(const KeptPapers &kept, const EndPaper &paper, bool cardSession)
{
    if (paper.step == QLatin1String(EndPaper::Extract))
        return printExtract(kept, paper);
    const bool card = paper.card && cardSession;
    if (card)
        confirmCard();
    m_context.state().results.vaRetorno = Variant::array(10);
    NonFiscalPrintRequest request;
    request.flag = false;
    request.kind = paper.kind;
    request.tickets = paper.withTickets ? EndPapers::ticketsOf(kept.tickets, paper.printer) : Variant();
    request.sale = paper.withSale ? kept.sale : Variant();
    request.taxes = paper.withSale ? kept.taxes : Variant();
    request.parameters = paper.parameters;
    request.stVendeProdAux1 = kept.stVendeProdAux1;
    const HostResult printed = m_context.services().DisparaImpressaoNaoFiscal(request);
    if (!printed.ok)
        qWarning().noquote() << "non-fiscal print" << paper.kind << "failed:" << printed.failure;
    // The card receipt is the card program's text of the charge, which a till that stopped since
    // no longer has: the cashier has it reprinted there when the customer did not get it.
    if (paper.card && !cardSession)
        m_context.message(QStringLiteral("O comprovante do cartão da venda %1 não foi impresso: o sistema parou antes. "
                                         "Se o cliente não o recebeu, reimprima-o no programa do cartão.")
                              .arg(saleOf(paper)),
                          Ravuvozozod::Warning);
    if (card) {
        // The printer finishes the receipt before the card receipt follows it; a sale without a
        // card receipt does not wait, and the wait keeps the window painting.
        Clock::wait(1000);
        cardReceipt();
    }
    return printed.ok ? QString() : SitePaths::namedWithinSite(printed.failure);
}

// The sale ends either way; the cashier is told what did not come out, each paper by its own
// name, so that a person hands the customer the receipt or tells the kitchen, and only then.
void StoredSaleEnd::tellRefused(const QString &sale, const QStringList &receipt, const QStringList &tickets)
{
    if (receipt.isEmpty() && tickets.isEmpty())
        return;
    QStringList refusals = receipt + tickets;
    refusals.removeDuplicates();
    const QString what = tickets.isEmpty() ? QStringLiteral("o comprovante não saiu")
        : receipt.isEmpty()                ? QStringLiteral("o pedido de produção não saiu")
                                           : QStringLiteral("o comprovante e o pedido de produção não saíram");
    m_context.message(QStringLiteral("A venda %1 está gravada, mas %2 na impressora: %3.%4")
                          .arg(sale, what, refusals.join(QStringLiteral("; ")),
                               tickets.isEmpty() ? QString() : QStringLiteral(" Confira a impressora e avise a produção.")),
                      Ravuvozozod::Warning);
}

void StoredSaleEnd::confirmCard()
{
    const HostResult confirmed = m_context.devices().FinalizaTransTef({true});
    if (!confirmed.ok)
        qWarning().noquote() << "card transaction not confirmed:" << confirmed.failure;
}

void StoredSaleEnd::cardReceipt()
{
    const SaleState &state = m_context.state();
    TefReceiptRequest request;
    request.value2 = false;
    request.inQrCodeAux1 = state.fiscal.inQrCodeAux1;
    request.idTipoImpFis = state.params.inIDTIPOIMPFIS;
    request.idImprCupTefRed = state.params.stIDIMPRCUPTEFRED;
    request.fiscalFlag = QStringLiteral("N");
    request.port = state.params.stCDPORTIMPNF3;
    request.value8 = 0;
    request.value9 = 0;
    request.value10 = 0;
    request.paymentRows = m_context.data().cdsMovCaixa.RecordCount();
    request.idImprTef = state.params.stIDIMPRTEF;
    const HostResult printed = m_context.devices().ImprimeCupomTef(request, m_context.data().cdsUltTef);
    if (!printed.ok)
        qWarning().noquote() << "card receipt not printed:" << printed.failure;
}

void Settlement::printOrderPapers(const QString &NrSeqVenda, const QString &VendaRealizada, const QString &NrNaoFiscal)
{
    StoredSaleEnd(m_context).printPapers(NrSeqVenda, VendaRealizada, NrNaoFiscal);
}
