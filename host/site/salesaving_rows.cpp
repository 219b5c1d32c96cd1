// The rows a save writes inside its transaction: the sale's header, items, coupon uses,
// payments, cancelled lines and promotions, the consumer's posting and the points used.

#include "salesaving_p.h"
#include "salecompletion.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/salevalue.h>

#include <outside/consiste.h>
#include <outside/receiptkinds.h>
#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/sitepaths.h>
#include <server/srv_consumers_posting.h>

#include <QHash>

namespace SaleSaving::detail {

Variant dateOrNull(const QDateTime &moment)
{
    return moment.isValid() ? Variant(moment) : Variant::null();
}

QString textOf(const Variant &value)
{
    return value.isBlank() ? QString() : value.toString().trimmed();
}

QString textOf(const DataPacket &packet, int row, const char *field)
{
    return textOf(packet.value(row, QString::fromLatin1(field)));
}

double numberOf(const DataPacket &packet, int row, const char *field)
{
    return packet.value(row, QString::fromLatin1(field)).toDouble();
}

namespace {

// The line's number in the receipt (its NRSEQ), in the five-digit form the benefit uses of
// the sale are bound by; empty for a row without one.
QString receiptOrder(const DataPacket &rows, int row)
{
    const QString line = textOf(rows, row, "NRSEQ").trimmed();
    return line.isEmpty() ? QString() : Consiste::Ajusta(line, 5);
}

// The cart's order identifier at the promotions service, from the first line that has one.
QString promotionOrder(const DataPacket &rows)
{
    for (int row = 0; row < rows.rows.size(); ++row) {
        const QString order = textOf(rows, row, "IDPEDINTEPROMO").trimmed();
        if (!order.isEmpty())
            return order;
    }
    return QString();
}

// A packet's lines read as textOf and numberOf read them, each column found by name once for
// all the lines rather than once a line.
class LineReader
{
public:
    explicit LineReader(const DataPacket &rows) : m_rows(rows) {}
    QString text(int row, const char *field) { return textOf(m_rows.cell(row, column(field))); }
    double number(int row, const char *field) { return m_rows.cell(row, column(field)).toDouble(); }

private:
    int column(const char *field)
    {
        const QLatin1StringView name(field);
        auto found = m_columns.constFind(name);
        if (found == m_columns.constEnd())
            found = m_columns.insert(name, m_rows.fieldIndex(QString(name)));
        return *found;
    }

    const DataPacket &m_rows;
    QHash<QLatin1StringView, int> m_columns;
};

} // namespace

bool writePromotions(Writer &writer, const SaleKey &key, const DataPacket &rows)
{
    QList<Values> written;
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        for (const char *field : {"IDPROMOCOM", "NMPROMOCOM", "DSPROMOCOM", "IDTPPROMOCOM", "IDTPDESCPROMO",
                                  "IDUTPROMOCOM"})
            values.append({QString::fromLatin1(field), textOf(rows, row, field)});
        values += {{QStringLiteral("VRDESCPROMO"), numberOf(rows, row, "VRDESCPROMO")},
                   {QStringLiteral("VRVENDAPROMO"), numberOf(rows, row, "VRVENDAPROMO")}};
        written.append(values);
    }
    return writer.insertRows(QStringLiteral("PROMOCOMANDA"), written);
}

// What the sale still does outside the base once it stands, kept with it (salecompletion.h).
bool writeCompletionSteps(Writer &writer, const SaleKey &key, const DataPacket &rows)
{
    for (const SaleCompletion::Step &step : SaleCompletion::stepsOf(rows)) {
        Values values = key.values();
        values += {{QStringLiteral("DSETAPA"), step.name},
                   {QStringLiteral("DSENDERECO"), step.address},
                   {QStringLiteral("NRCPF"), step.cpf},
                   {QStringLiteral("VRETAPA"), step.value},
                   {QStringLiteral("IDFEITA"), QStringLiteral("N")}};
        if (!writer.insert(QStringLiteral("ETAPAVENDA"), values, QStringLiteral("ETAPAVENDA ") + step.name))
            return false;
    }
    return true;
}

