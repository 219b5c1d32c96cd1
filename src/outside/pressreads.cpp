#include "pressreads.h"

#include <QHash>
#include <QStringList>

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

QString textOf(const Variant &value)
{
    return value.kind() == Variant::Kind::DateTime ? value.toDateTime().toString(Qt::ISODateWithMs) : value.toString();
}

// The statement's name and every value with its kind ("1" as text and 1 as a number are
// different reads), in the order of the values' names: a read is the same however its caller
// listed them.
QString keyOf(const QString &name, const Qub_movrela::Params &params)
{
    QStringList values;
    values.reserve(params.size());
    for (const Qub_movrela::Param &param : params)
        values.append(param.name.toUpper() + QChar(0x1e) + QString::number(int(param.value.kind())) + QChar(0x1e)
                      + textOf(param.value));
    values.sort();
    return name + QChar(0x1f) + values.join(QChar(0x1f));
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
