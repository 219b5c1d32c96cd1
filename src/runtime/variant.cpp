/*
 * Implements the value that travels between screen, server functions and host services as a
 * std::variant whose alternative index is the Kind. Texts and doubles convert through the pt-BR
 * format module, so every conversion reads a decimal comma the same way. Arrays are held by shared
 * pointer and copied on write in setAt, so copies of a variant stay independent. Packets are
 * shared read-only, and failures carry their text together with a FailureKind.
 */
#include "variant.h"

#include "datapacket.h"
#include "ptbr.h"

#include <cmath>

namespace {

// Read-only arrays and packets for other kinds come from function-local statics, so the references
// items() and packet() return outlive the call.
const QList<Variant> &noItems()
{
    static const QList<Variant> empty;
    return empty;
}

const DataPacket &noPacket()
{
    static const DataPacket empty;
    return empty;
}

void setOk(bool *ok, bool value)
{
    if (ok)
        *ok = value;
}

// Texts and doubles convert as the pt-BR runtime does (decimal comma; a dot only where the
// text has no comma), through the one format module.
double textToDouble(const QString &text, bool *ok)
{
    return PtBr::StrToFloat(text, ok);
}

QString doubleToText(double value)
{
    return PtBr::FloatToStr(value);
}

} // namespace

Variant::Variant(bool value) : m_value(value) {}
Variant::Variant(int value) : m_value(qint64(value)) {}
Variant::Variant(qint64 value) : m_value(value) {}
Variant::Variant(double value) : m_value(value) {}
Variant::Variant(const QString &value) : m_value(value) {}
Variant::Variant(const char *value) : m_value(QString::fromUtf8(value)) {}
Variant::Variant(const QDateTime &value) : m_value(value) {}
Variant::Variant(const QList<Variant> &items) : m_value(std::make_shared<QList<Variant>>(items)) {}
Variant::Variant(const DataPacket &packet) : m_value(Packet(std::make_shared<DataPacket>(packet))) {}

// A separate NullTag keeps null apart from the default-constructed Empty (monostate), which isNull
// and isEmpty tell apart.
Variant Variant::null()
{
    Variant v;
    v.m_value = NullTag{};
    return v;
}

// StatementError and Refused give false: the base answered in both cases.
bool baseDidNotAnswer(FailureKind kind)
{
    return kind == FailureKind::BaseUnreachable || kind == FailureKind::SessionEnded
        || kind == FailureKind::OutcomeUnknown;
}

Variant Variant::failure(const QString &text, FailureKind kind)
{
    Variant v;
    v.m_value = FailureText{text, kind};
    return v;
}

Variant Variant::array(int count)
{
    // Each of the `count` elements is a default Variant, that is Empty.
    return Variant(QList<Variant>(count));
}

Variant::Kind Variant::kind() const
{
    // Relies on the alternatives of m_value being listed in the same order as the Kind enumerators
    // (monostate first, FailureText last); reordering either breaks every kind test.
    return static_cast<Kind>(m_value.index());
}

bool Variant::toBool(bool *ok) const
{
    // ok starts true; only the Text branch and the default branch overwrite it.
    setOk(ok, true);
    switch (kind()) {
    case Kind::Empty:
    case Kind::Null:
        return false;
    case Kind::Boolean:
        return std::get<bool>(m_value);
    case Kind::Integer:
        return std::get<qint64>(m_value) != 0;
    case Kind::Double:
        return std::get<double>(m_value) != 0.0;
    case Kind::Text: {
        // "true"/"false" in any case come first; any other text must convert as a number, so "0,0"
        // gives false, "2,5" gives true, and a text that does not convert gives false with ok
        // false.
        const QString t = std::get<QString>(m_value).trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        bool converted = false;
        const double number = textToDouble(t, &converted);
        setOk(ok, converted);
        return converted && number != 0.0;
    }
    // DateTime, Array, Packet and Failure do not convert.
    default:
        setOk(ok, false);
        return false;
    }
}

qint64 Variant::toInt(bool *ok) const
{
    switch (kind()) {
    case Kind::Integer:
        setOk(ok, true);
        return std::get<qint64>(m_value);
    case Kind::Double: {
        setOk(ok, true);
        // The runtime rounds a double to the nearest whole number, halves to even.
        return qint64(std::nearbyint(std::get<double>(m_value)));
    }
    case Kind::Text: {
        bool converted = false;
        // A whole-number text is tried first so that large integers keep every digit a double
        // would lose; otherwise "12,6" converts through the pt-BR rules and rounds to 13.
        const qint64 whole = std::get<QString>(m_value).trimmed().toLongLong(&converted);
        if (converted) {
            setOk(ok, true);
            return whole;
        }
        const double number = textToDouble(std::get<QString>(m_value), &converted);
        setOk(ok, converted);
        return converted ? qint64(std::nearbyint(number)) : 0;
    }
    case Kind::Boolean:
        setOk(ok, true);
        return std::get<bool>(m_value) ? -1 : 0; // the runtime's True is -1
    case Kind::Empty:
    case Kind::Null:
        setOk(ok, true);
        return 0;
    default:
        setOk(ok, false);
        return 0;
    }
}

