/*
 * Converts values assigned to client-dataset fields to each field's type, and orders and matches
 * stored values for sorting and lookups. `coerce` sends the text types through `coerceText`, which
 * cuts to the field's size with `cutText` and pads fixed fields with blanks. `compare` sorts
 * blanks first and then compares by field type. `matches` shares `keyText` with `compare`, so the
 * padding of a fixed field never decides equality, and it treats two doubles as equal within a
 * relative tolerance.
 */
#include "datasetvalues.h"

#include "characters.h"

#include <cmath>

namespace DataSetValues {

bool isText(FieldType type)
{
    return type == FieldType::String || type == FieldType::FixedString || type == FieldType::Memo;
}

namespace {

Variant coerceText(const FieldDef &def, const Variant &value)
{
    QString text = value.toString();
    // The runtime keeps an empty text as null: both read back as "".
    if (text.isEmpty())
        return Variant::null();
    // Memo has no size, so its text is kept whole.
    if (def.type == FieldType::Memo)
        return text;
    text = cutText(text, def.size);
    // The text is cut first, so the padding fills it up to the size: size 5 and "ab" give "ab"
    // followed by three blanks. A size of 0 means no size, so nothing is cut or padded.
    if (def.type == FieldType::FixedString && def.size > 0)
        text += QString(def.size - Characters::count(text), QLatin1Char(' '));
    return text;
}

bool nearlyEqual(double a, double b)
{
    // Rates and prices read back from texts may differ in the last binary digit.
    return a == b || std::fabs(a - b) <= 1e-9 * std::max(std::fabs(a), std::fabs(b));
}

template <typename T>
int order(const T &a, const T &b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

// The value compared for a fixed field: the padding is not part of the key.
QString keyText(FieldType type, const Variant &value)
{
    QString text = value.toString();
    if (type == FieldType::FixedString) {
        while (text.endsWith(QLatin1Char(' ')))
            text.chop(1);
    }
    return text;
}

QString cutText(const QString &text, int size)
{
    return Characters::cut(text, size);
}

Variant coerce(const FieldDef &def, const Variant &value, bool *ok)
{
    *ok = true;
    // A blank value clears the field and counts as success.
    if (value.isBlank())
        return Variant::null();
    // Failures, lists and packets cannot go into any field: the field is cleared and `ok` is set
    // to false.
    if (value.isFailure() || value.isArray() || value.isPacket()) {
        *ok = false;
        return Variant::null();
    }
    switch (def.type) {
    case FieldType::String:
    case FieldType::FixedString:
    case FieldType::Memo:
        return coerceText(def, value);
    case FieldType::Integer: {
        const qint64 number = value.toInt(ok);
        return *ok ? Variant(number) : Variant::null();
    }
    case FieldType::Double:
    case FieldType::Currency: {
        const double number = value.toDouble(ok);
        return *ok ? Variant(number) : Variant::null();
    }
    case FieldType::Boolean: {
        const bool flag = value.toBool(ok);
        return *ok ? Variant(flag) : Variant::null();
    }
    case FieldType::DateTime: {
        // Blank text clears a date field instead of failing the conversion.
        if (value.isText() && value.toString().trimmed().isEmpty())
            return Variant::null();
        const QDateTime moment = value.toDateTime(ok);
        if (!*ok)
            return Variant::null();
        return moment.isValid() ? Variant(moment) : Variant::null();
    }
    }
    *ok = false;
    return Variant::null();
}

int compare(FieldType type, const Variant &a, const Variant &b, bool caseInsensitive)
{
    // Exactly one blank: order(false, true) gives -1, so the blank sorts first. Two blanks are
    // equal.
    if (a.isBlank() || b.isBlank())
        return order(!a.isBlank(), !b.isBlank());
    switch (type) {
    case FieldType::Integer:
        return order(a.toInt(), b.toInt());
    case FieldType::Double:
    case FieldType::Currency:
        return order(a.toDouble(), b.toDouble());
    case FieldType::Boolean:
        return order(a.toBool(), b.toBool());
    case FieldType::DateTime:
        return order(a.toDateTime(), b.toDateTime());
    default: {
        const int c = QString::compare(keyText(type, a), keyText(type, b),
                                       caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
        // Turns the sign of the QString comparison into -1, 0 or 1.
        return order(c, 0);
    }
    }
}

bool matches(FieldType type, const Variant &stored, const Variant &key, bool caseInsensitive,
             bool partial)
{
    // A blank only matches another blank.
    if (stored.isBlank() || key.isBlank())
        return stored.isBlank() && key.isBlank();
    if (isText(type)) {
        const Qt::CaseSensitivity cs = caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
        const QString text = keyText(type, stored);
        const QString wanted = keyText(type, key);
        // A partial match is a prefix match, tested on the texts after the trailing padding of a
        // fixed field is removed.
        return partial ? text.startsWith(wanted, cs) : text.compare(wanted, cs) == 0;
    }
    if (type == FieldType::Double || type == FieldType::Currency)
        return nearlyEqual(stored.toDouble(), key.toDouble());
    // Integers, booleans and dates match when `compare` finds them equal. Case does not apply to
    // them.
    return compare(type, stored, key, false) == 0;
}

} // namespace DataSetValues
