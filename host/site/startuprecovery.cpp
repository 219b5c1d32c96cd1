#include "startuprecovery.h"

#include <host/devices/cardterminal.h>
#include <host/devices/fiscalprinter.h>
#include <host/partners/authorities.h>
#include <host/partners/documentledger.h>
#include "hostdatabase.h"
#include <host/program/hostlog.h>
#include "salesaving.h"
#include "salevalue.h"

#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QSaveFile>

#include <algorithm>
#include <cmath>

namespace StartupRecovery {

namespace {

const char *const SaleFile = "cdsVenda.cds";
const char *const CancelledFile = "cdsItensCancelados.cds";

QString parameter(const DataPacket &parameters, const char *name)
{
    const Variant value = parameters.value(0, QString::fromLatin1(name));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

QString recoveryPath(const QString &dsDirCad, const char *fileName)
{
    return SitePaths::resolve(dsDirCad + QString::fromLatin1(fileName));
}

// The lines of a recovery file keep quantities and, for cancelled lines, prices as texts
// with a decimal comma; the records of the base take numbers.
DataPacket withNumbers(DataPacket packet)
{
    for (const char *name : {"QTPRODCOMVEN", "VRPRECCOMVEN", "VRDESCCOMVEN", "VRACRCOMVEN", "ACRESITEM"}) {
        const int column = packet.fieldIndex(QString::fromLatin1(name));
        if (column < 0)
            continue;
        packet.fields[column].type = FieldType::Double;
        packet.fields[column].size = 0;
        for (QList<Variant> &row : packet.rows) {
            const Variant value = row.value(column);
            if (value.isBlank())
                row[column] = 0.0;
            else if (value.kind() == Variant::Kind::Text)
                row[column] = PtBr::StrToFloat(value.toString().trimmed());
        }
    }
    return packet;
}

// A recovery file with the lines its journal took after it; a torn last record (the till
// stopped while writing it) is left out and logged.
bool loadRecoveryFile(const QString &path, DataPacket *packet, QString *error)
{
    QString note;
    if (!CdsFile::loadJournaled(path, packet, error, &note))
        return false;
    if (!note.isEmpty())
        HostLog::write(QStringLiteral("recuperação: ") + note);
    return true;
}

DataPacket loadLines(const QString &path)
{
    DataPacket packet;
    if (!QFile::exists(path))
        return packet;
    QString error;
    if (!loadRecoveryFile(path, &packet, &error)) {
        HostLog::write(QStringLiteral("arquivo de recuperação %1 ilegível: %2").arg(path, error));
        return {};
    }
    return withNumbers(packet);
}

// The printer knows an item by the code printed on the receipt (the product's tree or bar
// code) and by the name it prints; the record keeps the product's own code and name.
struct Product
{
    QString code;
    QString name;
};

Product productOfPrinterItem(const FiscalPrinter::Item &item)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostProdutoDoCodigoImpresso"),
        QStringLiteral("SELECT CDPRODUTO, NMPRODUTO FROM PRODUTO WHERE CDARVPROD = :P_CODIGO OR CDBARPRODUTO = :P_CODIGO "
                       "OR CDPRODUTO = :P_CODIGO ORDER BY CDPRODUTO"),
        {{QStringLiteral("P_CODIGO"), item.code}});
    if (rows.rows.isEmpty())
        return {item.code, item.name};
    return {rows.rows.first().value(0).toString().trimmed(), rows.rows.first().value(1).toString().trimmed()};
}

QString textAt(const DataPacket &lines, int row, const char *name)
{
    const Variant value = lines.value(row, QString::fromLatin1(name));
    return value.isBlank() ? QString() : value.toString().trimmed();
}

// Whether a line of the sale is the printer's item: the code the printer was given (the
// product's bar code when it has one, else its tree code), the quantity, and the value the
// item counts for on the tape, to the cent.
bool sameItem(const DataPacket &lines, int row, const FiscalPrinter::Item &item)
{
    const QString barCode = textAt(lines, row, "CDPRODIMPFIS");
    const QString code = barCode.isEmpty() ? textAt(lines, row, "CDARVPROD") : barCode;
    const SaleValue::Line line = SaleValue::lineOf(lines, row);
    return code == item.code.trimmed() && std::abs(line.quantity - item.quantity) < 0.0005
        && std::abs(line.value() - item.total()) < 0.005;
}

// Columns every line of one sale shares, which a line made from the printer's item takes from
// the sale's other lines.
const char *const SaleColumns[] = {"CDFILIAL",     "CDLOJA",          "CDOPERADOR",  "CDVENDEDOR",  "DTABERCAIX",
                                   "NRCUPOMFIS",   "NRCONTCUPOMFISC", "NRINSCRCONS", "NMCONSVEND",  "DSENDEVENDA",
                                   "NRIDESTRANGEIRA", "DTHRABERMESA", "NRMESA",      "NRVENDAREST", "NRCOMANDA"};

// The line of item `number` (from 1) as the printer keeps it: the record keeps the product's
// own code, and the columns the sale's lines share from `sale` (the sale's first line, when the
// recovery file has one).
QList<Variant> lineOfItem(const DataPacket &lines, int number, const FiscalPrinter::Item &item, const QList<Variant> &sale)
{
    QList<Variant> row(lines.fields.size());
    auto set = [&](const char *name, const Variant &value) {
        const int column = lines.fieldIndex(QString::fromLatin1(name));
        if (column >= 0)
            row[column] = value;
    };
    for (const char *name : SaleColumns) {
        const int column = lines.fieldIndex(QString::fromLatin1(name));
        if (column >= 0 && column < sale.size())
            row[column] = sale.at(column);
    }
    const Product product = productOfPrinterItem(item);
    set("CDPRODUTO", product.code);
    set("NMPRODUTO", product.name);
    set("SGUNIDADE", item.unit);
    set("CDPRODIMPFIS", item.code);
    set("NRSEQ", QStringLiteral("%1").arg(number, 3, 10, QLatin1Char('0')));
    set("QTPRODCOMVEN", item.quantity);
    set("VRPRECCOMVEN", item.price);
    set("VRUNITVENDCL", 0.0);
    set("VRDESCCOMVEN", item.discount);
    set("VRACRCOMVEN", item.addition);
    set("ACRESITEM", 0.0);
    return row;
}

// The lines the printer cancels with the receipt, which the record must hold line for line:
// every item the printer holds and has not cancelled, in its order, each the sale's own line
// where the recovery file has it. An item the file lacks was sold on the printer just before
// the till stopped, before its line reached the file: it is made from what the printer keeps.
// A line of the file the printer does not hold is not on the tape, so not in the record; each
// difference is logged. With no file to read, every line is the printer's.
DataPacket linesOnTheTape(DataPacket lines, const FiscalPrinter &printer)
{
    if (lines.fields.isEmpty())
        lines.fields = {{"CDFILIAL", FieldType::String, 4},      {"CDPRODUTO", FieldType::String, 20},
                        {"NMPRODUTO", FieldType::String, 50},    {"SGUNIDADE", FieldType::String, 10},
                        {"QTPRODCOMVEN", FieldType::Double, 0},  {"VRPRECCOMVEN", FieldType::Double, 0},
                        {"VRDESCCOMVEN", FieldType::Double, 0},  {"VRACRCOMVEN", FieldType::Double, 0}};
    const QList<Variant> sale = lines.rows.isEmpty() ? QList<Variant>() : lines.rows.first();
    DataPacket onTape;
    onTape.fields = lines.fields;
    int next = 0; // the first line of the file not yet matched
    const QList<FiscalPrinter::Item> &items = printer.openItems();
    for (int number = 1; number <= items.size(); ++number) {
        const FiscalPrinter::Item &item = items.at(number - 1);
        if (item.cancelled)
            continue;
        int found = next;
        while (found < lines.rows.size() && !sameItem(lines, found, item))
            ++found;
        if (found == lines.rows.size()) {
            if (!lines.rows.isEmpty())
                HostLog::write(QStringLiteral("recuperação: o item %1 (%2) do cupom não está no arquivo de recuperação; "
                                              "registrado como a impressora o guarda")
                                   .arg(number, 3, 10, QLatin1Char('0'))
                                   .arg(item.name));
            onTape.rows.append(lineOfItem(lines, number, item, sale));
            continue;
        }
        for (int left = next; left < found; ++left)
            HostLog::write(QStringLiteral("recuperação: a linha %1 do arquivo de recuperação não está no cupom e não foi registrada")
                               .arg(textAt(lines, left, "NRSEQ")));
        onTape.rows.append(lines.rows.at(found));
        next = found + 1;
    }
    for (int left = next; left < lines.rows.size(); ++left)
        HostLog::write(QStringLiteral("recuperação: a linha %1 do arquivo de recuperação não está no cupom e não foi registrada")
                           .arg(textAt(lines, left, "NRSEQ")));
    return onTape;
}

// A column every line carries, filled where blank: the branch the record is kept under, and
// the sale's client, which the lines of the open sale do not hold.
void fillBlank(DataPacket &lines, const QString &name, int size, const QString &value)
{
    int column = lines.fieldIndex(name);
    if (column < 0) {
        lines.fields.append({name, FieldType::String, size});
        for (QList<Variant> &row : lines.rows)
            row.append(Variant());
        column = int(lines.fields.size()) - 1;
    }
    for (QList<Variant> &row : lines.rows) {
        if (row.value(column).isBlank() || row.value(column).toString().trimmed().isEmpty())
            row[column] = value;
    }
}

// The branch, and the client a counter sale of the till is made to (parameter CDCLIENTE).
void fillSaleColumns(DataPacket &lines, const DataPacket &parameters)
{
    fillBlank(lines, QStringLiteral("CDFILIAL"), 4, parameter(parameters, "CDFILIAL"));
    fillBlank(lines, QStringLiteral("CDCLIENTE"), 21, parameter(parameters, "CDCLIENTE"));
}

// When the till was opened: the moment the sale was made in, which the record keeps.
QDateTime tillOpening(const DataPacket &parameters)
{
    const Variant opening = parameters.value(0, QStringLiteral("DTABERCAIX"));
    return opening.kind() == Variant::Kind::DateTime ? opening.toDateTime() : QDateTime();
}

// The day the till's sales are booked on (Dados/Cadastros/DataMovimento.cds), as every sale
// of the till records it; the opening's day when the file is missing.
QDateTime movementDay(const DataPacket &parameters)
{
    DataPacket day;
    if (CdsFile::load(SitePaths::resolve(QStringLiteral("Dados\\Cadastros\\DataMovimento.cds")), &day)) {
        const Variant value = day.value(0, QStringLiteral("DATAMOVIMENTO"));
        if (value.kind() == Variant::Kind::DateTime && value.toDateTime().isValid())
            return value.toDateTime();
    }
    const Variant opening = parameters.value(0, QStringLiteral("DTABERCAIX"));
    return opening.kind() == Variant::Kind::DateTime ? opening.toDateTime().date().startOfDay() : QDateTime();
}

// The note a sale's save leaves beside its recovery file: which file it was (the digest of its
// bytes: each sale writes its file anew at its first line) and the desk's last sale key before
// the save. Any sale the desk holds after that key is this one, stored or recorded cancelled:
// the desk's sales are this till's alone and one at a time. Without the note the sale never
// reached its save. The note goes with the file when the sale ends.
QString saveNotePath(const QString &salePath)
{
    return CdsFile::noteName(salePath);
}

void removeRecoveryFiles(const QString &dsDirCad)
{
    for (const char *name : {SaleFile, CancelledFile}) {
        QString error;
        if (!CdsFile::removeJournaled(recoveryPath(dsDirCad, name), &error))
            HostLog::write(QStringLiteral("arquivo de recuperação não foi apagado: %1").arg(error));
    }
}

// The stored sale of this receipt, when the till stopped after the save.
QString storedSale(const DataPacket &parameters, const FiscalPrinter &printer, QString *error)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendaDoCupomAberto"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRCUPOMFIS = :P_CUPOM AND NRSERIEIMP = :P_SERIE AND IDSITUVENDA = 'O' "
                       "ORDER BY NRSEQVENDA DESC"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_CUPOM"), QStringLiteral("%1").arg(printer.coo(), 6, 10, QLatin1Char('0'))},
         {QStringLiteral("P_SERIE"), printer.serial()}});
    *error = rows.error;
    return rows.rows.isEmpty() ? QString() : rows.rows.first().value(0).toString().trimmed();
}

