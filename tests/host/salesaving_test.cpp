#include "hostbasefixture.h"

#include <host/partners/authorities.h>
#include <host/partners/documentcancel.h>
#include <host/partners/documentledger.h>
#include <host/devices/fiscalprinter.h>
#include <host/documents/receiptcancel.h>
#include <host/ground/hostdatabase.h>
#include <host/site/hostschema.h>
#include <host/site/salesaving.h>
#include <server/srv_consumers.h>
#include <server/srv_consumers_posting.h>

#include <support/databasefixture.h>
#include <support/sessioncut.h>

#include <outside/qub_proximocodigo.h>
#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/clock.h>
#include <runtime/money.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <functional>

namespace {

const QDateTime opening(QDate(2024, 3, 5), QTime(6, 0));

void define(ClientDataSet &dataset, const QList<FieldDef> &fields)
{
    for (const FieldDef &field : fields)
        dataset.FieldDefs().Add(field.name, field.type, field.size);
    dataset.CreateDataSet();
}

// The thirteen datasets of a counter sale: three items, two payments, one cancelled line.
struct SaleRows
{
    ClientDataSet venda{"cdsVenda"}, movCaixa{"cdsMovCaixa"}, vendaCancelada{"cdsVendaCancelada"},
        familias{"cdsFamiliaSaldo"}, emprestimos{"cdsEmprestimoFam"}, promoComb{"cdsItPromoComb"},
        devolucao{"cdsDevolucao"}, vazio{"cdsVazio"}, obs{"cdsObsItens"}, obsEst{"cdsObsItensEst"},
        cancelados{"cdsItensCancelados"}, fidelidade{"cdsExtConsFid"}, promoComanda{"cdsPromoComanda"};

    SaleRows()
    {
        const FieldType S = FieldType::String, D = FieldType::Double;
        define(venda, {{"CDFILIAL", S, 4}, {"CDLOJA", S, 10}, {"CDPRODUTO", S, 10}, {"NMPRODUTO", S, 50},
                       {"QTPRODCOMVEN", D}, {"VRPRECCOMVEN", D}, {"VRDESCCOMVEN", D}, {"NRSEQ", S, 3},
                       {"CDIMPOSTO", S, 2}, {"VRPEALIMPFIS", S, 100}, {"IDTPIMPOSFIS", S, 1}, {"CDCLIENTE", S, 21},
                       {"CDCONSUMIDOR", S, 21}, {"CDOPERADOR", S, 12}, {"NRINSCRCONS", S, 20},
                       {"VRACRCOMVEN", D}, {"ACRESITEM", D}, {"VRDESCOMANDA", D}});
        define(movCaixa, {{"CDTIPORECE", S, 3}, {"NMTIPORECE", S, 40}, {"IDTIPORECE", S, 2}, {"IDTIPOMOVIVE", S, 1},
                          {"VRMOVIVEND", D}, {"VRTROCO", D}});
        define(vendaCancelada, {{"CDPRODUTO", S, 10}, {"NMPRODUTO", S, 50}, {"QTPRODCOMVEN", D}, {"VRPRECCOMVEN", D},
                                {"CDOPERCANC", S, 12}});
        for (ClientDataSet *empty : {&familias, &emprestimos, &promoComb, &devolucao, &vazio, &obs, &obsEst, &cancelados,
                                     &fidelidade, &promoComanda})
            define(*empty, {{"X", S, 1}});
        item("01001", "Prato feito", 1, 22.90, 0, "001");
        item("09002", "Refrigerante lata", 2, 6.50, 0.50, "002");
        item("05001", "Buffet por quilo", 0.452, 59.90, 0, "003");
        payment("001", "Dinheiro", "1", 40.00, 4.93);
        payment("002", "Cartão de crédito", "2", 13.54, 0);
        vendaCancelada.Append();
        vendaCancelada.FieldByName("CDPRODUTO").SetAsString("07001");
        vendaCancelada.FieldByName("NMPRODUTO").SetAsString("Pudim");
        vendaCancelada.FieldByName("QTPRODCOMVEN").SetAsFloat(1);
        vendaCancelada.FieldByName("VRPRECCOMVEN").SetAsFloat(7.5);
        vendaCancelada.Post();
    }

    void item(const QString &code, const QString &name, double quantity, double price, double discount, const QString &seq)
    {
        venda.Append();
        venda.FieldByName("CDFILIAL").SetAsString("0001");
        venda.FieldByName("CDLOJA").SetAsString("01");
        venda.FieldByName("CDPRODUTO").SetAsString(code);
        venda.FieldByName("NMPRODUTO").SetAsString(name);
        venda.FieldByName("QTPRODCOMVEN").SetAsFloat(quantity);
        venda.FieldByName("VRPRECCOMVEN").SetAsFloat(price);
        venda.FieldByName("VRDESCCOMVEN").SetAsFloat(discount);
        venda.FieldByName("NRSEQ").SetAsString(seq);
        venda.FieldByName("CDIMPOSTO").SetAsString("01");
        venda.FieldByName("VRPEALIMPFIS").SetAsString("3,2");
        venda.FieldByName("CDCLIENTE").SetAsString("000001");
        venda.FieldByName("CDOPERADOR").SetAsString("0001");
        venda.FieldByName("NRINSCRCONS").SetAsString("12345678909");
        venda.Post();
    }

    // The sale becomes one plate with an addition as the sale's lines carry it: VRACRCOMVEN the
    // whole addition of the line, ACRESITEM the item's own part of it again.
    void onePlateWithAddition(double addition, double itemAddition)
    {
        venda.EmptyDataSet();
        item("01001", "Prato feito", 1, 22.90, 0, "001");
        venda.Edit();
        venda.FieldByName("VRACRCOMVEN").SetAsFloat(addition);
        venda.FieldByName("ACRESITEM").SetAsFloat(itemAddition);
        venda.Post();
        movCaixa.EmptyDataSet();
        payment("001", "Dinheiro", "1", Money::Trunc2(22.90 + addition), 0);
    }

    // The sale becomes one plate of 22,90 less a sale-wide discount (a cashback, loyalty
    // points), which rides on the line as VRDESCOMANDA; the customer pays the rest in cash.
    void onePlateLessTheSalesDiscount(double discount)
    {
        venda.EmptyDataSet();
        item("01001", "Prato feito", 1, 22.90, 0, "001");
        venda.Edit();
        venda.FieldByName("VRDESCOMANDA").SetAsFloat(discount);
        venda.Post();
        movCaixa.EmptyDataSet();
        payment("001", "Dinheiro", "1", Money::Trunc2(22.90 - discount), 0);
    }

    // The lunch of badge 1001 (plate 20,61, cola 6,50, snack 7,50) less a cashback of 25,00 that
    // every line carries whole as VRDESCOMANDA; paid 9,61 in cash.
    void lunchLessACashback()
    {
        venda.EmptyDataSet();
        item("01001", "Prato feito", 1, 20.61, 0, "001");
        item("07003", "Refrigerante cola", 1, 6.50, 0, "002");
        item("06001", "Coxinha", 1, 7.50, 0, "003");
        for (venda.First(); !venda.Eof(); venda.Next()) {
            venda.Edit();
            venda.FieldByName("VRDESCOMANDA").SetAsFloat(25.00);
            venda.Post();
        }
        movCaixa.EmptyDataSet();
        payment("001", "Dinheiro", "1", 9.61, 0);
    }

    void payment(const QString &code, const QString &name, const QString &kind, double value, double change)
    {
        movCaixa.Append();
        movCaixa.FieldByName("CDTIPORECE").SetAsString(code);
        movCaixa.FieldByName("NMTIPORECE").SetAsString(name);
        movCaixa.FieldByName("IDTIPORECE").SetAsString(kind);
        movCaixa.FieldByName("IDTIPOMOVIVE").SetAsString("E");
        movCaixa.FieldByName("VRMOVIVEND").SetAsFloat(value);
        movCaixa.FieldByName("VRTROCO").SetAsFloat(change);
        movCaixa.Post();
    }

    ClosingDatasets closing()
    {
        return {venda, movCaixa, vendaCancelada, familias, emprestimos, promoComb, devolucao,
                vazio, obs, obsEst, cancelados, fidelidade, promoComanda};
    }
};

ClosingHeader counterHeader(const QString &documentKind)
{
    ClosingHeader header;
    header.cdCaixa = "001";
    header.dtAberCaix = opening;
    header.cdEmpresa = "01";
    header.documentNumber = "000321";
    header.cdFilial = "0001";
    header.cdLoja = "01";
    header.stRecebAux9 = "000321";
    header.stRecebAux20 = documentKind;
    header.stRecebAux24 = "1";
    header.idAmbTrabNfce = "2";
    header.sgEstadoFili = "SP";
    header.stSenhaPedido = "00042";
    header.doVrImpostoAprox = 1.77;
    return header;
}

class SaleSavingTest : public HostBaseTest
{
protected:
    void TearDown() override
    {
        SaleSaving::setFailurePoint({});
        HostBaseTest::TearDown();
    }

