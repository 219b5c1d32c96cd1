// Promotion combos and prizes: the prizes of a buy-and-win campaign as lines, the prize value
// taken off a combo component, the promotion observations of a new line, the combo price, and
// the tagging of the sale's rows with their promotion before settlement.
#include "itemkinds_p.h"

#include "orderentry.h"

#include <sale/codes.h>
#include <sale/saledatasets.h>
#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/serverseams.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>

#include <outside/consiste.h>
#include <outside/qub_movrela.h>
#include <runtime/abort.h>

#include <QDebug>

#include <exception>

using Qub_movrela::Trunc2;

namespace {

// Gives an empty string when the dataset has no such field, so callers read optional fields
// without checking for them first.
QString text(const ClientDataSet &dataset, const char *field)
{
    const Field f = dataset.FindField(QString::fromLatin1(field));
    return f.IsValid() ? f.AsString() : QString();
}

// Gives 0.0 when the field is missing, so an absent QTPRODVEND counts as a zero quantity in
// AjustaPrecoCombo and its component never qualifies.
double number(const ClientDataSet &dataset, const char *field)
{
    const Field f = dataset.FindField(QString::fromLatin1(field));
    return f.IsValid() ? f.AsFloat() : 0.0;
}

// Creates an empty in-memory dataset when it is not active, so the Locate and Append calls that
// follow have a dataset to work on.
void ensureOpen(ClientDataSet &dataset)
{
    if (!dataset.Active())
        dataset.CreateDataSet();
}

// Rows of `dataset` passing `keep`, by record number, so that the loop may register lines.
QList<int> rowsWhere(ClientDataSet &dataset, const std::function<bool(const ClientDataSet &)> &keep)
{
    // An inactive dataset yields no rows. Otherwise the scan leaves the cursor at Eof, so each
    // caller positions it again with SetRecNo before reading a row.
    QList<int> rows;
    if (!dataset.Active())
        return rows;
    for (dataset.First(); !dataset.Eof(); dataset.Next())
        if (keep(dataset))
            rows.append(dataset.RecNo());
    return rows;
}

// Deletes the rows of `dataset` whose NRSEQ is `NRSEQ`.
void deleteRowsOf(ClientDataSet &dataset, const QString &NRSEQ)
{
    if (!dataset.Active())
        return;
    // Delete leaves the cursor on the following record, so Next is called only when a row is kept.
    // Calling Next after a delete would skip the row that moved into place.
    dataset.First();
    while (!dataset.Eof()) {
        if (text(dataset, "NRSEQ") == NRSEQ)
            dataset.Delete();
        else
            dataset.Next();
    }
}

} // namespace

// ---- the combo price ---------------------------------------------------------------------------

double OrderEntry::RetornaPrecoCombo()
{
    // Sums, over the combo's components, (unit price + client price) × quantity − discount +
    // addition. For example, 10 and 2 at quantity 3, with 1 of discount and 0.5 of addition, give
    // 35.5. An inactive or empty dataset gives 0.
    ClientDataSet &components = m_context.data().cdsItPromoCombAux;
    if (!components.Active())
        return 0;
    // Summed untruncated, in extended precision.
    long double total = 0;
    for (components.First(); !components.Eof(); components.Next()) {
        // The first operand is cast to long double, so the whole row is computed in extended
        // precision before it is added to the total.
        total += ((long double)number(components, "VRUNVENDAEST") + number(components, "VRPRECOCLIE"))
                     * number(components, "QTPRODVEND")
                 - number(components, "VRDESCONTO") + number(components, "VRACRESCIMO");
    }
    return double(total);
}

// ---- the prize value off one combo component ---------------------------------------------------

