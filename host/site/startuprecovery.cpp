#include "startuprecovery.h"
#include "startuprecovery_p.h"

#include <host/ground/hostlog.h>
#include <host/ground/hostdatabase.h>
#include <host/partners/authorities.h>
#include <host/partners/walletpayment.h>
#include "salecompletion.h"
#include "salesaving.h"

#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/clientdataset.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>

namespace StartupRecovery {

using namespace detail;

ClosingAnswer SetConcluiFechamento(const ClosingHeader &header, ClosingDatasets &datasets)
{
    const Authorities::HeldBranchCnpj cnpj;
    DataPacket parameters;
    // Every desk notes its save: the fiscal printer's too, whose coupon closes after the save and
    // before the sale's end, so a start with no coupon open still finds a stored sale to end. A
    // sale saved again under the key of a save whose outcome went unknown keeps the note that save
    // left: the desk's last key before it, by which the next start finds it.
    if (header.unsettledSaleKey.isEmpty()
        && CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters)) {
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
    if (!answer.savedSaleKey.isFailure())
        WalletPayment::held(walletPaymentsOf(datasets.cdsMovCaixa.Data()));
    return answer;
}

CancellationAnswer IncluiVendaCan(const CancelledSaleRecord &record)
{
    const CancellationAnswer answer = SaleSaving::IncluiVendaCan(record);
    keyAnswered(answer.result.isFailure() ? QString() : answer.result.toString().trimmed());
    if (!answer.result.isFailure())
        WalletPayment::held(walletPaymentsOf(record.cdsMovCaixa));
    return answer;
}

namespace {

// One pass over what the till left: the kept sales, the interrupted sale and its charges.
Outcome recoverOnce(const DataPacket &parameters, const std::function<void(const QString &)> &tell)
{
    Outcome outcome;
    const auto say = [&](const QString &text) {
        outcome.message = text;
        HostLog::write(QStringLiteral("recuperação: ") + text);
        if (tell)
            tell(text);
    };
    CardProgramAtStart cards;
    // The sales kept aside are asked about again: those kept with an NFC-e their authority did not
    // cancel, stored ones their SAT did not finish, and those whose cancelled record the base
    // refused (on every desk kind), recorded once it takes them.
    const QString kept = parameter(parameters, "DSDIRCAD") + QString::fromLatin1(KeptSales);
    for (const QString &name : QDir(SitePaths::resolve(kept)).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        const QString prefix = kept + QStringLiteral("\\") + name + QStringLiteral("\\");
        if (recoverInterruptedSale(parameters, say, prefix, cards).kind != Outcome::Kind::Failed)
            removeLeftovers(prefix);
        QDir().rmdir(SitePaths::resolve(prefix));
    }
    if (parameter(parameters, "UTILIZAIMPFIS") != QLatin1String("S")) {
        const Outcome interrupted = recoverInterruptedSale(parameters, say, parameter(parameters, "DSDIRCAD"), cards);
        const QString told = outcome.message;
        outcome = interrupted;
        outcome.message = told;
        recordIssuedCfes(parameters, say);
    } else {
        outcome = recoverPrinterReceipt(parameters, tell);
    }
    // Once the interrupted sale is accounted for, nothing is left of it: what a stop in an earlier
    // removal left beside a sale's file gone. A sale not accounted for keeps all it has.
    if (outcome.kind != Outcome::Kind::Failed)
        removeLeftovers(parameter(parameters, "DSDIRCAD"));
    // Every standing sale of the desk then does what it has left outside the base: the sale the
    // till stopped after its save, and any whose partner did not answer then.
    for (const QString &text : SaleCompletion::finishDesk(parameter(parameters, "CDFILIAL"), parameter(parameters, "CDCAIXA")))
        say(text);
    // Once every interrupted sale is accounted for, its charges follow it.
    settleCardCharges(cards);
    if (const QString pending = cards.leftPending(); !pending.isEmpty())
        say(pending);
    if (outcome.kind != Outcome::Kind::Failed) {
        settleWalletPayments(parameters, say);
        // The partners of sales cancelled before the stop hear what they were not told yet; what
        // they refused, or left unanswered again, the operator reads.
        for (const QString &text : SaleSaving::finishPendingCancellations())
            say(text);
    }
    return outcome;
}

// Whether the base answers a question now (a statement it refuses is an answer).
bool baseAnswers()
{
    const HostDatabase::Rows rows =
        HostDatabase::query(QStringLiteral("hostBaseResponde"), QStringLiteral("SELECT COUNT(*) FROM VENDA WHERE 1 = 0"));
    return rows.ok() || !baseDidNotAnswer(rows.kind);
}

constexpr int basePollMs = 2000;
constexpr int basePollsPerQuestion = 90; // three minutes between two questions to the operator

// Waits for the base, a poll at a time; every few minutes `ask` lets the operator stop waiting.
// True once it answers.
bool waitForTheBase(const std::function<bool(const QString &)> &ask)
{
    for (;;) {
        for (int poll = 0; poll < basePollsPerQuestion; ++poll) {
            if (baseAnswers())
                return true;
            Clock::wait(basePollMs);
        }
        if (!ask(QStringLiteral("O servidor de banco de dados ainda não responde, e a venda interrompida não foi "
                                "acertada. Continuar esperando por ele?")))
            return false;
    }
}

} // namespace

void setCleanUpStop(CleanUpStop stop)
{
    cleanUpStop() = std::move(stop);
}

Outcome recoverOpenReceipt(const std::function<void(const QString &)> &tell, const std::function<bool(const QString &)> &ask)
{
    DataPacket parameters;
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("PARAMETROSQUB.CDS")), &parameters))
        return {};
    // What a pass says is told once it is known not to be asked again: a pass the base did not
    // answer is made again once it does, before the screen takes a sale that would take the
    // files of the unsettled one; the operator reads that the till waits, then what was done.
    bool waitTold = false;
    for (;;) {
        QStringList said;
        Outcome outcome = recoverOnce(parameters, [&said](const QString &text) { said << text; });
        outcome.baseSilent = outcome.kind == Outcome::Kind::Failed && !baseAnswers();
        // Nobody to ask whether to wait: what the pass found is told as it stands.
        if (!outcome.baseSilent || !ask) {
            for (const QString &text : std::as_const(said))
                if (tell)
                    tell(text);
            return outcome;
        }
        if (!waitTold && tell)
            tell(QStringLiteral("Uma venda foi interrompida, e o servidor de banco de dados não responde para acertá-la. "
                                "O caixa espera por ele, acerta a venda e só então abre a tela de venda."));
        waitTold = true;
        if (!waitForTheBase(ask))
            return outcome;
    }
}

} // namespace StartupRecovery