    ClosingAnswer save(SaleRows &rows, const QString &documentKind = "E")
    {
        ClosingDatasets datasets = rows.closing();
        return SaleSaving::SetConcluiFechamento(counterHeader(documentKind), datasets);
    }
    qint64 count(const QString &table)
    {
        return rows("SELECT COUNT(*) FROM " + table).first().first().toLongLong();
    }
    void authority(const QString &line)
    {
        QDir().mkpath(base().siteFolder() + "/Dados");
        QFile file(base().siteFolder() + "/Dados/Autoridade.txt");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(line.toUtf8());
    }
    // The record of `sale` cancelled before it was ever stored.
    static CancelledSaleRecord neverStored(SaleRows &sale)
    {
        CancelledSaleRecord record;
        record.cdsVenda = sale.venda.Data();
        record.cdsVendaCancelada = sale.vendaCancelada.Data();
        record.cdCaixa = "001";
        record.documentNumber = "000322";
        return record;
    }
    QStringList documentsOfTheDay()
    {
        return QDir(Authorities::dayFolder("0001", "001", QDate(2024, 3, 5))).entryList(QDir::Files);
    }
};

TEST_P(SaleSavingTest, SavedSaleReadsBackWithItsItemsTotalsAndPayments)
{
    SaleRows sale;
    const ClosingAnswer answer = save(sale);
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    const QString key = answer.savedSaleKey.toString();
    EXPECT_EQ(key.size(), 10);

    const auto header = rows("SELECT IDSITUVENDA, VRTOTVENDA, NRVENDAEXT, CDSENHAPED, NRINSCRCONS, DTABERTUR, "
                             "VRIMPOSTOAPROX FROM VENDA WHERE NRSEQVENDA = :P_K",
                             {{"P_K", key}});
    ASSERT_EQ(header.size(), 1);
    EXPECT_EQ(header[0][0].toString(), "O");
    EXPECT_DOUBLE_EQ(header[0][1].toDouble(), 22.90 + 12.50 + 27.07); // 0,452 x 59,90 truncated
    EXPECT_EQ(header[0][2].toString(), "000321");
    EXPECT_EQ(header[0][3].toString(), "00042");
    EXPECT_EQ(header[0][4].toString(), "12345678909");
    EXPECT_EQ(HostDatabase::dateTimeOf(header[0][5]), opening);
    EXPECT_DOUBLE_EQ(header[0][6].toDouble(), 1.77);

    const auto items = rows("SELECT NRSEQUITVEND, CDPRODUTO, QTPRODCOMVEN, VRPRECCOMVEN, VRDESCCOMVEN, CDIMPOSTO, "
                            "VRPEALIMPFIS FROM ITEMVENDA WHERE NRSEQVENDA = :P_K ORDER BY NRSEQUITVEND",
                            {{"P_K", key}});
    ASSERT_EQ(items.size(), 3);
    EXPECT_EQ(items[1][1].toString(), "09002");
    EXPECT_DOUBLE_EQ(items[1][2].toDouble(), 2);
    EXPECT_DOUBLE_EQ(items[1][3].toDouble(), 6.50);
    EXPECT_DOUBLE_EQ(items[1][4].toDouble(), 0.50);
    EXPECT_DOUBLE_EQ(items[2][2].toDouble(), 0.452);
    EXPECT_EQ(items[0][5].toString(), "01");
    EXPECT_DOUBLE_EQ(items[0][6].toDouble(), 3.2);

    const auto payments = rows("SELECT CDTIPORECE, VRMOVIVEND, VRTROCO, IDTIPOMOVIVE FROM MOVCAIXA "
                               "WHERE NRSEQVENDA = :P_K ORDER BY NRSEQUMOVI",
                               {{"P_K", key}});
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(payments[0][0].toString(), "001");
    EXPECT_DOUBLE_EQ(payments[0][1].toDouble(), 40.00);
    EXPECT_DOUBLE_EQ(payments[0][2].toDouble(), 4.93);
    EXPECT_DOUBLE_EQ(payments[1][1].toDouble(), 13.54);
    EXPECT_EQ(payments[1][3].toString(), "E");

    EXPECT_EQ(count("ITVENDACAN"), 1);
}

TEST_P(SaleSavingTest, FailureAfterTheSecondItemLeavesNoTrace)
{
    SaleSaving::setFailurePoint([](const QString &step) { return step == "ITEMVENDA 2" ? QString("falha simulada") : QString(); });
    SaleRows sale;
    const ClosingAnswer answer = save(sale);
    EXPECT_EQ(answer.failure, "falha simulada");
    EXPECT_TRUE(answer.savedSaleKey.isFailure());
    for (const char *table : {"VENDA", "ITEMVENDA", "MOVCAIXA", "ITVENDACAN"})
        EXPECT_EQ(count(table), 0) << table;
}

// A base that is up and refuses a row: the failure says which row in words, with the base's
// reason, and leaves the base's address and the statement's name to the log. The rows of a table
// go to the base together; the one named is still the one the base refused.
TEST_P(SaleSavingTest, ARowTheBaseRefusesIsToldInWordsWithoutAddressOrStatementName)
{
    const struct
    {
        const char *name;
        const char *rule; // a unique index that the row named breaks
        const char *told;
    } refusals[] = {
        {"the second item", "ON ITEMVENDA (CDFILIAL)", "o item 2 da venda"},
        {"the third item", "ON ITEMVENDA (CDFILIAL) WHERE NRSEQUITVEND <> '001'", "o item 3 da venda"},
        {"the second payment", "ON MOVCAIXA (CDFILIAL)", "o pagamento 2 da venda"},
    };
    for (const auto &refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        exec(QStringLiteral("CREATE UNIQUE INDEX test_recusa ") + refusal.rule);
        SaleRows sale;
        const ClosingAnswer answer = save(sale);
        const QString told = QStringLiteral("O banco de dados recusou gravar %1 (motivo informado pelo banco: ")
                                 .arg(QString::fromUtf8(refusal.told));
        EXPECT_TRUE(answer.failure.startsWith(told)) << answer.failure.toStdString();
        for (const QString &technical : {QStringLiteral("hostGrava"), QStringLiteral("abrir a base"), base().siteFolder(),
                                         QStringLiteral("SQLITE"), QStringLiteral("POSTGRESQL")})
            EXPECT_FALSE(answer.failure.contains(technical)) << answer.failure.toStdString();
        EXPECT_EQ(count("VENDA"), 0);
        exec("DROP INDEX test_recusa");
    }
}

// A text longer than its column holds reaching a base that keeps the width: the cashier is told
// which field it is, its length and what the base keeps, and nothing is stored. SQLite keeps any
// length, so there a trigger refuses as PostgreSQL's column does.
TEST_P(SaleSavingTest, ATextTheBaseRefusesForItsSizeIsToldWithItsFieldNamed)
{
    if (kind() == DatabaseKind::SQLite)
        exec("CREATE TRIGGER test_largura BEFORE INSERT ON VENDA WHEN length(NEW.DSENDEVENDA) > 60 "
             "BEGIN SELECT RAISE(ABORT, 'value too long for type character varying(60)'); END");
    SaleRows sale;
    ClosingDatasets datasets = sale.closing();
    ClosingHeader header = counterHeader("E");
    header.stEnderecoNota = QString(90, QLatin1Char('R'));
    const ClosingAnswer answer = SaleSaving::SetConcluiFechamento(header, datasets);
    EXPECT_TRUE(answer.failure.startsWith(QStringLiteral(
        "O banco de dados recusou gravar o registro da venda: o endereço do comprador (DSENDEVENDA) tem 90 "
        "caracteres, e o banco guarda até 60 (motivo informado pelo banco: ")))
        << answer.failure.toStdString();
    EXPECT_EQ(count("VENDA"), 0);
}

// On a fiscal-printer desk the receipt ends once the sale is stored; a sale that was not
// stored leaves it open for the settlement to cancel.
TEST_P(SaleSavingTest, ReceiptEndsOnlyWhenTheSaleIsStored)
{
    FiscalPrinter &printer = FiscalPrinter::forSite();
    ASSERT_TRUE(printer.AbreCupom({}).ok);
    ItemSaleRequest item;
    item.itemCode = "01001";
    item.description = "PRATO";
    item.quantity = 1;
    item.price = 62.47;
    ASSERT_TRUE(printer.VendaItem(item).ok);
    ClosingHeader header = counterHeader("E");
    header.nrSerieImp = FiscalPrinter::defaultSerial();

    SaleSaving::setFailurePoint([](const QString &step) { return step == "MOVCAIXA 1" ? QString("falha simulada") : QString(); });
    SaleRows failed;
    ClosingDatasets failedSets = failed.closing();
    EXPECT_FALSE(SaleSaving::SetConcluiFechamento(header, failedSets).failure.isEmpty());
    EXPECT_TRUE(printer.receiptOpen());

    SaleSaving::setFailurePoint({});
    SaleRows stored;
    ClosingDatasets storedSets = stored.closing();
    ASSERT_TRUE(SaleSaving::SetConcluiFechamento(header, storedSets).failure.isEmpty());
    EXPECT_FALSE(printer.receiptOpen());
    EXPECT_DOUBLE_EQ(printer.grandTotal(), 62.47);
    QFile tape(printer.tapePath(Clock::now().date()));
    ASSERT_TRUE(tape.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(tape.readAll());
    EXPECT_TRUE(text.contains("Cartão de crédito")) << text.toStdString(); // the stored payments
    EXPECT_TRUE(text.contains("CUPOM FISCAL FECHADO  COO: 000001")) << text.toStdString();
}

// A road whose payment screen did not reach the printer: the save closes the receipt with the
// stored payments, and the sale's own discount comes off its subtotal as it came off the sale,
// so the tape's total, the grand total and the base hold what was paid.
TEST_P(SaleSavingTest, AReceiptTheSaveClosesTakesTheSalesOwnDiscountOff)
{
    FiscalPrinter &printer = FiscalPrinter::forSite();
    ASSERT_TRUE(printer.AbreCupom({}).ok);
    ItemSaleRequest item;
    item.itemCode = "01001";
    item.description = "PRATO";
    item.quantity = 1;
    item.price = 22.90;
    ASSERT_TRUE(printer.VendaItem(item).ok);
    ClosingHeader header = counterHeader("E");
    header.nrSerieImp = FiscalPrinter::defaultSerial();
    SaleRows sale;
    sale.onePlateLessTheSalesDiscount(2.90);
    ClosingDatasets datasets = sale.closing();

    const ClosingAnswer answer = SaleSaving::SetConcluiFechamento(header, datasets);

    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    EXPECT_DOUBLE_EQ(rows("SELECT VRTOTVENDA FROM VENDA").first().first().toDouble(), 20.00);
    EXPECT_FALSE(printer.receiptOpen());
    EXPECT_DOUBLE_EQ(printer.grandTotal(), 20.00);
    QFile tape(printer.tapePath(Clock::now().date()));
    ASSERT_TRUE(tape.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(tape.readAll());
    EXPECT_TRUE(text.contains(QRegularExpression("^DESCONTO R\\$ +-2,90$", QRegularExpression::MultilineOption)))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QRegularExpression("^TOTAL R\\$ +20,00$", QRegularExpression::MultilineOption)))
        << text.toStdString();
}

// The sale's own discount is kept on the lines it is spread over (each by its value, the cents
// on the last: 14,88 + 4,69 + 5,43 = 25,00), so the stored lines make the stored total, and the
// NFC-e and the CF-e give each item that discount, their total group the sum.
TEST_P(SaleSavingTest, TheSalesOwnDiscountIsKeptOnItsLinesAndOnEveryItemOfItsDocuments)
{
    SaleRows nfceSale;
    nfceSale.lunchLessACashback();
    const ClosingAnswer nfce = save(nfceSale, "N");
    ASSERT_TRUE(nfce.failure.isEmpty()) << nfce.failure.toStdString();
    const auto lines = rows("SELECT VRRATDESCVEN FROM ITEMVENDA WHERE NRSEQVENDA = :P_K ORDER BY NRSEQUITVEND",
                            {{"P_K", nfce.savedSaleKey.toString()}});
    ASSERT_EQ(lines.size(), 3);
    EXPECT_DOUBLE_EQ(lines[0][0].toDouble(), 14.88);
    EXPECT_DOUBLE_EQ(lines[1][0].toDouble(), 4.69);
    EXPECT_DOUBLE_EQ(lines[2][0].toDouble(), 5.43);
    EXPECT_DOUBLE_EQ(rows("SELECT VRTOTVENDA FROM VENDA WHERE NRSEQVENDA = :P_K", {{"P_K", nfce.savedSaleKey.toString()}})[0][0]
                         .toDouble(),
                     9.61);
    QFile kept(Authorities::dayFolder("0001", "001", QDate(2024, 3, 5)) + nfce.nfceText1 + "-nfce.xml");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QString nfceXml = QString::fromUtf8(kept.readAll());
    const QStringList items{QStringLiteral("<vProd>20.61</vProd><vDesc>14.88</vDesc>"),
                            QStringLiteral("<vProd>6.50</vProd><vDesc>4.69</vDesc>"),
                            QStringLiteral("<vProd>7.50</vProd><vDesc>5.43</vDesc>")};
    const QString total = QStringLiteral("<total><vProd>34.61</vProd><vDesc>25.00</vDesc><vNF>9.61</vNF></total>");
    for (const QString &item : items)
        EXPECT_TRUE(nfceXml.contains(item)) << item.toStdString() << "\n" << nfceXml.toStdString();
    EXPECT_TRUE(nfceXml.contains(total)) << nfceXml.toStdString();

    // The CF-e is made from the stored sale: its items take the shares the lines keep.
    SaleRows satSale;
    satSale.lunchLessACashback();
    const QString key = save(satSale, "S").savedSaleKey.toString();
    const SatAnswer sat = Authorities::SATOnline({"0001", "001", key, "N", "", "", "", "0,50"});
    ASSERT_TRUE(sat.accepted);
    const QString cfe = sat.answer.value("arqxmlnfce");
    for (const QString &item : items)
        EXPECT_TRUE(cfe.contains(item)) << item.toStdString() << "\n" << cfe.toStdString();
    EXPECT_TRUE(cfe.contains(QStringLiteral("<total><vProd>34.61</vProd><vDesc>25.00</vDesc><vCFe>9.61</vCFe>")))
        << cfe.toStdString();
}

TEST_P(SaleSavingTest, EachSaleGetsItsOwnKey)
{
    SaleRows first, second;
    const QString a = save(first).savedSaleKey.toString();
    const QString b = save(second).savedSaleKey.toString();
    EXPECT_NE(a, b);
    EXPECT_EQ(count("VENDA"), 2);
}

TEST_P(SaleSavingTest, SaleWithoutItemsIsRefused)
{
    SaleRows sale;
    sale.venda.EmptyDataSet();
    EXPECT_FALSE(save(sale).failure.isEmpty());
    EXPECT_EQ(count("VENDA"), 0);
}

TEST_P(SaleSavingTest, AuthorisedNfceIsKeptInTheDaysFolder)
{
    SaleRows sale;
    const ClosingAnswer answer = save(sale, "N");
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    EXPECT_EQ(answer.nfceStatus, "AUTORIZADA");
    EXPECT_EQ(answer.nfceText1.size(), 44);
    EXPECT_EQ(documentsOfTheDay(), QStringList{answer.nfceText1 + "-nfce.xml"});
    const auto stored = rows("SELECT NRNOTAFISCALCE, NRACESSONFCE, IDSTATUSNFCE FROM VENDA");
    EXPECT_EQ(stored[0][0].toString(), "000321");
    EXPECT_EQ(stored[0][1].toString(), answer.nfceText1);
    EXPECT_EQ(stored[0][2].toString(), "A");
}

TEST_P(SaleSavingTest, RefusedNfceSavesNothing)
{
    authority("NFCE=RECUSA");
    SaleRows sale;
    const ClosingAnswer answer = save(sale, "N");
    EXPECT_TRUE(answer.failure.contains("recusada"));
    EXPECT_EQ(answer.nfceStatus, "REJEITADA"); // the settlement names the authority's refusal
    EXPECT_EQ(count("VENDA"), 0);
    EXPECT_TRUE(documentsOfTheDay().isEmpty());
}

// The number the till drew for the sale (000321 of series 1, environment 2) waits for voiding
// until a stored sale uses it; another number drawn for a sale that was not stored keeps waiting.
class NfceNumberFiling : public SaleSavingTest
{
protected:
    void SetUp() override
    {
        SaleSavingTest::SetUp();
        file("000321");
        file("000320");
    }
    void file(const QString &number)
    {
        exec("INSERT INTO INUTILIZANFCE (CDFILIAL, CDCAIXA, NRNOTAFISCALCE, DTENTRVENDA, CDSERIENFCE, IDTPAMBNFCE, "
             "IDSTATUSNFCE, NRINSJURFILI) VALUES ('0001', '001', :N, :D, '1', '2', 'P', '12345678000199')",
             {{"N", number}, {"D", opening}});
    }
    QStringList pending()
    {
        QStringList numbers;
        for (const auto &row : rows("SELECT NRNOTAFISCALCE FROM INUTILIZANFCE WHERE IDSTATUSNFCE = 'P' "
                                    "ORDER BY NRNOTAFISCALCE"))
            numbers << row[0].toString();
        return numbers;
    }
};

TEST_P(NfceNumberFiling, AStoredNfceSaleTakesItsNumberOffTheNumbersAwaitingVoiding)
{
    SaleRows sale;
    const ClosingAnswer answer = save(sale, "N");
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    EXPECT_EQ(rows("SELECT NRNOTAFISCALCE FROM VENDA")[0][0].toString(), "000321");
    EXPECT_EQ(pending(), QStringList{"000320"});
}

// A sale never stored was never issued: its record files its number for voiding when the
// filing made as the number was drawn is missing, and never files it twice.
TEST_P(NfceNumberFiling, AnNfceSaleNeverStoredHasItsNumberFiledWithItsRecord)
{
    exec("INSERT INTO FILIAL (CDFILIAL, NRINSJURFILI) VALUES ('0001', '12345678000199')");
    SaleRows sale;
    CancelledSaleRecord record = neverStored(sale); // NFC-e 000322, never filed
    record.stRecebAux20 = "N";
    record.nfceNumberDrawn = true;
    record.cdSerieNfce = "1";
    record.idTpAmbNfce = "2";
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());
    EXPECT_EQ(pending(), QStringList({"000320", "000321", "000322"}));
    const auto filed = rows("SELECT CDCAIXA, CDSERIENFCE, IDTPAMBNFCE, NRINSJURFILI FROM INUTILIZANFCE "
                            "WHERE NRNOTAFISCALCE = '000322'");
    ASSERT_EQ(filed.size(), 1);
    EXPECT_EQ(filed[0][0].toString() + filed[0][1].toString() + filed[0][2].toString() + "|" + filed[0][3].toString(),
              "00112|12345678000199");
    record.documentNumber = "000321"; // filed as it was drawn
    SaleRows again;
    record.cdsVenda = again.venda.Data();
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());
    EXPECT_EQ(pending(), QStringList({"000320", "000321", "000322"}));
}