void OrderEntry::AjustaPrecoCombo(const QString &CDPRODUTO)
{
    // The prize value in doComboAux1 is divided by a component's quantity and taken off its unit
    // price. For example, prizes of 5 on a component of quantity 2 take Trunc2(2.5) off each unit,
    // so 4.00 becomes Trunc2(1.50).
    ClientDataSet &components = m_context.data().cdsItPromoCombAux;
    const double prizes = m_context.state().totals.doComboAux1;
    if (!components.Active() || components.IsEmpty())
        return;
    // A component of no quantity has no share to take: it never qualifies.
    auto share = [&components, prizes]() { return Trunc2(prizes / number(components, "QTPRODVEND")); };
    auto qualifies = [&]() {
        // The quantity test comes first, and && skips share() when it fails, so no division by
        // zero happens. A share not below the unit price also disqualifies the component, so a
        // price is never cut to zero or below by this path.
        return number(components, "QTPRODVEND") > 0 && share() < Trunc2(number(components, "VRUNVENDAEST"));
    };
    // The requested product is preferred. If it is absent or does not qualify, the first
    // qualifying component in dataset order is taken instead.
    bool chosen = components.Locate(QStringLiteral("CDPRODUTO"), CDPRODUTO) && qualifies();
    if (!chosen) {
        for (components.First(); !components.Eof(); components.Next()) {
            if (qualifies()) {
                chosen = true;
                break;
            }
        }
    }
    // With no qualifying component the dataset is left unchanged.
    if (!chosen)
        return;
    // The cursor still rests on the chosen row, either from Locate or from the break in the loop,
    // so these values belong to that component.
    const double price = number(components, "VRUNVENDAEST");
    const double cut = share();
    components.Edit();
    components.FieldByName(QStringLiteral("VRUNVENDAEST")).SetAsFloat(Trunc2(price - cut));
    components.Post();
}

// ---- promotion observations of a new line ----------------------------------------------------------

void OrderEntry::TrataObsPromo(const QString &NRSEQ)
{
    // Copies the chosen promotion observations of the line NRSEQ into cdsObsItens, under the
    // current line number stNRSEQ rather than under NRSEQ.
    SaleDatasets &data = m_context.data();
    ClientDataSet &chosen = data.cdsItPromoObs;
    if (!chosen.Active())
        return;
    ClientDataSet &lines = data.cdsObsItens;
    ensureOpen(lines);
    const QString line = m_context.state().road.stNRSEQ;
    // Rows are matched both by NRSEQ as given and by its Consiste::Ajusta form with width 3, so
    // either spelling of the sequence finds them.
    const QString key = Consiste::Ajusta(NRSEQ, 3);
    const QList<int> rows = rowsWhere(chosen, [&key, &NRSEQ](const ClientDataSet &row) {
        const QString rowKey = text(row, "NRSEQ");
        return rowKey == key || rowKey == NRSEQ;
    });
    ClientDataSet &control = data.cdsControlPromoObs;
    for (int recNo : rows) {
        chosen.SetRecNo(recNo);
        const Variant keys(QList<Variant>{line, text(chosen, "CDPRODUTO"), text(chosen, "CDGRPOCOR"),
                                          text(chosen, "CDOCORR")});
        // A case-insensitive match on all four keys skips observations the line already has, so a
        // repeated call adds no duplicates.
        if (lines.Locate(QStringLiteral("NRSEQ;CDPRODUTO;CDGRPOCOR;CDOCORR"), keys, loCaseInsensitive))
            continue;
        lines.Append();
        lines.FieldByName(QStringLiteral("NRSEQ")).SetAsString(line);
        lines.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(text(chosen, "CDPRODUTO"));
        lines.FieldByName(QStringLiteral("CDGRPOCOR")).SetAsString(text(chosen, "CDGRPOCOR"));
        lines.FieldByName(QStringLiteral("CDOCORR")).SetAsString(text(chosen, "CDOCORR"));
        lines.FieldByName(QStringLiteral("DSOCORR"))
            .SetAsString(m_context.server().lookupsTills.getDsOcorr(text(chosen, "CDGRPOCOR"), text(chosen, "CDOCORR")));
        lines.FieldByName(QStringLiteral("NRCOMANDA")).SetAsString(QString());
        // CDPRODOBS is filled only when the control dataset is open and holds this CDOCORR;
        // otherwise the field is not set.
        if (control.Active() && control.Locate(QStringLiteral("CDOCORR"), text(chosen, "CDOCORR")))
            lines.FieldByName(QStringLiteral("CDPRODOBS")).SetAsString(text(control, "CDPRODUTO"));
        lines.Post();
    }
}

