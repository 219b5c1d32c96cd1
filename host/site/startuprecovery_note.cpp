// The note a sale's save leaves beside its recovery file, which tells the next start whether the
// sale reached the base and which document and card charges it had.

#include "startuprecovery_p.h"

#include <host/devices/cardterminal.h>
#include <host/partners/authorities.h>
#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>

#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/packetstream.h>

#include <QCryptographicHash>
#include <QFile>
#include <QMap>
#include <QSaveFile>

namespace StartupRecovery::detail {

namespace {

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
// Written as the clock read it, without a zone, so the sale's own value and the one its file
// gives back are one text.
QByteArray stampText(const QDateTime &moment)
{
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toUtf8() : QByteArray();
}

// The same moment as the sale's file holds it, for a start that has only the file.
QByteArray firstLineOf(const QString &salePath)
{
    DataPacket lines;
    QString error;
    if (!CdsFile::loadJournaled(salePath, &lines, &error) || lines.rows.isEmpty())
        return {};
    return stampText(firstLineAt(lines));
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

// A packet as a note line holds it: base 64 of its binary form, or (a note an earlier version
// left) its XML form, which always opens with '<'.
bool notedPacket(const QByteArray &text, DataPacket *packet)
{
    if (text.startsWith('<'))
        return CdsFile::read(text, packet);
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    return decoded && PacketStream::read(*decoded, packet);
}

} // namespace

// The key a save or a cancelled record answered; empty when it failed.
void keyAnswered(const QString &key)
{
    KnownKey &known = knownKey();
    if (key.isEmpty())
        known.known = false;
    else
        known.key = key;
}

QDateTime firstLineAt(const DataPacket &lines)
{
    const Variant moment = lines.rows.isEmpty() ? Variant() : lines.value(0, QStringLiteral("DTINCLUSAO"));
    return moment.kind() == Variant::Kind::DateTime ? moment.toDateTime() : QDateTime();
}

// Leaves the note of a save about to record the open sale (see saveNotePath), whose first line
// was registered at `firstLine` (as the sale holds it: its file is not read again for it). A note
// the disk does not take is logged and the save goes on. When the base does not give the desk's
// last key the answer is its failure: a sale recorded without its note would be taken by the
// next start for one never saved, and recorded again.
Variant noteSave(const DataPacket &parameters, const QString &salePath, const QDateTime &firstLine,
                 const QByteArray &more)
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
        || note.write("arquivo=" + digest + "\nprimeiralinha=" + stampText(firstLine) + "\nultimavenda=" + key.toUtf8()
                      + '\n' + more)
            < 0
        || !note.commit())
        HostLog::write(QStringLiteral("recuperação: a gravação da venda não foi anotada: %1").arg(note.errorString()));
    return {};
}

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
    read.paymentScreenConfirmed = note.value("recebimento") == "S";
    read.coupon = QString::fromUtf8(note.value("cupom"));
    read.printerSerial = QString::fromUtf8(note.value("serieimp"));
    read.cancelProtocol = QString::fromUtf8(QByteArray::fromBase64(note.value("cancprotocolo")));
    read.cancelXml = QString::fromUtf8(QByteArray::fromBase64(note.value("cancxml")));
    read.recordRefused = note.value("recusada") == "S";
    DataPacket sent;
    if (note.contains("enviada") && notedPacket(note.value("enviada"), &sent))
        read.sentLines = sent;
    if (note.contains("pagamentos"))
        notedPacket(note.value("pagamentos"), &read.payments);
    if (note.contains("componentes"))
        notedPacket(note.value("componentes"), &read.components);
    if (note.contains("observacoes"))
        notedPacket(note.value("observacoes"), &read.observations);
    return read;
}

// The lines of the sale's own note but those naming its save (which file, its first line, the
// desk's last key) and the refusal mark.
QByteArray noteDetails(const QString &salePath)
{
    if (!readNote(salePath).sameSale)
        return {};
    QFile noteFile(saveNotePath(salePath));
    if (!noteFile.open(QIODevice::ReadOnly))
        return {};
    QByteArray details;
    for (const QByteArray &line : noteFile.readAll().split('\n')) {
        const QByteArray name = line.left(line.indexOf('='));
        if (line.trimmed().isEmpty() || name == "arquivo" || name == "primeiralinha" || name == "ultimavenda"
            || name == "recusada")
            continue;
        details += line + '\n';
    }
    return details;
}

