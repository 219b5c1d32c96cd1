// The packets a save's note holds beside the sale's recovery file (the rows the save sent, its
// payments, its components and observations), read back by the next start: in the form the
// note is written in now, and in the XML form a till left before it was updated.
#include <host/site/startuprecovery_p.h>

#include <runtime/cdsfile.h>
#include <runtime/packetstream.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace StartupRecovery::detail;

DataPacket soldLines()
{
    DataPacket lines;
    lines.fields = {{"NRSEQ", FieldType::String, 3},     {"NMPRODUTO", FieldType::String, 40},
                    {"VRPRECCOMVEN", FieldType::Currency}, {"DSOBS", FieldType::Memo},
                    {"DTINCLUSAO", FieldType::DateTime}};
    const QDateTime first(QDate(2026, 12, 14), QTime(12, 1, 2, 345));
    lines.rows = {{Variant("001"), Variant("PRATO FEITO DE FRANGO"), Variant(22.9), Variant("sem cebola\nbem passado"),
                   Variant(first)},
                  {Variant("002"), Variant("REFRIGERANTE LATA"), Variant(6.5), Variant::null(), Variant(first.addSecs(9))}};
    return lines;
}

QByteArray xmlLine(const char *name, const DataPacket &packet)
{
    QByteArray xml;
    EXPECT_TRUE(CdsFile::write(packet, &xml));
    return name + ('=' + xml.replace('\n', QByteArray()).replace('\r', QByteArray())) + '\n';
}

TEST(SaleNote, ItsPacketsAreReadInTheFormOfTodaysNoteAndOfOneAnEarlierVersionLeft)
{
    QTemporaryDir dir;
    const QString salePath = dir.filePath("cdsVenda.cds");
    const DataPacket lines = soldLines();
    ASSERT_TRUE(CdsFile::save(salePath, lines));
    const QDateTime firstLine = lines.rows.first().last().toDateTime();

    // As the save writes it now.
    DataPacket payments;
    payments.fields = {{"IDTIPORECE", FieldType::String, 1}, {"VRMOVIVEND", FieldType::Double}};
    payments.rows = {{Variant("4"), Variant(29.4)}};
    noteRefusedSave(salePath, firstLine,
                    "enviada=" + PacketStream::bytes(lines).toBase64() + "\npagamentos="
                        + PacketStream::bytes(payments).toBase64() + '\n');
    SaveNote note = readNote(salePath);
    ASSERT_TRUE(note.sameSale);
    ASSERT_TRUE(note.sentLines.has_value());
    EXPECT_EQ(*note.sentLines, lines);
    EXPECT_EQ(note.payments, payments);

    // As an earlier version wrote it: each packet in its XML form.
    noteRefusedSave(salePath, firstLine, xmlLine("enviada", lines) + xmlLine("pagamentos", payments));
    note = readNote(salePath);
    ASSERT_TRUE(note.sentLines.has_value());
    EXPECT_EQ(*note.sentLines, lines);
    EXPECT_EQ(note.payments, payments);

    // A damaged line is no packet: the start takes the sale's own file instead.
    noteRefusedSave(salePath, firstLine, "enviada=@@@\n");
    EXPECT_FALSE(readNote(salePath).sentLines.has_value());
}

} // namespace
