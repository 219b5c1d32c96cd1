/*
 * Handles the till's cancellations: SAT CF-e and NFC-e cancellations through DocumentLedger, the
 * vouchers printed for cancelled sales, items and SAT statements, a daily log of non-fiscal
 * prints, and the cancellation of an open coupon sale through the sale-cancel server.
 * CancelarVenda finds the stored sale by access key, falling back to the ledger's issuing session.
 * It then asks the ledger to cancel and turns the outcome into the SAT's name-value answer with
 * its codes. AlteraVendaCan sends changes that carry a kind to SaleSaving. Otherwise it finds the
 * open coupon, gives the coupon an external number if it lacks one, and calls the server.
 */
#include "receiptcancel.h"

#include <host/partners/authorities.h>
#include <host/partners/documentcancel.h>
#include <host/partners/documentledger.h>
#include <host/dialogs/dialogs_sale.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/devices/nonfiscal.h>
#include <host/site/salesaving.h>
#include <host/ground/salevalue.h>
#include <host/ground/scriptedanswers.h>

#include <outside/receiptkinds.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>
#include <server/srv_salecancel.h>

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QMap>

#include <optional>

namespace ReceiptCancelHost {

namespace {

// The SAT's own rejection of a cancellation asked more than 30 minutes after the CF-e's issue.
const QString pastWindowRejection =
    QStringLiteral("Rejeição: Intervalo de tempo entre a emissão do CF-e a ser cancelado e a emissão do respectivo CF-e "
                   "de cancelamento é maior que 30 (trinta) minutos.");

QString textOf(const DataPacket &packet, int row, const char *field)
{
    // An unknown field or a row past the end gives an empty string instead of an error.
    const int column = packet.fieldIndex(QString::fromLatin1(field));
    return column < 0 || row >= packet.rows.size() ? QString() : packet.rows.at(row).value(column).toString();
}

QString rule(QChar c = QLatin1Char('-'))
{
    // The cancellation vouchers here are 40 columns wide, not the 48 used by the sale vouchers.
    return QString(40, c);
}

// Left text and right text on one line of the voucher.
QString columns(const QString &left, const QString &right)
{
    return NonFiscal::twoColumns(left, right, 40);
}

// An amount the SAT answers with a decimal point, as the till shows money.
QString money(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? PtBr::FloatToStrFixed(value, 2) : text;
}

QString tillPrinter()
{
    DataPacket parameters;
    // The port is empty when the parameter file cannot be read or has no rows, and printText then
    // receives that empty port.
    if (CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters) && !parameters.rows.isEmpty())
        return textOf(parameters, 0, "CDPORTIMPNF1");
    return QString();
}

ObservationAnswer askCancellationNote()
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("frmObservacaoCancelamento"));
    dialog.setWindowTitle(QStringLiteral("Motivo do cancelamento"));
    auto *layout = new QFormLayout(&dialog);
    auto *text = new QLineEdit(&dialog);
    text->setObjectName(QStringLiteral("edtObservacao"));
    // The reason is cut at 100 characters while typing.
    text->setMaxLength(100);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addRow(QStringLiteral("Motivo"), text);
    layout->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    ObservationAnswer answer;
    // A cancelled dialog and a blank reason both leave the answer's text empty. An accepted reason
    // is trimmed.
    if (dialog.exec() == QDialog::Accepted && !text->text().trimmed().isEmpty())
        answer.text = text->text().trimmed();
    return answer;
}

// The stored sale of a CF-e access key (with or without its "CFe" prefix).
struct SatSale
{
    bool found = false;
    QString failure;
    QString cdFilial, cdCaixa, nrSeqVenda, total;
};

