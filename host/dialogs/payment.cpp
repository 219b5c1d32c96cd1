#include "payment.h"

#include <host/devices/cardterminal.h>
#include "dialogs.h"
#include <host/devices/fiscalprinter.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/ground/salevalue.h>
#include <host/ground/scriptedanswers.h>
#include <host/partners/walletpayment.h>

#include <outside/ravuvozozod.h>

#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <algorithm>
#include <optional>

namespace Payment {

namespace {

Means meansFromCopy(const ClientDataSet &copy, const QString &code)
{
    Means means;
    const DataPacket rows = copy.Data();
    for (int row = 0; row < rows.rows.size(); ++row) {
        if (rows.value(row, QStringLiteral("CDTIPORECE")).toString().trimmed() != code)
            continue;
        auto text = [&](const char *field) { return rows.value(row, QString::fromLatin1(field)).toString().trimmed(); };
        means = {code, text("NMTIPORECE"), text("IDTIPORECE"), text("CDTIPOTROCO"), text("NRORDTROCO"),
                 text("DSIMPFISCAL"), text("CDBANCARTCR"), text("CDFPIMPFIS")};
        break;
    }
    return means;
}

// Adds the payment columns a caller's cdsMovCaixa lacks, so rows can always be written.
void ensureFields(ClientDataSet &cdsMovCaixa)
{
    struct Spec { const char *name; FieldType type; int size; };
    static const Spec specs[] = {
        {"CDFILIAL", FieldType::String, 4},      {"IDTIPOMOVIVE", FieldType::String, 1},
        {"DTHRINCMOV", FieldType::DateTime, 0},  {"CDTIPORECE", FieldType::String, 3},
        {"NMTIPORECE", FieldType::String, 40},   {"IDTIPORECE", FieldType::String, 2},
        {"VRMOVIVEND", FieldType::Double, 0},    {"CDTIPOTROCO", FieldType::String, 3},
        {"NRORDTROCO", FieldType::String, 2},    {"CDCLIENTE", FieldType::String, 15},
        {"CDCONSUMIDOR", FieldType::String, 20}, {"CDCCUSCLIE", FieldType::String, 20},
        {"DTMOVIMCAIXA", FieldType::DateTime, 0}, {"DSIMPFISCAL", FieldType::String, 40},
        {"CDBANCARTCR", FieldType::String, 10},  {"CDFPIMPFIS", FieldType::String, 2},
        {"QTPARCRECEB", FieldType::String, 3},   {"VRTROCO", FieldType::Double, 0},
        {"NRCONTROLTEF", FieldType::String, 60}, {"CDNSUHOSTTEF", FieldType::String, 50},
        {"IDTRANSAME", FieldType::String, 100},  {"IDTRANSAMECAPT", FieldType::String, 100}};
    for (const Spec &spec : specs) {
        if (cdsMovCaixa.FieldDefs().IndexOf(QString::fromLatin1(spec.name)) < 0)
            cdsMovCaixa.FieldDefs().Add(QString::fromLatin1(spec.name), spec.type, spec.size);
    }
}

QString firstText(const ClientDataSet &dataset, const char *field)
{
    const DataPacket rows = dataset.Data();
    return rows.rows.isEmpty() ? QString() : rows.value(0, QString::fromLatin1(field)).toString().trimmed();
}

} // namespace

QList<Means> availableMeans(const ClientDataSet &cdsConfTipoRece)
{
    QList<Means> found;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostMeiosPagamento"),
        QStringLiteral("SELECT CDTIPORECE, NMTIPORECE, IDTIPORECE FROM TIPORECE "
                       "WHERE IDMOSTRARECE = 'S' OR IDMOSTRARECE IS NULL ORDER BY CDTIPORECE"));
    if (!rows.ok())
        HostLog::write(QStringLiteral("meios de pagamento da base não lidos: ") + rows.error);
    for (const QList<QVariant> &row : rows.rows) {
        const QString code = row.value(0).toString().trimmed();
        Means means = meansFromCopy(cdsConfTipoRece, code);
        means.cdTipoRece = code;
        means.nmTipoRece = row.value(1).toString().trimmed();
        means.idTipoRece = row.value(2).toString().trimmed();
        if (!ReceiptKind::paidByBalance(means.idTipoRece))
            found.append(means);
    }
    if (found.isEmpty()) { // a base without the table: the till's own copy
        const DataPacket copy = cdsConfTipoRece.Data();
        for (int row = 0; row < copy.rows.size(); ++row) {
            const Means means = meansFromCopy(cdsConfTipoRece, copy.value(row, QStringLiteral("CDTIPORECE")).toString().trimmed());
            if (!means.cdTipoRece.isEmpty() && !ReceiptKind::paidByBalance(means.idTipoRece))
                found.append(means);
        }
    }
    return found;
}

