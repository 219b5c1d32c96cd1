/*
 * Puts a consumer's meal-service products on the sale by themselves. Rows for the consumer's type
 * are tried first. If any of them is open now, the service rows are skipped. Matching rows are
 * picked with predicate filters and walked by bookmark, and each row is checked, priced and
 * validated before it is handed to the registration callback. A registration refusal that counts
 * makes run() fail, and stop() then cancels the receipt and clears the screen.
 */
#include "badgesale_p.h"

#include "consumersale.h"

#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/scopeguard.h>

#include <order/itemargs.h>
#include <order/orderentry.h>
#include <settlement/settlement.h>

#include <outside/consiste.h>
#include <outside/pkg_hrk00002.h>
#include <outside/qub_movrela.h>
#include <outside/ravuvozozod.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>

#include <QHash>

// The products a consumer's meal service puts on the sale by themselves: first those of the
// consumer's type, else those of the service, each only inside the service's hours. The
// windows are typed predicates on the rows, never filter texts built from the codes.

namespace {

QString text(const ClientDataSet &rows, const char *name)
{
    // A missing field reads as an empty string, so the predicates below treat it as an unmatched
    // value rather than failing.
    const Field field = rows.FindField(QString::fromLatin1(name));
    return field.IsValid() ? field.AsString().trimmed() : QString();
}

bool rowOpen(const ClientDataSet &rows, const QString &time)
{
    return BadgeSaleRules::serviceOpen(time, text(rows, "HRINISERTUR"), text(rows, "HRFINSERTUR"));
}

void clearFilter(ClientDataSet &rows)
{
    // Turning filtering off before dropping the predicate keeps the dataset from being left
    // filtered with no predicate set.
    rows.SetFiltered(false);
    rows.SetFilter(nullptr);
}

bool applyFilter(ClientDataSet &rows, ClientDataSet::Predicate predicate)
{
    rows.SetFilter(std::move(predicate));
    rows.SetFiltered(true);
    rows.First();
    // The cursor is left on the first matching row. The result says whether any row passed the
    // filter.
    return !rows.IsEmpty();
}

QString refusalText(SaleContext &context, const QString &code)
{
    static const QHash<QString, QString> keys = {
        {QStringLiteral("PRECNCAD"), QStringLiteral("Preco_deve")},
        {QStringLiteral("TABENCAD"), QStringLiteral("TabePrec")},
        {QStringLiteral("DTCLI"), QStringLiteral("VigenciaCli")},
        {QStringLiteral("DTPAR"), QStringLiteral("VigenciaPar")},
        {QStringLiteral("DTLOJ"), QStringLiteral("VigenciaLoj")},
        {QStringLiteral("PRECZERO"), QStringLiteral("Preco_Zero")},
        {QStringLiteral("BLOQUEADO"), QStringLiteral("Prod_bloqueado")},
        {QStringLiteral("FORAHORA"), QStringLiteral("prod_fora_hora")},
    };
    // A known refusal code becomes its translated message; an unknown code, such as a service's
    // own refusal text, is shown unchanged.
    const QString key = keys.value(code.trimmed());
    return key.isEmpty() ? code : context.Msg(key);
}

} // namespace

// The time is read once here, so both phases and every price request use the same "HHmm" value.
// The default callback keeps a reference to context, so the context must outlive this object.
ServiceProductsRun::ServiceProductsRun(SaleContext &context, const QString &kind, Register registration)
    : m_context(context), m_state(context.state()), m_kind(kind),
      m_time(Clock::now().time().toString(QStringLiteral("HHmm"))), m_register(std::move(registration))
{
    if (!m_register)
        m_register = [&context](const PreenchePedidoArgs &item) { return context.order().PreenchePedido(item); };
}

bool ServiceProductsRun::run()
{
    // The service phase runs only if the type phase succeeded. A false result from either phase
    // ends the whole sale through stop().
    if (!typePhase() || !servicePhase()) {
        stop();
        return false;
    }
    return true;
}

bool ServiceProductsRun::typePhase()
{
    ConsumerState &consumer = m_state.consumer;
    ClientDataSet &rows = m_context.data().cdsProdServTCon;
    // boCartaoAux3 is reset on every run, but boCartaoAux2 is not; it is only ever set here, and
    // servicePhase reads it.
    consumer.boCartaoAux3 = false;
    clearFilter(rows);
    if (!rows.Active() || rows.IsEmpty())
        return true;
    const QString type = consumer.stCDTIPOCONS;
    const QString time = m_time;
    BusyFlag busy(m_state.flags.boRecebendo);
    // The first pass loads only type rows marked for automatic loading that are open now.
    if (applyFilter(rows, [type, time](const ClientDataSet &r) {
            return text(r, "CDTIPOCONS") == type && text(r, "IDCARGAUTOPS") == QLatin1String("S") && rowOpen(r, time);
        })) {
        consumer.boCartaoAux3 = true;
        if (!walk(rows, true))
            return false;
    }
    // The second pass covers every open row of the type, automatic or not. Any match sets
    // boCartaoAux2, which makes servicePhase return at once.
    if (applyFilter(rows, [type, time](const ClientDataSet &r) { return text(r, "CDTIPOCONS") == type && rowOpen(r, time); })) {
        consumer.boCartaoAux3 = true;
        consumer.boCartaoAux2 = true;
        m_autoPrint = anyAutoPrint(rows);
    }
    return true;
}

