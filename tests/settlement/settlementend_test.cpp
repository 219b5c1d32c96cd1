/*
 * Tests how a settlement ends: the message each failure text produces, the offer to complete a
 * sale with another payment form, coupon cancellation with a fiscal printer, a payment screen that
 * was not confirmed, a silent abort, the reset to a free till, and the completion road.
 * SettlementEndTest installs three scoped server seam tables before the base SetUp. The consumer
 * lookups record their calls and return saleKind, balances, spentToday and dailyLimit as these
 * stand when called. The fixture then fills parameters and puts two item lines, two sale rows
 * (family F1 worth 2 × 5 = 10, F2 worth 5.5) and one payment row on screen. Each test drives
 * failureRecovery() or settlementEnd() directly and checks the host requests, messages, datasets
 * and recovery files left behind.
 */
#include "settlementfixture.h"

#include <sale/serverseams.h>
#include <consumer/consumersale.h>
#include <host/partners/fakepartners.h>
#include <order/recoveryfiles.h>
#include <sale/tillfiles.h>
#include <settlement/saleend_p.h>
#include <runtime/cdsfile.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <ostream>

namespace {

// Builds a data packet from field definitions and rows whose values are listed in field order.
// Nothing checks that each row has as many values as there are fields.
DataPacket packet(const QList<FieldDef> &fields, const QList<QList<Variant>> &rows)
{
    DataPacket result;
    result.fields = fields;
    result.rows = rows;
    return result;
}

// Text fields are declared 40 wide. number() declares a double field with no size.
FieldDef text(const char *name)
{
    return FieldDef{QString::fromLatin1(name), FieldType::String, 40};
}

FieldDef number(const char *name)
{
    return FieldDef{QString::fromLatin1(name), FieldType::Double};
}

// A counter till with a sale of two lines on screen, fake host and messages, no server: the
// server tables the end of a settlement reads are scripted and record their calls.
class SettlementEndTest : public SettlementTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_site.isValid());
        SitePaths::setHome(m_site.path());
        QDir(m_site.path()).mkpath(QStringLiteral("Dados"));
        // Each table copies ServerSeams::current() at its own moment and changes only its own
        // functions. All three are made before SettlementTest::SetUp and dropped after its
        // TearDown, in reverse order of making.
        ServerSeams startup = ServerSeams::current();
        startup.lookupsProducts.setPromoCombAux = [](const QString &, const QString &) { return Variant(); };
        m_startup = std::make_unique<ScopedTable<ServerSeams>>(std::move(startup));
        ServerSeams access = ServerSeams::current();
        access.lookupsTills.getCartaoCHART = [] { return Variant(false); };
        m_access = std::make_unique<ScopedTable<ServerSeams>>(std::move(access));
        ServerSeams consumer = ServerSeams::current();
        consumer.consumers.getCadConsumidor = [this](const QString &, const QString &, const QString &, const QString &,
                                                        const QString &) {
            consumerCalls << QStringLiteral("getCadConsumidor");
            // Answers one consumer named Ana. IDTPVENDACONS comes from saleKind as read at call
            // time, so the completion offer sees whatever kind the test set.
            return Variant(packet({text("NMCONSUMIDOR"), text("IDTPVENDACONS")}, {{QStringLiteral("Ana"), saleKind}}));
        };
        consumer.consumers.getConsSaldFam = [this](const QString &, const QString &, const QString &) {
            consumerCalls << QStringLiteral("getConsSaldFam");
            return Variant(balances);
        };
        consumer.consumers.getGastoDia = [this](const Seam::Consumers::DayRequest &request) {
            // Records how many family rows the request carried, which lets completion tests check
            // that each family is asked on its own.
            consumerCalls << QStringLiteral("getGastoDia ") + QString::number(request.cdsFamiliaSaldo.rows.size());
            return Variant(spentToday);
        };
        // Returns dailyLimit unrecorded. The completion tests show that 0 means no daily cap, not
        // a cap of zero.
        consumer.consumers.getLimitConsDiario = [this](const Seam::Consumers::DayRequest &) { return Variant(dailyLimit); };
        m_consumer = std::make_unique<ScopedTable<ServerSeams>>(std::move(consumer));
        SettlementTest::SetUp();

        Parameters &p = state().editParams();
        p.stCDFILIAL = "0001";
        p.stCDCAIXA = "001";
        p.stCDEMPRESA = "01";
        p.stNRSERIEIMP = "SIM0000000001";
        p.stDSMODELOECFVE = "MODELO";
        p.stDSMARCAECFVE = "MARCA";
        p.stECFIMP = "ECF01";
        p.stIDESQUEMA = "1";
        // The same relative directory that recoveryFilesLeft looks in. Changing one requires
        // changing the other.
        p.stDSDIRCAD = "Dados\\";
        p.boDISPLAYOK = true;
        p.stIDUTLINTFACELE = "S";
        state().host.stModoVenda = "B";
        state().host.stCdClienteVenda = "000001";
        state().consumer.stCDCONSUMIDOR = "12345";
        state().rights.stCDOPERADOR = "0007";
        state().rights.stNMOPERADOR = "Maria";
        state().access.stRetAcesso = "SUPERVISOR";
        // stRecebAux7 and the movement date are checked again in the cancelled-sale record.
        state().startup.stRecebAux7 = "BAL_QUB";
        state().startup.stRecebAux20 = "E";
        state().startup.dtDATAMOVIMENTO = QDateTime(QDate(2024, 3, 5), QTime(0, 0));
        state().flags.boRecebendo = true;
        state().flags.boCupomAberto = true;
        // The open coupon number. The debit-consumer cancellation records it as the sale's
        // document number.
        state().settlement.stRecebAux9 = "000777";
        putSaleOnScreen();
    }
    void TearDown() override
    {
        SettlementTest::TearDown();
        m_consumer.reset();
        m_access.reset();
        m_startup.reset();
        SitePaths::setHome(QString());
    }

    void putSaleOnScreen()
    {
        ClientDataSet &items = data().cdsItems;
        items.CreateDataSet();
        data().cdsItensCancelados.CreateDataSet();
        // Two item lines at quantity 1, worth 10.0 and 5.5. The settlement-refused payment test
        // rebuilds its record from these two lines.
        for (const auto &[seq, product, price] : {std::tuple{"001", "01001", 10.0}, std::tuple{"002", "01002", 5.5}}) {
            items.Append();
            items.FieldByName("NRSEQ").SetAsString(seq);
            items.FieldByName("CDPRODUTO").SetAsString(product);
            items.FieldByName("QTPRODCOMVEN").SetValue(1.0);
            items.FieldByName("VRPRECCOMVEN").SetValue(price);
            items.Post();
        }
        ClientDataSet &rows = data().cdsVenda;
        rows.CreateDataSet();
        // Family F1 is worth 2 × 5 = 10 and F2 is worth 1 × 5.5 = 5.5. These are the per-family
        // item values that completion amounts are capped against.
        for (const auto &[product, family, quantity, price] :
             {std::tuple{"01001", "F1", 2.0, 5.0}, std::tuple{"01002", "F2", 1.0, 5.5}}) {
            rows.Append();
            rows.FieldByName("CDPRODUTO").SetAsString(product);
            rows.FieldByName("CDFAMILISALD").SetAsString(family);
            rows.FieldByName("QTPRODCOMVEN").SetValue(quantity);
            rows.FieldByName("VRPRECCOMVEN").SetValue(price);
            rows.Post();
        }
        // One payment row of type 001, so a test can tell whether a road emptied cdsMovCaixa or
        // left it alone.
        data().cdsMovCaixa.CreateDataSet();
        data().cdsMovCaixa.Append();
        data().cdsMovCaixa.FieldByName("CDTIPORECE").SetAsString("001");
        data().cdsMovCaixa.Post();
    }

    void withFiscalPrinter()
    {
        state().editParams().boUTILIZAIMPFIS = true;
        // Both recovery files are written from cdsItems under the directory parameter.
        // recoveryFilesLeft then reports true until a road removes them.
        RecoveryFiles::save(data().cdsItems, state().params.stDSDIRCAD, RecoveryFiles::Venda);
        RecoveryFiles::save(data().cdsItems, state().params.stDSDIRCAD, RecoveryFiles::ItensCancelados);
    }
    bool recoveryFilesLeft() const
    {
        // True while either file remains. The literal path must match stDSDIRCAD from SetUp.
        return QFile::exists(RecoveryFiles::path("Dados\\", RecoveryFiles::Venda))
            || QFile::exists(RecoveryFiles::path("Dados\\", RecoveryFiles::ItensCancelados));
    }
    QStringList displayTexts() const
    {
        QStringList texts;
        // The texts of every display request, in the order they were sent.
        for (const DisplayTextRequest &line : host->requests(&Pkg_Hrk00001::DisplayEnviaTexto))
            texts << line.text;
        return texts;
    }
    // The screen after a reset: a free till, nothing of the sale left.
    void expectFreeTill()
    {
        EXPECT_TRUE(data().cdsItems.IsEmpty());
        EXPECT_TRUE(data().cdsVenda.IsEmpty());
        EXPECT_TRUE(data().cdsMovCaixa.IsEmpty());
        EXPECT_FALSE(state().flags.boCupomAberto);
        EXPECT_FALSE(state().flags.boRecebendo);
        // A free till also means the display was sent "CAIXA LIVRE" and both recovery files are
        // gone.
        EXPECT_TRUE(displayTexts().contains("CAIXA LIVRE"));
        EXPECT_FALSE(recoveryFilesLeft());
    }
    void expectSaleOnScreen()
    {
        EXPECT_EQ(data().cdsItems.RecordCount(), 2);
        EXPECT_TRUE(state().flags.boCupomAberto);
        EXPECT_FALSE(state().flags.boRecebendo);
        // Keeping the sale also means no cancellation was recorded and no printer coupon was
        // cancelled. boRecebendo is expected to be cleared in both cases.
        EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
        EXPECT_EQ(host->count(&Pkg_Hrk00001::Cancela_Cupom_Imp), 0);
    }
    void balancePaymentType()
    {
        // Two payment types: 001 for cash and 009 of kind 9. The paid completion saves its balance
        // row under 009.
        ASSERT_TRUE(data().cdsConfTipoRece.SetData(
            packet({text("CDTIPORECE"), text("NMTIPORECE"), text("IDTIPORECE"), text("CDFPIMPFIS"), text("IDHABVENDAMAN")},
                   {{"001", "Dinheiro", "1", "01", "N"}, {"009", "Saldo", "9", "06", "N"}})));
    }
    void offerCompletion(const QString &kind)
    {
        // Permission S lets the offer be made. The kind becomes the consumer's IDTPVENDACONS on
        // the next getCadConsumidor.
        state().editParams().stIDPERCOMVENCPDC = "S";
        saleKind = kind;
    }

    // The default kind "3" is one the offer is asked for (the CashConsumer case).
    QString saleKind = QStringLiteral("3");
    // Returned by getConsSaldFam. It stays empty until balancesOf fills it.
    DataPacket balances;
    // Returned by getGastoDia and subtracted from dailyLimit, e.g. 12 − 4 leaves 8 for the day.
    double spentToday = 0;
    double dailyLimit = 0;
    QStringList consumerCalls;

