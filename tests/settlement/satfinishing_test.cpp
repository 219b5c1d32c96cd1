/*
 * Tests FinalizaVendaSat, which takes a saved sale's key and sends the sale to the SAT through the
 * host's SATOnline call. When the answer is accepted and a CF-e number can be read, it keeps the
 * answer's fields in the settlement state, writes a PNG named after the key without its CFe prefix
 * into the receipt folder, and calls AtualizaVendaSat. The fixture fills the branch, till,
 * activation code, taxes and a temporary receipt folder before each test. Every test scripts the
 * SAT answer, calls FinalizaVendaSat, then checks the returned text (empty on success), boTefOk
 * and which host calls were made.
 */
#include "settlementfixture.h"

#include <QTemporaryDir>

namespace {

// The tests vary only the XML and the key. The other fields fixed here are what the first test
// expects joined in stRecebAux18, so changing one means changing that expectation too.
SatAnswer accepted(const QString &xml, const QString &key = "CFe35240312345678000195590009000000011234567890")
{
    SatAnswer answer;
    answer.accepted = true;
    answer.answer = NameValueList({"EEEEE=06000", "chaveConsulta=" + key,
                                   "timeStamp=20240305143015", "valorTotalCFe=62.47", "CPFCNPJValue=12345678909",
                                   "assinaturaQRCODE=abc=", "arqxmlnfce=" + xml});
    return answer;
}

// Carries both the serial and the CF-e number in the document, so neither has to be taken from the
// key.
const QString goodXml = "<CFe><infCFe><ide><nserieSAT>900000001</nserieSAT><nCFe>000012</nCFe></ide></infCFe></CFe>";

// A key whose check digit does not hold (it ends in 0): the number it seems to carry is not read.
const QString garbledKey = "CFe35240312345678000195590009000000011234567891";

// The default AtualizaVendaSat answer is set in SetUp, so only tests that script a failure see the
// update fail.
class SatFinishingTest : public SettlementTest
{
protected:
    void SetUp() override
    {
        SettlementTest::SetUp();
        state().editParams().stCDFILIAL = "0001";
        state().editParams().stCDCAIXA = "001";
        state().editParams().stIDUTILSATCOMP = "N";
        state().startup.stCDATIVACAOSAT = "cifrado";
        // The receipt folder lies inside the temporary directory, so the PNG the first test looks
        // for is removed with it. The trailing slash is needed because the test appends the file
        // name directly.
        state().startup.stRecebAux2 = folder.path() + "/0001-001-2024-03-05/";
        state().settlement.stRecebAux21 = "1,00";
        state().settlement.stRecebAux22 = "0,50";
        host->setDefault(&Pkg_Hrk00002::AtualizaVendaSat, Variant(QString("OK")));
    }
    // Members are constructed before SetUp runs, so folder.path() is already valid when SetUp
    // reads it.
    QTemporaryDir folder;
};

TEST_F(SatFinishingTest, AcceptedSaleKeepsTheReceiptDataAndUpdatesTheSale)
{
    host->script(&Pkg_Hrk00002::SATOnline, accepted(goodXml));

    // An empty result is the success signal; any text is the message meant for the cashier.
    EXPECT_EQ(settlement().FinalizaVendaSat("0000000007"), "");

    EXPECT_TRUE(state().flags.boTefOk);
    // Key, timestamp, total, buyer's CPF and QR signature, in that order, joined by '|'.
    EXPECT_EQ(state().settlement.stRecebAux18, "CFe35240312345678000195590009000000011234567890|20240305143015|62.47|"
                                               "12345678909|abc=");
    EXPECT_EQ(state().settlement.stRecebAux17, "CFe35240312345678000195590009000000011234567890");
    EXPECT_EQ(state().settlement.stRecebAux3, "000012");
    EXPECT_EQ(state().settlement.stRecebAux16, "900000001");
    const SatTransmitRequest sent = host->last(&Pkg_Hrk00002::SATOnline);
    EXPECT_EQ(sent.savedSaleKey, "0000000007");
    EXPECT_EQ(sent.cdAtivacaoSat, "cifrado");
    // stRecebAux21 travels as tax0 and stRecebAux22 as tax2.
    EXPECT_EQ(sent.tax0, "1,00");
    EXPECT_EQ(sent.tax2, "0,50");
    const SatUpdateRequest update = host->last(&Pkg_Hrk00002::AtualizaVendaSat);
    EXPECT_EQ(update.cfeNumber, "000012");
    // The update carries the same joined string that was kept in stRecebAux18.
    EXPECT_EQ(update.qrCodeText, state().settlement.stRecebAux18);
    EXPECT_TRUE(QFile::exists(state().startup.stRecebAux2 + "35240312345678000195590009000000011234567890.png"));
}

TEST_F(SatFinishingTest, RefusalIsTheAnswersMessageAndTouchesNothingElse)
{
    // Earlier values are seeded so the test can show a refusal leaves them as they were rather
    // than clearing them.
    state().settlement.stRecebAux17 = "CHAVE ANTERIOR";
    state().settlement.stRecebAux3 = "000011";
    SatAnswer refused;
    refused.answer = NameValueList({"EEEEE=06010", "mensagem=Rejeição: código inválido"});
    host->script(&Pkg_Hrk00002::SATOnline, refused);

    // The returned text is the answer's mensagem value, unchanged.
    EXPECT_EQ(settlement().FinalizaVendaSat("0000000007"), "Rejeição: código inválido");

    EXPECT_FALSE(state().flags.boTefOk);
    EXPECT_EQ(state().settlement.stRecebAux17, "CHAVE ANTERIOR");
    EXPECT_EQ(state().settlement.stRecebAux3, "000011");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AtualizaVendaSat), 0);
}