bool ServiceProductsRun::servicePhase()
{
    ConsumerState &consumer = m_state.consumer;
    if (consumer.boCartaoAux2)
        return true;
    ClientDataSet &rows = m_context.data().cdsProdServ;
    clearFilter(rows);
    if (!rows.Active() || rows.IsEmpty())
        return true;
    const QString time = m_time;
    // Kind "3" tests the automatic rows with the half-open, non-wrapping window. The second filter
    // below still uses the ordinary window for every kind.
    const bool cash = m_kind == QLatin1String("3");
    BusyFlag busy(m_state.flags.boRecebendo);
    if (applyFilter(rows, [time, cash](const ClientDataSet &r) {
            if (text(r, "IDCARGAUTOPR") != QLatin1String("S"))
                return false;
            return cash ? BadgeSaleRules::cashServiceOpen(time, text(r, "HRINISERTUR"), text(r, "HRFINSERTUR"))
                        : rowOpen(r, time);
        })) {
        if (!walk(rows, false))
            return false;
    }
    // Open rows set the flag and the auto-print answer even when none of them is loaded
    // automatically.
    if (applyFilter(rows, [time](const ClientDataSet &r) { return rowOpen(r, time); })) {
        consumer.boCartaoAux2 = true;
        m_autoPrint = anyAutoPrint(rows);
    }
    return true;
}

// Whether a service open now prints its receipt by itself.
bool ServiceProductsRun::anyAutoPrint(ClientDataSet &rows)
{
    bool autoPrint = false;
    // Every row is read, not just until the first yes. The cursor is moved back to the first row
    // for the caller.
    for (rows.First(); !rows.Eof(); rows.Next())
        autoPrint = autoPrint || isYes(text(rows, "IDIMPCUPOMAUT"));
    rows.First();
    return autoPrint;
}

// The rows are taken by bookmark, so that a check that moves the cursor cannot skip one.
bool ServiceProductsRun::walk(ClientDataSet &rows, bool typeRows)
{
    QList<Bookmark> marks;
    for (rows.First(); !rows.Eof(); rows.Next())
        marks.append(rows.GetBookmark());
    for (const Bookmark &mark : marks) {
        // A bookmark that can no longer be reached is skipped. The first row whose load fails
        // stops the walk without rewinding the cursor.
        if (!rows.GotoBookmark(mark))
            continue;
        if (!loadRow(rows, typeRows))
            return false;
    }
    rows.First();
    return true;
}

