// The books check on every road: each scenario script of host/scripts/, on each desk it is
// written for, played alone on a fresh site by the real vendacons-host; what the screen showed as
// each sale was settled, what it saved in the base and the documents and papers it issued agree to
// the cent (books.h says which equations). A failure names the script, the desk, the sale and the
// equation with its figures.
#include "books.h"
#include "books_p.h"
#include "differential.h"
#include "hostprogram.h"

#include <host/documents/creditvouchers.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <runtime/datapacket.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <vector>

namespace {

using Differential::Desk;
using Differential::Scenario;

const Differential::SiteSetup demoSite{QStringLiteral("demo"), {}};

struct Outcome
{
    bool began = false;
    bool ended = false;
    QString stoppedAt; // the check of the script that did not hold, if one did not
    QStringList disagreements;
    QString output;
};

// The steps that settle the sale on the screen: before each, the total the screen shows is
// logged, for the books to compare with what the sale was saved with.
const QStringList SettlingSteps{QStringLiteral("click spbReceb")};

QString withScreenTotalLogged(const QString &script)
{
    QStringList lines;
    for (const QString &line : script.split(QLatin1Char('\n'))) {
        if (SettlingSteps.contains(line.trimmed()))
            lines << QStringLiteral("log lblVrTotal");
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// What a meddling check answers: its findings on the site it changed, and the sales the base
// then kept (for the comparison with the screen, made once the run has ended).
struct Meddled
{
    QStringList found;
    QList<Books::StoredSale> sales;
};

// Plays `scenario` alone on a fresh site of `desk` and reads its books as it ends; `meddle`
// (when given) may then change the site and read its books again, before the site is put back.
Outcome playAndCheck(Desk desk, const Scenario &scenario,
                     const std::function<Meddled(const Books::Opening &, const QString &)> &meddle = {},
                     Meddled *meddled = nullptr)
{
    Outcome outcome;
    Books::Opening opening;
    QList<Books::StoredSale> sales;
    Differential::watchSites([&](int, const QString &site, bool ended) {
        if (!ended) {
            opening = Books::openBooks(site);
            outcome.began = true;
            return;
        }
        if (outcome.ended)
            return;
        outcome.ended = true;
        outcome.disagreements = Books::disagreements(opening, site);
        sales = Books::storedSales(opening, site);
        if (meddle && meddled)
            *meddled = meddle(opening, site);
    });
    const Differential::Played played = Differential::play(
        desk, {&scenario}, scenario.site.name.isEmpty() ? demoSite : scenario.site, withScreenTotalLogged);
    Differential::watchSites({});
    outcome.output = played.output;
    outcome.disagreements += Books::screenDisagreements(sales, played.output);
    if (meddled)
        meddled->found += Books::screenDisagreements(meddled->sales, played.output);
    // A script that leaves the screen by its own exit ends the host run: that is no failed check.
    if (!played.captures.isEmpty() && played.captures.first().outcome.startsWith(QLatin1String("roteiro FALHOU na linha")))
        outcome.stoppedAt = played.captures.first().outcome;
    return outcome;
}

struct BooksCase
{
    Desk desk;
    const Scenario *scenario;
};

std::vector<BooksCase> everyRoad()
{
    std::vector<BooksCase> cases;
    for (const Scenario &scenario : Differential::everyScenario())
        for (Desk desk : scenario.desks)
            cases.push_back({desk, &scenario});
    return cases;
}

class BooksRoad : public ::testing::TestWithParam<BooksCase>
{
};

TEST_P(BooksRoad, WhatTheScriptSavedAndTheDocumentsItIssuedAgreeToTheCent)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const Scenario &scenario = *GetParam().scenario;
    const std::string where = scenario.name.toStdString() + " on the " + Differential::tillName(GetParam().desk).toStdString()
        + " desk";
    const Outcome outcome = playAndCheck(GetParam().desk, scenario);
    ASSERT_TRUE(outcome.began && outcome.ended) << where << " did not play:\n" << outcome.output.toStdString();
    // A script stopped at one of its checks saves nothing, and books with nothing in them always
    // agree: the road must end as written (a staged fault ends it otherwise on purpose).
    if (scenario.faults.isEmpty()) {
        EXPECT_TRUE(outcome.stoppedAt.isEmpty())
            << where << " did not end as written (" << outcome.stoppedAt.toStdString() << "):\n" << outcome.output.toStdString();
    }
    EXPECT_TRUE(outcome.disagreements.isEmpty())
        << "BOOKS " << where << ":\n  " << outcome.disagreements.join(QStringLiteral("\n  ")).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Books, BooksRoad, ::testing::ValuesIn(everyRoad()), [](const auto &info) {
    return Differential::tillName(info.param.desk).toStdString() + "_"
        + QString(info.param.scenario->name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_")).toStdString();
});

// The check itself: on a played sale (a card sale, a personal-credit sale, a sale with a service
// charge), each figure put wrong by hand (in the base, on the tape, in the XML, on the printed
// receipt and the consumer's voucher, in the card program's ledger, in a consumer's balance, a
// line's addition charged twice, a base that no longer agrees with the screen) is reported.
struct Corruption
{
    const char *name;
    Desk desk;
    std::function<bool(const QString &site)> apply;
    const char *reported; // a text the report must hold
    const char *scenario = "venda-cartao";
};

QString firstFile(const QString &site, const QString &folder, const QString &pattern)
{
    QDirIterator it(QDir(site).filePath(folder), {pattern}, QDir::Files, QDirIterator::Subdirectories);
    return it.hasNext() ? it.next() : QString();
}

// Replaces the first match of `pattern` in the file with `replacement`; false when nothing matched.
bool rewrite(const QString &path, const QString &pattern, const QString &replacement)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QRegularExpressionMatch match = QRegularExpression(pattern, QRegularExpression::MultilineOption).match(text);
    if (!match.hasMatch())
        return false;
    QString piece = match.captured(0);
    piece.replace(QRegularExpression(pattern, QRegularExpression::MultilineOption), replacement);
    text.replace(match.capturedStart(), match.capturedLength(), piece);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}

bool appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::Append) && file.write(bytes) == bytes.size();
}

