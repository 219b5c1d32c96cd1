// The values a statement's placeholders take, as the driver is given them. Every road a value
// takes to a base goes through here (a statement prepared on PostgreSQL, rows written together in
// one statement, SQLite's driver), so a value is stored alike whichever road wrote it.
#include "qub_movrela_binding.h"
#include "qub_movrela_fit.h"

#include <algorithm>
#include <atomic>

namespace Qub_movrela {

namespace {

using Cause = DbError::Cause;

// The one value every road stores as NULL.
QVariant nullValue()
{
    return QVariant(QMetaType::fromType<QString>());
}

// Date-times travel as text "yyyy-MM-dd hh:mm:ss" on both kinds: SQLite keeps them as text
// that sorts in time order, and PostgreSQL reads the text as its TIMESTAMP without any time
// zone shift between the till and the server. A text given as nothing (a null text: a field
// never filled) is NULL, as an empty value is; a text that holds a NUL is no value a base keeps
// whole (PostgreSQL refuses it, a C string ends at it), so it is refused here, on every road,
// instead of being stored cut short.
enum class Conversion { Done, Improper, HoldsNul };

Conversion toDriverValue(const Variant &value, QVariant *out)
{
    switch (value.kind()) {
    case Variant::Kind::Empty:
    case Variant::Kind::Null:
        *out = nullValue();
        return Conversion::Done;
    case Variant::Kind::Boolean:
        *out = value.toBool();
        return Conversion::Done;
    case Variant::Kind::Integer:
        *out = qlonglong(value.toInt());
        return Conversion::Done;
    case Variant::Kind::Double:
        *out = value.toDouble();
        return Conversion::Done;
    case Variant::Kind::Text: {
        const QString text = value.toString();
        if (text.contains(QChar(0)))
            return Conversion::HoldsNul;
        *out = text.isNull() ? nullValue() : QVariant(text);
        return Conversion::Done;
    }
    case Variant::Kind::DateTime:
        *out = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
        return Conversion::Done;
    default:
        return Conversion::Improper;
    }
}

std::atomic<ValueFitter> valueFitter{nullptr};

// Names are matched without regard to case; most are given as the text writes them, which is
// told at once.
bool sameName(const QString &a, const QString &b)
{
    return a == b || a.compare(b, Qt::CaseInsensitive) == 0;
}

qsizetype findParam(const Params &params, const QString &name)
{
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (sameName(params.at(i).name, name))
            return i;
    }
    return -1;
}

} // namespace

void setValueFitter(ValueFitter fitter)
{
    valueFitter.store(fitter);
}

bool ParamBinding::resolve(const QStringList &names, const Params &params, QString *error)
{
    for (const Param &param : params) {
        if (std::none_of(names.cbegin(), names.cend(), [&param](const QString &n) { return sameName(param.name, n); })) {
            *error = QStringLiteral("o comando não tem o parâmetro %1").arg(param.name);
            return false;
        }
    }
    m_names = names;
    m_given.clear();
    m_given.reserve(params.size());
    for (const Param &param : params)
        m_given.append(param.name);
    m_params.clear();
    m_params.reserve(names.size());
    for (const QString &placeholder : names)
        m_params.append(findParam(params, placeholder));
    return true;
}

bool ParamBinding::fits(const QStringList &names, const Params &params) const
{
    if (params.size() != m_given.size() || names != m_names)
        return false;
    for (qsizetype i = 0; i < params.size(); ++i) {
        if (params.at(i).name != m_given.at(i))
            return false;
    }
    return true;
}

bool ParamBinding::values(const Params &params, QList<QVariant> *values, QString *error) const
{
    values->clear();
    values->reserve(m_names.size());
    const ValueFitter fitter = valueFitter.load();
    for (qsizetype i = 0; i < m_names.size(); ++i) {
        if (m_params.at(i) < 0) {
            *error = QStringLiteral("falta o valor do parâmetro %1").arg(m_names.at(i));
            return false;
        }
        const Param &param = params.at(m_params.at(i));
        QVariant value;
        switch (toDriverValue(fitter ? fitter(param.name, param.value) : param.value, &value)) {
        case Conversion::Done:
            break;
        case Conversion::HoldsNul:
            *error = QStringLiteral("valor impróprio para o parâmetro %1: o texto contém um caractere nulo (NUL), que "
                                    "não pode ser gravado")
                         .arg(param.name);
            return false;
        case Conversion::Improper:
            *error = QStringLiteral("valor impróprio para o parâmetro %1").arg(param.name);
            return false;
        }
        values->append(value);
    }
    return true;
}

// The driver's value of each placeholder of `names`, in order, from `params`: every parameter
// must be a placeholder and every placeholder have a parameter. A statement run row after row
// (every write on SQLite) names its rows' parameters alike, so the thread's last binding serves
// the next row.
bool DbConnection::driverValues(const QString &name, const QStringList &names, const Params &params,
                                QList<QVariant> *values)
{
    thread_local ParamBinding last;
    QString error;
    if (!last.fits(names, params)) {
        ParamBinding binding;
        if (!binding.resolve(names, params, &error))
            return fail(Cause::Parameters, name, error);
        last = std::move(binding);
    }
    if (!last.values(params, values, &error))
        return fail(Cause::Parameters, name, error);
    return true;
}

} // namespace Qub_movrela