bool writeItems(Writer &writer, const SaleKey &key, const DataPacket &rows)
{
    LineReader line(rows);
    // The sale's own discount (points, cashback) is kept on the lines it was spread over, as
    // every document gives it: the stored lines make the stored total.
    const QList<double> shares = SaleValue::discountShares(rows);
    QList<Values> written;
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        values += {{QStringLiteral("NRSEQUITVEND"), Consiste::Ajusta(QString::number(row + 1), 3)},
                   {QStringLiteral("CDPRODUTO"), line.text(row, "CDPRODUTO")},
                   {QStringLiteral("NMPRODUTO"), line.text(row, "NMPRODUTO")},
                   {QStringLiteral("CDARVPROD"), line.text(row, "CDARVPROD")},
                   {QStringLiteral("QTPRODCOMVEN"), line.number(row, "QTPRODCOMVEN")},
                   {QStringLiteral("VRPRECCOMVEN"), line.number(row, "VRPRECCOMVEN")},
                   {QStringLiteral("VRUNITVENDCL"), line.number(row, "VRUNITVENDCL")},
                   {QStringLiteral("VRDESCCOMVEN"), line.number(row, "VRDESCCOMVEN")},
                   {QStringLiteral("VRACRCOMVEN"), line.number(row, "VRACRCOMVEN")},
                   {QStringLiteral("ACRESITEM"), line.number(row, "ACRESITEM")},
                   {QString::fromLatin1(SaleValue::ShareColumn), shares.value(row)},
                   // The consumption figures of the server (today's quantities and values) read these.
                   {QStringLiteral("QTPRODVEND"), line.number(row, "QTPRODCOMVEN")},
                   {QStringLiteral("VRUNITVEND"), line.number(row, "VRPRECCOMVEN")},
                   {QStringLiteral("VRDESITVEND"), line.number(row, "VRDESCCOMVEN")},
                   // The line's addition, once: ACRESITEM repeats the item's part of it.
                   {QStringLiteral("VRACRITVEND"), SaleValue::lineOf(rows, row).addition},
                   {QStringLiteral("CDIMPOSTO"), line.text(row, "CDIMPOSTO")},
                   {QStringLiteral("VRPEALIMPFIS"), line.number(row, "VRPEALIMPFIS")},
                   {QStringLiteral("IDTPIMPOSFIS"), line.text(row, "IDTPIMPOSFIS")},
                   {QStringLiteral("CDLOJA"), line.text(row, "CDLOJAIT").isEmpty() ? line.text(row, "CDLOJA")
                                                                                     : line.text(row, "CDLOJAIT")},
                   {QStringLiteral("NRLUGARMESA"), line.text(row, "NRLUGARMESA")},
                   {QStringLiteral("CDVENDEDOR"), line.text(row, "CDVENDEDOR")},
                   {QStringLiteral("SGUNIDADE"), line.text(row, "SGUNIDADE")},
                   {QStringLiteral("CDCLASFISC"), line.text(row, "CDCLASFISC")},
                   {QStringLiteral("CDCUPOMDESCQUB"), line.text(row, "CDCUPOMDESCQUB")},
                   {QStringLiteral("CDPRODPROMOCAO"), line.text(row, "CDPRODPROMOCAO")},
                   {QStringLiteral("NRSEQPRODCOMIT"), line.text(row, "NRSEQPRODCOMIT")},
                   // The take-away mark goes with the sale, as it goes with a table's order.
                   {QStringLiteral("IDPARAVIAGEM"), line.text(row, "IDPARAVIAGEM")},
                   {QStringLiteral("IDORIGEMVENDA"), line.text(row, "IDORIGEMVENDA")},
                   {QStringLiteral("NRORDITCUPFIS"), receiptOrder(rows, row)}};
        written.append(values);
    }
    return writer.insertRows(QStringLiteral("ITEMVENDA"), written);
}