DataPacket storedPayments(const DataPacket &parameters, const QString &saleKey)
{
    DataPacket payments;
    payments.fields = {{"NMTIPORECE", FieldType::String, 40}, {"VRMOVIVEND", FieldType::Double, 0},
                       {"VRTROCO", FieldType::Double, 0}};
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostPagamentosDaVenda"),
        QStringLiteral("SELECT NMTIPORECE, VRMOVIVEND, VRTROCO FROM MOVCAIXA WHERE CDFILIAL = :P_CDFILIAL "
                       "AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA ORDER BY NRSEQUMOVI"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    for (const QList<QVariant> &row : rows.rows)
        payments.rows.append({row.value(0).toString(), row.value(1).toDouble(), row.value(2).toDouble()});
    return payments;
}

// What the stored sale put on its receipt's subtotal beside its lines: its service charge, and
// the sale-wide discount (a cashback, loyalty points) it was stored less of. The base keeps
// the discount only as what its total lacks of its lines and charge.
struct SubtotalCharges
{
    double discount = 0;
    double serviceCharge = 0;
};

SubtotalCharges storedCharges(const DataPacket &parameters, const QString &saleKey)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostAcrescimosDaVenda"),
        QStringLiteral("SELECT I.QTPRODCOMVEN, I.VRPRECCOMVEN, I.VRUNITVENDCL, I.VRDESCCOMVEN, I.VRACRCOMVEN, "
                       "V.VRTXSERVICO, V.VRTOTVENDA FROM VENDA V LEFT JOIN ITEMVENDA I ON I.CDFILIAL = V.CDFILIAL "
                       "AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA WHERE V.CDFILIAL = :P_CDFILIAL "
                       "AND V.CDCAIXA = :P_CDCAIXA AND V.NRSEQVENDA = :P_NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_NRSEQVENDA"), saleKey}});
    if (rows.rows.isEmpty())
        return {};
    DataPacket sale;
    for (const char *name : {"QTPRODCOMVEN", "VRPRECCOMVEN", "VRUNITVENDCL", "VRDESCCOMVEN", "VRACRCOMVEN", "VRTXSERVICO"})
        sale.fields.append({QString::fromLatin1(name), FieldType::Double, 0});
    for (const QList<QVariant> &row : rows.rows) {
        QList<Variant> line;
        for (int column = 0; column < sale.fields.size(); ++column)
            line.append(row.value(column).toDouble());
        sale.rows.append(line);
    }
    SubtotalCharges charges;
    charges.serviceCharge = SaleValue::serviceCharge(sale);
    const double stored = rows.rows.first().value(6).toDouble();
    charges.discount = std::max(0.0, Money::Trunc2(SaleValue::saleTotal(sale) - stored));
    return charges;
}

