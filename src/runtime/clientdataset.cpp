/*
 * Implements the field definitions, lifecycle, field access, editing, data packets and
 * notifications of ClientDataSet, and the link from DataSource to it. A packet or file reaches the
 * rows through SetData, which converts everything first and then hands it to open, which rebuilds
 * the field slots and rows and resets the view. Edits never touch a row directly: Edit, Insert and
 * Append fill m_buffer, setFieldValue writes into it, and Post checks required fields before
 * handing it to postEdit or postInsert. Calculated fields are computed on each read through
 * OnCalcFields, using m_probe and m_calcBuffer. Every change reaches the attached DataSources
 * unless controls are disabled.
 */
#include "clientdataset.h"

#include "cdsfile.h"
#include "datasetvalues.h"

#include <QDebug>

// ---- field definitions ------------------------------------------------------------------

bool FieldDefList::Add(const QString &name, FieldType type, int size, bool required)
{
    // IndexOf compares without case, so "Price" and "PRICE" collide; a name of only spaces counts
    // as empty.
    if (name.trimmed().isEmpty() || IndexOf(name) >= 0) {
        qWarning().noquote() << "FieldDefs: empty or repeated field name" << name;
        return false;
    }
    m_items.append({FieldDef{name, type, size, required}, false});
    return true;
}

bool FieldDefList::AddCalculated(const QString &name, FieldType type, int size)
{
    // Add's checks run first and the flag is set on the item Add just appended, so a refused name
    // leaves nothing marked.
    if (!Add(name, type, size))
        return false;
    m_items.last().calculated = true;
    return true;
}

// Linear and case-insensitive; the open dataset's own lookups go through m_fieldByName instead.
int FieldDefList::IndexOf(const QString &name) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).def.name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Order is kept and calculated items skipped: [A, C (calculated), B] gives [A, B].
QList<FieldDef> FieldDefList::DataDefs() const
{
    QList<FieldDef> defs;
    for (const Item &item : m_items) {
        if (!item.calculated)
            defs.append(item.def);
    }
    return defs;
}

// ---- lifecycle ----------------------------------------------------------------------------

ClientDataSet::ClientDataSet(const QString &name) : m_name(name) {}

// Each attached source has its back pointer cleared, so its later SetDataSet or destruction does
// not reach into this dataset.
ClientDataSet::~ClientDataSet()
{
    for (DataSource *source : std::as_const(m_sources))
        source->m_dataSet = nullptr;
}

bool ClientDataSet::CreateDataSet()
{
    // A list of only calculated fields is refused too, since DataDefs drops them.
    if (m_defs.DataDefs().isEmpty()) {
        warn(QStringLiteral("CreateDataSet without field definitions"));
        return false;
    }
    open(m_defs, {});
    return true;
}

void ClientDataSet::EmptyDataSet()
{
    if (!checkActive("EmptyDataSet"))
        return;
    // A pending edit is cancelled, not posted, before the rows go.
    if (isEditing())
        Cancel();
    clearRows();
    notifyDataChange();
}

void ClientDataSet::Close()
{
    if (!Active())
        return;
    // m_fields are kept, so FieldCount and Fields still answer for the last opened dataset.
    clearRows();
    m_buffer.clear();
    m_state = DataSetState::Inactive;
    notifyStateChange();
}

void ClientDataSet::clearRows()
{
    // The stamp moves and the key index is dropped even when there were no rows; the view's raw
    // pointers go before the rows that own them.
    rowsChanged();
    m_view.clear();
    m_rows.clear();
    m_insertBefore = nullptr;
    resetCursor();
}

namespace {

// Folded character by character, as QString::compare folds without regard to case: two names
// that compare equal that way fold to the same text.
QString foldedName(const QString &name)
{
    QString folded = name;
    for (QChar &c : folded)
        c = c.toCaseFolded();
    return folded;
}

} // namespace

void ClientDataSet::buildFields(const QList<FieldDefList::Item> &items)
{
    m_fields.clear();
    m_fieldByName.clear();
    // Two keys per field: the name as defined and its folded form; when both are the same text the
    // second insert just rewrites the same entry.
    m_fieldByName.reserve(items.size() * 2);
    for (const FieldDefList::Item &item : items) {
        // The index is the field's position in m_fields, which is why both containers are cleared
        // together.
        const int index = int(m_fields.size());
        m_fields.append({item.def, item.calculated});
        // Names are unique without regard to case, so neither key can belong to another field.
        m_fieldByName.insert(item.def.name, index);
        m_fieldByName.insert(foldedName(item.def.name), index);
    }
}