// The record of an open sale given up carries a voucher's non-fiscal number: it is no NFC-e number.
TEST_P(NfceNumberFiling, ACancellationRecordOfAVoucherNumberFilesNothing)
{
    SaleRows sale;
    CancelledSaleRecord record = neverStored(sale);
    record.stRecebAux20 = "N";
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());
    EXPECT_EQ(pending(), QStringList({"000320", "000321"}));
}

// A number left in hand from a sale that issued it is not filed by a later cancellation record.
TEST_P(NfceNumberFiling, ACancellationRecordDoesNotFileANumberAStoredSaleIssued)
{
    SaleRows stored;
    ASSERT_TRUE(save(stored, "N").failure.isEmpty());
    SaleRows sale;
    CancelledSaleRecord record = neverStored(sale);
    record.documentNumber = "000321";
    record.stRecebAux20 = "N";
    record.nfceNumberDrawn = true;
    record.cdSerieNfce = "1";
    record.idTpAmbNfce = "2";
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());
    EXPECT_EQ(pending(), QStringList{"000320"});
}

// Issued in contingency, the number is used all the same: voiding it would clash with the document.
TEST_P(NfceNumberFiling, ASaleStoredInContingencyTakesItsNumberOffToo)
{
    authority("NFCE=TEMPO");
    SaleRows sale;
    ASSERT_EQ(save(sale, "N").nfceStatus, "CONTIGENCIA_SP");
    EXPECT_EQ(pending(), QStringList{"000320"});
}

TEST_P(NfceNumberFiling, AnNfceSaleTheBaseRefusesLeavesItsNumberAwaitingVoiding)
{
    exec("CREATE UNIQUE INDEX test_um_item_por_filial ON ITEMVENDA (CDFILIAL)");
    SaleRows sale;
    EXPECT_FALSE(save(sale, "N").failure.isEmpty());
    EXPECT_EQ(count("VENDA"), 0);
    EXPECT_EQ(pending(), QStringList({"000320", "000321"}));
}

TEST_P(NfceNumberFiling, AnNfceTheAuthorityRefusesLeavesItsNumberAwaitingVoiding)
{
    authority("NFCE=RECUSA");
    SaleRows sale;
    EXPECT_EQ(save(sale, "N").nfceStatus, "REJEITADA");
    EXPECT_EQ(pending(), QStringList({"000320", "000321"}));
}