// The fiscal document kind of a desk without a fiscal printer, as its sales record it.
QString documentKind(const DataPacket &parameters)
{
    if (parameter(parameters, "SISTEMAQUBNFCE") == QLatin1String("S"))
        return QStringLiteral("N");
    if (parameter(parameters, "SISTEMAQUBSAT") == QLatin1String("S"))
        return QStringLiteral("S");
    return QStringLiteral("E");
}

QByteArray digestOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha1);
    return hash.addData(&file) ? hash.result().toHex() : QByteArray();
}

// The moment the sale's first line was registered: the sale's own mark, which stays when its
// file is written anew (a cancelled line, a journal folded into it) while its digest does not.
QByteArray firstLineOf(const QString &salePath)
{
    DataPacket lines;
    QString error;
    if (!CdsFile::loadJournaled(salePath, &lines, &error) || lines.rows.isEmpty())
        return {};
    const Variant moment = lines.value(0, QStringLiteral("DTINCLUSAO"));
    return moment.kind() == Variant::Kind::DateTime ? moment.toDateTime().toString(Qt::ISODateWithMs).toUtf8() : QByteArray();
}

// The desk's last sale key, or the key below every key when it has none; false with the
// base's failure.
bool lastSaleKey(const DataPacket &parameters, QString *key, Variant *failure)
{
    // The host's sale keys are zero-padded to one width: their text order is their order.
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostUltimaChaveDoCaixa"),
        QStringLiteral("SELECT MAX(NRSEQVENDA) FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")}});
    if (!rows.ok()) {
        *failure = Variant::failure(rows.error, HostDatabase::session().lastError().kind());
        return false;
    }
    const bool none = rows.rows.isEmpty() || rows.rows.first().value(0).isNull();
    *key = none ? QStringLiteral("0000000000") : rows.rows.first().value(0).toString().trimmed();
    return true;
}

// The desk's last sale key as this run of the host knows it, so that a save need not ask the
// base first: asked once, then taken from each key the host's saving answers. A save or record
// that failed may have reached the base all the same: the key is then unknown and asked again.
struct KnownKey
{
    QString desk; // the site's sale file and the desk: another one is asked afresh
    QString key;
    bool known = false;
};

KnownKey &knownKey()
{
    static KnownKey known;
    return known;
}

bool deskLastKey(const DataPacket &parameters, const QString &salePath, QString *key, Variant *failure)
{
    KnownKey &known = knownKey();
    const QString desk = QStringList{salePath, parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA")}.join(
        QLatin1Char('|'));
    if (known.known && known.desk == desk) {
        *key = known.key;
        return true;
    }
    known = KnownKey{};
    if (!lastSaleKey(parameters, key, failure))
        return false;
    known = KnownKey{desk, *key, true};
    return true;
}

// The key a save or a cancelled record answered; empty when it failed.
void keyAnswered(const QString &key)
{
    KnownKey &known = knownKey();
    if (key.isEmpty())
        known.known = false;
    else
        known.key = key;
}

// Leaves the note of a save about to record the open sale (see saveNotePath). A note the disk
// does not take is logged and the save goes on. When the base does not give the desk's last
// key the answer is its failure: a sale recorded without its note would be taken by the next
// start for one never saved, and recorded again.
Variant noteSave(const DataPacket &parameters, const QString &salePath, const QByteArray &more = {})
{
    const QByteArray digest = digestOf(salePath);
    if (digest.isEmpty())
        return {};
    QString key;
    Variant failure;
    if (!deskLastKey(parameters, salePath, &key, &failure)) {
        HostLog::write(QStringLiteral("recuperação: a gravação da venda não foi anotada: %1").arg(failure.failureText()));
        return failure;
    }
    QSaveFile note(saveNotePath(salePath));
    if (!note.open(QIODevice::WriteOnly)
        || note.write("arquivo=" + digest + "\nprimeiralinha=" + firstLineOf(salePath) + "\nultimavenda=" + key.toUtf8()
                      + '\n' + more)
            < 0
        || !note.commit())
        HostLog::write(QStringLiteral("recuperação: a gravação da venda não foi anotada: %1").arg(note.errorString()));
    return {};
}

// Whether the next start reads the save's note: the desks without a fiscal printer, whose
// interrupted sale has no open receipt to be found by.
bool startReadsNote(const DataPacket &parameters)
{
    return parameter(parameters, "UTILIZAIMPFIS") != QLatin1String("S");
}

// Where the base stands with the sale of the recovery file.
struct SaleInBase
{
    enum class Kind { Absent, Stored, Cancelled, Unknown };
    Kind kind = Kind::Absent;
    QString saleKey;
    QString error;
    QString missingDocument; // a stored sale without its document: what became of it, in words
    bool satWithoutCfe = false; // a SAT desk's stored sale with no CF-e recorded on it
};

// A sale of the NFC-e or SAT desk stands with its document only: an NFC-e the authority
// authorised (one issued in contingency the settlement undoes) or the CF-e recorded on it after
// the save. What became of the document of the stored sale `row` (NRSEQVENDA, IDSITUVENDA,
// IDTPEMISVEND, NRACESSONFCE, IDSTATUSNFCE), in words naming the sale; empty when it has its
// document or needs none.
QString missingDocument(const QList<QVariant> &row)
{
    const QString sale = row.value(0).toString().trimmed();
    const QString kind = row.value(2).toString().trimmed();
    const bool issued = !row.value(3).toString().trimmed().isEmpty();
    if (kind == QLatin1String("S") && !issued)
        return QStringLiteral("O sistema parou antes de emitir o CF-e da venda %1").arg(sale);
    if (kind == QLatin1String("N") && !issued)
        return QStringLiteral("O sistema parou antes de emitir a NFC-e da venda %1").arg(sale);
    if (kind == QLatin1String("N") && row.value(4).toString().trimmed() == QLatin1String("P"))
        return QStringLiteral("A NFC-e da venda %1 foi emitida em contingência e o sistema parou antes de desfazê-la")
            .arg(sale);
    return {};
}

// The note of the recovery file's sale (see saveNotePath), with what identifies the NFC-e its
// save asked for and the card charges it was paid with; `valid` false when there is none, or it
// is an earlier sale's: this sale never reached its save.
struct SaveNote
{
    bool valid = false;    // the sale's own note, naming the desk's last key before its save
    bool sameSale = false; // the sale's own note, with or without that key
    QString lastKey;
    QString nfceNumber, nfceSeries, nfceKey, nfceEnvironment;
    QString document; // the number the sale took (the NFC-e's, the plain receipt's), when it took one
    QStringList nsus;
};

SaveNote readNote(const QString &salePath)
{
    QFile noteFile(saveNotePath(salePath));
    if (!noteFile.open(QIODevice::ReadOnly))
        return {};
    QMap<QByteArray, QByteArray> note;
    for (const QByteArray &line : noteFile.readAll().split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals > 0)
            note.insert(line.left(equals), line.mid(equals + 1).trimmed());
    }
    // The same sale: the same file, or the same first line in a file written anew since.
    const bool sameSale = note.value("arquivo") == digestOf(salePath)
        || (!note.value("primeiralinha").isEmpty() && note.value("primeiralinha") == firstLineOf(salePath));
    if (!sameSale)
        return {};
    SaveNote read;
    read.valid = note.contains("ultimavenda");
    read.sameSale = true;
    read.lastKey = QString::fromUtf8(note.value("ultimavenda"));
    read.nfceNumber = QString::fromUtf8(note.value("nfce"));
    read.nfceSeries = QString::fromUtf8(note.value("serie"));
    read.nfceKey = QString::fromUtf8(note.value("chave"));
    read.document = QString::fromUtf8(note.value("documento"));
    read.nfceEnvironment = QString::fromUtf8(note.value("ambiente"));
    read.nsus = QString::fromUtf8(note.value("nsu")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    return read;
}

