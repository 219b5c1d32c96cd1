/*
 * Tests how a sale's closing record is built and saved. SetUp fills the parameters, host, fiscal,
 * startup, settlement and totals state with distinct values, so each one can be found at its place
 * in the 51-value header that closingHeader builds. closingDatasets fills thirteen dataset slots
 * that depend on the road, and sentOf and putBack copy their contents out and back in.
 * SetConcluiFechamento sends the header and datasets to the scripted host and turns its answer
 * into a SaveResult and the result array.
 */
#include "settlementfixture.h"

#include <algorithm>

namespace {

using Road = Settlement::ClosingRoad;

// The opening (06:00) and business day (midnight) differ, so the header test can tell index 1
// (opening) from index 20 (business).
const QDateTime opening(QDate(2024, 3, 5), QTime(6, 0));
const QDateTime business(QDate(2024, 3, 5), QTime(0, 0));

class ClosingRecordTest : public SettlementTest
{
protected:
    void SetUp() override
    {
        SettlementTest::SetUp();
        Parameters &p = state().editParams();
        p.stCDCAIXA = "001";
        p.dtDTABERCAIX = opening;
        p.stCDEMPRESA = "01";
        p.stCDFILIAL = "0001";
        p.stCDLOJA = "01";
        p.stIDPAISINTEGRA = "00";
        p.stNRSERIEIMP = "SIM0000000001";
        p.inIDTIPOIMPFIS = 12;
        p.stDSMODELOECFVE = "MODELO";
        p.stDSMARCAECFVE = "MARCA";
        p.stECFIMP = "ECF01";
        p.stSGESTADOFILI = "SP";
        p.stIDAMBTRABNFCE = "2";
        state().host.stNRMESA = "0000";
        state().host.stNRVENDAREST = "";
        state().fiscal.stNRCONTCUPOMFISC = "000045";
        state().fiscal.stEnderecoNota = "Rua A, 10";
        state().startup.dtDATAMOVIMENTO = business;
        state().startup.stRecebAux7 = "BAL_QUB";
        state().startup.stRecebAux20 = "N";
        SettlementTexts &t = state().settlement;
        // This sale number matches the closingHeader argument used by the tests, and it appears at
        // both index 3 and index 12 of the header.
        t.stRecebAux9 = "000777";
        t.stRecebAux12 = "E";
        t.stRecebAux11 = "OUT38";
        t.stRecebAux19 = "2024-03-05T14:30:15-03:00";
        t.stRecebAux24 = "1";
        t.stSenhaPedido = "00042";
        t.stRecebAux13 = "CAMP1";
        t.stRecebAux14 = "3";
        t.stConfRecebimento = "S";
        state().totals.doVrImpostoAprox = 4.56;
    }
};

// The first argument appears at indexes 3 and 12. The second, "OUT11", appears only at index 14,
// while stRecebAux11 ("OUT38") goes to index 31.
TEST_F(ClosingRecordTest, HeaderHoldsTheFiftyOneValuesOfTheOrdinaryRoad)
{
    const QList<Variant> expected{
        "001", opening, "01", "000777", "000045", "0001", "", "", "01", "0000", "", "POS", "000777", "00",
        "OUT11", "SIM0000000001", 12, "MODELO", "MARCA", "ECF01", business, "", "", "SP", "", "Rua A, 10",
        "", "", "", "", "E", "OUT38", "BAL_QUB", "", "2024-03-05T14:30:15-03:00", "2", "1", "00042", "",
        "N", "", 4.56, "", true, "CAMP1", "3", "S", "", "", "T", ""};
    const QList<Variant> header = closingRecord().closingHeader("000777", "OUT11").toArray();
    // Asserting the size first stops the loop from indexing past a short header.
    ASSERT_EQ(header.size(), 51);
    for (int i = 0; i < 51; ++i)
        EXPECT_EQ(header[i], expected[i]) << "value " << i;
}

struct SlotCase
{
    const char *name;
    Road road;
    QStringList datasets;
};

class ClosingSlots : public ClosingRecordTest, public ::testing::WithParamInterface<SlotCase>
{
};

// Only slots 4, 7, 12 and 13 change with the road. For example, Completion puts cdsFamSaldoComp in
// slot 4 and cdsVazio in slots 7 and 12.
QStringList slotsWith(const char *family, const char *returns, const char *loyalty, const char *promotions)
{
    return {"cdsVenda", "cdsMovCaixa", "cdsVendaCancelada", family, "cdsEmprestimoFam", "cdsItPromoComb", returns,
            "cdsVazio", "cdsObsItens", "cdsObsItensEst", "cdsItensCancelados", loyalty, promotions};
}

TEST_P(ClosingSlots, EachRoadPutsItsDatasetsInTheThirteenSlots)
{
    QStringList names;
    // The names are compared as a whole list, so both the slot order and the dataset in each slot
    // must match.
    for (const ClientDataSet *dataset : closingRecord().closingDatasets(GetParam().road).list())
        names << dataset->Name();
    EXPECT_EQ(names, GetParam().datasets);
}

INSTANTIATE_TEST_SUITE_P(
    Roads, ClosingSlots,
    ::testing::Values(
        SlotCase{"Ordinary", Road::Ordinary, slotsWith("cdsFamiliaSaldo", "cdsDevolucao", "cdsExtConsFid", "cdsPromoComanda")},
        SlotCase{"Completion", Road::Completion, slotsWith("cdsFamSaldoComp", "cdsVazio", "cdsVazio", "cdsPromoComanda")},
        SlotCase{"ExchangeFull", Road::ExchangeFull, slotsWith("cdsFamiliaSaldo", "cdsDevolucao", "cdsVazio", "cdsPromoComanda")},
        SlotCase{"PersonalCreditFull", Road::PersonalCreditFull, slotsWith("cdsFamiliaSaldo", "cdsVazio", "cdsVazio", "cdsPromoComanda")},
        SlotCase{"PersonalCreditComplement", Road::PersonalCreditComplement, slotsWith("cdsFamSaldoComp", "cdsVazio", "cdsVazio", "cdsPromoComanda")},
        SlotCase{"DebitFull", Road::DebitFull, slotsWith("cdsFamiliaSaldo", "cdsVazio", "cdsVazio", "cdsPromoComanda")},
        SlotCase{"DebitComplement", Road::DebitComplement, slotsWith("cdsFamSaldoComp", "cdsVazio", "cdsVazio", "cdsPromoComanda")},
        SlotCase{"QrCode", Road::QrCode, slotsWith("cdsFamiliaSaldo", "cdsDevolucao", "cdsVazio", "cdsVazio")}),
    [](const ::testing::TestParamInfo<SlotCase> &info) { return std::string(info.param.name); });

// A save made again puts each dataset back as the first save sent it, paired by its name, in
// whatever order what was sent is kept.
TEST_P(ClosingSlots, ASaveMadeAgainPutsEachDatasetBackAsItWasSent)
{
    ClosingDatasets datasets = closingRecord().closingDatasets(GetParam().road);
    // Each dataset is rebuilt with a single row whose ORIGEM is its own name plus the suffix, so
    // any mix-up between datasets shows up.
    const auto mark = [&](const QString &suffix) {
        for (ClientDataSet *dataset : datasets.datasets()) {
            dataset->Close();
            dataset->FieldDefs().Clear();
            dataset->FieldDefs().Add("ORIGEM", FieldType::String, 40);
            dataset->CreateDataSet();
            dataset->Append();
            dataset->FieldByName("ORIGEM").SetAsString(dataset->Name() + suffix);
            dataset->Post();
        }
    };
    mark(" enviado");
    QList<Settlement::SentDataset> sent = ClosingRecord::sentOf(datasets);
    // Reversing the list means putBack can only pass if it matches entries by dataset name, not by
    // position.
    std::reverse(sent.begin(), sent.end());
    // This overwrites every dataset, so only putBack can bring back the " enviado" rows.
    mark(" refeito");

    ClosingRecord::putBack(datasets, sent);

    QStringList putBack;
    for (ClientDataSet *dataset : datasets.datasets()) {
        dataset->First();
        putBack << dataset->FieldByName("ORIGEM").AsString();
    }
    QStringList expected;
    for (const QString &name : GetParam().datasets)
        expected << name + " enviado";
    EXPECT_EQ(putBack, expected);
}

TEST_F(ClosingRecordTest, SaveHandsTheWholeHeaderAndKeepsTheResultArray)
{
    ClosingAnswer answer;
    answer.savedSaleKey = QStringLiteral("0000000012");
    answer.points = 7;
    answer.nfceText1 = "CHAVE";
    answer.nfceStatus = "CONTIGENCIA_SP";
    host->script(&Pkg_Hrk00002::SetConcluiFechamento, answer);
    ClosingHeader header = closingRecord().closingHeader("000777", "");
    // The host still receives all 51 values, as checked below, even though valueCount is lowered.
    header.valueCount = 46; // a road that builds fewer values still saves all of them

    const Settlement::SaveResult result = settlement().SetConcluiFechamento(Road::Ordinary, header);

    EXPECT_TRUE(result.saved);
    EXPECT_EQ(result.saleKey, "0000000012");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::SetConcluiFechamento).toArray().size(), 51);
    EXPECT_EQ(host->lastDatasets(&Pkg_Hrk00002::SetConcluiFechamento).size(), 13);
    // The points from the answer (7) land at vaRetorno index 0, and the NFC-e status lands at
    // index 3.
    EXPECT_EQ(state().results.vaRetorno.at(0).toDouble(), 7.0);
    EXPECT_EQ(state().results.vaRetorno.at(3).toString(), "CONTIGENCIA_SP");
    // A successful save shows no message.
    EXPECT_EQ(messages->count(), 0);
}