// The number leaves the filing with the sale's rows or not at all.
TEST_P(NfceNumberFiling, ASaveRefusedAtTheFilingStoresNothingAndLeavesTheNumberAwaitingVoiding)
{
    SaleSaving::setFailurePoint([](const QString &step) { return step == "INUTILIZANFCE" ? QString("falha simulada") : QString(); });
    SaleRows sale;
    EXPECT_EQ(save(sale, "N").failure, "falha simulada");
    EXPECT_EQ(count("VENDA"), 0);
    EXPECT_EQ(pending(), QStringList({"000320", "000321"}));
}

// A save that fails after the authority authorised its NFC-e stores nothing, and the NFC-e does
// not stand for it: it is cancelled at the authority; the record of
// the sale never stored then takes the number off the numbers awaiting voiding, never files it.
TEST_P(NfceNumberFiling, AnNfceAuthorisedForASaveThatFailedIsCancelledAtTheAuthorityNotVoided)
{
    SaleSaving::setFailurePoint([](const QString &step) { return step == "INUTILIZANFCE" ? QString("falha simulada") : QString(); });
    SaleRows sale;
    const ClosingAnswer answer = save(sale, "N");
    SaleSaving::setFailurePoint({});
    EXPECT_EQ(answer.failure, "falha simulada");
    EXPECT_EQ(count("VENDA"), 0);
    const DocumentLedger::Document document = DocumentLedger::findNfce(QString(), "000321", "1");
    ASSERT_TRUE(document.found);
    EXPECT_EQ(document.state, "CANCELADA");
    // The authorised document stays with its cancellation beside it.
    EXPECT_EQ(documentsOfTheDay(), QStringList({document.key + "-nfce.xml", "NFCeCanc" + document.key + ".xml"}));

    SaleRows again;
    CancelledSaleRecord record = neverStored(again);
    record.documentNumber = "000321";
    record.stRecebAux20 = "N";
    record.nfceNumberDrawn = true;
    record.cdSerieNfce = "1";
    record.idTpAmbNfce = "2";
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());
    EXPECT_EQ(pending(), QStringList{"000320"});
}

// The authority's ledger does not hold the NFC-e 000321, but the till keeps the authority's
// answer, its authorised XML: the number was used, and the record of a sale never stored takes
// it off the numbers awaiting voiding rather than leaving it there.
TEST_P(NfceNumberFiling, AnNfceWhoseAuthorisedXmlTheTillKeepsIsNotLeftAwaitingVoiding)
{
    Authorities::NfceDocument document;
    document.cdFilial = "0001";
    document.cdCaixa = "001";
    document.number = "000321";
    document.series = "1";
    document.environment = "2";
    document.sgEstado = "SP";
    document.total = 22.90;
    document.issuedAt = Clock::now();
    ASSERT_EQ(Authorities::authoriseNfce(document).status, Authorities::NfceResult::Status::Authorised);
    ASSERT_TRUE(QFile::remove(DocumentLedger::file()));
    ASSERT_FALSE(DocumentLedger::findNfce(QString(), "000321", "1").found);

    SaleRows sale;
    CancelledSaleRecord record = neverStored(sale);
    record.documentNumber = "000321";
    record.stRecebAux20 = "N";
    record.nfceNumberDrawn = true;
    record.cdSerieNfce = "1";
    record.idTpAmbNfce = "2";
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());
    EXPECT_EQ(pending(), QStringList{"000320"});
}

// A sale stored with its NFC-e issued in contingency, then recorded cancelled (the settlement
// undoes it): the document is left to the routine that sends contingency documents, which takes
// it to the authority and cancels it there. The sale keeps its key, QR code and "P", the till its
// XML, and the number is used: it is not filed to be voided.
TEST_P(NfceNumberFiling, ASaleInContingencyRecordedCancelledKeepsItsDocumentAndNumber)
{
    authority("NFCE=TEMPO");
    SaleRows sale;
    const ClosingAnswer answer = save(sale, "N");
    ASSERT_EQ(answer.nfceStatus, "CONTIGENCIA_SP");
    ASSERT_EQ(pending(), QStringList{"000320"});
    ASSERT_EQ(documentsOfTheDay(), QStringList{answer.nfceText1 + "-contingencia-nfce.xml"});

    CancelledStatusChange change;
    change.saleKey = answer.savedSaleKey.toString();
    change.cdFilial = "0001";
    change.cdCaixa = "001";
    change.kind = "SAT";
    ASSERT_FALSE(SaleSaving::AlteraVendaCan(change).result.isFailure());

    EXPECT_EQ(pending(), QStringList{"000320"});
    const auto stored =
        rows("SELECT IDSITUVENDA, NRACESSONFCE, NRNOTAFISCALCE, DSQRCODEVENDA, IDSTATUSNFCE FROM VENDA");
    EXPECT_EQ(stored[0][0].toString(), "C");
    EXPECT_EQ(stored[0][1].toString(), answer.nfceText1);
    EXPECT_EQ(stored[0][2].toString(), "000321");
    EXPECT_EQ(stored[0][3].toString(), answer.nfceText2);
    EXPECT_EQ(stored[0][4].toString(), "P");
    EXPECT_EQ(documentsOfTheDay(), QStringList{answer.nfceText1 + "-contingencia-nfce.xml"});
}

// The save of a sale whose NFC-e was issued in contingency failed (or the till stopped before it
// ended): the document stays in the till's folder, and the record of the sale never stored names
// it as the save would have (key, QR code, "P"), its number used and not awaiting voiding.
TEST_P(NfceNumberFiling, ARecordOfASaleNeverStoredKeepsTheContingencyDocumentTheTillIssued)
{
    authority("NFCE=TEMPO");
    SaleRows sale;
    SaleSaving::setFailurePoint([](const QString &step) { return step == "INUTILIZANFCE" ? QString("falha simulada") : QString(); });
    const ClosingAnswer answer = save(sale, "N");
    SaleSaving::setFailurePoint({});
    ASSERT_EQ(answer.failure, "falha simulada");
    ASSERT_EQ(documentsOfTheDay().size(), 1);
    ASSERT_TRUE(documentsOfTheDay().first().endsWith("-contingencia-nfce.xml")) << documentsOfTheDay().join(' ').toStdString();
    const QString key = documentsOfTheDay().first().left(44);

    CancelledSaleRecord record = neverStored(sale);
    record.documentNumber = "000321";
    record.stRecebAux20 = "N";
    record.nfceNumberDrawn = true;
    record.cdSerieNfce = "1";
    record.idTpAmbNfce = "2";
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());

    EXPECT_EQ(pending(), QStringList{"000320"});
    const auto stored = rows("SELECT IDSITUVENDA, NRACESSONFCE, IDSTATUSNFCE, DSQRCODEVENDA FROM VENDA");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), "C");
    EXPECT_EQ(stored[0][1].toString(), key);
    EXPECT_EQ(stored[0][2].toString(), "P");
    EXPECT_TRUE(stored[0][3].toString().contains(key)) << stored[0][3].toString().toStdString();
    EXPECT_EQ(documentsOfTheDay(), QStringList{key + "-contingencia-nfce.xml"});
}

// The ledger's cancellations read Dados/Autoridade.txt with the words the issuing reads: "TIMEOUT"
// goes unanswered as "TEMPO" does, "REJEITA" is refused as "RECUSA" is; without a word the NFC-e
// is cancelled, its cancellation filed beside it.
TEST_P(SaleSavingTest, TheAuthorityAnswersACancellationByTheWordsOfItsSiteFile)
{
    using Outcome = DocumentLedger::Cancellation::Outcome;
    SaleRows sale;
    const ClosingAnswer answer = save(sale, "N");
    ASSERT_EQ(answer.nfceStatus, "AUTORIZADA");
    const struct
    {
        const char *line;
        Outcome outcome;
    } cases[] = {
        {"NFCE_CANCELAMENTO=TIMEOUT\n", Outcome::NoAnswer}, {"NFCE_CANCELAMENTO=TEMPO\n", Outcome::NoAnswer},
        {"NFCE_CANCELAMENTO=REJEITA\n", Outcome::Refused},  {"NFCE_CANCELAMENTO=RECUSA\n", Outcome::Refused},
        {"", Outcome::Cancelled},
    };
    const QString folder = Authorities::dayFolder("0001", "001", QDate(2024, 3, 5));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        authority(QString::fromLatin1(c.line));
        const DocumentLedger::Document document = DocumentLedger::findNfce(answer.nfceText1, "000321", "1");
        ASSERT_TRUE(document.standing());
        const DocumentLedger::Cancellation cancellation = DocumentLedger::cancelNfce(document, {folder, {}});
        EXPECT_EQ(cancellation.outcome, c.outcome) << cancellation.words.toStdString();
        EXPECT_EQ(QFile::exists(folder + "NFCeCanc" + answer.nfceText1 + ".xml"), c.outcome == Outcome::Cancelled);
    }
    EXPECT_FALSE(DocumentLedger::findNfce(answer.nfceText1, "000321", "1").standing());
}

TEST_P(SaleSavingTest, SilentAuthoritySavesTheSaleInContingency)
{
    authority("NFCE=TEMPO");
    SaleRows sale;
    const ClosingAnswer answer = save(sale, "N");
    ASSERT_TRUE(answer.failure.isEmpty());
    EXPECT_EQ(answer.nfceStatus, "CONTIGENCIA_SP");
    EXPECT_EQ(rows("SELECT IDSTATUSNFCE FROM VENDA")[0][0].toString(), "P");
}

TEST_P(SaleSavingTest, SatTransmitsTheSavedSaleAndStoresItsDocument)
{
    SaleRows sale;
    const QString key = save(sale, "S").savedSaleKey.toString();
    const SatAnswer sat = Authorities::SATOnline({"0001", "001", key, "N", "codigo", "", "1,00", "0,50"});
    ASSERT_TRUE(sat.accepted);
    const QString xml = sat.answer.value("arqxmlnfce");
    const QString cfe = xml.mid(xml.indexOf("nCFe") + 5, 6);
    EXPECT_EQ(cfe, "000001");
    EXPECT_EQ(xml.mid(xml.indexOf("nserieSAT") + 10, 9), "900000001");
    EXPECT_EQ(sat.answer.value("valorTotalCFe"), "62.47");
    EXPECT_EQ(sat.answer.value("EEEEE"), "06000");
    const Variant stored = Authorities::AtualizaVendaSat({"0001", "001", key, cfe, "qr", sat.answer});
    EXPECT_FALSE(stored.isFailure());
    EXPECT_EQ(rows("SELECT NRNOTAFISCALCE FROM VENDA")[0][0].toString(), "000001");
    EXPECT_EQ(documentsOfTheDay().size(), 1);
}

