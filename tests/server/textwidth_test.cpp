// Texts kept to a column's width count characters as PostgreSQL's VARCHAR(n) does (code points),
// never UTF-16 units: an emoji at the last place is kept whole or left out whole, never split,
// so both kinds of base store the same text. Checked on the buyer's address (60 characters) as
// the server layer fits it, as the sale's dataset keeps it, and as counted.
#include <runtime/characters.h>
#include <runtime/clientdataset.h>
#include <server/schema.h>

#include <gtest/gtest.h>

namespace {

const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
const QString Acute = QStringLiteral("e\u0301"); // a letter and its combining mark: two characters

QString times(const QString &piece, int count)
{
    return piece.repeated(count);
}

struct CutCase
{
    const char *name;
    QString text;
    QString kept;
};

class AddressWidth : public ::testing::TestWithParam<CutCase>
{
};

TEST_P(AddressWidth, KeepsTheFirstSixtyCharactersAndNeverHalfOfOne)
{
    const CutCase &c = GetParam();
    ASSERT_EQ(Schema::width(QStringLiteral("VENDA"), QStringLiteral("DSENDEVENDA")), 60);
    EXPECT_EQ(Schema::fitted(QStringLiteral("VENDA"), QStringLiteral("DSENDEVENDA"), c.text), c.kept);
    EXPECT_EQ(Characters::cut(c.text, 60), c.kept);

    ClientDataSet items(QStringLiteral("cdsItems"));
    items.FieldDefs().Add(QStringLiteral("DSENDEVENDA"), FieldType::String, 60);
    items.CreateDataSet();
    items.Append();
    items.FieldByName(QStringLiteral("DSENDEVENDA")).SetAsString(c.text);
    ASSERT_TRUE(items.Post());
    EXPECT_EQ(items.FieldByName(QStringLiteral("DSENDEVENDA")).AsString(), c.kept);
    EXPECT_LE(Characters::count(c.kept), 60);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddressWidth,
    ::testing::Values(CutCase{"AsciiThatFits", times("A", 60), times("A", 60)},
                      CutCase{"AsciiOneOver", times("A", 61), times("A", 60)},
                      CutCase{"Accents", times(QStringLiteral("\u00C7"), 70), times(QStringLiteral("\u00C7"), 60)},
                      CutCase{"EmojiAtTheLastPlace", times("A", 59) + Emoji + "B", times("A", 59) + Emoji},
                      CutCase{"EmojiJustPastTheLastPlace", times("A", 60) + Emoji, times("A", 60)},
                      CutCase{"SixtyEmojisFit", times(Emoji, 60), times(Emoji, 60)},
                      CutCase{"SeventyEmojis", times(Emoji, 70), times(Emoji, 60)},
                      CutCase{"CombiningMarkCountsOnItsOwn", times("A", 59) + Acute + "X", times("A", 59) + "e"},
                      CutCase{"Empty", QString(), QString()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Characters, CountsPairsOnceAndAHalfStandingAloneAsOne)
{
    EXPECT_EQ(Characters::count(QString()), 0);
    EXPECT_EQ(Characters::count(QStringLiteral("A\u00C7") + Emoji), 3);
    EXPECT_EQ(Characters::count(Emoji.left(1) + "A"), 2);
    EXPECT_EQ(Characters::cut(QStringLiteral("ABC"), 0), QStringLiteral("ABC")) << "no width keeps it whole";
}

TEST(Characters, HalvesStandingAloneGoAndWholePairsStay)
{
    const QString high = Emoji.left(1);
    const QString low = Emoji.mid(1);
    EXPECT_EQ(Characters::withoutBrokenHalves(QStringLiteral("Rua ") + high), QStringLiteral("Rua "));
    EXPECT_EQ(Characters::withoutBrokenHalves(low + "A" + Emoji + high + high + Emoji), "A" + Emoji + Emoji);
    EXPECT_TRUE(Characters::withoutBrokenHalves(QString()).isNull()) << "nothing stays nothing (stored NULL)";
}

} // namespace
