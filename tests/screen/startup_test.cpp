/*
 * Drives the sale screen through the ScreenTest fixture. Its call(mode, action, arguments) runs
 * one entry into the screen with a mode letter, an optional callback acting on the open
 * TfrmVendaCons (mostly just closing it) and an optional ten-item argument list. It returns a
 * Variant whose first element is compared with "ERRO_SISTEMA". Tests shape the site's files before
 * a call with writeFile, writeParameters, writeBytes or QFile::remove. Afterwards they inspect
 * form().state(), the widgets, the recorded messages, serverCalls and host requests. Since the
 * form and the once-per-process phase carry over between calls in one test, several tests call
 * twice and compare the second result.
 */
#include "screenfixture.h"

#include <sale/saledatasets.h>
#include <sale/salestate.h>
#include <screen/screens.h>
#include <screen/startup.h>
#include <screen/tfrmvendacons.h>
#include <screen/tfrmvisualiza.h>
#include <screen/vendacons.h>

#include <runtime/cdsfile.h>

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTimer>

namespace {

// Looks the label up by object name among the form's children, so the name must match the form's
// widget exactly.
QString caption(TfrmVendaCons &form, const char *label)
{
    return form.findChild<QLabel *>(QString::fromLatin1(label))->text();
}

// Any widget by object name. The tests use it for geometry and visibility, and isVisibleTo(&form)
// checks visibility relative to the form even when the form itself was never shown.
QWidget *control(TfrmVendaCons &form, const char *name)
{
    return form.findChild<QWidget *>(QString::fromLatin1(name));
}

} // namespace

// ---- files ---------------------------------------------------------------------------------

