/*
 * Provides two item dialogs for a sale, each answered by a scripted answer, by a cancel when
 * unattended with no answer, or by the operator. For combined products, a checklist of the parts
 * dataset's rows (or a scripted "code*qty;..." list) becomes a list of choices. answerFor checks
 * those choices against the parts and menu-limit datasets and fills a packet laid out by
 * chosenPacket. For a smart promotion, the promotion's product groups are read from the database
 * and one product is taken per group. Each chosen product is priced through PriceFunction, and the
 * component rows laid out by componentPacket are written into cdsItPromoCombAux. Both paths move
 * the cursors of the datasets they are given through Locate, First and Next.
 */
#include "itemdialogs.h"

#include <host/ground/hostdatabase.h>
#include <host/ground/hostlog.h>
#include <host/site/pricefunction.h>
#include <host/ground/scriptedanswers.h>

#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/datapacket.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace ItemDialogs {

namespace {

QWidget *activeParent()
{
    // May be null when no window is active, which makes the dialogs top-level.
    return QApplication::activeWindow();
}

// A missing field reads as an empty string rather than failing, so packet rows can be built from
// datasets that lack some columns.
QString text(const ClientDataSet &dataset, const char *field)
{
    const Field f = dataset.FindField(QString::fromLatin1(field));
    return f.IsValid() ? f.AsString() : QString();
}

double number(const ClientDataSet &dataset, const char *field)
{
    // A missing field reads as 0.0, which for VRPRECO becomes a zero price.
    const Field f = dataset.FindField(QString::fromLatin1(field));
    return f.IsValid() ? f.AsFloat() : 0.0;
}

// ---- combined products ---------------------------------------------------------------------

struct Choice
{
    QString code;
    // Stays 1 when a scripted item has no "*quantity" part and for every part checked in the
    // dialog.
    double quantity = 1;
};

// The 13 columns, in this order, must match the 13 values answerFor appends per choice; the last
// four are always left empty.
DataPacket chosenPacket()
{
    DataPacket packet;
    auto add = [&packet](const char *name, FieldType type, int size) {
        packet.fields.append(FieldDef{QString::fromLatin1(name), type, size});
    };
    add("CDPRODUTO", FieldType::String, 10);
    add("NMPRODUTO", FieldType::String, 50);
    add("CDARVPROD", FieldType::String, 20);
    add("VRQUANT", FieldType::Double, 0);
    add("VRPRECO", FieldType::Double, 0);
    add("VRCOMISVENDE", FieldType::Double, 0);
    add("IDPESAPROD", FieldType::String, 1);
    add("CDFAMILISALD", FieldType::String, 3);
    add("SGUNIDADE", FieldType::String, 10);
    add("CDBARPRODUTO", FieldType::String, 30);
    add("CDPRODINTE", FieldType::String, 20);
    add("IDTIPOPROD", FieldType::String, 1);
    add("NRSEQPRODCOM", FieldType::String, 3);
    return packet;
}

// The chosen parts as the dialog answers them, within the menus' limits.
CombinedProductAnswer answerFor(const QList<Choice> &choices, ClientDataSet &parts, ClientDataSet &menus)
{
    // Stops at the first bad choice with failure set; rows of earlier choices stay in chosen, so
    // callers must check failure before using them.
    CombinedProductAnswer answer;
    answer.chosen = chosenPacket();
    QHash<QString, int> perMenu;
    for (const Choice &choice : choices) {
        if (choice.quantity <= 0) {
            answer.failure = QStringLiteral("Quantidade do produto %1 deve ser maior que zero.").arg(choice.code);
            return answer;
        }
        // Locate also moves the parts cursor onto the chosen part, which is what the later text()
        // and number() reads of parts depend on.
        if (!parts.Active() || !parts.Locate(QStringLiteral("CDPRODUTO"), choice.code)) {
            answer.failure = QStringLiteral("Produto %1 não faz parte dos produtos combinados.").arg(choice.code);
            return answer;
        }
        const QString menu = text(parts, "NRBUTTON");
        // Counts every choice of a menu, repeats included, even when the menu is not in menus; the
        // limit applies only when the menu is found and NRLIMPRODCOM is above 0. With a limit of
        // 2, the third choice from that menu fails.
        ++perMenu[menu];
        if (menus.Active() && menus.Locate(QStringLiteral("NRBUTTON"), menu)) {
            const int limit = text(menus, "NRLIMPRODCOM").toInt();
            if (limit > 0 && perMenu.value(menu) > limit) {
                answer.failure = QStringLiteral("O menu %1 permite no máximo %2 produto(s).")
                                     .arg(text(menus, "DSBUTTON"))
                                     .arg(limit);
                return answer;
            }
        }
        answer.chosen.rows.append({choice.code, text(parts, "NMPRODUTO"), text(parts, "CDARVPROD"), choice.quantity,
                                   number(parts, "VRPRECO"), number(parts, "VRCOMISVENDE"), text(parts, "IDPESAPROD"),
                                   text(parts, "CDFAMILISALD"), text(parts, "SGUNIDADE"), QString(), QString(),
                                   QString(), QString()});
    }
    return answer;
}

// "A*2; B;;" gives A with quantity 2 and B with quantity 1, since empty items are skipped. A
// quantity that parses to zero or less is left for answerFor to reject.
QList<Choice> parseChoices(const QString &value)
{
    QList<Choice> choices;
    for (const QString &item : value.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(QLatin1Char('*'));
        Choice choice{parts.value(0).trimmed()};
        if (parts.size() > 1)
            choice.quantity = PtBr::StrToFloat(parts.value(1).trimmed());
        choices.append(choice);
    }
    return choices;
}

// The parts of every menu, one checkable line each; a part checked is chosen once.
QList<Choice> askParts(ClientDataSet &parts, ClientDataSet &menus, bool &accepted)
{
    QDialog dialog(activeParent());
    dialog.setObjectName(QStringLiteral("frmProdCombinado"));
    dialog.setWindowTitle(QStringLiteral("Produtos combinados"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstPartes"));
    // Each line is labelled with the menu's DSBUTTON when menus has that NRBUTTON, else with the
    // raw NRBUTTON; UserRole keeps the product code that becomes the choice.
    if (parts.Active()) {
        for (parts.First(); !parts.Eof(); parts.Next()) {
            QString menu = text(parts, "NRBUTTON");
            if (menus.Active() && menus.Locate(QStringLiteral("NRBUTTON"), menu))
                menu = text(menus, "DSBUTTON");
            auto *line = new QListWidgetItem(QStringLiteral("%1 - %2 (%3)").arg(menu, text(parts, "NMPRODUTO"),
                                                                              text(parts, "CDPRODUTO")),
                                             list);
            line->setData(Qt::UserRole, text(parts, "CDPRODUTO"));
            line->setFlags(line->flags() | Qt::ItemIsUserCheckable);
            line->setCheckState(Qt::Unchecked);
        }
    }
    layout->addWidget(list);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    accepted = dialog.exec() == QDialog::Accepted;
    QList<Choice> choices;
    // A cancelled dialog yields no choices even if lines were checked; accepted tells the caller
    // which case it is.
    for (int i = 0; accepted && i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            choices.append({list->item(i)->data(Qt::UserRole).toString()});
    return choices;
}

// ---- smart promotion -------------------------------------------------------------------------

struct PromotionGroup
{
    QString code;
    QStringList products;
};

// The query orders rows by group, so consecutive rows with the same CDGRUPROMOC are folded into
// one group: (G1,P1),(G1,P2),(G2,P3) gives G1 with two products and G2 with one. A failed query is
// logged, and its rows are still read.
QList<PromotionGroup> promotionGroups(const QString &promotion)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("itemDialogsGrupos"),
        QStringLiteral("SELECT CDGRUPROMOC, CDPRODUTO FROM GRUPROMOCPROD WHERE CDPRODPROMOCAO = :P_CDPRODPROMOCAO "
                       "ORDER BY CDGRUPROMOC, CDPRODUTO"),
        {{QStringLiteral("P_CDPRODPROMOCAO"), promotion}});
    QList<PromotionGroup> groups;
    if (!rows.ok())
        HostLog::write(QStringLiteral("grupos da promoção %1: %2").arg(promotion, rows.error));
    for (const auto &row : rows.rows) {
        const QString group = row.value(0).toString();
        if (groups.isEmpty() || groups.last().code != group)
            groups.append({group, {}});
        groups.last().products.append(row.value(1).toString());
    }
    return groups;
}

// The till's branch and store, from the site's parameter file.
QString tillParameter(const char *name)
{
    // The parameter file is loaded again on every call, so the price loop reads it twice per
    // group.
    DataPacket parameters;
    CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters);
    return parameters.value(0, QString::fromLatin1(name)).toString();
}

QString productName(const QString &code)
{
    const HostDatabase::Rows rows = HostDatabase::query(
        QStringLiteral("itemDialogsProduto"), QStringLiteral("SELECT NMPRODUTO FROM PRODUTO WHERE CDPRODUTO = :P_CDPRODUTO"),
        {{QStringLiteral("P_CDPRODUTO"), code}});
    // Falls back to the code itself when the query returns no row.
    return rows.rows.isEmpty() ? code : rows.rows.first().value(0).toString();
}

// Lays out 16 string columns of width 60 and then 9 double columns; the promotion rows must list
// their 25 values in exactly this order, so VRUNVENDAEST holds the price and QTPRODVEND the
// quantity.
DataPacket componentPacket()
{
    DataPacket packet;
    for (const char *name : {"CDPRODUTO", "NMPRODUTO", "CDARVPROD", "CDFILIAL", "NRSEQ", "CDGRUPROMOC",
                             "CDPRODVENDA", "CDFAMILISALD", "IDPESAPROD", "SGUNIDADE", "STOBSPEDIDO",
                             "STOBSDIGITADA", "IDIMPGRPROMO", "NRSEQITCANC", "IDDESCCAMP", "CDCAMPPROMO"})
        packet.fields.append(FieldDef{QString::fromLatin1(name), FieldType::String, 60});
    for (const char *name : {"VRUNVENDAEST", "VRPRECOCLIE", "QTTARAPROD", "VRACRESCIMO", "VRDESCONTO", "QTPRODVEND",
                             "VRDESITVENDAEST", "VRACRITVENDAEST", "NRSEQITEMADD"})
        packet.fields.append(FieldDef{QString::fromLatin1(name), FieldType::Double, 0});
    return packet;
}

// Adds one combo per group, in group order, with each product code as item data. The codes are
// returned in that same order even when the dialog is cancelled, so the caller must check
// accepted; an empty group gives an empty code.
QStringList askComponents(const QList<PromotionGroup> &groups, bool &accepted)
{
    QDialog dialog(activeParent());
    dialog.setObjectName(QStringLiteral("frmPromocaoInteligente"));
    dialog.setWindowTitle(QStringLiteral("Promoção"));
    auto *form = new QFormLayout(&dialog);
    QList<QComboBox *> boxes;
    for (const PromotionGroup &group : groups) {
        auto *box = new QComboBox(&dialog);
        for (const QString &product : group.products)
            box->addItem(productName(product), product);
        form->addRow(QStringLiteral("Grupo %1").arg(group.code), box);
        boxes.append(box);
    }
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    form->addRow(buttons);
    accepted = dialog.exec() == QDialog::Accepted;
    QStringList chosen;
    for (QComboBox *box : boxes)
        chosen.append(box->currentData().toString());
    return chosen;
}

} // namespace