SaleInBase saleInBase(const DataPacket &parameters, const SaveNote &note)
{
    if (!note.valid)
        return {};
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendaDepoisDaChave"),
        QStringLiteral("SELECT NRSEQVENDA, IDSITUVENDA, IDTPEMISVEND, NRACESSONFCE, IDSTATUSNFCE FROM VENDA "
                       "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA > :P_CHAVE "
                       "ORDER BY NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_CHAVE"), note.lastKey}});
    SaleInBase found;
    if (!rows.ok()) {
        found.kind = SaleInBase::Kind::Unknown;
        found.error = rows.error;
        return found;
    }
    for (const QList<QVariant> &row : rows.rows) {
        const bool stored = row.value(1).toString().trimmed() == QLatin1String("O");
        if (found.kind == SaleInBase::Kind::Absent || stored) {
            found.kind = stored ? SaleInBase::Kind::Stored : SaleInBase::Kind::Cancelled;
            found.saleKey = row.value(0).toString().trimmed();
        }
        if (stored) {
            found.missingDocument = missingDocument(row);
            found.satWithoutCfe = row.value(2).toString().trimmed() == QLatin1String("S")
                && row.value(3).toString().trimmed().isEmpty();
            break;
        }
    }
    return found;
}

CancelledSaleRecord cancelledRecord(const DataPacket &parameters, const DataPacket &lines, const DataPacket &cancelledLines)
{
    CancelledSaleRecord record;
    record.cdsVenda = lines;
    record.cdsVendaCancelada = cancelledLines;
    record.cdCaixa = parameter(parameters, "CDCAIXA");
    record.cdEmpresa = parameter(parameters, "CDEMPRESA");
    record.dtDataMovimento = movementDay(parameters);
    record.stRecebAux7 = QStringLiteral("BAL_QUB");
    return record;
}

// The stored sale that has no document is not sold: it is marked cancelled, as the settlement
// marks it when its document fails, and the operator is told.
Outcome cancelStoredSale(const DataPacket &parameters, const SaleInBase &inBase,
                         const std::function<void(const QString &)> &say)
{
    Outcome outcome;
    outcome.saleKey = inBase.saleKey;
    CancelledStatusChange change;
    change.saleKey = inBase.saleKey;
    change.cdFilial = parameter(parameters, "CDFILIAL");
    change.cdCaixa = parameter(parameters, "CDCAIXA");
    change.dtMovimento = movementDay(parameters);
    change.kind = QStringLiteral("SAT");
    const CancellationAnswer marked = SaleSaving::AlteraVendaCan(change);
    if (marked.result.isFailure()) {
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("%1, e ela não pôde ser registrada como cancelada: %2. "
                           "Os arquivos de recuperação foram mantidos; reinicie o sistema quando a base voltar.")
                .arg(inBase.missingDocument, marked.result.failureText()));
        return outcome;
    }
    outcome.kind = Outcome::Kind::Cancelled;
    say(QStringLiteral("%1; ela foi registrada como cancelada. Refaça a venda.").arg(inBase.missingDocument));
    removeRecoveryFiles(parameter(parameters, "DSDIRCAD"));
    return outcome;
}

// The record of the desk that holds the note's NFC-e, recorded cancelled already, or none.
SaleInBase recordOfNfce(const DataPacket &parameters, const SaveNote &note)
{
    SaleInBase found;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendaDaNFCe"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND NRACESSONFCE = :P_CHAVE AND IDSITUVENDA = 'C'"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
         {QStringLiteral("P_CHAVE"), note.nfceKey}});
    if (!rows.ok()) {
        found.kind = SaleInBase::Kind::Unknown;
        found.error = rows.error;
    } else if (!rows.rows.isEmpty()) {
        found.kind = SaleInBase::Kind::Cancelled;
        found.saleKey = rows.rows.first().value(0).toString().trimmed();
    }
    return found;
}

// Where the sale of an NFC-e its authority did not cancel is kept, out of the way of the next
// sale (which writes its own file anew): a folder of its own under DSDIRCAD, as a prefix.
const char *const KeptSales = "VendasMantidas";

QString keptFolder(const DataPacket &parameters, const QString &number)
{
    return parameter(parameters, "DSDIRCAD") + QString::fromLatin1(KeptSales) + QStringLiteral("\\NFCe-") + number
        + QStringLiteral("\\");
}

// Moves the recovery files (with their journals and the note) from one folder prefix to another.
void keepAside(const QString &from, const QString &to)
{
    if (from == to)
        return;
    QDir().mkpath(SitePaths::resolve(to));
    for (const char *name : {SaleFile, CancelledFile}) {
        const QString path = recoveryPath(from, name);
        const QString target = recoveryPath(to, name);
        for (const auto &[source, destination] :
             {std::pair{path, target}, std::pair{CdsFile::journalName(path), CdsFile::journalName(target)},
              std::pair{CdsFile::noteName(path), CdsFile::noteName(target)}}) {
            if (QFile::exists(source) && !QFile::rename(source, destination))
                HostLog::write(QStringLiteral("recuperação: %1 não foi guardado em %2").arg(source, destination));
        }
    }
}

// Runs one statement of the recovery on the host's session; false with the base's words.
bool execute(const QString &name, const QString &sql, const Qub_movrela::Params &params, QString *error)
{
    Qub_movrela::DbConnection &db = HostDatabase::session();
    Qub_movrela::QueryRows rows;
    if (db.execute(name, sql, params, &rows))
        return true;
    *error = Qub_movrela::ADOExceptionMessage(db.lastError(), db, QString());
    HostLog::write(QStringLiteral("recuperação: %1 falhou: %2").arg(name, *error));
    return false;
}

