/*
 * Tests the search and numeric keypad dialogs driven by scripted answers instead of a person. The
 * fixture fills a three-product dataset and leaves its cursor on the first row. Unattended mode
 * makes a dialog with no scripted answer return cancelled.
 */
#include <host/dialogs/dialogs.h>
#include <host/ground/scriptedanswers.h>

#include <gtest/gtest.h>

namespace {

class DialogsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(true);
        products.FieldDefs().Add("CDPRODUTO", FieldType::String, 20);
        products.FieldDefs().Add("NMPRODUTO", FieldType::String, 60);
        ASSERT_TRUE(products.CreateDataSet());
        for (const auto &[code, name] : QList<std::pair<QString, QString>>{
                 {"06001", "COXINHA DE FRANGO"}, {"06002", "PASTEL DE CARNE"}, {"01001", "PRATO FEITO DE FRANGO"}}) {
            products.Append();
            products.FieldByName("CDPRODUTO").SetAsString(code);
            products.FieldByName("NMPRODUTO").SetAsString(name);
            products.Post();
        }
        products.First();
    }
    void TearDown() override
    {
        ScriptedAnswers::clear();
        ScriptedAnswers::setUnattended(false);
    }

    ClientDataSet products{"cdsProdutos"};
};

TEST_F(DialogsTest, SearchRowsMatchAndChoose)
{
    const Dialogs::SearchRows rows = Dialogs::searchRows(products);
    EXPECT_EQ(rows.headers, QStringList({"CDPRODUTO", "NMPRODUTO"}));
    // Matching ignores case: "frango" finds rows 0 and 2, and an empty text matches every row.
    EXPECT_EQ(rows.matching("frango"), QList<int>({0, 2}));
    EXPECT_EQ(rows.matching(""), QList<int>({0, 1, 2}));
    // An exact value wins, then the first row containing the text, else -1.
    EXPECT_EQ(rows.choose("01001"), 2);       // equal wins
    EXPECT_EQ(rows.choose("pastel"), 1);      // else the first containing it
    EXPECT_EQ(rows.choose("lasanha"), -1);
    // RecNo is 1 from First() in SetUp: building the rows does not move the cursor.
    EXPECT_EQ(products.RecNo(), 1);           // reading the rows leaves the cursor
}

TEST_F(DialogsTest, SearchLeavesTheChosenRowCurrentOrTheCursorWhereItWas)
{
    ScriptedAnswers::push(ScriptedAnswers::Kind::Search, {false, "PASTEL DE CARNE"});
    EXPECT_TRUE(Dialogs::Pesquisa({}, products));
    EXPECT_EQ(products.FieldByName("CDPRODUTO").AsString(), "06002");
    // A cancelled search leaves the previously chosen row current.
    ScriptedAnswers::push(ScriptedAnswers::Kind::Search, {true, "cancel"});
    EXPECT_FALSE(Dialogs::Pesquisa({}, products));
    EXPECT_EQ(products.FieldByName("CDPRODUTO").AsString(), "06002");
    EXPECT_FALSE(Dialogs::Pesquisa({}, products)); // unattended, nothing scripted
}

TEST_F(DialogsTest, KeypadAnswersTheScriptWithinTheMaximumLength)
{
    ScriptedAnswers::push(ScriptedAnswers::Kind::Keypad, {false, "123456"});
    KeypadRequest request;
    request.maxLength = 4;
    const KeypadAnswer typed = Dialogs::TecladoNumerico(request);
    EXPECT_TRUE(typed.confirmed);
    // "123456" is cut to maxLength 4.
    EXPECT_EQ(typed.value, "1234");
    // The script queue is empty now, so the keypad is not confirmed.
    EXPECT_FALSE(Dialogs::TecladoNumerico(request).confirmed);
}

TEST_F(DialogsTest, KeypadButtonsKeepOneCommaAndTheLength)
{
    KeypadRequest request;
    request.maxLength = 5;
    Dialogs::KeypadDialog dialog(request);
    for (const char *key : {"1", ",", "5", ",", "0", "0", "7"})
        dialog.press(QString::fromLatin1(key));
    // Keys 1 , 5 , 0 0 7: the second comma is dropped, and "7" is refused once "1,500" reaches
    // length 5.
    EXPECT_EQ(dialog.value(), "1,500");
}

} // namespace
