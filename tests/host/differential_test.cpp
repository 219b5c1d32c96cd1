// Every scenario script of host/scripts/, on every desk it is written for, leaves the same
// documents, tape lines, messages and base rows when it is played right after any other
// script in the same host run as when it is played alone on a fresh site: nothing of one
// customer's sale reaches the next one's. Drawn numbers, dates and times aside; what the next
// script meets on disk is put back as the fresh site had it (differential.h), so what differs
// came through the running till.
//
// The pairs are spread over chains (each ordered pair of scripts follows each other exactly
// once, in some chain), one test a chain, so that ctest runs them side by side:
//   VENDACONS_DIFFERENTIAL=1 QT_QPA_PLATFORM=offscreen build/bin/tests_host --gtest_filter='Differential*'
// A scenario that needs a till setting the screen reads only when it starts (a parameter, a
// campaign) has a site of its own: it plays in chains of its own on that site, after and before
// every scenario of its desk, each compared with its fresh run on that same site.
#include "differential.h"
#include "hostprogram.h"

#include <QDate>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

using Differential::Desk;
using Differential::Scenario;

const QList<Desk> everyDesk{Desk::Ecf, Desk::Nfce, Desk::Sat, Desk::Nf};
const QList<Desk> printerDesk{Desk::Ecf};
const QList<Desk> electronicAndNonFiscalDesks{Desk::Nfce, Desk::Sat, Desk::Nf};

// The cashier's next move after a script that leaves a sale on the screen.
const QString payInCash = QStringLiteral("answer keypad 200\nclick spbReceb\nwait 1500");
const QString settleOnTheBadge = QStringLiteral("click spbReceb\nwait 1500");
// A consumer's sale whose plate was refused stays open for other items: the badge key leaves it.
const QString leaveTheBadgeSale = QStringLiteral("key Alt+P");

QByteArray printersDown(const char *state)
{
    return QByteArray(state);
}

using Differential::execute;

// The demo site as --init-site writes it.
const Differential::SiteSetup demoSite{QStringLiteral("demo"), {}};

// The till lets a consumer sale be completed with other payments: the complement scripts need
// it. The start-up reads it once, so the site has it before the screen starts; with it, the
// other consumer scripts end on the completion question, so those scripts play on such a site
// only in the complements' own chains.
bool completedConsumerSales(const QString &site)
{
    return editFile(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")), QString(), QString(),
                    QStringLiteral("IDPERCOMVENCPDC"), QStringLiteral("S"));
}

// Where the till completes consumer sales with other payments, nothing is refused as it is rung
// up on a badge: the scripts whose road is that refusal cannot happen there.
const QString noEntryRefusal =
    QStringLiteral("a till that completes consumer sales refuses nothing as it is rung up on a badge");