// The partner's cancellation of the use the played sale posted, written into its ledger.
bool cancelTheUseAtThePartner(const QString &site)
{
    const QString path = QDir(site).filePath(QStringLiteral("Dados/Parceiros/lancamentos.txt"));
    QFile ledger(path);
    if (!ledger.open(QIODevice::ReadOnly))
        return false;
    const QRegularExpressionMatch use =
        QRegularExpression(QStringLiteral("^4all;sale:([^;]+);([^;]+);([^;\\n]*)$"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(ledger.readAll()));
    ledger.close();
    return use.hasMatch()
        && appendTo(path, QStringLiteral("4all;cancel:%1;%2;%3\n").arg(use.captured(1), use.captured(2), use.captured(3)).toUtf8());
}

const std::vector<Corruption> &corruptions()
{
    static const std::vector<Corruption> all{
        {"SaleTotalInTheBase", Desk::Nf,
         [](const QString &site) { return Differential::execute(site, {"UPDATE VENDA SET VRTOTVENDA = VRTOTVENDA + 0.01"}); },
         "VRTOTVENDA = "},
        {"ItemDiscountInTheBase", Desk::Nf,
         [](const QString &site) { return Differential::execute(site, {"UPDATE ITEMVENDA SET VRDESCCOMVEN = 0.01"}); },
         "descontos 0,01"},
        {"PaymentInTheBase", Desk::Nf,
         [](const QString &site) { return Differential::execute(site, {"UPDATE MOVCAIXA SET VRMOVIVEND = VRMOVIVEND - 1"}); },
         "pagamentos 21,90"},
        {"PaymentsNotCancelledWithTheSale", Desk::Nf,
         [](const QString &site) { return Differential::execute(site, {"UPDATE VENDA SET IDSITUVENDA = 'C'"}); },
         "linhas de MOVCAIXA não estão canceladas"},
        {"TapeTotal", Desk::Ecf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraFiscal", "fita-*.txt"), "^TOTAL R\\$ +\\S+$", "TOTAL R$ 99,99");
         },
         "tem total"},
        {"TapeChange", Desk::Ecf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraFiscal", "fita-*.txt"), "^(CUPOM FISCAL FECHADO)",
                            "TROCO R$ 0,50\n\\1");
         },
         "TROCO 0,50"},
        {"NfceTotal", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "*-nfce.xml"), "<vNF>[^<]*</vNF>", "<vNF>1.00</vNF>");
         },
         "tem total 1,00"},
        {"NfceItemDiscount", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "*-nfce.xml"), "<vDesc>[^<]*</vDesc>", "<vDesc>0.10</vDesc>");
         },
         "vDesc 0,10"},
        {"NfcePayment", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "*-nfce.xml"), "<vTroco>[^<]*</vTroco>",
                            "<vTroco>0.20</vTroco>");
         },
         "vTroco 0,20"},
        {"NfceNumberOnItsSaleAndAwaitingVoidingToo", Desk::Nfce,
         [](const QString &site) {
             return Differential::execute(
                 site, {"INSERT INTO INUTILIZANFCE (CDFILIAL, CDCAIXA, NRNOTAFISCALCE, DTENTRVENDA, CDSERIENFCE, "
                        "IDTPAMBNFCE, IDSTATUSNFCE) SELECT CDFILIAL, CDCAIXA, NRNOTAFISCALCE, DTENTRVENDA, CDSERIENFCE, "
                        "IDTPAMBNFCE, 'P' FROM VENDA WHERE COALESCE(NRACESSONFCE, '') <> ''"});
         },
         "mas também está na INUTILIZANFCE"},
        // A sale recorded cancelled with its NFC-e in contingency whose XML was set aside: the
        // routine that sends contingency documents would not find it.
        {"ContingencyNfceOfACancelledSaleSetAside", Desk::Nfce,
         [](const QString &site) {
             const QString xml = firstFile(site, "Dados/XML_NFCe_Sat", "*-nfce.xml");
             return Differential::execute(site, {"UPDATE VENDA SET IDSITUVENDA = 'C', IDSTATUSNFCE = 'P'",
                                                 "UPDATE MOVCAIXA SET IDTIPOMOVIVE = 'C'"})
                 && QFile::rename(xml, xml + ".inutilizada");
         },
         "em contingência, mas a pasta não tem o XML dela"},
        {"NfceNumberDrawnButNeitherUsedNorFiled", Desk::Nfce,
         [](const QString &site) {
             return Differential::execute(site, {"UPDATE NOVOCODIGO SET NRSEQUENCIAL = CAST(NRSEQUENCIAL AS INTEGER) + 1 "
                                                 "WHERE CDCONTADOR LIKE 'PRXNFCE%'"});
         },
         "não está na INUTILIZANFCE"},
        {"CfeTotal", Desk::Sat,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "CFe*.xml"), "<vCFe>[^<]*</vCFe>", "<vCFe>2.00</vCFe>");
         },
         "tem total 2,00"},
        {"CardReversedWhileTheSaleStands", Desk::Nf,
         [](const QString &site) {
             QFile ledger(QDir(site).filePath("Dados/Cartao/transacoes.txt"));
             if (!ledger.open(QIODevice::ReadOnly))
                 return false;
             const QByteArray nsu = ledger.readLine().split(';').value(0);
             ledger.close();
             return !nsu.isEmpty() && appendTo(ledger.fileName(), nsu + ";;ESTORNADA\n");
         },
         "ESTORNADA no programa do cartão"},
        {"ConsumerBalanceBesideItsStatement", Desk::Nf,
         [](const QString &site) {
             return Differential::execute(site, {"UPDATE SALDOCONS SET VRSALDCONFAM = VRSALDCONFAM + 1 WHERE CDFAMILISALD = "
                                                 "(SELECT CDFAMILISALD FROM EXTRATOCONS ORDER BY DTMOVEXTCONS DESC LIMIT 1)"});
         },
         "mas SALDOCONS tem", "venda-credito"},
        // A sale with a service charge: the charge in the base, on the tape and in the XML.
        {"ServiceChargeInTheBase", Desk::Nf,
         [](const QString &site) { return Differential::execute(site, {"UPDATE VENDA SET VRTXSERVICO = VRTXSERVICO + 0.01"}); },
         "taxa de serviço 1,57", "venda-taxa-servico"},
        {"ServiceChargeOnTheTape", Desk::Ecf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraFiscal", "fita-*.txt"), "^ACRÉSCIMO R\\$ +\\S+$",
                            "ACRÉSCIMO R$ +0,50");
         },
         "acréscimo no subtotal 0,50", "venda-taxa-servico"},
        {"ServiceChargeInTheNfce", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "*-nfce.xml"), "<vOutro>[^<]*</vOutro>",
                            "<vOutro>0.50</vOutro>");
         },
         "vOutro no total 0,50", "venda-taxa-servico"},
        // A line's addition charged twice, as the sale would be saved if the copy of the typed
        // addition (ACRESITEM) were counted as more money: the sale's total and its payment
        // agree with each other, not with the line.
        {"AdditionChargedTwice", Desk::Nf,
         [](const QString &site) {
             return Differential::execute(
                 site, {"UPDATE ITEMVENDA SET VRACRCOMVEN = 1, ACRESITEM = 1 WHERE CDPRODUTO = '01001'",
                        "UPDATE VENDA SET VRTOTVENDA = VRTOTVENDA + 2",
                        "UPDATE MOVCAIXA SET VRMOVIVEND = VRMOVIVEND + 2, VRTROCO = VRTROCO - 2"});
         },
         "acréscimos 1,00 + taxa de serviço 0,00 = 81,25, mas VENDA.VRTOTVENDA = 82,25", "venda-completa"},
        // A sale whose base agrees with itself but not with what the screen showed at Receber.
        {"ScreenTotal", Desk::Nf,
         [](const QString &site) {
             return Differential::execute(
                 site, {"UPDATE ITEMVENDA SET VRPRECCOMVEN = VRPRECCOMVEN + 1 WHERE CDPRODUTO = '01001'",
                        "UPDATE VENDA SET VRTOTVENDA = VRTOTVENDA + 1",
                        "UPDATE MOVCAIXA SET VRMOVIVEND = VRMOVIVEND + 1, VRTROCO = VRTROCO - 1"});
         },
         "a tela mostrou lblVrTotal 80,25 ao receber + VENDA.VRTXSERVICO 0,00 = 80,25, mas VENDA.VRTOTVENDA = 81,25",
         "venda-completa"},
        // The printed receipt of a non-fiscal desk, and the consumer's vouchers.
        {"ReceiptTotal", Desk::Nf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^TOTAL R\\$ +\\S+$",
                            "TOTAL R$ 99,99");
         },
         "recibo CUPOM NÃO FISCAL No 1 (padrao.txt) tem total 99,99", "venda-completa"},
        {"ReceiptChange", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^TROCO R\\$ +\\S+$",
                            "TROCO R$ 19,70");
         },
         "pagamentos 100,00 - TROCO 19,70 = 80,30", "venda-completa"},
        {"ReceiptItemAddition", Desk::Sat,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^(   1 x 22,90 .*)$",
                            "\\1\n   acréscimo                        +0,30");
         },
         "acréscimos das linhas (VRACRCOMVEN) 0,00, mas recibo EXTRATO CF-e SAT No 1 (padrao.txt) tem acréscimos nos itens "
         "0,30",
         "venda-completa"},
        {"PersonalCreditVoucherTotal", Desk::Nf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^TOTAL DA VENDA +R\\$ \\S+$",
                            "TOTAL DA VENDA R$ 35,61");
         },
         "TOTAL DA VENDA 35,61", "venda-credito"},
        {"ConsumerDebitVoucherOnTheTape", Desk::Ecf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraFiscal", "fita-*.txt"), "^DÉBITO +R\\$ \\S+$",
                            "DÉBITO R$ 20,62");
         },
         "débito do consumidor 20,61 no MOVCAIXA, mas o comprovante de débito do consumidor", "venda-debito"},
        // The sale's own discount (10,00 of points off the 20,61 plate): kept on the lines, on the
        // NFC-e's item, on the printed receipt's item.
        {"SaleDiscountNotKeptOnTheLines", Desk::Nf,
         [](const QString &site) { return Differential::execute(site, {"UPDATE ITEMVENDA SET VRRATDESCVEN = 0"}); },
         "linhas 20,61 - descontos 0,00 + acréscimos 0,00 + taxa de serviço 0,00 = 20,61, mas VENDA.VRTOTVENDA = 10,61",
         "venda-debito-pontos"},
        {"SaleDiscountOffTheNfceItem", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "*-nfce.xml"), "<vDesc>10.00</vDesc>",
                            "<vDesc>0.00</vDesc>");
         },
         "vProd 20,61 - vDesc 0,00 + vOutro 0,00 = 20,61, mas o total do documento é 10,61", "venda-debito-pontos"},
        {"SaleDiscountInTheCfeTotalGroup", Desk::Sat,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "CFe*.xml"), "(<total><vProd>[^<]*</vProd>)<vDesc>[^<]*",
                            "\\1<vDesc>0.00");
         },
         "mas o grupo total traz vProd 20,61 e vDesc 0,00", "venda-debito-pontos"},
        // The total group states its own sums: the plate's day surcharge of 2,00 is in its
        // vOutro, so that its vProd - vDesc + vOutro is the document's total of 24,90.
        {"NfceTotalGroupWithoutTheItemsAddition", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "*-nfce.xml"),
                            "(<total><vProd>[^<]*</vProd><vDesc>[^<]*</vDesc>)<vOutro>[^<]*</vOutro>", "\\1");
         },
         "o grupo total traz vProd 22,90 - vDesc 0,00 + vOutro 0,00 = 22,90, mas vNF 24,90", "venda-acrescimo-dia"},
        {"CfeTotalGroupOthers", Desk::Sat,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/XML_NFCe_Sat", "CFe*.xml"),
                            "(<total><vProd>[^<]*</vProd><vDesc>[^<]*</vDesc>)<vOutro>[^<]*</vOutro>",
                            "\\1<vOutro>3.00</vOutro>");
         },
         "o grupo total traz vProd 22,90 - vDesc 0,00 + vOutro 3,00 = 25,90, mas vCFe 24,90", "venda-acrescimo-dia"},
        {"SaleDiscountOffTheReceiptItem", Desk::Sat,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^(   desconto +)-10,00$",
                            "\\1 -5,00");
         },
         "descontos das linhas (VRDESCCOMVEN + VRRATDESCVEN) 10,00, mas recibo EXTRATO CF-e SAT", "venda-debito-pontos"},
        // Points of 10,00 on the subsidised plate (company 15,00, consumer 5,61): they take the
        // consumer's 5,61 first and 4,39 of the company's part, which pays 10,61.
        {"DebitCompanyPartAfterTheConsumersPoints", Desk::Nf,
         [](const QString &site) {
             return Differential::execute(site, {"UPDATE MOVICLIE SET VRMOVCLI = 15 WHERE COALESCE(CDCONSUMIDOR, '') = ''"});
         },
         "a parte da empresa nos itens (VRUNITVENDCL) é 10,61, mas a empresa pagou 15,00 no MOVICLIE",
         "venda-debito-pontos"},
        // Who pays the payroll debit (the first sale of venda-debito: the company 15,00 of the
        // plate, the consumer 5,61, leaving -18,11): the items, the movements, the voucher and
        // the receipt each put wrong.
        {"DebitCompanyPartOnTheItems", Desk::Nf,
         [](const QString &site) {
             return Differential::execute(site, {"UPDATE ITEMVENDA SET VRUNITVENDCL = 16, VRPRECCOMVEN = 4.61 "
                                                 "WHERE VRUNITVENDCL = 15"});
         },
         "a parte da empresa nos itens (VRUNITVENDCL) é 16,00, mas a empresa pagou 15,00 no MOVICLIE", "venda-debito"},
        {"DebitCompanyRowInTheBase", Desk::Nf,
         [](const QString &site) {
             return Differential::execute(site, {"UPDATE MOVICLIE SET VRMOVCLI = 14 WHERE COALESCE(CDCONSUMIDOR, '') = '' "
                                                 "AND VRMOVCLI = 15"});
         },
         "débito do consumidor 20,61 no MOVCAIXA, mas o MOVICLIE lança 5,61 ao consumidor + 14,00 à empresa = 19,61",
         "venda-debito"},
        {"DebitVoucherSubsidy", Desk::Nfce,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^Subsídio +R\\$ \\S+$",
                            "Subsídio R$ 14,00");
         },
         "a empresa pagou 15,00 no MOVICLIE, mas o comprovante de débito do consumidor (padrao.txt) Senha", "venda-debito"},
        {"DebitVoucherBalance", Desk::Sat,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^Saldo +-R\\$ \\S+$",
                            "Saldo -R$ 18,12");
         },
         "o saldo do consumidor no MOVICLIE é -18,11, mas o comprovante de débito do consumidor", "venda-debito"},
        {"DebitVoucherOnTheTapeBalance", Desk::Ecf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraFiscal", "fita-*.txt"), "^Saldo +-R\\$ \\S+$",
                            "Saldo -R$ 33,11");
         },
         "mostra Saldo -33,11", "venda-debito"},
        {"DebitReceiptFinalBalance", Desk::Nf,
         [](const QString &site) {
             return rewrite(firstFile(site, "Dados/ImpressoraNaoFiscal", "padrao.txt"), "^Saldo Final: .*$",
                            "Saldo Final: -R$ 33,11");
         },
         "o saldo do consumidor no MOVICLIE é -18,11, mas o recibo CUPOM NÃO FISCAL No 1 (padrao.txt) mostra Saldo Final "
         "-33,11",
         "venda-debito"},
        {"DebitConsumerBalanceInTheBase", Desk::Nf,
         [](const QString &site) {
             return Differential::execute(site, {"UPDATE MOVICLIE SET VRSALDOCONS = -19.11 WHERE VRSALDOCONS = -18.11"});
         },
         "o saldo do consumidor no MOVICLIE é -19,11, mas o recibo CUPOM NÃO FISCAL No 1 (padrao.txt) mostra Saldo Final "
         "-18,11",
         "venda-debito"},
        // The cashback partner's ledger: a use the partner cancelled while its sale stands, and a
        // use of a sale the base never held.
        {"CashbackUseCancelledWhileTheSaleStands", Desk::Nf,
         [](const QString &site) { return cancelTheUseAtThePartner(site); },
         "cancelado no parceiro, mas a venda está de pé", "venda-credito-cashback"},
        {"CashbackUseOfASaleTheBaseDoesNotHold", Desk::Nf,
         [](const QString &site) {
             return appendTo(QDir(site).filePath(QStringLiteral("Dados/Parceiros/lancamentos.txt")),
                             "4all;sale:0001/001/9999999999;25.00;11144477735\n");
         },
         "lançado para a venda 0001/001/9999999999, que a base não tem", "venda-credito-cashback"},
        // The wallet's ledger: a refund of another amount than the payment it names.
        {"WalletRefundOfAnotherAmount", Desk::Nf,
         [](const QString &site) {
             return appendTo(QDir(site).filePath(QStringLiteral("Dados/Parceiros/lancamentos.txt")),
                             "ame;refund:AME-PGTO-000001;10.00;\n");
         },
         "pagamento AME-PGTO-000001 de 22,90 estornado em 10,00", "venda-ame"},
    };
    return all;
}

