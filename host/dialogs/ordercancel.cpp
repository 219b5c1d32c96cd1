/*
 * Lets the operator cancel lines of the open sale, chosen either from a queued scripted answer or
 * from a dialog that lists the items. CancelaPedido decides where the choice comes from, and
 * cancelLines then works through the chosen NRSEQ values. Each line it finds is copied into the
 * cancelled-lines dataset with the reason, its value is taken off its balance family, its tab
 * surcharge is added up, and the line is deleted from the items. On a counter sale with a receipt
 * open, the printer must cancel the item first.
 */
#include "ordercancel.h"

#include <host/devices/fiscalprinter.h>
#include <host/ground/hostlog.h>
#include <host/ground/scriptedanswers.h>

#include <runtime/clientdataset.h>
#include <runtime/money.h>
#include <runtime/ptbr.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace OrderCancel {

namespace {

// Only a request whose modoVenda equals this value can send item cancellations to the fiscal
// printer.
const QString counterMode = QStringLiteral("B");

// A column missing from the dataset reads as an empty string here and as 0.0 in number(), so
// absent fields never stop a cancellation.
QString text(const ClientDataSet &dataset, const char *field)
{
    const Field f = dataset.FindField(QString::fromLatin1(field));
    return f.IsValid() ? f.AsString() : QString();
}

double number(const ClientDataSet &dataset, const char *field)
{
    const Field f = dataset.FindField(QString::fromLatin1(field));
    return f.IsValid() ? f.AsFloat() : 0.0;
}

// Line numbers are three digits: "2" names line "002".
QString lineNumber(const QString &typed)
{
    // Worked cases: " 2 " gives "002" and "12" gives "012". "0" and "abc" come back trimmed but
    // unpadded, and "1234" stays "1234" because 3 is only the minimum width.
    bool ok = false;
    const int value = typed.trimmed().toInt(&ok);
    return ok && value > 0 ? QStringLiteral("%1").arg(value, 3, 10, QLatin1Char('0')) : typed.trimmed();
}

// The items of a counter sale whose receipt is open on the printer were sold there one by one,
// in the order of their line numbers.
bool soldOnPrinter(const OrderCancelRequest &request, const FiscalPrinter *printer)
{
    // A null printer means the desk has none, so the line is cancelled only in the datasets.
    return printer && request.modoVenda == counterMode && printer->receiptOpen();
}

// Reads the current record of `items`, so it must run before that record is deleted. It copies
// only the columns both datasets share. Null or absent sources are left empty, and a value that
// cannot be set as-is is retried as text.
void recordCancelled(const ClientDataSet &items, ClientDataSet &cancelled, const QString &reason)
{
    cancelled.Append();
    for (int i = 0; i < cancelled.FieldCount(); ++i) {
        Field target = cancelled.Fields(i);
        const Field source = items.FindField(target.FieldName());
        if (source.IsValid() && !source.IsNull() && !target.SetValue(source.Value()))
            target.SetAsString(source.AsString());
    }
    cancelled.FieldByName(QStringLiteral("DSOBSCANITE")).SetAsString(reason);
    // The line's own CDOPERADOR is recorded as the supervisor of the cancellation.
    cancelled.FieldByName(QStringLiteral("CDSUPERVISOR")).SetAsString(text(items, "CDOPERADOR"));
    cancelled.Post();
}

// What the line took from its balance family comes back, as the sale counted it.
void giveBackFamily(const ClientDataSet &items, ClientDataSet &families)
{
    const QString family = text(items, "CDFAMILISALD");
    // Nothing is given back when the line has no family, the families dataset is closed, or the
    // family is not found. Locate also moves the families cursor onto the row that is edited
    // below.
    if (family.trimmed().isEmpty() || !families.Active()
        || !families.Locate(QStringLiteral("CDFAMILISALD"), family))
        return;
    const double quantity = PtBr::StrToFloat(text(items, "QTPRODCOMVEN"));
    // Each money part is truncated to cents before it is combined. Price 10.005 becomes 10.00, and
    // times quantity 3 gives 30.00. Discount 1.009 becomes 1.00 and surcharge 0.50 is added, so
    // 29.50 comes off the family's balance.
    const double value = Money::Trunc2(Money::Trunc2(number(items, "VRPRECCOMVEN")) * quantity)
                         - Money::Trunc2(number(items, "VRDESCCOMVEN")) + Money::Trunc2(number(items, "VRACRCOMVEN"));
    const double left = number(families, "VRSALDCONFAM") - value;
    families.Edit();
    families.FieldByName(QStringLiteral("VRSALDCONFAM")).SetAsFloat(left);
    families.Post();
    // A balance of 29.50 less 29.50 rounds to 0.00, so the family row is deleted rather than kept
    // at zero or below.
    if (Money::RoundDec(left, 2) <= 0.0)
        families.Delete();
}

QWidget *activeParent()
{
    return QApplication::activeWindow();
}

// The interactive form: the sale's lines (several may be chosen) and the reason.
std::optional<Choice> askChoice(ClientDataSet &items)
{
    // The parent may be null when no window is active.
    QDialog dialog(activeParent());
    dialog.setObjectName(QStringLiteral("frmCancelaPedido"));
    dialog.setWindowTitle(QStringLiteral("Cancelamento de itens"));
    auto *layout = new QVBoxLayout(&dialog);
    auto *list = new QListWidget(&dialog);
    list->setObjectName(QStringLiteral("lstItens"));
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // This loop leaves the items cursor at Eof. That is harmless because cancelLines finds each
    // line again with Locate.
    for (items.First(); !items.Eof(); items.Next()) {
        auto *row = new QListWidgetItem(QStringLiteral("%1  %2  %3 x %4")
                                            .arg(text(items, "NRSEQ"), text(items, "NMPRODUTO"),
                                                 text(items, "QTPRODCOMVEN"),
                                                 PtBr::FormatFloat(QStringLiteral("0.00"), number(items, "VRPRECCOMVEN"))),
                                        list);
        // The stored NRSEQ is the raw field text, with no padding from lineNumber.
        row->setData(Qt::UserRole, text(items, "NRSEQ"));
    }
    auto *reason = new QLineEdit(defaultReason(), &dialog);
    reason->setObjectName(QStringLiteral("edtMotivo"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    layout->addWidget(new QLabel(QStringLiteral("Itens a cancelar"), &dialog));
    layout->addWidget(list);
    layout->addWidget(new QLabel(QStringLiteral("Motivo"), &dialog));
    layout->addWidget(reason);
    auto *message = new QLabel(&dialog);
    message->setObjectName(QStringLiteral("lblMensagem"));
    message->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(message);
    layout->addWidget(buttons);
    // OK closes the dialog only when reasonProblem finds nothing wrong; otherwise the message
    // stays shown and the operator can correct the reason.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, [&dialog, reason, message] {
        const QString problem = reasonProblem(reason->text());
        if (!problem.isEmpty()) {
            message->setText(problem);
            return;
        }
        dialog.accept();
    });
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    // Cancelling, or confirming with no line selected, cancels nothing.
    if (dialog.exec() != QDialog::Accepted || list->selectedItems().isEmpty())
        return std::nullopt;
    Choice choice{{}, reason->text().trimmed().isEmpty() ? defaultReason() : reason->text().trimmed()};
    for (const QListWidgetItem *row : list->selectedItems())
        choice.lines.append(row->data(Qt::UserRole).toString());
    return choice;
}

} // namespace

