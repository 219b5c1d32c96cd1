// Settling a sale on the badge consumer's debit (payroll), whole or with other payments: the
// entry, the subsidy split and limit check of each row, the debit's payment row, and the
// calculations the debit needs (what the debit still covers, what it holds to the basic and
// extra balances, the payroll period's first day).
#include "debitroad_p.h"
#include "settlebutton_p.h"

#include <consumer/consumersale.h>
#include <outside/ravuvozozod.h>
#include <runtime/clientdataset.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <sale/codes.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/saleshell.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <algorithm>

void SettleButton::consumerDebitRoad()
{
    ConsumerDebitRoad(m_context, m_end, m_run).run();
}

double debitPart(const DebitRooms &rooms, double subsidyGranted, double saleTotal)
{
    double smallest = 0;
    bool anyBroken = false;
    for (const std::optional<double> &room : {rooms.balanceFloor, rooms.maximumDebit, rooms.storeDaily, rooms.monthly,
                                              rooms.storeMonthly, rooms.basicBalance, rooms.extraBalance}) {
        if (!room)
            continue;
        smallest = anyBroken ? std::min(smallest, *room) : *room;
        anyBroken = true;
    }
    const double part = Money::RoundDec(std::max(0.0, smallest) + subsidyGranted, 2);
    return std::clamp(part, 0.0, std::max(0.0, Money::RoundDec(saleTotal, 2)));
}

DebitBalances debitBalances(const ConsumerFigures &figures, double fidelity, double debit, double saleTotal)
{
    const bool part = Money::RoundDec(debit, 2) < Money::RoundDec(saleTotal, 2);
    DebitBalances held;
    if (figures.doDebitoConsAux3 > 0) {
        const double basic = figures.doDebitoConsAux3 - fidelity;
        held.basic = part ? std::min(debit, basic) : basic;
    }
    if (figures.doSubsidioAux2 > 0) {
        const double extra = figures.doSubsidioAux2 - fidelity;
        held.extra = part ? std::min(std::max(0.0, debit - figures.doSubsidioAux1), extra) : extra;
    }
    return held;
}

std::optional<QDate> payrollClosingDate(const QDate &today, const QString &closingDay, QString *text)
{
    bool ok = false;
    const int day = closingDay.trimmed().toInt(&ok);
    if (!ok || day < 1 || day > 31)
        return std::nullopt;
    // Past the closing day the period began this month; on it or before, the month before.
    const bool thisMonth = today.day() > day;
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(thisMonth ? 0 : -1);
    const QDate closing(first.year(), first.month(), std::min(day, first.daysInMonth()));
    if (text) {
        // The central base has always been given the month before as a plain number and the
        // current month in two digits.
        const QString month = thisMonth ? QStringLiteral("%1").arg(closing.month(), 2, 10, QLatin1Char('0'))
                                        : QString::number(closing.month());
        *text = QStringLiteral("%1/%2/%3").arg(closing.day(), 2, 10, QLatin1Char('0')).arg(month).arg(closing.year());
    }
    return closing;
}

void ConsumerDebitRoad::run()
{
    if (!limitTextsReadable())
        return;
    ClientDataSet &types = m_context.data().cdsConfTipoRece;
    if (types.Active() && types.RecordCount() > 1)
        types.First();
    m_subsidy = m_run.saleTotal;
    m_numberBefore = m_context.state().settlement.stRecebAux9;
    m_context.consumer().DescontoVendaFidelidade();
    if (!itemCheckApplies()) {
        // Unchecked, the sale is still split: the company pays only the subsidised rows, within
        // what is left of its day, whether or not the limits are looked at.
        splitEveryRow();
        fullDebitRoad();
        return;
    }
    switch (checkEveryRow()) {
    case Check::AllPass:
        fullDebitRoad();
        break;
    case Check::Complement:
        complementRoad();
        break;
    case Check::Declined:
        m_context.screen().ControleAcessoBotoes();
        m_context.state().flags.boRecebendo = false;
        m_end = RoadEnd{RoadEnd::Kind::Refused, std::nullopt, false, QString(), QString()};
        break;
    }
}

