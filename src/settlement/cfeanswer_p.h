#pragma once

// What the till reads of the SAT's answer to a CF-e it accepted, on every road that transmits
// one. Private to the settlement subsystem.

#include <outside/pkg_hrk0000_common.h>

#include <QString>

// The CF-e the answer names: its number and the SAT's serial, from the document the answer
// carries, else from its access key, which holds both in fixed places. Both empty when neither
// can be read: the CF-e stands, but the till does not know it by number.
struct CfeOfAnswer
{
    QString number;
    QString serial;
    bool fromKey = false; // the document did not say, the key did

    bool read() const { return !number.isEmpty() && !serial.isEmpty(); }
};

CfeOfAnswer cfeOfAnswer(const NameValueList &answer);

// The QR-code text of the CF-e: the answer's key, time stamp, total, buyer and signature.
QString cfeQrCodeText(const NameValueList &answer);