// A CF-e the SAT issued whose key its sale does not hold yet (the till could not read the
// SAT's answer): the SAT knows the sale it issued it for.
SatSale satSaleOfSession(const QString &key)
{
    // The issuing session is split on '-' into branch, till and sequence, so "01-002-345" gives
    // CDFILIAL 01, CDCAIXA 002 and NRSEQVENDA 345. Only a standing CFE document with exactly three
    // parts qualifies. Anything else returns not found with no failure, which CancelarVenda
    // answers with code 1412.
    SatSale sale;
    const DocumentLedger::Document issued = DocumentLedger::findByKey(key);
    const QStringList session = issued.session.split(QLatin1Char('-'));
    if (!issued.standing() || issued.kind != QLatin1String("CFE") || session.size() != 3)
        return sale;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostSatVendaDaSessao"),
        QStringLiteral("SELECT VRTOTVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRSEQVENDA = :P_NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), session.at(0)},
         {QStringLiteral("P_CDCAIXA"), session.at(1)},
         {QStringLiteral("P_NRSEQVENDA"), session.at(2)}});
    if (!rows.ok()) {
        sale.failure = rows.error;
        return sale;
    }
    sale.found = true;
    sale.cdFilial = session.at(0);
    sale.cdCaixa = session.at(1);
    sale.nrSeqVenda = session.at(2);
    // A session whose VENDA row is missing still counts as found, with a total of "0.00".
    sale.total = QString::number(Money::Trunc2(rows.rows.isEmpty() ? 0.0 : rows.rows.first().value(0).toDouble()), 'f', 2);
    return sale;
}

SatSale satSaleOf(const QString &accessKey)
{
    QString key = accessKey;
    // The query compares NRACESSONFCE with the bare key, so a "CFe" prefix is stripped first. The
    // fallback lookup also receives the stripped key.
    if (key.startsWith(QLatin1String("CFe")))
        key = key.mid(3);
    SatSale sale;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostSatVendaCanc"),
        QStringLiteral("SELECT CDFILIAL, CDCAIXA, NRSEQVENDA, VRTOTVENDA FROM VENDA WHERE NRACESSONFCE = :P_CHAVE "
                       "AND IDSITUVENDA = 'O'"),
        {{QStringLiteral("P_CHAVE"), key}});
    if (!rows.ok()) {
        sale.failure = rows.error;
        return sale;
    }
    if (rows.rows.isEmpty())
        return satSaleOfSession(key);
    sale.found = true;
    sale.cdFilial = rows.rows.first().value(0).toString();
    sale.cdCaixa = rows.rows.first().value(1).toString();
    sale.nrSeqVenda = rows.rows.first().value(2).toString();
    // The cancellation names the CF-e's own total: the sale's, with its additions, discounts and
    // service charge.
    sale.total = QString::number(Money::Trunc2(rows.rows.first().value(3).toDouble()), 'f', 2);
    return sale;
}

SatAnswer satRefusal(const QString &code, const QString &message)
{
    SatAnswer answer;
    answer.failure = message;
    // With an empty code the answer carries no "CCCC" entry at all. The message is set both as the
    // failure and as "mensagem", and it is logged.
    if (!code.isEmpty())
        answer.answer.setValue(QStringLiteral("CCCC"), code);
    answer.answer.setValue(QStringLiteral("mensagem"), message);
    HostLog::write(QStringLiteral("SAT: ") + message);
    return answer;
}

// The open sale a coupon number names on the till, with what the server's cancellation needs.
struct OpenCoupon
{
    QString nrSeqVenda;
    QString nrVendaExt;
    QString nrCupomFis;
    QDateTime dtAbertur;
    bool consumerBalance = false; // paid by personal credit or consumer debit
};

