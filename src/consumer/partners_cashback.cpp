// 4ALL and UDS cashback through the host's partner routines: the buyer's CPF, the balance (and
// for 4ALL its promotion codes), then a discount on the whole sale that every line carries in
// VRDESCOMANDA. A sale takes one cashback: the use is known from any of its lines, so an item
// sold after the discount does not open the way to a second one.
#include "consumersale.h"
#include "partners_p.h"
#include "pointsdiscount_p.h"

#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/codes.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/characters.h>
#include <runtime/clientdataset.h>
#include <runtime/messages.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QDebug>

#include <functional>

namespace {

// Every line of the sale carries the whole discount in this column: apply adds the same applied
// amount to each line rather than splitting it among them.
const QString Discount = QStringLiteral("VRDESCOMANDA");

// The partner's words and the customer's name reach the cashier's messages and the receipt:
// no control byte of the answer goes with them.
template <class Answer>
Answer readable(Answer answer)
{
    // Works for any answer type with a message and a name member; both the 4ALL and UDS answers
    // pass through here before anything of them is shown or written to the lines.
    answer.message = PartnerClients::shownText(answer.message);
    answer.name = PartnerClients::shownText(answer.name);
    return answer;
}

// A CPF of 11 digits in the person mask; anything else as it stands.
QString maskedCpf(const QString &cpf)
{
    // For example "12345678901" becomes "123.456.789-01"; a 10- or 14-character value comes back
    // unchanged.
    if (cpf.size() != 11)
        return cpf;
    return QStringLiteral("%1.%2.%3-%4").arg(cpf.mid(0, 3), cpf.mid(3, 3), cpf.mid(6, 3), cpf.mid(9, 2));
}

// The first line's value of the column among the lines that have one; empty when none has.
QString usedValue(ClientDataSet &items, const QString &column)
{
    // An inactive dataset counts as no use. A value of "0" also counts as none, so a zeroed
    // discount column does not block a new cashback. The loop moves the cursor of the dataset it
    // reads.
    if (!items.Active())
        return QString();
    for (items.First(); !items.Eof(); items.Next()) {
        const QString value = items.FieldByName(column).AsString();
        if (!value.isEmpty() && value != QLatin1String("0"))
            return value;
    }
    return QString();
}

// Built fresh for each button click. It holds references to the sale's context and state, so every
// change it makes lands on the sale itself, and nothing of one attempt survives into the next
// except what the lines and state keep.
class CashbackRoad
{
public:
    explicit CashbackRoad(SaleContext &context) : m_context(context), m_state(context.state()) {}

    void fourAll();
    void uds();

private:
    // applied is what leaves the sale total; granted is what is written on the lines as the
    // partner's discount. They differ only when the balance covers the whole total.
    struct Applied
    {
        double applied = 0;
        double granted = 0;
    };
    using LineUpdate = std::function<void(ClientDataSet &items, double granted)>;

    QString askCpf();
    QString askCode();
    bool promotionCodes(const QString &cpf);
    // The update runs on each line while it is in edit mode, before the line's VRDESCOMANDA is
    // raised and posted.
    Applied apply(double value, const LineUpdate &update);
    void lowerFamilies(double applied);
    bool question(const QString &text);
    void error(const QString &text) { m_context.message(text, 3); }
    QString msg(const QString &key, const QStringList &args = {}) const
    {
        return m_context.messages().Msg(key, args);
    }

