// Cancellation records the base could not take. The fiscal coupon is already cancelled, or the
// stored sale's document given up, or its CF-e or NFC-e cancelled at the SAT or the tax
// authority, when its record is written; a record the base could not write is the only trace
// of that cancellation, so it is kept in a data-packet file of the till and written when the
// base answers again (at the start of the next settlement or receipt cancellation).
#include "pendingrecords_p.h"

#include <order/recoveryfiles.h>
#include <outside/basewait.h>
#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <sale/salecontext.h>
#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <sale/serverseams.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString saleRecord = QStringLiteral("IncluiVendaCan");
const QString statusRecord = QStringLiteral("AlteraVendaCan");
const QString serverRecord = QStringLiteral("getVendaNFisc");

const QString keptText = QStringLiteral("O banco de dados não gravou o registro do cancelamento da venda. "
                                        "O registro foi guardado neste caixa e será gravado quando o banco responder.");

// A record the base answered and refused (a constraint, a value, a lock held too long) is told as
// refused, not as waiting for the base. It stays kept all the same: the record is the only trace of
// a cancellation already made outside, and a refusal the till cannot tell from a passing one (a
// lock, a conflict) must not lose it.
const QString refusedText = QStringLiteral("O banco de dados recusou o registro do cancelamento da venda. O registro "
                                           "foi guardado neste caixa e será enviado de novo no próximo recebimento ou "
                                           "cancelamento; se a recusa continuar, avise o suporte.");

// The host said the record has nothing left to write (no such sale): sent again it would be
// refused again.
const QString setAsideText = QStringLiteral("O banco de dados recusou o registro do cancelamento da venda. O registro "
                                            "foi separado neste caixa para ser conferido e não será enviado de novo.");

// Refused for good and not moved out of the queue: it is sent again at each run, and refused
// again, until a person moves it; the records after it are written all the same.
const QString notSetAsideText = QStringLiteral("O banco de dados recusou o registro do cancelamento da venda, e o "
                                               "registro não pôde ser separado neste caixa: avise o suporte.");

// A record set aside where its folder could not be made: the queue reads only "*.cds".
const QString refusedSuffix = QStringLiteral(".recusado");

// The base answered and refused, but did not say the record has nothing left to write.
bool refusedByTheBase(const CancellationAnswer &answer)
{
    return answer.result.isFailure() && !answer.definitive && !answer.result.isBaseFailure();
}

// One record a file: a single row whose columns are the record's values; the sale's packets
// travel as their own data-packet text.
const QList<FieldDef> &recordFields()
{
    static const QList<FieldDef> fields{
        {QStringLiteral("REGISTRO"), FieldType::String, 20},
        {QStringLiteral("CDSVENDA"), FieldType::Memo},
        {QStringLiteral("CDSVENDACANCELADA"), FieldType::Memo},
        {QStringLiteral("CDSMOVCAIXA"), FieldType::Memo},
        {QStringLiteral("CDFILIAL"), FieldType::Memo},
        {QStringLiteral("CDCAIXA"), FieldType::Memo},
        {QStringLiteral("CDEMPRESA"), FieldType::Memo},
        {QStringLiteral("DOCUMENTO"), FieldType::Memo},
        {QStringLiteral("NRSERIEIMP"), FieldType::Memo},
        {QStringLiteral("DSMODELOECFVE"), FieldType::Memo},
        {QStringLiteral("DSMARCAECFVE"), FieldType::Memo},
        {QStringLiteral("ECFIMP"), FieldType::Memo},
        {QStringLiteral("OBSERVACAO"), FieldType::Memo},
        {QStringLiteral("OBSERVACAO2"), FieldType::Memo},
        {QStringLiteral("VALOR11"), FieldType::Memo},
        {QStringLiteral("VALOR12"), FieldType::Memo},
        {QStringLiteral("DTMOVIMENTO"), FieldType::DateTime},
        {QStringLiteral("RETACESSO"), FieldType::Memo},
        {QStringLiteral("SISTEMA"), FieldType::Memo},
        {QStringLiteral("TIPODOCUMENTO"), FieldType::Memo},
        {QStringLiteral("VALOR17"), FieldType::Memo},
        {QStringLiteral("SISTEMAQUBSAT"), FieldType::Boolean},
        {QStringLiteral("TIPO"), FieldType::Memo},
        {QStringLiteral("NRACESSOCANC"), FieldType::Memo},
        {QStringLiteral("DSARQXMLCANCNFCE"), FieldType::Memo},
        {QStringLiteral("NFCESACADA"), FieldType::Boolean},
        {QStringLiteral("SERIENFCE"), FieldType::Memo},
        {QStringLiteral("AMBIENTENFCE"), FieldType::Memo},
    };
    return fields;
}

