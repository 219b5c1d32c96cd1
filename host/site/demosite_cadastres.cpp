/*
 * Builds the demo site's cadastre files, each a typed data packet paired with its file name. Each
 * helper declares its columns on a PacketBuilder and then adds rows whose values follow that
 * column order, so adding or moving a column means changing every row with it. Product, group and
 * menu data come from DemoMenu. productSlots lays out the product buttons, and both configProducts
 * and productPages use it, so the page counts and the button positions always agree. cadastreFiles
 * is the one entry point that assembles every packet; only deskOpening and businessDate depend on
 * the current time.
 */
#include "demosite.h"

#include "demomenu.h"

#include <outside/criptografa.h>

#include <QHash>

namespace DemoSite {

// Maps a product group to its production printer: groups 01, 02, 03 and 05 go to the kitchen
// printer, 07 and 08 to the bar, and every other group gets an empty value. An empty value has an
// empty port, and productionPorts skips products whose port is empty.
ProductionPrinter productionPrinterOf(const QString &group)
{
    static const QStringList kitchen{"01", "02", "03", "05"};
    static const QStringList bar{"07", "08"};
    if (kitchen.contains(group))
        return {"COZINHA", "1", "2"};
    if (bar.contains(group))
        return {"BAR", "2", "1"};
    return {};
}

namespace {

using namespace DemoMenu;

// The two flag values that rows put into the one-character ID columns; the receipt-type comment
// reads N as "no".
const QString S = QStringLiteral("S");
const QString N = QStringLiteral("N");

// Zero-pads to at least two digits, for example 7 gives "07" and 12 gives "12". A value of 100 or
// more keeps all its digits, because the width is only a minimum.
QString two(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

// The tax of a product as the tax cache and the printer rates name it.
struct TaxRow
{
    QString code; // CDIMPOSTO
    double rate;  // VRPEALIMPFIS
    QString kind; // IDTPIMPOSFIS
    // name and symbol fill NMIMPOSTO and SGIMPOSTO in taxCache.
    QString name;
    QString symbol;
};

// Only tax-substitution products get code 02 at rate 0 of kind F. Every other product gets code 01
// at 3.20 of kind T, the same rate as the "01" row of printerRates.
TaxRow taxOf(const Product &p)
{
    if (p.tax == Tax::TaxSubstitution)
        return {QStringLiteral("02"), 0.0, QStringLiteral("F"), QStringLiteral("ICMS substituição tributária"), QStringLiteral("F1")};
    return {QStringLiteral("01"), 3.20, QStringLiteral("T"), QStringLiteral("ICMS 3,20%"), QStringLiteral("T1")};
}

// Seven columns, so every row must hold seven values in this order.
DataPacket receiptTypes()
{
    PacketBuilder b;
    b.text("CDTIPORECE", 20).text("NMTIPORECE", 60).text("IDTIPORECE", 1).text("IDHABVENDAMAN", 1)
        .text("CDFPIMPFIS", 2).text("IDMOSTRARECE", 1).text("IDDESABTEF", 1);
    // No receipt type allows a manual sale: every sale issues its document.
    b.row({"001", "Dinheiro", "1", N, "01", S, S});
    b.row({"002", "Cartão de crédito", "2", N, "02", S, N});
    b.row({"003", "Cartão de débito", "3", N, "03", S, N});
    b.row({"004", "Vale-refeição", "5", N, "04", S, N});
    b.row({"005", "PIX", "6", N, "05", S, S});
    b.row({"009", "Crédito pessoal (crachá)", "9", N, "06", S, S});
    b.row({"010", "Débito consumidor (crachá)", "A", N, "07", S, S});
    b.row({"012", "Carteira AME", "I", N, "08", S, S});
    return b.packet();
}

// The fiscal printer's rate table, with code, rate and kind. The rate is a number column, so each
// row passes a double.
DataPacket printerRates()
{
    PacketBuilder b;
    b.text("CDALIQIMPFIS", 4).number("VRALIQIMPFIS").text("IDALIQIMPFIS", 1);
    b.row({"01", 3.20, "T"});
    b.row({"02", 18.00, "T"});
    b.row({"F1", 0.0, "F"});
    b.row({"I1", 0.0, "I"});
    b.row({"N1", 0.0, "N"});
    return b.packet();
}

// The first row uses the CDCLIENTE constant with an empty tax number. The other two rows carry
// fixed company codes and tax numbers.
DataPacket clients()
{
    PacketBuilder b;
    b.text("CDCLIENTE", 20).text("NMFANTCLIE", 60).text("NMRAZSOCCLIE", 60).text("NRINSJURCLIE", 20);
    b.row({CDCLIENTE, "Consumidor Final", "Consumidor Final", ""});
    b.row({"000002", "Metalúrgica Horizonte", "Metalúrgica Horizonte S.A.", "45987123000140"});
    b.row({"000003", "Têxtil Vale Verde", "Têxtil Vale Verde Ltda.", "07654321000188"});
    return b.packet();
}

// Holds only the desk passed in, so each desk's file lists just its own printer.
DataPacket fiscalPrinters(const QString &desk)
{
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("CDCAIXA", 20).text("NRSERIEECF", 30).text("NRECF", 3).text("NMMARCAECF", 30)
        .text("NMMODELOECF", 30);
    // The serial number is the one the simulated printer of every desk answers.
    b.row({CDFILIAL, desk, "SIM0000000001", "001", "VENDACONS", "ECF SIMULADA"});
    return b.packet();
}

// Only the first waiter is linked to an operator, 0005, who is also listed in operators(); the
// others have an empty operator code.
DataPacket waiters()
{
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("CDVENDEDOR", 20).text("NMFANVEN", 60).text("CDOPERADOR", 20).text("HABILITADO", 1);
    b.row({CDFILIAL, "0001", "JOÃO PEREIRA", "0005", S});
    b.row({CDFILIAL, "0002", "ANA LÚCIA COSTA", "", S});
    b.row({CDFILIAL, "0003", "PEDRO HENRIQUE LIMA", "", S});
    return b.packet();
}

// The first row uses the same CDOPERADOR and NMOPERADOR constants that loggedOperator and
// deskOpening use.
DataPacket operators()
{
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("CDOPERADOR", 20).text("NMOPERADOR", 60);
    b.row({CDFILIAL, CDOPERADOR, NMOPERADOR});
    b.row({CDFILIAL, "0002", "RAFAEL DOS SANTOS"});
    b.row({CDFILIAL, "0005", "JOÃO PEREIRA"});
    b.row({CDFILIAL, "0099", "CARLOS ALBERTO NUNES (SUPERVISOR)"});
    return b.packet();
}

// Sandwiches and snacks print as one item with whatever is attached to them, the entry form
// that asks for a discount coupon.
bool couponProduct(const Product &p)
{
    // A product counts here when its group is 05 or 06, compared as exact strings.
    return p.group == QLatin1String("05") || p.group == QLatin1String("06");
}

// Builds one row per product, in the order products() returns them, and then one row for the
// promotion combo, with 17 values per row.
DataPacket productCopy()
{
    PacketBuilder b;
    b.text("CDPRODUTO", 20).text("CDBARPRODUTO", 30).text("CDARVPROD", 20).text("CDPRODINTE", 20)
        .text("CDPROTECLADO", 20).text("NMPRODUTO", 60).text("CDFAMILISALD", 3).text("IDPESAPROD", 1)
        .text("SGUNIDADE", 10).text("DTFINVGPROMOC", 20).text("DTINIVGPROMOC", 20).text("IDIMPPRODUTO", 1)
        .text("IDTIPOCOMPPROD", 1).text("QTTARAPROD", 20).text("IDTPPRODDEBCONS", 1).text("VRMINCONSUMODEB", 20)
        .text("IDCONTROLAREFIL", 1);
    for (const Product &p : products()) {
        // Meals draw on the meal balance family, the rest on the snack family.
        const QString family = QStringList{"01", "02", "03", "04"}.contains(p.group) ? QStringLiteral("REF")
                                                                                       : QStringLiteral("LAN");
        // IDIMPPRODUTO is "1" for coupon products and S otherwise. Weighed products get a tare of
        // "0,000", written with a decimal comma, and others get an empty tare. Only RefillDrink
        // gets S in the last column.
        b.row({p.code, p.barcode, p.treeCode(), p.code, "", p.name.toUpper(), family, p.weighed ? S : N, p.unit, "", "",
               couponProduct(p) ? QStringLiteral("1") : S, "1", p.weighed ? QStringLiteral("0,000") : QString(), "1", "",
               p.code == RefillDrink ? S : N});
    }
    // The combo has no barcode, a fixed tree code, and the values "2" and "3" where products have
    // "1" and "1".
    b.row({PromotionCombo, "", "1.11.001", PromotionCombo, "", "COMBO LANCHE E BEBIDA", "LAN", N, "UN", "", "", "2", "3",
           "", "1", "", N});
    return b.packet();
}

// One button per group, all on page 1, numbered 01, 02 and so on by position in groups(), with
// font 9.
DataPacket configGroups()
{
    PacketBuilder b;
    b.text("NRBUTTON", 2).text("NRPGCONFTELA", 2).text("IDTPBUTTON", 1).text("DSBUTTON", 30).integer("NRFONTETEXT")
        .integer("NRCOLORTEXT").integer("NRCOLORBACK");
    for (int i = 0; i < groups().size(); ++i) {
        const Group &g = groups()[i];
        b.row({two(i + 1), "1", "2", g.name.toUpper(), 9, g.colorText, g.colorBack});
    }
    return b.packet();
}

// Where each product of a group sits: pages of 36 buttons, the last button of a page turning
// to the next page and the first of its last row back to the previous one.
struct Slot
{
    // page starts at 1, and button runs from 1 to buttonsPerPage.
    int page;
    int button;
};

constexpr int buttonsPerPage = 36;
constexpr int previousButton = 31;
constexpr int nextButton = 36;

// Lays out count product buttons in order. Page 1 keeps all 36 buttons, later pages lose button
// 31, and button 36 is dropped only when more products are left than fit on the page. For example,
// 40 gives 35 buttons on page 1 and buttons 1 to 5 on page 2. Exactly 36 fill page 1, using button
// 36. Zero gives an empty list.
QList<Slot> productSlots(int count)
{
    QList<Slot> places;
    for (int page = 1, left = count; left > 0; ++page) {
        QList<int> free;
        for (int button = 1; button <= buttonsPerPage; ++button) {
            if (!(page > 1 && button == previousButton))
                free.append(button);
        }
        // The next-page button is reserved only when another page will follow, so a final page may
        // use button 36 for a product.
        if (left > free.size())
            free.removeAll(nextButton);
        // taken is always positive here, because every page has at least 34 free buttons, so the
        // loop always ends.
        const int taken = qMin(left, int(free.size()));
        for (int i = 0; i < taken; ++i)
            places.append({page, free[i]});
        left -= taken;
    }
    return places;
}

// A group with no products still counts as one page, so productPages reports 1 for it and
// configProducts adds no page buttons.
int pagesOf(const QList<Slot> &places)
{
    return places.isEmpty() ? 1 : places.last().page;
}

// One row per product at the slot productSlots gives it, followed by the page buttons, with 22
// values per row.
DataPacket configProducts()
{
    PacketBuilder b;
    b.text("NRBUTTON", 2).text("NRBUTTONAUX", 2).text("NRPGCONFTELA", 2).text("NRPGCONFTAUX", 2).text("IDTPBUTTON", 1)
        .text("DSBUTTON", 30).integer("NRFONTETEXT").integer("NRCOLORTEXT").integer("NRCOLORBACK")
        .text("CDPRODUTO", 20).text("CDIDENTBUTON", 20).text("NMPRODUTO", 60).text("CDARVPROD", 20)
        .text("IDTIPOCOMPPROD", 1).text("IDPESAPROD", 1).text("QTTARAPROD", 20).text("DTINIVGPROMOC", 20)
        .text("DTFINVGPROMOC", 20).text("CDFAMILISALD", 3).text("SGUNIDADE", 10).text("IDIMPPRODUTO", 1)
        .text("CDBARPRODUTO", 30);
    for (int g = 0; g < groups().size(); ++g) {
        const Group &group = groups()[g];
        const QList<Product> items = productsOf(group.code);
        const QList<Slot> places = productSlots(items.size());
        for (int i = 0; i < items.size(); ++i) {
            const Product &p = items[i];
            const QString family = g < 4 ? QStringLiteral("REF") : QStringLiteral("LAN");
            // The second value is the group's number, matching NRBUTTON of that group in
            // configGroups. Products use font 8 and the group's colours.
            b.row({two(places[i].button), two(g + 1), QString::number(places[i].page), "1", "1", p.caption.toUpper(), 8,
                   group.colorText, group.colorBack, p.code, p.code, p.name.toUpper(), p.treeCode(), "1",
                   p.weighed ? S : N, p.weighed ? QStringLiteral("0,000") : QString(), "", "", family, p.unit, S,
                   p.barcode});
        }
        // The page buttons, in a darker shade so that they stand out from the products.
        const int pages = pagesOf(places);
        // Every page except the last gets the next button (36), and every page except the first
        // gets the previous button (31). These are exactly the buttons productSlots left free.
        for (int page = 1; page <= pages; ++page) {
            if (page < pages)
                b.row({two(nextButton), two(g + 1), QString::number(page), "1", "9", ">>", 12, 0xFFFFFF, 0x5A5A5A,
                       "", "", "", "", "", N, "", "", "", "", "", N, ""});
            if (page > 1)
                b.row({two(previousButton), two(g + 1), QString::number(page), "1", "A", "<<", 12, 0xFFFFFF, 0x5A5A5A,
                       "", "", "", "", "", N, "", "", "", "", "", N, ""});
        }
    }
    return b.packet();
}

// Groups always fit on a single page, matching configGroups, which puts every group on page 1.
DataPacket groupPages()
{
    return PacketBuilder().text("QTDEPG", 2).row({"1"}).packet();
}

// Each group's page count comes from the same productSlots call as configProducts, keyed by the
// group's position number.
DataPacket productPages()
{
    PacketBuilder b;
    b.text("QTDEPG", 2).text("NRBUTTONAUX", 5).text("NRPGCONFTAUX", 2);
    for (int g = 0; g < groups().size(); ++g)
        b.row({QString::number(pagesOf(productSlots(productsOf(groups()[g].code).size()))), two(g + 1), "1"});
    return b.packet();
}

// The production printers of the store, each a file of the site
// (Dados/ImpressoraNaoFiscal/COZINHA.txt, BAR.txt); the buffet, savouries, desserts and coffees
// are served at the counter and print no ticket.
DataPacket productionPorts()
{
    // Only products whose group has a production printer get a row. The printer's port fills
    // CDPORIMPPROD and its sequence fills NRSEQIMPRPROD.
    PacketBuilder b;
    b.text("CDLOJA", 20).text("CDPRODUTO", 20).text("CDARVPROD", 30).text("CDPORIMPPROD", 60).text("MODELOPROD", 2)
        .text("IDIMPRODUVEZ", 1).text("IDIMPCANITEM", 1).text("NRSEQIMPRPROD", 20);
    for (const Product &p : products()) {
        const ProductionPrinter printer = productionPrinterOf(p.group);
        if (!printer.port.isEmpty())
            b.row({CDLOJA, p.code, p.code, printer.port, "", "S", "N", printer.sequence});
    }
    return b.packet();
}

// One row per product, with its taxOf values in column order.
DataPacket taxCache()
{
    PacketBuilder b;
    b.text("CDPRODUTO", 20).text("CDIMPOSTO", 4).number("VRPEALIMPFIS").text("NMIMPOSTO", 40).text("SGIMPOSTO", 4)
        .text("IDTPIMPOSFIS", 1);
    for (const Product &p : products()) {
        const TaxRow tax = taxOf(p);
        b.row({p.code, tax.code, tax.rate, tax.name, tax.symbol, tax.kind});
        // The promotion combo is taxed as the sandwiches it is sold with.
        if (p.code == QLatin1String("05001"))
            b.row({PromotionCombo, tax.code, tax.rate, tax.name, tax.symbol, tax.kind});
    }
    return b.packet();
}

// The parts of "Monte seu lanche": each menu a button of the dialog with its limit of parts.
DataPacket combinedParts()
{
    // Rows follow the order of the parts list. A code that products() lacks gives no row, and a
    // code that appears twice there gives two rows.
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("NRCONFTELA", 5).text("NRBUTTON", 5).text("CDPRODUTO", 20).text("NMPRODUTO", 60)
        .text("CDARVPROD", 20).number("VRPRECO").number("VRCOMISVENDE").text("IDPESAPROD", 1).text("CDFAMILISALD", 3)
        .text("SGUNIDADE", 10);
    // menu is the NRBUTTON of a combinedMenus button. price fills VRPRECO and extra fills
    // VRCOMISVENDE.
    struct Part { const char *menu, *code; double price, extra; };
    const QList<Part> parts{{"1", "05001", 17.90, 0.0}, {"1", "05002", 19.90, 0.0}, {"1", "05003", 19.90, 1.50},
                            {"2", "07003", 5.50, 0.0},  {"2", "07004", 5.50, 0.0},  {"2", "07001", 3.50, 0.0},
                            {"3", "06005", 4.00, 0.0},  {"3", "06001", 6.50, 0.0}};
    for (const Part &part : parts) {
        for (const Product &p : products()) {
            if (p.code == QLatin1String(part.code))
                b.row({CDFILIAL, "1", part.menu, p.code, p.name.toUpper(), p.treeCode(), part.price, part.extra, N, "LAN",
                       p.unit});
        }
    }
    return b.packet();
}

// Three buttons on screen 1, numbered 1 to 3 to match the menus in combinedParts. NRLIMPRODCOM is
// 1 for the first and 2 for the others.
DataPacket combinedMenus()
{
    PacketBuilder b;
    b.text("CDFILIAL", 4).text("NRCONFTELA", 5).text("IDTPBUTTON", 1).text("DSBUTTON", 50).text("NRBUTTON", 5)
        .number("NRCOLORTEXT").number("NRCOLORBACK").number("NRLIMPRODCOM");
    b.row({CDFILIAL, "1", "1", "LANCHE", "1", 0.0, 16777215.0, 1.0});
    b.row({CDFILIAL, "1", "1", "BEBIDAS", "2", 0.0, 16777215.0, 2.0});
    b.row({CDFILIAL, "1", "1", "ACOMPANHAMENTOS", "3", 0.0, 16777215.0, 2.0});
    return b.packet();
}

// The desk is always opened at 06:30 on now's date, whatever the time of day, with an opening
// value of 150.0. The activation code is the fixed string passed through Criptografa::Cripto with
// CipherKey.
DataPacket deskOpening(const QDateTime &now, const QString &desk)
{
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("CDCAIXA", 20).dateTime("DTABERCAIX").text("CDOPERADOR", 20).number("VRABERCAIX")
        .text("CDATIVACAOSAT", 100);
    b.row({CDFILIAL, desk, QDateTime(now.date(), QTime(6, 30)), CDOPERADOR, 150.0,
           Criptografa::Cripto(QStringLiteral("12345678"), CipherKey)});
    return b.packet();
}

// The meal services of the branch's client companies: no product for a consumer type; the
// branch's all-day service that puts the chicken plate on a badge sale by itself, and its lunch
// service, where the pudding is limited to one a day per consumer.
DataPacket serviceProducts(bool forTypes)
{
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("CDSERVFILI", 20).text("CDTIPOCONS", 20).text("CDPRODUTO", 20)
        .text("QTLIMCONPRSE", 10).text("VRLIMCONSERV", 20).text("HRINISERTUR", 4).text("HRFINSERTUR", 4)
        .text("QTLIMCONPROD", 10).text("IDCARGAUTOPS", 1).text("IDCARGAUTOPR", 1).text("IDIMPCUPOMAUT", 1);
    // With forTypes set, only the columns are written, so the consumer-type file has no rows.
    if (!forTypes) {
        // Product 01001 is limited to 1 (QTLIMCONPROD) and marked S in IDCARGAUTOPS. Product 09001
        // belongs to service ALM, which runs from 11:00 to 15:00, and is also limited to 1.
        b.row({CDFILIAL, "01", "", "01001", "", "", "0000", "2359", "1", "", S, N});
        // A drink and a sandwich the same service sells on request.
        b.row({CDFILIAL, "01", "", "07001", "", "", "0000", "2359", "", "", N, N});
        b.row({CDFILIAL, "01", "", "05001", "", "", "0000", "2359", "", "", N, N});
        b.row({CDFILIAL, "ALM", "", "09001", "", "", "1100", "1500", "1", "", N, N});
    }
    return b.packet();
}

// The family codes REF and LAN match the CDFAMILISALD values that productCopy and configProducts
// write. NRORDAPRSALD orders REF before LAN.
DataPacket balanceFamilies()
{
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("CDFAMILISALD", 3).text("NMFAMILISALD", 30).text("IDPERMCARGACRED", 1)
        .text("NRORDAPRSALD", 2);
    b.row({CDFILIAL, "REF", "REFEIÇÃO", S, "1"});
    // Snacks are paid from the meal balance's loans or the company's subsidy: no credit loads.
    b.row({CDFILIAL, "LAN", "LANCHES E BEBIDAS", N, "2"});
    return b.packet();
}

// The business date is the start of now's date in local time, dropping the time of day.
DataPacket businessDate(const QDateTime &now)
{
    return PacketBuilder().dateTime("DATAMOVIMENTO").row({now.date().startOfDay()}).packet();
}

// Four fixed operator codes for the branch, written with the CDFILIAL constant.
DataPacket branchOperators()
{
    PacketBuilder b;
    b.text("CDFILIAL", 20).text("CDOPERADOR", 20);
    for (const char *op : {"0001", "0002", "0005", "0099"})
        b.row({CDFILIAL, QString::fromLatin1(op)});
    return b.packet();
}

// Only the columns are written, so the file has no rows.
DataPacket productRooms()
{
    return PacketBuilder().text("CDPRODUTO", 20).text("CDAMBIENTE", 20).text("NRSEQIMPRLOJA", 20).packet();
}

// Twelve tables numbered 0001 to 0012. Tables 1 to 8 are in room 01, SALÃO, and tables 9 to 12 are
// in room 02, VARANDA.
DataPacket tables()
{
    PacketBuilder b;
    b.text("NRMESA", 4).text("CDSALA", 20).text("NMSALA", 40);
    for (int n = 1; n <= 12; ++n)
        b.row({QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')), n <= 8 ? "01" : "02",
               n <= 8 ? QStringLiteral("SALÃO") : QStringLiteral("VARANDA")});
    return b.packet();
}

// A single row holding the same operator constants used by operators() and deskOpening.
DataPacket loggedOperator()
{
    return PacketBuilder().text("CDOPERADOR", 20).text("NMOPERADOR", 60).row({CDOPERADOR, NMOPERADOR}).packet();
}

} // namespace

// Every packet is built anew on each call. now feeds deskOpening and businessDate, and desk feeds
// fiscalPrinters and deskOpening. serviceProducts is called twice: with true for the consumer-type
// file, which has no rows, and with false for the service file.
QList<CadastreFile> cadastreFiles(const QDateTime &now, const QString &desk)
{
    return {
        {"ConfTipoRece.cds", receiptTypes()},   {"AliqImpFis.cds", printerRates()},
        {"Cad_Cliente.cds", clients()},         {"EcfCaixa.cds", fiscalPrinters(desk)},
        {"Garcom.cds", waiters()},              {"Operador.cds", operators()},
        {"Produtos.cds", productCopy()},        {"ProdutoCombinado.cds", combinedParts()},
        {"MaxGrupo.cds", groupPages()},         {"MaxProduto.cds", productPages()},
        {"ProdLoja.cds", productionPorts()},    {"AliqSistema.cds", taxCache()},
        {"MenuCombinado.cds", combinedMenus()}, {"ConfigProd.cds", configProducts()},
        {"ConfigGrupo.cds", configGroups()},    {"AberturaCaixa.cds", deskOpening(now, desk)},
        {"ProdServtCon.cds", serviceProducts(true)}, {"ProdrServ.cds", serviceProducts(false)},
        {"FamSaldoFili.cds", balanceFamilies()}, {"DataMovimento.cds", businessDate(now)},
        {"FiliOper.cds", branchOperators()},    {"ProdAmbiente.cds", productRooms()},
        {"MesaSala.cds", tables()},             {"ControleAcess.cds", loggedOperator()},
    };
}

} // namespace DemoSite
