// A refused sale's text is named as too long only when it is, counted in characters as the base
// counts its width: an address of 60 characters that holds an emoji (61 UTF-16 units) fits its
// column, and telling the cashier it is too long would send them to correct the wrong field.
#include <host/site/hostschema.h>
#include <host/site/salesaving_p.h>

#include <gtest/gtest.h>

namespace {

const QString Emoji = QString::fromUtf8("\xF0\x9F\x98\x80");

TEST(OversizedInWords, AnAddressOfSixtyCharactersWithAnEmojiIsNotNamedTooLong)
{
    HostSchema::registerTables();
    const QString fits = QString(59, QLatin1Char('R')) + Emoji;
    EXPECT_EQ(SaleSaving::detail::oversizedInWords(QStringLiteral("VENDA"), {{QStringLiteral("DSENDEVENDA"), fits}}),
              QString());
    EXPECT_EQ(SaleSaving::detail::oversizedInWords(QStringLiteral("VENDA"), {{QStringLiteral("DSENDEVENDA"), fits + Emoji}}),
              QStringLiteral("o endereço do comprador (DSENDEVENDA) tem 61 caracteres, e o banco guarda até 60"));
}

} // namespace