namespace {

// A value of an entry or of the session is a whole number of cents already.
qint64 centsOf(double value)
{
    return Money::cents(value, Money::CentsRounding::Nearest);
}

} // namespace

// The money of the screen is figured in whole cents: the change is what is handed over less
// what is left, exact at any total the payment rows hold.
Session::Session(double due) : m_due(Money::cents(std::max(0.0, due), Money::CentsRounding::Truncated)) {}

QString Session::add(const Means &means, double tendered)
{
    const qint64 handed = Money::cents(tendered, Money::CentsRounding::Truncated);
    if (handed <= 0)
        return QStringLiteral("Informe um valor maior que zero.");
    if (complete())
        return QStringLiteral("A venda já está paga.");
    const qint64 left = remainingCents();
    if (handed > left && !means.isCash())
        return QStringLiteral("Em %1 o valor não pode passar do que falta pagar (%2).")
            .arg(means.nmTipoRece, PtBr::FormatCurr(Money::fromCents(left)));
    const qint64 change = std::max<qint64>(0, handed - left);
    m_entries.append({means, Money::fromCents(handed - change), Money::fromCents(change)});
    return {};
}

void Session::removeLast()
{
    if (!m_entries.isEmpty())
        m_entries.removeLast();
}

qint64 Session::paidCents() const
{
    qint64 sum = 0;
    for (const Entry &entry : m_entries)
        sum += centsOf(entry.amount);
    return sum;
}

qint64 Session::remainingCents() const
{
    return std::max<qint64>(0, m_due - paidCents());
}

double Session::paid() const
{
    return Money::fromCents(paidCents());
}

double Session::remaining() const
{
    return Money::fromCents(remainingCents());
}

double Session::change() const
{
    qint64 sum = 0;
    for (const Entry &entry : m_entries)
        sum += centsOf(entry.change);
    return Money::fromCents(sum);
}

void clearMovCaixa(ClientDataSet &cdsMovCaixa)
{
    ensureFields(cdsMovCaixa);
    cdsMovCaixa.Close();
    cdsMovCaixa.CreateDataSet();
}

// The rows of `kept` (the consumer's balance part) appended again after the tenders.
void keepBalanceRows(ClientDataSet &cdsMovCaixa, const DataPacket &kept)
{
    ClientDataSet rows;
    if (kept.rows.isEmpty() || !rows.SetData(kept))
        return;
    for (rows.First(); !rows.Eof(); rows.Next()) {
        cdsMovCaixa.Append();
        for (const FieldDef &def : rows.FieldDefs().DataDefs()) {
            const Field target = cdsMovCaixa.FindField(def.name);
            if (target.IsValid())
                cdsMovCaixa.FieldByName(def.name).SetValue(rows.FieldByName(def.name).Value());
        }
        cdsMovCaixa.Post();
    }
}

void fillMovCaixa(ClientDataSet &cdsMovCaixa, const Session &session, const RowContext &context)
{
    clearMovCaixa(cdsMovCaixa);
    for (const Entry &entry : session.entries()) {
        cdsMovCaixa.Append();
        auto set = [&](const char *field, const Variant &value) { cdsMovCaixa.FieldByName(QString::fromLatin1(field)).SetValue(value); };
        set("CDFILIAL", context.cdFilial);
        set("IDTIPOMOVIVE", QStringLiteral("E"));
        set("DTHRINCMOV", context.now);
        set("CDTIPORECE", entry.means.cdTipoRece);
        set("NMTIPORECE", entry.means.nmTipoRece);
        set("IDTIPORECE", entry.means.idTipoRece);
        set("VRMOVIVEND", entry.amount);
        set("CDTIPOTROCO", entry.means.cdTipoTroco);
        set("NRORDTROCO", entry.means.nrOrdTroco);
        set("CDCLIENTE", context.cdCliente);
        set("CDCONSUMIDOR", context.cdConsumidor);
        set("CDCCUSCLIE", context.cdCcusClie);
        set("DTMOVIMCAIXA", QDateTime(context.now.date(), QTime(0, 0)));
        set("DSIMPFISCAL", entry.means.dsImpFiscal.isEmpty() ? entry.means.nmTipoRece : entry.means.dsImpFiscal);
        set("CDBANCARTCR", entry.means.cdBanCartCr);
        set("CDFPIMPFIS", entry.means.cdFpImpFis);
        set("QTPARCRECEB", QStringLiteral("1"));
        set("VRTROCO", entry.change);
        cdsMovCaixa.Post();
    }
    cdsMovCaixa.First();
}

