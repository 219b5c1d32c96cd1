#pragma once

#include <QString>
#include <QStringList>

namespace Qub_movrela {

// ":NAME" placeholders become "?" in order (or, `numbered`, "$1", "$2", ... as the PostgreSQL
// server numbers them), so every occurrence of a name is bound, whatever the driver does with
// repeated names. Quoted text, comments and "::" casts are left alone. `names` gets each
// placeholder's name, in order.
QString toPositional(const QString &sql, QStringList *names, bool numbered = false);

} // namespace Qub_movrela