QString defaultReason()
{
    return QStringLiteral("Cancelado pelo operador");
}

QString reasonProblem(const QString &typed)
{
    // No base keeps a NUL: the give-up written with it would be refused, so the cashier corrects
    // the reason while the dialog is still open.
    if (typed.contains(QChar(0)))
        return QStringLiteral("O motivo do cancelamento contém um caractere inválido; corrija-o.");
    return QString();
}

std::optional<Choice> choiceOf(const QString &scripted)
{
    // "002;3 Cliente desistiu" yields the lines "002" and "003" and the reason "Cliente desistiu".
    // ";;" yields no line, so the answer is empty.
    const QString trimmed = scripted.trimmed();
    const QString numbers = trimmed.section(QLatin1Char(' '), 0, 0);
    Choice choice{{}, trimmed.section(QLatin1Char(' '), 1).trimmed()};
    for (const QString &line : numbers.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        choice.lines.append(lineNumber(line));
    if (choice.lines.isEmpty())
        return std::nullopt;
    if (choice.reason.isEmpty())
        choice.reason = defaultReason();
    return choice;
}

OrderCancelAnswer cancelLines(const Choice &choice, const OrderCancelRequest &request, OrderCancelDatasets &datasets,
                              FiscalPrinter *printer)
{
    ClientDataSet &items = datasets.cdsItems;
    ClientDataSet &cancelled = datasets.cdsItensCancelados;
    // Creates the dataset from its defined fields when it is not open.
    if (!cancelled.Active())
        cancelled.CreateDataSet();
    // The count taken before the loop marks where the newly added rows begin, for the cursor set
    // at the end.
    const int before = cancelled.RecordCount();
    double surcharge = 0;
    for (const QString &line : choice.lines) {
        // A line that is missing, or any line when the items are closed, is logged and skipped;
        // the remaining lines are still tried.
        if (!items.Active() || !items.Locate(QStringLiteral("NRSEQ"), line)) {
            HostLog::write(QStringLiteral("cancelamento de item: a linha %1 não está na venda").arg(line));
            continue;
        }
        // The printer has told the operator why; the line stays, as it stays on the receipt.
        if (soldOnPrinter(request, printer) && !printer->cancelItem(line.toInt()).isEmpty()) {
            HostLog::write(QStringLiteral("cancelamento de item: a impressora recusou a linha %1, que fica na venda").arg(line));
            continue;
        }
        // These three calls read the current items record, so items.Delete must come last.
        recordCancelled(items, cancelled, choice.reason);
        giveBackFamily(items, datasets.cdsFamiliaSaldo);
        surcharge += number(items, "VRACRCOMANDA");
        HostLog::write(QStringLiteral("cancelamento de item: linha %1 (%2) cancelada: %3")
                           .arg(line, text(items, "CDPRODUTO"), choice.reason));
        items.Delete();
    }
    if (cancelled.RecordCount() > before)
        cancelled.SetRecNo(before + 1);
    return OrderCancelAnswer{Money::RoundDec(surcharge, 2)};
}

OrderCancelAnswer CancelaPedido(const OrderCancelRequest &request, OrderCancelDatasets &datasets, FiscalPrinter *printer)
{
    std::optional<Choice> choice;
    // A scripted answer is used whenever one is queued, even on an attended desk. A scripted
    // "cancel" leaves the sale unchanged.
    if (const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::CancelItem)) {
        HostLog::write(QStringLiteral("cancelamento de item: %1").arg(scripted->cancel ? QStringLiteral("deixado") : scripted->value));
        if (!scripted->cancel)
            choice = choiceOf(scripted->value);
    } else if (ScriptedAnswers::unattended()) {
        HostLog::write(QStringLiteral("cancelamento de item sem resposta no roteiro: nada cancelado"));
    } else {
        choice = askChoice(datasets.cdsItems);
    }
    // With no choice, the answer is default-constructed and no dataset is touched.
    if (!choice)
        return {};
    return cancelLines(*choice, request, datasets, printer);
}

} // namespace OrderCancel