[[maybe_unused]] void PrintTo(const Corruption &c, std::ostream *out)
{
    *out << c.name;
}

class BooksCheck : public ::testing::TestWithParam<Corruption>
{
};

TEST_P(BooksCheck, AFigurePutWrongByHandIsReported)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const Corruption &corruption = GetParam();
    const auto found = std::find_if(Differential::everyScenario().cbegin(), Differential::everyScenario().cend(),
                                    [&corruption](const Scenario &s) { return s.name == QLatin1String(corruption.scenario); });
    ASSERT_NE(found, Differential::everyScenario().cend());
    bool applied = false;
    Meddled after;
    const Outcome outcome = playAndCheck(
        corruption.desk, *found,
        [&](const Books::Opening &opening, const QString &site) {
            applied = corruption.apply(site);
            return Meddled{Books::disagreements(opening, site), Books::storedSales(opening, site)};
        },
        &after);
    ASSERT_TRUE(outcome.ended) << outcome.output.toStdString();
    // What the report must say was not said of the sale as it was played (the books road of the
    // scenario says whether the rest of it balances).
    ASSERT_FALSE(outcome.disagreements.join('\n').contains(QString::fromUtf8(corruption.reported)))
        << outcome.disagreements.join('\n').toStdString();
    ASSERT_TRUE(applied) << "the corruption found nothing to change";
    EXPECT_TRUE(after.found.join('\n').contains(QString::fromUtf8(corruption.reported)))
        << "expected a report holding \"" << corruption.reported << "\", got:\n"
        << after.found.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Books, BooksCheck, ::testing::ValuesIn(corruptions()),
                         [](const auto &info) { return std::string(info.param.name); });