    SaleContext &m_context;
    SaleState &m_state;
};

// Asks the host's additional-data screen for the buyer's document, trimmed. An empty answer means
// the cashier gave none, and both roads stop there.
QString CashbackRoad::askCpf()
{
    AdditionalDataRequest request;
    request.idEsquema = m_state.params.stIDESQUEMA;
    request.valueCount = 8;
    return m_context.services().CriaInfAdicional(request).document.trimmed();
}

// The code comes back trimmed and upper-cased; promotionCodes looks it up in CDPROMOCAO as it
// stands.
QString CashbackRoad::askCode()
{
    AdditionalDataRequest request;
    request.idEsquema = m_state.params.stIDESQUEMA;
    request.value8 = QStringLiteral("S");
    request.value10 = QStringLiteral("S");
    request.valueCount = 11;
    return m_context.services().CriaInfAdicional(request).code.trimmed().toUpper();
}

bool CashbackRoad::question(const QString &text)
{
    // Returns the cashier's answer to the yes/no prompt; a false ends the road with no discount
    // applied.
    return Ravuvozozod::Mensagem(text, QString(), QStringLiteral("N"), QStringLiteral("S"), 1, QString(), QString(), 0);
}

// Q is the sum of the quantities, or the number of lines when that is larger, so a discount
// always leaves 0.01 a unit.
CashbackRoad::Applied CashbackRoad::apply(double value, const LineUpdate &update)
{
    // Example: total 10.00 with three lines of quantity 1, 2 and 0.5 gives units 3.5, which beats
    // 3 lines. A balance of 15 grants 10.00 and applies 10.00 - 0.03 = 9.97, leaving the sale at
    // 0.03. A balance of 4 applies and grants 4, leaving 6.00.
    ClientDataSet &items = m_context.data().cdsItems;
    double units = 0;
    int lines = 0;
    for (items.First(); !items.Eof(); items.Next(), ++lines)
        units += items.FieldByName(QStringLiteral("QTPRODCOMVEN")).AsFloat();
    // Lines with fractional quantities still leave at least 0.01 each. For example, two lines of
    // 0.2 give 0.4 units, raised here to 2.
    units = std::max(units, double(lines));
    double &total = m_state.totals.doTotalVenda;
    Applied result{value, value};
    // Only a balance at or above the total is capped; a smaller one is applied whole.
    if (value >= total) {
        result.granted = Money::Trunc2(total);
        result.applied = Money::Trunc2(result.granted - Money::Trunc2(0.01 * units));
    }
    // Reached when the value is zero or negative, or when the total is no more than the
    // 0.01-a-unit floor. Nothing is written then, and the caller stores zeros.
    if (result.applied <= 0)
        return Applied{0, 0};
    // total refers to the state's sale total, so the sale itself is lowered here, and the screen
    // caption is refreshed right after.
    total = Money::Trunc2(total - result.applied);
    m_context.setCaption(QStringLiteral("lblVrTotal"), PtBr::FormatFloat(QStringLiteral("#,##0.00"), total));
    // Every line gets the same treatment: the partner-specific columns through update, then the
    // applied amount added to whatever discount the line already carried.
    for (items.First(); !items.Eof(); items.Next()) {
        items.Edit();
        update(items, result.granted);
        items.FieldByName(Discount).SetAsFloat(items.FieldByName(Discount).AsFloat() + result.applied);
        items.Post();
    }
    // Runs after the total is lowered; lowerFamilies rebuilds the pre-discount total by adding the
    // applied amount back.
    lowerFamilies(result.applied);
    return result;
}

// Personal credit is debited by family: each family's consumption loses its share of the
// discount, so the consumer is not debited the undiscounted value.
void CashbackRoad::lowerFamilies(double applied)
{
    // The third argument is the sale total before this discount, for example 6.00 + 4.00 = 10.00
    // when 4.00 was just applied.
    lowerFamiliesByShare(m_context.data().cdsFamiliaSaldo, applied, m_state.totals.doTotalVenda + applied);
}

// The code loop ends with an empty code or an accepted code the balance answer listed.
bool CashbackRoad::promotionCodes(const QString &cpf)
{
    ClientDataSet &promotions = m_context.data().cdsPromocao;
    // Codes are asked for only when the balance answer brought a list of promotions; with none, or
    // with a list that failed to load, the cashier is not asked.
    if (!promotions.Active() || promotions.IsEmpty())
        return false;
    for (;;) {
        const QString code = askCode();
        if (code.isEmpty())
            return false;
        Fid4AllRequest request;
        request.operation = QStringLiteral("VALIDA_PROMOCODE");
        request.url = m_state.params.stCDURLWSFID4ALL;
        request.cpf = cpf;
        request.promoCode = code;
        request.nrInsJurFili = m_state.params.stNRINSJURFILI;
        request.totalText = PtBr::FormatFloat(QStringLiteral("#,##0.00"), m_state.totals.doTotalVenda);
        request.items = m_context.data().cdsItems.Data();
        request.valueCount = 10;
        const Fid4AllAnswer answer = readable(m_context.services().IntegracaoFid4All(request));
        // A failed validation call shows its message and asks for a code again; the loop goes on
        // until a code is accepted or the cashier leaves it empty.
        if (!answer.answered) {
            error(msg(QStringLiteral("FALHA_VAL_PROMOCODE")));
            continue;
        }
        // The code must both pass the partner's check and be in the list; Locate also leaves the
        // cursor on that promotion's row for the reads that follow.
        if (answer.refused || !promotions.Locate(QStringLiteral("CDPROMOCAO"), code)) {
            error(msg(QStringLiteral("PROMOCODE_INV")) + QLatin1Char(' ') + answer.message);
            continue;
        }
        double value = Money::Trunc2(promotions.FieldByName(QStringLiteral("VRPROMOCAO")).AsFloat());
        // A percentual promotion is a share of the current total. For example, VRPROMOCAO 10 on
        // 250.00 gives 25.00. Any other type is taken as a fixed amount.
        if (promotions.FieldByName(QStringLiteral("DSTIPPROMO")).AsString() == QLatin1String("percentual"))
            value = Money::Trunc2(m_state.totals.doTotalVenda * value / 100.0);
        // Each line records the granted promotion value and the accepted code.
        const Applied applied = apply(value, [&code](ClientDataSet &items, double granted) {
            items.FieldByName(QStringLiteral("VRDESCPROMO4ALL")).SetAsFloat(granted);
            items.FieldByName(QStringLiteral("CDPROMOFID4ALL")).SetAsString(code);
        });
        m_state.loyalty.doCashbackAux2 = applied.applied;
        m_state.loyalty.doCashbackAux1 = applied.granted;
        return true;
    }
}

void CashbackRoad::fourAll()
{
    ClientDataSet &items = m_context.data().cdsItems;
    // The CPF is written on the lines as soon as the balance is consulted, so any earlier
    // consultation blocks a second one, even one that ended without a discount.
    const QString used = usedValue(items, QStringLiteral("NRCPFFID4ALL"));
    if (!used.isEmpty()) {
        error(msg(QStringLiteral("CASH_JA_UTIL"), {maskedCpf(used)}));
        return;
    }
    const QString cpf = askCpf();
    if (cpf.isEmpty())
        return;
    Fid4AllRequest request;
    request.operation = QStringLiteral("CONSULTA");
    request.url = m_state.params.stCDURLWSFID4ALL;
    request.cpf = cpf;
    // The till that asks: a use of this customer that one of its sales still waits to post counts
    // against the balance until the partner takes it, so the same money is not offered twice.
    request.cdFilial = m_state.params.stCDFILIAL;
    request.cdCaixa = m_state.params.stCDCAIXA;
    const Fid4AllAnswer answer = readable(m_context.services().IntegracaoFid4All(request));
    // No answer at all stops with the connection message; an answer that refuses the CPF shows the
    // partner's own words after the invalid-CPF text.
    if (!answer.answered) {
        error(msg(QStringLiteral("FALHA_CONEXAO_4ALL")));
        return;
    }
    if (answer.refused) {
        error(msg(QStringLiteral("CPF_INV")) + QLatin1Char(' ') + answer.message);
        return;
    }
    ClientDataSet &promotions = m_context.data().cdsPromocao;
    // When the promotions in the answer cannot be loaded, the dataset is closed, so promotionCodes
    // asks for no code.
    if (!promotions.SetData(answer.promotions))
        promotions.Close();
    // The buyer's CPF goes on every line before any discount, marking the sale as having used 4ALL
    // from here on.
    for (items.First(); !items.Eof(); items.Next()) {
        items.Edit();
        items.FieldByName(QStringLiteral("NRCPFFID4ALL")).SetAsString(cpf);
        items.Post();
    }
    // Promotion codes are offered before the balance. The returned flag is not checked, so a zero
    // or declined balance still leaves any promotion already applied.
    promotionCodes(cpf);
    if (answer.balance <= 0) {
        m_context.message(msg(QStringLiteral("SALD_CASH_ZERO"), {answer.name}), 0);
        return;
    }
    if (!question(msg(QStringLiteral("SALD_FID_4ALL"),
                      {answer.name, PtBr::FormatFloat(QStringLiteral("0.00"), answer.balance)})))
        return;
    // The balance discount is recorded per line in VRDESCCASH4ALL, apart from the promotion
    // columns.
    const Applied applied = apply(answer.balance, [](ClientDataSet &lines, double granted) {
        lines.FieldByName(QStringLiteral("VRDESCCASH4ALL")).SetAsFloat(granted);
    });
    m_state.loyalty.doCashbackAux2 = applied.applied;
    m_state.loyalty.doCashbackAux1 = applied.granted;
}

void CashbackRoad::uds()
{
    ClientDataSet &items = m_context.data().cdsItems;
    // For UDS a use is known by a non-zero VRDESCCASHUDS on any line, not by the CPF. The message
    // shows the CPF recorded on the lines.
    if (!usedValue(items, QStringLiteral("VRDESCCASHUDS")).isEmpty()) {
        error(msg(QStringLiteral("CASH_JA_UTIL"), {maskedCpf(usedValue(items, QStringLiteral("NRCPFFIDUDS")))}));
        return;
    }
    const QString cpf = askCpf();
    if (cpf.isEmpty())
        return;
    // The CPF fills both the UDS column and the consumer registration. The name is cut to 50
    // characters.
    auto setBuyer = [&cpf](ClientDataSet &lines, const QString &name) {
        lines.FieldByName(QStringLiteral("NRCPFFIDUDS")).SetAsString(cpf);
        lines.FieldByName(QStringLiteral("NRINSCRCONS")).SetAsString(cpf);
        lines.FieldByName(QStringLiteral("NMCONSVEND")).SetAsString(Characters::cut(name, 50));
    };
    // Before the consultation, every line carries the CPF under the generic consumer name. apply
    // later puts the partner's name there when a discount is taken.
    for (items.First(); !items.Eof(); items.Next()) {
        items.Edit();
        setBuyer(items, QStringLiteral("CONSUMIDOR FINAL"));
        items.Post();
    }
    UdsRequest request;
    request.operation = QStringLiteral("CONSULTA");
    request.url = m_state.params.stCDURLWSFIDUDS;
    request.cpf = cpf;
    request.cdFilial = m_state.params.stCDFILIAL;
    request.cdCaixa = m_state.params.stCDCAIXA; // as for 4ALL: this till's waiting uses count
    // The request carries the sale total, the start-up origin value, and the sale's client and
    // consumer type along with the till.
    request.total = m_state.totals.doTotalVenda;
    request.origin = m_state.startup.stRecebAux7;
    request.cdCliente = m_state.host.stCdClienteVenda;
    request.cdTipoCons = m_state.consumer.stCDTIPOCONS;
    const UdsAnswer answer = readable(m_context.services().IntegracaoFidUds(request));
    if (!answer.answered) {
        error(msg(QStringLiteral("FALHA_CONEXAO_UDS")));
        return;
    }
    // The partner's own message, when it sends one, replaces every later message.
    auto said = [&answer](const QString &text) { return answer.message.isEmpty() ? text : answer.message; };
    // The checks run in order: error, then blocked, then zero balance, then the cashier's
    // confirmation. Each one that applies ends the road.
    if (answer.error) {
        error(said(msg(QStringLiteral("ERRO_UDS"))));
        return;
    }
    if (answer.blocked) {
        error(said(msg(QStringLiteral("SALDO_BLOQ"), {answer.name})));
        return;
    }
    if (answer.balance <= 0) {
        m_context.message(said(msg(QStringLiteral("SALD_CASH_ZERO"), {answer.name})), 0);
        return;
    }
    if (!question(said(msg(QStringLiteral("SALD_FID_4ALL"),
                           {answer.name, PtBr::FormatFloat(QStringLiteral("0.00"), answer.balance)}))))
        return;
    // An answer with no name keeps the generic consumer name on the lines.
    const QString name = answer.name.isEmpty() ? QStringLiteral("CONSUMIDOR FINAL") : answer.name;
    const Applied applied = apply(answer.balance, [&](ClientDataSet &lines, double granted) {
        lines.FieldByName(QStringLiteral("VRDESCCASHUDS")).SetAsFloat(granted);
        setBuyer(lines, name);
    });
    // The UDS results go into fields of their own, apart from the 4ALL ones.
    m_state.loyalty.doFidelidadeAux1 = applied.applied;
    m_state.loyalty.doCashbackUDSAux1 = applied.granted;
}

} // namespace

