// The text of a statement as a driver or a server takes it: named placeholders become positional
// ones.
#include "qub_movrela_sql.h"

namespace Qub_movrela {

namespace {

bool isNameStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Index just past a quoted run that starts at `i` (quote char doubled inside to escape it).
qsizetype skipQuoted(const QString &sql, qsizetype i)
{
    const QChar quote = sql.at(i);
    for (++i; i < sql.size(); ++i) {
        if (sql.at(i) != quote)
            continue;
        if (i + 1 < sql.size() && sql.at(i + 1) == quote)
            ++i;
        else
            return i + 1;
    }
    return i;
}

} // namespace

// ":NAME" placeholders become "?" (or "$1", "$2", ... `numbered`) in order, so every occurrence of
// a name is bound, whatever the driver does with repeated names. Quoted text, comments and "::"
// casts are left alone.
QString toPositional(const QString &sql, QStringList *names, bool numbered)
{
    QString out;
    out.reserve(sql.size());
    qsizetype i = 0;
    while (i < sql.size()) {
        const QChar c = sql.at(i);
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = skipQuoted(sql, i);
            out += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char('-') && sql.mid(i, 2) == QLatin1String("--")) {
            qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
            end = end < 0 ? sql.size() : end;
            out += sql.mid(i, end - i);
            i = end;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && sql.at(i + 1) == QLatin1Char(':')) {
            out += QLatin1String("::");
            i += 2;
        } else if (c == QLatin1Char(':') && i + 1 < sql.size() && isNameStart(sql.at(i + 1))) {
            qsizetype end = i + 1;
            while (end < sql.size() && isNameChar(sql.at(end)))
                ++end;
            names->append(sql.mid(i + 1, end - i - 1));
            if (numbered)
                out += QLatin1Char('$') + QString::number(names->size());
            else
                out += QLatin1Char('?');
            i = end;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace Qub_movrela