// The papers are read by their printed lines, whichever of them a desk prints: each line's
// addition under its item, the sale's discount and service charge before the total, the
// payments and the change, and the voucher's charge before its payment.
TEST(BooksPapers, EachAdditionDiscountAndChargeLineOfAReceiptAndAVoucherIsRead)
{
    const Books::detail::Papers papers = Books::detail::papersOf(QStringLiteral(R"(========================================
CUPOM NÃO FISCAL
No 7
12/12/2026 12:00:00
----------------------------------------
001 PRATO FEITO DE FRANGO
   1 x 22,90                       22,90
   acréscimo                       +2,00
002 COXINHA DE FRANGO
   2 x 7,50                        15,00
   desconto                        -1,00
----------------------------------------
DESCONTO R$                        -0,50
ACRÉSCIMO R$                       +1,17
TOTAL R$                           39,57
Dinheiro                           50,00
Cartão de crédito                  10,00
TROCO R$                           20,43
Tributos aproximados R$
  federais                          6,77
Venda: 0000000012
SENHA: 00345
========================================

================================================
COMPROVANTE DE VENDA CRÉDITO PESSOAL
12/12/2026 12:00:00
Empresa: 000002 Metalúrgica Horizonte
Consumidor: 000101 JOSÉ CARLOS OLIVEIRA
Senha: 00346
------------------------------------------------
1 x PRATO FEITO DE FRANGO                  22,61
------------------------------------------------
ACRÉSCIMO R$                               +0,65
CRÉDITO PESSOAL                         R$ 23,26
TOTAL DA VENDA                          R$ 23,26
Saldos após a venda
  REFEIÇÃO                             R$ 159,39
------------------------------------------------

Assinatura: ______________________________
================================================
)"),
                                                                 QStringLiteral("padrao.txt"));
    ASSERT_EQ(papers.receipts.size(), 1);
    const Books::detail::Document &receipt = papers.receipts.first();
    EXPECT_EQ(receipt.name.toStdString(), "recibo CUPOM NÃO FISCAL No 7 (padrao.txt)");
    EXPECT_EQ(receipt.sale, QStringLiteral("12"));
    EXPECT_EQ(receipt.pager, QStringLiteral("00345"));
    const QList<double> read{receipt.gross,        receipt.others,       receipt.discounts, receipt.saleDiscount,
                             receipt.saleAddition, receipt.total,        receipt.tendered,  receipt.change};
    const QList<double> printed{37.90, 2.00, 1.00, 0.50, 1.17, 39.57, 60.00, 20.43};
    for (int i = 0; i < printed.size(); ++i)
        EXPECT_EQ(Books::detail::cents(read.at(i)), Books::detail::cents(printed.at(i))) << i;
    ASSERT_EQ(papers.vouchers.size(), 1);
    const Books::detail::Voucher &voucher = papers.vouchers.first();
    EXPECT_EQ(voucher.kind, QStringLiteral("9"));
    EXPECT_EQ(voucher.pager, QStringLiteral("00346"));
    EXPECT_EQ(voucher.items, 1);
    EXPECT_EQ(Books::detail::cents(voucher.itemsValue), 2261);
    EXPECT_EQ(Books::detail::cents(voucher.saleAddition), 65);
    EXPECT_EQ(Books::detail::cents(voucher.paid), 2326);
    EXPECT_EQ(Books::detail::cents(voucher.total), 2326);
    QStringList found;
    Books::detail::checkDocument(receipt, found);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();
}