// The consumer's limits arrive as texts; one that is not a number stops the settlement before
// anything is numbered, printed or booked.
bool ConsumerDebitRoad::limitTextsReadable()
{
    const ConsumerState &consumer = m_context.state().consumer;
    const struct { const char *name; const QString &text; } limits[] = {
        {"débito máximo", consumer.stVRMAXDEBCONS}, {"limite de saldo", consumer.stVRMESUBCONS},
        {"subsídio mensal", m_monthlySubsidy}};
    for (const auto &limit : limits) {
        bool ok = true;
        if (!limit.text.trimmed().isEmpty())
            PtBr::StrToFloat(limit.text, &ok);
        if (ok)
            continue;
        refuse(QStringLiteral("O %1 do consumidor (\"%2\") não é um valor válido. Nada foi debitado e a venda "
                              "continua na tela.")
                   .arg(QString::fromUtf8(limit.name), limit.text));
        return false;
    }
    return true;
}

// The rows are checked one by one only where the till lets a consumer sale be completed with
// other payments and the consumer's balance is verified.
bool ConsumerDebitRoad::itemCheckApplies() const
{
    const SaleState &s = m_context.state();
    return isYes(s.params.stIDPERCOMVENCPDC) && isYes(s.consumer.stRecebAux6);
}

// The split's running totals from zero, the day's subsidy as the base holds it now (a sale
// another till saved since the badge was read, or a save refused for it, has used some), the
// branch's subsidised products or the rows in balance-kind order.
void ConsumerDebitRoad::startSplit()
{
    SaleState &s = m_context.state();
    ConsumerFigures &f = s.figures;
    ClientDataSet &venda = m_context.data().cdsVenda;
    f.doDebitoConsAux1 = f.doSubsidioAux1 = f.doSubsidioAux3 = f.doDebitoConsAux2 = f.doDebitoConsAux3 = 0;
    f.doSubsidioAux2 = 0;
    venda.SetIndexFieldNames(QString());
    if (!isYes(s.params.stIDDEBCONSCENTRAL)) {
        const Variant spent = m_context.checkedValue(
            m_context.server().consumers.getVrSubsBasicoCons(s.host.stCdClienteVenda, s.consumer.stCDCONSUMIDOR),
            QStringLiteral("getVrSubsBasicoCons"), QStringList{s.host.stCdClienteVenda, s.consumer.stCDCONSUMIDOR}.join(QLatin1Char('-')));
        if (!spent.isFailure() && !spent.isBlank())
            f.doSubsidioBasicoEmp = spent.toDouble();
    }
    if (isNo(s.params.stIDSALDEXTDEBCON)) {
        const Variant packet = m_context.checkedValue(m_context.server().lookupsProducts.getProdSubsidiado(s.params.stCDFILIAL),
                                                      QStringLiteral("getProdSubsidiado"), s.params.stCDFILIAL);
        if (packet.isPacket())
            m_context.data().cdsProdSubsidiado.SetData(packet.packet());
    } else {
        venda.SetIndexFieldNames(QStringLiteral("IDTIPOSALDOPROD"));
    }
}

// The current row into the running value and through the subsidy split of the till's scheme.
void ConsumerDebitRoad::splitRow()
{
    ConsumerFigures &f = m_context.state().figures;
    f.doDebitoConsAux2 = Money::RoundDec(f.doDebitoConsAux2 + rowValue(), 2);
    if (isYes(m_context.state().params.stIDSALDEXTDEBCON))
        m_context.consumer().VerifVrSubsBasicExtra(m_subsidy);
    else
        m_context.consumer().VerifVrSubsBasico(m_subsidy);
}

