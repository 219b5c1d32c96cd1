#pragma once

#include <QString>

class SaleContext;
struct AddProdutoArgs;

// AddProduto in its two parts, for a line sold on the fiscal printer first: its checks are
// taken before the printer is told of the item, so a line they refuse is never on the receipt.
namespace NewLine {

// What the checks found for the line: the store whose production printer prints it, and its
// number.
struct Checked
{
    QString printStore;
    QString number;
};

// The checks of a new line that can refuse it, with nothing of the sale changed yet: where the
// line prints (a failed print-location lookup is shown and refuses it) and a number for it (a
// 1000th line is refused). A refusal ends in EAbort.
Checked check(SaleContext &context, const QString &CDPRODUTO);

// Appends and posts the line whose checks passed. A failure before the post leaves no line and
// the line counter as it was.
void add(SaleContext &context, const AddProdutoArgs &Line, const Checked &checked);

} // namespace NewLine