// Each coupon applied in the sale is recorded as used: a single-use one is then no longer
// offered.
bool writeCouponUses(Writer &writer, const SaleKey &key, const DataPacket &rows, const QDateTime &when)
{
    QStringList recorded;
    for (int row = 0; row < rows.rows.size(); ++row) {
        const QString coupon = textOf(rows, row, "CDCUPOMDESCQUB");
        if (coupon.isEmpty() || recorded.contains(coupon))
            continue;
        recorded << coupon;
        Values values = key.values();
        values += {{QStringLiteral("CDCUPOMDESCQUB"), coupon}, {QStringLiteral("DTUSOCUPOM"), when}};
        if (!writer.insert(QStringLiteral("USOCUPOMDESCQUB"), values, QStringLiteral("USOCUPOMDESCQUB ") + coupon))
            return false;
    }
    return true;
}

bool writePayments(Writer &writer, const SaleKey &key, const DataPacket &rows, const QDateTime &dtAberCaix)
{
    QList<Values> written;
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        const Variant when = rows.value(row, QStringLiteral("DTHRINCMOV"));
        const Variant day = rows.value(row, QStringLiteral("DTMOVIMCAIXA"));
        values += {{QStringLiteral("NRSEQUMOVI"), QString::number(row + 1)},
                   {QStringLiteral("DTABERCAIX"), dateOrNull(dtAberCaix)},
                   {QStringLiteral("CDTIPORECE"), textOf(rows, row, "CDTIPORECE")},
                   {QStringLiteral("NMTIPORECE"), textOf(rows, row, "NMTIPORECE")},
                   {QStringLiteral("IDTIPORECE"), textOf(rows, row, "IDTIPORECE")},
                   {QStringLiteral("IDTIPOMOVIVE"), textOf(rows, row, "IDTIPOMOVIVE")},
                   {QStringLiteral("VRMOVIVEND"), numberOf(rows, row, "VRMOVIVEND")},
                   {QStringLiteral("VRTROCO"), numberOf(rows, row, "VRTROCO")},
                   {QStringLiteral("DTHRINCMOV"), when.isBlank() ? Variant::null() : when},
                   {QStringLiteral("DTMOVIMCAIXA"), day.isBlank() ? Variant::null() : day},
                   {QStringLiteral("CDCLIENTE"), textOf(rows, row, "CDCLIENTE")},
                   {QStringLiteral("CDCONSUMIDOR"), textOf(rows, row, "CDCONSUMIDOR")},
                   {QStringLiteral("CDCCUSCLIE"), textOf(rows, row, "CDCCUSCLIE")},
                   {QStringLiteral("CDBANCARTCR"), textOf(rows, row, "CDBANCARTCR")},
                   {QStringLiteral("QTPARCRECEB"), textOf(rows, row, "QTPARCRECEB")},
                   {QStringLiteral("NRCONTROLTEF"), textOf(rows, row, "NRCONTROLTEF")},
                   {QStringLiteral("CDNSUHOSTTEF"), textOf(rows, row, "CDNSUHOSTTEF")},
                   // A wallet payment's ids: the sale's refund names them.
                   {QStringLiteral("IDTRANSAME"), textOf(rows, row, "IDTRANSAME")},
                   {QStringLiteral("IDTRANSAMECAPT"), textOf(rows, row, "IDTRANSAMECAPT")}};
        written.append(values);
    }
    return writer.insertRows(QStringLiteral("MOVCAIXA"), written);
}

