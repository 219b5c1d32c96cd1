/*
 * Builds a searchable snapshot of a dataset's visible fields and lets a scripted answer or the
 * operator pick one of its records, then moves the dataset onto that record. searchRows copies
 * each record's display texts and bookmark into SearchRows, keeping texts and bookmarks index for
 * index. SearchDialog shows the rows that match a filter, and each cell carries the snapshot index
 * of its row. Pesquisa picks a row in one of three ways: from a scripted Search answer, as a
 * cancel when unattended with no answer, or through the dialog. It then moves the dataset by that
 * row's bookmark.
 */
#include "dialogs.h"

#include <host/ground/hostlog.h>
#include <host/ground/scriptedanswers.h>

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace Dialogs {

// Returns snapshot indices in ascending order whose texts, in any column, contain the trimmed
// filter, ignoring case; a blank or all-space filter returns every row. For example, filter " ana
// " keeps a row holding "Mariana".
QList<int> SearchRows::matching(const QString &filter) const
{
    QList<int> rows;
    const QString wanted = filter.trimmed();
    for (int row = 0; row < texts.size(); ++row) {
        if (wanted.isEmpty()
            || std::any_of(texts[row].cbegin(), texts[row].cend(),
                           [&](const QString &text) { return text.contains(wanted, Qt::CaseInsensitive); }))
            rows.append(row);
    }
    return rows;
}

// An exact match (trimmed, ignoring case) in any column wins before a partial one, so with rows
// "Mariana" then "Ana", value "ana" picks row 1, while "ari" falls back to matching() and picks
// row 0; blank or unmatched gives -1.
int SearchRows::choose(const QString &value) const
{
    const QString wanted = value.trimmed();
    if (wanted.isEmpty())
        return -1;
    for (int row = 0; row < texts.size(); ++row) {
        for (const QString &text : texts[row]) {
            if (text.trimmed().compare(wanted, Qt::CaseInsensitive) == 0)
                return row;
        }
    }
    const QList<int> partial = matching(wanted);
    return partial.isEmpty() ? -1 : partial.first();
}

// An inactive dataset gives an empty snapshot, so the dialog is empty and no choice can succeed.
SearchRows searchRows(ClientDataSet &dataset)
{
    SearchRows rows;
    if (!dataset.Active())
        return rows;
    QList<int> shown;
    for (int i = 0; i < dataset.FieldCount(); ++i) {
        const Field field = dataset.Fields(i);
        if (field.Visible()) {
            shown.append(i);
            // A field with an empty DisplayLabel is headed by its FieldName instead.
            rows.headers.append(field.DisplayLabel().isEmpty() ? field.FieldName() : field.DisplayLabel());
        }
    }
    // Walking the records moves the cursor, so the starting position is saved and restored
    // afterwards; a null start bookmark leaves the cursor at Eof.
    const Bookmark start = dataset.GetBookmark();
    for (dataset.First(); !dataset.Eof(); dataset.Next()) {
        QStringList texts;
        for (int i : shown)
            texts.append(dataset.Fields(i).DisplayText());
        rows.texts.append(texts);
        // Appended in the same step as the texts, so index i of texts and bookmarks always names
        // the same record.
        rows.bookmarks.append(dataset.GetBookmark());
    }
    if (!start.isNull())
        dataset.GotoBookmark(start);
    return rows;
}

SearchDialog::SearchDialog(const SearchRows &rows, QWidget *parent)
    : QDialog(parent), m_rows(rows)
{
    setObjectName(QStringLiteral("frmPesquisa"));
    setWindowTitle(QStringLiteral("Pesquisa"));
    resize(640, 480);
    auto *layout = new QVBoxLayout(this);
    auto *filter = new QLineEdit(this);
    filter->setObjectName(QStringLiteral("edtFiltro"));
    filter->setPlaceholderText(QStringLiteral("Digite para filtrar"));
    layout->addWidget(filter);
    m_grid = new QTableWidget(this);
    m_grid->setObjectName(QStringLiteral("grdPesquisa"));
    m_grid->setColumnCount(int(rows.headers.size()));
    m_grid->setHorizontalHeaderLabels(rows.headers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(m_grid);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOK"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancela"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancela"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, &QDialog::accept);
    // Every keystroke rebuilds the grid from the full snapshot, so deleting characters brings rows
    // back.
    connect(filter, &QLineEdit::textChanged, this, &SearchDialog::refill);
    connect(filter, &QLineEdit::returnPressed, this, &QDialog::accept);
    // The first fill shows every row with row 0 selected, so OK or Enter right away picks the
    // first record.
    refill(QString());
}

// setRowCount trims or grows the grid to the matching count, and each new item stores the snapshot
// index in UserRole, so chosenRow maps a filtered grid row back to its record.
void SearchDialog::refill(const QString &filter)
{
    const QList<int> rows = m_rows.matching(filter);
    m_grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        const QStringList &texts = m_rows.texts[rows[r]];
        for (int c = 0; c < texts.size(); ++c) {
            auto *item = new QTableWidgetItem(texts[c]);
            item->setData(Qt::UserRole, rows[r]);
            m_grid->setItem(r, c, item);
        }
    }
    if (!rows.isEmpty())
        m_grid->selectRow(0);
}

// Gives -1 when nothing is current, when there are no visible columns, or when the first cell is
// empty; otherwise it gives the snapshot index stored in the first cell.
int SearchDialog::chosenRow() const
{
    const int current = m_grid->currentRow();
    if (current < 0 || m_grid->columnCount() == 0 || !m_grid->item(current, 0))
        return -1;
    return m_grid->item(current, 0)->data(Qt::UserRole).toInt();
}

bool Pesquisa(const SearchRequest &, ClientDataSet &dataset)
{
    const SearchRows rows = searchRows(dataset);
    int chosen = -1;
    if (const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::Search)) {
        // A scripted cancel counts as no choice; otherwise the value goes through choose(), whose
        // exact-then-partial rule decides the row.
        chosen = scripted->cancel ? -1 : rows.choose(scripted->value);
        HostLog::write(QStringLiteral("pesquisa em %1: \"%2\" -> %3")
                           .arg(dataset.Name(), scripted->value,
                                chosen < 0 ? QStringLiteral("nenhuma linha") : rows.texts[chosen].join(QStringLiteral(" | "))));
    } else if (ScriptedAnswers::unattended()) {
        HostLog::write(QStringLiteral("pesquisa em %1 sem resposta no roteiro: cancelada").arg(dataset.Name()));
    } else {
        SearchDialog dialog(rows);
        if (dialog.exec() == QDialog::Accepted)
            chosen = dialog.chosenRow();
    }
    if (chosen < 0)
        return false;
    // Gives false on any cancel or empty choice; otherwise it returns whether the dataset could
    // move to the chosen record's bookmark.
    return dataset.GotoBookmark(rows.bookmarks[chosen]);
}

} // namespace Dialogs