class RecordRow
{
public:
    RecordRow() : m_values(recordFields().size()) {}
    explicit RecordRow(const DataPacket &packet) : m_packet(packet) {}

    void set(const char *field, const Variant &value) { m_values[index(field, recordFields())] = value; }
    // A date the sale never had is kept as null.
    void setDate(const char *field, const QDateTime &value) { set(field, value.isValid() ? Variant(value) : Variant::null()); }
    void setPacket(const char *field, const DataPacket &packet)
    {
        QByteArray xml;
        CdsFile::write(packet, &xml);
        set(field, QString::fromUtf8(xml));
    }
    DataPacket packet() const { return DataPacket{recordFields(), {m_values}}; }

    Variant value(const char *field) const { return m_packet.value(0, QString::fromLatin1(field)); }
    QString text(const char *field) const { return value(field).toString(); }
    bool readPacket(const char *field, DataPacket *packet) const
    {
        const QString xml = text(field);
        return xml.isEmpty() || CdsFile::read(xml.toUtf8(), packet);
    }

private:
    static int index(const char *field, const QList<FieldDef> &fields)
    {
        for (int i = 0; i < fields.size(); ++i)
            if (fields.at(i).name == QLatin1String(field))
                return i;
        return -1;
    }

    QList<Variant> m_values;
    DataPacket m_packet;
};

DataPacket saleRecordPacket(const CancelledSaleRecord &record)
{
    RecordRow row;
    row.set("REGISTRO", saleRecord);
    row.setPacket("CDSVENDA", record.cdsVenda);
    row.setPacket("CDSVENDACANCELADA", record.cdsVendaCancelada);
    row.setPacket("CDSMOVCAIXA", record.cdsMovCaixa);
    row.set("CDCAIXA", record.cdCaixa);
    row.set("CDEMPRESA", record.cdEmpresa);
    row.set("DOCUMENTO", record.documentNumber);
    row.set("NRSERIEIMP", record.nrSerieImp);
    row.set("DSMODELOECFVE", record.dsModeloEcfVe);
    row.set("DSMARCAECFVE", record.dsMarcaEcfVe);
    row.set("ECFIMP", record.ecfImp);
    row.set("OBSERVACAO", record.note);
    row.set("OBSERVACAO2", record.noteSecondValue);
    row.set("VALOR11", record.value11);
    row.set("VALOR12", record.value12);
    row.setDate("DTMOVIMENTO", record.dtDataMovimento);
    row.set("RETACESSO", record.stRetAcesso);
    row.set("SISTEMA", record.stRecebAux7);
    row.set("TIPODOCUMENTO", record.stRecebAux20);
    row.set("VALOR17", record.value17);
    row.set("SISTEMAQUBSAT", record.sistemaQubSat);
    row.set("NFCESACADA", record.nfceNumberDrawn);
    row.set("SERIENFCE", record.cdSerieNfce);
    row.set("AMBIENTENFCE", record.idTpAmbNfce);
    return row.packet();
}