// A receipt the printer's text ends in the middle of is read as far as it goes and checked
// against the sale its head names: cut before its total, it shows a total of nothing.
TEST(BooksPapers, AReceiptCutBeforeItsCloseIsCheckedAgainstItsSale)
{
    const Books::detail::Papers papers = Books::detail::papersOf(QStringLiteral(R"(========================================
DANFE NFC-e
NFC-e No 15
12/12/2026 12:00:00
----------------------------------------
001 PRATO FEITO DE FRANGO
   1 x 22,90                       22,90
)"),
                                                                 QStringLiteral("padrao.txt"));
    ASSERT_EQ(papers.receipts.size(), 1);
    Books::detail::Sale sale;
    sale.number = QStringLiteral("0000000012");
    sale.document = QStringLiteral("000015");
    sale.total = 22.90;
    QStringList found;
    Books::detail::checkPapers(papers, {sale}, found);
    EXPECT_TRUE(found.contains(
        QStringLiteral("venda 0000000012: VENDA.VRTOTVENDA 22,90, mas recibo DANFE NFC-e No 15 (padrao.txt) tem total 0,00")))
        << found.join('\n').toStdString();
}

// A voucher prints no pager when its sale got none: it is checked against the sale the base keeps
// without one, paid the voucher's way; with no such sale it names none, and that is reported.
TEST(BooksPapers, AVoucherWithoutAPagerIsCheckedAgainstTheSaleWithoutOneOrReported)
{
    const Books::detail::Papers papers = Books::detail::papersOf(QStringLiteral(R"(================================================
COMPROVANTE DE VENDA CRÉDITO PESSOAL
12/12/2026 12:00:00
Empresa: 000002 Metalúrgica Horizonte
Consumidor: 000101 JOSÉ CARLOS OLIVEIRA
------------------------------------------------
1 x PRATO FEITO DE FRANGO                  22,61
------------------------------------------------
CRÉDITO PESSOAL                         R$ 22,61
TOTAL DA VENDA                          R$ 22,61
------------------------------------------------

Assinatura: ______________________________
================================================
)"),
                                                                 QStringLiteral("padrao.txt"));
    ASSERT_EQ(papers.vouchers.size(), 1);
    Books::detail::Sale withPager;
    withPager.number = QStringLiteral("11");
    withPager.pager = QStringLiteral("00346");
    withPager.total = 22.61;
    withPager.paidByKind.insert(QStringLiteral("9"), 22.61);
    Books::detail::Sale without = withPager;
    without.number = QStringLiteral("12");
    without.pager.clear();

    QStringList found;
    Books::detail::checkPapers(papers, {withPager, without}, found);
    EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString();

    found.clear();
    without.paidByKind[QStringLiteral("9")] = 20.00;
    Books::detail::checkPapers(papers, {withPager, without}, found);
    EXPECT_EQ(found.size(), 1) << found.join('\n').toStdString();
    EXPECT_TRUE(found.join('\n').contains(QStringLiteral("crédito pessoal 20,00 no MOVCAIXA"))) << found.join('\n').toStdString();

    found.clear();
    Books::detail::checkPapers(papers, {withPager}, found);
    EXPECT_EQ(found, QStringList({QStringLiteral("comprovante de crédito pessoal (padrao.txt): crédito pessoal de 22,61, mas "
                                                 "nenhuma venda salva sem senha foi paga assim")}));
}