// A site whose till parameter `key` is `value` (the start-up reads the parameters once).
Differential::SiteSetup parameterSite(const char *key, const char *value)
{
    const QString field = QString::fromLatin1(key);
    const QString text = QString::fromLatin1(value);
    return {field + QLatin1Char('=') + text, [field, text](const QString &site) {
                return editFile(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")), QString(), QString(), field, text);
            }};
}

// The fiscal printer that takes the buyer's data as each receipt opens (model 26): a script
// written for another printer is given the buyer's data for each receipt it opens, as many as
// any script opens.
Differential::SiteSetup buyerDataPrinterSite()
{
    Differential::SiteSetup site = parameterSite("IDTIPOIMPFIS", "26");
    QStringList answers;
    for (int receipt = 0; receipt < 8; ++receipt)
        answers << QStringLiteral("answer buyerdata CF;CLIENTE DEMO;DNI;20123456;RUA DAS FLORES 10;SEM OBSERVACAO;1");
    site.answers = answers.join(QLatin1Char('\n'));
    const QString noTables = QStringLiteral("this printer's screen offers no table sale");
    for (const char *scenario : {"venda-balcao", "venda-mesa", "historico-mesa", "falha-impressora"})
        site.excluded.insert(QString::fromLatin1(scenario), noTables);
    return site;
}

// A paid QR code written for a till without the service charge pays its items only: where the
// till adds the charge the code is refused as paid short, and the reader stays open on a road
// the cashier never takes there (the code's own version with the charge plays instead).
void withoutTheCodesPaidWithoutTheCharge(Differential::SiteSetup &site)
{
    site.excluded.insert(QStringLiteral("venda-qrcode-acrescimo"),
                         QStringLiteral("a code paid without the service charge is refused where the till adds it"));
}

// The till adds a service charge to each line (read once at the start-up).
Differential::SiteSetup serviceChargeSite()
{
    Differential::SiteSetup site = parameterSite("IDACRIMPOSTO", "S");
    withoutTheCodesPaidWithoutTheCharge(site);
    return site;
}

// `site` whose till adds a service charge to each line too.
Differential::SiteSetup withServiceCharge(Differential::SiteSetup site)
{
    const auto first = site.apply;
    const auto charge = serviceChargeSite().apply;
    site.name += QStringLiteral(" IDACRIMPOSTO=S");
    site.apply = [first, charge](const QString &path) { return first(path) && charge(path); };
    withoutTheCodesPaidWithoutTheCharge(site);
    return site;
}

// The branch takes part in a loyalty campaign: each call's start reads it, before a scenario
// could add it.
const Differential::SiteSetup loyaltyCampaignSite{
    QStringLiteral("campanha FID1"), [](const QString &site) {
        return execute(site, {QStringLiteral("INSERT INTO CAMPANHA (CDCAMPANHA, NMCAMPANHA, IDCAMPANHA) "
                                             "VALUES ('FID1', 'Programa de fidelidade', 'P')"),
                              QStringLiteral("INSERT INTO FILICAMPANHA (CDCAMPANHA, CDFILIAL) SELECT 'FID1', CDFILIAL "
                                             "FROM FILIAL")});
    }};

const QString consumer1001 = QStringLiteral("CDCLIENTE = '000002' AND CDCONSUMIDOR = '000101'");

// Badge 1001 holds 250 points of a points campaign ("E") whose 100 points give 5,00: a consumer
// sale of the badge is offered 10,00 off as it is settled, and the points it takes are spent
// (the points scenario gives them back before it plays).
const Differential::SiteSetup pointsSite{
    QStringLiteral("pontos 1001"), [](const QString &site) {
        return execute(site, {QStringLiteral("INSERT INTO CAMPANHA (CDCAMPANHA, NMCAMPANHA, IDCAMPANHA, VRPONTOGERADESC, "
                                             "VRDESCVENDA) VALUES ('PTS1', 'Pontos por desconto', 'E', 100, 5)"),
                              QStringLiteral("INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS) "
                                             "VALUES ('000002', '000101', 'PTS1', 250)")});
    }};

// Badge 1001 holds its 250 points again: a sale that takes them spends them, so a script of
// the points discount plays each time from the balance it was written for, whatever played
// before it on the site.
bool pointsOf250(const QString &site)
{
    return execute(site, {QStringLiteral("DELETE FROM MOVPONTOCONS WHERE CDCAMPANHA = 'PTS1' AND ") + consumer1001,
                          QStringLiteral("INSERT INTO MOVPONTOCONS (CDCLIENTE, CDCONSUMIDOR, CDCAMPANHA, VRSALDOCONS) "
                                         "VALUES ('000002', '000101', 'PTS1', 250)")});
}

// The demo customer of 4ALL (CPF 11144477735) holds 25,00 of cashback again: the partner takes
// what a sale used, so a script of a cashback plays each time from the balance it was written for.
// The demo customer's cashback at the partner (`partner`: "4ALL" or "UDS", the till's parameter
// suffix and its stand-in's path) set anew, so a script written for it plays again from it.
bool cashbackOf(const QString &site, const char *partner, double balance)
{
    DataPacket packet;
    if (!CdsFile::load(QDir(site).filePath(QStringLiteral("PARAMETROSQUB.CDS")), &packet))
        return false;
    const QString address = packet.value(0, QStringLiteral("CDURLWSFID") + QString::fromLatin1(partner)).toString();
    if (address.isEmpty())
        return false;
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(address + QStringLiteral("/saldo")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(20000);
    QNetworkReply *reply =
        network.post(request, QStringLiteral(R"({"cpf":"11144477735","balance":%1})").arg(balance, 0, 'f', 2).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonObject answer = QJsonDocument::fromJson(reply->readAll()).object();
    const bool set = reply->error() == QNetworkReply::NoError && answer.value(QStringLiteral("error")) == QJsonValue(false);
    reply->deleteLater();
    return set;
}

bool cashbackOf25(const QString &site)
{
    return cashbackOf(site, "4ALL", 25.0);
}

bool udsCashbackOf12(const QString &site)
{
    return cashbackOf(site, "UDS", 12.5);
}

// A site whose till offers the partner's cashback.
Differential::SiteSetup cashbackSite(const char *partner)
{
    const QString suffix = QString::fromLatin1(partner);
    return {QStringLiteral("IDUTILFID") + suffix + QStringLiteral("=S"),
            [suffix](const QString &site) { return offerCashback(site, suffix); }};
}

// Completed consumer sales, and the plate not loaded by itself with the snacks (a cadastre the
// start-up copies). The badge sales whose scripts count the plate (cash with consumer, debit)
// have the cashier ring it up; the personal-credit ones end as written without it, there being
// no plate to refuse.
Differential::SiteSetup completedCreditSite()
{
    Differential::SiteSetup site{QStringLiteral("complemento-credito"), [](const QString &site) {
                                     return completedConsumerSales(site)
                                            && editFile(QDir(site).filePath(QStringLiteral("Dados/Cadastros/ProdrServ.cds")),
                                                        QStringLiteral("CDPRODUTO"), QStringLiteral("01001"),
                                                        QStringLiteral("IDCARGAUTOPR"), QStringLiteral("N"));
                                 }};
    const QString plate = QStringLiteral("type 01001\nkey Enter");
    site.afterStep = {{QStringLiteral("key Alt+S"), plate}, {QStringLiteral("key Alt+V"), plate}};
    site.excluded.insert(QStringLiteral("limite-cracha"), noEntryRefusal);
    return site;
}

// Completed consumer sales: neither the limit scripts nor the load cancellation whose sale rests
// on the plate being refused for an empty meal balance can play as written.
Differential::SiteSetup completedDebitSite()
{
    Differential::SiteSetup site{QStringLiteral("complemento-debito"), completedConsumerSales};
    for (const char *scenario : {"limite-cracha", "limite-credito", "cancela-carga-usada"})
        site.excluded.insert(QString::fromLatin1(scenario), noEntryRefusal);
    return site;
}

// Badge 1001 with 15,01 of snacks and nothing of meals and the snacks' daily limit out of the
// way: a sale of 20,00 of snacks falls short of the balance.
bool snackBalanceOf1501(const QString &site)
{
    return execute(site,
                   {QStringLiteral("UPDATE FAMSALDOFILI SET VRCONSDIAFAM = 100 WHERE CDFAMILISALD = 'LAN'"),
                    QStringLiteral("INSERT INTO EXTRATOCONS (CDCLIENTE, CDCONSUMIDOR, CDFAMILISALD, DTMOVEXTCONS, "
                                   "NRSEQMOVEXT, CDTIPORECE, IDTPMOVEXT, DSOPEEXTCONS, VRMOVEXTCONS, VRSALDCONEXT, "
                                   "CDFILIAL, CDCAIXA, NRDEPOSICONS) SELECT '000002', '000101', 'LAN', "
                                   "datetime('now', '-1 minute'), printf('%03d', COUNT(*) + 1), '001', 'C', "
                                   "'CARGA DE CREDITO', 15.01 - (SELECT VRSALDCONFAM FROM SALDOCONS WHERE ")
                        + consumer1001
                        + QStringLiteral(" AND CDFAMILISALD = 'LAN'), 15.01, '0001', '001', 'T' || COUNT(*) FROM "
                                         "EXTRATOCONS"),
                    QStringLiteral("UPDATE SALDOCONS SET VRSALDCONFAM = CASE CDFAMILISALD WHEN 'LAN' THEN 15.01 "
                                   "ELSE 0 END WHERE ")
                        + consumer1001,
                    QStringLiteral("DELETE FROM EXTRATOCONS WHERE CDFAMILISALD = 'REF' AND ") + consumer1001});
}

// The store's daily debit maximum leaves 15,01 to badge 1001 after what it spent today.
bool dailyDebitOf1501(const QString &site)
{
    // Without the day's subsidy, which would pay part of the plate and keep it within the maximum.
    return execute(site, {QStringLiteral("UPDATE CONSUMIDOR SET VRSUBSBASICO = 0 WHERE ") + consumer1001,
                          QStringLiteral("UPDATE TIPOCONSLOJA SET VRMAXCONSDIAD = 15.01 + (SELECT COALESCE(SUM(VRMOVCLI), "
                                         "0) FROM MOVICLIE WHERE CDCONSUMIDOR = '000101' AND NRSEQVENDA <> '' AND IDTIPMOCVLI = 'D') WHERE "
                                         "CDTIPOCONS = '01'")});
}

// A discount coupon of the whole price (100 %) for the snacks, beside the demo's coupons.
bool couponOfTheWholePrice(const QString &site)
{
    return execute(site, {QStringLiteral("INSERT INTO CUPOMDESCQUB (CDCUPOMDESCQUB, IDTIPODESC, VRDESCCUPOM, DTINIVIGENCIA, "
                                         "DTFIMVIGENCIA, IDUSOUNICO) SELECT 'CEM', 'P', 100, DTINIVIGENCIA, DTFIMVIGENCIA, "
                                         "'N' FROM CUPOMDESCQUB WHERE CDCUPOMDESCQUB = 'DESC3'"),
                          QStringLiteral("INSERT INTO FILIALCUPOMDESC (CDCUPOMDESCQUB, CDFILIAL) SELECT 'CEM', CDFILIAL FROM "
                                         "FILIALCUPOMDESC WHERE CDCUPOMDESCQUB = 'DESC3'"),
                          QStringLiteral("INSERT INTO PRODCUPOMDESC (CDCUPOMDESCQUB, CDPRODUTO) SELECT 'CEM', CDPRODUTO FROM "
                                         "PRODCUPOMDESC WHERE CDCUPOMDESCQUB = 'DESC3'")});
}

// The demo's weekday price rows number the days 1 = Sunday .. 7 = Saturday.
QString todaysWeekday()
{
    return QString::number(QDate::currentDate().dayOfWeek() % 7 + 1);
}

// `product` costs `amount` more today: a weekday price row of a value ("V") added ("A"), for
// today's weekday, made like the demo's own rows (a scenario sets it, the weekday being today's).
std::function<bool(const QString &)> daySurcharge(const char *product, const char *amount)
{
    const QString statement =
        QStringLiteral("INSERT INTO ITEMPRECODIA (CDFILIAL, CDPRODUTO, NRDIASEMANPR, CDTIPOCONSPD, DTINIVALPREC, "
                       "IDUTILDESCDIA, IDPERCVALOR, IDACREDESC, VRDESCACREDIA) SELECT CDFILIAL, '%1', '%2', CDTIPOCONSPD, "
                       "DTINIVALPREC, IDUTILDESCDIA, 'V', 'A', %3 FROM ITEMPRECODIA WHERE CDPRODUTO = '01003' AND "
                       "NRDIASEMANPR = '4'")
            .arg(QString::fromLatin1(product));
    const QString value = QString::fromLatin1(amount);
    return [statement, value](const QString &site) { return execute(site, {statement.arg(todaysWeekday(), value)}); };
}

const QList<Scenario> &scenarios()
{
    static const QList<Scenario> all{
        // Counter sales that any desk makes.
        {"venda-completa", "venda-completa.txt", everyDesk, {}, {}},
        {"cancela-item", "cancela-item.txt", everyDesk, {}, {}},
        {"venda-observacao", "venda-observacao.txt", everyDesk, {}, {}},
        // Only the fiscal printer's desk asks a coupon as the item is rung up (the NFC-e and SAT
        // desks take one on the receipt's line, the non-fiscal desk none).
        {"venda-itens", "venda-itens.txt", printerDesk, {}, {}},
        {"venda-itens-sem-cupom", "venda-itens-sem-cupom.txt", electronicAndNonFiscalDesks, {}, {}},
        {"venda-cupom-integral", "venda-cupom-integral.txt", printerDesk, {}, {}, couponOfTheWholePrice},
        {"promocao", "promocao.txt", everyDesk, {}, {}},
        {"compre-ganhe", "compre-ganhe.txt", everyDesk, {}, payInCash},
        {"venda-cartao", "venda-cartao.txt", everyDesk, {}, {}},
        {"troca", "troca.txt", everyDesk, {}, {}},
        // The service charge the till adds to a sale (read once at the start-up).
        {"venda-taxa-servico", "venda-taxa-servico.txt", everyDesk, {}, {}, {}, serviceChargeSite()},
        // Each kind of line addition, counted once on the screen, in the sale, in its payment and
        // on every paper: a day surcharge, a combined product's extra, a buy-and-win plate with a
        // day surcharge, an observation item with one, a QR code's surcharge; and each on a till
        // that adds the service charge besides.
        {"venda-acrescimo-dia", "venda-acrescimo-dia.txt", everyDesk, {}, {}, daySurcharge("01001", "2")},
        {"venda-combinado-acrescimo", "venda-combinado-acrescimo.txt", everyDesk, {}, {}},
        {"compre-ganhe-acrescimo", "compre-ganhe-acrescimo.txt", everyDesk, {}, {}, daySurcharge("02003", "2")},
        {"venda-observacao-acrescimo", "venda-observacao-acrescimo.txt", everyDesk, {}, {}, daySurcharge("06005", "0.5")},
        {"venda-qrcode-acrescimo", "venda-qrcode-acrescimo.txt", everyDesk, {}, {}},
        {"venda-acrescimo-dia-taxa", "venda-acrescimo-dia.txt", everyDesk, {}, {}, daySurcharge("01001", "2"),
         serviceChargeSite()},
        {"venda-combinado-acrescimo-taxa", "venda-combinado-acrescimo.txt", everyDesk, {}, {}, {}, serviceChargeSite()},
        {"compre-ganhe-acrescimo-taxa", "compre-ganhe-acrescimo.txt", everyDesk, {}, {}, daySurcharge("02003", "2"),
         serviceChargeSite()},
        {"venda-observacao-acrescimo-taxa", "venda-observacao-acrescimo.txt", everyDesk, {}, {},
         daySurcharge("06005", "0.5"), serviceChargeSite()},
        {"venda-qrcode-acrescimo-taxa", "venda-qrcode-acrescimo-taxa.txt", everyDesk, {}, {}, {}, serviceChargeSite()},
        // Badge consumers.
        {"venda-cracha", "venda-cracha.txt", everyDesk, {}, settleOnTheBadge},
        {"venda-credito", "venda-credito.txt", everyDesk, {}, {}},
        {"limite-familia-dia", "limite-familia-dia.txt", {Desk::Ecf}, {}, {}},
        {"venda-debito", "venda-debito.txt", everyDesk, {}, {}},
        {"venda-debito-subsidio", "venda-debito-subsidio.txt", everyDesk, {}, {}},
        {"venda-debito-subsidio-acrescimo", "venda-debito-subsidio-acrescimo.txt", everyDesk, {}, {},
         daySurcharge("01001", "2")},
        {"limite-cracha", "limite-cracha.txt", everyDesk, {}, settleOnTheBadge},
        {"limite-credito", "limite-credito.txt", everyDesk, {}, leaveTheBadgeSale},
        {"carga-credito", "carga-credito.txt", everyDesk, {}, {}},
        {"cancela-carga", "cancela-carga.txt", everyDesk, {}, {}},
        {"cancela-carga-usada", "cancela-carga-usada.txt", everyDesk, {}, {}},
        {"carga-familia-recusada", "carga-familia-recusada.txt", everyDesk, {}, {}},
        {"carga-cartao", "carga-cartao.txt", {Desk::Ecf, Desk::Nf}, {}, {}, {}, parameterSite("IDUTILTEF", "S")},
        {"venda-biometria", "venda-biometria.txt", everyDesk, {{"Dados/Biometria.txt", "1001\n"}}, {}},
        {"venda-dados-cliente", "venda-dados-cliente.txt", {Desk::Ecf}, {}, {}, {}, buyerDataPrinterSite()},
        {"cadastro-consumidor", "cadastro-consumidor.txt", everyDesk, {}, {}, {},
         parameterSite("IDPERCADCONSFCXA", "S")},
        {"cadastro-fidelidade", "cadastro-fidelidade.txt", everyDesk, {}, {}, {}, loyaltyCampaignSite},
        {"complemento-credito", "complemento-credito.txt", everyDesk, {}, {}, snackBalanceOf1501, completedCreditSite()},
        {"complemento-debito", "complemento-debito.txt", everyDesk, {}, {}, dailyDebitOf1501, completedDebitSite()},
        // Badge sales on a till that adds a service charge to each line: the consumer is debited
        // or charged the lines, and the sale and its documents carry no charge the badge did not pay.
        {"venda-cracha-taxa", "venda-cracha-taxa.txt", everyDesk, {}, settleOnTheBadge, {}, serviceChargeSite()},
        {"venda-credito-taxa", "venda-credito.txt", everyDesk, {}, {}, {}, serviceChargeSite()},
        {"venda-debito-taxa", "venda-debito.txt", everyDesk, {}, {}, {}, serviceChargeSite()},
        {"complemento-credito-taxa", "complemento-credito.txt", everyDesk, {}, {}, snackBalanceOf1501,
         withServiceCharge(completedCreditSite())},
        {"complemento-debito-taxa", "complemento-debito.txt", everyDesk, {}, {}, dailyDebitOf1501,
         withServiceCharge(completedDebitSite())},
        // A sale's own discount: points taken as the debit is settled, a 4ALL cashback on personal
        // credit; each document spreads it over its items.
        {"venda-debito-pontos", "venda-debito-pontos.txt", everyDesk, {}, {}, pointsOf250, pointsSite},
        {"venda-credito-cashback", "venda-credito-cashback.txt", everyDesk, {}, {}, cashbackOf25, cashbackSite("4ALL")},
        {"venda-credito-cashback-uds", "venda-credito-cashback-uds.txt", everyDesk, {}, {}, udsCashbackOf12,
         cashbackSite("UDS")},
        // A payment in the AME wallet, which the till refunds when the sale is cancelled.
        {"venda-ame", "venda-ame.txt", everyDesk, {}, {}},
        // Tables and production printers.
        {"venda-balcao", "venda-balcao.txt", everyDesk, {}, {}},
        // The counter's X reading and an operator change, and a free till after a restart.
        {"funcoes-balcao", "funcoes-balcao.txt", {Desk::Ecf}, {}, {}},
        {"troca-operador", "troca-operador.txt", everyDesk, {}, {}},
        {"consulta-preco", "consulta-preco.txt", everyDesk, {}, {}},
        {"caixa-livre", "caixa-livre.txt", everyDesk, {}, {}},
        {"venda-mesa", "venda-mesa.txt", everyDesk, {}, {}},
        {"historico-mesa", "historico-mesa.txt", everyDesk, {},
         QStringLiteral("answer yesno S\nanswer keypad cancel\nclick spbVender\nwait-form")},
        {"falha-impressora", "falha-impressora.txt", everyDesk,
         {{"Dados/ImpressoraNaoFiscal/estado.txt", printersDown("COZINHA=PARADA\nBAR=LIGADA\n")}}, {}},
        {"falha-impressora-volta", "falha-impressora-volta.txt", everyDesk,
         {{"Dados/ImpressoraNaoFiscal/estado.txt", printersDown("COZINHA=PARADA\nBAR=LIGADA\n")}}, {}},
        // QR codes.
        {"venda-qrcode", "venda-qrcode.txt", printerDesk, {}, {}},
        {"venda-qrcode-valor", "venda-qrcode-valor.txt", {Desk::Ecf, Desk::Nfce}, {}, {}},
        {"venda-qrcode-nul", "venda-qrcode-nul.txt", {Desk::Nfce, Desk::Sat}, {}, {}},
        {"venda-qrcode-taxa", "venda-qrcode-taxa.txt", everyDesk, {}, {}, {}, serviceChargeSite()},
        // Cancellations, each on the desk it is written for.
        {"cancela-cupom", "cancela-cupom.txt", printerDesk, {}, {}},
        {"cancela-credito", "cancela-credito.txt", printerDesk, {}, {}},
        {"cancela-debito", "cancela-debito.txt", printerDesk, {}, {}},
        {"cancela-nfce", "cancela-nfce.txt", {Desk::Nfce}, {}, {}},
        {"cancela-consumo-nfce", "cancela-consumo-nfce.txt", {Desk::Nfce}, {}, {}},
        {"cancela-consumo-sat", "cancela-consumo-sat.txt", {Desk::Sat}, {}, {}},
        {"cancela-consumo-nf", "cancela-consumo-nf.txt", {Desk::Nf}, {}, {}},
        {"cancela-venda-aberta", "cancela-venda-aberta.txt", {Desk::Nf, Desk::Nfce}, {}, {}},
        // Sales that end refused or failed: the fault is in force while the script plays
        // and mended before the next customer, who the cashier then serves as usual.
        {"venda-completa+SAT=RECUSA", "venda-completa.txt", {Desk::Sat}, {{"Dados/Autoridade.txt", "SAT=RECUSA\n"}},
         QStringLiteral("answer keypad 100\nclick spbReceb\nwait 1500")},
        {"venda-completa+NFCE=RECUSA", "venda-completa.txt", {Desk::Nfce}, {{"Dados/Autoridade.txt", "NFCE=RECUSA\n"}},
         QStringLiteral("answer keypad 100\nclick spbReceb\nwait 1500")},
        {"venda-cartao+SAT=RECUSA", "venda-cartao.txt", {Desk::Sat}, {{"Dados/Autoridade.txt", "SAT=RECUSA\n"}},
         QStringLiteral("answer keypad 22,90\nclick spbReceb\nwait 1500")},
        {"venda-cartao+CARTAO=RECUSA", "venda-cartao.txt", everyDesk, {{"Dados/CartaoChart.txt", "RECUSA\n"}},
         QStringLiteral("answer keypad 22,90\nclick spbReceb\nwait 1500")},
        {"venda-qrcode-nul+SAT=RECUSA", "venda-qrcode-nul.txt", {Desk::Sat}, {{"Dados/Autoridade.txt", "SAT=RECUSA\n"}},
         {}},
    };
    return all;
}

// The scenarios of a desk that play on the demo site as it is.
QList<const Scenario *> scenariosOf(Desk desk)
{
    QList<const Scenario *> found;
    for (const Scenario &scenario : scenarios())
        if (scenario.desks.contains(desk) && scenario.site.name.isEmpty())
            found << &scenario;
    return found;
}

// The scenarios that need a site of their own.
QList<const Scenario *> ownSiteScenariosOf(Desk desk)
{
    QList<const Scenario *> found;
    for (const Scenario &scenario : scenarios())
        if (scenario.desks.contains(desk) && !scenario.site.name.isEmpty())
            found << &scenario;
    return found;
}

struct ChainCase
{
    Desk desk;
    int index;
    const Scenario *own = nullptr; // the chains of a scenario with a site of its own
};

// The walk cut in pieces of `size` steps, each piece starting where the last one ended.
QList<QList<int>> cut(const QList<int> &walk, int size)
{
    QList<QList<int>> chains;
    for (int from = 0; from + 1 < walk.size(); from += size)
        chains << walk.mid(from, size + 1);
    return chains;
}

// The chains of one desk: the walk over every ordered pair cut in pieces of one script per
// scenario.
QList<QList<int>> chainsOf(Desk desk)
{
    const int count = int(scenariosOf(desk).size());
    return cut(Differential::everyPairOnce(count), count);
}

// The scenarios a chain of `own` plays: every scenario of the desk made for the demo site but
// those the site excludes, `own` last. Another scenario with a site of its own does not play on
// this one: without its setting it would not end as written, and what it left open would be the
// next one's.
QList<const Scenario *> ownSiteNodes(Desk desk, const Scenario *own)
{
    QList<const Scenario *> nodes;
    for (const Scenario *scenario : scenariosOf(desk))
        if (!own->site.excluded.contains(scenario->name))
            nodes << scenario;
    nodes << own;
    return nodes;
}

// The chains of a scenario with a site of its own: it after every scenario of its desk and
// every scenario after it (itself too), `own, a, own, b, ..., own`, cut as the desk's chains.
QList<QList<int>> ownSiteChainsOf(Desk desk, const Scenario *own)
{
    const int count = int(ownSiteNodes(desk, own).size());
    const int self = count - 1;
    QList<int> walk{self};
    for (int other = 0; other < count; ++other)
        walk << other << self;
    return cut(walk, count);
}

// The covering subset the default test run plays: each desk's scenarios once round, `s0, s1,
// ..., s0`, cut as the matrix's chains but shorter, so that ctest plays the pieces side by side.
// Every scenario is played right after one scenario and right before another on every desk it
// is written for. A scenario with a site of its own is played twice in a row on that site.
constexpr int CoverPiece = 8;

QList<QList<int>> coverChainsOf(Desk desk)
{
    const int count = int(scenariosOf(desk).size());
    QList<int> round;
    for (int node = 0; node < count; ++node)
        round << node;
    round << 0;
    return cut(round, CoverPiece);
}

std::vector<ChainCase> coverChains()
{
    std::vector<ChainCase> cases;
    for (Desk desk : everyDesk) {
        for (int i = 0; i < coverChainsOf(desk).size(); ++i)
            cases.push_back({desk, i});
        for (const Scenario *own : ownSiteScenariosOf(desk))
            cases.push_back({desk, 0, own});
    }
    return cases;
}

// The scenarios a chain of the covering subset plays, in order.
QList<const Scenario *> coverChain(const ChainCase &chain)
{
    if (chain.own)
        return {chain.own, chain.own};
    const QList<const Scenario *> all = scenariosOf(chain.desk);
    const QList<QList<int>> chains = coverChainsOf(chain.desk);
    QList<const Scenario *> nodes;
    for (int node : chains.at(chain.index))
        nodes << all.at(node);
    return nodes;
}

std::vector<ChainCase> allChains()
{
    std::vector<ChainCase> cases;
    for (Desk desk : everyDesk) {
        for (int i = 0; i < chainsOf(desk).size(); ++i)
            cases.push_back({desk, i});
        for (const Scenario *own : ownSiteScenariosOf(desk))
            for (int i = 0; i < ownSiteChainsOf(desk, own).size(); ++i)
                cases.push_back({desk, i, own});
    }
    return cases;
}

class DifferentialHost : public ::testing::TestWithParam<ChainCase>
{
};

class DifferentialCover : public ::testing::TestWithParam<ChainCase>
{
};

TEST(DifferentialWalk, EveryOrderedPairFollowsOnceInTheChains)
{
    for (int count : {1, 2, 5, 31}) {
        const QList<int> walk = Differential::everyPairOnce(count);
        ASSERT_EQ(walk.size(), count * count + 1) << count;
        QSet<std::pair<int, int>> pairs;
        for (int i = 0; i + 1 < walk.size(); ++i)
            pairs.insert({walk.at(i), walk.at(i + 1)});
        EXPECT_EQ(pairs.size(), count * count) << count;
    }
}

// The subset the default run plays: on each desk, every scenario of it right after one and right
// before one, in the chains of the demo site or of its own site.
TEST(DifferentialCoverChains, EveryScenarioFollowsOneAndIsFollowedOnEveryDeskItIsWrittenFor)
{
    for (Desk desk : everyDesk) {
        QSet<const Scenario *> followed;
        QSet<const Scenario *> following;
        for (const ChainCase &chain : coverChains()) {
            if (chain.desk != desk)
                continue;
            const QList<const Scenario *> nodes = coverChain(chain);
            for (int i = 0; i + 1 < nodes.size(); ++i) {
                followed.insert(nodes.at(i));
                following.insert(nodes.at(i + 1));
            }
        }
        for (const Scenario &scenario : scenarios()) {
            if (!scenario.desks.contains(desk))
                continue;
            EXPECT_TRUE(followed.contains(&scenario))
                << Differential::tillName(desk).toStdString() << ": " << scenario.name.toStdString() << " is followed by none";
            EXPECT_TRUE(following.contains(&scenario))
                << Differential::tillName(desk).toStdString() << ": " << scenario.name.toStdString() << " follows none";
        }
    }
}

// A site's exclusions name scenarios that would otherwise play on it: a misspelt name would
// leave the scenario in and its pairs unexplained.
TEST(DifferentialScenarios, EveryScenarioASiteExcludesIsWrittenForTheDemoSite)
{
    for (const Scenario &own : scenarios()) {
        for (const QString &name : own.site.excluded.keys()) {
            const auto found = std::find_if(scenarios().cbegin(), scenarios().cend(),
                                            [&name](const Scenario &s) { return s.name == name; });
            ASSERT_NE(found, scenarios().cend()) << own.site.name.toStdString() << " excludes no scenario " << name.toStdString();
            EXPECT_TRUE(found->site.name.isEmpty()) << name.toStdString();
            EXPECT_FALSE(own.site.excluded.value(name).isEmpty()) << name.toStdString() << ": no reason";
        }
    }
}

// A journal's header names its file's time with a fraction, which may start with 20 as a date
// does: the header is set aside whole, whatever the time.
TEST(DifferentialNormalised, AJournalHeaderIsSetAsideWholeWhenItsFileTimeLooksLikeADate)
{
    const QString sha = QStringLiteral("9c0bf6493a0f77501fcf958fc8e32d9c3a0574b5");
    for (const QString &time : {QStringLiteral("1797088301.20261212"), QStringLiteral("1797088301.5513")}) {
        EXPECT_EQ(Differential::normalised(QStringLiteral("+ VCJ1 %1 10969070:6205:%2 214b7202ee5b9d07").arg(sha, time)),
                  QStringLiteral("+ VCJ1 <arquivo> 214b7202ee5b9d07"))
            << time.toStdString();
    }
}

// The steps a site adds follow each step of a foreign script that they name, and no other.
TEST(DifferentialSiteSteps, TheSiteStepsFollowEachStepTheyNameAndNoOther)
{
    Differential::SiteSetup site;
    site.afterStep = {{QStringLiteral("key Alt+V"), QStringLiteral("type 01001\nkey Enter")}};
    EXPECT_EQ(Differential::withSiteSteps(QStringLiteral("key Alt+P\nkey Alt+V\nwait 500\n  key Alt+V\nkey Alt+VV"), site),
              QStringLiteral("key Alt+P\nkey Alt+V\ntype 01001\nkey Enter\nwait 500\n  key Alt+V\ntype 01001\nkey "
                             "Enter\nkey Alt+VV"));
    EXPECT_EQ(Differential::withSiteSteps(QStringLiteral("key Alt+V"), Differential::SiteSetup{}), QStringLiteral("key Alt+V"));
}

TEST(DifferentialScenarios, EveryScriptOfTheHostIsPlayedOnSomeDesk)
{
    const QStringList files =
        QDir(QStringLiteral(VENDACONS_SOURCE_DIR "/host/scripts")).entryList({"*.txt"}, QDir::Files);
    // Waits to be killed mid-sale: played by the crash-recovery test, never followed. Answers the
    // phone the till asks as it comes up free: played on a till just started by the cancelled-sale
    // table, never after another script.
    QStringList played{QStringLiteral("venda-interrompida.txt"), QStringLiteral("venda-gcom.txt")};
    for (const Scenario &scenario : scenarios())
        played << scenario.script;
    for (const QString &file : files)
        EXPECT_TRUE(played.contains(file)) << file.toStdString() << " is in no differential scenario";
}

// Plays `chain` in one host run and reports each scenario whose capture differs from its own
// fresh run.
void compareChain(Desk desk, const QList<const Scenario *> &chain, const Differential::SiteSetup &site = demoSite)
{
    const Differential::Played played = Differential::play(desk, chain, site);
    ASSERT_TRUE(played.started) << played.output.toStdString();

    QStringList names;
    for (const Scenario *scenario : chain)
        names << scenario->name;
    const QString desk_ = Differential::tillName(desk);
    for (int i = 0; i < chain.size(); ++i) {
        const Scenario &scenario = *chain.at(i);
        const Differential::Capture alone = Differential::fresh(desk, scenario, site);
        ASSERT_TRUE(alone.played()) << scenario.name.toStdString() << " alone on a fresh " << desk_.toStdString()
                                    << " site did not play";
        const Differential::Capture &after = played.captures.at(i);
        if (!after.played()) {
            ADD_FAILURE() << desk_.toStdString() << ": " << scenario.name.toStdString() << " was not played after "
                          << names.mid(0, i).join(" -> ").toStdString();
            continue;
        }
        const QString diff = Differential::differences(alone, after);
        if (i == 0 || played.endedTheRun.contains(i - 1)) {
            if (i > 0)
                std::cout << "NOTE " << desk_.toStdString() << ": " << scenario.name.toStdString()
                          << " cannot follow " << chain.at(i - 1)->name.toStdString()
                          << ", which ends the host run; it was played first in a new run\n";
            if (diff.isEmpty())
                continue;
            ADD_FAILURE() << desk_.toStdString() << ": " << scenario.name.toStdString()
                          << " first in a run differs from its own fresh run (the comparison cannot hold):\n"
                          << diff.toStdString();
            continue;
        }
        if (diff.isEmpty())
            continue;
        // A script that does not end as written on this site even alone (a consumer sale that
        // stops on the completion question, an item that waits for the buyer's data) leaves
        // its sale on the screen for the cashier to finish: the next script meets an open sale,
        // not a leak from a finished one.
        const Scenario &before = *chain.at(i - 1);
        if (!Differential::fresh(desk, before, site).endedAsWritten()) {
            std::cout << "NOTE " << desk_.toStdString() << ": " << scenario.name.toStdString() << " after "
                      << before.name.toStdString() << " is not compared: " << before.name.toStdString()
                      << " does not end as written on the site " << site.name.toStdString()
                      << " and leaves its sale open\n";
            continue;
        }
        // Whether the script before it is enough, or the longer run is needed.
        QString alsoAlone;
        if (i > 1) {
            const Differential::Played pair = Differential::play(desk, {chain.at(i - 1), chain.at(i)}, site);
            alsoAlone = pair.captures.value(1).played() && Differential::differences(alone, pair.captures.at(1)).isEmpty()
                            ? QStringLiteral(" (only after the whole run: %1)").arg(names.mid(0, i).join(" -> "))
                            : QStringLiteral(" (also right after it alone)");
        }
        ADD_FAILURE() << "DIFFERS " << desk_.toStdString() << ": " << scenario.name.toStdString() << " after "
                      << chain.at(i - 1)->name.toStdString() << alsoAlone.toStdString() << "\n"
                      << diff.toStdString();
    }
}

// The harness's mark between two scenarios: an answer the first one left unused is not the
// second one's. Here the operator change after the mark finds no answer of its own and is
// given up, where it took the first scenario's "0005" before.
TEST(DifferentialSync, AnAnswerLeftUnusedBeforeTheMarkIsNotTakenByADialogAfterIt)
{
    QTemporaryDir work;
    const QString site = work.filePath(QStringLiteral("site"));
    QString output;
    ASSERT_TRUE(runHost({"--init-site", site, "--till", "nf"}, work.path(), output)) << output.toStdString();
    const QString mark = work.filePath(QStringLiteral("marca"));
    const QString script = work.filePath(QStringLiteral("roteiro.txt"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("wait-form\nanswer keypad 0005\nsync %1\nkey F4\nexpect lblMensagemCaixa CAIXA LIVRE\n")
                       .arg(mark)
                       .toUtf8());
    }
    QProcess host;
    host.setProcessEnvironment(hostEnvironment());
    host.setWorkingDirectory(work.path());
    host.setProcessChannelMode(QProcess::MergedChannels);
    host.start(hostProgram(), {"--site", site, "--script", script});
    bool marked = false;
    while (!host.waitForFinished(50)) {
        if (QFile::exists(mark)) {
            marked = true;
            QFile::remove(mark);
        }
    }
    output += QString::fromUtf8(host.readAll());
    EXPECT_TRUE(marked) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("respostas não usadas antes da marca: keypad 1"))) << output.toStdString();
    EXPECT_FALSE(output.contains(QStringLiteral("troca de operador"))) << output.toStdString();
}

TEST_P(DifferentialHost, EachScriptAfterAnotherGivesWhatItGivesOnAFreshSite)
{
    // The whole matrix plays every script after every other on four desks: a quarter of an
    // hour on eight cores even with steps that wait on the screen, not on time. It runs when
    // asked for (README, "The differential host test").
    if (qEnvironmentVariableIsEmpty("VENDACONS_DIFFERENTIAL"))
        GTEST_SKIP() << "set VENDACONS_DIFFERENTIAL=1 to play every script after every other";
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const Desk desk = GetParam().desk;
    const Scenario *own = GetParam().own;
    const QList<const Scenario *> all = own ? ownSiteNodes(desk, own) : scenariosOf(desk);
    const QList<QList<int>> chains = own ? ownSiteChainsOf(desk, own) : chainsOf(desk);
    QList<const Scenario *> chain;
    for (int node : chains.at(GetParam().index))
        chain << all.at(node);
    compareChain(desk, chain, own ? own->site : demoSite);
}

TEST_P(DifferentialCover, EachScriptAfterOneAndBeforeAnotherGivesWhatItGivesOnAFreshSite)
{
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const Scenario *own = GetParam().own;
    compareChain(GetParam().desk, coverChain(GetParam()), own ? own->site : demoSite);
}

// One chain named by hand, to follow a difference the matrix reported without replaying its
// whole chain: VENDACONS_DIFFERENTIAL_CHAIN="ecf:funcoes-balcao,venda-mesa". A chain with a
// scenario that has a site of its own plays on that site.
TEST(DifferentialNamedChain, EachScriptOfTheNamedChainGivesWhatItGivesOnAFreshSite)
{
    const QString named = qEnvironmentVariable("VENDACONS_DIFFERENTIAL_CHAIN");
    if (named.isEmpty())
        GTEST_SKIP() << "set VENDACONS_DIFFERENTIAL_CHAIN=desk:scenario,scenario,... to play one chain";
    ASSERT_TRUE(QFile::exists(hostProgram())) << hostProgram().toStdString();
    const QString deskName = named.section(QLatin1Char(':'), 0, 0);
    const auto desk = std::find_if(everyDesk.cbegin(), everyDesk.cend(),
                                   [&deskName](Desk d) { return Differential::tillName(d) == deskName; });
    ASSERT_NE(desk, everyDesk.cend()) << "no desk " << deskName.toStdString();
    QList<const Scenario *> chain;
    for (const QString &name : named.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto found = std::find_if(scenarios().cbegin(), scenarios().cend(),
                                        [&name](const Scenario &s) { return s.name == name.trimmed(); });
        ASSERT_NE(found, scenarios().cend()) << "no scenario " << name.toStdString();
        ASSERT_TRUE(found->desks.contains(*desk)) << name.toStdString() << " is not written for " << deskName.toStdString();
        chain << &*found;
    }
    // On the site of its scenario that has one of its own.
    Differential::SiteSetup site = demoSite;
    for (const Scenario *scenario : chain) {
        if (scenario->site.name.isEmpty())
            continue;
        ASSERT_TRUE(site.name == demoSite.name || site.name == scenario->site.name)
            << "the chain needs two sites: " << site.name.toStdString() << ", " << scenario->site.name.toStdString();
        site = scenario->site;
    }
    for (const Scenario *scenario : chain)
        ASSERT_FALSE(site.excluded.contains(scenario->name))
            << scenario->name.toStdString() << " does not play on the site " << site.name.toStdString() << ": "
            << site.excluded.value(scenario->name).toStdString();
    compareChain(*desk, chain, site);
}

std::string chainName(const ::testing::TestParamInfo<ChainCase> &info)
{
    QString name = Differential::tillName(info.param.desk);
    if (info.param.own)
        name += QLatin1Char('_') + QString(info.param.own->name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("_"));
    return name.toStdString() + "_" + std::to_string(info.param.index);
}

INSTANTIATE_TEST_SUITE_P(Differential, DifferentialHost, ::testing::ValuesIn(allChains()), chainName);
INSTANTIATE_TEST_SUITE_P(Differential, DifferentialCover, ::testing::ValuesIn(coverChains()), chainName);

} // namespace

const QList<Differential::Scenario> &Differential::everyScenario()
{
    return scenarios();
}
