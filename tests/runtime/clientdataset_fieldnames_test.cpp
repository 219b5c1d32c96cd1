// A dataset finds its fields by name through a map it keeps beside them: whatever changes
// the fields (new definitions, a clone, a packet, a file), every name is found, in any case,
// at its own position, and a name no longer there is not found.
#include <runtime/clientdataset.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace {

void define(ClientDataSet &ds, const QStringList &names)
{
    ds.FieldDefs().Clear();
    for (const QString &name : names)
        ds.FieldDefs().Add(name, FieldType::String, 20);
}

// A dataset of fields A, Bx and C holding one row, the row each field's own name.
void makeABC(ClientDataSet &ds)
{
    define(ds, {QStringLiteral("A"), QStringLiteral("Bx"), QStringLiteral("C")});
    ASSERT_TRUE(ds.CreateDataSet());
    ds.Append();
    for (const QString &name : {QStringLiteral("A"), QStringLiteral("Bx"), QStringLiteral("C")})
        ds.FieldByName(name).SetAsString(name);
    ASSERT_TRUE(ds.Post());
}

QString mixedCase(const QString &name)
{
    QString mixed = name;
    for (qsizetype i = 0; i < mixed.size(); ++i)
        mixed[i] = i % 2 ? mixed.at(i).toLower() : mixed.at(i).toUpper();
    return mixed;
}

struct FieldChange
{
    const char *what;
    std::function<void(ClientDataSet &)> change;
    QStringList fields; // the fields after the change, in order
    QStringList gone;   // names no longer found
};

void PrintTo(const FieldChange &change, std::ostream *out)
{
    *out << change.what;
}

class FieldNamesAfterChange : public testing::TestWithParam<FieldChange>
{
};

TEST_P(FieldNamesAfterChange, EveryFieldIsFoundInAnyCaseAtItsPositionAndNoOtherName)
{
    ClientDataSet ds(QStringLiteral("names"));
    makeABC(ds);
    GetParam().change(ds);
    const QStringList &fields = GetParam().fields;
    ASSERT_EQ(ds.FieldCount(), fields.size());
    for (int i = 0; i < fields.size(); ++i) {
        const QString &name = fields.at(i);
        EXPECT_EQ(ds.Fields(i).FieldName(), name);
        for (const QString &spelling : {name, name.toLower(), name.toUpper(), mixedCase(name)}) {
            EXPECT_EQ(ds.FindField(spelling).Index(), i) << qPrintable(spelling);
            EXPECT_EQ(ds.FieldByName(spelling).FieldName(), name) << qPrintable(spelling);
        }
    }
    for (const QString &name : GetParam().gone) {
        for (const QString &spelling : {name, name.toLower(), name.toUpper()}) {
            EXPECT_FALSE(ds.HasField(spelling)) << qPrintable(spelling);
            EXPECT_FALSE(ds.FindField(spelling).IsValid()) << qPrintable(spelling);
        }
    }
}

DataPacket packetOf(const QStringList &names)
{
    DataPacket packet;
    QList<Variant> row;
    for (const QString &name : names) {
        packet.fields.append(FieldDef{name, FieldType::String, 20, false});
        row.append(Variant(name));
    }
    packet.rows.append(row);
    return packet;
}

const QString A = QStringLiteral("A");
const QString Bx = QStringLiteral("Bx");
const QString C = QStringLiteral("C");
const QString D = QStringLiteral("dNovo");

INSTANTIATE_TEST_SUITE_P(
    ClientDataSetFieldNames, FieldNamesAfterChange,
    testing::Values(
        FieldChange{"unchanged", [](ClientDataSet &) {}, {A, Bx, C}, {D}},
        FieldChange{"added",
                    [](ClientDataSet &ds) {
                        ds.FieldDefs().Add(D, FieldType::String, 5);
                        ds.CreateDataSet();
                    },
                    {A, Bx, C, D}, {}},
        FieldChange{"removed",
                    [](ClientDataSet &ds) {
                        define(ds, {A, C});
                        ds.CreateDataSet();
                    },
                    {A, C}, {Bx}},
        FieldChange{"renamed",
                    [](ClientDataSet &ds) {
                        define(ds, {A, D, C});
                        ds.CreateDataSet();
                    },
                    {A, D, C}, {Bx}},
        FieldChange{"reordered",
                    [](ClientDataSet &ds) {
                        define(ds, {C, A, Bx});
                        ds.CreateDataSet();
                    },
                    {C, A, Bx}, {D}},
        // Without definitions the dataset cannot be created: it keeps the fields it had.
        FieldChange{"definitions cleared",
                    [](ClientDataSet &ds) {
                        ds.FieldDefs().Clear();
                        ds.CreateDataSet();
                    },
                    {A, Bx, C}, {D}},
        FieldChange{"closed",
                    [](ClientDataSet &ds) { ds.Close(); },
                    {A, Bx, C}, {D}},
        FieldChange{"a clone of another dataset",
                    [](ClientDataSet &ds) {
                        ClientDataSet other;
                        define(other, {D, Bx});
                        other.CreateDataSet();
                        ds.CopyFrom(other);
                    },
                    {D, Bx}, {A, C}},
        FieldChange{"Data from a packet",
                    [](ClientDataSet &ds) { ds.SetData(packetOf({C, D})); },
                    {C, D}, {A, Bx}},
        // A packet with a repeated name is refused whole: the fields stay.
        FieldChange{"a refused packet",
                    [](ClientDataSet &ds) { ds.SetData(packetOf({D, D.toUpper()})); },
                    {A, Bx, C}, {D}},
        FieldChange{"a file of other fields",
                    [](ClientDataSet &ds) {
                        QTemporaryDir dir;
                        ClientDataSet other;
                        define(other, {Bx, D});
                        other.CreateDataSet();
                        const QString file = dir.filePath(QStringLiteral("other.cds"));
                        EXPECT_TRUE(other.SaveToFile(file));
                        EXPECT_TRUE(ds.LoadFromFile(file));
                    },
                    {Bx, D}, {A, C}},
        // A calculated field outlives a packet that replaces the stored ones.
        FieldChange{"Data from a packet beside a calculated field",
                    [](ClientDataSet &ds) {
                        define(ds, {A, Bx});
                        ds.FieldDefs().AddCalculated(D, FieldType::String, 5);
                        ds.CreateDataSet();
                        ds.SetData(packetOf({C, A}));
                    },
                    {C, A, D}, {Bx}}),
    [](const testing::TestParamInfo<FieldChange> &info) {
        QString name = QString::fromLatin1(info.param.what);
        name.replace(QLatin1Char(' '), QLatin1Char('_')).remove(QLatin1Char('-'));
        return name.toStdString();
    });

// The values follow the fields: after new definitions each name reads its own column.
TEST(ClientDataSetFieldNames, ValuesAreReadThroughTheFieldsOfTheLastPacket)
{
    ClientDataSet ds;
    makeABC(ds);
    ASSERT_TRUE(ds.SetData(packetOf({C, A, D})));
    ds.First();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("a")).AsString(), A);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("c")).AsString(), C);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DNOVO")).AsString(), D);
}

} // namespace