std::optional<OpenCoupon> openCouponOf(const CancelledStatusChange &change, QString &failure)
{
    // The same trimmed key is matched against either NRCUPOMFIS or NRSEQVENDA. When several open
    // sales match, the highest NRSEQVENDA comes first and is the one used. The subquery counts the
    // sale's cash movements paid by balance.
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostCupomCancelar"),
        QStringLiteral("SELECT V.NRSEQVENDA, V.NRVENDAEXT, V.DTABERTUR, V.NRCUPOMFIS, (SELECT COUNT(*) FROM MOVCAIXA M JOIN TIPORECE T "
                       "ON T.CDTIPORECE = M.CDTIPORECE WHERE M.CDFILIAL = V.CDFILIAL AND M.CDCAIXA = V.CDCAIXA "
                       "AND M.NRSEQVENDA = V.NRSEQVENDA AND T.IDTIPORECE IN " RECEIPT_KINDS_PAID_BY_BALANCE ") FROM VENDA V "
                       "WHERE V.CDFILIAL = :P_CDFILIAL AND V.CDCAIXA = :P_CDCAIXA AND V.IDSITUVENDA = 'O' "
                       "AND (V.NRCUPOMFIS = :P_CHAVE OR V.NRSEQVENDA = :P_CHAVE) ORDER BY V.NRSEQVENDA DESC"),
        {{QStringLiteral("P_CDFILIAL"), change.cdFilial},
         {QStringLiteral("P_CDCAIXA"), change.cdCaixa},
         {QStringLiteral("P_CHAVE"), change.saleKey.trimmed()}});
    // failure is set only on a query error. A query that succeeds with no rows also returns
    // nullopt, but leaves failure empty, and AlteraVendaCan reads that as a definitive "not
    // found".
    if (!rows.ok()) {
        failure = rows.error;
        return std::nullopt;
    }
    if (rows.rows.isEmpty())
        return std::nullopt;
    const QList<QVariant> &row = rows.rows.first();
    // The columns are reordered here: DTABERTUR is selected at index 2 and NRCUPOMFIS at 3, while
    // OpenCoupon keeps the coupon number before the date. A non-zero count marks the sale as paid
    // from the consumer's balance.
    return OpenCoupon{row.value(0).toString(), row.value(1).toString(), row.value(3).toString(),
                      HostDatabase::dateTimeOf(row.value(2)), row.value(4).toInt() > 0};
}

bool nameByCoupon(const CancelledStatusChange &change, const OpenCoupon &coupon, QString &failure)
{
    Qub_movrela::DbConnection &db = HostDatabase::session();
    Qub_movrela::QueryRows rows;
    // The coupon number is written into NRVENDAEXT for this branch, till and sequence.
    const bool ok = db.execute(QStringLiteral("hostVendaExtCupom"),
                               QStringLiteral("UPDATE VENDA SET NRVENDAEXT = :P_NRCUPOMFIS WHERE CDFILIAL = :P_CDFILIAL "
                                              "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
                               {{QStringLiteral("P_NRCUPOMFIS"), coupon.nrCupomFis},
                                {QStringLiteral("P_CDFILIAL"), change.cdFilial},
                                {QStringLiteral("P_CDCAIXA"), change.cdCaixa},
                                {QStringLiteral("P_NRSEQVENDA"), coupon.nrSeqVenda}},
                               &rows);
    if (!ok)
        failure = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
    return ok;
}

// The till's statement server and partner switches as its parameter file holds them, so a
// coupon cancelled here is mirrored, exported and told as the till's own cancellation by
// number is. The store's CRM Bonus row is no till parameter, and a coupon sale carries no
// bonus: it is left out.
QString notFound(const CancelledStatusChange &change)
{
    // Used both when no open coupon matches and when the server cancels no rows.
    return QStringLiteral("Venda do cupom %1 não encontrada ou já cancelada.").arg(change.saleKey);
}

} // namespace

ObservationAnswer Observacao(const ObservationRequest &request)
{
    // The caller marks a cancellation's reason with value0 "S" and value1 "C". Scripted answers
    // and unattended runs take the ordinary dialog path, where the modal exec below would
    // otherwise wait for a person.
    const bool cancellation = request.value0 == QLatin1String("S") && request.value1 == QLatin1String("C");
    if (!cancellation || ScriptedAnswers::pending(ScriptedAnswers::Kind::Observation) > 0 || ScriptedAnswers::unattended())
        return SaleDialogs::Observacao(request);
    return askCancellationNote();
}

TextAnswer GeraArqXmlSat(const SatXmlRequest &request)
{
    if (request.operation != QLatin1String("CANC"))
        return Authorities::GeraArqXmlSat(request);
    TextAnswer answer;
    if (request.saleNumber.trimmed().isEmpty() || request.accessKey.trimmed().isEmpty()) {
        answer.failure = QStringLiteral("GeraArqXmlSat: venda ou chave do CF-e não informada.");
        return answer;
    }
    answer.ok = true;
    // Both values are escaped before they go into the XML. The access key is written after a
    // literal "CFe".
    answer.text = QStringLiteral("<CFeCanc><infCFe chCanc=\"CFe%1\"><ide><NRSEQVENDA>%2</NRSEQVENDA></ide></infCFe></CFeCanc>")
                      .arg(request.accessKey.toHtmlEscaped(), request.saleNumber.toHtmlEscaped());
    return answer;
}