// ---- prizes --------------------------------------------------------------------------------------

void OrderEntry::AdicionaPremio()
{
    PrizeRegistration(m_context).run();
}

// Whether the loop ends normally or by an Abort inside prize(), the OnExit guard empties the prize
// datasets.
void PrizeRegistration::run()
{
    // The prize datasets live until here, whatever ends the loop.
    OnExit closing([this] { clearPrizes(); });
    ClientDataSet &prizes = m_context.data().cdsPremio;
    if (!prizes.Active() || prizes.IsEmpty())
        return;
    // With the index on NRSEQ, record numbers follow NRSEQ order, so prizes are registered in that
    // order.
    if (prizes.HasField(QStringLiteral("NRSEQ")))
        prizes.SetIndexFieldNames(QStringLiteral("NRSEQ"));
    // The count is taken once, and each pass positions the cursor by record number instead of
    // using Next.
    const int count = prizes.RecordCount();
    for (int recNo = 1; recNo <= count; ++recNo) {
        prizes.SetRecNo(recNo);
        prize();
    }
}

// ValidaProduto_Codigo fills the m_ product members that productArgs uses. A refusal clears
// boDigitacaoAux1 and aborts the whole run. Type "3" is a combo: IDIMPPRODUTO "1" gives a single
// header line, and any other value gives one line per component.
void PrizeRegistration::prize()
{
    ClientDataSet &prizes = m_context.data().cdsPremio;
    const QString code = text(prizes, "CDPRODUTO");
    m_context.setCaption(FormName::lblBuffer, code);
    QString printKind, composition, promoEnd, promoStart;
    bool fromLabel = false;
    if (!m_context.order().ValidaProduto_Codigo(m_code, m_name, m_tree, m_family, m_weighed, m_unit, m_tare,
                                                printKind, composition, promoEnd, promoStart, code, fromLabel)) {
        m_context.state().busy.boDigitacaoAux1 = false;
        Abort();
    }
    const ItemKinds::ProductionPrinter printer = ItemKinds::printerOf(m_context, m_code);
    if (text(prizes, "IDTIPOCOMPPROD") == QLatin1String("3")) {
        const QString group = ItemKinds::nextComboGroup(m_context);
        // Without a combo group the prize cannot be grouped, so the run stops.
        if (group.isEmpty())
            Abort();
        if (text(prizes, "IDIMPPRODUTO") == QLatin1String("1"))
            comboHeader(group, printer);
        else
            ownLineComponents(group, printer);
    } else {
        simplePrize(printer);
    }
}

// Reads stNRSEQ without changing it. For example, "7" gives Consiste::Ajusta("8", 3), and an empty
// or non-numeric value gives Consiste::Ajusta("1", 3) because toInt returns 0.
QString PrizeRegistration::nextLineNumber() const
{
    const QString &last = m_context.state().road.stNRSEQ;
    return Consiste::Ajusta(QString::number(last.toInt() + 1), 3);
}