bool saleRecordOf(const RecordRow &row, CancelledSaleRecord *record)
{
    record->cdCaixa = row.text("CDCAIXA");
    record->cdEmpresa = row.text("CDEMPRESA");
    record->documentNumber = row.text("DOCUMENTO");
    record->nrSerieImp = row.text("NRSERIEIMP");
    record->dsModeloEcfVe = row.text("DSMODELOECFVE");
    record->dsMarcaEcfVe = row.text("DSMARCAECFVE");
    record->ecfImp = row.text("ECFIMP");
    record->note = row.text("OBSERVACAO");
    record->noteSecondValue = row.text("OBSERVACAO2");
    record->value11 = row.text("VALOR11");
    record->value12 = row.text("VALOR12");
    record->dtDataMovimento = row.value("DTMOVIMENTO").toDateTime();
    record->stRetAcesso = row.text("RETACESSO");
    record->stRecebAux7 = row.text("SISTEMA");
    record->stRecebAux20 = row.text("TIPODOCUMENTO");
    record->value17 = row.text("VALOR17");
    record->sistemaQubSat = row.value("SISTEMAQUBSAT").toBool();
    record->nfceNumberDrawn = row.value("NFCESACADA").toBool();
    record->cdSerieNfce = row.text("SERIENFCE");
    record->idTpAmbNfce = row.text("AMBIENTENFCE");
    return row.readPacket("CDSVENDA", &record->cdsVenda)
        && row.readPacket("CDSVENDACANCELADA", &record->cdsVendaCancelada)
        && row.readPacket("CDSMOVCAIXA", &record->cdsMovCaixa);
}

DataPacket statusRecordPacket(const CancelledStatusChange &change)
{
    RecordRow row;
    row.set("REGISTRO", statusRecord);
    row.set("DOCUMENTO", change.saleKey);
    row.set("CDFILIAL", change.cdFilial);
    row.set("CDCAIXA", change.cdCaixa);
    row.setDate("DTMOVIMENTO", change.dtMovimento);
    row.set("OBSERVACAO", change.note);
    row.set("OBSERVACAO2", change.noteSecondValue);
    row.set("RETACESSO", change.stRetAcesso);
    row.set("TIPO", change.kind);
    return row.packet();
}

CancelledStatusChange statusRecordOf(const RecordRow &row)
{
    CancelledStatusChange change;
    change.saleKey = row.text("DOCUMENTO");
    change.cdFilial = row.text("CDFILIAL");
    change.cdCaixa = row.text("CDCAIXA");
    change.dtMovimento = row.value("DTMOVIMENTO").toDateTime();
    change.note = row.text("OBSERVACAO");
    change.noteSecondValue = row.text("OBSERVACAO2");
    change.stRetAcesso = row.text("RETACESSO");
    change.kind = row.text("TIPO");
    return change;
}

DataPacket serverRecordPacket(const Srv_Kal51000::SaleCancelRequest &request)
{
    RecordRow row;
    row.set("REGISTRO", serverRecord);
    row.set("CDFILIAL", request.CDFILIAL);
    row.set("CDCAIXA", request.CDCAIXA);
    row.set("DOCUMENTO", request.number);
    row.set("TIPO", request.kind);
    row.set("NRACESSOCANC", request.NRACESSOCANC);
    row.set("RETACESSO", request.CDSUPERVISOR);
    row.set("OBSERVACAO", request.DSOBSCANCUP);
    row.setDate("DTMOVIMENTO", request.DTABERTUR);
    row.set("DSARQXMLCANCNFCE", request.DSARQXMLCANCNFCE);
    return row.packet();
}

Srv_Kal51000::SaleCancelRequest serverRecordOf(const RecordRow &row)
{
    Srv_Kal51000::SaleCancelRequest request;
    request.CDFILIAL = row.text("CDFILIAL");
    request.CDCAIXA = row.text("CDCAIXA");
    request.number = row.text("DOCUMENTO");
    request.kind = row.text("TIPO");
    request.NRACESSOCANC = row.text("NRACESSOCANC");
    request.CDSUPERVISOR = row.text("RETACESSO");
    request.DSOBSCANCUP = row.text("OBSERVACAO");
    request.DTABERTUR = row.value("DTMOVIMENTO").toDateTime();
    request.DSARQXMLCANCNFCE = row.text("DSARQXMLCANCNFCE");
    return request;
}