private:
    QTemporaryDir m_site;
    std::unique_ptr<ScopedTable<ServerSeams>> m_startup;
    std::unique_ptr<ScopedTable<ServerSeams>> m_access;
    std::unique_ptr<ScopedTable<ServerSeams>> m_consumer;
};

// ---- the failure texts ---------------------------------------------------------------------------

struct FailureCase
{
    // Doubles as the generated test name, so it must stay a valid identifier.
    const char *name;
    QString failure;
    QString operation; // the failed central operation, for "%s"
    QString shown;     // empty: no message
    // Whether getCadConsumidor is called again. Only the three connection failures end without it.
    bool offered;      // the completion offer follows
};

// Lets gtest print a failing row by its name instead of its raw bytes.
void PrintTo(const FailureCase &row, std::ostream *out)
{
    *out << row.name;
}

// The shared opening of the daily-limit message. Each case appends the family and its figures.
const QString dailyLimitText = QStringLiteral("Operação bloqueada. Não pode ser excedido o consumo diário da família");

// An ERRO_1 text carries the family, then @@limit==spent@@ and a third figure that never appears
// in the message. For example, 10==4 reads as limit 10,00 and spent 4,00, leaving 10 − 4 = 6,00,
// while 10,5==4,25 leaves 6,25. A spent of 0 drops the second sentence, and a non-numeric figure
// shows the raw text. ERRO_212 still reads as code 2 with family "12 - Bebidas".
const FailureCase failureCases[] = {
    {"DailyLimitWithNothingSpent", "ERRO_1 12 - Bebidas@@10==0@@25", "",
     dailyLimitText + " 12 - Bebidas que é de R$ 10,00.", true},
    {"DailyLimitWithSpending", "ERRO_1 12 - Bebidas@@10==4@@25", "",
     dailyLimitText + " 12 - Bebidas que é de R$ 10,00. Já foram gastos R$ 4,00 ficando com o limite disponível de R$ 6,00.",
     true},
    {"DailyLimitWithDecimalFigures", "ERRO_1 12 - Bebidas@@10,5==4,25@@1", "",
     dailyLimitText + " 12 - Bebidas que é de R$ 10,50. Já foram gastos R$ 4,25 ficando com o limite disponível de R$ 6,25.",
     true},
    {"DailyLimitWithUnreadableFigures", "ERRO_1 12 - Bebidas@@dez==0@@25", "", "ERRO_1 12 - Bebidas@@dez==0@@25", true},
    {"NoFamilyWithoutBlankAfterTheCode", "ERRO_212 - Bebidas", "",
     "Produto sem família associada ou saldo insuficiente da família 12 - Bebidas.", true},
    {"RestrictedFamily", "ERRO_3 12 - Bebidas", "",
     "Operação bloqueada. A venda possui restrição para a família 12 - Bebidas.", true},
    {"DailyPerConsumer", "ERRO_4 12 - Bebidas@@10==4@@25", "",
     "Operação bloqueada. O valor de consumo diário por consumidor não pode ser execedido para família 12 - Bebidas.", true},
    {"ConsumerLimit", "ERRO_5 12 - Bebidas@@10==4@@25", "",
     "Operação bloqueada. O valor limite do consumidor não pode ser excedido. 12 - Bebidas.", true},
    {"BalanceErrorShowsNothing", "ERRO_SALDO", "", "", true},
    {"ServerUnreachable", "FALHA_CONEXAO_SRV", "",
     "Atenção! Não foi possível estabelecer uma conexão com o servidor. Tente novamente.", false},
    {"CentralMovement", "MOVICLIECENTRAL_ERRO", "SALDO_EXCEDE",
     "Falha de conexão com o banco centralizado. Operação: SALDO_EXCEDE", false},
    {"CentralStatement", "EXTCONSCENTRAL_ERRO", "CONSULTA_SALDO_FAM",
     "Falha de conexão com o banco centralizado. Operação: CONSULTA_SALDO_FAM", false},
    {"AnyOtherText", "Tabela VENDA bloqueada", "", "Tabela VENDA bloqueada", true},
};