// Fills the fields shared by every prize line from the validated product and the current prize
// row. The price fields are left to the callers, and CDPRODPROMOCAO starts as the product's own
// code.
PreenchePedidoArgs PrizeRegistration::productArgs(const ItemKinds::ProductionPrinter &printer) const
{
    const ClientDataSet &prizes = m_context.data().cdsPremio;
    PreenchePedidoArgs args;
    args.CDPRODUTO = m_code;
    args.CDPRODPROMOCAO = m_code;
    args.CDARVPROD = m_tree;
    args.NMPRODUTO = m_name;
    args.CDFAMILISALD = m_family;
    args.IDPESAPROD = m_weighed;
    args.QTPRODCOMVEN = text(prizes, "QTPRODCOMVEN");
    args.SGUNIDADE = m_unit;
    args.QTTARAPROD = m_tare.toDouble();
    args.validaServico = true;
    args.CDPORIMPPROD = printer.port;
    args.IDIMPCANITEM = printer.cancelMark;
    args.CDCAMPCOMPGANHE = text(prizes, "CDCAMPANHA");
    args.DTINIVGCAMPCG = text(prizes, "DTINIVGCAMP");
    args.IDIMPPRGRPROMO = QStringLiteral("N");
    return args;
}

// Success is judged by lastItemRegistered after PreenchePedido, not by any value PreenchePedido
// returns.
bool PrizeRegistration::registerLine(const PreenchePedidoArgs &args)
{
    m_context.order().PreenchePedido(args);
    return m_context.order().lastItemRegistered();
}

// One header line at one cent; its components travel with the sale under the header's number.
void PrizeRegistration::comboHeader(const QString &group, const ItemKinds::ProductionPrinter &printer)
{
    // The prize's own NRSEQ selects its rows in cdsPremioComb and cdsPremioObs. Those rows are
    // stored under the header line number the sale will give the header.
    SaleDatasets &data = m_context.data();
    const QString prizeKey = text(data.cdsPremio, "NRSEQ");
    const QString header = nextLineNumber();
    m_context.state().road.stNrSeqObs = header;
    ClientDataSet &components = data.cdsPremioComb;
    ClientDataSet &kept = data.cdsItPromoComb;
    ensureOpen(kept);
    for (int recNo : rowsWhere(components, [&](const ClientDataSet &r) { return text(r, "NRSEQ") == prizeKey; })) {
        components.SetRecNo(recNo);
        kept.Append();
        kept.FieldByName(QStringLiteral("NRSEQ")).SetAsString(header);
        kept.FieldByName(QStringLiteral("NRSEQORIG")).SetAsString(text(components, "NRSEQIT"));
        // Only fields present in both datasets are copied, and each is copied as a string.
        for (const char *name : {"CDPRODUTO", "NMPRODUTO", "CDARVPROD", "CDFILIAL", "CDGRUPROMOC", "CDPRODVENDA",
                                 "VRUNVENDAEST", "VRPRECOCLIE", "CDFAMILISALD", "IDPESAPROD", "SGUNIDADE",
                                 "QTTARAPROD", "VRACRESCIMO", "VRDESCONTO", "QTPRODVEND", "VRDESITVENDAEST",
                                 "TXPRODCOMVENEST", "DSOBSPEDDIGEST", "IDIMPGRPROMO"}) {
            const Field from = components.FindField(QString::fromLatin1(name));
            Field to = kept.FindField(QString::fromLatin1(name));
            if (from.IsValid() && to.IsValid())
                to.SetAsString(from.AsString());
        }
        kept.Post();
    }
    ClientDataSet &observations = data.cdsPremioObs;
    ClientDataSet &pending = data.cdsObsItensEst;
    ensureOpen(pending);
    for (int recNo : rowsWhere(observations, [&](const ClientDataSet &r) { return text(r, "NRSEQ") == prizeKey; })) {
        observations.SetRecNo(recNo);
        // NRSEQORIG is part of the key here, so the same observation on two different components
        // is kept twice.
        const Variant keys(QList<Variant>{header, text(observations, "CDPRODUTO"), text(observations, "CDGRPOCOR"),
                                          text(observations, "CDOCORR"), text(observations, "NRSEQIT")});
        if (pending.Locate(QStringLiteral("NRSEQ;CDPRODUTO;CDGRPOCOR;CDOCORR;NRSEQORIG"), keys, loCaseInsensitive))
            continue;
        pending.Append();
        pending.FieldByName(QStringLiteral("NRSEQ")).SetAsString(header);
        pending.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(text(observations, "CDPRODUTO"));
        pending.FieldByName(QStringLiteral("CDGRPOCOR")).SetAsString(text(observations, "CDGRPOCOR"));
        pending.FieldByName(QStringLiteral("CDOCORR")).SetAsString(text(observations, "CDOCORR"));
        pending.FieldByName(QStringLiteral("NRSEQORIG")).SetAsString(text(observations, "NRSEQIT"));
        pending.Post();
    }
    PreenchePedidoArgs args = productArgs(printer);
    // The header is priced at one cent, written with a decimal comma, with zero discount, addition
    // and client price. IDPROMOCAO "S" marks it as the promotion line.
    args.VRPRECO = QStringLiteral("0,01");
    args.VRDESCONTO = QStringLiteral("0");
    args.VRACRESCIMO = QStringLiteral("0");
    args.VRPRECOCLIE = QStringLiteral("0");
    args.IDPROMOCAO = QStringLiteral("S");
    args.NRSEQPRODCOM = group;
    // Components and observations stored under a number no line took would hang under the
    // next line registered.
    if (!registerLine(args)) {
        deleteRowsOf(kept, header);
        deleteRowsOf(pending, header);
    }
}

