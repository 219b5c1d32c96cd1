/*
 * Tests the cancellation lookups against one cash sale that has a coupon number, a table, an NFC-e
 * emission time and two composition rows, joined with the branch, state, sales-parameter and store
 * rows they read. SetUp lays down that shared data after the base fixture, and webService adds a
 * state's event web service only when a test asks for it, so a test can first see the lookup
 * empty. Each test calls a lookup with branch, desk and sale number and checks the packet's rows,
 * an empty packet when a key does not match, or a failure when a table it reads is renamed away.
 */
#include "salecancel_fixture.h"

namespace {

class CancelLookups : public SaleCancelTest
{
protected:
    void SetUp() override
    {
        SaleCancelTest::SetUp();
        // Stops when the base fixture skipped this database kind or failed fatally, so nothing is
        // inserted into a base that is not ready.
        if (IsSkipped() || HasFatalFailure())
            return;
        saveCashSale("0000000007", "88", "", "000000990");
        // The emission time is what the cancellation limit is counted from: 10:00 here gives the
        // 10:30 the NFC-e test expects.
        exec("UPDATE VENDA SET NRCUPOMFIS = '88', NRMESA = '12', IDTPAMBNFCE = '2', "
             "DTEMISSAONFCE = '2026-05-04 10:00:00' WHERE NRSEQVENDA = '0000000007'");
        // Two composition rows under the same item, P1 with quantity 2 and P2 with 1; the
        // composition lookup is expected to return only P1's.
        exec("INSERT INTO ITEMVENDAEST (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUITVEND, NRSEQITVENDEST, CDPRODUTO, "
             "QTITVENDAEST) VALUES ('01', '001', '0000000007', '001', '1', 'P1', 2), "
             "('01', '001', '0000000007', '001', '2', 'P2', 1)");
        // The branch emits with its 'E' address, which lies in SP, while its state registration is
        // in RJ; PARAVEND's environment '2' is the one webService registers, and store L1 requires
        // a cancellation note.
        for (const char *sql : {
                 "INSERT INTO FILIAL (CDFILIAL, NMFILIAL, IDENDEMISFIL, SGESTADOINSCEST) VALUES ('01', 'Central', 'E', 'RJ')",
                 "INSERT INTO ENDEFILI (CDFILIAL, NRSEQENDEFILI, IDTPENDEFILI, SGESTADO) VALUES ('01', '1', 'E', 'SP')",
                 "INSERT INTO ESTADO (CDPAIS, SGESTADO, CDESTADOIBGE, HRDIFUTCFUSO) VALUES ('BR', 'SP', '35', '-03:00'), "
                 "('BR', 'RJ', '33', '-03:00')",
                 "INSERT INTO PARAVEND (CDFILIAL, IDAMBTRABNFCE, CDURLWSNFC, IDDTEMISCANC) VALUES ('01', '2', 'https://nfce', 'E')",
                 "INSERT INTO LOJA (CDFILIAL, CDLOJA, IDOBRIGAOBSCAN) VALUES ('01', 'L1', 'S')"})
            exec(sql);
    }
    // Registers the event web service of `state` in environment '2', the environment PARAVEND
    // names, so getVendaCanNFCe can find a service for that state.
    void webService(const char *state)
    {
        exec(QStringLiteral("INSERT INTO WEBSERVICE (SGESTADO, IDAMBIENTE, IDSERVICO, WSEVENTONFC) VALUES ('%1', '2', "
                            "'NFC', 'https://evento')")
                 .arg(QLatin1String(state)));
    }
};

// Only the products whose store row prints a cancellation ticket are listed.
TEST_P(CancelLookups, CancelledItemListsHoldOnlyProductsThatPrintACancellationTicket)
{
    // The sale is found both by its coupon number and by the number it was saved with; either way
    // only P1, printed at 'COZ', is listed, with table 12.
    for (const char *number : {"88", "000000990"}) {
        const Variant items = getItemsCancelados("01", "001", number);
        ASSERT_TRUE(items.isPacket()) << describe(items).toStdString();
        ASSERT_EQ(items.packet().rows.size(), 1) << number;
        EXPECT_EQ(items.packet().value(0, "CDPRODUTO"), Variant("P1"));
        EXPECT_EQ(items.packet().value(0, "CDPORIMPPROD"), Variant("COZ"));
        EXPECT_EQ(items.packet().value(0, "NRMESA"), Variant("12"));
    }
    const Variant composition = getItemsCanceladosEst("01", "001", "88");
    ASSERT_EQ(composition.packet().rows.size(), 1);
    // The quantity comes from P1's composition row, which holds 2.
    EXPECT_EQ(composition.packet().value(0, "QTPRODCOMVEN").toDouble(), 2.0);
    // The composition list matches the coupon number only.
    EXPECT_TRUE(getItemsCanceladosEst("01", "001", "000000990").packet().isEmpty());
    // The same coupon number at another desk matches nothing.
    EXPECT_TRUE(getItemsCancelados("01", "002", "88").packet().isEmpty());
}

TEST_P(CancelLookups, NfceToCancelCarriesItsStateWebServiceAndThirtyMinuteLimit)
{
    // Without a web service of the state and environment there is nothing to cancel with.
    EXPECT_TRUE(getVendaCanNFCe("01", "001", "000000990", opening).packet().isEmpty());
    webService("SP");
    const Variant sale = getVendaCanNFCe("01", "001", "000000990", opening);
    ASSERT_TRUE(sale.isPacket()) << describe(sale).toStdString();
    ASSERT_EQ(sale.packet().rows.size(), 2);
    EXPECT_EQ(sale.packet().value(0, "CDESTADOIBGE"), Variant("35"));
    EXPECT_EQ(sale.packet().value(0, "WSEVENTONFC"), Variant("https://evento"));
    // Emission at 10:00 plus thirty minutes gives 10:30.
    EXPECT_EQ(sale.packet().value(0, "DTLIMITECANC"), Variant(QDateTime(QDate(2026, 5, 4), QTime(10, 30))));
    // A branch that emits with its state registration's address takes that state.
    exec("UPDATE FILIAL SET IDENDEMISFIL = 'I'");
    // With emission by registration address the state is RJ, which has no web service yet, so
    // nothing is returned until RJ's is added.
    EXPECT_TRUE(getVendaCanNFCe("01", "001", "000000990", opening).packet().isEmpty());
    webService("RJ");
    EXPECT_EQ(getVendaCanNFCe("01", "001", "000000990", opening).packet().value(0, "CDESTADOIBGE"), Variant("33"));
    // Another opening of the desk is another sale.
    EXPECT_TRUE(getVendaCanNFCe("01", "001", "000000990", opening.addDays(-1)).packet().isEmpty());
}

// Each switch comes back as its stored text, and a store or branch without a row gives an empty
// text rather than a failure.
TEST_P(CancelLookups, CancellationSwitchesAreTextsAndEmptyWithoutARow)
{
    EXPECT_EQ(getObrigaObsCan("01", "L1"), Variant("S"));
    EXPECT_EQ(getObrigaObsCan("01", "L9"), Variant(""));
    EXPECT_EQ(getIDDTEMISCANC("01"), Variant("E"));
    EXPECT_EQ(getIDDTEMISCANC("02"), Variant(""));
}

// The card charges of a sale are its movements the card program took (an NSU and the program's
// control number), in payment order; its cash movement has none, a payment made in the
// customer's app carries its NSU but no control number, and another sale's charge is not its.
TEST_P(CancelLookups, CardChargesOfASaleAreItsMovementsTheCardProgramTook)
{
    exec("INSERT INTO MOVCAIXA (CDFILIAL, CDCAIXA, NRSEQVENDA, NRSEQUMOVI, CDNSUHOSTTEF, NRCONTROLTEF, VRMOVIVEND) VALUES "
         "('01', '001', '0000000007', '3', '000124', '000124', 2.40), "
         "('01', '001', '0000000007', '2', '000123', '000123', 12.50), "
         "('01', '001', '0000000007', '4', '884411', NULL, 5.00), ('01', '001', '0000000007', '5', NULL, NULL, 1.00), "
         "('01', '001', '0000000008', '1', '000125', '000125', 9.00)");
    const Variant charges = getCartoesVenda("01", "001", "0000000007");
    ASSERT_TRUE(charges.isPacket()) << describe(charges).toStdString();
    ASSERT_EQ(charges.packet().rows.size(), 2);
    // Movement 2 comes first although it was inserted after movement 3, so the charges are ordered
    // by movement number.
    EXPECT_EQ(charges.packet().value(0, "CDNSUHOSTTEF"), Variant("000123"));
    EXPECT_EQ(charges.packet().value(0, "VRMOVIVEND").toDouble(), 12.50);
    EXPECT_EQ(charges.packet().value(1, "CDNSUHOSTTEF"), Variant("000124"));
    EXPECT_TRUE(getCartoesVenda("01", "002", "0000000007").packet().isEmpty());
}

TEST_P(CancelLookups, BaseFailuresAreAnsweredAsFailures)
{
    // Each table a lookup reads is renamed away so its query fails, then renamed back so the next
    // lookups and the teardown see the schema whole.
    exec("ALTER TABLE PRODLOJA RENAME TO PRODLOJA_FORA");
    EXPECT_TRUE(getItemsCancelados("01", "001", "88").isFailure());
    EXPECT_TRUE(getItemsCanceladosEst("01", "001", "88").isFailure());
    exec("ALTER TABLE PRODLOJA_FORA RENAME TO PRODLOJA");
    exec("ALTER TABLE LOJA RENAME TO LOJA_FORA");
    EXPECT_TRUE(getObrigaObsCan("01", "L1").isFailure());
    exec("ALTER TABLE LOJA_FORA RENAME TO LOJA");
    exec("ALTER TABLE PARAVEND RENAME TO PARAVEND_FORA");
    EXPECT_TRUE(getIDDTEMISCANC("01").isFailure());
    // The NFC-e lookup reads PARAVEND too, so it fails with the same rename.
    EXPECT_TRUE(getVendaCanNFCe("01", "001", "000000990", opening).isFailure());
    exec("ALTER TABLE PARAVEND_FORA RENAME TO PARAVEND");
    exec("ALTER TABLE MOVCAIXA RENAME TO MOVCAIXA_FORA");
    EXPECT_TRUE(getCartoesVenda("01", "001", "0000000007").isFailure());
    exec("ALTER TABLE MOVCAIXA_FORA RENAME TO MOVCAIXA");
}

VENDACONS_DATABASE_KINDS(CancelLookups);

} // namespace