TEST_F(ScreenTest, MissingParameterFileStopsTheCallNamingTheFile)
{
    QFile::remove(sitePath(QStringLiteral("PARAMETROSQUB.CDS")));
    // Without the parameter file the call fails with "ERRO_SISTEMA" and exactly one message, which
    // names the file.
    const Variant ret = call(QStringLiteral("B"));
    EXPECT_EQ(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    ASSERT_EQ(messages->count(), 1);
    EXPECT_TRUE(messages->calls().at(0).text.contains(QStringLiteral("PARAMETROSQUB.CDS")));
    // Nothing was asked of the server with empty branch and desk codes.
    EXPECT_TRUE(serverCalls.isEmpty());

    // Restoring the file from the fixture's parameters map lets the next call load normally. So
    // the failed call left nothing behind that blocks a retry.
    writeParameters(parameters);
    const Variant next = call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_EQ(form().state().params.stCDFILIAL, QStringLiteral("0001"));
}

// name becomes the test suffix. path is relative to the site, which is also how the message must
// name the file.
struct BrokenFile
{
    const char *name;
    const char *path;
};

class BrokenFiles : public ScreenTest, public ::testing::WithParamInterface<BrokenFile>
{
};

TEST_P(BrokenFiles, CorruptFileStopsTheCallNamingTheFileWithinTheSite)
{
    // The file exists but holds a truncated packet, so it fails to parse instead of being skipped
    // as missing.
    writeBytes(QString::fromLatin1(GetParam().path), "<DATAPACKET><METADATA>cortado");
    const Variant ret = call(QStringLiteral("B"));
    EXPECT_EQ(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    ASSERT_EQ(messages->count(), 1);
    const QString told = messages->calls().at(0).text;
    // By its path within the site, never where the site lies on the machine.
    EXPECT_TRUE(told.contains(QString::fromLatin1(GetParam().path), Qt::CaseInsensitive)) << told.toStdString();
    // absolutePath() is the on-disk directory holding the file, which for the parameter file is
    // the site root itself. None of it may leak into the message.
    EXPECT_FALSE(told.contains(QFileInfo(sitePath(QString::fromLatin1(GetParam().path))).absolutePath()))
        << told.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, BrokenFiles,
                         ::testing::Values(BrokenFile{"Parameters", "PARAMETROSQUB.CDS"},
                                           BrokenFile{"Cadastre", "Dados/Cadastros/Produtos.cds"},
                                           BrokenFile{"Operator", "Dados/Cadastros/ControleAcess.cds"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScreenTest, ParameterFileWithoutAColumnIsRefused)
{
    // The file has only two columns. Unlike loadParameters, which just reports missing columns,
    // the screen refuses the whole call and names a missing column such as CDLOJA.
    writeFile(QStringLiteral("PARAMETROSQUB.CDS"), {"CDFILIAL", "CDCAIXA"}, {{"0001", "003"}});
    const Variant ret = call(QStringLiteral("B"));
    EXPECT_EQ(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    ASSERT_EQ(messages->count(), 1);
    EXPECT_TRUE(messages->calls().at(0).text.contains(QStringLiteral("CDLOJA")));
}

TEST_F(ScreenTest, MissingCadastreFilesAreSkippedSilently)
{
    // The fixture's site has no product file. Its absence is not an error: no message, the call
    // succeeds and the dataset stays inactive. Compare the corrupt-file case above, which stops
    // the call.
    const Variant ret = call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_NE(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    EXPECT_EQ(messages->count(), 0);
    EXPECT_FALSE(form().datasets().cdsProdutos.Active());
}

TEST_F(ScreenTest, MissingOperatorFileOnFirstCallStopsNamingTheFile)
{
    // On the first call there is no operator yet to fall back on, so a missing operator file is
    // fatal.
    QFile::remove(sitePath(QStringLiteral("Dados/Cadastros/ControleAcess.cds")));
    const Variant ret = call(QStringLiteral("B"));
    EXPECT_EQ(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    ASSERT_EQ(messages->count(), 1);
    EXPECT_TRUE(messages->calls().at(0).text.contains(QStringLiteral("ControleAcess.cds")));
}

TEST_F(ScreenTest, MissingOperatorFileLaterKeepsTheOperatorAndSaysSo)
{
    // The first call loads operator "000000000007". Removing the file afterwards turns the second
    // call's failure into one message of kind 0, and the operator from before is kept.
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    QFile::remove(sitePath(QStringLiteral("Dados/Cadastros/ControleAcess.cds")));
    const Variant ret = call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_NE(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    EXPECT_EQ(form().state().rights.stCDOPERADOR, QStringLiteral("000000000007"));
    ASSERT_EQ(messages->count(), 1);
    EXPECT_EQ(messages->calls().at(0).kind, 0);
    EXPECT_TRUE(messages->calls().at(0).text.contains(QStringLiteral("ControleAcess.cds")));
}

// ---- rights --------------------------------------------------------------------------------

TEST_F(ScreenTest, RightsAreAskedForTheOperatorOfTheCall)
{
    // Denies only action 11, and only for operator "000000000009". Every other request is granted,
    // so the first call, made with the fixture's operator, gets all rights.
    host->handle(&Pkg_Hrk00002::ControleAcess, [](const RightRequest &request) {
        return request.actionCode == 11 && request.cdOperador == QLatin1String("000000000009")
                   ? QStringLiteral("N") : QStringLiteral("S");
    });
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    const auto first = host->requests(&Pkg_Hrk00002::ControleAcess);
    // One rights request per action code, 11 through 17 in order, all for the operator of the
    // call.
    ASSERT_EQ(first.size(), 7);
    QList<int> codes;
    for (const RightRequest &request : first) {
        EXPECT_EQ(request.cdOperador, QStringLiteral("000000000007"));
        codes << request.actionCode;
    }
    EXPECT_EQ(codes, QList<int>({11, 12, 13, 14, 15, 16, 17}));

    // Switches the site's operator so the second call must ask again for the new one. Action 11
    // then comes back "N", which disables the price-lookup button.
    writeOperator(QStringLiteral("000000000009"), QStringLiteral("JOAO"));
    bool priceEnabled = true;
    call(QStringLiteral("B"), [&priceEnabled](TfrmVendaCons &form) {
        form.show();
        priceEnabled = form.findChild<QAbstractButton *>(QStringLiteral("spbConsultaPreco"))->isEnabled();
        form.Close();
    });
    EXPECT_EQ(host->last(&Pkg_Hrk00002::ControleAcess).cdOperador, QStringLiteral("000000000009"));
    EXPECT_EQ(form().state().rights.stAcessoConsultaPreco, QStringLiteral("N"));
    EXPECT_FALSE(priceEnabled);
}

// ---- once per process ----------------------------------------------------------------------

TEST_F(ScreenTest, SecondCallSkipsTheOncePerProcessPhase)
{
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    // Clearing the log isolates the second call. Lookups made once per process must be absent,
    // while the weighing-printer lookup, made on every call, must be present again.
    serverCalls.clear();
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    for (const char *once : {"getDadosCRMBONUS", "getVisualizaTelPed", "getConfigCaixa"})
        EXPECT_FALSE(serverCalls.contains(QString::fromLatin1(once))) << once;
    EXPECT_TRUE(serverCalls.contains(QStringLiteral("getImpPesagem")));
}

TEST_F(ScreenTest, FailedOncePerProcessPhaseRunsWholeOnTheNextCall)
{
    // The corrupt product file fails the once-per-process phase, and the parameters dataset it had
    // started is left empty rather than half kept.
    writeBytes(QStringLiteral("Dados/Cadastros/Produtos.cds"), "<DATAPACKET><METADATA>cortado");
    EXPECT_EQ(call(QStringLiteral("B")).at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    EXPECT_TRUE(form().datasets().cdsParametrosQub.IsEmpty());

    // A missing product file is tolerated, so the retry gets through. It runs the whole phase
    // again, including getConfigCaixa, and fills the parameters dataset this time.
    QFile::remove(sitePath(QStringLiteral("Dados/Cadastros/Produtos.cds")));
    serverCalls.clear();
    const Variant next = call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_NE(next.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    EXPECT_TRUE(serverCalls.contains(QStringLiteral("getConfigCaixa")));
    EXPECT_FALSE(form().datasets().cdsParametrosQub.IsEmpty());
}

TEST_F(ScreenTest, CrmBonusSettingsAndQrSwitchAreKept)
{
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    const StartupResults &results = form().state().startup;
    // These values come from the fixture's server answers for the CRM bonus lookup and are kept in
    // the startup results for later use.
    EXPECT_EQ(results.stCancCupomAux4, QStringLiteral("S"));
    EXPECT_EQ(results.stCancCupomAux5, QStringLiteral("https://crm.example"));
    EXPECT_EQ(results.stCancCupomAux7, QStringLiteral("code"));
    EXPECT_EQ(results.stIDLEITURAQRCODE, QStringLiteral("N"));
}

TEST_F(ScreenTest, SmallScreenPutsTheWindowEdgesBeyondTheScreen)
{
    // On a 640 × 480 monitor the form keeps its 800 × 600 size and is centred. The position is
    // ((640 − 800) / 2, (480 − 600) / 2) = (−80, −60).
    Screens::setMonitors([] { return QList<QRect>{QRect(0, 0, 640, 480)}; });
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_EQ(form().size(), QSize(800, 600));
    EXPECT_EQ(form().pos(), QPoint(-80, -60));
}

TEST_F(ScreenTest, CustomerDisplayOnlyWithASecondMonitor)
{
    // The server says to show the customer display. With one monitor the screen still leaves it
    // off and creates no form for it.
    server->table().lookupsTills.getVisualizaTelPed = [](const QString &, const QString &) { return Variant(true); };
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_FALSE(form().state().startup.boExibeVisualiza);
    EXPECT_EQ(frmVisualiza(), nullptr);

    // With two monitors the display opens on the second one. It is 1024 × 768, centred in 1280 ×
    // 1024 at x 1920, which gives x = 1920 + 128 = 2048 and y = (1024 − 768) / 2 = 128.
    VendaConsEntry::reset();
    Screens::setMonitors([] { return QList<QRect>{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)}; });
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_TRUE(form().state().startup.boExibeVisualiza);
    ASSERT_NE(frmVisualiza(), nullptr);
    EXPECT_TRUE(frmVisualiza()->isVisible());
    EXPECT_EQ(frmVisualiza()->geometry(), QRect(2048, 128, 1024, 768));
}

struct ReceiptTypeCase
{
    const char *name;
    const char *type;
    bool found;
};

class ReceiptTypes : public ScreenTest, public ::testing::WithParamInterface<ReceiptTypeCase>
{
};

TEST_P(ReceiptTypes, OnlyTypeNineExactlyCounts)
{
    // The first row is type "1" and the second takes the case's type. Only an exact "9" sets the
    // flag, and "09" does not, so the comparison is on the text, not on the number.
    writeFile(QStringLiteral("Dados/Cadastros/ConfTipoRece.cds"), {"CDTIPORECE", "IDTIPORECE"},
              {{"1", "1"}, {"2", QString::fromLatin1(GetParam().type)}});
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_EQ(form().state().startup.boConfTipoRece, GetParam().found);
}

INSTANTIATE_TEST_SUITE_P(Types, ReceiptTypes,
                         ::testing::Values(ReceiptTypeCase{"Nine", "9", true},
                                           ReceiptTypeCase{"ZeroNine", "09", false},
                                           ReceiptTypeCase{"Other", "4", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// nfce and sat become the SISTEMAQUBNFCE and SISTEMAQUBSAT parameters. layout and kind are the
// expected stInicializaAux1 and stRecebAux20.
struct VariantCase
{
    const char *name;
    const char *nfce;
    const char *sat;
    const char *layout;
    const char *kind;
};

class DocumentVariants : public ScreenTest, public ::testing::WithParamInterface<VariantCase>
{
};

TEST_P(DocumentVariants, ElectronicReceiptChoosesTheTicketLayout)
{
    // Overrides two entries of the fixture's parameter map and rewrites the file, so each case
    // differs from the default in these columns only.
    parameters.insert(QStringLiteral("SISTEMAQUBNFCE"), QString::fromLatin1(GetParam().nfce));
    parameters.insert(QStringLiteral("SISTEMAQUBSAT"), QString::fromLatin1(GetParam().sat));
    writeParameters(parameters);
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    const StartupResults &results = form().state().startup;
    // stRecebAux7 is the same in every case. NFC-e "S" wins whatever SAT says; SAT alone gives the
    // SAT layout; neither gives the order-ticket layout.
    EXPECT_EQ(results.stRecebAux7, QStringLiteral("BAL_QUB"));
    EXPECT_EQ(results.stInicializaAux1, QString::fromLatin1(GetParam().layout));
    EXPECT_EQ(results.stRecebAux20, QString::fromLatin1(GetParam().kind));
}

INSTANTIATE_TEST_SUITE_P(Variants, DocumentVariants,
                         ::testing::Values(VariantCase{"Both", "S", "S", "VENDA_NFCe", "N"},
                                           VariantCase{"Sat", "N", "S", "EXTRATO_SAT", "S"},
                                           VariantCase{"Neither", "N", "N", "CUPOM_PEDIDO", "E"}),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- every call ----------------------------------------------------------------------------

TEST_F(ScreenTest, CounterCallAfterATableCallStartsClean)
{
    // The table call pads table 7 to "0007". The counter call that follows gets the same
    // arguments, but must clear the sale, table, tab and seller numbers left by the table call.
    call(QStringLiteral("M"), [](TfrmVendaCons &form) { form.Close(); },
         {"123", "45", "000050", "7", "88", "12", "M", "", "", ""});
    EXPECT_EQ(form().state().host.stNRMESA, QStringLiteral("0007"));
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); },
         {"123", "45", "000050", "7", "88", "12", "B", "", "", ""});
    const HostArguments &host = form().state().host;
    EXPECT_EQ(host.stNRVENDAREST, QString());
    EXPECT_EQ(host.stNRMESA, QString());
    EXPECT_EQ(host.stNRCOMANDA, QString());
    EXPECT_EQ(host.stCDVENDEDOR, QString());
    // The customer is "000099", not the "000050" passed in the arguments.
    EXPECT_EQ(host.stCdClienteVenda, QStringLiteral("000099"));
    EXPECT_EQ(caption(form(), "lblMensagemCaixa"), QStringLiteral("CAIXA LIVRE"));
    EXPECT_TRUE(control(form(), "spbReceb")->isVisibleTo(&form()));
    EXPECT_FALSE(control(form(), "spbVender")->isVisibleTo(&form()));
}

TEST_F(ScreenTest, TableCallTakesTheOperatorsWaiterAndShowsTheFooter)
{
    // Links waiter 0031 to the fixture's operator. The table call has an empty waiter argument, so
    // it takes the waiter from this link.
    writeFile(QStringLiteral("Dados/Cadastros/Garcom.cds"), {"CDVENDEDOR", "NMFANVEN", "CDOPERADOR"},
              {{"0031", "CARLOS", "000000000007"}});
    call(QStringLiteral("M"), [](TfrmVendaCons &form) { form.Close(); },
         {"123", "45", "000050", "7", "88", "", "M", "", "", ""});
    EXPECT_EQ(form().state().host.stCDVENDEDOR, QStringLiteral("0031"));
    EXPECT_EQ(caption(form(), "lblMensagemCaixa"), QStringLiteral("VENDA MESA"));
    // The footer pads the table number, joins the waiter's code and name with a dash, and ends the
    // customer part with a bare dash because no customer name is known.
    EXPECT_EQ(caption(form(), "lblRodape"),
              QStringLiteral("Mesa 0007 - Garçom 0031-CARLOS - Cliente 000050-"));
    EXPECT_EQ(form().state().startup.dtAberturaMesa, QDateTime(QDate(2024, 3, 5), QTime(12, 0)));
}

TEST_F(ScreenTest, TableCallWithoutAnyWaiterLeavesTheWaiterEmpty)
{
    // Without a waiter file the waiter stays empty, and that is no reason for a message.
    call(QStringLiteral("M"), [](TfrmVendaCons &form) { form.Close(); },
         {"123", "45", "000050", "7", "88", "", "M", "", "", ""});
    EXPECT_EQ(form().state().host.stCDVENDEDOR, QString());
    EXPECT_EQ(messages->count(), 0);
}

// The order's password is the order's own: every call asks the server for the password of the
// order it was given, so a call never shows the password of the order before it.
TEST_F(ScreenTest, DeliveryCallNamesTheConsumerAndTakesItsOrdersPassword)
{
    writeFile(QStringLiteral("Dados/Cadastros/Garcom.cds"), {"CDVENDEDOR", "NMFANVEN", "CDOPERADOR"},
              {{"0031", "CARLOS", "000000000007"}});
    // A delivery call does not take the operator's waiter, even though Garcom.cds links one. The
    // footer ends with the consumer code 4455 and its name.
    call(QStringLiteral("D"), [](TfrmVendaCons &form) { form.Close(); },
         {"500", "77", "000050", "", "900", "", "D", "4455", "", ""});
    EXPECT_EQ(form().state().rights.stCdVendedorOperador, QString());
    EXPECT_EQ(caption(form(), "lblMensagemCaixa"), QStringLiteral("VENDA DELIVERY"));
    EXPECT_TRUE(caption(form(), "lblRodape").endsWith(QStringLiteral(" 4455-JOSE DA SILVA")));
    EXPECT_EQ(form().state().settlement.stSenhaPedido, QStringLiteral("42"));

    serverCalls.clear();
    // Asked again on the repeated call, so the password always belongs to the order given in that
    // call.
    call(QStringLiteral("D"), [](TfrmVendaCons &form) { form.Close(); },
         {"500", "77", "000050", "", "900", "", "D", "4455", "", ""});
    EXPECT_TRUE(serverCalls.contains(QStringLiteral("getSenhaPed")));
    EXPECT_EQ(form().state().settlement.stSenhaPedido, QStringLiteral("42"));
}

// The people of a table are those of its open tabs, read at every call (this table has none),
// not what the previous call left; a counter call is one person.
TEST_F(ScreenTest, TableTakesItsPersonsFromItsOpenTabsAndACounterCallResetsThem)
{
    const QStringList table = {"123", "45", "000050", "7", "88", "", "M", "", "", ""};
    call(QStringLiteral("M"), [](TfrmVendaCons &form) {
        // The count is set inside the first call so that the second call has a stale 4 to replace.
        // The label shows the replaced value too.
        form.state().table.inNrPessoas = 4;
        form.Close();
    }, table);
    call(QStringLiteral("M"), [](TfrmVendaCons &form) { form.Close(); }, table);
    EXPECT_EQ(form().state().table.inNrPessoas, 0);
    EXPECT_EQ(caption(form(), "lblNrPes"), QStringLiteral("0"));
    // A counter call with no arguments sets the count back to one person.
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_EQ(form().state().table.inNrPessoas, 1);
}

// collector and printerError feed IDCOLETOR and BOERROIMPRESSORA. opened decides whether the desk
// has an opening record, and warned whether the closed-desk message must appear.
struct ClosedDeskCase
{
    const char *name;
    const char *collector;
    const char *printerError;
    bool opened;
    bool warned;
};

class ClosedDesk : public ScreenTest, public ::testing::WithParamInterface<ClosedDeskCase>
{
};

TEST_P(ClosedDesk, WarnsOnlyAnOpenableDeskWithoutOpeningRecord)
{
    parameters.insert(QStringLiteral("IDCOLETOR"), QString::fromLatin1(GetParam().collector));
    parameters.insert(QStringLiteral("BOERROIMPRESSORA"), QString::fromLatin1(GetParam().printerError));
    writeParameters(parameters);
    // With opened, the file holds one record for branch 0001 and desk 003; otherwise it holds
    // none.
    writeFile(QStringLiteral("Dados/Cadastros/AberturaCaixa.cds"), {"CDFILIAL", "CDCAIXA"},
              GetParam().opened ? QList<QStringList>{{"0001", "003"}} : QList<QStringList>{});
    const Variant ret = call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    // The warning never stops the call. It is only shown when there is no opening record, the
    // collector flag is "N" and the printer is not in error.
    EXPECT_NE(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    const QStringList expected = GetParam().warned ? QStringList{QStringLiteral("O caixa 003 não está aberto.")}
                                                   : QStringList{};
    EXPECT_EQ(messages->texts(), expected);
}

INSTANTIATE_TEST_SUITE_P(Desks, ClosedDesk,
                         ::testing::Values(ClosedDeskCase{"Open", "N", "N", true, false},
                                           ClosedDeskCase{"Closed", "N", "N", false, true},
                                           ClosedDeskCase{"Collector", "C", "N", false, false},
                                           ClosedDeskCase{"PrinterInError", "N", "S", false, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(ScreenTest, CompactLayoutSixSizesTheReceipt)
{
    // Layout 6 is chosen through IdTpTelaVe, spelled in mixed case as in the loader's table.
    parameters.insert(QStringLiteral("IdTpTelaVe"), QStringLiteral("6"));
    writeParameters(parameters);
    // A "C" call with tab 45 and waiter 0031 in the argument list.
    call(QStringLiteral("C"), [](TfrmVendaCons &form) { form.Close(); },
         {"123", "45", "000050", "", "88", "0031", "C", "", "", ""});
    TfrmVendaCons &f = form();
    // Fixed pixel geometry for layout 6. The grid's scroll buttons and position label sit just
    // below the grid.
    EXPECT_EQ(control(f, "panFundoBandeja")->size(), QSize(659, 400));
    EXPECT_EQ(control(f, "panCupom")->size(), QSize(644, 340));
    EXPECT_EQ(control(f, "dbgCupom")->size(), QSize(660, 356));
    EXPECT_EQ(control(f, "spbGridBaixo")->y(), 363);
    EXPECT_EQ(control(f, "spbGridAcima")->y(), 363);
    EXPECT_EQ(control(f, "stPosicao")->y(), 368);
    EXPECT_EQ(control(f, "lblCracha")->geometry(), QRect(211, 110, 452, control(f, "lblCracha")->height()));
    EXPECT_EQ(control(f, "lblDataHora")->x(), 250);
    // Layout 6 hides the counter panel and shows the sale total, the reverse of the default layout
    // tested next.
    EXPECT_FALSE(control(f, "panBalcao")->isVisibleTo(&f));
    EXPECT_TRUE(control(f, "lblTotVenda")->isVisibleTo(&f));
    // The badge label names the tab from the arguments, and the consumer label names the waiter.
    EXPECT_EQ(caption(f, "lblCracha"), QStringLiteral("Comanda nº 45"));
    EXPECT_EQ(caption(f, "lblNmCons"), QStringLiteral("Garçom 0031"));
    EXPECT_TRUE(control(f, "spbVender")->isVisibleTo(&f));
}

TEST_F(ScreenTest, TouchLayoutShowsTheGridAndStartsAtGroupOne)
{
    // With the fixture's default layout the counter panel and menu are shown, the total is hidden,
    // and the group page starts at "01".
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    TfrmVendaCons &f = form();
    EXPECT_TRUE(control(f, "panBalcao")->isVisibleTo(&f));
    EXPECT_TRUE(control(f, "lblMenu")->isVisibleTo(&f));
    EXPECT_FALSE(control(f, "lblTotVenda")->isVisibleTo(&f));
    EXPECT_EQ(f.state().screen.stBalcaoAux1, QStringLiteral("01"));
    EXPECT_EQ(control(f, "tcbGrupo04")->geometry(), QRect(560, 78, 100, 39));
    EXPECT_EQ(control(f, "tcbBalcao08")->geometry(), QRect(80, 55, 72, 52));
}

// ---- printer failover ----------------------------------------------------------------------

TEST_F(ScreenTest, BackupPrintersSaveTheMapPurgeOldTicketsAndStartTheWatchdog)
{
    // The server maps port LPT1 to a network share. The screen saves this answer to
    // cdsImpBackup.cds, which is then read back with one row.
    server->table().lookupsTills.getImpBackup = [](const QString &, const QString &) {
        return Variant(textPacket({"CDPORTAIMPR", "CDPORTABACKUP"}, {{"LPT1", "\\\\srv\\cozinha2"}}));
    };
    QDir().mkpath(sitePath(QStringLiteral("Dados/IMPBACKUP/cozinha")));
    const QString old = sitePath(QStringLiteral("Dados/IMPBACKUP/cozinha/ticket1.txt"));
    const QString fresh = sitePath(QStringLiteral("Dados/IMPBACKUP/cozinha/ticket2.txt"));
    for (const QString &path : {old, fresh}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("PEDIDO");
    }
    QFile ticket(old);
    // setFileTime needs an open file, hence the ReadWrite open just to change the timestamp.
    ASSERT_TRUE(ticket.open(QIODevice::ReadWrite));
    // The old ticket is dated the day before the fixture's clock and the fresh one is dated that
    // same day. Only the old one must be purged.
    ticket.setFileTime(QDateTime(QDate(2024, 3, 4), QTime(8, 0)), QFileDevice::FileModificationTime);
    ticket.close();
    QFile today(fresh);
    ASSERT_TRUE(today.open(QIODevice::ReadWrite));
    today.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(8, 0)), QFileDevice::FileModificationTime);
    today.close();

    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });

    DataPacket saved;
    ASSERT_TRUE(CdsFile::load(sitePath(QStringLiteral("Dados/IMPBACKUP/cdsImpBackup.cds")), &saved));
    EXPECT_EQ(saved.rows.size(), 1);
    EXPECT_FALSE(QFileInfo::exists(old));
    EXPECT_TRUE(QFileInfo::exists(fresh));
    QTimer *watchdog = form().findChild<QTimer *>(QStringLiteral("timImpressoraBackup"));
    EXPECT_TRUE(watchdog->isActive());
    // The watchdog timer runs every 30000 ms, that is every 30 seconds.
    EXPECT_EQ(watchdog->interval(), 30000);
}

TEST_F(ScreenTest, FailedBackupPrinterLookupDoesNotStopTheSale)
{
    // A failing backup-printer lookup is swallowed: the call succeeds, no message is shown and the
    // watchdog is not started.
    server->table().lookupsTills.getImpBackup = [](const QString &, const QString &) {
        return Variant::failure(QStringLiteral("tabela ausente"));
    };
    const Variant ret = call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); });
    EXPECT_NE(ret.at(0).toString(), QStringLiteral("ERRO_SISTEMA"));
    EXPECT_EQ(messages->count(), 0);
    EXPECT_FALSE(form().findChild<QTimer *>(QStringLiteral("timImpressoraBackup"))->isActive());
}

TEST_F(ScreenTest, SaleVariablesStartFreshOnEveryCall)
{
    call(QStringLiteral("B"), [](TfrmVendaCons &form) {
        SaleState &state = form.state();
        // Sale values are changed inside the first call so the second must reset them. The
        // open-receipt flag is cleared again before Close, so the call ends with no receipt open.
        state.totals.doTotalVenda = 55.0;
        state.flags.boCupomAberto = true;
        state.fiscal.stCpfCnpjNota = QStringLiteral("12345678909");
        state.flags.boCupomAberto = false;
        form.Close();
    }, {"", "", "", "", "", "", "B", "7788", "", ""});
    // The reference is taken now but read after the second call, so the checks see what that call
    // left in the same state object.
    const SaleState &state = form().state();
    call(QStringLiteral("B"), [](TfrmVendaCons &form) { form.Close(); }, {"", "", "", "", "", "", "B", "7788", "", ""});
    EXPECT_EQ(state.totals.doTotalVenda, 0.0);
    EXPECT_EQ(state.fiscal.stCpfCnpjNota, QString());
    // The consumer comes from the eighth argument of the call, so it is not reset with the sale
    // values.
    EXPECT_EQ(state.consumer.stCDCONSUMIDOR, QStringLiteral("7788"));
    EXPECT_EQ(state.till.stCancCupomAux3, QStringLiteral("VV"));
    EXPECT_EQ(caption(form(), "lblVrTotal"), QStringLiteral("0,00"));
    // The date and time label shows the fixture's clock, 05/03/2024 14:30:15.
    EXPECT_EQ(caption(form(), "lblDataHora"), QStringLiteral("05/03/2024 14:30:15"));
    // The fiscal XML folder is built under the site from branch 0001, desk 003 and the current
    // date, giving "0001-003-2024-03-05/".
    EXPECT_EQ(state.startup.stRecebAux2,
              QDir(site()).filePath(QStringLiteral("Dados/XML_NFCe_Sat/0001-003-2024-03-05/")));
}
