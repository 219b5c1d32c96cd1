#pragma once

#include <QDateTime>
#include <QString>

// A cancellation the simulated authority or SAT granted, filed as it answers it: its line in
// the authorities' ledger first (documentledger.h), then its document kept in the till's folder
// of the day, beside the documents it cancels, where an accountant given the folder finds it.
// The receipt cancellation (F7), the save that could not store its authorised NFC-e and the
// start-up's cancellations all file theirs here, so each leaves the same paper behind.
namespace CancellationFiling {

struct Filed
{
    bool ok = false;
    QString number;   // the SAT's cancellation CF-e number; empty for an NFC-e
    QString key;      // the cancellation CF-e's own key (44 digits); empty for an NFC-e
    QString protocol; // what the sale keeps of it: "CFe" + the cancellation CF-e's key, or the
                      // NFC-e cancellation event's protocol
    QString xml;      // the cancellation's document, as kept
    QDateTime at;
    QString failure;  // why nothing was filed, or (filed) why the till's copy was not kept
};

// The SAT's cancellation of the CF-e `cfeKey` (with or without its "CFe"), whose total is
// `total` ("22.90"): a CF-e of its own, kept as "CFeCanc<its key>.xml" in `folder`.
Filed fileCfe(const QString &cfeKey, const QString &total, const QString &folder);

// The authority's cancellation event of the NFC-e `number` with access key `nfceKey`, kept as
// "NFCeCanc<key>.xml" (the number when the key is unknown) in `folder`.
Filed fileNfce(const QString &nfceKey, const QString &number, const QString &folder);

} // namespace CancellationFiling
