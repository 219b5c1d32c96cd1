/*
 * Connects the host's own code to the two function tables that the outside sale package calls
 * through. installServices fills the Pkg_Hrk00002 table with dialogs, sale saving, fiscal
 * authorities, printing and partner calls. installDevices fills the Pkg_Hrk00001 table with the
 * fiscal printer and other devices. The entries that drive the fiscal printer directly get it
 * through printer(), which sets the error reporter again on each use. install also sets the
 * process launcher and the current spooler before filling the tables, and
 * installUnattendedMessages replaces the message call with one that answers from the script or the
 * default and logs each message.
 */
#include "hostpackages.h"

#include <host/dialogs/access.h>
#include <host/partners/authorities.h>
#include <host/partners/balanceservers.h>
#include <host/dialogs/buyerdialog.h>
#include <host/partners/cancelhooks.h>
#include <host/devices/cardterminal.h>
#include <host/documents/debitreceipt.h>
#include <host/documents/creditvouchers.h>
#include <host/documents/creditpurchase.h>
#include <host/dialogs/consumerdialog.h>
#include <host/dialogs/counterservices.h>
#include <host/devices/devices.h>
#include <host/dialogs/dialogs.h>
#include <host/dialogs/dialogs_sale.h>
#include <host/devices/fiscalprinter.h>
#include <host/ground/hostlog.h>
#include <host/dialogs/itemdialogs.h>
#include <host/devices/nonfiscal.h>
#include <host/dialogs/ordercancel.h>
#include <host/partners/partnerservices.h>
#include <host/dialogs/payment.h>
#include <host/site/pricefunction.h>
#include <host/documents/receiptcancel.h>
#include <host/partners/promotions.h>
#include <host/site/saleservices.h>
#include <host/site/salesaving.h>
#include <host/site/startuprecovery.h>
#include <host/ground/scriptedanswers.h>
#include <host/dialogs/waitwindow.h>

#include <outside/pkg_hrk00001.h>
#include <runtime/clientdataset.h>
#include <outside/pkg_hrk00002.h>
#include <outside/processlauncher.h>
#include <outside/ravuvozozod.h>

#include <QFileInfo>
#include <QProcess>