class FailureTexts : public SettlementEndTest, public ::testing::WithParamInterface<FailureCase>
{
};

TEST_P(FailureTexts, ShowTheirMessageAndLeaveTheSaleWithoutAPrinter)
{
    const FailureCase &row = GetParam();
    // The central-operation rows take their operation name from stSaldGastAux2 to fill the
    // "Operação:" text. The other rows leave it empty.
    state().consumer.stSaldGastAux2 = row.operation;
    // No fiscal printer is switched on here, so every row must keep the lines, the open coupon and
    // the payment row.
    failureRecovery().settlementFailed(row.failure);
    // ERRO_SALDO is the only silent failure. For it, the test checks only whether the offer
    // followed.
    if (row.shown.isEmpty()) {
        EXPECT_EQ(messages->count(), 0);
    } else {
        ASSERT_EQ(messages->count(), 1);
        EXPECT_EQ(messages->calls().at(0).text, row.shown);
        EXPECT_EQ(messages->calls().at(0).kind, 3);
        EXPECT_EQ(messages->calls().at(0).defaultAnswer, "N");
    }
    // The offer reads the consumer again; the connection failures end at once.
    EXPECT_EQ(consumerCalls.contains("getCadConsumidor"), row.offered);
    expectSaleOnScreen();
    EXPECT_EQ(data().cdsMovCaixa.RecordCount(), 1);
}