// Each component a line of its own at its own price, with its observations.
void PrizeRegistration::ownLineComponents(const QString &group, const ItemKinds::ProductionPrinter &printer)
{
    // All components share the combo group, but each takes its own line number, which is also
    // stored as stNrSeqObs.
    SaleDatasets &data = m_context.data();
    const QString prizeKey = text(data.cdsPremio, "NRSEQ");
    ClientDataSet &components = data.cdsPremioComb;
    ClientDataSet &observations = data.cdsPremioObs;
    ClientDataSet &lines = data.cdsObsItens;
    ensureOpen(lines);
    for (int recNo : rowsWhere(components, [&](const ClientDataSet &r) { return text(r, "NRSEQ") == prizeKey; })) {
        components.SetRecNo(recNo);
        const QString line = nextLineNumber();
        m_context.state().road.stNrSeqObs = line;
        const QString component = text(components, "NRSEQIT");
        // Observations are matched on both the prize's NRSEQ and the component's NRSEQIT, so each
        // line receives only its own component's observations.
        for (int obs : rowsWhere(observations, [&](const ClientDataSet &r) {
                 return text(r, "NRSEQ") == prizeKey && text(r, "NRSEQIT") == component;
             })) {
            observations.SetRecNo(obs);
            const Variant keys(QList<Variant>{line, text(observations, "CDPRODUTO"), text(observations, "CDGRPOCOR"),
                                              text(observations, "CDOCORR")});
            if (lines.Locate(QStringLiteral("NRSEQ;CDPRODUTO;CDGRPOCOR;CDOCORR"), keys, loCaseInsensitive))
                continue;
            lines.Append();
            lines.FieldByName(QStringLiteral("NRSEQ")).SetAsString(line);
            lines.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(text(observations, "CDPRODUTO"));
            lines.FieldByName(QStringLiteral("CDGRPOCOR")).SetAsString(text(observations, "CDGRPOCOR"));
            lines.FieldByName(QStringLiteral("CDOCORR")).SetAsString(text(observations, "CDOCORR"));
            lines.FieldByName(QStringLiteral("DSOCORR"))
                .SetAsString(m_context.server().lookupsTills.getDsOcorr(text(observations, "CDGRPOCOR"), text(observations, "CDOCORR")));
            // CDPRODOBS comes from the observation row itself, unlike TrataObsPromo, which takes
            // it from cdsControlPromoObs.
            lines.FieldByName(QStringLiteral("CDPRODOBS")).SetAsString(text(observations, "CDPRODOBS"));
            lines.Post();
        }
        components.SetRecNo(recNo);
        PreenchePedidoArgs args = productArgs(printer);
        args.CDPRODUTO = text(components, "CDPRODUTO");
        args.CDPRODPROMOCAO = text(components, "CDPRODVENDA");
        args.CDARVPROD = text(components, "CDARVPROD");
        args.NMPRODUTO = text(components, "NMPRODUTO");
        args.CDFAMILISALD = text(components, "CDFAMILISALD");
        args.VRPRECO = text(components, "VRUNVENDAEST");
        args.VRDESCONTO = text(components, "VRDESCONTO");
        args.VRACRESCIMO = text(components, "VRACRESCIMO");
        args.IDPESAPROD = text(components, "IDPESAPROD");
        args.VRPRECOCLIE = text(components, "VRPRECOCLIE");
        args.QTPRODCOMVEN = text(components, "QTPRODVEND");
        args.SGUNIDADE = text(components, "SGUNIDADE");
        args.IDPROMOCAO = QStringLiteral("N");
        args.NRSEQPRODCOM = group;
        args.QTTARAPROD = number(components, "QTTARAPROD");
        args.STOBSPEDIDO = text(components, "TXPRODCOMVENEST");
        args.STOBSDIGITADA = text(components, "DSOBSPEDDIGEST");
        // A failed registration removes only this component's observations. Components registered
        // earlier in the loop keep their lines.
        if (!registerLine(args))
            deleteRowsOf(lines, line);
    }
}

