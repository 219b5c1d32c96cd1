#include "settlement.h"

#include "chartexchange_p.h"
#include "printerfailover.h"
#include "settlebutton_p.h"
#include "settlement_p.h"
#include "unsettledsave_p.h"

#include <sale/formnames.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>
#include <outside/ping.h>
#include <outside/ravuvozozod.h>
#include <runtime/abort.h>

#include <QDialog>
#include <QTimer>

Settlement::Settlement(SaleContext &context)
    : m_context(context), m_lastRoadEnd(std::make_unique<RoadEnd>()),
      m_failover(std::make_unique<FailoverWorker>(context))
{
}

Settlement::~Settlement() = default;

namespace {

// The one message of a settlement during which the base failed, by what became of the sale and
// by how the base failed (`kind`: it did not answer, or it only ended a session).
QString baseFailureOutcome(const RoadEnd &end, FailureKind kind, bool unsettled, bool documentIssued)
{
    // A sale whose save the base did not answer is neither saved nor unsaved yet.
    if (unsettled)
        return UnsettledSaveKeeper::message(documentIssued);
    const bool away = kind == FailureKind::BaseUnreachable;
    switch (end.kind) {
    case RoadEnd::Kind::Sold:
        return away ? QStringLiteral("A venda foi gravada. O servidor de banco de dados não respondeu a parte do "
                                     "recebimento; o caixa está livre para a próxima venda.")
                    : QStringLiteral("A venda foi gravada. A conexão com o servidor de banco de dados caiu durante "
                                     "parte do recebimento; o caixa está livre para a próxima venda.");
    case RoadEnd::Kind::Reset: // the road has told why the sale must be made again
        return away ? QStringLiteral("O servidor de banco de dados não responde: a venda não foi gravada e deverá ser "
                                     "realizada novamente.")
                    : QStringLiteral("A conexão com o servidor de banco de dados caiu: a venda não foi gravada e "
                                     "deverá ser realizada novamente.");
    default:
        return away ? QStringLiteral("O servidor de banco de dados não responde: a venda não foi gravada e continua na "
                                     "tela para novo recebimento. Tente de novo em instantes.")
                    : QStringLiteral("A conexão com o servidor de banco de dados caiu: a venda não foi gravada e "
                                     "continua na tela para novo recebimento. Tente de novo.");
    }
}

} // namespace

// A base that stops answering during the settlement fails each call after it the same way:
// the cashier reads one message, which says what became of the sale, not one per call.
void Settlement::spbRecebClick(QObject *)
{
    Ravuvozozod::BaseFailureEpisode baseFailures;
    const QString &scheme = m_context.state().params.stIDESQUEMA;
    try {
        SettleButton(m_context, *m_lastRoadEnd).run();
    } catch (const EAbort &) {
        // A refusal after a held message: the sale stays on the screen, and the cashier is
        // told why before the silent abort goes on.
        baseFailures.tellHeld(baseFailureOutcome(RoadEnd{}, baseFailures.heldKind(), saleAwaitsItsSave(),
                                                 UnsettledSaveKeeper::documentBeforeSave(m_context.state().params)),
                              Ravuvozozod::Error, scheme);
        throw;
    }
    // A sale reset by its road (a cancelled coupon, an NFC-e in contingency) was told why by
    // the road; what the base did not take after it (a cancellation record kept on the till)
    // is told in its own words.
    const QString outcome =
        baseFailureOutcome(*m_lastRoadEnd, baseFailures.heldKind(), saleAwaitsItsSave(),
                           UnsettledSaveKeeper::documentBeforeSave(m_context.state().params));
    if (m_lastRoadEnd->kind == RoadEnd::Kind::Reset)
        baseFailures.tellFirstWordedOr(outcome, Ravuvozozod::Error, scheme);
    else
        baseFailures.tellHeld(outcome, Ravuvozozod::Error, scheme);
}

void Settlement::timImpressoraBackupTimer(QObject *)
{
    m_failover->tick(m_context.form().findChild<QTimer *>(FormName::timImpressoraBackup));
}

bool Settlement::VerificaImpressoraRede(const QString &host)
{
    return Ping::echo(host, 500).replied;
}

QString Settlement::FuncChartRec(const QString &amount)
{
    return ChartExchange(m_context).run(amount);
}

void Settlement::cleanDirectoryChart()
{
    ChartExchange::cleanDirectoryChart();
}

QMutex &Settlement::cs()
{
    static QMutex lock;
    return lock;
}

bool Settlement::lastRoadSold() const
{
    return m_lastRoadEnd->kind == RoadEnd::Kind::Sold;
}

QString Settlement::lastRoadReason() const
{
    return m_lastRoadEnd->reason;
}