TEST_F(SatFinishingTest, AnswerWithoutTheDocumentNumberIsAFailure)
{
    // Neither the XML nor this key yields a number, so there is nothing to update the sale with.
    host->script(&Pkg_Hrk00002::SATOnline, accepted("<CFe><infCFe>sem numero</infCFe></CFe>", garbledKey));

    EXPECT_FALSE(settlement().FinalizaVendaSat("0000000007").isEmpty());

    EXPECT_FALSE(state().flags.boTefOk);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AtualizaVendaSat), 0);
}

// The SAT accepted, so the CF-e stands; the till cannot read its number and the sale is
// cancelled: the CF-e is cancelled in the SAT by its key, and the words say which CF-e and
// whether the SAT cancelled it.
TEST_F(SatFinishingTest, AnAcceptedCfeWhoseNumberCannotBeReadIsCancelledAtTheSatByItsKey)
{
    const QString key = garbledKey;
    const struct
    {
        const char *name;
        SatAnswer cancellation;
        const char *told;
    } cases[] = {
        {"cancelled", SatAnswer{true, NameValueList({"CCCC=0000", "mensagem=Cupom cancelado com sucesso."}), {}},
         "O CF-e de chave CFe35240312345678000195590009000000011234567891 foi cancelado no SAT."},
        {"outside its time", SatAnswer{false, NameValueList({"CCCC=1210", "mensagem=Fora do prazo"}), {}},
         "O CF-e de chave CFe35240312345678000195590009000000011234567891 não pôde ser cancelado no SAT (Fora do prazo)"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Both answers are scripted again on every pass, so each iteration gets its own SAT and
        // cancellation answers.
        host->script(&Pkg_Hrk00002::SATOnline, accepted("<CFe><infCFe>sem numero</infCFe></CFe>", key));
        host->script(&Pkg_Hrk00001::CancelarVenda, c.cancellation);
        // Host counts build up across passes, so the check compares against this pass's starting
        // count.
        const int before = host->count(&Pkg_Hrk00001::CancelarVenda);

        const QString told = settlement().FinalizaVendaSat("0000000007");

        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << told.toStdString();
        EXPECT_EQ(host->count(&Pkg_Hrk00001::CancelarVenda), before + 1);
        // The cancellation is sent with the key taken from the SAT's answer.
        EXPECT_EQ(host->last(&Pkg_Hrk00001::CancelarVenda).accessKey, key);
        EXPECT_FALSE(state().flags.boTefOk);
    }
}

// The answer's document does not carry the CF-e number or serial, but its key does, in fixed
// places (serial 900000001, number 000012): the CF-e stands and the sale keeps it. A key that is
// cut short, of another model or whose check digit fails is not read.
TEST_F(SatFinishingTest, ANumberTheDocumentDoesNotCarryIsTakenFromAWholeKey)
{
    const struct
    {
        const char *name;
        QString key;
        const char *number;
        const char *serial;
    } cases[] = {
        {"whole key", "CFe35240312345678000195599000000010000121234563", "000012", "900000001"},
        {"key without its prefix", "35240312345678000195599000000010000121234563", "000012", "900000001"},
        {"check digit fails", "CFe35240312345678000195599000000010000121234564", "", ""},
        {"an NFC-e's model", "CFe35240312345678000195659000000010000121234561", "", ""},
        {"cut short", "CFe3524031234567800019559900000001000012123456", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared on every pass, so a number read on an earlier pass cannot satisfy a later one.
        state().settlement.stRecebAux3.clear();
        state().settlement.stRecebAux16.clear();
        host->script(&Pkg_Hrk00002::SATOnline, accepted("<CFe><infCFe>sem numero</infCFe></CFe>", c.key));
        // Keys that cannot be read lead to a cancellation, so every pass needs a cancellation
        // answer ready.
        host->setDefault(&Pkg_Hrk00001::CancelarVenda, SatAnswer{true, NameValueList({"CCCC=0000"}), {}});
        const int updates = host->count(&Pkg_Hrk00002::AtualizaVendaSat);

        const QString told = settlement().FinalizaVendaSat("0000000007");

        // An empty expected number marks a key that must not be read: a message, no boTefOk and no
        // update.
        if (QString::fromLatin1(c.number).isEmpty()) {
            EXPECT_FALSE(told.isEmpty());
            EXPECT_FALSE(state().flags.boTefOk);
            EXPECT_EQ(host->count(&Pkg_Hrk00002::AtualizaVendaSat), updates);
            continue;
        }
        EXPECT_EQ(told, "");
        EXPECT_TRUE(state().flags.boTefOk);
        EXPECT_EQ(state().settlement.stRecebAux3, c.number);
        EXPECT_EQ(state().settlement.stRecebAux16, c.serial);
        ASSERT_EQ(host->count(&Pkg_Hrk00002::AtualizaVendaSat), updates + 1);
        EXPECT_EQ(host->last(&Pkg_Hrk00002::AtualizaVendaSat).cfeNumber, c.number);
    }
}

TEST_F(SatFinishingTest, FailedUpdateIsReportedAsTheSaveIs)
{
    host->script(&Pkg_Hrk00002::SATOnline, accepted(goodXml));
    host->script(&Pkg_Hrk00002::AtualizaVendaSat, Variant::failure("venda não encontrada"));

    // The CF-e still stands, so the result stays empty; the failed update reaches the cashier only
    // as one shown message.
    EXPECT_EQ(settlement().FinalizaVendaSat("0000000007"), "");
    EXPECT_EQ(messages->count(), 1);
}

} // namespace