// Each click runs one 4ALL attempt on a new road object.
void ConsumerSale::spbCashbackClick(QObject *)
{
    CashbackRoad(m_context).fourAll();
}

// Each click runs one UDS attempt on a new road object.
void ConsumerSale::spbCashbackUDSClick(QObject *)
{
    CashbackRoad(m_context).uds();
}

PartnerCall ConsumerSale::giveBack4AllCashback(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA)
{
    using namespace PartnerClients;
    const Parameters &params = m_context.state().params;
    // With 4ALL switched off for the branch, nothing is sent and an empty call comes back.
    if (!isYes(params.stIDUTILFID4ALL))
        return {};
    // The sale's branch, till and sequence form the key that doneBefore and rememberDone share, so
    // one sale's give-back is confirmed and remembered once.
    const QString key = fourAllGiveBackKey(CDFILIAL, CDCAIXA, NRSEQVENDA);
    // Appended to both pending messages, so the cashier is told the give-back will still be made.
    const QString waits = QStringLiteral(" O estorno fica pendente e será feito quando o registro do cancelamento for "
                                         "gravado no banco de dados: não o faça por fora.");
    const Variant sale = m_context.server().partners.getVendaFid4All(CDFILIAL, CDCAIXA, NRSEQVENDA);
    // A failed read cannot tell whether the sale used 4ALL, so the call is treated as pending
    // rather than as nothing to do. It is logged and shown to the cashier.
    if (sale.isFailure()) {
        qWarning().noquote() << "4ALL cashback of the cancelled sale not read:" << NRSEQVENDA << sale.failureText();
        PartnerCall call{PartnerCall::Outcome::Pending,
                         QStringLiteral("Não foi possível saber agora se a venda cancelada %1 usou cashback 4ALL.")
                                 .arg(NRSEQVENDA)
                             + waits};
        m_context.message(call.text, 3);
        return call;
    }
    // Nothing is sent when the sale has no 4ALL row, when its first row has no CPF, or when this
    // sale's give-back was already remembered as done.
    if (!sale.isPacket() || sale.packet().isEmpty()
        || sale.packet().value(0, QStringLiteral("NRCPFFID4ALL")).toString().trimmed().isEmpty()
        || doneBefore(QStringLiteral("4ALL"), key))
        return {};
    Fid4AllRequest request;
    request.operation = QStringLiteral("VENDA_CANC");
    request.url = params.stCDURLWSFID4ALL;
    request.cdFilial = CDFILIAL;
    request.cdCaixa = CDCAIXA;
    request.nrSeqVenda = NRSEQVENDA;
    const Fid4AllAnswer answer = m_context.services().IntegracaoFid4All(request);
    // Element 0 of a cancellation is "sent": the partner confirmed it (or there was nothing to
    // give back at it).
    if (answer.answered && answer.failure.isEmpty() && answer.refused) {
        // Remembered under the sale's key, so neither this door nor the start-up step sends it
        // again.
        rememberDone(QStringLiteral("4ALL"), key);
        return {};
    }
    // The amount is named only when the answer carried a positive balance.
    const QString amount =
        answer.balance > 0 ? QStringLiteral(" de %1").arg(PtBr::FormatCurr(answer.balance)) : QString();
    PartnerCall call{PartnerCall::Outcome::Pending,
                     QStringLiteral("O estorno do cashback 4ALL%1 da venda cancelada %2 não foi confirmado pela 4ALL.")
                             .arg(amount, NRSEQVENDA)
                         + waits};
    // Marks a call that got no answer at all, apart from one that answered without confirming.
    call.unanswered = !answer.answered;
    m_context.message(call.text, 3);
    return call;
}
