#include "startuprecovery.h"
#include "startuprecovery_p.h"

#include <host/ground/hostlog.h>
#include "salesaving.h"

#include <runtime/cdsfile.h>
#include <runtime/clientdataset.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>

namespace StartupRecovery {

using namespace detail;

ClosingAnswer SetConcluiFechamento(const ClosingHeader &header, ClosingDatasets &datasets)
{
    DataPacket parameters;
    // The fiscal-printer desk's start finds an interrupted sale by the printer's open receipt and
    // never reads a note: none is written there. A sale saved again under the key of a save whose
    // outcome went unknown keeps the note that save left: the desk's last key before it, by which
    // the next start finds it.
    if (header.unsettledSaleKey.isEmpty()
        && CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters)
        && startReadsNote(parameters)) {
        const QString salePath = recoveryPath(parameter(parameters, "DSDIRCAD"), SaleFile);
        const QByteArray more = documentNote(header, datasets);
        const Variant unnoted =
            QFile::exists(salePath) ? noteSave(parameters, salePath, datasets.firstLineAt, more) : Variant();
        // Nothing is stored without the note the next start reads: the sale stays on the screen.
        if (unnoted.isFailure()) {
            noteRefusedSave(salePath, datasets.firstLineAt, more);
            const QString text = QStringLiteral("A venda não foi gravada: a base não respondeu ao consultar a última venda "
                                                "do caixa (%1).")
                                     .arg(unnoted.failureText());
            HostLog::write(text);
            ClosingAnswer refused;
            refused.failure = text;
            refused.savedSaleKey = Variant::failure(text, unnoted.failureKind());
            return refused;
        }
    }
    const ClosingAnswer answer = SaleSaving::SetConcluiFechamento(header, datasets);
    keyAnswered(answer.savedSaleKey.isFailure() ? QString() : answer.savedSaleKey.toString().trimmed());
    return answer;
}

CancellationAnswer IncluiVendaCan(const CancelledSaleRecord &record)
{
    const CancellationAnswer answer = SaleSaving::IncluiVendaCan(record);
    keyAnswered(answer.result.isFailure() ? QString() : answer.result.toString().trimmed());
    return answer;
}

Outcome recoverOpenReceipt(const std::function<void(const QString &)> &tell)
{
    DataPacket parameters;
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters))
        return {};
    Outcome outcome;
    const auto say = [&](const QString &text) {
        outcome.message = text;
        HostLog::write(QStringLiteral("recuperação: ") + text);
        if (tell)
            tell(text);
    };
    CardProgramAtStart cards;
    if (parameter(parameters, "UTILIZAIMPFIS") != QLatin1String("S")) {
        // The sales kept with an NFC-e their authority did not cancel are asked about again.
        const QString kept = parameter(parameters, "DSDIRCAD") + QString::fromLatin1(KeptSales);
        for (const QString &name : QDir(SitePaths::resolve(kept)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString prefix = kept + QStringLiteral("\\") + name + QStringLiteral("\\");
            recoverInterruptedSale(parameters, say, prefix, cards);
            QDir().rmdir(SitePaths::resolve(prefix));
        }
        const Outcome interrupted = recoverInterruptedSale(parameters, say, parameter(parameters, "DSDIRCAD"), cards);
        const QString told = outcome.message;
        outcome = interrupted;
        outcome.message = told;
        recordIssuedCfes(parameters, say);
    } else {
        outcome = recoverPrinterReceipt(parameters, tell);
    }
    // Once every interrupted sale is accounted for, its charges follow it.
    settleCardCharges(cards);
    if (const QString pending = cards.leftPending(); !pending.isEmpty())
        say(pending);
    return outcome;
}

} // namespace StartupRecovery