// Beside the datasets the save is handed the moment the sale's first line was registered, as
// its recovery file's first row holds it: the first line added, wherever the screen's order puts
// it (here a clock set back between two lines); a sale without lines hands none.
TEST_F(ClosingRecordTest, TheSaveIsHandedTheMomentOfTheFirstLineAdded)
{
    ClientDataSet &items = data().cdsItems;
    items.Close();
    // A closed items dataset gives an invalid moment.
    EXPECT_FALSE(closingRecord().closingDatasets(Road::Ordinary).firstLineAt.isValid());
    items.CreateDataSet();
    // The line added at 12:01:02.345 comes first, and 11:59 is added after it. The screen then
    // sorts 11:59 first, but the save must still receive 12:01:02.345, milliseconds included.
    for (const QTime &at : {QTime(12, 1, 2, 345), QTime(11, 59)}) {
        items.Append();
        items.FieldByName("DTINCLUSAO").SetAsDateTime(QDateTime(QDate(2024, 3, 5), at));
        items.Post();
    }
    items.First();
    ASSERT_EQ(items.FieldByName("DTINCLUSAO").AsDateTime(), QDateTime(QDate(2024, 3, 5), QTime(11, 59)));

    EXPECT_EQ(closingRecord().closingDatasets(Road::Ordinary).firstLineAt,
              QDateTime(QDate(2024, 3, 5), QTime(12, 1, 2, 345)));
}