// Each row runs as its own test, named by its name field.
INSTANTIATE_TEST_SUITE_P(SettlementEnd, FailureTexts, ::testing::ValuesIn(failureCases),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- completion offer and coupon cancel ----------------------------------------------------------

struct OfferCase
{
    const char *name;
    const char *permission; // IDPERCOMVENCPDC
    const char *saleKind;   // IDTPVENDACONS
    bool asked;
};

void PrintTo(const OfferCase &row, std::ostream *out)
{
    *out << row.name;
}

class CompletionOffer : public SettlementEndTest, public ::testing::WithParamInterface<OfferCase>
{
};

TEST_P(CompletionOffer, IsAskedOnlyOfConsumersThatMayPayOtherwise)
{
    const OfferCase &row = GetParam();
    state().editParams().stIDPERCOMVENCPDC = row.permission;
    saleKind = QString::fromLatin1(row.saleKind);
    // The scripted answer declines the question, so an asked offer stops before the payment screen
    // opens.
    messages->script({false});
    // ERRO_SALDO shows no failure message, so the only possible message is the offer itself. Kinds
    // "3" and empty are asked, while "1", "2" or permission N are not.
    failureRecovery().settlementFailed("ERRO_SALDO");
    const bool asked = messages->count() == 1 && messages->calls().at(0).text == "Deseja completar a venda com outra forma de pagamento?";
    EXPECT_EQ(asked, row.asked);
    if (asked) {
        EXPECT_TRUE(messages->calls().at(0).question);
        EXPECT_EQ(messages->calls().at(0).defaultAnswer, "S");
    }
    // Declined or not offered, without a fiscal printer the sale stays as it was.
    expectSaleOnScreen();
    EXPECT_EQ(host->count(&Pkg_Hrk00002::Recebimento), 0);
}

INSTANTIATE_TEST_SUITE_P(SettlementEnd, CompletionOffer,
                         ::testing::Values(OfferCase{"CashConsumer", "S", "3", true}, OfferCase{"UnknownKind", "S", "", true},
                                           OfferCase{"DebitConsumer", "S", "1", false},
                                           OfferCase{"CreditConsumer", "S", "2", false},
                                           OfferCase{"NotPermitted", "N", "3", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A sale the road ends unsold (recorded cancelled, refused) leaves the screen with the consumer's
// voucher its road made: none is left for a later sale of the same consumer and value to print.
TEST_F(SettlementEndTest, ASaleEndedUnsoldLeavesNoConsumerVoucherBehind)
{
    SaleVoucher::Contents contents;
    contents.kind = QStringLiteral("D");
    contents.cdConsumidor = QStringLiteral("C9");
    contents.vrMoviVend = 22.90;
    // A voucher for a different consumer and value is kept first, so deleting it cannot depend on
    // matching this sale.
    SaleVoucher::keep(context(), SaleVoucher::make(contents));
    // The kept file lives under the directory parameter with the till's voucher file name,
    // resolved under the site home.
    const QString kept = SitePaths::resolve(state().params.stDSDIRCAD + QString::fromLatin1(TillFiles::SaleVoucher));
    ASSERT_TRUE(QFile::exists(kept)) << kept.toStdString();

    settlementEnd().endWithReset(RoadEnd::Kind::Reset, QStringLiteral("recusada"));

    EXPECT_FALSE(QFile::exists(kept));
}

TEST_F(SettlementEndTest, DebitConsumerFailureCancelsTheCouponAndRecordsItCancelled)
{
    withFiscalPrinter();
    // Kind 1 is not offered completion, so with a printer the failure goes straight to cancelling
    // the coupon.
    offerCompletion("1");
    // The printer cancels and reports coupon 000123, which the access log text uses. The
    // cancelled-sale record keeps the open coupon 000777 from stRecebAux9 instead.
    host->setDefault(&Pkg_Hrk00001::Cancela_Cupom_Imp, CouponCancelAnswer{true, {}, "000123"});
    host->setDefault(&Pkg_Hrk00002::IncluiVendaCan, CancellationAnswer{Variant(QStringLiteral("0000000001")), {}});
    host->setDefault(&Pkg_Hrk00002::LogControleAcess, HostResult::done());
    // Taken before the failure, so the record's cdsVenda can be compared with the sale as it
    // stood.
    const DataPacket rows = data().cdsVenda.Data();
    failureRecovery().settlementFailed("ERRO_212 - Bebidas");

    const CouponCancelRequest cancel = host->last(&Pkg_Hrk00001::Cancela_Cupom_Imp);
    EXPECT_EQ(cancel, (CouponCancelRequest{"1", false, false, false, "0001", "001", "SIM0000000001", {}, 7}));
    ASSERT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 1);
    const CancelledSaleRecord record = host->last(&Pkg_Hrk00002::IncluiVendaCan);
    EXPECT_EQ(record.cdsVenda, rows);
    EXPECT_EQ(record.documentNumber, "000777");
    EXPECT_EQ(record.cdCaixa, "001");
    EXPECT_EQ(record.ecfImp, "ECF01");
    EXPECT_EQ(record.stRecebAux7, "BAL_QUB");
    EXPECT_EQ(record.dtDataMovimento, QDateTime(QDate(2024, 3, 5), QTime(0, 0)));
    const AccessLogRequest log = host->last(&Pkg_Hrk00002::LogControleAcess);
    EXPECT_EQ(log.action, "CAN_CUP");
    EXPECT_EQ(log.cdOperador, "0007");
    EXPECT_EQ(log.stRetAcesso, "SUPERVISOR");
    EXPECT_EQ(log.description, "Cancelamento de cupom.");
    EXPECT_EQ(log.text, "Cupom cancelado nº: 000123");
    expectFreeTill();
}

TEST_F(SettlementEndTest, CouponThePrinterKeepsLeavesTheSaleOnScreen)
{
    withFiscalPrinter();
    // The printer refuses to cancel. The road then records nothing cancelled, and the lines and
    // both recovery files stay.
    host->setDefault(&Pkg_Hrk00001::Cancela_Cupom_Imp, CouponCancelAnswer{false, "sem papel", {}});
    failureRecovery().settlementFailed("Tabela VENDA bloqueada");
    EXPECT_EQ(host->count(&Pkg_Hrk00001::Cancela_Cupom_Imp), 1);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    EXPECT_EQ(data().cdsItems.RecordCount(), 2);
    EXPECT_TRUE(recoveryFilesLeft());
}

// ---- payment screen not confirmed ----------------------------------------------------------------

TEST_F(SettlementEndTest, RefusedPaymentWithoutRecordLeavesTheSaleAndCouponUntouched)
{
    withFiscalPrinter();
    // Passing false means the sale is not recorded. The lines, sale rows and recovery files stay
    // and the till stays busy, but cdsMovCaixa is emptied and the display is cleared once with no
    // text sent.
    settlementEnd().paymentNotConfirmed(false, "000123");
    expectSaleOnScreen();
    EXPECT_TRUE(data().cdsMovCaixa.IsEmpty());
    EXPECT_TRUE(state().busy.boProcessando);
    EXPECT_EQ(host->count(&Pkg_Hrk00001::LimpaDisplay), 1);
    EXPECT_TRUE(displayTexts().isEmpty());
    EXPECT_EQ(data().cdsVenda.RecordCount(), 2);
    EXPECT_TRUE(recoveryFilesLeft());
}

TEST_F(SettlementEndTest, RefusedPaymentToRecordIsRecordedCancelledWithTheCouponNumber)
{
    withFiscalPrinter();
    host->setDefault(&Pkg_Hrk00002::IncluiVendaCan, CancellationAnswer{Variant(QStringLiteral("0000000001")), {}});
    host->setDefault(&Pkg_Hrk00002::LogControleAcess, HostResult::done());
    // With true and a printer, the coupon number passed in becomes the record's document number,
    // and only the inclusion path runs, never an alteration.
    settlementEnd().paymentNotConfirmed(true, "000123");
    ASSERT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 1);
    const CancelledSaleRecord record = host->last(&Pkg_Hrk00002::IncluiVendaCan);
    EXPECT_EQ(record.documentNumber, "000123");
    EXPECT_EQ(record.cdsVenda.rows.size(), 2); // rebuilt from the lines on screen
    EXPECT_EQ(host->last(&Pkg_Hrk00002::LogControleAcess).text, "Cupom cancelado nº: 000123");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 0);
    expectFreeTill();
}

TEST_F(SettlementEndTest, RefusedSatPaymentRecordsTheUnsavedSaleInsteadOfChangingAnEmptyKey)
{
    // On a SAT desk with no document number there is no saved key to alter. The sale is included
    // as cancelled with the SAT flag set, and no access log or message follows.
    state().editParams().boSISTEMAQUBSAT = true;
    host->setDefault(&Pkg_Hrk00002::IncluiVendaCan, CancellationAnswer{Variant(QStringLiteral("0000000001")), {}});
    settlementEnd().paymentNotConfirmed(true, "");
    EXPECT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 0);
    ASSERT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 1);
    EXPECT_TRUE(host->last(&Pkg_Hrk00002::IncluiVendaCan).sistemaQubSat);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::LogControleAcess), 0);
    EXPECT_EQ(messages->count(), 0);
    expectFreeTill();
}