double amountDue(const ClientDataSet &cdsVenda, const Variant &alreadyPaid)
{
    return Money::fromCents(Money::cents(SaleValue::saleTotal(cdsVenda.Data()), Money::CentsRounding::Truncated)
                            - Money::cents(alreadyPaid.toDouble(), Money::CentsRounding::Truncated));
}

namespace {

PaymentAnswer passThrough(const PaymentRequest &request)
{
    PaymentAnswer answer;
    answer.stRetAcesso = request.stRetAcesso;
    answer.documentNumber = request.documentNumber;
    answer.stNRCONTCUPOMFISC = request.stNRCONTCUPOMFISC;
    answer.text11 = request.text11;
    answer.inRecebAux3 = request.inRecebAux3;
    answer.text13 = request.text13;
    answer.stCompraCredAux2 = request.stCompraCredAux2;
    answer.amountPaid = request.amountPaid;
    answer.stRecebAux12 = request.stRecebAux12;
    answer.stRecebAux13 = request.stRecebAux13;
    answer.stRecebAux14 = request.stRecebAux14;
    answer.stConfRecebimento = request.stConfRecebimento;
    return answer;
}

RowContext rowContext(const PaymentRequest &request, PaymentDatasets &datasets)
{
    RowContext context;
    context.cdFilial = firstText(datasets.cdsParametrosQub, "CDFILIAL");
    if (context.cdFilial.isEmpty())
        context.cdFilial = firstText(datasets.cdsVenda, "CDFILIAL");
    context.cdCliente = request.cdClienteVenda.isEmpty() ? firstText(datasets.cdsParametrosQub, "CDCLIENTE")
                                                         : request.cdClienteVenda;
    context.cdConsumidor = request.cdConsumidorVenda;
    context.cdCcusClie = request.stCartaoAux1;
    context.now = Clock::now();
    return context;
}

// Unattended (a script), a queued keypad answer pays that value in the first cash means,
// "CARTAO value" in the first card means or "AME value" in the wallet, or several of them joined
// by " + ", taken in that order; none (or "cancel") leaves the screen.
std::optional<Session> unattendedSession(const QList<Means> &means, double due, bool openAmount)
{
    const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::Keypad);
    QList<std::pair<Means, double>> parts;
    for (QString part : (scripted ? scripted->value : QString()).split(QStringLiteral(" + "), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const bool byCard = part.startsWith(QLatin1String("CARTAO"), Qt::CaseInsensitive);
        const bool byWallet = part.startsWith(QLatin1String("AME "), Qt::CaseInsensitive);
        const auto chosen = std::find_if(means.begin(), means.end(), [byCard, byWallet](const Means &m) {
            return byCard ? m.isCard() : byWallet ? m.isWallet() : m.isCash();
        });
        if (chosen == means.end()) {
            parts.clear();
            break;
        }
        parts.append({*chosen, PtBr::StrToFloat(byCard ? part.mid(6).trimmed() : byWallet ? part.mid(4).trimmed() : part)});
    }
    if (!scripted || scripted->cancel || parts.isEmpty()) {
        HostLog::write(QStringLiteral("recebimento sem resposta no roteiro: cancelado"));
        return std::nullopt;
    }
    // A credit purchase has no sale total: what is handed over is the load.
    Session session(openAmount ? Money::Trunc2(parts.first().second) : due);
    QString refusal;
    for (const auto &[chosen, value] : parts)
        if (refusal.isEmpty())
            refusal = session.add(chosen, value);
    if (!refusal.isEmpty() || !session.complete()) {
        HostLog::write(QStringLiteral("recebimento do roteiro recusado: %1").arg(refusal.isEmpty() ? QStringLiteral("valor menor que o total") : refusal));
        return std::nullopt;
    }
    return session;
}

// On a desk with a fiscal printer the counter sale's receipt is open while it is paid: the
// payments go on it now (the sale's own discount and service charge, total, means, change), so
// its total is the amount the screen asked; the sale save ends its closing.
QString registerOnFiscalPrinter(PaymentDatasets &datasets)
{
    if (firstText(datasets.cdsParametrosQub, "UTILIZAIMPFIS") != QLatin1String("S"))
        return {};
    FiscalPrinter &printer = FiscalPrinter::forSite();
    if (!printer.receiptOpen())
        return {};
    const DataPacket sale = datasets.cdsVenda.Data();
    return printer.registerPayments(datasets.cdsMovCaixa.Data(), SaleValue::saleDiscount(sale),
                                    SaleValue::serviceCharge(sale));
}

// What a charged part of the payment leaves on its row: a card's control number (a cancelled
// receipt reverses it by it, and a credit load the till stopped in the middle of is confirmed by
// it at the next start), a wallet payment's ids (a cancelled sale's refund names them).
struct Charge
{
    QList<std::pair<const char *, QString>> columns;
    QString nsu;                                // a card's, to undo when the screen ends unpaid
    std::optional<WalletPayment::Taken> wallet; // a wallet's, to refund when the screen ends unpaid