bool writeCancelledLines(Writer &writer, const SaleKey &key, const DataPacket &rows, const QString &cdOperador)
{
    QList<Values> written;
    for (int row = 0; row < rows.rows.size(); ++row) {
        Values values = key.values();
        const QString operatorCode = textOf(rows, row, "CDOPERCANC");
        values += {{QStringLiteral("NRSEQITVENDC"), Consiste::Ajusta(QString::number(row + 1), 3)},
                   {QStringLiteral("CDPRODUTO"), textOf(rows, row, "CDPRODUTO")},
                   {QStringLiteral("NMPRODUTO"), textOf(rows, row, "NMPRODUTO")},
                   {QStringLiteral("QTPRODCOMVEN"), numberOf(rows, row, "QTPRODCOMVEN")},
                   {QStringLiteral("VRPRECCOMVEN"), numberOf(rows, row, "VRPRECCOMVEN")},
                   {QStringLiteral("VRDESCCOMVEN"), numberOf(rows, row, "VRDESCCOMVEN")},
                   {QStringLiteral("CDIMPOSTO"), textOf(rows, row, "CDIMPOSTO")},
                   {QStringLiteral("VRPEALIMPFIS"), numberOf(rows, row, "VRPEALIMPFIS")},
                   {QStringLiteral("CDOPERCANC"), operatorCode.isEmpty() ? cdOperador : operatorCode},
                   {QStringLiteral("NRORDITCUPFISCA"), receiptOrder(rows, row)}};
        written.append(values);
    }
    return writer.insertRows(QStringLiteral("ITVENDACAN"), written);
}

// The receipt kind of a payment row ("9" personal credit, "A" consumer debit), from the row or
// else from the payment-type table.
QString paymentKind(const DataPacket &payments, int row)
{
    const QString kind = textOf(payments, row, "IDTIPORECE");
    if (!kind.isEmpty())
        return kind;
    const HostDatabase::Rows found = HostDatabase::query(QStringLiteral("hostTipoRece"),
        QStringLiteral("SELECT IDTIPORECE FROM TIPORECE WHERE CDTIPORECE = :P_CDTIPORECE"),
        {{QStringLiteral("P_CDTIPORECE"), textOf(payments, row, "CDTIPORECE")}});
    return found.ok() && !found.rows.isEmpty() ? found.rows.first().first().toString().trimmed() : QString();
}

namespace {

// The till's scheme of basic and extra balances for the payroll debit, from the desk's parameter
// file: the save holds the debit to them as the till does. A file that cannot be read fails the
// save in words: the balances are never left unchecked for want of it.
bool debitScheme(Writer &writer, ConsumerPosting &posting)
{
    DataPacket parameters;
    QString error;
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters, &error)) {
        writer.fail(QStringLiteral("Os parâmetros do caixa (PARAMETROSQUB.CDS) não puderam ser lidos: %1. A venda não "
                                   "foi gravada: sem eles o débito do consumidor não pode ser conferido com os seus "
                                   "saldos.")
                        .arg(error));
        return false;
    }
    posting.IDSALDEXTDEBCON = textOf(parameters, 0, "IDSALDEXTDEBCON");
    posting.NRDIAFECHAFOLHA = textOf(parameters, 0, "NRDIAFECHAFOLHA");
    return true;
}

// What a debit row says it holds to one balance of the consumer's type, added to what the other
// debit rows hold; unset while no row says.
void addHeld(std::optional<double> &held, const DataPacket &payments, int row, const char *field)
{
    const Variant value = payments.value(row, QString::fromLatin1(field));
    if (!value.isBlank())
        held = held.value_or(0.0) + value.toDouble();
}

} // namespace