TEST_F(SettlementEndTest, RefusedPaymentWithoutPrinterOrSatKeepsTheSale)
{
    // With neither printer nor SAT, the true flag records nothing and the lines stay.
    settlementEnd().paymentNotConfirmed(true, "000123");
    EXPECT_EQ(data().cdsItems.RecordCount(), 2);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
}

// ---- silent abort and screen reset ---------------------------------------------------------------

TEST_F(SettlementEndTest, AbortOnlyStopsTheSettlement)
{
    withFiscalPrinter();
    // An abort makes no host call at all, not even to the display. Every dataset and both recovery
    // files stay.
    settlementEnd().settlementAborted();
    expectSaleOnScreen();
    EXPECT_EQ(data().cdsMovCaixa.RecordCount(), 1);
    EXPECT_EQ(messages->count(), 0);
    EXPECT_TRUE(recoveryFilesLeft());
    EXPECT_TRUE(host->calls().isEmpty());
}

TEST_F(SettlementEndTest, ResetLeavesAFreeTill)
{
    withFiscalPrinter();
    // Besides the free-till checks, the reset empties the cancelled-items dataset that
    // withFiscalPrinter's files were written alongside.
    settlementEnd().resetAfterSettlement();
    expectFreeTill();
    EXPECT_TRUE(data().cdsItensCancelados.IsEmpty());
}

// ---- completion with another payment form --------------------------------------------------------