    bool card() const { return !nsu.isEmpty(); }
};

// The screen ends unpaid after taking part of the payment (a later part refused, the fiscal
// printer refusing the payments): what it took goes back now, the card charge undone and the
// wallet payment refunded. One the card program or the provider does not answer stays pending,
// for the next start; a wallet refund not done is told to the cashier.
void giveBack(const QList<Charge> &charges)
{
    for (const Charge &charge : charges) {
        if (charge.wallet) {
            QString told;
            WalletPayment::refund(*charge.wallet, &told);
            if (!told.isEmpty())
                Ravuvozozod::Mensagem(told, QString(), QStringLiteral("N"), QStringLiteral("N"), Ravuvozozod::Error,
                                      QString(), QString(), 0);
        } else if (charge.card()) {
            const HostResult undone = CardTerminal::FinalizaTransTef(TefFinishRequest{false, charge.nsu});
            HostLog::write(undone.ok ? QStringLiteral("cartão NSU %1 desfeito: recebimento não feito").arg(charge.nsu)
                                     : QStringLiteral("cartão NSU %1 não desfeito: %2").arg(charge.nsu, undone.failure));
        }
    }
}

std::optional<Charge> chargeCard(double amount, PaymentAnswer &answer)
{
    const CardTerminal::Result card = CardTerminal::pay(amount);
    if (!card.ok) {
        HostLog::write(QStringLiteral("recebimento não feito: cartão recusado (%1)").arg(card.failure));
        return std::nullopt;
    }
    answer.stCompraCredAux2 = card.nsu; // a card receipt is due with the sale's
    answer.inRecebAux4 = card.receipt.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    return Charge{{{"NRCONTROLTEF", card.nsu}, {"CDNSUHOSTTEF", card.nsu}}, card.nsu, std::nullopt};
}

std::optional<Charge> chargeWallet(const QString &cdFilial, double amount)
{
    const WalletPayment::Result paid = WalletPayment::pay(cdFilial, amount);
    if (!paid.ok) {
        HostLog::write(QStringLiteral("recebimento não feito: AME recusou (%1)").arg(paid.failure));
        return std::nullopt;
    }
    return Charge{{{"IDTRANSAME", paid.paymentId}, {"IDTRANSAMECAPT", paid.captureId}},
                  QString(),
                  WalletPayment::Taken{cdFilial, paid.paymentId, paid.captureId, amount}};
}

// Each charge onto the row of its means, in the order they were taken.
void stampCharges(ClientDataSet &cdsMovCaixa, QList<Charge> charges)
{
    for (cdsMovCaixa.First(); !cdsMovCaixa.Eof() && !charges.isEmpty(); cdsMovCaixa.Next()) {
        const QString kind = cdsMovCaixa.FieldByName(QStringLiteral("IDTIPORECE")).AsString();
        const bool card = ReceiptKind::isCard(kind);
        const auto charge = std::find_if(charges.begin(), charges.end(), [card](const Charge &c) { return c.card() == card; });
        if ((!card && kind != ReceiptKind::Wallet) || charge == charges.end())
            continue;
        cdsMovCaixa.Edit();
        for (const auto &[column, value] : charge->columns)
            cdsMovCaixa.FieldByName(QString::fromLatin1(column)).SetAsString(value);
        cdsMovCaixa.Post();
        charges.erase(charge);
    }
    cdsMovCaixa.First();
}

} // namespace