// An authorised NFC-e number is used: it never waits for voiding.
bool unfileIssuedNumber(const DataPacket &parameters, const SaveNote &note, QString *error)
{
    return execute(QStringLiteral("hostNFCeAutorizadaNaoInutiliza"),
                   QStringLiteral("DELETE FROM INUTILIZANFCE WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                                  "AND NRNOTAFISCALCE = :P_NUMERO AND COALESCE(CDSERIENFCE, '') = COALESCE(:P_SERIE, '') "
                                  "AND IDSTATUSNFCE = 'P'"),
                   {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
                    {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
                    {QStringLiteral("P_NUMERO"), note.nfceNumber},
                    {QStringLiteral("P_SERIE"), note.nfceSeries}},
                   error);
}

// The document a sale of the desk holds: its number, key and state ("C" cancelled at the
// authority, "A" standing), so the sale is found by its document.
bool recordDocument(const DataPacket &parameters, const QString &saleKey, const DocumentLedger::Document &document,
                    QString *error)
{
    return execute(QStringLiteral("hostDocumentoDaVendaInterrompida"),
                   QStringLiteral("UPDATE VENDA SET NRNOTAFISCALCE = :P_NUMERO, NRACESSONFCE = :P_CHAVE, IDSTATUSNFCE = :P_ESTADO "
                                  "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
                   {{QStringLiteral("P_NUMERO"), document.number},
                    {QStringLiteral("P_CHAVE"), document.key},
                    {QStringLiteral("P_ESTADO"), document.standing() ? QStringLiteral("A") : QStringLiteral("C")},
                    {QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
                    {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
                    {QStringLiteral("P_NRSEQVENDA"), saleKey}},
                   error);
}

// The card program as one start finds it. Each request waits for the program up to its time
// limit; once one goes untaken or unanswered the start asks nothing more of it, so a stuck
// program costs the start one bounded wait, not one a charge. The charges it did not settle
// stay in Dados/TefPendentes.txt for the next start, and the operator is told once.
class CardProgramAtStart
{
public:
    CardTerminal::Result finish(bool confirm, const QString &nsu)
    {
        return ask(nsu, [&] { return CardTerminal::finish(confirm, nsu); });
    }
    CardTerminal::Result reverse(const QString &nsu)
    {
        return ask(nsu, [&] { return CardTerminal::reverse(nsu); });
    }

    // The operator's words when the program did not answer; empty when it did.
    QString leftPending() const
    {
        if (m_silence.isEmpty())
            return {};
        return QStringLiteral("O programa de cartões não respondeu (%1). Os cartões NSU %2 não foram confirmados nem "
                              "desfeitos: ficam pendentes e serão acertados no próximo início do sistema.")
            .arg(m_silence, m_left.join(QStringLiteral(", ")));
    }

private:
    CardTerminal::Result ask(const QString &nsu, const std::function<CardTerminal::Result()> &call)
    {
        if (!m_silence.isEmpty()) {
            if (!m_left.contains(nsu))
                m_left << nsu;
            CardTerminal::Result skipped;
            skipped.failure = QStringLiteral("o programa de cartões não respondeu neste início");
            skipped.unanswered = true;
            return skipped;
        }
        const CardTerminal::Result result = call();
        if (result.unanswered) {
            m_silence = result.failure;
            m_left << nsu;
        }
        return result;
    }

    QString m_silence; // why the program did not answer; empty while it answers
    QStringList m_left;
};

// The charges of a sale the till keeps standing with its document are confirmed at once.
void confirmCharges(CardProgramAtStart &cards, const QStringList &nsus)
{
    for (const QString &nsu : nsus) {
        const CardTerminal::Result confirmed = cards.finish(true, nsu);
        if (!confirmed.ok)
            HostLog::write(QStringLiteral("recuperação: o cartão NSU %1 não foi confirmado: %2").arg(nsu, confirmed.failure));
    }
}

// The stored sale of a SAT desk whose CF-e the SAT issued before the till stopped, before the
// CF-e was recorded on it: the CF-e is cancelled in the SAT and the sale marked cancelled. A
// CF-e the SAT does not cancel stands, and so does its sale, with the CF-e recorded on it.
Outcome recoverStoredSatSale(const DataPacket &parameters, const SaleInBase &inBase,
                             const DocumentLedger::Document &cfe, const std::function<void(const QString &)> &say)
{
    Outcome outcome;
    outcome.saleKey = inBase.saleKey;
    DocumentLedger::Document document = cfe;
    QString error;
    if (document.standing()) {
        const DocumentLedger::Cancellation cancellation = DocumentLedger::cancelCfe(document);
        if (!cancellation.done()) {
            const bool recorded = recordDocument(parameters, inBase.saleKey, document, &error);
            outcome.kind = Outcome::Kind::Failed;
            say(QStringLiteral("O CF-e %1 da venda %2 foi emitido antes de o sistema parar, e o SAT não o cancelou (%3). "
                               "A venda foi mantida com o CF-e%4; se o cliente não levou a venda, cancele-a pelo F7.")
                    .arg(document.number, inBase.saleKey, cancellation.words,
                         recorded ? QString() : QStringLiteral(", mas o CF-e não foi anotado na venda: ") + error));
            if (recorded)
                removeRecoveryFiles(parameter(parameters, "DSDIRCAD"));
            return outcome;
        }
        document.state = QStringLiteral("CANCELADA");
    }
    CancelledStatusChange change;
    change.saleKey = inBase.saleKey;
    change.cdFilial = parameter(parameters, "CDFILIAL");
    change.cdCaixa = parameter(parameters, "CDCAIXA");
    change.dtMovimento = movementDay(parameters);
    change.kind = QStringLiteral("SAT");
    const CancellationAnswer marked = SaleSaving::AlteraVendaCan(change);
    if (marked.result.isFailure() || !recordDocument(parameters, inBase.saleKey, document, &error)) {
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("O CF-e %1 da venda %2 foi cancelado no SAT, mas a venda não pôde ser registrada como cancelada: "
                           "%3. Os arquivos de recuperação foram mantidos; reinicie o sistema quando a base voltar.")
                .arg(document.number, inBase.saleKey, marked.result.isFailure() ? marked.result.failureText() : error));
        return outcome;
    }
    outcome.kind = Outcome::Kind::Cancelled;
    say(QStringLiteral("O CF-e %1 da venda %2 foi emitido antes de o sistema parar; ele foi cancelado no SAT e a venda "
                       "registrada como cancelada. Refaça a venda.")
            .arg(document.number, inBase.saleKey));
    removeRecoveryFiles(parameter(parameters, "DSDIRCAD"));
    return outcome;
}

// The NFC-e the interrupted sale's save asked for, as the authority holds it: cancelled there
// when it stands. False when it stands and could not be cancelled (the operator was told).
bool cancelIssuedNfce(const DataPacket &parameters, const SaveNote &note, DocumentLedger::Document *document,
                      CardProgramAtStart &cards, const std::function<void(const QString &)> &say)
{
    if (!document->standing())
        return true;
    const DocumentLedger::Cancellation cancellation = DocumentLedger::cancelNfce(*document);
    if (cancellation.done()) {
        document->state = QStringLiteral("CANCELADA");
        return true;
    }
    QString error;
    const bool unfiled = unfileIssuedNumber(parameters, note, &error);
    confirmCharges(cards, note.nsus);
    say(QStringLiteral("Uma venda foi interrompida depois de autorizada a NFC-e %1 (série %2, chave %3), e a autoridade "
                       "não a cancelou (%4). A venda e a NFC-e foram mantidas: a venda fica guardada no caixa e "
                       "o cancelamento será pedido de novo no próximo início%5.")
            .arg(document->number, document->series, document->key, cancellation.words,
                 unfiled ? QString() : QStringLiteral("; o número não pôde ser tirado da inutilização: ") + error));
    return false;
}

// The folder under DSDIRCAD where the settlement keeps the cancellation records the base did not
// take yet, one data-packet file each, until it writes them when the base answers again.
const char *const PendingRecords = "RegistrosPendentes";

// A document number as the keypad pads it or the base keeps it: "000045" and "45" are one.
QString bareNumber(const QString &number)
{
    QString bare = number.trimmed();
    while (bare.size() > 1 && bare.startsWith(QLatin1Char('0')))
        bare.remove(0, 1);
    return bare;
}

// Whether the till's queue of cancellation records the base could not take yet holds this
// sale's: the settlement recorded it cancelled after its save was refused, the base did not
// take the record, and the record waits to be written when the base answers. Found by the
// number the sale took, which its note names and the record carries.
bool cancelledRecordQueued(const DataPacket &parameters, const SaveNote &note)
{
    if (!note.sameSale || bareNumber(note.document).isEmpty())
        return false;
    const QString queue = SitePaths::resolve(parameter(parameters, "DSDIRCAD") + QString::fromLatin1(PendingRecords));
    const QDir folder(queue);
    for (const QString &name : folder.entryList({QStringLiteral("*.cds")}, QDir::Files, QDir::Name)) {
        DataPacket record;
        if (!CdsFile::load(folder.filePath(name), &record) || record.rows.isEmpty())
            continue;
        const auto text = [&record](const char *field) {
            const Variant value = record.value(0, QString::fromLatin1(field));
            return value.isBlank() ? QString() : value.toString().trimmed();
        };
        if (text("REGISTRO") == QLatin1String("IncluiVendaCan") && text("CDCAIXA") == parameter(parameters, "CDCAIXA")
            && bareNumber(text("DOCUMENTO")) == bareNumber(note.document))
            return true;
    }
    return false;
}

// A desk of electronic or plain receipts has no open receipt to find: the sale's lines in the
// recovery file are the trace of a sale the till stopped in. It is recorded as cancelled, as
// on the fiscal-printer desk, and the operator is told once, in words naming the document the
// sale had when it had one: the NFC-e its save had authorised, or the CF-e the SAT issued for
// it, each cancelled first through its authority.
Outcome recoverInterruptedSale(const DataPacket &parameters, const std::function<void(const QString &)> &say,
                               const QString &folder, CardProgramAtStart &cards)
{
    Outcome outcome;
    const QString dsDirCad = folder;
    const QString salePath = recoveryPath(dsDirCad, SaleFile);
    if (!QFile::exists(salePath))
        return outcome;
    DataPacket lines;
    QString error;
    if (!loadRecoveryFile(salePath, &lines, &error)) {
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("Uma venda foi interrompida, mas o arquivo de recuperação está ilegível (%1); "
                           "a venda não pôde ser registrada. Confira a venda e refaça-a.").arg(error));
        // Both are kept, under names the next start does not take for an open sale.
        const QString journal = CdsFile::journalName(salePath);
        if (QFile::exists(journal))
            QFile::rename(journal, journal + QStringLiteral(".ilegivel"));
        QFile::rename(salePath, salePath + QStringLiteral(".ilegivel"));
        return outcome;
    }
    if (lines.rows.isEmpty()) {
        removeRecoveryFiles(dsDirCad);
        return outcome;
    }
    const SaveNote note = readNote(salePath);
    // A sale kept aside was never stored, and sales of the desk made since come after its note:
    // only a record holding its NFC-e is this sale.
    const bool keptAside = folder != parameter(parameters, "DSDIRCAD");
    const SaleInBase inBase = keptAside ? recordOfNfce(parameters, note) : saleInBase(parameters, note);
    switch (inBase.kind) {
    case SaleInBase::Kind::Unknown:
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("Uma venda foi interrompida, mas a base não respondeu para saber se ela foi gravada: %1. "
                           "Os arquivos de recuperação foram mantidos; reinicie o sistema quando a base voltar.")
                .arg(inBase.error));
        return outcome;
    case SaleInBase::Kind::Stored:
        if (inBase.satWithoutCfe) {
            const DocumentLedger::Document cfe = DocumentLedger::findCfe(DocumentLedger::satSession(
                parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA"), inBase.saleKey));
            if (cfe.found)
                return recoverStoredSatSale(parameters, inBase, cfe, say);
        }
        if (!inBase.missingDocument.isEmpty())
            return cancelStoredSale(parameters, inBase, say);
        outcome.kind = Outcome::Kind::Closed;
        outcome.saleKey = inBase.saleKey;
        say(QStringLiteral("A venda %1 foi gravada antes de o sistema parar; nada a refazer.").arg(inBase.saleKey));
        removeRecoveryFiles(dsDirCad);
        return outcome;
    case SaleInBase::Kind::Cancelled:
        outcome.kind = Outcome::Kind::Cancelled;
        outcome.saleKey = inBase.saleKey;
        say(QStringLiteral("Uma venda foi interrompida antes de ser concluída; ela já está registrada como cancelada (%1). "
                           "Refaça a venda.")
                .arg(inBase.saleKey));
        removeRecoveryFiles(dsDirCad);
        return outcome;
    case SaleInBase::Kind::Absent:
        break;
    }
    // The NFC-e the save asked for before the till stopped, when the authority has it.
    DocumentLedger::Document nfce;
    if (note.valid && !note.nfceNumber.isEmpty())
        nfce = DocumentLedger::findNfce(note.nfceKey, note.nfceNumber, note.nfceSeries);
    if (nfce.found && !cancelIssuedNfce(parameters, note, &nfce, cards, say)) {
        outcome.kind = Outcome::Kind::Failed;
        keepAside(dsDirCad, keptFolder(parameters, nfce.number));
        return outcome;
    }
    // Its record waits in the till's queue: written when the base answers, it is the sale's one.
    if (!keptAside && cancelledRecordQueued(parameters, note)) {
        outcome.kind = Outcome::Kind::Cancelled;
        say(QStringLiteral("Uma venda foi interrompida antes de ser concluída; o registro dela como cancelada está guardado "
                           "neste caixa e será gravado quando o banco responder. Refaça a venda."));
        removeRecoveryFiles(dsDirCad);
        return outcome;
    }
    // Noted as a sale's save is: stopped after the record, the next start finds it there.
    const Variant unnoted = noteSave(parameters, salePath);
    if (unnoted.isFailure()) {
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("Uma venda foi interrompida, mas a base não respondeu para registrá-la como cancelada: %1. "
                           "Os arquivos de recuperação foram mantidos; reinicie o sistema quando a base voltar.")
                .arg(unnoted.failureText()));
        return outcome;
    }
    lines = withNumbers(lines);
    fillSaleColumns(lines, parameters);
    CancelledSaleRecord record = cancelledRecord(parameters, lines, loadLines(recoveryPath(dsDirCad, CancelledFile)));
    record.stRecebAux20 = documentKind(parameters);
    if (nfce.found) {
        record.documentNumber = nfce.number;
        record.nfceNumberDrawn = true;
        record.cdSerieNfce = note.nfceSeries;
        record.idTpAmbNfce = note.nfceEnvironment;
    }
    const CancellationAnswer recorded = SaleSaving::recordInterruptedSale(record, tillOpening(parameters));
    keyAnswered(recorded.result.isFailure() ? QString() : recorded.result.toString().trimmed());
    if (recorded.result.isFailure() || (nfce.found && !recordDocument(parameters, recorded.result.toString(), nfce, &error))) {
        outcome.kind = Outcome::Kind::Failed;
        say((nfce.found ? QStringLiteral("A NFC-e %1 da venda interrompida foi cancelada na autoridade, mas a venda não foi "
                                         "registrada na base: %2. Os arquivos de recuperação foram mantidos.")
                              .arg(nfce.number)
                        : QStringLiteral("A venda interrompida não foi registrada na base: %2. Os arquivos de recuperação "
                                         "foram mantidos."))
                .arg(recorded.result.isFailure() ? recorded.result.toString() : error));
        return outcome;
    }
    // A charge confirmed at an earlier start, while the NFC-e stood, is reversed with the sale.
    const QStringList unsettled = CardTerminal::unsettledCharges();
    for (const QString &nsu : note.nsus) {
        if (nfce.found && !unsettled.contains(nsu)) {
            const CardTerminal::Result reversed = cards.reverse(nsu);
            if (!reversed.ok)
                HostLog::write(QStringLiteral("recuperação: o cartão NSU %1 não foi estornado: %2").arg(nsu, reversed.failure));
        }
    }
    outcome.kind = Outcome::Kind::Cancelled;
    outcome.saleKey = recorded.result.toString();
    say(nfce.found ? QStringLiteral("Uma venda foi interrompida depois de autorizada a NFC-e %1 (série %2). A NFC-e %1 foi "
                                    "cancelada na autoridade e a venda registrada como cancelada; refaça a venda.")
                         .arg(nfce.number, nfce.series)
                   : QStringLiteral("Uma venda foi interrompida antes de ser concluída. Ela foi registrada como cancelada; "
                                    "refaça a venda."));
    removeRecoveryFiles(dsDirCad);
    HostLog::write(QStringLiteral("recuperação: venda interrompida registrada como cancelada %1 com %2 itens")
                       .arg(outcome.saleKey)
                       .arg(lines.rows.size()));
    return outcome;
}

// A QR-code sale of the SAT desk is stored before its CF-e is asked for and leaves no recovery
// file: a stored sale of the desk without a CF-e whose session the SAT knows had its CF-e issued
// before the till stopped. The CF-e is recorded on it, so its cancellation finds it.
void recordIssuedCfes(const DataPacket &parameters, const std::function<void(const QString &)> &say)
{
    if (parameter(parameters, "SISTEMAQUBSAT") != QLatin1String("S"))
        return;
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("hostVendasSemCFe"),
        QStringLiteral("SELECT NRSEQVENDA FROM VENDA WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA "
                       "AND IDSITUVENDA = 'O' AND COALESCE(NRACESSONFCE, '') = '' ORDER BY NRSEQVENDA"),
        {{QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
         {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")}});
    if (!rows.ok()) {
        HostLog::write(QStringLiteral("recuperação: vendas sem CF-e não consultadas: ") + rows.error);
        return;
    }
    for (const QList<QVariant> &row : rows.rows) {
        const QString saleKey = row.value(0).toString().trimmed();
        const DocumentLedger::Document cfe = DocumentLedger::findCfe(
            DocumentLedger::satSession(parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA"), saleKey));
        if (!cfe.standing())
            continue;
        QString error;
        if (!recordDocument(parameters, saleKey, cfe, &error)) {
            say(QStringLiteral("O CF-e %1 da venda %2 foi emitido antes de o sistema parar, mas não pôde ser anotado na venda: "
                               "%3. Reinicie o sistema quando a base voltar.")
                    .arg(cfe.number, saleKey, error));
            continue;
        }
        execute(QStringLiteral("hostCFeDaVendaQrCode"),
                QStringLiteral("UPDATE VENDA SET IDTPEMISVEND = 'S', NRSERIEIMP = COALESCE(NRSERIEIMP, :P_SERIE) "
                               "WHERE CDFILIAL = :P_CDFILIAL AND CDCAIXA = :P_CDCAIXA AND NRSEQVENDA = :P_NRSEQVENDA"),
                {{QStringLiteral("P_SERIE"), cfe.series},
                 {QStringLiteral("P_CDFILIAL"), parameter(parameters, "CDFILIAL")},
                 {QStringLiteral("P_CDCAIXA"), parameter(parameters, "CDCAIXA")},
                 {QStringLiteral("P_NRSEQVENDA"), saleKey}},
                &error);
        say(QStringLiteral("O CF-e %1 da venda %2 foi emitido antes de o sistema parar; ele foi anotado na venda, que está "
                           "concluída.")
                .arg(cfe.number, saleKey));
    }
}

// Every card charge the till took for a sale and did not settle before it stopped is settled
// now, by the base: confirmed when a standing sale holds it, undone otherwise (its sale was
// recorded cancelled, or never stored). A charge a movement without a sale holds (a credit
// load) is its own road's, which settles it at the start of the screen. A base that does not
// answer leaves it for the next start, and so does a card program that does not answer.
void settleCardCharges(CardProgramAtStart &cards)
{
    for (const QString &nsu : CardTerminal::unsettledCharges()) {
        const HostDatabase::Rows rows = HostDatabase::query(
            QStringLiteral("hostCartaoDaVenda"),
            QStringLiteral("SELECT (SELECT COUNT(*) FROM MOVCAIXA M JOIN VENDA V ON V.CDFILIAL = M.CDFILIAL "
                           "AND V.CDCAIXA = M.CDCAIXA AND V.NRSEQVENDA = M.NRSEQVENDA WHERE M.CDNSUHOSTTEF = :P_NSU "
                           "AND V.IDSITUVENDA = 'O' AND COALESCE(M.IDTIPOMOVIVE, '') <> 'C'), "
                           "(SELECT COUNT(*) FROM MOVCAIXA WHERE CDNSUHOSTTEF = :P_NSU AND COALESCE(NRSEQVENDA, '') = '')"),
            {{QStringLiteral("P_NSU"), nsu}});
        if (!rows.ok()) {
            HostLog::write(QStringLiteral("recuperação: o cartão NSU %1 fica pendente: a base não respondeu (%2)").arg(nsu, rows.error));
            continue;
        }
        if (!rows.rows.isEmpty() && rows.rows.first().value(1).toInt() > 0)
            continue;
        const bool stands = !rows.rows.isEmpty() && rows.rows.first().value(0).toInt() > 0;
        const CardTerminal::Result settled = cards.finish(stands, nsu);
        HostLog::write(settled.ok ? QStringLiteral("recuperação: cartão NSU %1 %2").arg(nsu, stands ? QStringLiteral("confirmado")
                                                                                                      : QStringLiteral("desfeito"))
                                  : QStringLiteral("recuperação: cartão NSU %1 não acertado: %2").arg(nsu, settled.failure));
    }
}

// A save refused before anything was stored, because the base did not give the desk's last key:
// its note still names the number the sale took, so a start finds the cancelled record the
// settlement keeps for it in the till's queue while the base is away. The key an earlier attempt
// of the same sale noted is kept: that attempt may have reached the base.
void noteRefusedSave(const QString &salePath, const QByteArray &more)
{
    const QByteArray digest = digestOf(salePath);
    if (digest.isEmpty())
        return;
    const SaveNote earlier = readNote(salePath);
    QByteArray text = "arquivo=" + digest + "\nprimeiralinha=" + firstLineOf(salePath) + '\n';
    if (earlier.valid)
        text += "ultimavenda=" + earlier.lastKey.toUtf8() + '\n';
    QSaveFile note(saveNotePath(salePath));
    if (!note.open(QIODevice::WriteOnly) || note.write(text + more) < 0 || !note.commit())
        HostLog::write(QStringLiteral("recuperação: a gravação recusada da venda não foi anotada: %1").arg(note.errorString()));
}

// What the note of a save holds beside the sale's file: the NFC-e the save is about to ask for
// (its number, series and access key, as the authority will know it) and the card charges the
// sale was paid with, so a start after a stop between the document and the sale's record finds
// the document at the authority and settles the charges.
QByteArray documentNote(const ClosingHeader &header, ClosingDatasets &datasets)
{
    QByteArray note;
    const QString document = header.documentNumber.isEmpty() ? header.stRecebAux9 : header.documentNumber;
    if (!document.trimmed().isEmpty())
        note += "documento=" + document.trimmed().toUtf8() + '\n';
    if (header.stRecebAux20 == QLatin1String("N")) {
        const QString number = header.documentNumber.isEmpty() ? header.stRecebAux9 : header.documentNumber;
        const QString series = header.stRecebAux24.isEmpty() ? QStringLiteral("1") : header.stRecebAux24;
        const QString key = Authorities::nfceAccessKey(header.cdFilial, header.cdCaixa, header.sgEstadoFili,
                                                       Clock::now().date(), series, number);
        note += "nfce=" + number.toUtf8() + "\nserie=" + series.toUtf8() + "\nchave=" + key.toUtf8() + "\nambiente="
            + header.idAmbTrabNfce.toUtf8() + '\n';
    }
    const DataPacket payments = datasets.cdsMovCaixa.Data();
    QStringList nsus;
    for (int row = 0; row < payments.rows.size(); ++row) {
        const Variant nsu = payments.value(row, QStringLiteral("CDNSUHOSTTEF"));
        if (!nsu.isBlank() && !nsu.toString().trimmed().isEmpty())
            nsus << nsu.toString().trimmed();
    }
    if (!nsus.isEmpty())
        note += "nsu=" + nsus.join(QLatin1Char(',')).toUtf8() + '\n';
    return note;
}

} // namespace

ClosingAnswer SetConcluiFechamento(const ClosingHeader &header, ClosingDatasets &datasets)
{
    DataPacket parameters;
    if (CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters)) {
        const QString salePath = recoveryPath(parameter(parameters, "DSDIRCAD"), SaleFile);
        const QByteArray more = documentNote(header, datasets);
        const Variant unnoted = QFile::exists(salePath) ? noteSave(parameters, salePath, more) : Variant();
        // Nothing is stored without the note the next start reads: the sale stays on the screen.
        if (unnoted.isFailure() && startReadsNote(parameters)) {
            noteRefusedSave(salePath, more);
            const QString text = QStringLiteral("A venda não foi gravada: a base não respondeu ao consultar a última venda "
                                                "do caixa (%1).")
                                     .arg(unnoted.failureText());
            HostLog::write(text);
            ClosingAnswer refused;
            refused.failure = text;
            refused.savedSaleKey = Variant::failure(text, unnoted.failureKind());
            return refused;
        }
    }
    const ClosingAnswer answer = SaleSaving::SetConcluiFechamento(header, datasets);
    keyAnswered(answer.savedSaleKey.isFailure() ? QString() : answer.savedSaleKey.toString().trimmed());
    return answer;
}

CancellationAnswer IncluiVendaCan(const CancelledSaleRecord &record)
{
    const CancellationAnswer answer = SaleSaving::IncluiVendaCan(record);
    keyAnswered(answer.result.isFailure() ? QString() : answer.result.toString().trimmed());
    return answer;
}

namespace {

Outcome recoverPrinterReceipt(const DataPacket &parameters, const std::function<void(const QString &)> &tell)
{
    Outcome outcome;
    FiscalPrinter &printer = FiscalPrinter::forSite();
    if (!printer.receiptOpen())
        return outcome;
    outcome.coupon = QStringLiteral("%1").arg(printer.coo(), 6, 10, QLatin1Char('0'));
    const QString dsDirCad = parameter(parameters, "DSDIRCAD");
    auto say = [&](const QString &text) {
        outcome.message = text;
        HostLog::write(QStringLiteral("recuperação: ") + text);
        if (tell)
            tell(text);
    };

    QString error;
    const QString saleKey = storedSale(parameters, printer, &error);
    if (!error.isEmpty()) {
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("O cupom fiscal %1 ficou aberto na impressora, mas a base não respondeu para saber se a venda "
                           "foi gravada: %2. O cupom continua aberto; reinicie o sistema quando a base voltar.")
                .arg(outcome.coupon, error));
        return outcome;
    }
    if (!saleKey.isEmpty()) {
        say(QStringLiteral("A venda %1 foi gravada, mas o sistema parou antes de fechar o cupom fiscal %2. "
                           "O cupom será fechado agora com os pagamentos da venda.")
                .arg(saleKey, outcome.coupon));
        QString refusal;
        if (!printer.paymentsRegistered()) {
            const SubtotalCharges charges = storedCharges(parameters, saleKey);
            refusal = printer.registerPayments(storedPayments(parameters, saleKey), charges.discount, charges.serviceCharge);
        }
        if (refusal.isEmpty())
            refusal = printer.endClosing();
        outcome.saleKey = saleKey;
        outcome.kind = refusal.isEmpty() ? Outcome::Kind::Closed : Outcome::Kind::Failed;
        if (refusal.isEmpty())
            removeRecoveryFiles(dsDirCad);
        else
            say(QStringLiteral("O cupom fiscal %1 não foi fechado: %2").arg(outcome.coupon, refusal));
        return outcome;
    }

    say(QStringLiteral("Uma venda foi interrompida com o cupom fiscal %1 aberto na impressora. "
                       "O cupom será cancelado e a venda registrada como cancelada; refaça a venda.")
            .arg(outcome.coupon));
    const QString cdFilial = parameter(parameters, "CDFILIAL");
    DataPacket lines = linesOnTheTape(loadLines(recoveryPath(dsDirCad, SaleFile)), printer);
    fillSaleColumns(lines, parameters);
    const DataPacket cancelledLines = loadLines(recoveryPath(dsDirCad, CancelledFile));

    const CouponCancelAnswer cancelled = printer.Cancela_Cupom_Imp(
        CouponCancelRequest{parameter(parameters, "IDESQUEMA"), false, false, true, cdFilial,
                            parameter(parameters, "CDCAIXA"), printer.serial()});
    if (!cancelled.ok) {
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("O cupom fiscal %1 não foi cancelado: %2").arg(outcome.coupon, cancelled.failure));
        return outcome;
    }

    CancelledSaleRecord record = cancelledRecord(parameters, lines, cancelledLines);
    record.documentNumber = outcome.coupon;
    record.nrSerieImp = printer.serial();
    record.dsModeloEcfVe = parameter(parameters, "DSMODELOECFVE");
    record.dsMarcaEcfVe = parameter(parameters, "DSMARCAECFVE");
    record.ecfImp = parameter(parameters, "ECFIMP");
    record.stRecebAux20 = QStringLiteral("E");
    const CancellationAnswer recorded = SaleSaving::recordInterruptedSale(record, tillOpening(parameters));
    keyAnswered(recorded.result.isFailure() ? QString() : recorded.result.toString().trimmed());
    if (recorded.result.isFailure()) {
        // The files stay: they are the only trace of the sale's lines.
        outcome.kind = Outcome::Kind::Failed;
        say(QStringLiteral("O cupom fiscal %1 foi cancelado, mas a venda cancelada não foi registrada na base: %2. "
                           "Os arquivos de recuperação foram mantidos.")
                .arg(outcome.coupon, recorded.result.toString()));
        return outcome;
    }
    outcome.kind = Outcome::Kind::Cancelled;
    outcome.saleKey = recorded.result.toString();
    removeRecoveryFiles(dsDirCad);
    HostLog::write(QStringLiteral("recuperação: cupom %1 cancelado, venda cancelada %2 registrada com %3 itens")
                       .arg(outcome.coupon, outcome.saleKey)
                       .arg(lines.rows.size()));
    return outcome;
}

} // namespace

Outcome recoverOpenReceipt(const std::function<void(const QString &)> &tell)
{
    DataPacket parameters;
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters))
        return {};
    Outcome outcome;
    const auto say = [&](const QString &text) {
        outcome.message = text;
        HostLog::write(QStringLiteral("recuperação: ") + text);
        if (tell)
            tell(text);
    };
    CardProgramAtStart cards;
    if (parameter(parameters, "UTILIZAIMPFIS") != QLatin1String("S")) {
        // The sales kept with an NFC-e their authority did not cancel are asked about again.
        const QString kept = parameter(parameters, "DSDIRCAD") + QString::fromLatin1(KeptSales);
        for (const QString &name : QDir(SitePaths::resolve(kept)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString prefix = kept + QStringLiteral("\\") + name + QStringLiteral("\\");
            recoverInterruptedSale(parameters, say, prefix, cards);
            QDir().rmdir(SitePaths::resolve(prefix));
        }
        const Outcome interrupted = recoverInterruptedSale(parameters, say, parameter(parameters, "DSDIRCAD"), cards);
        const QString told = outcome.message;
        outcome = interrupted;
        outcome.message = told;
        recordIssuedCfes(parameters, say);
    } else {
        outcome = recoverPrinterReceipt(parameters, tell);
    }
    // Once every interrupted sale is accounted for, its charges follow it.
    settleCardCharges(cards);
    if (const QString pending = cards.leftPending(); !pending.isEmpty())
        say(pending);
    return outcome;
}

} // namespace StartupRecovery