// A subsidised plate: the consumer pays 8,00 of it on personal credit and the client company
// 14,90 (VRUNITVENDCL); a juice of 5,00 is the consumer's alone. The voucher lists each item at
// its whole value (the company's part inside it), then the credit, the sale's total and the
// company's part apart: 22,90 + 5,00 = 27,90, of which 8,00 + 5,00 = 13,00 on credit.
QString subsidisedCreditVoucher()
{
    CreditVoucherRequest request;
    request.cdsVenda.fields = {{"NMPRODUTO", FieldType::String, 50},  {"QTPRODCOMVEN", FieldType::Double, 0},
                               {"VRPRECCOMVEN", FieldType::Double, 0}, {"VRUNITVENDCL", FieldType::Double, 0},
                               {"VRDESCCOMVEN", FieldType::Double, 0}};
    request.cdsVenda.rows = {{QStringLiteral("PRATO FEITO DE FRANGO"), 1.0, 8.00, 14.90, 0.0},
                             {QStringLiteral("SUCO DE LARANJA"), 1.0, 5.00, 0.0, 0.0}};
    request.vrMoviVend = 13.00;
    request.saleTotal = 14.90; // the company's part, as the road passes it
    request.cdCliente = QStringLiteral("000002");
    request.nmFantClie = QStringLiteral("Metalúrgica Horizonte");
    request.cdConsumidor = QStringLiteral("000101");
    request.nmConsumidor = QStringLiteral("JOSÉ CARLOS OLIVEIRA");
    request.stSenhaPedido = QStringLiteral("00347");
    return CreditVouchers::nonFiscalVoucherText(request);
}

