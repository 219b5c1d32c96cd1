/*
 * Answers questions about a desk's settings, its printers, occurrence texts, general and consumer
 * flags, order passwords and the day's QR-code claim. Each public function binds its parameters
 * through the desk or storeProduct helpers, runs one Statement through a fresh ServerCall, and
 * shapes the result as text with a fallback (TextOnFailure), as a Variant, or as a data packet.
 * The QR-code functions work in order: getVendaQRCode checks for an open sale of today,
 * setReservaQRCode inserts and commits the claim and then reads who holds it, and setLiberaQRCode
 * deletes this desk's claim. Claims are keyed by the date from Clock, so each day starts with
 * none.
 */
#include "srv_lookups_tills.h"

#include "productreads_p.h"
#include "srv_lookups_common.h"
#include <outside/receiptkinds.h>

using namespace LookupsDetail;

namespace {

// The three desk-flag reads each take one column of the CAIXA row named by branch and desk; an
// unknown desk yields no row.
const Statement adqConfigCaixa{"adqConfigCaixa",
    "SELECT IDLEITURAQRCODE FROM CAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"};
const Statement adqVisualizaTelPed{"adqVisualizaTelPed",
    "SELECT IDVISTELPED FROM CAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"};
const Statement adqImpPesagem{"adqImpPesagem",
    "SELECT IDIMPPESAGEM FROM CAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"};
// Payment types on a button of kind '5' in the desk's screen configuration that are shown, are of
// the cash kind RECEIPT_KIND_CASH and have IDDESABTEF 'N'; DISTINCT drops a type placed on several
// buttons, and the sort puts the lowest code first.
const Statement adqRecebGenerico{"adqRecebGenerico",
    "SELECT DISTINCT T.CDTIPORECE FROM CAIXA C "
    "JOIN ITMENUCONFTE M ON M.CDFILIAL = C.CDFILIAL AND M.NRCONFTELA = C.NRCONFTELA AND M.IDTPBUTTON = '5' "
    "JOIN TIPORECE T ON T.CDTIPORECE = M.CDIDENTBUTON "
    "WHERE C.CDFILIAL = :P_CDFILIAL AND C.CDCAIXA = :P_CDCAIXA AND T.IDMOSTRARECE = 'S' "
    "AND T.IDTIPORECE = '" RECEIPT_KIND_CASH "' AND T.IDDESABTEF = 'N' ORDER BY T.CDTIPORECE"};
// Shares its SQL text with the product pre-read through PRODUCTREADS_CARTAOCHART_SQL, so both ask
// the base the same question.
const Statement adqCartaoCHART{"adqCartaoCHART", PRODUCTREADS_CARTAOCHART_SQL};
const Statement adqImprLoja{"adqImprLoja",
    "SELECT I.CDPORTAIMPR, M.IDMODEIMPRES FROM PRODLOJA P "
    "JOIN IMPRLOJA I ON I.CDFILIAL = P.CDFILIAL AND I.NRSEQIMPRLOJA = P.NRSEQIMPRPROD "
    "JOIN IMPRESSORA M ON M.CDIMPRESSORA = I.CDIMPRESSORA "
    "WHERE P.CDFILIAL = :P_CDFILIAL AND P.CDLOJA = :P_CDLOJA AND P.CDPRODUTO = :P_CDPRODUTO"};
// Differs from adqImprLoja only in joining through NRSEQIMPRPROD2, the product's second production
// printer.
const Statement adqImprLoja2{"adqImprLoja2",
    "SELECT I.CDPORTAIMPR, M.IDMODEIMPRES FROM PRODLOJA P "
    "JOIN IMPRLOJA I ON I.CDFILIAL = P.CDFILIAL AND I.NRSEQIMPRLOJA = P.NRSEQIMPRPROD2 "
    "JOIN IMPRESSORA M ON M.CDIMPRESSORA = I.CDIMPRESSORA "
    "WHERE P.CDFILIAL = :P_CDFILIAL AND P.CDLOJA = :P_CDLOJA AND P.CDPRODUTO = :P_CDPRODUTO"};

// The pairs (printer, backup) first, each once however many products share it, then the
// port, address and model of both sides.
const Statement adqImpBackup{"adqImpBackup",
    "SELECT X.NRSEQIMPRLOJA, X.NRSEQIMPRLOJABK, I.CDPORTAIMPR, IB.CDPORTAIMPR AS CDPORTAIMPRBK, "
    "A.DSENDPORTA, AB.DSENDPORTA AS DSENDPORTABK, M.IDMODEIMPRES, MB.IDMODEIMPRES AS IDMODEIMPRESBK, "
    "X.CDFILIAL, X.CDLOJA, X.CDCAIXA, X.TIPO FROM ("
    " SELECT CDFILIAL, CDLOJA, CDCAIXA, NRSEQIMPRLOJA1 AS NRSEQIMPRLOJA, NRSEQIMPRLOJA1BK AS NRSEQIMPRLOJABK, "
    " 'CAIXA' AS TIPO FROM CAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"
    " UNION SELECT CDFILIAL, CDLOJA, CDCAIXA, NRSEQIMPRLOJA2, NRSEQIMPRLOJA2BK, 'CAIXA' "
    " FROM CAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"
    " UNION SELECT CDFILIAL, CDLOJA, CDCAIXA, NRSEQIMPRLOJA5, NRSEQIMPRLOJA5BK, 'CAIXA' "
    " FROM CAIXA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"
    " UNION SELECT P.CDFILIAL, P.CDLOJA, C.CDCAIXA, P.NRSEQIMPRPROD, P.NRSEQIMPPRDBKP, 'PRODLOJA' "
    " FROM PRODLOJA P JOIN CAIXA C ON C.CDFILIAL = P.CDFILIAL AND C.CDLOJA = P.CDLOJA "
    " WHERE C.CDFILIAL = :P_CDFILIAL AND C.CDCAIXA = :P_CDCAIXA"
    " UNION SELECT P.CDFILIAL, P.CDLOJA, C.CDCAIXA, P.NRSEQIMPRPROD2, P.NRSEQIMPPRD2BKP, 'PRODLOJA' "
    " FROM PRODLOJA P JOIN CAIXA C ON C.CDFILIAL = P.CDFILIAL AND C.CDLOJA = P.CDLOJA "
    " WHERE C.CDFILIAL = :P_CDFILIAL AND C.CDCAIXA = :P_CDCAIXA"
    " UNION SELECT P.CDFILIAL, P.CDLOJA, C.CDCAIXA, P.NRSEQIMPRPUXA, P.NRSEQIMPPUXABKP, 'PRODLOJA' "
    " FROM PRODLOJA P JOIN CAIXA C ON C.CDFILIAL = P.CDFILIAL AND C.CDLOJA = P.CDLOJA "
    " WHERE C.CDFILIAL = :P_CDFILIAL AND C.CDCAIXA = :P_CDCAIXA"
    ") X "
    "LEFT JOIN IMPRLOJA I ON I.CDFILIAL = X.CDFILIAL AND I.NRSEQIMPRLOJA = X.NRSEQIMPRLOJA "
    "LEFT JOIN IMPRLOJA IB ON IB.CDFILIAL = X.CDFILIAL AND IB.NRSEQIMPRLOJA = X.NRSEQIMPRLOJABK "
    "LEFT JOIN MAPIMPRLOJA A ON A.CDFILIAL = X.CDFILIAL AND A.NRSEQIMPRLOJA = X.NRSEQIMPRLOJA "
    "LEFT JOIN MAPIMPRLOJA AB ON AB.CDFILIAL = X.CDFILIAL AND AB.NRSEQIMPRLOJA = X.NRSEQIMPRLOJABK "
    "LEFT JOIN IMPRESSORA M ON M.CDIMPRESSORA = I.CDIMPRESSORA "
    "LEFT JOIN IMPRESSORA MB ON MB.CDIMPRESSORA = IB.CDIMPRESSORA "
    "WHERE COALESCE(X.NRSEQIMPRLOJA, '') <> '' AND COALESCE(X.NRSEQIMPRLOJABK, '') <> '' "
    "ORDER BY X.TIPO, X.NRSEQIMPRLOJA, X.NRSEQIMPRLOJABK"};

const Statement adqDsOcorr{"adqDsOcorr",
    "SELECT DSOCORR FROM OCORRENCIA WHERE CDGRPOCOR = :P_CDGRPOCOR AND CDOCORR = :P_CDOCORR"};
const Statement adqParamGeral{"adqParamGeral",
    "SELECT IDUTCUPOMDESC FROM PARAMGERAL"};
const Statement adqBloqFimSemana{"adqBloqFimSemana",
    "SELECT IDBLOQSALDFS FROM CONSUMIDOR WHERE CDCLIENTE = :P_CDCLIENTE AND CDCONSUMIDOR = :P_CDCONSUMIDOR"};
// The join gives a row only when the product's IDIMPQRCODECAT and the desk's IDIMPQRTOPDATA are
// both 'S'; in every other case there is no row.
const Statement adqIDIMPQRTOPDATA{"adqIDIMPQRTOPDATA",
    "SELECT C.IDIMPQRTOPDATA FROM CAIXA C JOIN PRODUTO P ON P.CDPRODUTO = :P_CDPRODUTO "
    "WHERE C.CDFILIAL = :P_CDFILIAL AND C.CDCAIXA = :P_CDCAIXA AND P.IDIMPQRCODECAT = 'S' "
    "AND C.IDIMPQRTOPDATA = 'S'"};
// The two date bounds form a half-open day, so a sale entered at any time of that day matches and
// one entered at midnight of the next day does not.
const Statement adqSenhaUtil{"adqSenhaUtil",
    "SELECT CDSENHAPED FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
    "AND CDSENHAPED = :P_CDSENHAPED AND DTENTRVENDA >= :P_DIA AND DTENTRVENDA < :P_DIASEGUINTE"};
// Only open sales ('O') of today that already have a sale number count as holding the tab's QR
// code.
const Statement adqVendaQRCode{"adqVendaQRCode",
    "SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND NRVENDAREST = :P_NRVENDAREST "
    "AND NRCOMANDAVND = :P_NRCOMANDAVND AND IDSITUVENDA = 'O' AND NRSEQVENDA IS NOT NULL "
    "AND DTENTRVENDA >= :P_DIA AND DTENTRVENDA < :P_DIASEGUINTE"};

// One claim a day per branch, restaurant sale and tab: the till that inserts it sells the code.
// The insert skips a claim that exists, so a second till never fails a transaction on it.
const Statement acmReservaQRCode{"acmReservaQRCode",
    "INSERT INTO QRCODEVENDA (CDFILIAL, NRVENDAREST, NRCOMANDA, DTLEITURA, CDCAIXA) "
    "SELECT :P_CDFILIAL, :P_NRVENDAREST, :P_NRCOMANDA, :P_DTLEITURA, :P_CDCAIXA "
    "WHERE NOT EXISTS (SELECT 1 FROM QRCODEVENDA WHERE CDFILIAL = :P_CDFILIAL AND NRVENDAREST = :P_NRVENDAREST "
    "AND NRCOMANDA = :P_NRCOMANDA AND DTLEITURA = :P_DTLEITURA)"};
const Statement adqReservaQRCode{"adqReservaQRCode",
    "SELECT CDCAIXA FROM QRCODEVENDA WHERE CDFILIAL = :P_CDFILIAL AND NRVENDAREST = :P_NRVENDAREST "
    "AND NRCOMANDA = :P_NRCOMANDA AND DTLEITURA = :P_DTLEITURA"};
// The CDCAIXA condition lets a desk delete only its own claim; another desk's claim survives the
// call.
const Statement acmLiberaQRCode{"acmLiberaQRCode",
    "DELETE FROM QRCODEVENDA WHERE CDFILIAL = :P_CDFILIAL AND NRVENDAREST = :P_NRVENDAREST "
    "AND NRCOMANDA = :P_NRCOMANDA AND DTLEITURA = :P_DTLEITURA AND CDCAIXA = :P_CDCAIXA"};

// The claim date is today's date as ISO text, so every till claiming on one day writes the same
// DTLEITURA, and a claim left from an earlier day never blocks today's.
Params qrCodeClaim(const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRCOMANDA, const QString &CDCAIXA)
{
    return {{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDA", NRCOMANDA},
            {"P_DTLEITURA", Clock::now().date().toString(Qt::ISODate)}, {"P_CDCAIXA", CDCAIXA}};
}

// Fallbacks for fieldText: emptyText answers "" when the read fails, no answers "N".
const TextOnFailure emptyText = TextOnFailure::answer(QString());
const TextOnFailure no = TextOnFailure::answer(QStringLiteral("N"));

Params desk(const QString &CDFILIAL, const QString &CDCAIXA)
{
    return {{"P_CDFILIAL", CDFILIAL}, {"P_CDCAIXA", CDCAIXA}};
}

Params storeProduct(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDPRODUTO)
{
    return {{"P_CDFILIAL", CDFILIAL}, {"P_CDLOJA", CDLOJA}, {"P_CDPRODUTO", CDPRODUTO}};
}

} // namespace

namespace Srv_Kal51000 {

QString getConfigCaixa(const QString &CDFILIAL, const QString &CDCAIXA)
{
    return ServerCall().fieldText(adqConfigCaixa, desk(CDFILIAL, CDCAIXA), "IDLEITURAQRCODE", no);
}

Variant getVisualizaTelPed(const QString &CDFILIAL, const QString &CDCAIXA)
{
    // A failure passes through unchanged; any other value, an empty one included, is compared with
    // "S", so only "S" gives True.
    const Variant flag = ServerCall().value(adqVisualizaTelPed, desk(CDFILIAL, CDCAIXA), "IDVISTELPED");
    return flag.isFailure() ? flag : Variant(flag.toString() == QLatin1String("S"));
}

QString getImpPesagem(const QString &CDFILIAL, const QString &CDCAIXA)
{
    const QString flag = ServerCall().fieldText(adqImpPesagem, desk(CDFILIAL, CDCAIXA), "IDIMPPESAGEM", no);
    // The no fallback covers a failed read; this line also turns an empty column or a missing desk
    // into "N".
    return flag.isEmpty() ? QStringLiteral("N") : flag;
}

QString getRecebGenerico(const QString &CDFILIAL, const QString &CDCAIXA)
{
    return ServerCall().fieldText(adqRecebGenerico, desk(CDFILIAL, CDCAIXA), "CDTIPORECE", emptyText);
}

// Asked again by the same press (each time the buttons are set): read once a press.
bool getCartaoCHART()
{
    // keptForPress keeps the answer for the cashier's press, and the outcome map turns a found row
    // into true and both a missing row and a failed read into false.
    return ServerCall().keptForPress().exists(adqCartaoCHART, {}, {.found = true, .missing = false, .failed = false});
}

Variant getImprLoja(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDPRODUTO)
{
    return ServerCall().packet(adqImprLoja, storeProduct(CDFILIAL, CDLOJA, CDPRODUTO));
}

Variant getImprLoja2(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDPRODUTO)
{
    return ServerCall().packet(adqImprLoja2, storeProduct(CDFILIAL, CDLOJA, CDPRODUTO));
}

Variant getImpBackup(const QString &CDFILIAL, const QString &CDCAIXA)
{
    // Rows come only for pairs where both printer numbers are non-empty, sorted by source ('CAIXA'
    // before 'PRODLOJA') and then by the pair; a failure comes back as the packet call gives it.
    return ServerCall().packet(adqImpBackup, desk(CDFILIAL, CDCAIXA));
}

QString getDsOcorr(const QString &CDGRPOCOR, const QString &CDOCORR)
{
    return ServerCall().fieldText(adqDsOcorr, {{"P_CDGRPOCOR", CDGRPOCOR}, {"P_CDOCORR", CDOCORR}}, "DSOCORR",
                                  emptyText);
}

QString getIDUTCUPOMDESC()
{
    // errorText makes a failed read answer with its own error text rather than a fixed value.
    return ServerCall().fieldText(adqParamGeral, {}, "IDUTCUPOMDESC", TextOnFailure::errorText());
}

QString getBloqFimSemana(const QString &CDCLIENTE, const QString &CDCONSUMIDOR)
{
    return ServerCall().fieldText(adqBloqFimSemana, {{"P_CDCLIENTE", CDCLIENTE}, {"P_CDCONSUMIDOR", CDCONSUMIDOR}},
                                  "IDBLOQSALDFS", TextOnFailure::errorText());
}

QString getIDIMPQRTOPDATA(const QString &CDCAIXA, const QString &CDFILIAL, const QString &CDPRODUTO)
{
    // The product parameter is added to the desk's two; no row, because either flag is not 'S',
    // answers "".
    return ServerCall().fieldText(adqIDIMPQRTOPDATA, desk(CDFILIAL, CDCAIXA) + Params{{"P_CDPRODUTO", CDPRODUTO}},
                                  "IDIMPQRTOPDATA", emptyText);
}

QString getSenhaUtil(const QString &CDFILIAL, const QString &SENHACUPOM, const QString &CDCAIXA,
                     const QDateTime &DTENTRVENDA)
{
    // The day comes from DTENTRVENDA, not from the clock, so a sale entered just before midnight
    // is checked against its own day.
    const Params params = desk(CDFILIAL, CDCAIXA) + Params{{"P_CDSENHAPED", SENHACUPOM}} + dayRange(DTENTRVENDA.date());
    return ServerCall().fieldText(adqSenhaUtil, params, "CDSENHAPED", TextOnFailure::errorText());
}

// The old answer passed a failed read for "free", which let a QR code be sold twice.
QrCodeSaleCheck getVendaQRCode(const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRCOMANDA)
{
    // The tab number is bound as P_NRCOMANDAVND, the name the statement matches against
    // VENDA.NRCOMANDAVND.
    const Params params{{"P_CDFILIAL", CDFILIAL}, {"P_NRVENDAREST", NRVENDAREST}, {"P_NRCOMANDAVND", NRCOMANDA}};
    const Variant sale = ServerCall().value(adqVendaQRCode, params + todayRange(), "NRSEQVENDA");
    // The failure's text and kind travel in the answer, so the caller can report how the base
    // failed while refuses() still stops the sale.
    if (sale.isFailure())
        return {QrCodeSaleCheck::State::Failed, sale.failureText(), sale.failureKind()};
    // An empty read means no open sale of today carries the tab, so the code is Free; any sale
    // number found makes it Taken.
    return {sale.isEmpty() ? QrCodeSaleCheck::State::Free : QrCodeSaleCheck::State::Taken, QString()};
}

// A second till's insert finds the claim and adds nothing; one that races the first and
// loses on the key fails, and the read that follows tells it who holds the code.
Variant setReservaQRCode(TrdmVendaCons &module, const QString &CDFILIAL, const QString &NRVENDAREST,
                         const QString &NRCOMANDA, const QString &CDCAIXA)
{
    const Params params = qrCodeClaim(CDFILIAL, NRVENDAREST, NRCOMANDA, CDCAIXA);
    Variant inserted;
    {
        // The call and its transaction live only inside this block, so the insert is committed or
        // dropped before the holder is read on a new call.
        ServerCall call(module);
        TransactionScope transaction(call);
        // The commit runs only after a successful insert; a failed insert keeps its failure in
        // inserted for the answer below.
        inserted = call.write(acmReservaQRCode, params);
        if (!inserted.isFailure())
            inserted = transaction.commit();
    }
    Params code = params;
    // adqReservaQRCode has no desk parameter, so P_CDCAIXA is dropped and the read finds the claim
    // whichever desk made it.
    code.removeIf([](const Qub_movrela::Param &param) { return param.name == QLatin1String("P_CDCAIXA"); });
    const Variant holder = ServerCall(module).value(adqReservaQRCode, code, "CDCAIXA");
    // A failed read is the answer even when the insert committed, since the holder is then
    // unknown.
    if (holder.isFailure())
        return holder;
    // No claim after the attempt: the insert's failure explains it when there is one; otherwise
    // the answer is a failure naming the statement.
    if (holder.isEmpty())
        return inserted.isFailure() ? inserted : Variant::failure(QStringLiteral("adqReservaQRCode: no claim"));
    // Example: desk 3 inserts and reads holder 3, answering True; desk 4 then inserts nothing,
    // reads holder 3 and answers False; desk 3 retrying reads 3 again and gets True.
    return Variant(holder.toString() == CDCAIXA);
}

Variant setReservaQRCode(const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRCOMANDA,
                         const QString &CDCAIXA)
{
    // Runs the claim on the module that rdmVendaCons() returns.
    return setReservaQRCode(rdmVendaCons(), CDFILIAL, NRVENDAREST, NRCOMANDA, CDCAIXA);
}

Variant setLiberaQRCode(const QString &CDFILIAL, const QString &NRVENDAREST, const QString &NRCOMANDA,
                        const QString &CDCAIXA)
{
    // Deletes through its own ServerCall, opening no transaction scope here; the claim parameters
    // carry today's date, so only today's claim of this desk is removed.
    return ServerCall().write(acmLiberaQRCode, qrCodeClaim(CDFILIAL, NRVENDAREST, NRCOMANDA, CDCAIXA));
}

} // namespace Srv_Kal51000