void noteRefusedRecord(const QString &salePath, const QByteArray &more)
{
    QFile noteFile(saveNotePath(salePath));
    QByteArray text;
    if (readNote(salePath).sameSale && noteFile.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : noteFile.readAll().split('\n')) {
            if (!line.trimmed().isEmpty() && !line.startsWith("recusada="))
                text += line + '\n';
        }
        noteFile.close();
    }
    QSaveFile note(saveNotePath(salePath));
    if (!note.open(QIODevice::WriteOnly) || note.write(text + more + "recusada=S\n") < 0 || !note.commit())
        HostLog::write(QStringLiteral("recuperação: a recusa do registro da venda não foi anotada: %1").arg(note.errorString()));
}

// A save refused before anything was stored, because the base did not give the desk's last key:
// its note still names the number the sale took, so a start finds the cancelled record the
// settlement keeps for it in the till's queue while the base is away. The key an earlier attempt
// of the same sale noted is kept: that attempt may have reached the base.
void noteRefusedSave(const QString &salePath, const QDateTime &firstLine, const QByteArray &more)
{
    const QByteArray digest = digestOf(salePath);
    if (digest.isEmpty())
        return;
    const SaveNote earlier = readNote(salePath);
    QByteArray text = "arquivo=" + digest + "\nprimeiralinha=" + stampText(firstLine) + '\n';
    if (earlier.valid)
        text += "ultimavenda=" + earlier.lastKey.toUtf8() + '\n';
    QSaveFile note(saveNotePath(salePath));
    if (!note.open(QIODevice::WriteOnly) || note.write(text + more) < 0 || !note.commit())
        HostLog::write(QStringLiteral("recuperação: a gravação recusada da venda não foi anotada: %1").arg(note.errorString()));
}

namespace {

// One line of the note holding a packet: its binary form in base 64, which has no line break
// (the XML form cost a save more than the rest of its note).
QByteArray packetLine(const char *name, const DataPacket &packet)
{
    return name + ('=' + PacketStream::bytes(packet).toBase64()) + '\n';
}

} // namespace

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
    // A QR code paid before it was read carries the payment's NSU of its own: no charge of the
    // till's card program, which settles only the charges it took (those it has not settled).
    const bool qrCode = header.value33.kind() == Variant::Kind::Integer && header.value33.toInt() == 3;
    const QStringList taken = qrCode ? CardTerminal::unsettledCharges() : QStringList();
    QStringList nsus;
    for (int row = 0; row < payments.rows.size(); ++row) {
        const Variant nsu = payments.value(row, QStringLiteral("CDNSUHOSTTEF"));
        if (nsu.isBlank() || nsu.toString().trimmed().isEmpty())
            continue;
        if (!qrCode || taken.contains(nsu.toString().trimmed()))
            nsus << nsu.toString().trimmed();
    }
    if (!nsus.isEmpty())
        note += "nsu=" + nsus.join(QLatin1Char(',')).toUtf8() + '\n';
    // The receipt rule of the sale's end: a start ends the sale by its own confirmation.
    if (header.stConfRecebimento == QLatin1String("S"))
        note += "recebimento=S\n";
    // The sale's rows as the save sends them (its discount shares, its partners' columns): a
    // sale the start records cancelled is the sale its document was issued for.
    note += packetLine("enviada", datasets.cdsVenda.Data());
    // Its payments too: a wallet payment of a sale the start records cancelled is refunded.
    note += packetLine("pagamentos", payments);
    // Its promotions' components and its lines' observations: a sale the start finishes prints
    // the kitchen tickets its Receber prints.
    note += packetLine("componentes", datasets.cdsItPromoComb.Data());
    note += packetLine("observacoes", datasets.cdsObsItens.Data());
    return note;
}

} // namespace StartupRecovery::detail
