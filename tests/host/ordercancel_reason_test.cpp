// The reason typed in the host's order-cancellation dialog: a NUL in it (pasted) is no text a
// base keeps, so the dialog says so in words and stays open; corrected, the line is cancelled
// with the corrected reason.
#include <host/dialogs/ordercancel.h>
#include <host/ground/scriptedanswers.h>

#include <runtime/clientdataset.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Starts from an empty queue of scripted answers with unattended mode off, so nothing queued by
// another test answers this dialog and only the timer below drives it.
TEST(OrderCancelReason, ANulInTheTypedReasonIsToldInWordsAndTheDialogStaysOpen)
{
    ScriptedAnswers::clear();
    ScriptedAnswers::setUnattended(false);
    // Builds the three datasets the dialog works on: one item line to cancel, an empty table that
    // receives cancelled lines, and an empty family-balance table.
    ClientDataSet items{QStringLiteral("cdsItems")};
    for (const char *name : {"NRSEQ", "CDPRODUTO", "NMPRODUTO", "QTPRODCOMVEN"})
        items.FieldDefs().Add(QString::fromLatin1(name), FieldType::String, 20);
    items.FieldDefs().Add(QStringLiteral("VRPRECCOMVEN"), FieldType::Currency, 0);
    items.CreateDataSet();
    items.Append();
    items.FieldByName(QStringLiteral("NRSEQ")).SetAsString(QStringLiteral("001"));
    items.FieldByName(QStringLiteral("CDPRODUTO")).SetAsString(QStringLiteral("01001"));
    items.FieldByName(QStringLiteral("QTPRODCOMVEN")).SetAsString(QStringLiteral("1"));
    items.FieldByName(QStringLiteral("VRPRECCOMVEN")).SetAsFloat(22.90);
    // The post must succeed so the dialog's list holds exactly one line at index 0, which is the
    // line the timer selects.
    ASSERT_TRUE(items.Post());
    ClientDataSet cancelled{QStringLiteral("cdsItensCancelados")};
    for (const char *name : {"NRSEQ", "CDPRODUTO", "DSOBSCANITE", "CDSUPERVISOR"})
        cancelled.FieldDefs().Add(QString::fromLatin1(name), FieldType::String, 100);
    cancelled.CreateDataSet();
    ClientDataSet families{QStringLiteral("cdsFamiliaSaldo")};
    families.FieldDefs().Add(QStringLiteral("CDFAMILISALD"), FieldType::String, 3);
    families.CreateDataSet();

    QString told;
    bool stayedOpen = false;
    // A zero-delay timer fires only once an event loop runs. CancelaPedido shows its dialog
    // modally, so by then the dialog is the active modal widget.
    QTimer::singleShot(0, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        // An ASSERT inside the lambda only returns from the lambda. That leaves told empty and
        // stayedOpen false, so the checks after CancelaPedido fail instead.
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QListWidget *>(QStringLiteral("lstItens"))->item(0)->setSelected(true);
        auto *reason = dialog->findChild<QLineEdit *>(QStringLiteral("edtMotivo"));
        QAbstractButton *ok = dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
        // QChar(0) puts a NUL in the middle of the reason, so the first OK click must be refused.
        reason->setText(QStringLiteral("Cliente ") + QChar(0) + QStringLiteral("desistiu"));
        ok->click();
        const QLabel *message = dialog->findChild<QLabel *>(QStringLiteral("lblMensagem"));
        told = message ? message->text() : QString();
        // Open means still visible and not accepted. If the first click had closed the dialog, the
        // corrected retry is skipped and the test fails on stayedOpen.
        stayedOpen = dialog->isVisible() && dialog->result() != QDialog::Accepted;
        if (!stayedOpen)
            return;
        reason->setText(QStringLiteral("Cliente desistiu"));
        ok->click();
    });
    OrderCancelRequest request;
    request.modoVenda = QStringLiteral("B");
    OrderCancelDatasets sets{items, cancelled, families};
    OrderCancel::CancelaPedido(request, sets, nullptr);

    EXPECT_EQ(told, QStringLiteral("O motivo do cancelamento contém um caractere inválido; corrija-o."));
    EXPECT_TRUE(stayedOpen);
    // Exactly one cancelled row shows that the refused click wrote nothing and the corrected click
    // wrote once.
    ASSERT_EQ(cancelled.RecordCount(), 1);
    cancelled.First();
    EXPECT_EQ(cancelled.FieldByName(QStringLiteral("DSOBSCANITE")).AsString(), QStringLiteral("Cliente desistiu"));
    // The cancelled line leaves cdsItems, so the item set ends empty.
    EXPECT_TRUE(items.IsEmpty());
}

} // namespace