QList<Variant> ClientDataSet::nullValues() const
{
    return QList<Variant>(m_fields.size(), Variant::null());
}

bool ClientDataSet::isEditing() const
{
    return m_state == DataSetState::Edit || m_state == DataSetState::Insert;
}

bool ClientDataSet::checkActive(const char *operation) const
{
    if (Active())
        return true;
    warn(QStringLiteral("%1 on a closed dataset").arg(QLatin1String(operation)));
    return false;
}

// Moving away from a row posts its pending edit, as the runtime does.
bool ClientDataSet::checkBrowseMode()
{
    return !isEditing() || Post();
}

void ClientDataSet::setState(DataSetState state)
{
    if (m_state == state)
        return;
    m_state = state;
    notifyStateChange();
}

void ClientDataSet::warn(const QString &text) const
{
    qWarning().noquote() << (m_name.isEmpty() ? QStringLiteral("ClientDataSet") : m_name) << ":"
                         << text;
}

// ---- fields --------------------------------------------------------------------------------

int ClientDataSet::fieldIndex(const QString &name) const
{
    // The exact spelling is tried first to avoid folding; "QTDE" for a field "Qtde" misses, folds
    // to "qtde" and is found.
    auto found = m_fieldByName.constFind(name);
    if (found == m_fieldByName.constEnd())
        found = m_fieldByName.constFind(foldedName(name));
    return found == m_fieldByName.constEnd() ? -1 : found.value();
}

Field ClientDataSet::Fields(int index) const
{
    if (index < 0 || index >= m_fields.size())
        return Field();
    return Field(const_cast<ClientDataSet *>(this), index);
}

Field ClientDataSet::FieldByName(const QString &name) const
{
    const Field field = FindField(name);
    if (!field.IsValid())
        warn(QStringLiteral("field not found: %1").arg(name));
    return field;
}

Field ClientDataSet::FindField(const QString &name) const
{
    return Fields(fieldIndex(name));
}

Variant ClientDataSet::fieldValue(int index) const
{
    // Sources in order: a calculated field is always computed; a row being probed by a predicate
    // or calculation comes before the edit buffer; in edit or insert the buffer; else the current
    // row, or null when there is none.
    if (index < 0 || index >= m_fields.size() || !Active())
        return Variant::null();
    if (m_fields.at(index).calculated)
        return calculatedValue(index);
    if (m_probe)
        return m_probe->values.at(index);
    if (isEditing())
        return m_buffer.at(index);
    return m_current ? m_current->values.at(index) : Variant::null();
}

Variant ClientDataSet::rowValue(const Row *row, int index) const
{
    if (!m_fields.at(index).calculated)
        return row->values.at(index);
    // The previous probe is restored, so a nested read returns to the outer row afterwards.
    const Row *saved = m_probe;
    m_probe = row;
    const Variant value = calculatedValue(index);
    m_probe = saved;
    return value;
}

// Calculated fields are computed when read, for the row being read: the handler sees the
// row's stored fields and sets the calculated ones.
Variant ClientDataSet::calculatedValue(int index) const
{
    // A read made while OnCalcFields runs answers what the handler has set so far (null if nothing
    // yet) instead of calling the handler again.
    if (m_calculating)
        return m_calcBuffer.value(index, Variant::null());
    if (!OnCalcFields)
        return Variant::null();
    // The handler runs once per read of a calculated field, on a fresh all-null buffer; the guard
    // clears the flag even if the handler throws.
    m_calcBuffer = nullValues();
    m_calculating = true;
    struct Reset { bool &flag; ~Reset() { flag = false; } } reset{m_calculating};
    OnCalcFields(const_cast<ClientDataSet &>(*this));
    return m_calcBuffer.at(index);
}

