/*
 * Round-trips a DataPacket through PacketStream::bytes and PacketStream::read. The packet holds
 * every field type and every cell kind, and the test checks it reads back equal and cell by cell:
 * same kind, date-time spec kept, null kept apart from empty, the sign of -0.0 kept, and a
 * failure's kind. A second test feeds bytes that are not one whole packet: every truncation, a
 * trailing byte, a count past the data, deep nesting and an unknown kind byte. Each must make read
 * return false and leave the destination packet as it was.
 */
#include <runtime/packetstream.h>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A packet with a value of every kind a cell can hold, blank and null told apart.
DataPacket everyKind()
{
    // The first field also carries a size and a flag, so those extra members go through the stream
    // too.
    DataPacket packet;
    packet.fields = {{"CDPRODUTO", FieldType::String, 6, true}, {"NMPRODUTO", FieldType::FixedString, 40},
                     {"DSOBS", FieldType::Memo},  {"QTPRODUTO", FieldType::Integer},
                     {"VRPRECO", FieldType::Currency}, {"PCDESC", FieldType::Double},
                     {"IDATIVO", FieldType::Boolean}, {"DTINCLUSAO", FieldType::DateTime},
                     {"EXTRA", FieldType::Memo}};
    DataPacket nested;
    nested.fields = {{"A", FieldType::Integer}};
    nested.rows = {{Variant(7)}};
    // Row 0 holds ordinary values and a nested list. Row 1 sets a null QString, an empty string,
    // an explicit null and a default Variant side by side, with -0.0, 1e-300 and a UTC date-time.
    // Row 2 holds a NUL plus non-Latin characters, a failure with its kind, and an invalid
    // date-time.
    packet.rows = {
        {Variant("000101"), Variant("PRATO FEITO DE FRANGO                   "), Variant("sem cebola\r\nbem passado"),
         Variant(qint64(1) << 40), Variant(22.9), Variant(0.1 + 0.2), Variant(true),
         Variant(QDateTime(QDate(2026, 12, 14), QTime(13, 45, 10, 123))), Variant(QList<Variant>{Variant(1), Variant("x")})},
        {Variant(QString()), Variant(""), Variant::null(), Variant(), Variant(-0.0), Variant(1e-300), Variant(false),
         Variant(QDateTime(QDate(2026, 1, 31), QTime(0, 0), Qt::UTC)), Variant(nested)},
        {Variant(QString(QChar(0)) + "ç€"), Variant::failure("recusada", FailureKind::OutcomeUnknown), Variant(),
         Variant(0), Variant(0.0), Variant(-1.5), Variant::null(), Variant(QDateTime()), Variant::null()},
    };
    return packet;
}

TEST(PacketStream, APacketReadBackIsThePacketWrittenKindByKind)
{
    const DataPacket written = everyKind();
    DataPacket read;
    // ASSERT stops the test here, because the loops below index into `read` and would go out of
    // range after a refused read.
    ASSERT_TRUE(PacketStream::read(PacketStream::bytes(written), &read));
    // Whole-packet equality is backed by a per-cell check of kind, and of time spec for
    // date-times, so a cell coming back as another kind or with another spec is reported on its
    // own.
    EXPECT_EQ(read, written);
    for (int row = 0; row < written.rows.size(); ++row) {
        for (int column = 0; column < written.fields.size(); ++column) {
            const Variant &before = written.rows[row][column];
            const Variant &after = read.rows[row][column];
            // Labels every failure below with the text of the written cell.
            SCOPED_TRACE(describe(before).toStdString());
            EXPECT_EQ(after.kind(), before.kind());
            if (before.kind() == Variant::Kind::DateTime) {
                EXPECT_EQ(after.toDateTime().timeSpec(), before.toDateTime().timeSpec());
            }
        }
    }
    EXPECT_EQ(read.rows[1][2].kind(), Variant::Kind::Null);
    EXPECT_EQ(read.rows[1][3].kind(), Variant::Kind::Empty);
    // Equality cannot tell -0.0 from 0.0, so the sign bit of the read value is checked directly.
    EXPECT_TRUE(std::signbit(read.rows[1][4].toDouble()));
    EXPECT_EQ(read.rows[2][1].failureKind(), FailureKind::OutcomeUnknown);

    // Reading into a packet that already holds data must replace all of it: an empty packet read
    // back leaves `readEmpty` empty.
    const DataPacket empty;
    DataPacket readEmpty = everyKind();
    ASSERT_TRUE(PacketStream::read(PacketStream::bytes(empty), &readEmpty));
    EXPECT_EQ(readEmpty, empty);
}

// A file cut anywhere, or with bytes after the packet, is refused whole and leaves the packet as
// it was; so is a count larger than what is left, and a nesting no writer makes.
TEST(PacketStream, BytesThatAreNotOneWholePacketAreRefusedAndLeaveThePacketUntouched)
{
    const QByteArray bytes = PacketStream::bytes(everyKind());
    DataPacket untouched;
    untouched.fields = {{"X", FieldType::Integer}};
    untouched.rows = {{Variant(1)}};
    // Every proper prefix is tried, from zero bytes up; ASSERT stops at the first cut that is
    // accepted or that changes the packet, instead of reporting thousands.
    for (qsizetype size = 0; size < bytes.size(); ++size) {
        DataPacket packet = untouched;
        ASSERT_FALSE(PacketStream::read(bytes.left(size), &packet)) << "cut at " << size;
        ASSERT_EQ(packet, untouched);
    }
    DataPacket packet = untouched;
    // A single extra NUL after a complete packet is enough for refusal.
    EXPECT_FALSE(PacketStream::read(bytes + '\0', &packet));

    // Hand-written in the stream's layout so that a count of 1'000'000'000 elements stands with no
    // elements behind it.
    QByteArray huge;
    QDataStream out(&huge, QIODevice::WriteOnly);
    // one field, one row of one cell: a list said to hold a thousand million values
    out << qint64(1) << QString("A") << quint8(FieldType::Integer) << qint32(0) << false << qint64(1) << qint64(1)
        << quint8(Variant::Kind::Array) << qint64(1'000'000'000);
    EXPECT_FALSE(PacketStream::read(huge, &packet));

    QByteArray deep;
    // No fields, one row of one cell, then 100'000 nested one-element arrays closed by a Null.
    QDataStream nest(&deep, QIODevice::WriteOnly);
    nest << qint64(0) << qint64(1) << qint64(1);
    for (int level = 0; level < 100'000; ++level)
        nest << quint8(Variant::Kind::Array) << qint64(1);
    nest << quint8(Variant::Kind::Null);
    EXPECT_FALSE(PacketStream::read(deep, &packet));

    QByteArray unknownKind;
    QDataStream kind(&unknownKind, QIODevice::WriteOnly);
    // Zero fields, one row of one cell whose kind byte is 42, which the reader refuses.
    kind << qint64(0) << qint64(1) << qint64(1) << quint8(42);
    EXPECT_FALSE(PacketStream::read(unknownKind, &packet));
    // After all the refusals above, the packet still holds its original field and row.
    EXPECT_EQ(packet, untouched);
}

} // namespace