class Completion : public SettlementEndTest
{
protected:
    // The sale saved as 0000000009, then refused by the SAT, on a SAT desk.
    void settleWhileTheSatRefuses()
    {
        state().editParams().boSISTEMAQUBSAT = true;
        // Both balances are zero, yet the payment screen answers paid, so the road still reaches
        // the save and then the SAT.
        balancesOf(0, 0);
        PaymentAnswer paid;
        paid.paid = true;
        host->setDefault(&Pkg_Hrk00002::Recebimento, paid);
        ClosingAnswer saved;
        saved.savedSaleKey = QStringLiteral("0000000009");
        host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, saved);
        // The SAT refuses, so the sale stored as 0000000009 must be altered to cancelled.
        // AlteraVendaCan answers success.
        host->setDefault(&Pkg_Hrk00002::SATOnline, SatAnswer{false, {}, "SAT desligado"});
        host->setDefault(&Pkg_Hrk00002::AlteraVendaCan, CancellationAnswer{Variant(true), {}});
        failureRecovery().settlementFailed("ERRO_SALDO");
    }

    void SetUp() override
    {
        SettlementEndTest::SetUp();
        // Completion needs the balance payment type 009, permission S with kind 3, and a family
        // table whose values equal the items per family (F1 10, F2 5.5). The tests check that this
        // table is unchanged after a refusal.
        balancePaymentType();
        offerCompletion("3");
        state().editParams().stIDSENHACUP = "D";
        // The pending order password. The payment screen receives it, and the road clears it
        // whether the completion is paid or refused.
        state().settlement.stSenhaPedido = "00042";
        ASSERT_TRUE(data().cdsFamiliaSaldo.SetData(
            packet({text("CDFAMILISALD"), number("VRSALDCONFAM")}, {{"F1", 10.0}, {"F2", 5.5}})));
    }
    void balancesOf(double first, double second)
    {
        // The same two-family packet, F1 first and F2 second, is what getConsSaldFam returns and
        // what cdsConsultaSaldo holds.
        balances = packet({text("CDFAMILISALD"), number("VRSALDCONFAM")}, {{"F1", first}, {"F2", second}});
        ASSERT_TRUE(data().cdsConsultaSaldo.SetData(balances));
    }
    // The payment screen refuses, noting the balance rows it was handed.
    void refuseRecordingPayment()
    {
        host->handle(&Pkg_Hrk00002::Recebimento, [this](const PaymentRequest &, PaymentDatasets &datasets) {
            ClientDataSet &rows = datasets.cdsMovCaixa;
            // Records the value of every payment row handed to the screen, in dataset order.
            for (rows.First(); !rows.Eof(); rows.Next())
                paymentRows << rows.FieldByName("VRMOVIVEND").AsFloat();
            return PaymentAnswer{};
        });
    }
    QList<double> paymentRows;
    double familyValue(const QString &family)
    {
        ClientDataSet &families = data().cdsFamiliaSaldo;
        // Answers -1 for a family that is absent, so a missing row cannot pass for a zero value.
        return families.Locate("CDFAMILISALD", family) ? families.FieldByName("VRSALDCONFAM").AsFloat() : -1;
    }
};

TEST_F(Completion, WithoutUsableBalanceThePaymentScreenStartsFromZero)
{
    // Balances of 0 and -1 leave nothing to cover. The screen still opens once, with marker S and
    // the order password, but with 0 paid and no rows.
    balancesOf(0, -1);
    refuseRecordingPayment();
    failureRecovery().settlementFailed("ERRO_SALDO");
    ASSERT_EQ(host->count(&Pkg_Hrk00002::Recebimento), 1);
    const PaymentRequest request = host->last(&Pkg_Hrk00002::Recebimento);
    EXPECT_EQ(request.amountPaid, Variant(0.0));
    EXPECT_EQ(request.roadMarker, "S");
    EXPECT_EQ(request.stSenhaPedido, "00042");
    EXPECT_TRUE(paymentRows.isEmpty());
}

TEST_F(Completion, BalancesCoverTheirFamiliesUpToTheLimitOfTheDay)
{
    // A daily limit of 12 with 4 spent leaves 8 for each family. The covered total of 8 + 3 = 11
    // arrives as a single payment row.
    balancesOf(20, 3);
    dailyLimit = 12;
    spentToday = 4; // 8 left today
    refuseRecordingPayment();
    failureRecovery().settlementFailed("ERRO_SALDO");
    // F1: items 10, balance 20, 8 left today -> 8; F2: items 5.5, balance 3 -> 3.
    EXPECT_EQ(host->last(&Pkg_Hrk00002::Recebimento).amountPaid, Variant(11.0));
    EXPECT_EQ(paymentRows, QList<double>{11.0});
    // Each family's figures are asked with that family's row alone.
    EXPECT_EQ(consumerCalls.filter("getGastoDia"), QStringList({"getGastoDia 1", "getGastoDia 1"}));
}

TEST_F(Completion, FamilyWithoutDailyLimitPaysAtMostItsItems)
{
    // With no daily cap, F1 pays min(10 items, 50 balance) = 10, and F2 with a balance of 0 adds
    // nothing.
    balancesOf(50, 0);
    dailyLimit = 0;
    host->setDefault(&Pkg_Hrk00002::Recebimento, PaymentAnswer{});
    failureRecovery().settlementFailed("ERRO_SALDO");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::Recebimento).amountPaid, Variant(10.0));
}