bool ClientDataSet::setFieldValue(int index, const Variant &value)
{
    if (index < 0 || index >= m_fields.size())
        return false;
    const FieldSlot &slot = m_fields.at(index);
    bool ok = false;
    // The value is converted before the mode checks, so a value of the wrong kind is reported as
    // such whatever the state.
    const Variant stored = DataSetValues::coerce(slot.def, value, &ok);
    if (!ok) {
        warn(QStringLiteral("value %1 not valid for field %2").arg(describe(value), slot.def.name));
        return false;
    }
    // Calculated values go only into m_calcBuffer, and only while OnCalcFields runs; they never
    // reach m_buffer and send no notification.
    if (slot.calculated) {
        if (!m_calculating) {
            warn(QStringLiteral("calculated field %1 set outside OnCalcFields").arg(slot.def.name));
            return false;
        }
        m_calcBuffer[index] = stored;
        return true;
    }
    if (!isEditing()) {
        warn(QStringLiteral("field %1 set while not in edit or insert mode").arg(slot.def.name));
        return false;
    }
    // Only the buffer changes; the row stays as it was until Post, and sources get the field's
    // name.
    m_buffer[index] = stored;
    notifyDataChange(slot.def.name);
    return true;
}

ClientDataSet::FieldDisplay &ClientDataSet::display(int index)
{
    // Keyed by upper-case name, so any spelling of the field reaches the same settings; operator[]
    // creates a default entry, while findDisplay creates none.
    return m_display[m_fields.at(index).def.name.toUpper()];
}

const ClientDataSet::FieldDisplay *ClientDataSet::findDisplay(int index) const
{
    const auto it = m_display.constFind(m_fields.at(index).def.name.toUpper());
    return it == m_display.constEnd() ? nullptr : &it.value();
}

// ---- editing -------------------------------------------------------------------------------

void ClientDataSet::Append()
{
    // checkBrowseMode posts a pending edit first; if that post fails, no append starts and the old
    // edit stays open.
    if (!checkActive("Append") || !checkBrowseMode())
        return;
    m_buffer = nullValues();
    m_insertBefore = nullptr;
    setState(DataSetState::Insert);
    if (OnNewRecord)
        OnNewRecord(*this);
    notifyDataChange();
}

void ClientDataSet::Insert()
{
    if (!checkActive("Insert") || !checkBrowseMode())
        return;
    m_buffer = nullValues();
    // On an empty dataset m_current is null, so the insert goes to the end.
    m_insertBefore = m_current;
    setState(DataSetState::Insert);
    if (OnNewRecord)
        OnNewRecord(*this);
    notifyDataChange();
}

bool ClientDataSet::Edit()
{
    if (!checkActive("Edit"))
        return false;
    if (isEditing())
        return true;
    // On an empty dataset the answer is true with the dataset in Insert state.
    if (m_current == nullptr) {
        Append();
        return true;
    }
    // The buffer starts as a copy of the row, so fields left untouched post unchanged.
    m_buffer = m_current->values;
    setState(DataSetState::Edit);
    return true;
}

bool ClientDataSet::Post()
{
    if (!isEditing())
        return true;
    // BeforePost runs before the required check, so it may fill required fields; if it throws,
    // nothing below runs and the edit stays open.
    if (BeforePost)
        BeforePost(*this);
    for (int i = 0; i < m_fields.size(); ++i) {
        // Calculated fields are skipped because editing never fills their buffer slots.
        if (m_fields.at(i).def.required && !m_fields.at(i).calculated && m_buffer.at(i).isBlank()) {
            warn(QStringLiteral("field %1 must have a value").arg(m_fields.at(i).def.name));
            return false;
        }
    }
    if (m_state == DataSetState::Edit)
        postEdit();
    else
        postInsert();
    // The state returns to Browse only after the row has been written.
    m_buffer.clear();
    m_insertBefore = nullptr;
    setState(DataSetState::Browse);
    notifyDataChange();
    if (AfterPost)
        AfterPost(*this);
    return true;
}

void ClientDataSet::Cancel()
{
    if (!isEditing())
        return;
    m_buffer.clear();
    m_insertBefore = nullptr;
    setState(DataSetState::Browse);
    notifyDataChange();
}