void ConsumerDebitRoad::splitEveryRow()
{
    startSplit();
    ClientDataSet &venda = m_context.data().cdsVenda;
    for (venda.First(); !venda.Eof(); venda.Next())
        splitRow();
}

ConsumerDebitRoad::Check ConsumerDebitRoad::checkEveryRow()
{
    SaleState &s = m_context.state();
    ClientDataSet &venda = m_context.data().cdsVenda;
    startSplit();
    m_rowsChecked = true;
    for (venda.First(); !venda.Eof(); venda.Next()) {
        splitRow();
        auto text = [&venda](const char *name) {
            const Field field = venda.FindField(QString::fromLatin1(name));
            return PtBr::FloatToStr(field.IsValid() ? field.AsFloat() : 0.0);
        };
        // The line's addition is VRACRCOMVEN (a combined product's extra included), as it is charged.
        if (m_context.consumer().Valida_Parametros_Debito_Consumidor(text("QTPRODCOMVEN"), text("VRPRECCOMVEN"),
                                                                     text("VRUNITVENDCL"), text("VRDESCCOMVEN"),
                                                                     text("VRACRCOMVEN"), QStringLiteral("S")))
            continue;
        const bool complete = Ravuvozozod::Mensagem(m_context.Msg(QStringLiteral("Comp_Venda")), QString(),
                                                    QStringLiteral("S"), QStringLiteral("S"), Ravuvozozod::Question,
                                                    QString(), s.params.stIDESQUEMA, 0);
        return complete ? Check::Complement : Check::Declined;
    }
    return Check::AllPass;
}

// The row's value as the debit counts it: only the price times the quantity is truncated; the
// addition is the line's one addition, as the charge counts it.
double ConsumerDebitRoad::rowValue() const
{
    const ClientDataSet &venda = m_context.data().cdsVenda;
    auto number = [&venda](const char *name) {
        const Field field = venda.FindField(QString::fromLatin1(name));
        return field.IsValid() ? field.AsFloat() : 0.0;
    };
    return Money::Trunc2((number("VRPRECCOMVEN") + number("VRUNITVENDCL")) * number("QTPRODCOMVEN"))
        - number("VRDESCCOMVEN") + number("VRACRCOMVEN");
}

// The debit's payment row: its amount, and what it holds to the basic and extra balances of the
// consumer's type, so that the save holds it to them again with what other tills saved meanwhile.
bool ConsumerDebitRoad::fillDebitRow(double debit)
{
    const SaleState &s = m_context.state();
    // Rows split but not checked (the till lets the debit past the limits) hold it to nothing.
    const DebitBalances held = m_rowsChecked
        ? debitBalances(s.figures, s.loyalty.doFidelidadeAux1, debit, s.totals.doTotalVenda)
        : DebitBalances{};
    ClientDataSet &payments = m_context.data().cdsMovCaixa;
    payments.First();
    payments.Edit();
    payments.FieldByName(QStringLiteral("VRMOVIVEND")).SetValue(debit);
    if (held.basic)
        payments.FieldByName(QStringLiteral("VRDEBSALDBAS")).SetValue(*held.basic);
    if (held.extra)
        payments.FieldByName(QStringLiteral("VRDEBSALDEXT")).SetValue(*held.extra);
    if (payments.Post())
        return true;
    refuse(QStringLiteral("Não foi possível registrar o débito do consumidor. A venda continua na tela."));
    return false;
}

// A stop before anything was paid or booked: the sale stays on the screen.
void ConsumerDebitRoad::refuse(const QString &text, RoadEnd::Kind kind, const Variant &failure)
{
    m_context.tellFailure(text, failure);
    ClientDataSet &payments = m_context.data().cdsMovCaixa;
    if (payments.Active())
        payments.EmptyDataSet();
    m_context.state().flags.boRecebendo = false;
    m_end = RoadEnd{kind, std::nullopt, false, QString(), text};
}