namespace HostPackages {

namespace {

// Printer failures reach the operator as an error-kind message of the outside package's message
// call, with the same fixed extra arguments this host passes elsewhere.
void reportPrinterError(const QString &text)
{
    Ravuvozozod::Mensagem(text, QString(), QStringLiteral("N"), QStringLiteral("N"), Ravuvozozod::Error, QString(),
                          QString(), 0);
}

// Returns the site's printer with reportPrinterError as its reporter. The reporter is set again on
// every call, so each table entry that comes through here reports to the operator whatever
// reporter was set on the printer in between.
FiscalPrinter &printer()
{
    FiscalPrinter &p = FiscalPrinter::forSite();
    p.setReporter(reportPrinterError);
    return p;
}

// Each entry takes the package's arguments unchanged, except CancelaPedido, which is wrapped to
// add the printer.
void installServices(Pkg_Hrk00002 &t)
{
    t.ChamaFuncaoRetornaPreco = PriceFunction::ChamaFuncaoRetornaPreco;
    t.ChamaFuncaoGetRetornaPreco = PriceFunction::ChamaFuncaoGetRetornaPreco;
    t.TecladoNumerico = Dialogs::TecladoNumerico;
    t.Pesquisa = Dialogs::Pesquisa;
    t.PesqConsumidor = ConsumerDialog::PesqConsumidor;
    t.CriaCadConsumidor = ConsumerDialog::CriaCadConsumidor;
    t.VerificaAcesso = Access::VerificaAcesso;
    t.ControleAcess = Access::ControleAcess;
    t.LogControleAcess = Access::LogControleAcess;
    t.CalcTicketMedio = SaleServices::CalcTicketMedio;
    t.Vd_VrMinMaxSangria = SaleServices::Vd_VrMinMaxSangria;
    t.getProdCodCestNcm = SaleServices::getProdCodCestNcm;
    t.CalculoIcmsDFederal = SaleServices::CalculoIcmsDFederal;
    // Settlement: payment screen, sale save, cancellation records, fiscal authorities, printing.
    t.Recebimento = Payment::Recebimento;
    // Each save leaves the note by which a start after a crash asks the base for the sale.
    t.SetConcluiFechamento = StartupRecovery::SetConcluiFechamento;
    t.IncluiVendaCan = StartupRecovery::IncluiVendaCan;
    t.AlteraVendaCan = SaleSaving::AlteraVendaCan;
    t.getNumeroSerieNFCe = Authorities::getNumeroSerieNFCe;
    t.getDataEmissNFCe = Authorities::getDataEmissNFCe;
    t.SATOnline = Authorities::SATOnline;
    t.GeraArqXmlSat = Authorities::GeraArqXmlSat;
    t.AtualizaVendaSat = Authorities::AtualizaVendaSat;
    t.DisparaImpressaoNaoFiscal = NonFiscal::DisparaImpressaoNaoFiscal;
    t.ImprimePadrao = NonFiscal::ImprimePadrao;
    t.Imp_Extrato_SAT_Ger = NonFiscal::Imp_Extrato_SAT_Ger;
    t.AbreGaveta = Devices::AbreGaveta;
    t.CriaInfAdicional = BuyerDialog::CriaInfAdicional;
    t.IntegracaoPromo = Promotions::IntegracaoPromo;
    t.AtivaProcesso = WaitWindow::AtivaProcesso;
    t.DesativaProcesso = WaitWindow::DesativaProcesso;
    t.CriaFuncoesFiscais = SaleDialogs::CriaFuncoesFiscais;
    t.CriaMensagemProducao = SaleDialogs::CriaMensagemProducao;
    t.ProdCombinado = ItemDialogs::ProdCombinado;
    t.CriaPromocaoInteligente = ItemDialogs::CriaPromocaoInteligente;
    t.VerificaStatusGaveta = Devices::VerificaStatusGaveta;
    // The credit purchase: the voucher of an electronic-document till.
    t.Imp_Compr_Cred = CreditPurchaseHost::Imp_Compr_Cred;
    t.ImpCompVenCredNFCeSAT = CreditVouchers::ImpCompVenCredNFCeSAT;
    t.IntegracaoFid4All = PartnerServices::IntegracaoFid4All;
    t.IntegracaoFidUds = PartnerServices::IntegracaoFidUds;
    t.Comp_DebitoCons_Bematech_NaoFiscal = DebitReceiptHost::Comp_DebitoCons_Bematech_NaoFiscal;
    // Order cancellation also needs the fiscal printer, which the package does not pass, so the
    // wrapper adds the site's printer, with its reporter set, to the request and datasets.
    t.CancelaPedido = [](const OrderCancelRequest &r, OrderCancelDatasets &d) {
        return OrderCancel::CancelaPedido(r, d, &printer());
    };
    // The receipt cancellation: note, SAT and NFC-e cancellation, vouchers, tickets, log.
    t.Observacao = ReceiptCancelHost::Observacao;
    t.GeraArqXmlSat = ReceiptCancelHost::GeraArqXmlSat;
    t.AlteraVendaCan = ReceiptCancelHost::AlteraVendaCan;
    t.NFCeOnlineCanc = ReceiptCancelHost::NFCeOnlineCanc;
    t.setNFCeCancelado = ReceiptCancelHost::setNFCeCancelado;
    t.SetCupomCancelado = ReceiptCancelHost::SetCupomCancelado;
    t.Imp_Extrato_SAT_Canc = ReceiptCancelHost::Imp_Extrato_SAT_Canc;
    t.LogImpNFiscal = ReceiptCancelHost::LogImpNFiscal;
    t.DisparaImprimeCancProduto = ReceiptCancelHost::DisparaImprimeCancProduto;
    // The partners a cancelled sale is reported to.
    t.FidelidadeOnline = CancelHooks::FidelidadeOnline;
    t.ValePresente = CancelHooks::ValePresente;
    t.CoreBancario = CancelHooks::CoreBancario;
    t.FidelidadeVimo = CancelHooks::FidelidadeVimo;
    t.FixeCRM = CancelHooks::FixeCRM;
    // The counter's smaller dialogs and services.
    t.TrocaOperadorCaixa = CounterServices::TrocaOperadorCaixa;
    t.CriaConsultaProd = CounterServices::CriaConsultaProd;
    t.RelFiscais = CounterServices::RelFiscais;
    t.CriaRegVenda = CounterServices::CriaRegVenda;
    t.CriaDadosClienteArgentina = CounterServices::CriaDadosClienteArgentina;
    t.CriaFidelidade = CounterServices::CriaFidelidade;
    t.CriaConfirmaBio = CounterServices::CriaConfirmaBio;
    // Consumer balances read from the online statement or the central base.
    t.ExtratoConsOnline = BalanceServers::ExtratoConsOnline;
    t.ExtratoConsCentral = BalanceServers::ExtratoConsCentral;
    t.MoviclieCentral = BalanceServers::MoviclieCentral;
    t.AtuSaldoExtCons = BalanceServers::AtuSaldoExtCons;
    t.AtuSaldoDebCons = BalanceServers::AtuSaldoDebCons;
    t.UpdMoviclieCentral = BalanceServers::UpdMoviclieCentral;
    t.CargaCreditoBonus = BalanceServers::CargaCreditoBonus;
}

// The fiscal printer's entries are lambdas that look the printer up through printer() at each call
// rather than holding it; the other entries go straight to host modules.
void installDevices(Pkg_Hrk00001 &t)
{
    t.DataMoviFiscal = [](const SchemeRequest &r) { return printer().DataMoviFiscal(r); };
    t.AbreCupom = [](const CouponOpenRequest &r) { return printer().AbreCupom(r); };
    t.VendaItem = [](const ItemSaleRequest &r) { return printer().VendaItem(r); };
    // The printer's "cancel the previous item": the last item its open receipt took.
    t.Cancela_Item_Imp = [](const ItemCancelRequest &) {
        FiscalPrinter &fiscal = printer();
        ItemCancelAnswer answer;
        answer.failure = fiscal.cancelItem(int(fiscal.openItems().size()));
        answer.ok = answer.failure.isEmpty();
        return answer;
    };
    t.FechaCupom = [](const FiscalCloseRequest &r) { return printer().FechaCupom(r); };
    t.ImpressaoVenda = [](const SalePrintRequest &r, SalePrintDatasets &d) {
        // The printer gets the data held by the sale and cash-movement datasets, not the dataset
        // objects themselves.
        return printer().ImpressaoVenda(r, d.cdsVenda.Data(), d.cdsMovCaixa.Data());
    };
    t.Imp_CompVenCred = CreditVouchers::Imp_CompVenCred;
    t.Cancela_Cupom_Imp = [](const CouponCancelRequest &r) { return printer().Cancela_Cupom_Imp(r); };
    t.EmitirVenda = Authorities::EmitirVenda;
    t.VerificaSerialImp = [](const SerialCheckRequest &r) { return printer().VerificaSerialImp(r); };
    t.VerificaData = [](const DateCheckRequest &r) { return printer().VerificaData(r); };
    t.Nr_Cupom = [](const ReceiptNumberRequest &r) { return printer().Nr_Cupom(r); };
    t.Atu_TotGeral = [](const GrandTotalRequest &r) { return printer().Atu_TotGeral(r); };
    t.Abre_Gaveta_Imp = [](const FiscalDrawerRequest &r) { return printer().Abre_Gaveta_Imp(r); };
    t.Compr_CredPessoal = [](const CreditPurchaseFiscalRequest &r, ClientDataSet &payments) {
        return printer().Compr_CredPessoal(r, payments.Data());
    };
    t.Comp_DebitoCons = DebitReceiptHost::Comp_DebitoCons;
    t.Estado_Gaveta_Imp = Devices::Estado_Gaveta_Imp;
    t.BuscaPeso = Devices::BuscaPeso;
    t.LimpaDisplay = Devices::LimpaDisplay;
    t.DisplayEnviaTexto = Devices::DisplayEnviaTexto;
    t.DigitaCpfPinpad = BuyerDialog::DigitaCpfPinpad;
    // Card payments, their confirmation or undoing, receipts and reversals: the card program.
    t.FinalizaTransTef = CardTerminal::FinalizaTransTef;
    t.ImprimeCupomTef = CardTerminal::ImprimeCupomTef;
    t.CriaDedicado = CardTerminal::CriaDedicado;
    t.CancelarVenda = ReceiptCancelHost::CancelarVenda;
    t.ImprCupons = CounterServices::ImprCupons;
}

// The back office's stock program is not on a till of this system: the host stands in for it,
// noting each stock request in its log instead of failing to start a missing program.
bool startProgram(const QString &program, const QStringList &arguments)
{
    // Only the file name is compared, without regard to case, so the stock program is caught in
    // any folder; its arguments go into one log line, and true is returned as if it had started.
    if (QFileInfo(program).fileName().compare(QLatin1String("QubTab.exe"), Qt::CaseInsensitive) == 0) {
        HostLog::write(QStringLiteral("programa de estoque: ") + arguments.join(QLatin1Char(' ')));
        return true;
    }
    // Every other program starts detached from the host, and the result is whether that start
    // succeeded.
    return QProcess::startDetached(program, arguments);
}

} // namespace

// The launcher and spooler are set before the tables are filled. main calls this after the site is
// chosen and before the script runner and the sale screen start.
void install()
{
    ProcessLauncher::setLauncher(startProgram);
    // The failover watches the queues of the site's printers the host prints into.
    Spooler::setCurrent(NonFiscal::siteSpooler());
    installServices(hostServices());
    installDevices(hostDevices());
}

// With no one at the screen, nothing is shown and nothing waits. Plain messages return false.
// Questions take the next queued scripted yes/no answer, or else the request's default answer.
void installUnattendedMessages()
{
    Ravuvozozod::services().showMessage = [](const Ravuvozozod::MessageRequest &request) {
        // A request counts as a question when it says so, or when the outside package judges its
        // kind and default answer to make it one.
        const bool question = request.question || Ravuvozozod::isQuestion(request.kind, request.defaultAnswer);
        bool answer = false;
        QString how = QStringLiteral("ok");
        if (question) {
            const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::YesNo);
            // A scripted answer is yes only when it is not cancelled and its value starts with S
            // in any case, so S and SIM give yes while N, NAO and cancel give no. Without a
            // scripted answer, only a default of S gives yes. Example: answer yesno n yields false
            // and logs não (roteiro).
            answer = scripted ? (!scripted->cancel && scripted->value.toUpper().startsWith(QLatin1Char('S')))
                              : request.defaultAnswer.toUpper() == QLatin1String("S");
            how = (answer ? QStringLiteral("sim") : QStringLiteral("não"))
                + (scripted ? QStringLiteral(" (roteiro)") : QStringLiteral(" (padrão)"));
        }
        // Each message becomes one log line: the kind, the text, the detail after a slash when
        // there is one, and how it was answered, e.g. mensagem [kind]: Cancelar? -> sim (padrão).
        HostLog::write(QStringLiteral("mensagem [%1]: %2%3 -> %4")
                           .arg(request.kind)
                           .arg(request.text, request.detail.isEmpty() ? QString() : QStringLiteral(" / ") + request.detail, how));
        return answer;
    };
}

} // namespace HostPackages
