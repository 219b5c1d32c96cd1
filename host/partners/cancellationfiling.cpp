/*
 * Records a sale's cancellation as a signed document, and keeps its XML in a folder. `fileCfe`
 * draws the next number from a counter and builds the access key with `Authorities::accessKey`,
 * while `fileNfce` takes its protocol from the NFC-e key. Both then ask `DocumentLedger` to mark
 * the original document cancelled, and only then set `ok` and write the XML through `keep`. A
 * failed disk write leaves `ok` true but fills in `failure`.
 */
#include "cancellationfiling.h"

#include "authorities.h"
#include "documentledger.h"

#include <host/ground/hostlog.h>

#include <outside/consiste.h>
#include <outside/qub_proximocodigo.h>
#include <runtime/clock.h>

#include <QDir>
#include <QSaveFile>

namespace CancellationFiling {

namespace {

// The serial the simulated SAT signs its cancellations with (its sales carry the same).
const QString satSerial = QStringLiteral("900000001");

// The cancellation is recorded and stands whatever becomes of the till's copy: a copy the disk
// does not take is said in the log and in `failure`.
void keep(const QString &folder, const QString &name, Filed &filed)
{
    // The folder is created as needed. QSaveFile writes to a temporary file and replaces the
    // target only on commit, so a failed write leaves no partial file.
    QDir().mkpath(folder);
    QSaveFile file(QDir(folder).filePath(name));
    if (file.open(QIODevice::WriteOnly) && file.write(filed.xml.toUtf8()) >= 0 && file.commit())
        return;
    filed.failure = QStringLiteral("o XML do cancelamento não foi guardado em %1: %2").arg(folder, file.errorString());
    HostLog::write(QStringLiteral("ERRO: ") + filed.failure);
}

QString bareKey(const QString &key)
{
    // Removes a leading "CFe", so both "CFe123" and "123" become "123" for the ledger and the
    // chCanc member.
    return key.startsWith(QLatin1String("CFe")) ? key.mid(3) : key;
}

} // namespace

Filed fileCfe(const QString &cfeKey, const QString &total, const QString &folder)
{
    Filed filed;
    const Qub_proximocodigo::NextNumber number =
        Qub_proximocodigo::TdtmQubProxCodigo().draw(QStringLiteral("SATCFE") + satSerial);
    if (!number.ok()) {
        filed.failure = number.error();
        return filed;
    }
    // Only the last six digits are used: 1234567 becomes 234567. That text is passed to
    // `Consiste::Ajusta` with 6, and it serves as both number arguments of the key.
    filed.number = Consiste::Ajusta(QString::number(number.value() % 1000000), 6);
    filed.at = Clock::now();
    filed.key = Authorities::accessKey(QStringLiteral("35"), filed.at.date(), QStringLiteral("00000000000000"),
                                       QStringLiteral("59"), satSerial.right(3), filed.number, filed.number);
    filed.protocol = QStringLiteral("CFe") + filed.key;
    const QString cancelled = QStringLiteral("CFe") + bareKey(cfeKey);
    filed.xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><CFeCanc><infCFe Id=\"CFe%1\" "
                               "chCanc=\"%2\"><ide><nserieSAT>%3</nserieSAT><nCFe>%4</nCFe><dEmi>%5</dEmi>"
                               "<hEmi>%6</hEmi></ide><total><vCFe>%7</vCFe></total></infCFe></CFeCanc>")
                    .arg(filed.key, cancelled, satSerial, filed.number, filed.at.toString(QStringLiteral("yyyyMMdd")),
                         filed.at.toString(QStringLiteral("hhmmss")), total);
    // The XML and key are built before the ledger is asked. A refusal returns them with `ok` false
    // and nothing written.
    if (!DocumentLedger::cancelled(QStringLiteral("CFE"), bareKey(cfeKey))) {
        filed.failure = QStringLiteral("O SAT simulado não registrou o cancelamento.");
        return filed;
    }
    filed.ok = true;
    keep(folder, QStringLiteral("CFeCanc%1.xml").arg(filed.key), filed);
    return filed;
}

Filed fileNfce(const QString &nfceKey, const QString &number, const QString &folder)
{
    Filed filed;
    filed.at = Clock::now();
    // The event's protocol, as the authority numbers it: the kind of event and the document's.
    filed.protocol = QStringLiteral("2") + nfceKey.mid(25, 14);
    filed.xml = QStringLiteral("<procEventoNFe><evento><infEvento><chNFe>%1</chNFe><tpEvento>110111</tpEvento>"
                               "<dhEvento>%2</dhEvento></infEvento></evento><retEvento><infEvento><nProt>%3</nProt>"
                               "</infEvento></retEvento></procEventoNFe>")
                    .arg(nfceKey.toHtmlEscaped(), filed.at.toString(Qt::ISODate), filed.protocol);
    if (!DocumentLedger::cancelled(QStringLiteral("NFCE"), nfceKey)) {
        filed.failure = QStringLiteral("A autoridade simulada não registrou o cancelamento.");
        return filed;
    }
    filed.ok = true;
    // The file is named after the key, or after the given number when the key is empty.
    keep(folder, QStringLiteral("NFCeCanc%1.xml").arg(nfceKey.isEmpty() ? number : nfceKey), filed);
    return filed;
}

} // namespace CancellationFiling
