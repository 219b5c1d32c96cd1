// Product resolution through the Enter key: lookup order and scale labels.
#include "entryfixture.h"

#include <order/codeparsing.h>
#include <order/orderentry.h>
#include <sale/salecontext.h>

#include <outside/basefailureepisode.h>

namespace {

// One row of the precedence table: the text typed before Enter and the product code that the
// single registered line must carry.
struct LookupCase
{
    const char *name;
    const char *typed;
    const char *expected;
};

// Lets googletest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const LookupCase &c, std::ostream *out)
{
    *out << c.name;
}

// The product copy, shortcut map and server barcode map are built so that several typed codes
// match more than one rule, and each case's expected product shows which rule wins.
class EntryLookup : public EntryTest, public ::testing::WithParamInterface<LookupCase>
{
protected:
    void SetUp() override
    {
        EntryTest::SetUp();
        // Rows give code, name, tree code, then an optional barcode and keypad code. Product 200
        // carries barcode 555, which the shortcut below also claims, and 400's tree code 500 is
        // also product 500's own code.
        setProducts({{"100", "COXINHA", "1.1", "7891"},
                      {"200", "PASTEL", "1.2", "555"},
                      {"300", "SUCO", "1.3"},
                      {"400", "AGUA", "500"},
                      {"500", "CAFE", "1.5"},
                      {"600", "BOLO", "1.6", "", "77"}});
        // Shortcut 555 points at 300, so typing 555 checks that the shortcut is tried before
        // product 200's barcode in the copy.
        shortcuts.insert(QStringLiteral("555"), QStringLiteral("300"));
        // Barcode 12345 exists only in the server's map and in no copy row, so its case proves
        // that the server lookup is reached.
        barcodes.insert(QStringLiteral("12345"), QStringLiteral("200"));
    }
};

TEST_P(EntryLookup, ResolvesInTheTillsOrder)
{
    // One Enter with the case's digits; the fixture's registered list collects every line the sale
    // takes.
    enter(QString::fromLatin1(GetParam().typed));
    // Exactly one line must appear; on failure the last message shown to the cashier is printed to
    // explain why.
    ASSERT_EQ(registered.size(), 1) << lastMessage().toStdString();
    EXPECT_EQ(registered.last().CDPRODUTO, QString::fromLatin1(GetParam().expected));
    // The digits typed into the buffer label are cleared once the product resolves.
    EXPECT_EQ(caption("lblBuffer"), QString());
}

// The lambda names each instance after its case, so case names must stay valid googletest
// identifiers: letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Precedence, EntryLookup,
    ::testing::Values(LookupCase{"ShortcutBeforeAnotherProductsBarCode", "555", "300"},
                      LookupCase{"BarCodeOfTheCopy", "7891", "100"},
                      LookupCase{"BarCodeOfTheServer", "12345", "200"},
                      LookupCase{"TreeCodeBeforeAnotherProductsCode", "500", "400"},
                      LookupCase{"PlainProductCode", "300", "300"},
                      LookupCase{"KeypadCode", "77", "600"}),
    [](const auto &info) { return std::string(info.param.name); });