PaymentAnswer Recebimento(const PaymentRequest &request, PaymentDatasets &datasets)
{
    PaymentAnswer answer = passThrough(request);
    const QList<Means> means = availableMeans(datasets.cdsConfTipoRece);
    const bool openAmount = request.saleKind == QLatin1String("S");
    double due = openAmount ? 0.0 : amountDue(datasets.cdsVenda, request.amountPaid);
    // What the road booked before the screen stays beside the rest's tenders: a consumer's
    // balance row ("S"), the exchange's credit row ("T").
    const bool booked = request.roadMarker == QLatin1String("S") || request.roadMarker == QLatin1String("T");
    const DataPacket balanceRows = booked && datasets.cdsMovCaixa.Active() ? datasets.cdsMovCaixa.Data() : DataPacket();
    std::optional<Session> session;
    if (ScriptedAnswers::unattended() || ScriptedAnswers::pending(ScriptedAnswers::Kind::Keypad) > 0) {
        session = unattendedSession(means, due, openAmount);
    } else {
        bool asked = true;
        if (openAmount) {
            // The load's amount first; the screen then takes the tenders for it.
            KeypadRequest amount;
            amount.title = QStringLiteral("Carga de crédito");
            amount.prompt = QStringLiteral("Valor da carga");
            const KeypadAnswer typed = Dialogs::TecladoNumerico(amount);
            due = typed.confirmed ? Money::Trunc2(PtBr::StrToFloat(typed.value)) : 0.0;
            asked = due > 0;
        }
        PaymentDialog dialog(means, due);
        if (asked && dialog.exec() == QDialog::Accepted)
            session = dialog.session();
    }
    if (!session) {
        clearMovCaixa(datasets.cdsMovCaixa); // leaving the screen pays nothing
        return answer;
    }
    // The card and wallet parts are charged before anything is recorded: a refused one pays nothing,
    // and what the others took goes back, with no card receipt due.
    const auto unpaid = [&](const QList<Charge> &taken) {
        giveBack(taken);
        clearMovCaixa(datasets.cdsMovCaixa);
        answer.stCompraCredAux2 = request.stCompraCredAux2;
        answer.inRecebAux4.clear();
        return answer;
    };
    QList<Charge> charges;
    const QString cdFilial = rowContext(request, datasets).cdFilial;
    for (const Entry &entry : session->entries()) {
        if (!entry.means.isCard() && !entry.means.isWallet())
            continue;
        const std::optional<Charge> charge = entry.means.isCard() ? chargeCard(entry.amount, answer)
                                                                  : chargeWallet(cdFilial, entry.amount);
        if (!charge)
            return unpaid(charges);
        charges << *charge;
    }
    // The rows are stamped with the moment the charges were done.
    fillMovCaixa(datasets.cdsMovCaixa, *session, rowContext(request, datasets));
    stampCharges(datasets.cdsMovCaixa, charges);
    keepBalanceRows(datasets.cdsMovCaixa, balanceRows);
    const QString refusal = registerOnFiscalPrinter(datasets);
    if (!refusal.isEmpty()) {
        HostLog::write(QStringLiteral("recebimento não registrado na impressora fiscal: ") + refusal);
        return unpaid(charges);
    }
    answer.paid = true;
    HostLog::write(QStringLiteral("recebimento: %1 pago em %2 meio(s), troco %3")
                       .arg(PtBr::FormatCurr(session->paid())).arg(session->entries().size())
                       .arg(PtBr::FormatCurr(session->change())));
    return answer;
}

} // namespace Payment