// A campaign prize costs one cent; any other is priced like a sold product.
void PrizeRegistration::simplePrize(const ItemKinds::ProductionPrinter &printer)
{
    ClientDataSet &prizes = m_context.data().cdsPremio;
    PreenchePedidoArgs args = productArgs(printer);
    // A prize with any campaign code is priced at one cent. Without one, the product's price is
    // asked for like any sale.
    if (!text(prizes, "CDCAMPANHA").isEmpty()) {
        args.VRPRECO = QStringLiteral("0,01");
        args.VRDESCONTO = QStringLiteral("0");
        args.VRACRESCIMO = QStringLiteral("0");
        args.VRPRECOCLIE = QStringLiteral("0");
    } else {
        const ItemKinds::ItemPrice price = ItemKinds::askPrice(m_context, m_code, QString());
        if (!price.ok) {
            // A refused price is shown with the code and name, and the run aborts; the OnExit
            // guard in run() still clears the prize datasets.
            ItemKinds::showPriceRefusal(m_context, price, m_code + QStringLiteral(" - ") + m_name);
            Abort();
        }
        const double quantity = number(prizes, "QTPRODCOMVEN");
        // The unit addition and the unit discount are multiplied by the prize quantity and passed
        // through Trunc2. The addition is also added to the comanda total doVrAcrComanda.
        const double addition = Trunc2(quantity * price.VRACRESCIMO);
        m_context.state().totals.doVrAcrComanda += addition;
        args.VRPRECO = price.VRPRECO;
        args.VRDESCONTO = ItemKinds::moneyText(Trunc2(quantity * price.VRDESCONTO));
        args.VRACRESCIMO = ItemKinds::moneyText(addition);
        args.VRPRECOCLIE = price.VRPRECOCLIE;
    }
    // The result of registering is not used here.
    registerLine(args);
}

// The three prize datasets are unfiltered and emptied but stay active, and the buffer caption is
// cleared.
void PrizeRegistration::clearPrizes()
{
    m_context.setCaption(FormName::lblBuffer, QString());
    SaleDatasets &data = m_context.data();
    for (ClientDataSet *dataset : {&data.cdsPremio, &data.cdsPremioComb, &data.cdsPremioObs}) {
        if (dataset->Active()) {
            dataset->SetFiltered(false);
            dataset->EmptyDataSet();
        }
    }
}

// ---- promotion tagging before settlement ---------------------------------------------------------

void OrderEntry::Vd_PromocaoComb()
{
    PromotionTagging(m_context).run();
}