// The SAT answers a cancellation with a document of its own (its number and key), kept in the
// day's folder beside the sale's. Whether it grants it is the ledger's one decision, as for the
// save and the start-up: the site's "SAT_CANCELAMENTO=" and the 30 minutes since the CF-e's issue,
// past which it rejects it with its code "1210" and its own words, as a SAT does.
SatAnswer CancelarVenda(const SatCancelRequest &request)
{
    const SatSale sale = satSaleOf(request.accessKey);
    // A missing sale is answered with code 1412. If the lookup failed on a database error, that
    // error's text replaces the default message.
    if (!sale.found)
        return satRefusal(QStringLiteral("1412"), sale.failure.isEmpty() ? QStringLiteral("CF-e a cancelar não encontrado.")
                                                                          : sale.failure);
    // A folder given in stRecebAux2 is used as it is. Otherwise the sale's branch and till select
    // today's day folder.
    const QString folder = request.stRecebAux2.isEmpty()
        ? Authorities::dayFolder(sale.cdFilial, sale.cdCaixa, Clock::now().date())
        : request.stRecebAux2;
    const DocumentLedger::Cancellation cancellation =
        DocumentLedger::cancelCfe(DocumentLedger::findByKey(request.accessKey), {folder, sale.total});
    // The time-window rejection is checked before anything else, so it always comes with code 1210
    // and the SAT's own wording.
    if (cancellation.pastWindow)
        return satRefusal(QStringLiteral("1210"), pastWindowRejection);
    if (!cancellation.done()) {
        const bool refused = cancellation.outcome == DocumentLedger::Cancellation::Outcome::Refused;
        // A refusal, or a filing that failed with a message, is given code 1999. Any other failure
        // has no code. Only refusals get the "Rejeição:" wording.
        return satRefusal(refused || !cancellation.filed.failure.isEmpty() ? QStringLiteral("1999") : QString(),
                          refused ? QStringLiteral("Rejeição: %1.").arg(cancellation.words) : cancellation.words);
    }
    const CancellationFiling::Filed &filed = cancellation.filed;
    SatAnswer answer;
    answer.accepted = true;
    NameValueList &list = answer.answer;
    // A granted cancellation answers "0000". chaveConsulta takes the filing's protocol, and the
    // timestamp uses the format that satCancelReceiptText parses back. The XML is given both as
    // text and as UTF-8 encoded in Base64.
    list.setValue(QStringLiteral("CCCC"), QStringLiteral("0000"));
    list.setValue(QStringLiteral("mensagem"), QStringLiteral("Cupom cancelado com sucesso."));
    list.setValue(QStringLiteral("chaveConsulta"), filed.protocol);
    list.setValue(QStringLiteral("timeStamp"), filed.at.toString(QStringLiteral("yyyyMMddhhmmss")));
    list.setValue(QStringLiteral("valorTotalCFe"), sale.total);
    list.setValue(QStringLiteral("assinaturaQRCODE"), QStringLiteral("QR") + filed.number);
    list.setValue(QStringLiteral("arqxmlnfce"), filed.xml);
    list.setValue(QStringLiteral("arquivoCFeBase64"), QString::fromLatin1(filed.xml.toUtf8().toBase64()));
    HostLog::write(QStringLiteral("SAT: CF-e da venda %1 cancelado (CF-e de cancelamento %2)").arg(sale.nrSeqVenda, filed.number));
    return answer;
}

