#pragma once

#include <QDateTime>
#include <QString>

// What the simulated authorities hold, as the real ones do: each NFC-e the authority authorised
// and each CF-e the SAT issued, with its state, in "Dados/Autoridade/documentos.txt" (one line
// an event: "KIND;KEY;NUMBER;SERIES;SESSION;STATE;MOMENT", the last line of a key is its state).
// The till asks it whether a document exists (an NFC-e by its access key, else by its number and
// series; a CF-e by the session of the sale it was asked for, as the SAT's session query). This
// is the partners' bottom: the authorities record here what they issue, the filing what they
// cancel, and whether they grant a cancellation is decided above both (documentcancel.h).
//
// "Dados/Autoridade/segura-documento.txt", made by a test only, holds the authority right after
// it issued a document (the document kept, the till waiting for the answer) until the file is
// removed, at most two minutes: its text names which ("NFCE" or "SAT", empty for both). A crash
// test kills the till there, between the document and the sale's own record of it.
namespace DocumentLedger {

struct Document
{
    bool found = false;
    QString kind;    // "NFCE" or "CFE"
    QString key;     // 44 digits
    QString number;  // the NFC-e number, the CF-e's six digits
    QString series;  // the NFC-e series, the SAT's serial
    QString session; // the CF-e's sale: branch, desk and sale key joined by "-"
    QString state;   // "AUTORIZADA" (NFC-e), "EMITIDO" (CF-e), "CANCELADA"
    QDateTime issuedAt;

    bool standing() const { return found && state != QLatin1String("CANCELADA"); }
};

QString file();

// The session a CF-e of a stored sale is asked under.
QString satSession(const QString &cdFilial, const QString &cdCaixa, const QString &saleKey);

// Records a document the authority issued, synced to the disk before the call returns; false
// when it could not be recorded (the authority then does not answer it as issued).
bool issued(const Document &document);
Document findNfce(const QString &key, const QString &number, const QString &series);
Document findCfe(const QString &session);
// Any document by its access key (with or without the "CFe" of a CF-e's query key).
Document findByKey(const QString &key);
// Records a cancellation the authority granted (CancellationFiling files it with its document),
// synced to the disk; false when it could not be recorded.
bool cancelled(const QString &kind, const QString &key);

// Holds the authority named "NFCE" or "SAT" after it issued `what`, when the site's hold file
// asks for it (see above).
void holdAfterIssue(const QString &authority, const QString &what);
// Holds it just before the log line that tells `what` issued (in contingency or authorised),
// the document recorded and kept, when the hold file asks for it with "ANTES" after the name:
// a till killed there stops at the instant that line is written.
void holdBeforeTelling(const QString &authority, const QString &what);
// The same, asked with "PEDIDO": as the request arrives, before anything is issued.
void holdAtRequest(const QString &authority, const QString &what);

} // namespace DocumentLedger
