#include "pressreads.h"

#include <QDateTime>
#include <QHash>
#include <QVarLengthArray>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace PressReads {

namespace {

struct State
{
    int depth = 0;
    QHash<QString, Qub_movrela::QueryRows> kept;
};

State &state()
{
    thread_local State s;
    return s;
}

// Digits written straight into the key: a key is built for every kept read, and a number's
// own text would be one more string to allocate.
void appendNumber(QString &key, quint64 magnitude, bool negative = false, unsigned base = 10)
{
    char16_t digits[24];
    int at = 24;
    do {
        const unsigned digit = unsigned(magnitude % base);
        digits[--at] = char16_t(digit < 10 ? u'0' + digit : u'a' + digit - 10);
        magnitude /= base;
    } while (magnitude);
    if (negative)
        digits[--at] = u'-';
    key.append(reinterpret_cast<const QChar *>(digits + at), 24 - at);
}

void appendNumber(QString &key, qint64 number)
{
    appendNumber(key, number < 0 ? 0 - quint64(number) : quint64(number), number < 0);
}

// A value as the key holds it: distinct values give distinct texts. Cheaper than the value's
// own text: a date is its day, its milliseconds and its zone as numbers (never formatted), a
// number with a fraction is its bits.
void appendValue(QString &key, const Variant &value)
{
    switch (value.kind()) {
    case Variant::Kind::Text:
        key += value.toString();
        return;
    case Variant::Kind::Integer:
        appendNumber(key, value.toInt());
        return;
    case Variant::Kind::Double: {
        const double number = value.toDouble();
        quint64 bits = 0;
        static_assert(sizeof bits == sizeof number);
        std::memcpy(&bits, &number, sizeof bits);
        appendNumber(key, bits, false, 16);
        return;
    }
    case Variant::Kind::DateTime: {
        const QDateTime moment = value.toDateTime();
        const Qt::TimeSpec spec = moment.timeSpec();
        appendNumber(key, moment.date().toJulianDay());
        key += QLatin1Char(':');
        appendNumber(key, qint64(moment.time().msecsSinceStartOfDay()));
        key += QLatin1Char(':');
        appendNumber(key, qint64(spec));
        if (spec == Qt::OffsetFromUTC || spec == Qt::TimeZone) {
            key += QLatin1Char(':');
            appendNumber(key, qint64(moment.offsetFromUtc()));
        }
        return;
    }
    default:
        key += value.toString();
        return;
    }
}

// A name in capitals; a name already in capitals (as most are) is taken as it is.
QString upper(const QString &name)
{
    for (const QChar c : name) {
        if (c.unicode() > 0x7f || (c >= u'a' && c <= u'z'))
            return name.toUpper();
    }
    return name;
}

// The statement's name and every value with its kind ("1" as text and 1 as a number are
// different reads), in the order of the values' names: a read is the same however its caller
// listed them.
QString keyOf(const QString &name, const Qub_movrela::Params &params)
{
    struct Entry
    {
        QString name;
        const Variant *value;
    };
    QVarLengthArray<Entry, 8> entries;
    qsizetype size = name.size();
    for (const Qub_movrela::Param &param : params) {
        entries.append({upper(param.name), &param.value});
        size += param.name.size() + 48
                + (param.value.kind() == Variant::Kind::Text ? param.value.toString().size() : 0);
    }
    // Ties in the name are ordered by the value's kind and text, as the whole entries would be.
    auto valueText = [](const Variant &value) {
        QString text;
        appendNumber(text, qint64(value.kind()));
        text += QChar(0x1e);
        appendValue(text, value);
        return text;
    };
    auto before = [&](const Entry &a, const Entry &b) {
        if (a.name != b.name)
            return a.name < b.name;
        return valueText(*a.value) < valueText(*b.value);
    };
    if (!std::is_sorted(entries.begin(), entries.end(), before))
        std::sort(entries.begin(), entries.end(), before);
    QString key;
    key.reserve(size);
    key += name;
    for (const Entry &entry : entries) {
        key += QChar(0x1f);
        key += entry.name;
        key += QChar(0x1e);
        appendNumber(key, qint64(entry.value->kind()));
        key += QChar(0x1e);
        appendValue(key, *entry.value);
    }
    return key;
}

} // namespace

Scope::Scope()
{
    ++state().depth;
}

Scope::~Scope()
{
    if (--state().depth == 0)
        state().kept.clear();
}

bool open()
{
    return state().depth > 0;
}

bool find(const QString &name, const Qub_movrela::Params &params, Qub_movrela::QueryRows *rows)
{
    if (!open())
        return false;
    const auto found = state().kept.constFind(keyOf(name, params));
    if (found == state().kept.constEnd())
        return false;
    if (rows)
        *rows = found.value();
    return true;
}

void keep(const QString &name, const Qub_movrela::Params &params, const Qub_movrela::QueryRows &rows)
{
    if (open())
        state().kept.insert(keyOf(name, params), rows);
}

} // namespace PressReads