QString satCancelReceiptText(const SatCancelReceiptRequest &request)
{
    // A timestamp that does not parse is printed as received rather than dropped.
    const QDateTime stamp = QDateTime::fromString(request.timeStamp, QStringLiteral("yyyyMMddhhmmss"));
    QStringList lines{rule(QLatin1Char('=')),
                      QStringLiteral("EXTRATO No ") + request.cfeNumber,
                      QStringLiteral("CUPOM FISCAL ELETRONICO - SAT"),
                      QStringLiteral("CANCELAMENTO"),
                      rule(),
                      QStringLiteral("DADOS DO CF-e CANCELADO"),
                      QStringLiteral("CF-e No %1  VENDA %2").arg(request.nrNotaFiscalCe, request.nrSeqVenda),
                      QStringLiteral("CHAVE DE ACESSO")};
    lines << NonFiscal::accessKeyLines(request.nrAcessoNfce) << columns(QStringLiteral("TOTAL R$"), money(request.valorTotalCfe))
          << rule() << QStringLiteral("SAT No ") + request.satSerial << QStringLiteral("CHAVE DO CANCELAMENTO")
          << NonFiscal::accessKeyLines(request.chaveConsulta)
          << QStringLiteral("CAIXA %1  %2").arg(request.cdCaixa, stamp.isValid() ? PtBr::DateTimeToStr(stamp) : request.timeStamp)
          << rule(QLatin1Char('=')) << QString();
    return lines.join(QLatin1Char('\n'));
}

HostResult Imp_Extrato_SAT_Canc(const SatCancelReceiptRequest &request)
{
    // The port comes from the till's CDPORTIMPNF1 parameter, not from the request.
    return NonFiscal::printText(tillPrinter(), QStringLiteral("VendaCons CF-e SAT cancelamento"), satCancelReceiptText(request));
}

// Whether the authority grants the cancellation is the ledger's one decision, as for the save
// and the start-up: the site's "NFCE_CANCELAMENTO=" and the 30 minutes since the NFC-e's issue.
// A refusal or no answer leaves the NFC-e authorised.
HostResult NFCeOnlineCanc(const NfceCancelRequest &request, ClientDataSet &cdsVendaCanNFCe)
{
    // Only the first row of cdsVendaCanNFCe is read. The ledger looks up the NFC-e by its key and
    // number, and the cancellation names no amount.
    cdsVendaCanNFCe.First();
    const QString number = cdsVendaCanNFCe.FindField(QStringLiteral("NRNOTAFISCALCE")).AsString();
    const QString key = cdsVendaCanNFCe.FindField(QStringLiteral("NRACESSONFCE")).AsString();
    const QString cdCaixa = cdsVendaCanNFCe.FindField(QStringLiteral("CDCAIXA")).AsString();
    const DocumentLedger::Cancellation cancellation =
        DocumentLedger::cancelNfce(DocumentLedger::findNfce(key, number, QString()),
                                   {Authorities::dayFolder(request.cdFilial, cdCaixa, Clock::now().date()), QString()});
    if (!cancellation.done()) {
        // The failure text names the NFC-e number and the ledger's words. It is both logged and
        // returned.
        const QString text = QStringLiteral("NFC-e %1: %2.").arg(number, cancellation.words);
        HostLog::write(text);
        return HostResult{false, text};
    }
    HostLog::write(QStringLiteral("NFC-e %1 cancelada na autoridade").arg(number));
    return HostResult::done();
}

QString nfceCancelVoucherText(const NfceCancelVoucherRequest &request)
{
    QStringList lines{rule(QLatin1Char('=')), QStringLiteral("CANCELAMENTO DE NFC-e"),
                      QStringLiteral("NFC-e No ") + request.documentNumber,
                      QStringLiteral("FILIAL %1  CAIXA %2 %3").arg(request.cdFilial, request.cdCaixa, request.nmCaixa)};
    // A contingency cancellation gets a wrapped warning that it was cancelled only in the system.
    if (request.contingency)
        lines << NonFiscal::wrapped(QStringLiteral("CANCELADA APENAS NO SISTEMA: CANCELE NA SEFAZ"));
    for (int row = 0; row < request.cdsVendaNFisc.rows.size(); ++row)
        lines << QStringLiteral("%1 %2").arg(textOf(request.cdsVendaNFisc, row, "QTPRODCOMVEN"),
                                             textOf(request.cdsVendaNFisc, row, "NMPRODUTO"));
    // dsObsCupFis is appended even when empty, which leaves a blank line before the date.
    lines << request.dsObsCupFis << PtBr::DateTimeToStr(Clock::now()) << rule(QLatin1Char('=')) << QString();
    return lines.join(QLatin1Char('\n'));
}