bool ClientDataSet::Delete()
{
    if (!checkActive("Delete"))
        return false;
    // An unposted insert is simply dropped; BeforeDelete and AfterDelete do not run.
    if (m_state == DataSetState::Insert) {
        Cancel();
        return true;
    }
    if (m_current == nullptr) {
        warn(QStringLiteral("Delete on an empty dataset"));
        return false;
    }
    if (BeforeDelete)
        BeforeDelete(*this);
    // The edit buffer of the row being deleted is discarded first, so no stale buffer outlives its
    // row.
    if (m_state == DataSetState::Edit) {
        m_buffer.clear();
        setState(DataSetState::Browse);
    }
    removeRow(m_current);
    notifyDataChange();
    if (AfterDelete)
        AfterDelete(*this);
    return true;
}

// ---- packets and files ----------------------------------------------------------------------

DataPacket ClientDataSet::Data() const
{
    DataPacket packet;
    QList<int> stored;
    for (int i = 0; i < m_fields.size(); ++i) {
        if (!m_fields.at(i).calculated) {
            packet.fields.append(m_fields.at(i).def);
            stored.append(i);
        }
    }
    // Never opened: the packet carries the definitions and, since there are no rows, nothing else.
    if (m_fields.isEmpty())
        packet.fields = m_defs.DataDefs();
    packet.rows.reserve(qsizetype(m_rows.size()));
    // Without calculated fields a row goes as it is stored: the packet shares its values until
    // either side changes them.
    if (stored.size() == m_fields.size()) {
        for (const auto &row : m_rows)
            packet.rows.append(row->values);
        return packet;
    }
    // Otherwise each row is copied to the stored columns only: fields [A, C (calculated), B] give
    // columns [0, 2].
    for (const auto &row : m_rows) {
        QList<Variant> values;
        values.reserve(stored.size());
        for (int column : stored)
            values.append(row->values.at(column));
        packet.rows.append(values);
    }
    return packet;
}

Variant ClientDataSet::firstStoredValue(const QString &fieldName) const
{
    const int index = fieldIndex(fieldName);
    // A calculated field answers empty, since rows hold no value for it.
    if (m_rows.empty() || index < 0 || m_fields.at(index).calculated)
        return Variant();
    return m_rows.front()->values.at(index);
}

namespace {

// Writes the reason only when error is given and answers false, so callers can return it directly.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// The packet's fields replace the stored ones; calculated fields are kept.
bool packetDefs(const DataPacket &packet, const FieldDefList &current, FieldDefList *defs,
                QString *error)
{
    // Packet names go through Add, so a packet with both "Id" and "ID" is refused.
    for (const FieldDef &def : packet.fields) {
        if (!defs->Add(def.name, def.type, def.size, def.required))
            return fail(error, QStringLiteral("empty or repeated field name \"%1\"").arg(def.name));
    }
    // Calculated fields follow the stored ones, and one is dropped when the packet brings a stored
    // field of the same name.
    for (int i = 0; i < current.Count(); ++i) {
        if (current.at(i).calculated && defs->IndexOf(current.at(i).def.name) < 0)
            defs->AddCalculated(current.at(i).def.name, current.at(i).def.type, current.at(i).def.size);
    }
    return true;
}

// Every value converted to its field's type, one slot per field (calculated ones null).
bool packetRows(const DataPacket &packet, int width, QList<QList<Variant>> *rows, QString *error)
{
    rows->reserve(packet.rows.size());
    for (int r = 0; r < packet.rows.size(); ++r) {
        const QList<Variant> &values = packet.rows.at(r);
        // Every row needs exactly one value per packet field.
        if (values.size() != packet.fields.size())
            return fail(error, QStringLiteral("row %1 has %2 values for %3 fields")
                                   .arg(r + 1).arg(values.size()).arg(packet.fields.size()));
        // width counts the calculated fields appended after the packet's: three packet fields and
        // one calculated field give four slots, the last left null.
        QList<Variant> row(width, Variant::null());
        for (int c = 0; c < values.size(); ++c) {
            bool ok = false;
            row[c] = DataSetValues::coerce(packet.fields.at(c), values.at(c), &ok);
            if (!ok)
                return fail(error, QStringLiteral("row %1, field %2: value %3 not valid")
                                       .arg(r + 1).arg(packet.fields.at(c).name, describe(values.at(c))));
        }
        rows->append(row);
    }
    return true;
}

} // namespace

