#include "characters.h"

namespace Characters {

namespace {

// The number of units of the character that starts at `at`.
qsizetype unitsAt(const QString &text, qsizetype at)
{
    const bool pair = text.at(at).isHighSurrogate() && at + 1 < text.size() && text.at(at + 1).isLowSurrogate();
    return pair ? 2 : 1;
}

} // namespace

qsizetype count(const QString &text)
{
    qsizetype characters = 0;
    for (qsizetype at = 0; at < text.size(); at += unitsAt(text, at))
        ++characters;
    return characters;
}

QString cut(const QString &text, qsizetype width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    qsizetype at = 0;
    for (qsizetype taken = 0; at < text.size() && taken < width; ++taken)
        at += unitsAt(text, at);
    return at < text.size() ? text.left(at) : text;
}

QString withoutBrokenHalves(const QString &text)
{
    const auto broken = [&text](qsizetype at) { return text.at(at).isSurrogate() && unitsAt(text, at) == 1; };
    qsizetype at = 0;
    while (at < text.size() && !broken(at))
        at += unitsAt(text, at);
    // Most texts hold no broken half: they go back as they came, null or not.
    if (at == text.size())
        return text;
    QString kept = text.left(at);
    for (; at < text.size(); at += unitsAt(text, at)) {
        if (!broken(at))
            kept.append(QStringView(text).mid(at, unitsAt(text, at)));
    }
    return kept;
}

} // namespace Characters
