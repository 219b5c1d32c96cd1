// The values a statement's placeholders take, as the driver is given them. Every road a value
// takes to a base goes through here (a statement prepared on PostgreSQL, rows written together in
// one statement, SQLite's driver), so a value is stored alike whichever road wrote it.
#include "qub_movrela_db.h"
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

const Param *findParam(const Params &params, const QString &name)
{
    for (const Param &param : params) {
        if (sameName(param.name, name))
            return &param;
    }
    return nullptr;
}

} // namespace

void setValueFitter(ValueFitter fitter)
{
    valueFitter.store(fitter);
}

// The driver's value of each placeholder of `names`, in order, from `params`: every parameter
// must be a placeholder and every placeholder have a parameter.
bool DbConnection::driverValues(const QString &name, const QStringList &names, const Params &params,
                                QList<QVariant> *values)
{
    for (const Param &param : params) {
        if (std::none_of(names.cbegin(), names.cend(), [&param](const QString &n) { return sameName(param.name, n); }))
            return fail(Cause::Parameters, name, QStringLiteral("o comando não tem o parâmetro %1").arg(param.name));
    }
    values->clear();
    values->reserve(names.size());
    const ValueFitter fitter = valueFitter.load();
    for (const QString &placeholder : names) {
        const Param *param = findParam(params, placeholder);
        QVariant value;
        if (!param)
            return fail(Cause::Parameters, name, QStringLiteral("falta o valor do parâmetro %1").arg(placeholder));
        switch (toDriverValue(fitter ? fitter(param->name, param->value) : param->value, &value)) {
        case Conversion::Done:
            break;
        case Conversion::HoldsNul:
            return fail(Cause::Parameters, name,
                        QStringLiteral("valor impróprio para o parâmetro %1: o texto contém um caractere nulo (NUL), "
                                       "que não pode ser gravado")
                            .arg(param->name));
        case Conversion::Improper:
            return fail(Cause::Parameters, name, QStringLiteral("valor impróprio para o parâmetro %1").arg(param->name));
        }
        values->append(value);
    }
    return true;
}

} // namespace Qub_movrela