// The keypad pads a number with zeros that the base may not keep.
bool sameDocument(const QString &a, const QString &b)
{
    return withoutLeadingZeros(a.trimmed()) == withoutLeadingZeros(b.trimmed());
}

// Names sort in the order the records were kept, so they are written in that order.
QString newRecordFile(const QString &folder)
{
    const QString stamp = Clock::now().toString(QStringLiteral("yyyyMMdd-HHmmsszzz"));
    for (int n = 1;; ++n) {
        const QString file = QDir(folder).filePath(QStringLiteral("Cancelamento-%1-%2.cds").arg(stamp).arg(n, 4, 10, QLatin1Char('0')));
        if (!QFile::exists(file))
            return file;
    }
}

} // namespace

QString PendingRecords::folder() const
{
    return RecoveryFiles::path(m_context.state().params.stDSDIRCAD, RecoveryFiles::PendingRecords);
}

QString PendingRecords::refusedFolder() const
{
    return QDir(folder()).filePath(QStringLiteral("Recusados"));
}

// The cashier is told once; the raw database text goes to the detail and the log only.
void PendingRecords::keep(const DataPacket &record, const Variant &failure, const QString &text)
{
    if (keepIn(folder(), record, failure)) {
        qWarning().noquote() << "cancellation record kept until the base answers:" << failure.failureText();
        m_context.tellFailure(text, failure, Ravuvozozod::Warning);
    }
}

// False, the cashier told that the record is lost to this till, when the disk does not take it.
bool PendingRecords::keepIn(const QString &folder, const DataPacket &record, const Variant &failure)
{
    QDir().mkpath(folder);
    QString error;
    if (CdsFile::save(newRecordFile(folder), record, &error))
        return true;
    qCritical().noquote() << "cancellation record not kept:" << error;
    m_context.tellFailure(QStringLiteral("O registro do cancelamento da venda não pôde ser gravado nem guardado "
                                         "neste caixa: %1").arg(error),
                          failure);
    return false;
}

// A refund the provider refused, or left unanswered, is read by the cashier with its sale, never
// passed over as done.
void PendingRecords::tellSteps(const CancellationAnswer &answer)
{
    if (!answer.told.isEmpty())
        m_context.message(answer.told.join(QStringLiteral("\r\n")), Ravuvozozod::Error);
}

bool PendingRecords::sendCancelledSale(const CancelledSaleRecord &record, const QString &trace, Variant *saleSequence)
{
    m_context.state().results.vaRetorno = Variant::array(10);
    const CancellationAnswer answer = m_context.services().IncluiVendaCan(record);
    if (saleSequence)
        *saleSequence = answer.saleSequence;
    Variant value;
    if (m_context.checkAnswer(answer.result, saleRecord, trace, value, SaleContext::Failure::Quiet)) {
        tellSteps(answer);
        return true;
    }
    if (answer.definitive) {
        setAsideRefused(saleRecordPacket(record), answer.result);
        return false;
    }
    keep(saleRecordPacket(record), answer.result, refusedByTheBase(answer) ? refusedText : keptText);
    return false;
}

