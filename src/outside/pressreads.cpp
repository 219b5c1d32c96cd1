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
        key += QString::number(value.toInt());
        return;
    case Variant::Kind::Double: {
        const double number = value.toDouble();
        quint64 bits = 0;
        static_assert(sizeof bits == sizeof number);
        std::memcpy(&bits, &number, sizeof bits);
        key += QString::number(bits, 16);
        return;
    }
    case Variant::Kind::DateTime: {
        const QDateTime moment = value.toDateTime();
        const Qt::TimeSpec spec = moment.timeSpec();
        key += QString::number(moment.date().toJulianDay()) + QLatin1Char(':')
               + QString::number(moment.time().msecsSinceStartOfDay()) + QLatin1Char(':') + QString::number(int(spec));
        if (spec == Qt::OffsetFromUTC || spec == Qt::TimeZone)
            key += QLatin1Char(':') + QString::number(moment.offsetFromUtc());
        return;
    }
    default:
        key += value.toString();
        return;
    }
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
    for (const Qub_movrela::Param &param : params)
        entries.append({param.name.toUpper(), &param.value});
    // Ties in the name are ordered by the value's kind and text, as the whole entries would be.
    auto valueText = [](const Variant &value) {
        QString text = QString::number(int(value.kind())) + QChar(0x1e);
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
    QString key = name;
    for (const Entry &entry : entries) {
        key += QChar(0x1f) + entry.name + QChar(0x1e) + QString::number(int(entry.value->kind())) + QChar(0x1e);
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