TEST_P(SaleSavingTest, SatRefusesOrTimesOutOnCommand)
{
    SaleRows sale;
    const QString key = save(sale, "S").savedSaleKey.toString();
    authority("SAT=RECUSA");
    SatAnswer sat = Authorities::SATOnline({"0001", "001", key, "N", "", "", "", ""});
    EXPECT_FALSE(sat.accepted);
    EXPECT_FALSE(sat.answer.value("mensagem").isEmpty());
    authority("TEMPO");
    sat = Authorities::SATOnline({"0001", "001", key, "N", "", "", "", ""});
    EXPECT_FALSE(sat.accepted);
    EXPECT_TRUE(sat.answer.value("EEEEE").isEmpty());
}

TEST_P(SaleSavingTest, StoredSaleIsCancelledWithItsPayments)
{
    SaleRows sale;
    const QString key = save(sale).savedSaleKey.toString();
    const CancellationAnswer answer = SaleSaving::AlteraVendaCan({key, "0001", "001", opening, "", "", "0002", "SAT"});
    EXPECT_EQ(answer.saleSequence.toString(), key);
    EXPECT_EQ(rows("SELECT IDSITUVENDA FROM VENDA")[0][0].toString(), "C");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MOVCAIXA WHERE IDTIPOMOVIVE = 'C'")[0][0].toLongLong(), 2);
    EXPECT_TRUE(SaleSaving::AlteraVendaCan({"", "0001", "001", opening, "", "", "", "SAT"}).result.isFailure());
}

TEST_P(SaleSavingTest, SaleNeverStoredIsRecordedAsCancelled)
{
    SaleRows sale;
    const CancelledSaleRecord record = neverStored(sale);
    const CancellationAnswer answer = SaleSaving::IncluiVendaCan(record);
    ASSERT_FALSE(answer.result.isFailure());
    EXPECT_EQ(rows("SELECT IDSITUVENDA, NRVENDAEXT FROM VENDA")[0][0].toString(), "C");
    EXPECT_EQ(count("ITEMVENDA"), 3);
}

// Who allowed the cancellation and the note given stay with the recorded sale, the note cut to
// its column as every base kind takes it.
TEST_P(SaleSavingTest, SaleNeverStoredKeepsWhoAllowedItsCancellationAndTheNote)
{
    SaleRows sale;
    CancelledSaleRecord record = neverStored(sale);
    record.stRetAcesso = QStringLiteral("0099");
    record.note = QString(300, QLatin1Char('x'));
    ASSERT_FALSE(SaleSaving::IncluiVendaCan(record).result.isFailure());
    const auto stored = rows("SELECT CDSUPERVISOR, DSOBSCANCUP FROM VENDA");
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0][0].toString(), "0099");
    EXPECT_EQ(stored[0][1].toString(), QString(255, QLatin1Char('x')));
}

// The document tells the authority how the customer paid: each means with what was handed
// over, then the change; the NFC-e from the save's own payments, the CF-e from the stored sale.
TEST_P(SaleSavingTest, TheNfceAndTheCfeCarryTheMeansOfPaymentAndTheChange)
{
    exec("INSERT INTO TIPORECE (CDTIPORECE, NMTIPORECE, IDTIPORECE) VALUES ('005', 'PIX', '6')");
    struct Payment
    {
        const char *code, *name, *kind;
        double kept, change;
    };
    const struct
    {
        const char *name;
        QList<Payment> payments;
        QString nfce, cfe;
    } cases[] = {
        {"cash with change", {{"001", "Dinheiro", "1", 62.47, 7.53}},
         "<pag><detPag><tPag>01</tPag><vPag>70.00</vPag></detPag><vTroco>7.53</vTroco></pag>",
         "<pgto><MP><cMP>01</cMP><vMP>70.00</vMP></MP><vTroco>7.53</vTroco></pgto>"},
        {"credit card", {{"002", "Cartão de crédito", "2", 62.47, 0}},
         "<pag><detPag><tPag>03</tPag><vPag>62.47</vPag></detPag><vTroco>0.00</vTroco></pag>",
         "<pgto><MP><cMP>03</cMP><vMP>62.47</vMP></MP><vTroco>0.00</vTroco></pgto>"},
        {"debit card, then cash with change", {{"003", "Cartão de débito", "3", 40.00, 0}, {"001", "Dinheiro", "1", 22.47, 2.53}},
         "<pag><detPag><tPag>04</tPag><vPag>40.00</vPag></detPag><detPag><tPag>01</tPag><vPag>25.00</vPag></detPag>"
         "<vTroco>2.53</vTroco></pag>",
         "<pgto><MP><cMP>04</cMP><vMP>40.00</vMP></MP><MP><cMP>01</cMP><vMP>25.00</vMP></MP><vTroco>2.53</vTroco></pgto>"},
        {"a payment type known by its code alone", {{"005", "PIX", "", 62.47, 0}},
         "<pag><detPag><tPag>17</tPag><vPag>62.47</vPag></detPag><vTroco>0.00</vTroco></pag>",
         "<pgto><MP><cMP>17</cMP><vMP>62.47</vMP></MP><vTroco>0.00</vTroco></pgto>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto paid = [&c](SaleRows &sale) {
            sale.movCaixa.EmptyDataSet();
            for (const Payment &p : c.payments)
                sale.payment(p.code, p.name, p.kind, p.kept, p.change);
        };
        SaleRows nfceSale;
        paid(nfceSale);
        const ClosingAnswer nfce = save(nfceSale, "N");
        ASSERT_TRUE(nfce.failure.isEmpty()) << nfce.failure.toStdString();
        QFile kept(Authorities::dayFolder("0001", "001", QDate(2024, 3, 5)) + nfce.nfceText1 + "-nfce.xml");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QString nfceXml = QString::fromUtf8(kept.readAll());
        EXPECT_TRUE(nfceXml.contains("</total>" + c.nfce + "</infNFe>")) << nfceXml.toStdString();

        SaleRows satSale;
        paid(satSale);
        const QString key = save(satSale, "S").savedSaleKey.toString();
        const SatAnswer sat = Authorities::SATOnline({"0001", "001", key, "N", "", "", "", "0,50"});
        ASSERT_TRUE(sat.accepted);
        const QString cfeXml = sat.answer.value("arqxmlnfce");
        EXPECT_TRUE(cfeXml.contains("</total>" + c.cfe + "</infCFe>")) << cfeXml.toStdString();
    }
}

