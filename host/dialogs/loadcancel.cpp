/*
 * Cancels one of the current till's credit loads, and for each outcome returns a text that is
 * logged and sometimes also passed to Ravuvozozod::Mensagem. cancelLoad reads the till's branch,
 * till, opening date and consumer-service settings from the site parameter file. It then checks
 * the operator's access right, fetches the till's loads from Srv_Kal51000, lets the operator pick
 * one through Dialogs::Pesquisa and asks for confirmation. Only after setCancelaCompCred succeeds
 * does it write the access log and print the return voucher. A voucher that fails to print does
 * not undo the cancellation.
 */
#include "loadcancel.h"

#include "access.h"
#include "dialogs.h"
#include <host/documents/creditpurchase.h>
#include <host/ground/hostlog.h>

#include <outside/ravuvozozod.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>
#include <server/srv_consumers_credit.h>

namespace LoadCancel {

namespace {

QString told(const QString &text, int kind)
{
    // Unlike logged(), this also passes the text to Ravuvozozod::Mensagem with the given kind.
    HostLog::write(QStringLiteral("cancelamento de carga: ") + text);
    Ravuvozozod::Mensagem(text, QString(), QStringLiteral("N"), QStringLiteral("N"), kind, QString(), QString(), 0);
    return text;
}

// What the operator chose or was told already goes to the log only.
QString logged(const QString &text)
{
    HostLog::write(QStringLiteral("cancelamento de carga: ") + text);
    return text;
}

// The first row's value of `column` of a site file ("" when the file or column is missing).
Variant siteValue(const QString &file, const QString &column)
{
    // A file that cannot be loaded, has no rows or lacks the column gives an empty string, so
    // callers see an empty parameter rather than an error.
    DataPacket packet;
    if (!CdsFile::load(SitePaths::resolve(file), &packet) || packet.rows.isEmpty()
        || packet.fieldIndex(column) < 0)
        return Variant(QString());
    return packet.value(0, column);
}

QString parameter(const char *column)
{
    return siteValue(QStringLiteral("PARAMETROSQUB.CDS"), QString::fromLatin1(column)).toString();
}

// The operator at the till: the one the operator change left, else the opening's.
QString currentOperator(const char *column = "CDOPERADOR")
{
    const QString changed =
        siteValue(QStringLiteral("Dados\\Cadastros\\ControleAcess.cds"), QString::fromLatin1(column)).toString();
    // An empty value in the access-control file falls back to the parameter file, for both code
    // and name.
    return changed.isEmpty() ? parameter(column) : changed;
}

bool isYes(const char *column)
{
    // Only "S" counts as yes, in either case; an empty or missing parameter means no.
    return parameter(column).compare(QLatin1String("S"), Qt::CaseInsensitive) == 0;
}

// The money of a cancelled load goes back to the consumer: the voucher says what and how
// much, where the desk prints its load vouchers. The load's tenders are read back from its
// cash movements; when they cannot be, the voucher gives the load's total as one amount.
QString printReturn(const Srv_Kal51000::CreditLoadCancel &load, const DataPacket &loads, int row)
{
    CreditPurchaseHost::LoadReturnVoucher voucher;
    voucher.consumer = loads.value(row, "NMCONSUMIDOR").toString();
    voucher.family = loads.value(row, "NMFAMILISALD").toString();
    voucher.deposit = load.NRDEPOSICONS;
    const Variant movements =
        Srv_Kal51000::getMovCaixaCarga(load.CDFILIAL, load.CDCAIXA, load.DTABERCAIX, load.NRDEPOSICONS);
    // Uses the load's own cash movements when they can be read and are not empty; otherwise a
    // single "Carga" line carries VRCARGA as the whole amount.
    if (!movements.isFailure() && !movements.packet().isEmpty()) {
        voucher.payments = movements.packet();
    } else {
        voucher.payments.fields = {{QStringLiteral("NMTIPORECE")}, {QStringLiteral("VRMOVIVEND"), FieldType::Double}};
        voucher.payments.rows.append({Variant(QStringLiteral("Carga")), loads.value(row, "VRCARGA")});
    }
    voucher.electronicDesk = isYes("SISTEMAQUBNFCE") || isYes("SISTEMAQUBSAT");
    voucher.cdPortImpNf3 = parameter("CDPORTIMPNF3");
    voucher.nmFilial = parameter("NMFILIAL");
    voucher.dsEndeFili = parameter("DSENDEFILI");
    voucher.nmMunicipioFili = parameter("NMMUNICIPIOFILI");
    voucher.nmCaixa = parameter("NMCAIXA");
    voucher.dsObsCupFis = parameter("DSOBSCUPFIS");
    // The caller treats a non-empty result as the reason the voucher did not print.
    return CreditPurchaseHost::printLoadReturn(voucher);
}

// Who cancelled which load, who allowed it and what went back, in the access log.
void logCancellation(const Srv_Kal51000::CreditLoadCancel &load, const QString &authoriser, const QString &what)
{
    AccessLogRequest log;
    log.cdFilial = load.CDFILIAL;
    log.cdCaixa = load.CDCAIXA;
    log.action = QStringLiteral("CAN_CAR");
    log.cdOperador = currentOperator();
    log.nmOperador = currentOperator("NMOPERADOR");
    log.stRetAcesso = authoriser;
    log.description = QStringLiteral("Cancelamento de carga de cartão.");
    log.text = QStringLiteral("Carga cancelada nº: ") + what;
    const HostResult logged = Access::LogControleAcess(log);
    // A failed access-log write is only noted in the host log; the cancellation already done
    // stands.
    if (!logged.ok)
        HostLog::write(QStringLiteral("cancelamento de carga fora do registro de acessos: ") + logged.failure);
}

// The loads as the search shows them: one text column each, labelled for the operator.
void fillChoices(ClientDataSet &choices, const DataPacket &loads)
{
    // Every shown column is a string, so VRCARGA is preformatted as currency and the hour is cut
    // from DTMOVEXTCONS as HH:mm. Each row's values must follow this column order.
    const QList<std::pair<const char *, const char *>> columns{
        {"NRDEPOSICONS", "Depósito"}, {"CDIDCONSUMID", "Crachá"}, {"NMCONSUMIDOR", "Consumidor"},
        {"NMFAMILISALD", "Família"},  {"VRCARGA", "Valor"},       {"HORA", "Hora"}};
    DataPacket shown;
    for (const auto &[name, label] : columns)
        shown.fields.append({QString::fromLatin1(name), FieldType::String, 60});
    for (int row = 0; row < loads.rows.size(); ++row) {
        shown.rows.append({loads.value(row, "NRDEPOSICONS"), loads.value(row, "CDIDCONSUMID"),
                           loads.value(row, "NMCONSUMIDOR"), loads.value(row, "NMFAMILISALD"),
                           Variant(PtBr::FormatCurr(loads.value(row, "VRCARGA").toDouble())),
                           Variant(loads.value(row, "DTMOVEXTCONS").toDateTime().toString(QStringLiteral("HH:mm")))});
    }
    choices.SetData(shown);
    // The labels are set after SetData, because the fields exist only once data is loaded;
    // searchRows then uses them as headers.
    for (const auto &[name, label] : columns)
        choices.FieldByName(QString::fromLatin1(name)).SetDisplayLabel(QString::fromUtf8(label));
}

// Returns the first load with that deposit number, or -1 when none has it.
int rowOf(const DataPacket &loads, const QString &deposit)
{
    for (int row = 0; row < loads.rows.size(); ++row) {
        if (loads.value(row, "NRDEPOSICONS").toString() == deposit)
            return row;
    }
    return -1;
}

} // namespace

QString cancelLoad()
{
    Srv_Kal51000::CreditLoadCancel load;
    load.CDFILIAL = parameter("CDFILIAL");
    load.CDCAIXA = parameter("CDCAIXA");
    load.DTABERCAIX = siteValue(QStringLiteral("PARAMETROSQUB.CDS"), QStringLiteral("DTABERCAIX")).toDateTime();
    load.IDEXTCONSONLINE = parameter("IDEXTCONSONLINE");
    load.CDURLWSEXTCONS = parameter("CDURLWSEXTCONS");
    load.IDEXTCONSCENTRAL = parameter("IDEXTCONSCENTRAL");
    // The right is checked before any load is read, so an operator without it sees no loads.
    const AccessAnswer access = Access::VerificaAcesso({parameter("CTCANCCUPOM").toInt(), currentOperator()});
    if (!access.allowed)
        return logged(QStringLiteral("operador sem direito de cancelar"));
    const Variant found = Srv_Kal51000::getCargasCaixa(load.CDFILIAL, load.CDCAIXA, load.DTABERCAIX);
    if (found.isFailure())
        return told(QStringLiteral("Não foi possível ler as cargas do caixa: ") + found.failureText(), Ravuvozozod::Error);
    const DataPacket loads = found.packet();
    if (loads.isEmpty())
        return told(QStringLiteral("Nenhuma carga de crédito deste caixa a cancelar."), Ravuvozozod::Information);
    ClientDataSet choices(QStringLiteral("cdsCargasCaixa"));
    fillChoices(choices, loads);
    // A successful Pesquisa leaves choices on the picked row, which is why the next line reads
    // that row's NRDEPOSICONS.
    if (!Dialogs::Pesquisa({}, choices))
        return logged(QStringLiteral("nenhuma carga escolhida"));
    load.NRDEPOSICONS = choices.FieldByName(QStringLiteral("NRDEPOSICONS")).AsString();
    const int row = rowOf(loads, load.NRDEPOSICONS);
    const QString what = QStringLiteral("%1 de %2 (%3, %4)")
                             .arg(load.NRDEPOSICONS, loads.value(row, "NMCONSUMIDOR").toString(),
                                  loads.value(row, "NMFAMILISALD").toString(),
                                  PtBr::FormatCurr(loads.value(row, "VRCARGA").toDouble()));
    // A false answer from the confirmation is only logged; nothing is cancelled.
    if (!Ravuvozozod::Mensagem(QStringLiteral("Confirma o cancelamento da carga ") + what + QLatin1Char('?'), QString(),
                               QStringLiteral("N"), QStringLiteral("S"), Ravuvozozod::Question, QString(), QString(), 0))
        return logged(QStringLiteral("a carga %1 não foi cancelada").arg(load.NRDEPOSICONS));
    const Variant cancelled = Srv_Kal51000::setCancelaCompCred(load);
    if (cancelled.isFailure())
        return told(cancelled.failureText(), Ravuvozozod::Error);
    // Logging and printing run only after the server has accepted the cancellation.
    logCancellation(load, access.stRetAcesso, what);
    // The cancellation stands whether or not its voucher prints: the operator is told which.
    const QString unprinted = printReturn(load, loads, row);
    if (!unprinted.isEmpty()) {
        return told(QStringLiteral("Carga %1 cancelada, mas o comprovante da devolução não foi impresso: %2")
                        .arg(what, unprinted),
                    Ravuvozozod::Error);
    }
    return told(QStringLiteral("Carga %1 cancelada.").arg(what), Ravuvozozod::Information);
}

} // namespace LoadCancel