double Variant::toDouble(bool *ok) const
{
    switch (kind()) {
    case Kind::Double:
        setOk(ok, true);
        return std::get<double>(m_value);
    case Kind::Integer:
        setOk(ok, true);
        return double(std::get<qint64>(m_value));
    case Kind::Text:
        // The format module sets ok itself.
        return textToDouble(std::get<QString>(m_value), ok);
    case Kind::Boolean:
        setOk(ok, true);
        return std::get<bool>(m_value) ? -1.0 : 0.0;
    case Kind::Empty:
    case Kind::Null:
        setOk(ok, true);
        return 0.0;
    default:
        setOk(ok, false);
        return 0.0;
    }
}

// Empty, Null, Array and Packet give an empty text.
QString Variant::toString() const
{
    switch (kind()) {
    case Kind::Boolean:
        return std::get<bool>(m_value) ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Integer:
        return QString::number(std::get<qint64>(m_value));
    case Kind::Double:
        return doubleToText(std::get<double>(m_value));
    case Kind::Text:
        return std::get<QString>(m_value);
    case Kind::DateTime: {
        const QDateTime dt = std::get<QDateTime>(m_value);
        // Only a time of exactly 00:00:00.000 prints the date alone; any other time, even half a
        // second past midnight, prints the full form.
        return dt.time() == QTime(0, 0) ? dt.toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case Kind::Failure:
        return std::get<FailureText>(m_value).text;
    default:
        return QString();
    }
}

QDateTime Variant::toDateTime(bool *ok) const
{
    switch (kind()) {
    case Kind::DateTime:
        setOk(ok, true);
        return std::get<QDateTime>(m_value);
    case Kind::Text: {
        const QString t = std::get<QString>(m_value).trimmed();
        bool brazilian = false;
        // The Brazilian day-first form is tried before the base's forms.
        if (const QDateTime dt = PtBr::StrToDateTime(t, &brazilian); brazilian) {
            setOk(ok, true);
            return dt;
        }
        // The base's own form, as dates are bound and read back as text.
        for (const char *format : {"yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss",
                                   "yyyy-MM-dd hh:mm:ss", "yyyy-MM-dd"}) {
            // fromString must match the whole text, so the formats run from the most precise down
            // to the date alone.
            const QDateTime dt = QDateTime::fromString(t, QLatin1String(format));
            if (dt.isValid()) {
                setOk(ok, true);
                return dt;
            }
        }
        setOk(ok, false);
        return QDateTime();
    }
    case Kind::Empty:
    case Kind::Null:
        setOk(ok, true);
        // Blank converts with ok true, to an invalid QDateTime.
        return QDateTime();
    default:
        setOk(ok, false);
        return QDateTime();
    }
}

const QList<Variant> &Variant::items() const
{
    if (kind() != Kind::Array)
        return noItems();
    return *std::get<Items>(m_value);
}

Variant Variant::at(int index) const
{
    const QList<Variant> &list = items();
    // A negative or too-large index, or a variant that is not an array, gives Empty.
    return index >= 0 && index < list.size() ? list.at(index) : Variant();
}

void Variant::setAt(int index, const Variant &value)
{
    if (index < 0)
        return;
    // Any non-array kind, not only Empty, is replaced here by an empty array before the write.
    if (kind() != Kind::Array)
        m_value = std::make_shared<QList<Variant>>();
    Items &list = std::get<Items>(m_value);
    // For example, after b = a, b.setAt(0, 1) clones the shared list first, so a keeps its old
    // element.
    if (list.use_count() > 1) // copies of a variant never see each other's writes
        list = std::make_shared<QList<Variant>>(*list);
    // Growing fills the gap with Empty: setAt(3, x) on a one-element array leaves elements 1 and 2
    // Empty.
    if (list->size() <= index)
        list->resize(index + 1);
    (*list)[index] = value;
}

const DataPacket &Variant::packet() const
{
    if (kind() != Kind::Packet)
        return noPacket();
    return *std::get<Packet>(m_value);
}

QString Variant::failureText() const
{
    return kind() == Kind::Failure ? std::get<FailureText>(m_value).text : QString();
}

FailureKind Variant::failureKind() const
{
    return kind() == Kind::Failure ? std::get<FailureText>(m_value).kind : FailureKind::StatementError;
}

bool Variant::operator==(const Variant &other) const
{
    // Kinds must match first, so Integer 1 differs from Double 1.0 and Empty differs from Null.
    if (kind() != other.kind())
        return false;
    switch (kind()) {
    case Kind::Array:
        // Arrays and packets compare by content, not by the shared pointer, so two separate arrays
        // with equal items are equal.
        return items() == other.items();
    case Kind::Packet:
        return packet() == other.packet();
    default:
        // A failure compares its text and its kind.
        return m_value == other.m_value;
    }
}

QString describe(const Variant &value)
{
    switch (value.kind()) {
    case Variant::Kind::Empty:
        return QStringLiteral("<empty>");
    case Variant::Kind::Null:
        return QStringLiteral("<null>");
    case Variant::Kind::Failure:
        // Each case is marked so that test output tells blank, null, failures and texts apart from
        // numbers; arrays recurse into their elements.
        return QStringLiteral("<failure: %1>").arg(value.failureText());
    case Variant::Kind::Array: {
        QStringList parts;
        for (const Variant &item : value.items())
            parts << describe(item);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Variant::Kind::Packet:
        return QStringLiteral("<packet: %1 fields, %2 rows>")
            .arg(value.packet().fields.size())
            .arg(value.packet().rows.size());
    case Variant::Kind::Text:
        return QLatin1Char('"') + value.toString() + QLatin1Char('"');
    default:
        return value.toString();
    }
}