HostResult setNFCeCancelado(const NfceCancelVoucherRequest &request)
{
    return NonFiscal::printText(request.cdPortImpNf3, QStringLiteral("VendaCons cancelamento NFC-e"),
                                nfceCancelVoucherText(request));
}

QString cancelVoucherText(const CancelVoucherRequest &request)
{
    // Labels are taken by position, and a missing index gives an empty string. Index 6 is the
    // title, 1 the desk, 4 the document, 2 the date, 3 the time and 5 the total.
    auto label = [&](int index) { return request.labels.value(index); };
    const QDateTime now = Clock::now();
    // A non-blank printer serial is joined to the till with a slash, so till "002" and serial "X1"
    // print "002/X1".
    const QString desk = request.nrSerieImp.trimmed().isEmpty() ? request.cdCaixa
                                                                : request.cdCaixa + QLatin1Char('/') + request.nrSerieImp.trimmed();
    QStringList lines{rule(QLatin1Char('=')), label(6),
                      QStringLiteral("%1 %2").arg(label(1), desk), QStringLiteral("%1 %2").arg(label(4), request.documentNumber),
                      QStringLiteral("%1 %2   %3 %4").arg(label(2), PtBr::DateToStr(now.date()), label(3),
                                                          now.time().toString(QStringLiteral("hh:mm:ss")))};
    // Kind "C" marks a personal-credit sale, and the voucher says so.
    if (request.kind == QLatin1String("C"))
        lines << QStringLiteral("VENDA CREDITO PESSOAL");
    for (int row = 0; row < request.sale.rows.size(); ++row)
        lines << QStringLiteral("%1 %2").arg(textOf(request.sale, row, "QTPRODCOMVEN"), textOf(request.sale, row, "NMPRODUTO"));
    lines << columns(label(5), PtBr::FormatCurr(SaleValue::saleTotal(request.sale))) << request.dsObsCupFis
          << rule(QLatin1Char('=')) << QString();
    return lines.join(QLatin1Char('\n'));
}

HostResult SetCupomCancelado(const CancelVoucherRequest &request)
{
    return NonFiscal::printText(request.cdPortImpNf, QStringLiteral("VendaCons cupom cancelado"), cancelVoucherText(request));
}

HostResult LogImpNFiscal(const NonFiscalLogRequest &request)
{
    const QString folder = SitePaths::resolve(QStringLiteral("Dados\\LogImp00000NF"));
    QDir().mkpath(folder);
    const QDateTime now = Clock::now();
    // Lines are appended to one file per day, named by the date as yyyyMMdd.
    QFile file(QDir(folder).filePath(QStringLiteral("LogImpNFiscal_%1.txt").arg(now.toString(QStringLiteral("yyyyMMdd")))));
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return HostResult{false, file.errorString()};
    const QByteArray line = (PtBr::DateTimeToStr(now) + QStringLiteral(" ") + request.text + QLatin1Char('\n')).toUtf8();
    // A short write counts as a failure, just as a failed open does.
    if (file.write(line) != line.size())
        return HostResult{false, file.errorString()};
    return HostResult::done();
}

QString cancelledItemsText(const CancelledItemsTicketRequest &request, const QString &port)
{
    const DataPacket &items = request.cdsItensCanc;
    QStringList lines{rule(QLatin1Char('=')), request.labels.value(0).trimmed(),
                      QStringLiteral("%1 %2").arg(request.labels.value(3), request.nmOperador)};
    if (!request.nrComandaVnd.isEmpty())
        lines << QStringLiteral("%1 %2 %3").arg(request.labels.value(4), request.nrComandaVnd, request.dsComandaVnd);
    lines << rule();
    for (int row = 0; row < items.rows.size(); ++row) {
        // Only rows assigned to this port are printed, so each printer's ticket lists its own
        // items.
        if (textOf(items, row, "CDPORIMPPROD") != port)
            continue;
        QString line = QStringLiteral("%1 x %2").arg(textOf(items, row, "QTPRODCOMVEN"), textOf(items, row, "NMPRODUTO"));
        if (!textOf(items, row, "NMPRODUTOPAI").isEmpty())
            line += QStringLiteral(" (") + textOf(items, row, "NMPRODUTOPAI") + QLatin1Char(')');
        lines << line << QStringLiteral("%1 %2").arg(request.labels.value(1), textOf(items, row, "NRCUPOMFIS"));
    }
    lines << rule(QLatin1Char('=')) << QString();
    return lines.join(QLatin1Char('\n'));
}