// An unknown code with a non-empty copy gives no line, the not-registered message, an emptied
// buffer and the boDigitacaoAux1 flag left down.
TEST_F(EntryTest, AnUnknownCodeIsRefusedAndTheBufferCleared)
{
    setProducts({{"100", "COXINHA", "1.1"}});
    enter(QStringLiteral("999"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(lastMessage(), QStringLiteral("Produto sem preço ou não cadastrado."));
    EXPECT_EQ(caption("lblBuffer"), QString());
    EXPECT_FALSE(state().busy.boDigitacaoAux1);
}

// The server's lookups of a typed code fail because the base did not answer: a code the product
// copy does not know is told as the base's failure, never as a product that does not exist; a
// code the copy knows still sells from it.
struct BaseLookupCase
{
    const char *name;
    const char *typed;
    // The failure kind; the cashier reads the episode's words for this kind, not the driver text
    // carried in the failure.
    FailureKind kind;
    // Each flag swaps the matching server seam (shortcut or barcode lookup) for one that returns
    // the failure; a false flag leaves that lookup as the fixture set it.
    bool shortcutFails, barcodeFails;
    const char *registered; // the product sold, or "" when none
};

void PrintTo(const BaseLookupCase &c, std::ostream *out)
{
    *out << c.name;
}

// Adds nothing to EntryTest but the parameter; each case builds its own copy and seams in the test
// body.
class EntryLookupBaseFailure : public EntryTest, public ::testing::WithParamInterface<BaseLookupCase>
{
};

TEST_P(EntryLookupBaseFailure, IsToldAsTheBasesFailureUnlessTheCopyKnowsTheCode)
{
    const BaseLookupCase &c = GetParam();
    // The copy knows only product 100, so 999 depends wholly on the server lookups, while 100 can
    // sell without them.
    setProducts({{"100", "COXINHA", "1.1"}});
    const Variant failure = Variant::failure(QStringLiteral("[DBNETLIB] O servidor de banco de dados não responde"), c.kind);
    // The seams are edited in place through a reference, so the replaced lambdas are what enter()
    // reaches below.
    ServerSeams &seams = ServerSeams::current();
    if (c.shortcutFails)
        seams.lookupsProducts.getCodigoAtalho = [failure](const QString &, const QString &, const QString &) { return failure; };
    if (c.barcodeFails)
        seams.lookupsProducts.getCodigoBarra = [failure](const QString &) { return failure; };
    enter(QString::fromLatin1(c.typed));
    // A case that names a product takes this selling branch and stops; the others must show the
    // failure as a refusal.
    if (*c.registered) {
        ASSERT_EQ(registered.size(), 1) << lastMessage().toStdString();
        EXPECT_EQ(registered.last().CDPRODUTO, QString::fromLatin1(c.registered));
        return;
    }
    EXPECT_TRUE(registered.isEmpty());
    // Exactly one message, even in the case where both lookups fail: the failure is told once, not
    // once per lookup.
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(lastMessage(), Ravuvozozod::BaseFailureEpisode::words(c.kind));
    EXPECT_EQ(caption("lblBuffer"), QString());
    EXPECT_FALSE(state().busy.boDigitacaoAux1);
}

// The last case fails both lookups yet expects a sale, because 100 is found in the copy.
INSTANTIATE_TEST_SUITE_P(
    Cases, EntryLookupBaseFailure,
    ::testing::Values(BaseLookupCase{"UnknownCodeShortcutAway", "999", FailureKind::BaseUnreachable, true, false, ""},
                      BaseLookupCase{"UnknownCodeBarcodeSessionEnded", "999", FailureKind::SessionEnded, false, true, ""},
                      BaseLookupCase{"UnknownCodeBothAway", "999", FailureKind::BaseUnreachable, true, true, ""},
                      BaseLookupCase{"CodeOfTheCopySellsFromIt", "100", FailureKind::BaseUnreachable, true, true, "100"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EntryTest, AnEmptyProductCopyIsRefusedWithoutAskingTheServer)
{
    // Counts calls to the barcode seam; it must stay zero because setProducts was never called, so
    // the copy is empty.
    int asked = 0;
    ServerSeams::current().lookupsProducts.getCodigoBarra = [&asked](const QString &) { ++asked; return Variant(); };
    enter(QStringLiteral("100"));
    EXPECT_EQ(asked, 0);
    // Only the start of the message is pinned, so the rest of the text is free to change.
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Cadastro de produtos vazio")));
}

// ---- scale labels --------------------------------------------------------------------------

struct LabelCase
{
    const char *name;
    // Weighable flag of the label's product, "S" or "N".
    const char *weighable;
    // The six digits placed in the quantity part of the label.
    const char *digits;
    // The quantity the registered line shows, with a comma as the decimal separator.
    const char *quantity;
};

void PrintTo(const LabelCase &c, std::ostream *out)
{
    *out << c.name;
}

class EntryLabel : public EntryTest, public ::testing::WithParamInterface<LabelCase>
{
protected:
    // Turns scale labels on and makes positions 2 to 5 of the typed code the product part; each
    // test adds the positions of a quantity part or a value part.
    void SetUp() override
    {
        EntryTest::SetUp();
        Parameters &p = state().editParams();
        p.stIDLCDBARBALATOL = QStringLiteral("S");
        // Positions are one-based and inclusive: in 200420005007, positions 2 to 5 cut out 0042,
        // as the CodeParsing test below confirms.
        p.stNRPOSINICODBARR = QStringLiteral("2");
        p.stNRPOSFINCODBARR = QStringLiteral("5");
        p.stIDTIPOBAL = QStringLiteral("1");
    }
    // The copy holds only product 900. Its fifth field, 0042, is what the label's product part
    // must match, and its sixth field is the weighable flag.
    void labelProduct(const char *weighable)
    {
        Product product{"900", "QUEIJO", "9.1", "", "0042", QString::fromLatin1(weighable)};
        setProducts({product});
    }
};

TEST_P(EntryLabel, TheQuantityPartIsReadWithThreeDecimals)
{
    // Quantity part at positions 6 to 11, right after the product part. The typed code below is 5
    // + 6 + 1 = 12 characters, and its last digit lies outside both parts.
    state().editParams().stNRPOSINIQTCDBAR = QStringLiteral("6");
    state().editParams().stNRPOSFINQTCDBAR = QStringLiteral("11");
    labelProduct(GetParam().weighable);
    enter(QStringLiteral("20042") + QString::fromLatin1(GetParam().digits) + QStringLiteral("7"));
    ASSERT_EQ(registered.size(), 1) << lastMessage().toStdString();
    // Weighable labels read the six digits with three decimals, so 000500 is 0,5 and 001500 is
    // 1,5. The non-weighable rows pin what the code gives for such a product: 500, 1,5 and 3.
    EXPECT_EQ(registered.last().QTPRODCOMVEN, QString::fromLatin1(GetParam().quantity));
    EXPECT_EQ(host->count(&Pkg_Hrk00001::BuscaPeso), 0); // a label's product is not weighed
}

INSTANTIATE_TEST_SUITE_P(
    Quantities, EntryLabel,
    ::testing::Values(LabelCase{"HalfAKilo", "S", "000500", "0,5"},
                      LabelCase{"FiveHundredUnits", "N", "000500", "500"},
                      LabelCase{"OneAndAHalfKilo", "S", "001500", "1,5"},
                      LabelCase{"OneAndAHalfUnits", "N", "001500", "1,5"},
                      LabelCase{"ThreeUnits", "N", "000003", "3"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EntryLabel, TheValuePartIsDividedByTheUnitPrice)
{
    // A value part at positions 6 to 11, in place of a quantity part.
    state().editParams().stNRPOSINIVRCDBAR = QStringLiteral("6");
    state().editParams().stNRPOSFINVRCDBAR = QStringLiteral("11");
    labelProduct("S");
    // Unit price 25 for product 900; the row's other two numbers must not reach the line, as the
    // checks below show.
    prices.insert(QStringLiteral("900"), PriceRow{25.0, 1.0, 2.0});
    // 001250 is read as a value of 12,50; divided by the unit price 25, it gives the quantity 0,5.
    enter(QStringLiteral("20042") + QStringLiteral("001250") + QStringLiteral("7"));
    ASSERT_EQ(registered.size(), 1) << lastMessage().toStdString();
    EXPECT_EQ(registered.last().QTPRODCOMVEN, QStringLiteral("0,5"));
    EXPECT_EQ(registered.last().VRPRECO, QStringLiteral("25"));
    // The label carries the line's value: no discount or surcharge of the price function.
    EXPECT_EQ(registered.last().VRDESCONTO, QStringLiteral("0"));
    EXPECT_EQ(registered.last().VRACRESCIMO, QStringLiteral("0"));
    // No surcharge reaches the order totals either.
    EXPECT_EQ(state().totals.doVrAcrComanda, 0.0);
}

TEST_F(EntryLabel, AValuePartOfZerosSellsNothing)
{
    state().editParams().stNRPOSINIVRCDBAR = QStringLiteral("6");
    state().editParams().stNRPOSFINVRCDBAR = QStringLiteral("11");
    labelProduct("S");
    // A value of zero yields quantity zero, which the sale refuses.
    enter(QStringLiteral("20042") + QStringLiteral("000000") + QStringLiteral("7"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Não é permitido venda com quantidade zero.")));
    // The pending quantity is 1 and the label quantity is emptied, so nothing of the refused label
    // is left for the next entry.
    EXPECT_EQ(state().totals.doQuantidade, 1.0);
    EXPECT_EQ(caption("lblBuffer"), QString());
    EXPECT_EQ(state().road.stQtdeCodBarra, QString());
}

TEST_F(EntryLabel, AValueLabelAtAZeroPriceSellsNothing)
{
    state().editParams().stNRPOSINIVRCDBAR = QStringLiteral("6");
    state().editParams().stNRPOSFINVRCDBAR = QStringLiteral("11");
    labelProduct("S");
    // With price 0 the value cannot be divided; quantityForValue gives 0 for a zero price, so the
    // zero-quantity refusal applies instead.
    prices.insert(QStringLiteral("900"), PriceRow{0.0});
    enter(QStringLiteral("20042") + QStringLiteral("001250") + QStringLiteral("7"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_TRUE(lastMessage().startsWith(QStringLiteral("Não é permitido venda com quantidade zero.")));
}

TEST_F(EntryLabel, WithLabelsOffTheSameCodeIsUnknown)
{
    // With labels off, the same twelve digits are read as an ordinary code, and no product has
    // that code.
    state().editParams().stIDLCDBARBALATOL = QStringLiteral("N");
    labelProduct("N");
    enter(QStringLiteral("200420005007"));
    EXPECT_TRUE(registered.isEmpty());
    EXPECT_EQ(lastMessage(), QStringLiteral("Produto sem preço ou não cadastrado."));
}

TEST(CodeParsing, PositionsAndHour)
{
    EXPECT_EQ(CodeParsing::cutPositions(QStringLiteral("200420005007"), QStringLiteral("2"), QStringLiteral("5")),
              QStringLiteral("0042"));
    // A non-numeric start position yields an empty string rather than a cut.
    EXPECT_EQ(CodeParsing::cutPositions(QStringLiteral("123"), QStringLiteral("x"), QStringLiteral("5")), QString());
    // priceHour formats the time as HHmm, so 9:05 becomes 0905.
    EXPECT_EQ(CodeParsing::priceHour(QTime(9, 5, 0)), QStringLiteral("0905"));
    // A zero price gives quantity 0 instead of a division by zero.
    EXPECT_EQ(CodeParsing::quantityForValue(12.5, 0), 0.0);
    // labelQuantity returns no value when the digits contain a non-digit.
    EXPECT_FALSE(CodeParsing::labelQuantity(QStringLiteral("00a500"), true).has_value());
}

} // namespace

// ---- the product row a found code hands over ------------------------------------------------

namespace {

// A tare given to the found row, and the tare that ValidaProduto_Codigo must hand back for it.
struct LoadedRowCase
{
    const char *name;
    const char *tare;
    const char *expectedTare;
};

void PrintTo(const LoadedRowCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProductRowLoad : public EntryTest, public ::testing::WithParamInterface<LoadedRowCase>
{
protected:
    // The OrderEntry under test, reached through the form's sale context.
    OrderEntry &order() { return form->context().order(); }
};

TEST_P(ProductRowLoad, EveryColumnOfTheFoundRowIsHandedOver)
{
    // Fields are code, name, tree code, barcode 7891, an empty fifth field, weighable S, the
    // case's tare and unit KG.
    Product product{"100", "COXINHA", "1.1", "7891", "", "S", QString::fromLatin1(GetParam().tare), "KG"};
    product.printKind = QStringLiteral("1");
    product.composition = QStringLiteral("3");
    product.promoStart = QStringLiteral("01/01/2026");
    product.promoEnd = QStringLiteral("31/12/2026");
    product.family = QStringLiteral("05");
    // The product sits after another row, so the barcode lookup must find it rather than take the
    // first row.
    setProducts({{"200", "PASTEL", "1.2"}, product});
    QString code, name, tree, family, weighable, unit, tare, printKind, composition, promoEnd, promoStart;
    // Starts true so the test can see ValidaProduto_Codigo clear it on a plain barcode hit.
    bool fromScaleLabel = true;
    ASSERT_TRUE(order().ValidaProduto_Codigo(code, name, tree, family, weighable, unit, tare, printKind, composition,
                                             promoEnd, promoStart, QStringLiteral("7891"), fromScaleLabel));
    // Expected values follow the order of the output arguments: family comes fourth, and the
    // promotion end comes before its start.
    const QStringList expected{"100", "COXINHA", "1.1", "05", "S", "KG", QString::fromLatin1(GetParam().expectedTare),
                               "1", "3", "31/12/2026", "01/01/2026"};
    EXPECT_EQ((QStringList{code, name, tree, family, weighable, unit, tare, printKind, composition, promoEnd,
                           promoStart}),
              expected);
    EXPECT_FALSE(fromScaleLabel);
}

TEST_F(EntryTest, AnUnknownCodeWritesNoOutput)
{
    setProducts({{"100", "COXINHA", "1.1"}});
    // code starts with a marker so the test can see that a failed lookup leaves the outputs
    // unwritten.
    QString code = QStringLiteral("kept"), name, tree, family, weighable, unit, tare, printKind, composition,
            promoEnd, promoStart;
    bool fromScaleLabel = true;
    EXPECT_FALSE(form->context().order().ValidaProduto_Codigo(code, name, tree, family, weighable, unit, tare,
                                                              printKind, composition, promoEnd, promoStart,
                                                              QStringLiteral("999"), fromScaleLabel));
    EXPECT_EQ(code, QStringLiteral("kept"));
    // fromScaleLabel is still cleared when the lookup fails.
    EXPECT_FALSE(fromScaleLabel);
}

// An empty tare is handed back as 0.
INSTANTIATE_TEST_SUITE_P(Tare, ProductRowLoad,
                         ::testing::Values(LoadedRowCase{"TareOfTheRowKept", "0.250", "0.250"},
                                           LoadedRowCase{"NoTareIsZero", "", "0"}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