// Posts the consumer's part of the sale (personal credit per family, loans between families,
// consumer debit) inside the save's transaction, through the server layer's posting.
bool postConsumer(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const ClosingHeader &header,
                  ClosingDatasets &datasets, const DataPacket &items)
{
    const DataPacket payments = datasets.cdsMovCaixa.Data();
    ConsumerPosting posting;
    posting.CDFILIAL = key.cdFilial;
    posting.CDLOJA = header.cdLoja;
    posting.CDCAIXA = key.cdCaixa;
    posting.NRSEQVENDA = key.nrSeqVenda;
    posting.CDOPERADOR = textOf(items, 0, "CDOPERADOR");
    posting.DTABERCAIX = header.dtAberCaix;
    bool credit = false;
    for (int row = 0; row < payments.rows.size(); ++row) {
        const QString kind = paymentKind(payments, row);
        if (!ReceiptKind::paidByBalance(kind))
            continue;
        posting.CDCLIENTE = textOf(payments, row, "CDCLIENTE");
        posting.CDCONSUMIDOR = textOf(payments, row, "CDCONSUMIDOR");
        if (kind == ReceiptKind::ConsumerDebit) {
            posting.debit = Money::RoundDec(posting.debit + numberOf(payments, row, "VRMOVIVEND"), 2);
            addHeld(posting.basicHeld, payments, row, "VRDEBSALDBAS");
            addHeld(posting.extraHeld, payments, row, "VRDEBSALDEXT");
        } else if (!credit) {
            credit = true;
            posting.CDTIPORECE = textOf(payments, row, "CDTIPORECE");
        }
    }
    if (posting.CDCONSUMIDOR.isEmpty())
        return true;
    if (posting.CDCLIENTE.isEmpty())
        posting.CDCLIENTE = textOf(items, 0, "CDCLIENTE");
    if (credit) {
        posting.families = datasets.familySlot.Data();
        posting.loans = datasets.cdsEmprestimoFam.Data();
    }
    if (posting.debit > 0 && !debitScheme(writer, posting))
        return false;
    if (posting.debit > 0)
        posting.companyShare = SaleValue::companyShare(items);
    const Variant posted = Srv_Kal51000::setLancaConsumo(db, posting);
    if (posted.isFailure()) {
        writer.fail(posted.failureText());
        return false;
    }
    return writer.reached(QStringLiteral("CONSUMO"));
}

// The points a sale turned into its discount ("E", the campaign, the whole points) are taken
// off the consumer's campaign balance with the sale, so the same points cannot buy a second
// discount. The movement keeps the sale's key, by which a cancellation gives them back; it has
// no validity date, as the points it takes have none left to lose. The points are checked under
// the consumer's lock first: a sale another till saved meanwhile may have spent them.
bool writePointsUsed(Writer &writer, Qub_movrela::DbConnection &db, const SaleKey &key, const ClosingHeader &header,
                     const DataPacket &items, const DataPacket &payments)
{
    if (header.stRecebAux12 != QLatin1String("E") || header.stRecebAux13.trimmed().isEmpty())
        return true;
    bool whole = false;
    const qlonglong points = header.stRecebAux14.trimmed().toLongLong(&whole);
    if (!whole || points <= 0)
        return true;
    QString cdCliente = textOf(items, 0, "CDCLIENTE").trimmed();
    QString cdConsumidor = textOf(items, 0, "CDCONSUMIDOR").trimmed();
    for (int row = 0; row < payments.rows.size() && cdConsumidor.isEmpty(); ++row) {
        cdConsumidor = textOf(payments, row, "CDCONSUMIDOR").trimmed();
        if (!cdConsumidor.isEmpty())
            cdCliente = textOf(payments, row, "CDCLIENTE").trimmed();
    }
    if (cdConsumidor.isEmpty()) {
        writer.fail(QStringLiteral("A venda usou %1 pontos da campanha %2, mas não informa o consumidor de quem "
                                   "descontá-los; a venda não foi gravada.")
                        .arg(points)
                        .arg(header.stRecebAux13.trimmed()));
        return false;
    }
    const Variant left = Srv_Kal51000::checkPointsLeft(
        db, PointsSpending{cdCliente, cdConsumidor, header.stRecebAux13.trimmed(), points, Clock::now().date()});
    if (left.isFailure()) {
        writer.fail(left.failureText());
        return false;
    }
    Values values = key.values();
    values += {{QStringLiteral("CDCLIENTE"), cdCliente},
               {QStringLiteral("CDCONSUMIDOR"), cdConsumidor},
               {QStringLiteral("CDCAMPANHA"), header.stRecebAux13.trimmed()},
               {QStringLiteral("VRSALDOCONS"), -static_cast<double>(points)},
               {QStringLiteral("DTVALIDAPONTO"), Variant::null()}};
    return writer.insert(QStringLiteral("MOVPONTOCONS"), values, QStringLiteral("MOVPONTOCONS"));
}

