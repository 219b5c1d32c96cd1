/*
 * Checks a consumer-debit item, or the whole sale at settlement, against the account's limits
 * before it is accepted. run reads the item's arguments, loads the store's consumer-type limits
 * from the server into cdsTipoConsLoja, then chains the basic and extra balances, the monthly and
 * store maxima, the consumer maximum, the balance floor and the low-balance warning; the first
 * refusal ends the chain. Each check adds part(), which is this item or this sale, to what the
 * account has already spent. Passing checks leave their total in doRecebAux2, and refusals record
 * in figures.limits which limit broke and how much room was left.
 */
#include "limits_p.h"

#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <runtime/clientdataset.h>
#include <runtime/limitrule.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

namespace Limits {

bool DebitLimits::run(const Arguments &arguments)
{
    m_args = arguments;
    m_settle = isYes(m_args.FromSettle);
    ConsumerFigures &f = state().figures;
    // Cleared on every run so only this run's broken limit is left for the caller to read.
    f.limits = {};
    if (!readArguments())
        return false;
    m_displayed = state().totals.doTotalVenda;
    // Seeds the settlement's debit total with the displayed total only when nothing has set it
    // yet; part() subtracts from this figure at settlement.
    if (f.doDebitoConsAux2 == 0.0)
        f.doDebitoConsAux2 = m_displayed;
    const Parameters &params = state().params;
    const QString &client = state().host.stCdClienteVenda;
    const QString &consumer = state().consumer.stCDCONSUMIDOR;
    Variant store;
    // A failed server answer ends the run before any limit is checked.
    if (!m_context.checkAnswer(m_context.server().consumers.getTipoConsLoja(params.stCDFILIAL, params.stCDLOJA, client,
                                                                            consumer),
                               QStringLiteral("getTipoConsLoja"),
                               QStringList{params.stCDFILIAL, params.stCDLOJA, client, consumer}.join(QLatin1Char('-')),
                               store))
        return false;
    load(data().cdsTipoConsLoja, store);
    const ClientDataSet &limits = data().cdsTipoConsLoja;
    const QString monthly = QStringLiteral("VRMAXCONSMENSAL");
    const QString storeDaily = QStringLiteral("VRMAXCONSDIAD");
    const QString storeMonthly = QStringLiteral("VRMAXCONSMESD");
    // The order matters: && stops at the first refusal, so doRecebAux2 is left as the last check
    // that ran set it, and the warning shows only once every limit has passed.
    return basicBalance() && extraBalance()
           && maximum(monthly, readLimit(limits, monthly), f.doConsumoMes, QStringLiteral("VRMAXCONSMES"),
                      ConsumerLimit::Monthly, false)
           && maximum(storeDaily, readLimit(limits, storeDaily), f.doConsumoLojaDia, QStringLiteral("VRMAXCONS_LOJA"),
                      ConsumerLimit::StoreDaily, true)
           && maximum(storeMonthly, readLimit(limits, storeMonthly), f.doConsumoLojaMes,
                      QStringLiteral("VRMAXCONSMES_LOJA"), ConsumerLimit::StoreMonthly, false)
           && maximum(QStringLiteral("VRMAXDEBCONS"), readLimit(state().consumer.stVRMAXDEBCONS), f.doGastoCons,
                      QStringLiteral("OPE_SALMAX_DEB"), ConsumerLimit::ConsumerMaximum, true)
           && balanceFloor() && lowBalanceWarning();
}

bool DebitLimits::readArguments()
{
    double client = 0.0, discount = 0.0, addition = 0.0;
    const struct { const char *name; const QString &text; double &value; } arguments[] = {
        {"quantidade", m_args.Quantity, m_quantity},      {"preço", m_args.UnitPrice, m_unitPrice},
        {"preço do cliente", m_args.ClientPrice, client}, {"desconto", m_args.Discount, discount},
        {"acréscimo", m_args.Addition, addition}};
    for (const auto &argument : arguments) {
        // The first argument that does not read as a number refuses the item, naming it; the
        // arguments after it stay unread.
        if (!readNumber(argument.text, argument.value)) {
            refuseUnreadable(QString::fromUtf8(argument.name), argument.text);
            return false;
        }
    }
    // The line's discount and addition (a combined product's extra with it) are the whole line's,
    // as the line is charged and as every valuation of the sale counts them: once, whatever the
    // quantity.
    m_itemValue = m_quantity * (m_unitPrice + client) - discount + addition;
    return true;
}

bool DebitLimits::basicBalance()
{
    ConsumerFigures &f = state().figures;
    const Limit limit = readLimit(data().cdsTipoConsFili, QStringLiteral("VRSALDOBASICO"));
    // Both balance checks run only when the parameter enables the extra-balance debit and the sale
    // has something on that balance (doDebitoConsAux3 above zero).
    if (!isYes(state().params.stIDSALDEXTDEBCON) || f.doDebitoConsAux3 <= 0.0 || !limit.applies())
        return true;
    if (!limitOf(QStringLiteral("VRSALDOBASICO"), limit)) {
        f.limits.breaks(ConsumerLimit::BasicBalance, QStringLiteral("VRSALDOBASICO"), 0.0, limit.text);
        return false;
    }
    const double fidelity = state().loyalty.doFidelidadeAux1;
    // Per item this adds the displayed total plus the item; at settlement it adds the basic part
    // of the sale less loyalty. Example: 10,00 already spent, 4,00 basic and 1,00 fidelity give
    // 13,00 against the limit.
    const double total = f.doSubsidioBasicoEmp + (m_settle ? f.doDebitoConsAux3 - fidelity : part());
    if (exceedsMaximum(limit.value, total)) {
        refuseBalances();
        f.limits.breaks(ConsumerLimit::BasicBalance, QStringLiteral("VRSALDOBASICO"),
                        LimitRule::room(limit.value, f.doSubsidioBasicoEmp));
        return false;
    }
    f.doRecebAux2 = Money::RoundDec(total, 2);
    return true;
}

bool DebitLimits::extraBalance()
{
    ConsumerFigures &f = state().figures;
    const Limit limit = readLimit(data().cdsTipoConsFili, QStringLiteral("VRSALDOEXTRA"));
    // Same gate as the basic balance, keyed on the extra part doSubsidioAux2.
    if (!isYes(state().params.stIDSALDEXTDEBCON) || f.doSubsidioAux2 <= 0.0 || !limit.applies())
        return true;
    if (!limitOf(QStringLiteral("VRSALDOEXTRA"), limit)) {
        f.limits.breaks(ConsumerLimit::ExtraBalance, QStringLiteral("VRSALDOEXTRA"), 0.0, limit.text);
        return false;
    }
    const double fidelity = state().loyalty.doFidelidadeAux1;
    const double total = f.doConsumoSaldoExtra + (m_settle ? f.doSubsidioAux2 - fidelity : part());
    if (exceedsMaximum(limit.value, total)) {
        refuseBalances();
        f.limits.breaks(ConsumerLimit::ExtraBalance, QStringLiteral("VRSALDOEXTRA"),
                        LimitRule::room(limit.value, f.doConsumoSaldoExtra));
        return false;
    }
    f.doRecebAux2 = Money::RoundDec(total, 2);
    return true;
}

void DebitLimits::refuseBalances()
{
    const ConsumerFigures &f = state().figures;
    // The message shows what each balance still holds, taken from the stored balance figures and
    // not from the limit read above.
    refuse(QStringLiteral("VRSALDOBASEXT"), {PtBr::FormatCurr(f.doVRSALDOBASICO - f.doSubsidioBasicoEmp),
                                             PtBr::FormatCurr(f.doVRSALDOEXTRA - f.doConsumoSaldoExtra)});
}

// The store daily and consumer maxima leave the refused total for the settlement to work out
// how much the account can still take; the others leave the last total that passed.
bool DebitLimits::maximum(const QString &name, const Limit &limit, double spent, const QString &key,
                          ConsumerLimit which, bool recordRefused)
{
    if (!limit.applies())
        return true;
    if (!limitOf(name, limit)) {
        state().figures.limits.breaks(which, name, 0.0, limit.text);
        return false;
    }
    // At settlement part() already returns the sale's debit, so the same sum serves an item and a
    // whole sale.
    const double total = spent + part();
    const bool refused = exceedsMaximum(limit.value, total);
    if (!refused || recordRefused)
        state().figures.doRecebAux2 = Money::RoundDec(total, 2);
    if (!refused)
        return true;
    refuse(key, {consumerText(), PtBr::FormatCurr(limit.value)});
    state().figures.limits.breaks(which, name, LimitRule::room(limit.value, spent));
    return false;
}

bool DebitLimits::balanceFloor()
{
    const Limit floor = readLimit(state().consumer.stVRMESUBCONS);
    if (!floor.applies())
        return true;
    if (!limitOf(QStringLiteral("VRLIMDEBCONS"), floor)) {
        // Both an unreadable floor and a balance below it clear boRecebAux1.
        state().figures.boRecebAux1 = false;
        return false;
    }
    // Per item, the item's part is taken off the balance; at settlement, the displayed total is
    // taken off.
    const double taken = m_settle ? m_displayed : part();
    if (!belowLevel(floor.value, state().figures.doSaldoCons - taken))
        return true;
    // The amount shown is the displayed total plus quantity times unit price alone, without client
    // price, discount or addition. Example: 20,00 displayed and 3 x 1,50 show 24,50.
    const double shown = m_settle ? m_displayed : m_displayed + m_quantity * m_unitPrice;
    refuse(QStringLiteral("SaldInsufCons"),
           {PtBr::FormatCurr(Money::RoundDec(floor.value, 2)), PtBr::FormatCurr(shown)});
    state().figures.boRecebAux1 = false;
    return false;
}

bool DebitLimits::lowBalanceWarning()
{
    const Limit level = readLimit(state().consumer.stDebitoConsAux1);
    if (!level.applies())
        return true;
    // An unreadable warning level refuses like a limit, though a low balance itself only warns.
    if (!limitOf(QStringLiteral("VRAVIDEBCONS"), level))
        return false;
    const double balance = state().figures.doSaldoCons;
    if (!belowLevel(level.value, balance - (m_settle ? m_displayed : part())))
        return true;
    warn(QStringList{m_context.Msg(QStringLiteral("Consumidor")) + QStringLiteral(" : ") + state().consumer.stNmConsumidor,
                     m_context.Msg(QStringLiteral("SaldoEmpr")) + QStringLiteral(" : ") + PtBr::FormatCurr(balance),
                     m_context.Msg(QStringLiteral("NovoCred"))}
             .join(QStringLiteral("\r\n")));
    // The warning never stops the item.
    return true;
}

// The consumption this item or this sale adds to a figure of the account.
double DebitLimits::part() const
{
    // Per item: the displayed sale plus this item's value. At settlement: the seeded debit total
    // less doDebitoConsAux1 and the fidelity value.
    if (!m_settle)
        return m_displayed + m_itemValue;
    const SaleState &s = state();
    return s.figures.doDebitoConsAux2 - s.figures.doDebitoConsAux1 - s.loyalty.doFidelidadeAux1;
}

} // namespace Limits
