/*
 * Writes and reads variants and data packets in a QDataStream binary form. A variant is a kind
 * byte followed by its payload. A packet is a field count and the field definitions, then a row
 * count and, for each row, a cell count and the cells. Reading checks every count against the
 * bytes left and limits how deeply lists and packets nest per thread. Anything unexpected sets the
 * stream to ReadCorruptData, and the variant or packet being read is left empty.
 * `PacketStream::bytes` and `read` wrap these with the stream version fixed, and `read` also
 * rejects bytes left over after the packet.
 */
#include "packetstream.h"

#include <QIODevice>

namespace {

// A count read from the stream is at most what is left of it: every element takes a byte at
// least, so a larger one is damage, never a reason to allocate.
bool countFits(QDataStream &in, qint64 count)
{
    if (in.status() != QDataStream::Ok || count < 0)
        return false;
    const QIODevice *device = in.device();
    // Without a device, or on a sequential one, the bytes left are unknown, so any non-negative
    // count is accepted.
    return !device || device->isSequential() || count <= device->bytesAvailable();
}

// Lists and packets nest in a value only a few levels deep; a deeper nesting is damage, and would
// otherwise recurse as deep as the file is long.
constexpr int MaxNesting = 16;
// thread_local, so reads running on several threads each keep their own depth.
thread_local int nesting = 0;

// Counts the current depth for as long as one variant is being read, and gives the level back on
// every return path.
struct Nested
{
    Nested() { ++nesting; }
    ~Nested() { --nesting; }
    Nested(const Nested &) = delete;
    Nested &operator=(const Nested &) = delete;
};

void corrupt(QDataStream &in)
{
    // A status that is already set, such as ReadPastEnd, is kept.
    if (in.status() == QDataStream::Ok)
        in.setStatus(QDataStream::ReadCorruptData);
}

} // namespace

QDataStream &operator<<(QDataStream &out, const Variant &value)
{
    using Kind = Variant::Kind;
    const Kind kind = value.kind();
    // The enumerator values of Variant::Kind are part of the format: the reader casts the byte
    // straight back to a Kind.
    out << quint8(kind);
    switch (kind) {
    case Kind::Empty:
    case Kind::Null:
        break;
    case Kind::Boolean:
        out << value.toBool();
        break;
    case Kind::Integer:
        out << value.toInt();
        break;
    case Kind::Double:
        out << value.toDouble();
        break;
    case Kind::Text:
        out << value.toString();
        break;
    case Kind::DateTime:
        out << value.toDateTime();
        break;
    case Kind::Array: {
        const QList<Variant> &items = value.items();
        out << qint64(items.size());
        for (const Variant &item : items)
            out << item;
        break;
    }
    case Kind::Packet:
        out << value.packet();
        break;
    case Kind::Failure:
        // The text comes first, then the kind, in the order the reader expects.
        out << value.failureText() << quint8(value.failureKind());
        break;
    }
    return out;
}

QDataStream &operator>>(QDataStream &in, Variant &value)
{
    using Kind = Variant::Kind;
    // Reset first, so every early return leaves an empty variant.
    value = Variant();
    quint8 kind = 0;
    in >> kind;
    if (in.status() != QDataStream::Ok)
        return in;
    // The guard is made before the check so that this call counts: a top-level value is level 1,
    // and the 17th nested level is refused.
    const Nested level;
    if (nesting > MaxNesting) {
        corrupt(in);
        return in;
    }
    switch (Kind(kind)) {
    case Kind::Empty:
        return in;
    case Kind::Null:
        value = Variant::null();
        return in;
    case Kind::Boolean: {
        bool b = false;
        in >> b;
        value = Variant(b);
        break;
    }
    case Kind::Integer: {
        qint64 n = 0;
        in >> n;
        value = Variant(n);
        break;
    }
    case Kind::Double: {
        double d = 0;
        in >> d;
        value = Variant(d);
        break;
    }
    case Kind::Text: {
        QString text;
        in >> text;
        value = Variant(text);
        break;
    }
    case Kind::DateTime: {
        QDateTime when;
        in >> when;
        value = Variant(when);
        break;
    }
    case Kind::Array: {
        qint64 count = 0;
        in >> count;
        if (!countFits(in, count)) {
            corrupt(in);
            break;
        }
        // The size is allocated only after `countFits` has bounded it by the bytes left.
        QList<Variant> items(count);
        for (Variant &item : items)
            in >> item;
        value = Variant(items);
        break;
    }
    case Kind::Packet: {
        DataPacket packet;
        in >> packet;
        value = Variant(packet);
        break;
    }
    case Kind::Failure: {
        QString text;
        quint8 failureKind = 0;
        in >> text >> failureKind;
        // A failure kind above OutcomeUnknown is treated as damage.
        if (failureKind > quint8(FailureKind::OutcomeUnknown)) {
            corrupt(in);
            break;
        }
        value = Variant::failure(text, FailureKind(failureKind));
        break;
    }
    default:
        corrupt(in);
    }
    // A payload that ran out partway, or any corrupt item, yields an empty variant rather than a
    // partial one.
    if (in.status() != QDataStream::Ok)
        value = Variant();
    return in;
}

QDataStream &operator<<(QDataStream &out, const DataPacket &packet)
{
    out << qint64(packet.fields.size());
    for (const FieldDef &field : packet.fields)
        out << field.name << quint8(field.type) << qint32(field.size) << field.required;
    out << qint64(packet.rows.size());
    for (const QList<Variant> &row : packet.rows) {
        out << qint64(row.size());
        for (const Variant &value : row)
            out << value;
    }
    return out;
}

QDataStream &operator>>(QDataStream &in, DataPacket &packet)
{
    // The target is cleared up front, the packet is built in `read`, and it is moved in only after
    // everything has been read.
    packet = DataPacket();
    DataPacket read;
    qint64 count = 0;
    in >> count;
    if (!countFits(in, count)) {
        corrupt(in);
        return in;
    }
    read.fields.resize(count);
    for (FieldDef &field : read.fields) {
        quint8 type = 0;
        qint32 size = 0;
        in >> field.name >> type >> size >> field.required;
        // The order of the FieldType enumerators is part of the format, and DateTime is taken as
        // the highest. A negative size is damage.
        if (type > quint8(FieldType::DateTime) || size < 0)
            corrupt(in);
        if (in.status() != QDataStream::Ok)
            return in;
        field.type = FieldType(type);
        field.size = size;
    }
    in >> count;
    if (!countFits(in, count)) {
        corrupt(in);
        return in;
    }
    read.rows.resize(count);
    for (QList<Variant> &row : read.rows) {
        qint64 cells = 0;
        in >> cells;
        if (!countFits(in, cells)) {
            corrupt(in);
            return in;
        }
        row.resize(cells);
        for (Variant &value : row)
            in >> value;
        // Stops at the first row that failed instead of reading on through damaged data.
        if (in.status() != QDataStream::Ok)
            return in;
    }
    packet = std::move(read);
    return in;
}

namespace PacketStream {

QByteArray bytes(const DataPacket &packet)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixes how QString, QDateTime and double are encoded, so `read` decodes the same bytes the
    // same way.
    out.setVersion(QDataStream::Qt_6_0);
    out << packet;
    return bytes;
}

bool read(const QByteArray &bytes, DataPacket *packet)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    DataPacket read;
    in >> read;
    // Bytes left after one whole packet make the read fail, and `*packet` is not touched.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return false;
    *packet = std::move(read);
    return true;
}

} // namespace PacketStream