TEST_F(Completion, RefusedCompletionKeepsTheSaleAndCountsItsItemsOnce)
{
    // Balances of 20 and 3 would cover 10 + 3. After the refusal, cdsFamiliaSaldo must still hold
    // two rows at 10 and 5.5, so the items were not added a second time.
    balancesOf(20, 3);
    dailyLimit = 0;
    host->setDefault(&Pkg_Hrk00002::Recebimento, PaymentAnswer{});
    failureRecovery().settlementFailed("ERRO_SALDO");
    EXPECT_EQ(data().cdsItems.RecordCount(), 2);
    EXPECT_TRUE(data().cdsMovCaixa.IsEmpty());
    EXPECT_TRUE(data().cdsFamSaldoComp.IsEmpty());
    EXPECT_DOUBLE_EQ(familyValue("F1"), 10.0);
    EXPECT_DOUBLE_EQ(familyValue("F2"), 5.5);
    EXPECT_EQ(data().cdsFamiliaSaldo.RecordCount(), 2);
    EXPECT_TRUE(consumerCalls.contains("getConsSaldFam"));
    EXPECT_TRUE(state().busy.boProcessando);
    EXPECT_TRUE(state().settlement.stSenhaPedido.isEmpty());
    EXPECT_EQ(host->count(&Pkg_Hrk00002::SetConcluiFechamento), 0);
}

TEST_F(Completion, FailedCentralStatementIsShownAndKeepsTheBalancesLoaded)
{
    balancesOf(20, 3);
    // With the central statement on, the empty StatementAnswer fails. Its message names
    // CONSULTA_SALDO_FAM, yet the balances already loaded in cdsConsultaSaldo and the lines stay.
    state().editParams().stIDEXTCONSCENTRAL = "S";
    host->setDefault(&Pkg_Hrk00002::Recebimento, PaymentAnswer{});
    host->setDefault(&Pkg_Hrk00002::ExtratoConsCentral, StatementAnswer{});
    failureRecovery().settlementFailed("ERRO_SALDO");
    EXPECT_EQ(messages->texts().last(), "Falha de conexão com o banco centralizado. Operação: CONSULTA_SALDO_FAM");
    EXPECT_EQ(data().cdsConsultaSaldo.RecordCount(), 2);
    EXPECT_EQ(data().cdsItems.RecordCount(), 2);
}

TEST_F(Completion, PaidCompletionSavesWithTheBalanceRowAndFreesTheTill)
{
    withFiscalPrinter();
    balancesOf(20, 3);
    dailyLimit = 0;
    PaymentAnswer paid;
    paid.paid = true;
    paid.documentNumber = "000123";
    host->setDefault(&Pkg_Hrk00002::Recebimento, paid);
    ClosingAnswer saved;
    saved.savedSaleKey = QStringLiteral("0000000009");
    int balanceRows = -1;
    double covered = -1;
    // Runs during settlementFailed, while the captured locals are still alive. The save must see
    // the payment's document number and a first cdsMovCaixa row of type 009 covering 10 + 3 = 13.
    host->handle(&Pkg_Hrk00002::SetConcluiFechamento, [&](const ClosingHeader &header, ClosingDatasets &datasets) {
        EXPECT_EQ(header.documentNumber, "000123");
        balanceRows = datasets.familySlot.RecordCount();
        datasets.cdsMovCaixa.First();
        covered = datasets.cdsMovCaixa.FieldByName("VRMOVIVEND").AsFloat();
        EXPECT_EQ(datasets.cdsMovCaixa.FieldByName("CDTIPORECE").AsString(), "009");
        return saved;
    });
    failureRecovery().settlementFailed("ERRO_SALDO");
    ASSERT_EQ(host->count(&Pkg_Hrk00002::SetConcluiFechamento), 1);
    EXPECT_EQ(balanceRows, 2); // cdsFamSaldoComp: what each family paid
    EXPECT_DOUBLE_EQ(covered, 13.0);
    EXPECT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 0);
    expectFreeTill();
    EXPECT_TRUE(state().settlement.stSenhaPedido.isEmpty());
}

TEST_F(Completion, RefusedSatDocumentCancelsTheStoredSale)
{
    state().editParams().stIDUTLINTFACELE = "S";
    settleWhileTheSatRefuses();
    EXPECT_TRUE(messages->texts().contains(
        "Ocorreu um erro na transmissão para o SAT. A venda será cancelada. O recebimento da venda precisa ser realizado novamente."));
    ASSERT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 1);
    // The stored sale's key is altered with kind SAT, and the till is emptied afterwards.
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AlteraVendaCan).saleKey, "0000000009");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AlteraVendaCan).kind, "SAT");
    EXPECT_TRUE(data().cdsItems.IsEmpty());
}

// A sale the SAT refused after its save is handed to its cancellation, whose own steps refund the
// wallet and cancel the cashback (the host's cancelled-sale table reads them in the partners'
// ledger): the door itself reaches neither partner, so each is told once, by one path.
TEST_F(Completion, ASaleTheSatRefusedAfterItsSaveLeavesItsWalletAndCashbackToItsCancellation)
{
    // A local server for both partners. Its request logs show whether either partner was
    // contacted.
    FakePartners partners;
    ASSERT_TRUE(partners.start());
    // The partner seams answer one wallet movement and both partners' settings pointing at the
    // local server, so any call made by the door would appear in the logs.
    ServerSeams seams = ServerSeams::current();
    seams.partners.getMovCaixaAME = [](const QString &, const QString &, const QString &, const QDateTime &) {
        return Variant(packet({text("IDTRANSAME"), text("NRSEQUMOVI"), text("IDTRANSAMECAPT"), number("VRMOVIVEND")},
                              {{"PAY-9", "1", "CAPT-9", 12.5}}));
    };
    seams.partners.getDadosAme = [&partners](const QString &) {
        return Variant(packet({text("DSLOGINAME"), text("DSSENHAAME"), text("IDAMBIENTEAME"), text("DSURLSERVAME")},
                              {{"ame-prod", "ame-prod-senha", "P", partners.baseUrl(FakePartners::Partner::Ame)}}));
    };
    seams.partners.getDadosGCOM = [&partners](const QString &, const QString &) {
        return Variant(packet({text("IDUTLINTEGCOM"), text("CDBRANDIDGCOM"), text("CDURLGCOM"), text("IDTOKENAPIGCOM")},
                              {{"S", "B01", partners.baseUrl(FakePartners::Partner::Gcom), "gcom-token-789"}}));
    };
    seams.partners.getVendaGCOM = [](const QString &, const QString &, const QString &) {
        return Variant(packet({text("NRINSJURIEST"), text("NRNOTAFISCALCE"), text("NRCOMANDAEXT"), text("NRTELGCOM")},
                              {{"12345678000199", "45", "X9", "11999"}}));
    };
    // Stays in force for the rest of the test, on top of the fixture's tables.
    const ScopedTable<ServerSeams> partnerServer(seams);
    settleWhileTheSatRefuses();
    ASSERT_EQ(host->count(&Pkg_Hrk00002::AlteraVendaCan), 1);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::AlteraVendaCan).saleKey, "0000000009");
    EXPECT_EQ(partners.requests(FakePartners::Partner::Ame).size(), 0);
    EXPECT_EQ(partners.requests(FakePartners::Partner::Gcom).size(), 0);
}

