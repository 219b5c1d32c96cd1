#include "cfeanswer_p.h"

#include <QStringList>

namespace {

bool allDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

// `length` characters of the CF-e text starting `skip` characters after the first `marker`;
// empty when the marker is missing or the cut is not all digits (a garbled answer must not
// become a document number).
QString cut(const QString &xml, const QString &marker, int skip, int length)
{
    const qsizetype at = xml.indexOf(marker);
    if (at < 0)
        return {};
    const QString value = xml.mid(at + skip, length);
    return value.size() == length && allDigits(value) ? value : QString();
}

// The check digit of an access key's first 43 digits: modulo 11, weights 2 to 9 from the right.
int checkDigit(const QString &digits)
{
    int sum = 0;
    int weight = 2;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        sum += digits.at(i).digitValue() * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

// A CF-e's access key: state 2, year and month 4, CNPJ 14, model "59" 2, SAT serial 9, CF-e
// number 6, random code 6, check digit 1. Read only when it is whole and its check digit holds:
// a garbled key must not become a document number either.
CfeOfAnswer cfeOfKey(QString key)
{
    if (key.startsWith(QLatin1String("CFe")))
        key = key.mid(3);
    if (key.size() != 44 || !allDigits(key) || key.mid(20, 2) != QLatin1String("59")
        || checkDigit(key.left(43)) != key.at(43).digitValue())
        return {};
    return {key.mid(31, 6), key.mid(22, 9), true};
}

} // namespace

CfeOfAnswer cfeOfAnswer(const NameValueList &answer)
{
    const QString xml = answer.value(QStringLiteral("arqxmlnfce"));
    CfeOfAnswer cfe{cut(xml, QStringLiteral("nCFe"), 5, 6), cut(xml, QStringLiteral("nserieSAT"), 10, 9), false};
    if (cfe.read())
        return cfe;
    return cfeOfKey(answer.value(QStringLiteral("chaveConsulta")));
}

QString cfeQrCodeText(const NameValueList &answer)
{
    QStringList values;
    for (const char *name : {"chaveConsulta", "timeStamp", "valorTotalCFe", "CPFCNPJValue", "assinaturaQRCODE"})
        values << answer.value(QString::fromLatin1(name));
    return values.join(QLatin1Char('|'));
}
