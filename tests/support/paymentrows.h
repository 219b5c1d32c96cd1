#pragma once

#include <runtime/clientdataset.h>

#include <QString>

// What a payment screen stand-in books into the sale's cdsMovCaixa: one cash row ("E") of the
// value it was paid.
namespace PaymentRows {

// A cash row after the rows the settlement booked before the screen (a debit, a credit).
inline void appendCash(ClientDataSet &payments, double value)
{
    payments.Append();
    payments.FieldByName("IDTIPOMOVIVE").SetAsString("E");
    payments.FieldByName("VRMOVIVEND").SetAsFloat(value);
    payments.Post();
}

// The screen's only row: whatever the dataset held goes, and the row names the client.
inline void payAllInCash(ClientDataSet &payments, double value, const QString &client = QStringLiteral("000001"))
{
    payments.Close();
    payments.CreateDataSet();
    payments.Append();
    payments.FieldByName("CDCLIENTE").SetAsString(client);
    payments.FieldByName("IDTIPOMOVIVE").SetAsString("E");
    payments.FieldByName("VRMOVIVEND").SetAsFloat(value);
    payments.Post();
}

} // namespace PaymentRows