// The additions a line may carry: the item's own (a day's surcharge, a prize's or an observation
// item's addition: in both fields), a combined product's extra (in VRACRCOMVEN only, beside the
// item's own) and a QR code's surcharge (VRACRCOMVEN only). The customer pays each once: the
// stored total, the item's addition, the NFC-e, the CF-e and the CF-e's cancellation agree.
TEST_P(SaleSavingTest, ALinesAdditionIsChargedOnceInTheSaleItsItemAndItsDocuments)
{
    const struct
    {
        const char *name;
        double addition, itemAddition;
        const char *total;
    } cases[] = {
        {"a day's surcharge", 2.00, 2.00, "24.90"},
        {"a combined product's extra beside the item's surcharge", 3.50, 2.00, "26.40"},
        {"a QR code's surcharge", 1.00, 0.00, "23.90"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const double total = QString::fromLatin1(c.total).toDouble();
        SaleRows nfceSale;
        nfceSale.onePlateWithAddition(c.addition, c.itemAddition);
        const ClosingAnswer nfce = save(nfceSale, "N");
        ASSERT_TRUE(nfce.failure.isEmpty()) << nfce.failure.toStdString();
        const auto stored = rows("SELECT V.VRTOTVENDA, I.VRACRITVEND FROM VENDA V JOIN ITEMVENDA I ON "
                                 "I.CDFILIAL = V.CDFILIAL AND I.CDCAIXA = V.CDCAIXA AND I.NRSEQVENDA = V.NRSEQVENDA "
                                 "WHERE V.NRSEQVENDA = :P_K",
                                 {{"P_K", nfce.savedSaleKey.toString()}});
        ASSERT_EQ(stored.size(), 1);
        EXPECT_DOUBLE_EQ(stored[0][0].toDouble(), total);
        EXPECT_DOUBLE_EQ(stored[0][1].toDouble(), c.addition);
        QFile kept(Authorities::dayFolder("0001", "001", QDate(2024, 3, 5)) + nfce.nfceText1 + "-nfce.xml");
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        const QString nfceXml = QString::fromUtf8(kept.readAll());
        const QString item = QStringLiteral("<vProd>22.90</vProd><vDesc>0.00</vDesc><vOutro>%1</vOutro></prod>")
                                 .arg(c.addition, 0, 'f', 2);
        EXPECT_TRUE(nfceXml.contains(item)) << nfceXml.toStdString();
        // The total group repeats the item's sums, its vOutro the item's addition (no charge of the
        // sale's own), so that its own figures make its total.
        EXPECT_TRUE(nfceXml.contains(
            QStringLiteral("<total><vProd>22.90</vProd><vDesc>0.00</vDesc><vOutro>%1</vOutro><vNF>%2</vNF></total>")
                .arg(c.addition, 0, 'f', 2)
                .arg(c.total)))
            << nfceXml.toStdString();

        // A sale never stored (the till stopped in it, or it was given up) is recorded at its value.
        SaleRows lost;
        lost.onePlateWithAddition(c.addition, c.itemAddition);
        const CancellationAnswer recorded = SaleSaving::IncluiVendaCan(neverStored(lost));
        ASSERT_FALSE(recorded.result.isFailure()) << recorded.result.toString().toStdString();
        EXPECT_DOUBLE_EQ(rows("SELECT VRTOTVENDA FROM VENDA WHERE NRSEQVENDA = :P_K", {{"P_K", recorded.result.toString()}})[0][0]
                             .toDouble(),
                         total);

        SaleRows satSale;
        satSale.onePlateWithAddition(c.addition, c.itemAddition);
        const QString key = save(satSale, "S").savedSaleKey.toString();
        const SatAnswer sat = Authorities::SATOnline({"0001", "001", key, "N", "", "", "", "0,50"});
        ASSERT_TRUE(sat.accepted);
        EXPECT_EQ(sat.answer.value("valorTotalCFe").toStdString(), c.total);
        EXPECT_TRUE(sat.answer.value("arqxmlnfce").contains(item)) << sat.answer.value("arqxmlnfce").toStdString();
        ASSERT_FALSE(Authorities::AtualizaVendaSat({"0001", "001", key, "000001", "qr", sat.answer}).isFailure());
        SatCancelRequest cancel;
        cancel.accessKey = sat.answer.value("chaveConsulta");
        const SatAnswer cancelled = ReceiptCancelHost::CancelarVenda(cancel);
        ASSERT_TRUE(cancelled.accepted) << cancelled.failure.toStdString();
        EXPECT_EQ(cancelled.answer.value("valorTotalCFe").toStdString(), c.total);
    }
}

VENDACONS_DATABASE_KINDS(SaleSavingTest);

// A PostgreSQL session runs its statements through libpq itself, each value sent as text: a sale
// it stores is stored column for column as when its statements ran as the Qt driver runs them.
class SaleSavingStatements : public SaleSavingTest
{
protected:
    void SetUp() override
    {
        if (GetParam() == DatabaseKind::SQLite)
            GTEST_SKIP() << "a SQLite session runs its statements through the driver only";
        SaleSavingTest::SetUp();
    }
    void TearDown() override
    {
        Qub_movrela::setDriverStatements(false);
        SaleSavingTest::TearDown();
    }

    // Every row the save of one sale stored, in every table that holds a sale's key, a line each
    // with its table's name and without the key drawn for that sale; sessions made anew, their
    // statements run the driver's way or not.
    QStringList savedThrough(bool driver)
    {
        Qub_movrela::setDriverStatements(driver);
        HostDatabase::reset();
        Qub_proximocodigo::releaseIdleSession();
        SaleRows sale;
        const ClosingAnswer answer = save(sale);
        EXPECT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
        Qub_movrela::setDriverStatements(true); // both sales read alike
        Qub_movrela::DbConnection reader(QStringLiteral("testReader"));
        reader.useConnectionString(base().connectionString());
        QStringList stored;
        for (const auto &table : rows("SELECT table_name FROM information_schema.columns WHERE table_schema = "
                                      "current_schema() AND column_name = 'nrseqvenda' ORDER BY table_name")) {
            Qub_movrela::QueryRows found;
            EXPECT_TRUE(reader.execute(QStringLiteral("testRows"),
                                       QStringLiteral("SELECT * FROM %1 WHERE NRSEQVENDA = :P_K").arg(table[0].toString()),
                                       {{"P_K", answer.savedSaleKey}}, &found));
            for (const QList<QVariant> &row : std::as_const(found.rows))
                stored.append(described(table[0].toString(), found.columns, row));
        }
        std::sort(stored.begin(), stored.end());
        return stored;
    }
    static QString described(const QString &table, const QStringList &columns, const QList<QVariant> &row)
    {
        static const QStringList drawn{"NRSEQVENDA"};
        QStringList out{table.toUpper()};
        for (qsizetype c = 0; c < columns.size(); ++c) {
            if (!drawn.contains(columns.at(c)))
                out.append(QStringLiteral("%1=%2%3").arg(columns.at(c), row.at(c).isNull() ? "NULL " : "",
                                                         row.at(c).toString()));
        }
        return out.join(QLatin1Char(' '));
    }
};

TEST_P(SaleSavingStatements, ASaleStoredThroughTheSessionsOwnStatementsIsStoredAsThroughTheDrivers)
{
    const QStringList driver = savedThrough(true);
    const QStringList own = savedThrough(false);
    ASSERT_GT(driver.size(), 5);
    EXPECT_EQ(own.join(QLatin1Char('\n')), driver.join(QLatin1Char('\n')));
}

VENDACONS_DATABASE_KINDS(SaleSavingStatements);
VENDACONS_DATABASE_KINDS(NfceNumberFiling);

// ---- a session the server ends during the save ---------------------------------------------

// Where the save's session is made to wait, so that it can be ended there: a lock held on
// ITEMVENDA (the save is cut writing its items) or on MOVCAIXA (the cancellation is cut marking
// the payments), or an advisory lock that a deferred check of VENDA takes at the commit (the
// save is cut at its COMMIT).
const QString holdItems = "LOCK TABLE ITEMVENDA IN SHARE MODE";
const QString holdPayments = "LOCK TABLE MOVCAIXA IN SHARE MODE";
const QString holdCommit = "SELECT pg_advisory_xact_lock(4711)";

// The server ends the host's session while a till saves (a restart of the shared base at rush
// hour): the sale is stored once, whole, and the till hears a sale that finished.
class SaleSavingLoss : public SaleSavingTest
{
protected:
    void SetUp() override
    {
        if (GetParam() == DatabaseKind::SQLite)
            GTEST_SKIP() << "a SQLite session has no server to end it";
        SaleSavingTest::SetUp();
        exec("CREATE FUNCTION test_commit_waits() RETURNS trigger LANGUAGE plpgsql AS "
             "'BEGIN PERFORM pg_advisory_xact_lock(4711); RETURN NULL; END'");
        exec("CREATE CONSTRAINT TRIGGER test_commit_waits AFTER INSERT OR UPDATE ON VENDA "
             "DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION test_commit_waits()");
    }

    QString endWhoWaits(const QString &holdSql, int cuts, const std::function<void()> &action,
                        const std::function<void()> &onWaiting = {})
    {
        return SessionCut::endWhoWaits(base().connectionString(), holdSql, cuts, action, onWaiting);
    }

    // The sale stored once: its header, its three items and two payments, under the answered key.
    void expectStoredOnce(const ClosingAnswer &answer)
    {
        ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
        ASSERT_FALSE(answer.savedSaleKey.isFailure());
        const QString key = answer.savedSaleKey.toString();
        const auto sales = rows("SELECT NRSEQVENDA, IDSITUVENDA FROM VENDA");
        ASSERT_EQ(sales.size(), 1);
        EXPECT_EQ(sales[0][0].toString(), key);
        EXPECT_EQ(sales[0][1].toString(), "O");
        const Qub_movrela::Params ofTheSale{{"P_KEY", key}};
        EXPECT_EQ(rows("SELECT COUNT(*) FROM ITEMVENDA WHERE NRSEQVENDA = :P_KEY", ofTheSale)[0][0].toLongLong(), 3);
        EXPECT_EQ(rows("SELECT COUNT(*) FROM MOVCAIXA WHERE NRSEQVENDA = :P_KEY", ofTheSale)[0][0].toLongLong(), 2);
    }
};

TEST_P(SaleSavingLoss, ASaveCutBeforeOrAtItsCommitIsStoredOnceAndAnswersTheSale)
{
    const struct
    {
        const char *name;
        const QString &hold;
    } cases[] = {{"cut while writing the items", holdItems}, {"cut at the commit", holdCommit}};
    for (const auto &cut : cases) {
        SCOPED_TRACE(cut.name);
        for (const char *table : {"MOVCAIXA", "ITEMVENDA", "ITVENDACAN", "VENDA"})
            exec(QString("DELETE FROM ") + table);
        SaleRows sale;
        ClosingAnswer answer;
        const QString cutError = endWhoWaits(cut.hold, 1, [&] { answer = save(sale); });
        ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
        expectStoredOnce(answer);
        if (HasFatalFailure())
            return;
    }
}

// The authority has authorised the sale's number when the session is lost at the commit: the
// save made again records that authorisation instead of asking for the number a second time,
// which a real authority refuses as a duplicate.
TEST_P(SaleSavingLoss, AnNfceSaleCutAtItsCommitKeepsTheAuthorisationItHolds)
{
    SaleRows sale;
    ClosingAnswer answer;
    const QString cutError = endWhoWaits(holdCommit, 1, [&] { answer = save(sale, "N"); },
                                         [&] { authority("NFCE=RECUSA"); });
    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    expectStoredOnce(answer);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(answer.nfceStatus, "AUTORIZADA");
    EXPECT_EQ(rows("SELECT NRACESSONFCE FROM VENDA")[0][0].toString(), answer.nfceText1);
    EXPECT_EQ(documentsOfTheDay(), QStringList{answer.nfceText1 + "-nfce.xml"});
}

// The COMMIT went through but its answer was lost: the fresh session finds the sale and the
// save answers it, without storing it a second time.
TEST_P(SaleSavingLoss, ASaveWhoseCommitAnswerWasLostIsFoundStoredAndNotRepeated)
{
    int commits = 0;
    SaleSaving::setFailurePoint([&](const QString &step) {
        return step == "COMMIT" && ++commits == 1 ? QString("resposta do COMMIT perdida") : QString();
    });
    SaleRows sale;
    expectStoredOnce(save(sale));
    EXPECT_EQ(commits, 1);
}

// Every session the save opens is ended: it gives up after one more try, says the base did
// not answer, and leaves nothing stored.
TEST_P(SaleSavingLoss, ASaveOnABaseThatStaysDownFailsClearlyWithNothingStored)
{
    SaleRows sale;
    ClosingAnswer answer;
    const QString cutError = endWhoWaits(holdItems, 2, [&] { answer = save(sale); });
    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    EXPECT_TRUE(answer.savedSaleKey.isFailure());
    // The screen tells it as the base's failure by the answer's kind.
    EXPECT_EQ(answer.savedSaleKey.failureKind(), FailureKind::SessionEnded);
    EXPECT_TRUE(answer.failure.contains("[DBNETLIB]")) << answer.failure.toStdString();
    for (const char *table : {"VENDA", "ITEMVENDA", "MOVCAIXA", "ITVENDACAN"})
        EXPECT_EQ(count(table), 0) << table;
}

// The records of a cancelled sale follow the same rule: a cut session costs neither the record
// of a sale never stored nor the cancellation of a stored one.
TEST_P(SaleSavingLoss, CancelledSaleRecordsCutByALostSessionAreStoredOnce)
{
    SaleRows sale;
    const CancelledSaleRecord record = neverStored(sale);
    CancellationAnswer recorded;
    QString cutError = endWhoWaits(holdItems, 1, [&] { recorded = SaleSaving::IncluiVendaCan(record); });
    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    ASSERT_FALSE(recorded.result.isFailure()) << recorded.result.failureText().toStdString();
    EXPECT_EQ(rows("SELECT COUNT(*) FROM VENDA WHERE IDSITUVENDA = 'C'")[0][0].toLongLong(), 1);
    EXPECT_EQ(count("ITEMVENDA"), 3);

    for (const char *table : {"ITVENDACAN", "ITEMVENDA", "VENDA"})
        exec(QString("DELETE FROM ") + table);
    const QString key = save(sale).savedSaleKey.toString();
    CancellationAnswer cancelled;
    cutError = endWhoWaits(holdPayments, 1, [&] {
        cancelled = SaleSaving::AlteraVendaCan({key, "0001", "001", opening, "", "", "0002", "SAT"});
    });
    ASSERT_TRUE(cutError.isEmpty()) << cutError.toStdString();
    ASSERT_FALSE(cancelled.result.isFailure()) << cancelled.result.failureText().toStdString();
    EXPECT_EQ(rows("SELECT IDSITUVENDA FROM VENDA")[0][0].toString(), "C");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM MOVCAIXA WHERE IDTIPOMOVIVE = 'C'")[0][0].toLongLong(), 2);
}

VENDACONS_DATABASE_KINDS(SaleSavingLoss);

// ---- the consumer's part of a sale -----------------------------------------------------------

DataPacket textAndNumbers(const QStringList &texts, const QStringList &numbers, const QList<QList<Variant>> &rows)
{
    DataPacket packet;
    for (const QString &name : texts)
        packet.fields.append(FieldDef{name, FieldType::String, 21});
    for (const QString &name : numbers)
        packet.fields.append(FieldDef{name, FieldType::Double, 0});
    packet.rows = rows;
    return packet;
}

// A badge consumer's sale: paid by personal credit ("9") and on the debit account ("A"), with
// the part of each family and the loans the validation found.
void consumerSale(SaleRows &sale, const QList<QList<Variant>> &families, const QList<QList<Variant>> &loans,
                  double credit, double debit)
{
    QList<QList<Variant>> payments{{"009", "Crédito pessoal", "9", "E", "000002", "000101", credit, 0.0}};
    if (debit > 0)
        payments.append({"010", "Débito", "A", "E", "000002", "000101", debit, 0.0});
    sale.movCaixa.SetData(textAndNumbers({"CDTIPORECE", "NMTIPORECE", "IDTIPORECE", "IDTIPOMOVIVE", "CDCLIENTE", "CDCONSUMIDOR"},
                                         {"VRMOVIVEND", "VRTROCO"}, payments));
    sale.familias.SetData(textAndNumbers({"CDFAMILISALD"}, {"VRSALDCONFAM"}, families));
    sale.emprestimos.SetData(textAndNumbers({"CDFAMILISALD", "IDTPMOVEXT"}, {"VRMOVEXTCONS"}, loans));
}

class ConsumerSaleSaving : public SaleSavingTest
{
protected:
    void SetUp() override
    {
        SaleSavingTest::SetUp();
        for (const char *sql : {
                 "INSERT INTO CONSUMIDOR (CDCLIENTE, CDCONSUMIDOR, NMCONSUMIDOR, IDSITCONSUMI, IDVERSALDCON) "
                 "VALUES ('000002', '000101', 'JOSE', '1', 'N')",
                 "INSERT INTO FAMILIASALDO (CDFAMILISALD, NMFAMILISALD) VALUES ('REF', 'REFEICAO')",
                 "INSERT INTO FAMILIASALDO (CDFAMILISALD, NMFAMILISALD) VALUES ('LAN', 'LANCHE')",
                 "INSERT INTO FAMSALDOFILI (CDFILIAL, CDFAMILISALD, NRORDAPRSALD, IDSALDNEGFAM) VALUES ('0001', 'REF', '001', 'N')",
                 "INSERT INTO FAMSALDOFILI (CDFILIAL, CDFAMILISALD, NRORDAPRSALD, IDSALDNEGFAM) VALUES ('0001', 'LAN', '002', 'N')",
                 "INSERT INTO SALDOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, VRSALDCONFAM) VALUES ('000002', '000101', 'REF', 80)",
                 "INSERT INTO SALDOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, VRSALDCONFAM) VALUES ('000002', '000101', 'LAN', 5)",
             })
            exec(sql);
        // The desk's parameters, which the save reads for how the till holds a debit to the
        // consumer's balances (here: it does not).
        DataPacket parameters;
        parameters.fields = {{"CDFILIAL", FieldType::String, 4}, {"CDCAIXA", FieldType::String, 3}};
        parameters.rows = {{QStringLiteral("0001"), QStringLiteral("001")}};
        ASSERT_TRUE(CdsFile::save(parametersFile(), parameters));
    }
    static QString parametersFile() { return SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")); }
    double balanceOf(const QString &family)
    {
        return rows("SELECT VRSALDCONFAM FROM SALDOCONS WHERE CDFAMILISALD = :F", {{"F", family}}).first().first().toDouble();
    }
};

TEST_P(ConsumerSaleSaving, TheSavePostsTheStatementLinesUnderTheSaleKeyAtItsInstant)
{
    SaleRows sale;
    consumerSale(sale, {{"REF", 10.0}, {"LAN", 12.0}}, {{"REF", "D", 7.0}, {"LAN", "C", 7.0}}, 22.0, 4.5);
    const ClosingAnswer answer = save(sale);
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    const QString key = answer.savedSaleKey.toString();
    const auto lines = rows("SELECT CDFAMILISALD, IDTPMOVEXT, VRMOVEXTCONS, VRSALDCONEXT, NRSEQMOVEXT, NRSEQVENDA, "
                            "DTMOVEXTCONS FROM EXTRATOCONS ORDER BY CDFAMILISALD, NRSEQMOVEXT");
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0][1].toString() + lines[1][1].toString() + lines[2][1].toString() + lines[3][1].toString(), "CVDV");
    EXPECT_EQ(lines[1][5].toString(), key);
    EXPECT_EQ(lines[3][5].toString(), key);
    EXPECT_TRUE(lines[2][5].isNull() || lines[2][5].toString().isEmpty());
    EXPECT_DOUBLE_EQ(lines[3][3].toDouble(), 63.0);
    EXPECT_EQ(lines[3][4].toString(), "002");
    EXPECT_EQ(HostDatabase::dateTimeOf(lines[0][6]), QDateTime(QDate(2024, 3, 5), QTime(12, 10, 0)));
    EXPECT_DOUBLE_EQ(balanceOf("REF"), 63.0);
    EXPECT_DOUBLE_EQ(balanceOf("LAN"), 0.0);
    // The sale counts in the consumer's figures of the day.
    exec("UPDATE VENDA SET CDCLIENTE = '000002', CDCONSUMIDOR = '000101'");
    EXPECT_EQ(Srv_Kal51000::getProdBasVenDia("0001", "000002", "000101", "09002").toDouble(), 2.0);
    const auto debit = rows("SELECT VRMOVCLI, NRSEQVENDA FROM MOVICLIE WHERE CDCONSUMIDOR = '000101'");
    ASSERT_EQ(debit.size(), 1);
    EXPECT_DOUBLE_EQ(debit[0][0].toDouble(), 4.5);
    EXPECT_EQ(debit[0][1].toString(), key);
}