bool PendingRecords::sendStoredSaleCancelled(const CancelledStatusChange &change, const QString &trace,
                                             Variant *saleSequence, DataPacket *sale, bool *waits)
{
    if (waits)
        *waits = false;
    m_context.state().results.vaRetorno = Variant::array(10);
    const CancellationAnswer answer = m_context.services().AlteraVendaCan(change);
    if (saleSequence)
        *saleSequence = answer.saleSequence;
    if (sale)
        *sale = answer.sale;
    Variant value;
    // Checked under the unit of the status change, not the sale's.
    if (Ravuvozozod::MensagemMetodo(answer.result, false, 0, statusRecord, QStringLiteral("Cli_Qub90900"), trace,
                                    m_context.state().params.stIDESQUEMA, value)) {
        tellSteps(answer);
        return true;
    }
    // No sale to mark, or one marked already: keeping the record would never get it written.
    if (answer.definitive) {
        qWarning().noquote() << "cancellation record refused by the host:" << trace << answer.result.failureText();
        m_context.tellFailure(QString(), answer.result);
        return false;
    }
    keep(statusRecordPacket(change), answer.result, refusedByTheBase(answer) ? refusedText : keptText);
    if (waits)
        *waits = true;
    return false;
}

// Kept for a person where refused records go, never in the queue: the cashier reads that the
// base refused it, not that it waits for the base.
void PendingRecords::setAsideRefused(const DataPacket &record, const Variant &failure)
{
    if (!keepIn(refusedFolder(), record, failure))
        return;
    qWarning().noquote() << "cancellation record refused by the base, set aside:" << failure.failureText();
    m_context.tellFailure(setAsideText, failure);
}

void PendingRecords::keepServerCancellation(const Srv_Kal51000::SaleCancelRequest &request, const Variant &failure,
                                            const QString &text)
{
    keep(serverRecordPacket(request), failure, text);
}

bool PendingRecords::holdsServerCancellation(const QString &kind, const QString &number) const
{
    const Parameters &params = m_context.state().params;
    QDir folder(this->folder());
    if (!folder.exists())
        return false;
    for (const QString &name : folder.entryList({QStringLiteral("*.cds")}, QDir::Files, QDir::Name)) {
        DataPacket packet;
        if (!CdsFile::load(folder.filePath(name), &packet) || packet.rows.size() != 1)
            continue;
        const RecordRow row(packet);
        if (row.text("REGISTRO") == serverRecord && row.text("TIPO") == kind && row.text("CDFILIAL") == params.stCDFILIAL
            && row.text("CDCAIXA") == params.stCDCAIXA && sameDocument(row.text("DOCUMENTO"), number))
            return true;
    }
    return false;
}

// Oldest first; the first record the base did not answer ends the run, so a base that went away
// again is not asked once per kept record. A record refused for good (its sale not found, or
// cancelled already) would block every later one: it is set aside, told, and the run goes on,
// also when it could not be set aside; one the base refused otherwise stays kept for the next
// run, and the run goes on. A file that cannot be read is left for a person to look at.
int PendingRecords::write()
{
    QDir folder(this->folder());
    if (!folder.exists())
        return 0;
    int written = 0;
    // Kept records never cost the work in hand (the sale being settled, the cancellation being
    // made): a lock another session holds on what one of them writes is waited for briefly and
    // refuses that record alone, which stays kept; it does not give the base up for the press.
    BaseWait::LockBound bound(BaseWait::lockBoundMs);
    const QStringList files = folder.entryList({QStringLiteral("*.cds")}, QDir::Files, QDir::Name);
    for (const QString &name : files) {
        const QString file = folder.filePath(name);
        bound.reset();
        CancellationAnswer answer;
        if (!resend(file, answer))
            continue;
        // Told, as when it is refused the first time: the cancellation it records stands outside
        // and a person must look at it. Never in the way of the records after it.
        if (answer.result.isFailure() && answer.definitive) {
            if (setAside(file)) {
                qWarning().noquote() << "kept cancellation record refused for good, set aside:" << file
                                     << answer.result.failureText();
                m_context.tellFailure(setAsideText, answer.result);
            } else {
                m_context.tellFailure(notSetAsideText, answer.result);
            }
            continue;
        }
        // Refused again by a base that answered: the next record may well be taken.
        if (refusedByTheBase(answer)) {
            if (bound.ranOut())
                qWarning().noquote() << "kept cancellation record locked by another session of the base, kept:" << file
                                     << answer.result.failureText();
            else
                qWarning().noquote() << "kept cancellation record refused again, kept:" << file << answer.result.failureText();
            continue;
        }
        if (answer.result.isFailure()) {
            qWarning().noquote() << "kept cancellation record still not written:" << file << answer.result.failureText();
            break;
        }
        tellSteps(answer);
        if (!QFile::remove(file)) {
            // Written but still on disk: it would be written again; say so loudly.
            qCritical().noquote() << "kept cancellation record written but not deleted:" << file;
            break;
        }
        ++written;
    }
    return written;
}