// The header row of a sale; `situation` "O" for a stored sale, "C" for a cancelled record.
Values headerValues(const SaleKey &key, const ClosingHeader &header, const DataPacket &items, const QString &situation)
{
    const bool nfce = header.stRecebAux20 == QLatin1String("N");
    const bool fiscalPrinter = header.stRecebAux20 != QLatin1String("N") && header.stRecebAux20 != QLatin1String("S")
        && !header.nrSerieImp.trimmed().isEmpty();
    const QDateTime now = Clock::now();
    Values values = key.values();
    values += {{QStringLiteral("IDSITUVENDA"), situation},
               {QStringLiteral("NRCUPOMFIS"), fiscalPrinter ? header.documentNumber : QString()},
               {QStringLiteral("NRNOTAFISCALCE"), nfce ? header.documentNumber : QString()},
               {QStringLiteral("NRVENDAEXT"), header.stRecebAux9.right(10)},
               {QStringLiteral("DTABERTUR"), dateOrNull(header.dtAberCaix)},
               {QStringLiteral("DTVENDA"), now},
               {QStringLiteral("DTENTRVENDA"), now},
               {QStringLiteral("DTMOVIMENTO"), dateOrNull(header.dtDataMovimento)},
               {QStringLiteral("CDCLIENTE"), textOf(items, 0, "CDCLIENTE")},
               {QStringLiteral("CDCONSUMIDOR"), textOf(items, 0, "CDCONSUMIDOR")},
               {QStringLiteral("CDLOJA"), header.cdLoja},
               {QStringLiteral("NRVENDAREST"), header.nrVendaRest},
               {QStringLiteral("NRMESA"), header.nrMesa},
               {QStringLiteral("CDSENHAPED"), header.stSenhaPedido},
               {QStringLiteral("IDTPEMISVEND"), header.stRecebAux20},
               {QStringLiteral("NRINSCRCONS"), textOf(items, 0, "NRINSCRCONS")},
               {QStringLiteral("NRCPFFID4ALL"), textOf(items, 0, "NRCPFFID4ALL")},
               {QStringLiteral("NRCPFFIDUDS"), textOf(items, 0, "NRCPFFIDUDS")},
               // The customer's phone the GCOM cashback knows the sale by (its cancellation sends it).
               {QStringLiteral("NRTELGCOM"), textOf(items, 0, "NRTELGCOM")},
               {QStringLiteral("SGESTADO"), header.sgEstadoFili},
               {QStringLiteral("CDSERIENFCE"), nfce ? header.stRecebAux24 : QString()},
               {QStringLiteral("IDTPAMBNFCE"), header.idAmbTrabNfce},
               {QStringLiteral("VRTOTVENDA"), SaleValue::saleTotal(items)},
               {QStringLiteral("VRTXSERVICO"), SaleValue::serviceCharge(items)},
               {QStringLiteral("VRIMPOSTOAPROX"), header.doVrImpostoAprox},
               {QStringLiteral("CDOPERADOR"), textOf(items, 0, "CDOPERADOR")},
               {QStringLiteral("CDEMPRESA"), header.cdEmpresa},
               {QStringLiteral("NRSERIEIMP"), header.nrSerieImp},
               {QStringLiteral("DSENDEVENDA"), header.stEnderecoNota},
               {QStringLiteral("NRORDEMVND"), textOf(items, 0, "NRORDEMVND")},
               {QStringLiteral("IDPEDINTEPROMO"), promotionOrder(items)}};
    // The QR-code sale (header value 33 the integer 3) names the tab it was taken under in
    // value 6: with the restaurant sale number it tells whether the code was sold already.
    if (header.value33.kind() == Variant::Kind::Integer && header.value33.toInt() == 3)
        values += {{QStringLiteral("NRCOMANDAVND"), header.value6}};
    return values;
}

} // namespace SaleSaving::detail