bool ServiceProductsRun::loadRow(ClientDataSet &rows, bool typeRows)
{
    SaleState &s = m_state;
    SaleDatasets &data = m_context.data();
    // Cleared first, so a product not found in the catalogue leaves no service branch from an
    // earlier row.
    s.consumer.stCDSERVFILI.clear();
    ClientDataSet &products = data.cdsValidaProd;
    products.SetFiltered(false);
    const QString code = text(rows, "CDPRODUTO");
    if (!products.Active() || !products.Locate(QStringLiteral("CDPRODUTO"), code)) {
        m_context.message(m_context.Msg(QStringLiteral("PROD_CAD_SERV")), Ravuvozozod::Error);
        // Missing products, refused prices and failed service validation all return true. The row
        // is skipped and the walk goes on.
        return true;
    }
    s.consumer.stCDSERVFILI = text(rows, "CDSERVFILI");
    if (!price(code))
        return true;
    const ClientDataSet &priced = data.cdsRetornaPreco;
    const double unit = priced.FieldByName(QStringLiteral("VRPRECO")).AsFloat();
    const double clientPart = priced.FieldByName(QStringLiteral("VRPRECOCLIE")).AsFloat();
    const QString name = text(products, "NMPRODUTO");
    if (!m_context.consumer().Valida_Produtos_Servico(code, name, QStringLiteral("1"), PtBr::FloatToStr(unit),
                                                      PtBr::FloatToStr(clientPart), data.cdsItems))
        return true;
    SaleTotals &totals = s.totals;
    // Surcharge and discount are per-unit values scaled by the sale quantity and passed through
    // Trunc2. For example, a surcharge of 1.5 with quantity 2 gives 3.0. An empty field counts as
    // 0.
    totals.doVrAcrescimoItem = Qub_movrela::Trunc2(text(priced, "VRACRESCIMO").isEmpty()
                                                       ? 0.0
                                                       : priced.FieldByName(QStringLiteral("VRACRESCIMO")).AsFloat() * totals.doQuantidade);
    // The item's surcharge is added to the running receipt total, so it builds up across every
    // loaded row.
    totals.doVrAcrComanda += totals.doVrAcrescimoItem;
    totals.doVrDescontoItem = Qub_movrela::Trunc2(text(priced, "VRDESCONTO").isEmpty()
                                                      ? 0.0
                                                      : priced.FieldByName(QStringLiteral("VRDESCONTO")).AsFloat() * totals.doQuantidade);
    QString priceText = PtBr::FloatToStr(unit);
    // For a variable price the operator may type a new one, with the list price as the default. A
    // cancelled keypad keeps the list price.
    if (isYes(text(priced, "IDPRECVARIA"))) {
        KeypadRequest request;
        request.value = priceText;
        request.title = m_context.Msg(QStringLiteral("venda"));
        request.prompt = m_context.Msg(QStringLiteral("Inf_Prec"));
        request.emptyMessage = m_context.Msg(QStringLiteral("Valor_Deve"));
        request.maxLength = 10;
        request.option1 = 1;
        request.option2 = 1;
        request.option3 = 0;
        request.defaultText = priceText;
        request.lastFlag = 0;
        const KeypadAnswer typed = m_context.services().TecladoNumerico(request);
        priceText = typed.confirmed ? typed.value : PtBr::FloatToStr(unit);
    }
    PreenchePedidoArgs item;
    item.CDPRODUTO = code;
    item.CDPRODPROMOCAO = code;
    item.CDARVPROD = text(products, "CDARVPROD");
    item.NMPRODUTO = name;
    item.CDFAMILISALD = text(products, "CDFAMILISALD");
    item.VRPRECO = priceText;
    item.VRDESCONTO = PtBr::FloatToStr(totals.doVrDescontoItem);
    item.VRACRESCIMO = PtBr::FloatToStr(totals.doVrAcrescimoItem);
    item.IDPESAPROD = text(products, "IDPESAPROD");
    item.VRPRECOCLIE = PtBr::FloatToStr(clientPart);
    item.QTPRODCOMVEN = PtBr::FloatToStr(totals.doQuantidade);
    item.SGUNIDADE = text(products, "SGUNIDADE");
    const QString tare = text(products, "QTTARAPROD");
    item.QTTARAPROD = tare.isEmpty() ? 0.0 : PtBr::StrToFloat(tare);
    item.validaServico = false;
    item.IDIMPPRGRPROMO = QStringLiteral("N");
    // The print port is looked up only for type rows or kind "1", by shop and product, ignoring
    // case. When nothing matches, the port fields stay unset.
    if (typeRows || m_kind == QLatin1String("1")) {
        ClientDataSet &ports = data.cdsPortaProd;
        if (ports.Active()
            && ports.Locate(QStringLiteral("CDLOJA;CDPRODUTO"), Variant(QList<Variant>{Variant(s.params.stCDLOJA), Variant(code)}),
                            LocateOptions(loCaseInsensitive))) {
            item.CDPORIMPPROD = text(ports, "CDPORIMPPROD");
            item.IDIMPCANITEM = text(ports, "IDIMPCANITEM");
        }
    }
    const bool registered = m_register(item);
    // The refusal counts only in a service of this row that prints its receipt by itself.
    return registered || m_kind == QLatin1String("3") || !isYes(text(rows, "IDIMPCUPOMAUT"));
}

bool ServiceProductsRun::price(const QString &product)
{
    const SaleState &s = m_state;
    PriceRequest request;
    request.cdFilial = s.params.stCDFILIAL;
    request.cdClienteVenda = s.host.stCdClienteVenda;
    request.cdProduto = product;
    request.cdLoja = s.params.stCDLOJA;
    request.cdConsumidor = s.consumer.stCDCONSUMIDOR;
    request.hora = m_time;
    // Debit mode follows the sale's flag only when the parameter says yes; otherwise the request
    // always asks as a debit sale.
    request.vendaDebito = isYes(s.params.stIDUTTABPRECLVDC) ? s.flags.boVendaDebito : true;
    request.modoVenda = s.host.stModoVenda;
    const PriceAnswer answer = m_context.services().ChamaFuncaoGetRetornaPreco(request, m_context.data().cdsRetornaPreco);
    QString refusal = answer.ok ? QString() : answer.refusal;
    Variant failure = answer.ok ? Variant() : answer.result;
    // The service's own refusal takes precedence. Only when there is none is the result checked,
    // and a thrown check supplies both the text and the failure value.
    if (refusal.isEmpty()) {
        try {
            Consiste::CheckResultServ(answer.result, true, 0);
        } catch (const Consiste::EResultServ &error) {
            refusal = error.text();
            failure = error.failure();
        }
    }
    // A failed answer with no refusal text is reported as the unregistered-price code.
    if (refusal.isEmpty() && !answer.ok)
        refusal = QStringLiteral("PRECNCAD");
    if (refusal.isEmpty())
        return true;
    m_context.tellRefusal(refusalText(m_context, refusal), failure, Ravuvozozod::Error);
    return false;
}

// A refused product of a service that prints by itself ends the badge sale: the receipt is
// cancelled and the till freed, nothing is settled.
void ServiceProductsRun::stop()
{
    m_state.consumer.boCartaoAux1 = true;
    if (!m_context.data().cdsItems.IsEmpty())
        m_context.settlement().spbCancelaCupomClick(nullptr);
    m_context.screen().LimpaCDS();
    m_context.screen().LimpaVariaveis();
}