// Everything is converted before anything changes, so a bad packet leaves the dataset as it was.
bool ClientDataSet::SetData(const DataPacket &packet, QString *error)
{
    FieldDefList defs;
    QList<QList<Variant>> rows;
    if (!packetDefs(packet, m_defs, &defs, error) || !packetRows(packet, defs.Count(), &rows, error))
        return false;
    open(defs, rows);
    return true;
}

void ClientDataSet::open(const FieldDefList &defs, const QList<QList<Variant>> &rows)
{
    // Captured before clearRows; it decides whether a state change is sent below.
    const bool wasActive = Active();
    clearRows();
    m_buffer.clear();
    m_defs = defs;
    buildFields(m_defs.m_items);
    for (const QList<Variant> &values : rows) {
        auto row = std::make_unique<Row>();
        // Ids come from a counter that is never reset, so a bookmark to an old row cannot match a
        // new one.
        row->id = m_nextRowId++;
        row->values = values;
        // New rows take the stamp clearRows has just moved.
        row->stamp = m_changeStamp;
        m_rows.push_back(std::move(row));
    }
    const DataSetState before = m_state;
    // Set directly rather than through setState, so the notification below fires only on a first
    // open or when leaving edit or insert.
    m_state = DataSetState::Browse;
    rebuildView(0);
    m_bof = true;
    if (!wasActive || before != DataSetState::Browse)
        notifyStateChange();
    notifyDataChange();
}

bool ClientDataSet::CopyFrom(const ClientDataSet &other, QString *error)
{
    // Goes through Data, so the other dataset's calculated values are not copied and this one
    // keeps its own calculated fields.
    return SetData(other.Data(), error);
}

bool ClientDataSet::SaveToFile(const QString &fileName, QString *error) const
{
    return CdsFile::save(fileName, Data(), error);
}

bool ClientDataSet::LoadFromFile(const QString &fileName, QString *error)
{
    DataPacket packet;
    if (!CdsFile::load(fileName, &packet, error))
        return false;
    // A load failure's reason is passed on as it is; a bad packet's reason gets the file name in
    // front.
    QString reason;
    if (!SetData(packet, &reason))
        return fail(error, QStringLiteral("Arquivo \"%1\" inválido: %2").arg(fileName, reason));
    return true;
}

// ---- notifications ---------------------------------------------------------------------------

quint64 ClientDataSet::RecordStamp() const
{
    // 0 when there is no current row.
    return m_current ? m_current->stamp : 0;
}

void ClientDataSet::DisableControls()
{
    ++m_controlsDisabled;
}

void ClientDataSet::EnableControls()
{
    // Calls nest: only the call that brings the count back to zero notifies, and an extra call at
    // zero does nothing; no state change is sent.
    if (m_controlsDisabled > 0 && --m_controlsDisabled == 0)
        notifyDataChange();
}

void ClientDataSet::notifyDataChange(const QString &fieldName)
{
    if (m_controlsDisabled > 0)
        return;
    const QList<DataSource *> sources = m_sources; // a handler may detach a source
    for (DataSource *source : sources) {
        // The check skips a source that an earlier handler detached.
        if (m_sources.contains(source) && source->OnDataChange)
            source->OnDataChange(fieldName);
    }
}

void ClientDataSet::notifyStateChange()
{
    if (m_controlsDisabled > 0)
        return;
    const QList<DataSource *> sources = m_sources;
    for (DataSource *source : sources) {
        if (m_sources.contains(source) && source->OnStateChange)
            source->OnStateChange();
    }
}

void ClientDataSet::notifyScroll(const Row *before)
{
    // AfterScroll and the notification fire only when the current row actually changed.
    if (m_current == before)
        return;
    if (AfterScroll)
        AfterScroll(*this);
    notifyDataChange();
}

// ---- data source ------------------------------------------------------------------------------

DataSource::DataSource(ClientDataSet *dataSet)
{
    SetDataSet(dataSet);
}

DataSource::~DataSource()
{
    SetDataSet(nullptr);
}

void DataSource::SetDataSet(ClientDataSet *dataSet)
{
    // Detaches before attaching, so setting the same dataset again moves the source to the end of
    // the notification order.
    if (m_dataSet)
        m_dataSet->m_sources.removeAll(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_sources.append(this);
}