void PromotionTagging::run()
{
    SaleDatasets &data = m_context.data();
    // On any exit, the sale and its cancelled rows are put back on their first record if they hold
    // data.
    OnExit toFirstRows([&data] {
        for (ClientDataSet *dataset : {&data.cdsVenda, &data.cdsVendaCancelada})
            if (dataset->Active() && !dataset->IsEmpty())
                dataset->First();
    });
    // The tagging never stops the settlement: whatever was tagged stays.
    try {
        const Parameters &params = m_context.state().params;
        // The combo components configured for this branch and till are fetched; checkedValue
        // labels the call with its name and the branch-till key.
        const Variant answer =
            m_context.checkedValue(m_context.server().lookupsProducts.getPromoCombAux(params.stCDFILIAL, params.stCDCAIXA),
                                   QStringLiteral("getPromoCombAux"),
                                   params.stCDFILIAL + QLatin1Char('-') + params.stCDCAIXA);
        // With no packet or no open sale, nothing is tagged.
        if (!answer.isPacket() || !data.cdsVenda.Active())
            return;
        // The copies are consumed as components are matched, so each row already tagged in the
        // sale or its cancelled rows accounts for exactly one component.
        ClientDataSet components{QStringLiteral("cdsPromoCombAux")};
        ClientDataSet saleCopy{QStringLiteral("cdsVendaAux")};
        ClientDataSet cancelledCopy{QStringLiteral("cdsVendaCancAux")};
        if (!components.SetData(answer.packet()) || !saleCopy.SetData(data.cdsVenda.Data()))
            return;
        // If there are no cancelled rows, cancelledCopy stays inactive and tag skips it.
        if (data.cdsVendaCancelada.Active())
            cancelledCopy.SetData(data.cdsVendaCancelada.Data());
        for (components.First(); !components.Eof(); components.Next())
            tag(data.cdsVenda, saleCopy, cancelledCopy, text(components, "CDPRODUTO"),
                text(components, "CDPRODPROMOCAO"));
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        qWarning().noquote() << "promotion tagging:" << error.what();
    }
}

// A component already accounted for in the sale (or among its cancelled rows) uses up that
// row; otherwise the first untagged row of the product joins the promotion's group.
void PromotionTagging::tag(ClientDataSet &sale, ClientDataSet &saleCopy, ClientDataSet &cancelledCopy,
                           const QString &product, const QString &promotion)
{
    // For example, take components A, A, B of promotion P, with the sale holding A tagged P, plus
    // an untagged A and an untagged B. The first A uses up the copy's A/P row. The second A and
    // then B each take the group of the first row tagged P, and are written into the first
    // untagged row of their product.
    const QString keys = QStringLiteral("CDPRODUTO;CDPRODPROMOCAO");
    const Variant pair(QList<Variant>{product, promotion});
    if (saleCopy.Active() && saleCopy.Locate(keys, pair, loCaseInsensitive)) {
        saleCopy.Delete();
        return;
    }
    if (cancelledCopy.Active() && cancelledCopy.Locate(keys, pair, loCaseInsensitive)) {
        cancelledCopy.Delete();
        return;
    }
    // A component can only join a promotion that some sale row already carries, because the group
    // number is taken from that row; otherwise nothing is tagged.
    if (!sale.Locate(QStringLiteral("CDPRODPROMOCAO"), promotion))
        return;
    const QString group = text(sale, "NRSEQPRODCOMIT");
    // An empty CDPRODPROMOCAO marks a row not yet in any promotion. If no such row of the product
    // exists, the component is left untagged.
    if (!sale.Locate(keys, Variant(QList<Variant>{product, QString()}), loCaseInsensitive))
        return;
    sale.Edit();
    sale.FieldByName(QStringLiteral("CDPRODPROMOCAO")).SetAsString(promotion);
    sale.FieldByName(QStringLiteral("NRSEQPRODCOMIT")).SetAsString(group);
    sale.Post();
}