TEST_F(ClosingRecordTest, FailedSaveIsHandedToTheRoadWithoutAKey)
{
    ClosingAnswer answer;
    answer.failure = "disco cheio";
    host->script(&Pkg_Hrk00002::SetConcluiFechamento, answer);

    // The header is built with empty numbers, which shows the failure path does not depend on
    // them.
    const Settlement::SaveResult result = settlement().SetConcluiFechamento(Road::Ordinary, closingRecord().closingHeader("", ""));

    EXPECT_FALSE(result.saved);
    EXPECT_EQ(result.failure.failureText(), "disco cheio");
    // A failed save passes the host's failure text through unchanged and returns no sale key.
    EXPECT_TRUE(result.saleKey.isEmpty());
}

TEST_F(ClosingRecordTest, TraceTextNamesTheSaleForTheLog)
{
    const QString trace = closingRecord().closingTrace(closingRecord().closingHeader("000777", ""));
    // The trace has a lowercase "cdsvenda.data", then ".Data" for the next four slot names, then
    // header values 0 to 10 joined with "-". The opening is shown as 05/03/2024, and empty values
    // leave "--". Values 11 and 12 are then glued together as "POS000777".
    EXPECT_EQ(trace, "cdsvenda.data-cdsMovCaixa.Data-cdsVendaCancelada.Data-cdsFamiliaSaldo.Data-cdsEmprestimoFam.Data-"
                     "001-05/03/2024-01-000777-000045-0001---01-0000--POS000777");
}

} // namespace