bool PendingRecords::resend(const QString &file, CancellationAnswer &answer)
{
    DataPacket packet;
    QString error;
    if (!CdsFile::load(file, &packet, &error) || packet.rows.size() != 1) {
        qWarning().noquote() << "kept cancellation record unreadable:" << file << error;
        return false;
    }
    const RecordRow row(packet);
    if (row.text("REGISTRO") == saleRecord) {
        CancelledSaleRecord record;
        if (!saleRecordOf(row, &record)) {
            qWarning().noquote() << "kept cancellation record unreadable:" << file;
            return false;
        }
        answer = m_context.services().IncluiVendaCan(record);
        return true;
    }
    if (row.text("REGISTRO") == statusRecord) {
        answer = m_context.services().AlteraVendaCan(statusRecordOf(row));
        return true;
    }
    if (row.text("REGISTRO") == serverRecord) {
        answer = resendServerCancellation(serverRecordOf(row));
        return true;
    }
    qWarning().noquote() << "kept record of unknown kind:" << file;
    return false;
}

// An empty answer: no open sale of that document any more (cancelled by another till, or by
// hand): there is nothing left to write.
CancellationAnswer PendingRecords::resendServerCancellation(const Srv_Kal51000::SaleCancelRequest &kept)
{
    Srv_Kal51000::SaleCancelRequest request = kept;
    fillCancellationSettings(m_context, request);
    const Srv_Kal51000::SaleCancelAnswer cancellation = m_context.server().cancellation.getVendaNFisc(request);
    const Variant &cancelled = cancellation.items;
    CancellationAnswer answer;
    if (cancelled.isFailure()) {
        answer.result = cancelled;
        return answer;
    }
    if (!cancelled.isPacket() || cancelled.packet().isEmpty()) {
        answer.result = Variant::failure(QStringLiteral("Venda do documento %1 não encontrada ou já cancelada.").arg(kept.number));
        answer.definitive = true;
        return answer;
    }
    answer.result = Variant(kept.number);
    answer.sale = cancelled.packet();
    answer.told = cancellation.told;
    qWarning().noquote() << "kept server cancellation written:" << kept.kind << kept.number;
    return answer;
}

// Into refusedFolder(); where that folder cannot be made, beside the queue under a name it does
// not read, so the record is not sent again either way.
bool PendingRecords::setAside(const QString &file)
{
    const QString aside = refusedFolder();
    if (QDir().mkpath(aside) && QFile::rename(file, QDir(aside).filePath(QFileInfo(file).fileName())))
        return true;
    if (QFile::rename(file, file + refusedSuffix)) {
        qCritical().noquote() << "kept cancellation record refused for good, folder" << aside
                              << "not made; set aside as" << file + refusedSuffix;
        return true;
    }
    qCritical().noquote() << "kept cancellation record refused for good but not set aside:" << file;
    return false;
}

QString withoutLeadingZeros(const QString &number)
{
    QString plain = number;
    while (plain.size() > 1 && plain.startsWith(QLatin1Char('0')))
        plain.remove(0, 1);
    return plain;
}

void fillCancellationSettings(SaleContext &context, Srv_Kal51000::SaleCancelRequest &request)
{
    const SaleDatasets &data = context.data();
    Srv_Kal51000::fillTillCancelSettings(request, data.cdsParametrosQub.Data(), data.cdsDadosCRMBONUS.Data());
}