struct VoucherCase
{
    const char *name;
    const char *printed;  // an amount of the printed voucher put wrong by hand ...
    const char *replaced; // ... as this one (none: the voucher as printed)
    const char *reported; // what the check reports (none: nothing)
};

void PrintTo(const VoucherCase &c, std::ostream *out)
{
    *out << c.name;
}

class BooksVoucher : public ::testing::TestWithParam<VoucherCase>
{
};

// The company's part is counted once: inside the items, which make the sale's total with the
// sale's own discount and charge; the "Parte da empresa" line only tells it apart.
TEST_P(BooksVoucher, TheItemsOfASubsidisedVoucherMakeItsTotalWithTheCompanysPartOnce)
{
    const VoucherCase &c = GetParam();
    QString text = subsidisedCreditVoucher();
    ASSERT_TRUE(text.contains(QStringLiteral("Parte da empresa"))) << text.toStdString();
    if (c.printed) {
        ASSERT_EQ(text.count(QString::fromUtf8(c.printed)), 1) << text.toStdString();
        text.replace(QString::fromUtf8(c.printed), QString::fromUtf8(c.replaced));
    }
    const Books::detail::Papers papers = Books::detail::papersOf(text, QStringLiteral("padrao.txt"));
    ASSERT_EQ(papers.vouchers.size(), 1) << text.toStdString();
    Books::detail::Sale sale;
    sale.number = QStringLiteral("15");
    sale.pager = QStringLiteral("00347");
    sale.total = 27.90;
    sale.paidByKind = {{QStringLiteral("9"), 13.00}};

    QStringList found;
    Books::detail::checkPapers(papers, {sale}, found);

    if (c.reported)
        EXPECT_EQ(found.join('\n').toStdString(), std::string(c.reported)) << text.toStdString();
    else
        EXPECT_TRUE(found.isEmpty()) << found.join('\n').toStdString() << "\n" << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Books, BooksVoucher,
    ::testing::Values(VoucherCase{"AsPrinted", nullptr, nullptr, nullptr},
                      VoucherCase{"AnItemPutWrong", "22,90", "23,90",
                                  "comprovante de crédito pessoal (padrao.txt) Senha 00347: itens 28,90 - desconto 0,00 "
                                  "+ acréscimo 0,00 = 28,90, mas o total do documento é 27,90"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
