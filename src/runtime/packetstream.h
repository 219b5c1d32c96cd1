#pragma once

#include <vendacons_export.h>

#include "datapacket.h"

#include <QDataStream>

// The binary form of a data packet, for files the till writes and reads back itself (never for
// files another program reads: those are ".cds", CdsFile). Each value keeps its own kind (null,
// empty, number, text, date with its time spec, nested list or packet), so a packet read back
// equals the one written; it costs a fraction of the XML form to write and to read.
//
// A stream that runs out or holds what no writer wrote (an unknown kind, a count beyond what is
// left) is set to ReadCorruptData, and the packet read is empty: nothing half read is answered.
namespace PacketStream VENDACONS_EXPORT {

// The packet alone in the binary form (the stream's version fixed, so the bytes do not change
// with the Qt the till runs on).
QByteArray bytes(const DataPacket &packet);
// False, with `packet` untouched, for bytes that are not one whole packet.
bool read(const QByteArray &bytes, DataPacket *packet);

} // namespace PacketStream

VENDACONS_EXPORT QDataStream &operator<<(QDataStream &out, const DataPacket &packet);
VENDACONS_EXPORT QDataStream &operator>>(QDataStream &in, DataPacket &packet);
VENDACONS_EXPORT QDataStream &operator<<(QDataStream &out, const Variant &value);
VENDACONS_EXPORT QDataStream &operator>>(QDataStream &in, Variant &value);