TEST_F(Completion, FailedSaveUndoesTheCardAndKeepsTheSale)
{
    balancesOf(20, 3);
    PaymentAnswer paid;
    paid.paid = true;
    host->setDefault(&Pkg_Hrk00002::Recebimento, paid);
    ClosingAnswer failed;
    failed.failure = QStringLiteral("Tabela VENDA bloqueada");
    // The save answers only a failure text. That text is shown, the card transaction is finalized
    // without confirmation, and the lines stay with no payment rows or family split.
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, failed);
    failureRecovery().settlementFailed("ERRO_SALDO");
    EXPECT_EQ(messages->texts().last(), "Tabela VENDA bloqueada");
    ASSERT_EQ(host->count(&Pkg_Hrk00001::FinalizaTransTef), 1);
    EXPECT_FALSE(host->last(&Pkg_Hrk00001::FinalizaTransTef).confirm);
    EXPECT_EQ(data().cdsItems.RecordCount(), 2);
    EXPECT_TRUE(data().cdsMovCaixa.IsEmpty());
    EXPECT_TRUE(data().cdsFamSaldoComp.IsEmpty());
}

// The completion's NFC-e number is filed for voiding like the ordinary sale's, and a save that
// fails records the sale as cancelled under it: a number taken is never lost.
TEST_F(Completion, FailedNfceSaveRecordsItsNumberCancelledAndFilesItForVoiding)
{
    balancesOf(20, 3);
    // The NFC-e road: electronic interface off, NFC-e on and stRecebAux20 "N", with the tax
    // estimate, series and emission date answered.
    state().editParams().stIDUTLINTFACELE = "N";
    state().editParams().boSISTEMAQUBNFCE = true;
    state().startup.stRecebAux20 = "N";
    QList<bool> voiding;
    ServerSeams numbers = ServerSeams::current();
    // Records the last flag of each number request. Exactly one request is expected, and its flag
    // must be true.
    numbers.counters.setNumeroNFCe = [&voiding](const QString &, const QString &, const QString &, const QString &, bool flag) {
        voiding << flag;
        return Variant(QStringLiteral("000045"));
    };
    ScopedTable<ServerSeams> scoped(std::move(numbers));
    host->setDefault(&Pkg_Hrk00002::CalculoIcmsDFederal, TaxEstimateAnswer{true, "1,50", "0,00", "0,75", {}});
    host->setDefault(&Pkg_Hrk00002::getNumeroSerieNFCe, TextAnswer{true, "1", {}});
    host->setDefault(&Pkg_Hrk00002::getDataEmissNFCe, TextAnswer{true, "05/03/2024 14:30:15", {}});
    PaymentAnswer paid;
    paid.paid = true;
    host->setDefault(&Pkg_Hrk00002::Recebimento, paid);
    ClosingAnswer failed;
    failed.failure = QStringLiteral("Tabela VENDA bloqueada");
    host->setDefault(&Pkg_Hrk00002::SetConcluiFechamento, failed);
    host->setDefault(&Pkg_Hrk00002::IncluiVendaCan, CancellationAnswer{Variant("0000000043"), Variant("0000000043")});

    failureRecovery().settlementFailed("ERRO_SALDO");

    EXPECT_EQ(voiding, QList<bool>({true}));
    ASSERT_EQ(host->count(&Pkg_Hrk00002::IncluiVendaCan), 1);
    // The record takes 000045, the number setNumeroNFCe gave, not the open coupon 000777.
    EXPECT_EQ(host->last(&Pkg_Hrk00002::IncluiVendaCan).documentNumber, "000045");
    // The record says the number is the NFC-e number drawn, with its series and environment.
    EXPECT_TRUE(host->last(&Pkg_Hrk00002::IncluiVendaCan).nfceNumberDrawn);
    EXPECT_EQ(host->last(&Pkg_Hrk00002::IncluiVendaCan).cdSerieNfce, "1");
    EXPECT_EQ(host->last(&Pkg_Hrk00002::IncluiVendaCan).idTpAmbNfce, state().params.stIDAMBTRABNFCE);
    EXPECT_FALSE(host->last(&Pkg_Hrk00001::FinalizaTransTef).confirm);
    EXPECT_EQ(data().cdsItems.RecordCount(), 2);
}

} // namespace