// Another till spent the balance since the validation: the save refuses and keeps nothing.
TEST_P(ConsumerSaleSaving, ABalanceSpentSinceTheValidationRefusesTheWholeSave)
{
    exec("UPDATE SALDOCONS SET VRSALDCONFAM = 9.99 WHERE CDFAMILISALD = 'REF'");
    SaleRows sale;
    consumerSale(sale, {{"REF", 10.0}}, {}, 10.0, 0);
    const ClosingAnswer answer = save(sale);
    EXPECT_EQ(answer.failure, "ERRO_2REF - REFEICAO");
    EXPECT_TRUE(answer.savedSaleKey.isFailure());
    EXPECT_EQ(count("VENDA"), 0);
    EXPECT_EQ(count("MOVCAIXA"), 0);
    EXPECT_EQ(count("EXTRATOCONS"), 0);
    EXPECT_DOUBLE_EQ(balanceOf("REF"), 9.99);
}

// Without the desk's parameters the save cannot tell whether the till holds the debit to the
// consumer's basic and extra balances: it refuses in words rather than skip that check, and
// keeps nothing.
TEST_P(ConsumerSaleSaving, ADebitTheDesksParametersCannotBeReadForIsRefusedWithNothingKept)
{
    ASSERT_TRUE(QFile::remove(parametersFile()));
    SaleRows sale;
    consumerSale(sale, {{"REF", 10.0}}, {}, 10.0, 4.5);

    const ClosingAnswer answer = save(sale);

    EXPECT_TRUE(answer.failure.startsWith("Os parâmetros do caixa (PARAMETROSQUB.CDS) não puderam ser lidos"))
        << answer.failure.toStdString();
    EXPECT_TRUE(answer.failure.contains("A venda não foi gravada")) << answer.failure.toStdString();
    EXPECT_TRUE(answer.savedSaleKey.isFailure());
    EXPECT_EQ(count("VENDA"), 0);
    EXPECT_EQ(count("MOVCAIXA"), 0);
    EXPECT_EQ(count("EXTRATOCONS"), 0);
    EXPECT_EQ(count("MOVICLIE"), 0);
    EXPECT_DOUBLE_EQ(balanceOf("REF"), 80.0);
}

