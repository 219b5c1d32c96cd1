/*
 * Padding, date, document-check and result-check routines, most of them thin wrappers over
 * QString, QDate or the money module. A CPF or CNPJ check runs its text through documentDigits,
 * refuses a wrong count or one repeated digit with allSame, then compares two computed check
 * digits with the last two digits. CheckResultServ treats a failure or a non-blank text answer as
 * unusable and either raises EResultServ or answers false.
 */
#include "consiste.h"

#include <runtime/clock.h>
#include <runtime/money.h>

#include <QList>

namespace {

// The digits of a document, or nothing when a character other than a digit or the usual
// punctuation appears.
QList<int> documentDigits(const QString &text)
{
    QList<int> digits;
    for (const QChar c : text) {
        // unicode() < 128 keeps only the ASCII digits, for which subtracting '0' gives 0 to 9; a
        // digit of another script fails here and, not being punctuation, empties the whole result.
        if (c.isDigit() && c.unicode() < 128)
            digits.append(c.unicode() - '0');
        else if (!QStringLiteral(".-/ ").contains(c))
            return {};
    }
    return digits;
}

// An empty list gives true without calling first(), since the loop never runs; the callers check
// the count first.
bool allSame(const QList<int> &digits)
{
    for (const int d : digits) {
        if (d != digits.first())
            return false;
    }
    return true;
}

// Modulo-11 check digit over the first weights.size() digits.
int checkDigit(const QList<int> &digits, const QList<int> &weights)
{
    // Precondition: digits holds at least weights.size() entries, which the callers' count checks
    // guarantee.
    int sum = 0;
    for (int i = 0; i < weights.size(); ++i)
        sum += digits.at(i) * weights.at(i);
    const int rest = sum % 11;
    // Rests 0 and 1 would give 11 or 10, not one digit, so both map to 0. Example: sum 25 gives
    // rest 3 and check digit 8; sum 23 gives rest 1 and check digit 0.
    return rest < 2 ? 0 : 11 - rest;
}

} // namespace

namespace Consiste {

QString Ajusta(const QString &text, int width)
{
    return text.rightJustified(width, QLatin1Char('0'));
}

QString AjustaZero(const QString &text, int width)
{
    return Ajusta(text, width);
}

QString TamFixo(const QString &text, int width)
{
    // left() cuts, then leftJustified() pads with blanks: "abcdef" at 3 gives "abc", "ab" at 4
    // gives "ab  ".
    return width <= 0 ? QString() : text.left(width).leftJustified(width);
}

QString TamFixoR(const QString &text, int width)
{
    return width <= 0 ? QString() : text.left(width).rightJustified(width);
}

QString PadL(const QString &text, int width, QChar fill)
{
    return text.rightJustified(width, fill);
}

QString PadR(const QString &text, int width, QChar fill)
{
    return text.leftJustified(width, fill);
}

QString Centraliza(const QString &text, int width)
{
    const int room = width - text.size();
    if (room <= 0)
        return text;
    // Example: "ab" in 7 gives room 5, so 2 blanks on the left and 3 on the right.
    return QString(room / 2, QLatin1Char(' ')) + text + QString(room - room / 2, QLatin1Char(' '));
}

QString Replicate(const QString &text, int count)
{
    return count <= 0 ? QString() : text.repeated(count);
}

bool EmptyString(const QString &text)
{
    return text.trimmed().isEmpty();
}

double Trunc3(double value)
{
    return Money::Trunc3(value);
}

double RoundDec(double value, int decimals)
{
    return Money::RoundDec(value, decimals);
}

QDate PriDiaMes(const QDate &date)
{
    return date.isValid() ? QDate(date.year(), date.month(), 1) : QDate();
}

QDate UltimoDiaMes(const QDate &date)
{
    return date.isValid() ? QDate(date.year(), date.month(), date.daysInMonth()) : QDate();
}

QString NomeSemana(const QDate &date)
{
    static const char *const names[] = {"Segunda-Feira", "Terça-Feira", "Quarta-Feira",
                                         "Quinta-Feira", "Sexta-Feira", "Sábado", "Domingo"};
    // dayOfWeek() runs from 1 for Monday to 7 for Sunday, hence the index minus one into a
    // Monday-first table.
    return date.isValid() ? QString::fromUtf8(names[date.dayOfWeek() - 1]) : QString();
}

QString PictPess(const QString &kind)
{
    if (kind.compare(QLatin1String("F"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("999.999.999-99;_");
    if (kind.compare(QLatin1String("J"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("99.999.999/9999-99;_");
    return QString();
}

bool CPFOk(const QString &cpf)
{
    const QList<int> d = documentDigits(cpf);
    if (d.size() != 11 || allSame(d))
        return false;
    // The first check digit is computed over the nine leading digits and compared with the tenth;
    // the second is computed over ten, the first check digit included, and compared with the
    // eleventh.
    return checkDigit(d, {10, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(9)
        && checkDigit(d, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(10);
}

bool CGCOk(const QString &cnpj)
{
    const QList<int> d = documentDigits(cnpj);
    if (d.size() != 14 || allSame(d))
        return false;
    // Same scheme for the CNPJ: twelve leading digits give the thirteenth, thirteen give the
    // fourteenth.
    return checkDigit(d, {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(12)
        && checkDigit(d, {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2}) == d.at(13);
}

void Delay(int milliseconds)
{
    Clock::sleep(qMax(0, milliseconds));
}

EResultServ::EResultServ(const QString &text, FailureKind kind)
    : std::runtime_error(text.toStdString()), m_text(text), m_kind(kind)
{
}

bool CheckResultServ(const Variant &result, bool raise, int /*reserved*/)
{
    QString text;
    // A failure is tested first, so its text wins even when the variant could also be read as
    // text.
    if (result.isFailure())
        text = result.failureText();
    else if (result.isText() && !EmptyString(result.toString()))
        text = result.toString();
    else
        return true;
    if (raise)
        throw EResultServ(text, result.failureKind());
    return false;
}

} // namespace Consiste