CombinedProductAnswer ProdCombinado(const CombinedProductRequest &, ClientDataSet &cdsProdutoCombinado,
                                    ClientDataSet &cdsMenuComb)
{
    if (const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::Combined)) {
        HostLog::write(QStringLiteral("produtos combinados: %1")
                           .arg(scripted->cancel ? QStringLiteral("cancelado") : scripted->value));
        if (scripted->cancel)
            return {};
        // The scripted value is parsed and checked exactly as dialog choices are, so a scripted
        // answer can also come back with failure set.
        return answerFor(parseChoices(scripted->value), cdsProdutoCombinado, cdsMenuComb);
    }
    if (ScriptedAnswers::unattended()) {
        HostLog::write(QStringLiteral("produtos combinados sem resposta no roteiro: cancelado"));
        return {};
    }
    bool accepted = false;
    const QList<Choice> choices = askParts(cdsProdutoCombinado, cdsMenuComb, accepted);
    // A cancelled dialog returns a default answer, the same as a scripted cancel or an unattended
    // run.
    return accepted ? answerFor(choices, cdsProdutoCombinado, cdsMenuComb) : CombinedProductAnswer{};
}

bool CriaPromocaoInteligente(const SmartPromotionRequest &request, SmartPromotionDatasets &datasets)
{
    const QList<PromotionGroup> groups = promotionGroups(request.cdProduto);
    // A promotion without groups fails before anything is asked, so no scripted answer is taken
    // for it.
    if (groups.isEmpty()) {
        HostLog::write(QStringLiteral("promoção %1 sem grupos de produtos").arg(request.cdProduto));
        return false;
    }
    QStringList chosen;
    if (const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::Promotion)) {
        HostLog::write(QStringLiteral("promoção %1: %2")
                           .arg(request.cdProduto, scripted->cancel ? QStringLiteral("cancelada") : scripted->value));
        if (scripted->cancel)
            return false;
        // A scripted value names one product per group, in group order, as in "P1;P3" for groups
        // G1 and G2.
        chosen = scripted->value.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    } else if (ScriptedAnswers::unattended()) {
        HostLog::write(QStringLiteral("promoção sem resposta no roteiro: cancelada"));
        return false;
    } else {
        bool accepted = false;
        chosen = askComponents(groups, accepted);
        if (!accepted)
            return false;
    }
    // Exactly one product per group is needed; extra or missing codes reject the whole promotion.
    if (chosen.size() != groups.size()) {
        HostLog::write(QStringLiteral("promoção %1: escolha um produto de cada grupo").arg(request.cdProduto));
        return false;
    }
    DataPacket components = componentPacket();
    for (int i = 0; i < groups.size(); ++i) {
        const QString product = chosen.at(i).trimmed();
        // Each code must belong to the group at the same position; P3 given for G1 fails even if
        // it is in G2.
        if (!groups.at(i).products.contains(product)) {
            HostLog::write(QStringLiteral("produto %1 fora do grupo %2").arg(product, groups.at(i).code));
            return false;
        }
        PriceRequest price;
        price.cdFilial = tillParameter("CDFILIAL");
        price.cdLoja = tillParameter("CDLOJA");
        price.cdProduto = product;
        price.cdClienteVenda = request.cdClienteVenda;
        price.cdConsumidor = request.cdConsumidor;
        price.modoVenda = request.modoVenda;
        ClientDataSet row{QStringLiteral("cdsPrecoComponente")};
        // The price comes back in the row dataset, and its VRPRECO becomes the component's
        // VRUNVENDAEST.
        const PriceAnswer answer = PriceFunction::ChamaFuncaoGetRetornaPreco(price, row);
        if (!answer.ok) {
            HostLog::write(QStringLiteral("produto %1 da promoção sem preço: %2").arg(product, answer.refusal));
            return false;
        }
        // The 1-based group position is padded to three digits: the first group gets "001" and the
        // twelfth gets "012".
        const QString key = QStringLiteral("%1").arg(i + 1, 3, 10, QLatin1Char('0'));
        components.rows.append({product, productName(product), QString(), price.cdFilial, key, groups.at(i).code,
                                request.cdProduto, QString(), QStringLiteral("N"), QStringLiteral("UN"), QString(),
                                QString(), QStringLiteral("N"), QString(), QStringLiteral("N"), QString(),
                                number(row, "VRPRECO"), 0.0, 0.0, 0.0, 0.0,
                                request.doQuantidade > 0 ? request.doQuantidade : 1.0, 0.0, 0.0, 0.0});
    }
    // Every failure above returns before this point, so cdsItPromoCombAux changes only when every
    // group's product is valid and priced.
    return datasets.cdsItPromoCombAux.SetData(components);
}

} // namespace ItemDialogs