// A stored consumer sale the till records cancelled (the SAT refusing its CF-e, the start-up)
// gives back, in the same transaction, what it took: each family's balance and the consumer's
// payroll debit are what they were before the sale; recorded cancelled again, nothing more
// comes back.
TEST_P(ConsumerSaleSaving, AStoredSaleRecordedCancelledGivesBackTheBalancesAndTheDebitOnce)
{
    // The statement carries the balances from the loads that made them.
    for (const char *sql : {"INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, "
                            "CDTIPORECE, IDTPMOVEXT, DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT) VALUES ('000002', '000101', "
                            "'REF', '2024-03-01 08:00:00', '001', '009', 'C', 'CARGA', 80, 80)",
                            "INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, NRSEQMOVEXT, "
                            "CDTIPORECE, IDTPMOVEXT, DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT) VALUES ('000002', '000101', "
                            "'LAN', '2024-03-01 08:00:00', '001', '009', 'C', 'CARGA', 5, 5)"})
        exec(sql);
    SaleRows sale;
    consumerSale(sale, {{"REF", 10.0}, {"LAN", 5.0}}, {}, 15.0, 4.5);
    const ClosingAnswer answer = save(sale);
    ASSERT_TRUE(answer.failure.isEmpty()) << answer.failure.toStdString();
    const QString key = answer.savedSaleKey.toString();
    const auto debited = [this] {
        return rows("SELECT COALESCE(SUM(VRMOVCLI), 0) FROM MOVICLIE WHERE IDTIPMOCVLI = 'D'").first().first().toDouble();
    };
    ASSERT_DOUBLE_EQ(balanceOf("REF"), 70.0); // the sale took what the test gives back
    ASSERT_DOUBLE_EQ(debited(), 4.5);

    for (int time = 0; time < 2; ++time) {
        SCOPED_TRACE(time);
        const CancellationAnswer cancelled = SaleSaving::AlteraVendaCan({key, "0001", "001", opening, "", "", "0002", "SAT"});
        ASSERT_FALSE(cancelled.result.isFailure()) << cancelled.result.failureText().toStdString();
        EXPECT_EQ(rows("SELECT IDSITUVENDA FROM VENDA")[0][0].toString(), "C");
        EXPECT_DOUBLE_EQ(balanceOf("REF"), 80.0);
        EXPECT_DOUBLE_EQ(balanceOf("LAN"), 5.0);
        EXPECT_DOUBLE_EQ(debited(), 0.0);
    }
}

VENDACONS_DATABASE_KINDS(ConsumerSaleSaving);

// The points a sale turned into its discount, as the header carries them (value 30 the marker,
// 44 the campaign, 45 the points).
struct PointsUse
{
    const char *name;
    QString marker, campaign, points;
    QStringList booked; // "campaign consumer points sale-key-matches"
};

class PointsSaleSaving : public SaleSavingTest
{
protected:
    ClosingAnswer saveWithPoints(SaleRows &sale, const PointsUse &use)
    {
        ClosingHeader header = counterHeader("E");
        header.stRecebAux12 = use.marker;
        header.stRecebAux13 = use.campaign;
        header.stRecebAux14 = use.points;
        ClosingDatasets datasets = sale.closing();
        return SaleSaving::SetConcluiFechamento(header, datasets);
    }
    static void ofConsumer101(SaleRows &sale)
    {
        for (sale.venda.First(); !sale.venda.Eof(); sale.venda.Next()) {
            sale.venda.Edit();
            sale.venda.FieldByName("CDCONSUMIDOR").SetAsString("000101");
            sale.venda.Post();
        }
    }
    // The consumer's points earned in the campaign, before any sale spends them.
    void earned(int points)
    {
        exec("INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS) VALUES ('000001', '000101', "
             "'PTS1', :P)",
             {{"P", points}});
    }
    // What the sales booked (the points earned left out).
    QStringList booked(const QString &key)
    {
        QStringList found;
        for (const auto &row : rows("SELECT CDCAMPANHA, CDCLIENTE, CDCONSUMIDOR, VRSALDOCONS, DTVALIDAPONTO, CDFILIAL, "
                                    "CDCAIXA, NRSEQVENDA FROM MOVPONTOCONS WHERE NRSEQVENDA IS NOT NULL "
                                    "ORDER BY VRSALDOCONS"))
            found << QStringLiteral("%1 %2/%3 %4%5 %6")
                         .arg(row[0].toString(), row[1].toString(), row[2].toString(),
                              QString::number(row[3].toDouble()), row[4].isNull() ? QString() : QStringLiteral(" validade"),
                              row[5].toString() + row[6].toString() + row[7].toString() == "0001001" + key
                                  ? QStringLiteral("da venda")
                                  : QStringLiteral("de outra venda"));
        return found;
    }
};

// Only a header that says points were used ("E", a campaign, whole points above 0) books them:
// one movement taking them off the consumer's campaign, under the sale's key, without validity.
TEST_P(PointsSaleSaving, TheSaveBooksThePointsOnlyWhenTheHeaderSaysTheyWereUsed)
{
    const QList<PointsUse> cases{
        {"points used", "E", "PTS1", "200", {"PTS1 000001/000101 -200 da venda"}},
        {"no marker", "", "PTS1", "200", {}},
        {"no campaign", "E", "", "200", {}},
        {"no points", "E", "PTS1", "0", {}},
        {"points not a number", "E", "PTS1", "", {}},
    };
    for (const PointsUse &use : cases) {
        exec("DELETE FROM MOVPONTOCONS");
        earned(250);
        SaleRows sale;
        ofConsumer101(sale);
        const ClosingAnswer answer = saveWithPoints(sale, use);
        ASSERT_TRUE(answer.failure.isEmpty()) << use.name << ": " << answer.failure.toStdString();
        EXPECT_EQ(booked(answer.savedSaleKey.toString()), use.booked) << use.name;
    }
}

// The points and the sale stand or fall together: a save that fails after the points were
// written keeps neither.
TEST_P(PointsSaleSaving, ASaveThatFailsAfterThePointsKeepsNeitherTheSaleNorThePoints)
{
    SaleSaving::setFailurePoint([](const QString &step) { return step == "MOVPONTOCONS" ? QString("falha simulada") : QString(); });
    earned(250);
    SaleRows sale;
    ofConsumer101(sale);
    const ClosingAnswer answer = saveWithPoints(sale, {"points used", "E", "PTS1", "200", {}});
    EXPECT_EQ(answer.failure, "falha simulada");
    EXPECT_EQ(count("VENDA"), 0);
    EXPECT_EQ(count("MOVPONTOCONS"), 1);
}

// The points are checked under the consumer's lock as the sale is saved: what other sales spent
// meanwhile, and points past their validity, are not there to spend. Equal passes.
struct PointsLeftCase
{
    const char *name;
    const char *earnedUntil; // the earned points' validity ("" none, "ontem" yesterday)
    int spentBefore;
    const char *refusal;     // empty: the sale is stored with its points
};

TEST_P(PointsSaleSaving, PointsAnotherSaleSpentOrThatExpiredRefuseTheSaveInWords)
{
    const QString words = QString::fromLatin1(consumerLimitRefusal)
        + "Os pontos da campanha PTS1 do consumidor 000101 já foram usados em outra venda: restam %1 pontos, e esta "
          "venda usaria 200.";
    const PointsLeftCase cases[] = {
        {"all there", "", 0, ""},
        {"exactly what is left", "", 50, ""},
        {"spent by another sale", "", 200, "50"},
        {"expired", "ontem", 0, "0"},
    };
    for (const PointsLeftCase &c : cases) {
        SCOPED_TRACE(c.name);
        exec("DELETE FROM VENDA");
        exec("DELETE FROM MOVPONTOCONS");
        exec("INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS, DTVALIDAPONTO) VALUES "
             "('000001', '000101', 'PTS1', 250, :V)",
             {{"V", QString::fromLatin1(c.earnedUntil).isEmpty() ? Variant::null()
                                                               : Variant(Clock::now().addDays(-1))}});
        if (c.spentBefore > 0)
            exec("INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS, CDFILIAL, CDCAIXA, "
                 "NRSEQVENDA) VALUES ('000001', '000101', 'PTS1', :P, '0001', '009', 'OUTRA')",
                 {{"P", -c.spentBefore}});
        SaleRows sale;
        ofConsumer101(sale);
        const ClosingAnswer answer = saveWithPoints(sale, {"points used", "E", "PTS1", "200", {}});
        const QString refusal = QString::fromLatin1(c.refusal);
        EXPECT_EQ(answer.failure, refusal.isEmpty() ? QString() : words.arg(refusal));
        EXPECT_EQ(count("VENDA"), refusal.isEmpty() ? 1 : 0);
        EXPECT_EQ(count("MOVPONTOCONS"), (c.spentBefore > 0 ? 2 : 1) + (refusal.isEmpty() ? 1 : 0));
    }
}

// Points used by a sale that names no consumer cannot be taken off anyone: the save is refused
// in words rather than stored with the points left to be spent again.
TEST_P(PointsSaleSaving, PointsUsedBySaleWithoutConsumerRefuseTheSave)
{
    SaleRows sale;
    const ClosingAnswer answer = saveWithPoints(sale, {"points used", "E", "PTS1", "200", {}});
    EXPECT_EQ(answer.failure, "A venda usou 200 pontos da campanha PTS1, mas não informa o consumidor de quem "
                              "descontá-los; a venda não foi gravada.");
    EXPECT_EQ(count("VENDA"), 0);
    EXPECT_EQ(count("MOVPONTOCONS"), 0);
}

// A stored sale the host cancels (a settlement whose document failed after the save) gives
// back the points it spent, once however often it is cancelled.
TEST_P(PointsSaleSaving, AStoredSaleTheHostCancelsGivesItsPointsBackOnce)
{
    earned(250);
    SaleRows sale;
    ofConsumer101(sale);
    const QString key = saveWithPoints(sale, {"points used", "E", "PTS1", "200", {}}).savedSaleKey.toString();
    for (int time = 0; time < 2; ++time) {
        const CancellationAnswer answer = SaleSaving::AlteraVendaCan({key, "0001", "001", opening, "", "", "0002", "SAT"});
        ASSERT_EQ(answer.saleSequence.toString(), key) << time;
    }
    EXPECT_EQ(booked(key), (QStringList{"PTS1 000001/000101 -200 da venda", "PTS1 000001/000101 200 da venda"}));
}

VENDACONS_DATABASE_KINDS(PointsSaleSaving);

TEST(AccessKey, CheckDigitIsModuloEleven)
{
    const QString body = "3517030852365600016065001000000001100000001";
    EXPECT_EQ(Authorities::checkDigit(body), 0);
    EXPECT_EQ(Authorities::checkDigit("0000000000000000000000000000000000000000001"), 9);
    const QString key = Authorities::accessKey("SP", QDate(2024, 3, 5), "12.345.678/0001-95", "65", "1", "321", "7");
    EXPECT_EQ(key.size(), 44);
    EXPECT_EQ(key, "35240312345678000195650010000003211000000077");
}

} // namespace