// One ticket a printer: the rows of the pass grouped by the port each was given.
HostResult DisparaImprimeCancProduto(const CancelledItemsTicketRequest &request)
{
    // QMap keeps the ports sorted, so printers are tried in key order. Rows with an empty port
    // form their own group under the empty key.
    QMap<QString, int> ports;
    for (int row = 0; row < request.cdsItensCanc.rows.size(); ++row)
        ports[textOf(request.cdsItensCanc, row, "CDPORIMPPROD")] += 1;
    QStringList failed;
    // A failing printer does not stop the others. The failures are collected and joined with "; ".
    for (auto it = ports.cbegin(); it != ports.cend(); ++it) {
        const HostResult printed = NonFiscal::printText(it.key(), QStringLiteral("VendaCons cancelamento de pedido"),
                                                        cancelledItemsText(request, it.key()));
        if (!printed.ok)
            failed << it.key() + QStringLiteral(": ") + printed.failure;
    }
    return failed.isEmpty() ? HostResult::done() : HostResult{false, failed.join(QStringLiteral("; "))};
}

CancellationAnswer AlteraVendaCan(const CancelledStatusChange &change)
{
    // A change that carries a kind is handled by the sale saving, not by the coupon path below.
    if (!change.kind.isEmpty())
        return SaleSaving::AlteraVendaCan(change);
    CancellationAnswer answer;
    QString failure;
    const std::optional<OpenCoupon> coupon = openCouponOf(change, failure);
    if (!coupon) {
        // The result is definitive only when no sale matched without a database error. A database
        // error carries the session error's kind instead.
        answer.definitive = failure.isEmpty();
        answer.result = answer.definitive ? Variant::failure(notFound(change))
                                          : Variant::failure(failure, HostDatabase::session().lastError().kind());
        return answer;
    }
    // The server finds a sale by its external number; a coupon sale is stored without one, so
    // it is given its coupon's number first.
    // Found, even where it is not written now: the till may still do what the sale owes outside.
    answer.saleSequence = coupon->nrSeqVenda;
    // The external number is written only when it is blank, and the local copy stays blank. That
    // is why the request below uses nrCupomFis, the value just written.
    if (coupon->nrVendaExt.trimmed().isEmpty() && !nameByCoupon(change, *coupon, failure)) {
        answer.result = Variant::failure(failure, HostDatabase::session().lastError().kind());
        return answer;
    }
    Srv_Kal51000::SaleCancelRequest request;
    request.CDFILIAL = change.cdFilial;
    request.CDCAIXA = change.cdCaixa;
    request.number = coupon->nrVendaExt.trimmed().isEmpty() ? coupon->nrCupomFis : coupon->nrVendaExt;
    // Kind "C" is sent when any of the sale's tenders was paid from a balance.
    request.kind = coupon->consumerBalance ? QStringLiteral("C") : QString();
    request.CDSUPERVISOR = change.stRetAcesso;
    request.DSOBSCANCUP = change.note;
    request.DTABERTUR = coupon->dtAbertur;
    SaleSaving::fillTillSettings(request);
    const Srv_Kal51000::SaleCancelAnswer cancellation = Srv_Kal51000::getVendaNFiscAnswer(request);
    const Variant &cancelled = cancellation.items;
    if (cancelled.isFailure()) {
        // A failure from the server is passed back unchanged.
        answer.result = cancelled;
        return answer;
    }
    if (!cancelled.isPacket() || cancelled.packet().rows.isEmpty()) {
        // A packet with no rows means the server cancelled nothing, which is answered as a
        // definitive "not found".
        answer.definitive = true;
        answer.result = Variant::failure(notFound(change));
        return answer;
    }
    // On success the result carries the sale's sequence, alongside the cancelled rows and the
    // server's told value.
    answer.result = coupon->nrSeqVenda;
    answer.sale = cancelled.packet();
    answer.told = cancellation.told;
    return answer;
}

} // namespace ReceiptCancelHost
