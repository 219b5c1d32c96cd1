#pragma once

#include <vendacons_export.h>

#include <QString>

// Texts measured as the bases measure them: in characters (Unicode code points), the count
// PostgreSQL's VARCHAR(n) keeps, not in the UTF-16 units a QString holds. An emoji is one
// character and two units; a text cut by units can split it, and each base stores the broken
// half differently. Combining marks count as characters of their own, as the bases count them.
namespace Characters VENDACONS_EXPORT {

// How many characters `text` holds; a half of a pair standing alone counts as one.
qsizetype count(const QString &text);

// The first `width` characters of `text`, never cut inside a pair; a width of 0 or less means
// no limit and keeps the text whole.
QString cut(const QString &text, qsizetype width);

// `text` without halves of pairs standing alone (what a cut inside a character leaves), which
// no base stores as it was given.
QString withoutBrokenHalves(const QString &text);

} // namespace Characters
