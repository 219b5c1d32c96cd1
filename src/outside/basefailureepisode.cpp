/*
 * Holds back, per thread, the messages about a database server that did not answer while Action or
 * Road spans are open, so that at most one combined message is told per episode. Spans nest: each
 * constructor counts itself into the thread's EpisodeState, and the first to open resets it.
 * hold() collects qualifying requests. tellHeld() or tellFirstWordedOr() then sends one message
 * through Mensagem, after which later holds are only logged and counted. The last destructor to
 * close logs any failure texts never told and clears the state.
 */
#include "basefailureepisode.h"

#include "basewait.h"
#include "ravuvozozod.h"

#include <QDebug>
#include <QStringList>

#include <optional>

namespace {

using Ravuvozozod::BaseFailureEpisode;
using Ravuvozozod::MessageRequest;

// One held failure: its technical text, joined into the told detail, and its kind, ranked by
// kindOf.
struct Held
{
    QString technical; // the failure's own text
    FailureKind kind;
};

// The open episode of this thread, if any.
struct EpisodeState
{
    // Open spans of each kind on this thread; the episode stays open while either count is above
    // zero.
    int actions = 0;
    int roads = 0;
    QList<Held> held;
    // Counts every held request, including those only logged after the message was out, and tell()
    // never clears it.
    int heldSoFar = 0;
    bool told = false; // one message about the base was told in this action
    // The first held message whose words are its own (the failure only in its detail).
    std::optional<MessageRequest> firstWorded;

    bool open() const { return actions > 0 || roads > 0; }
};

EpisodeState &episode()
{
    // Thread-local, so spans on different threads never share held messages.
    thread_local EpisodeState state;
    return state;
}

// Work that may have been done outweighs a base that was away, which outweighs a session ended.
FailureKind kindOf(const QList<Held> &held)
{
    // For example, held kinds {SessionEnded, BaseUnreachable} give BaseUnreachable; an empty list
    // gives SessionEnded.
    for (FailureKind kind : {FailureKind::OutcomeUnknown, FailureKind::BaseUnreachable}) {
        for (const Held &one : held) {
            if (one.kind == kind)
                return kind;
        }
    }
    return FailureKind::SessionEnded;
}

void logLeftOver(EpisodeState &state)
{
    if (state.held.isEmpty())
        return;
    QStringList texts;
    for (const Held &one : std::as_const(state.held))
        texts << one.technical;
    qWarning().noquote() << "base failures held and not told:" << texts.join(QStringLiteral(" | "));
}

// Clearing held keeps logLeftOver from reporting what was told, and told blocks a second message
// until the episode resets.
void tell(EpisodeState &state, const QString &text, const QString &detail, int kind, const QString &scheme)
{
    state.told = true;
    state.held.clear();
    state.firstWorded.reset();
    Ravuvozozod::Mensagem(text, detail, QStringLiteral("N"), QStringLiteral("N"), kind, QString(), scheme, 0);
}

} // namespace

namespace Ravuvozozod {

struct BaseFailureEpisode::Wait
{
    BaseWait::Action action;
};

// m_outermost is read before the count rises, so it is true only when no span of the same kind was
// already open.
BaseFailureEpisode::BaseFailureEpisode(Span span)
    : m_span(span),
      m_outermost(span == Span::Action ? episode().actions == 0 : episode().roads == 0)
{
    EpisodeState &state = episode();
    // Only a fresh episode is reset; a nested span joins the open one and keeps what it holds.
    if (!state.open())
        state = EpisodeState{};
    if (m_span == Span::Action) {
        ++state.actions;
        m_wait = std::make_unique<Wait>();
    } else {
        ++state.roads;
    }
}

BaseFailureEpisode::~BaseFailureEpisode()
{
    EpisodeState &state = episode();
    if (m_span == Span::Action)
        --state.actions;
    else
        --state.roads;
    if (state.open())
        return;
    logLeftOver(state);
    // Resetting after the log leaves the next episode empty.
    state = EpisodeState{};
}

bool BaseFailureEpisode::held() const
{
    return !episode().held.isEmpty();
}

int BaseFailureEpisode::heldSoFar()
{
    return episode().heldSoFar;
}

FailureKind BaseFailureEpisode::heldKind() const
{
    return kindOf(episode().held);
}

bool BaseFailureEpisode::tellFirstWordedOr(const QString &text, int kind, const QString &scheme)
{
    EpisodeState &state = episode();
    // Inner spans, a second telling, or no worded request fall back to tellHeld, which applies its
    // own teller rule.
    if (!m_outermost || state.told || !state.firstWorded)
        return tellHeld(text, kind, scheme);
    const MessageRequest worded = *state.firstWorded;
    tell(state, worded.text, worded.detail, worded.kind, scheme);
    return true;
}

bool BaseFailureEpisode::tellHeld(const QString &text, int kind, const QString &scheme)
{
    EpisodeState &state = episode();
    // A road tells only if it is the outermost road; an action tells only if it is the outermost
    // action with no road open, so roads inside an action take over telling.
    const bool teller = m_span == Span::Road ? m_outermost : m_outermost && state.roads == 0;
    if (!teller || state.told || state.held.isEmpty())
        return false;
    QStringList details;
    for (const Held &one : std::as_const(state.held)) {
        // Repeated technical texts collapse, so two identical failures plus one other give two
        // detail lines.
        if (!details.contains(one.technical))
            details << one.technical;
    }
    tell(state, text.isEmpty() ? words(kindOf(state.held)) : text, details.join(QLatin1Char('\n')), kind, scheme);
    return true;
}

bool BaseFailureEpisode::hold(const MessageRequest &request)
{
    EpisodeState &state = episode();
    // Questions, failures where the server answered, and requests outside an episode return false
    // so the caller shows them normally.
    if (!state.open() || request.question || !baseDidNotAnswer(request.failure))
        return false;
    qWarning().noquote() << "message about the base held:" << request.text
                         << (request.detail.isEmpty() ? QString() : QStringLiteral("/ ") + request.detail);
    ++state.heldSoFar;
    if (state.told)
        return true; // the action's one message is out already: this one is only logged
    state.held << Held{request.failureText, request.failure};
    if (request.worded && !state.firstWorded)
        state.firstWorded = request;
    return true;
}

QString BaseFailureEpisode::words(FailureKind kind)
{
    switch (kind) {
    case FailureKind::BaseUnreachable:
        return QStringLiteral("O servidor de banco de dados não responde agora, e o que dependia dele não foi feito. "
                              "Tente de novo em instantes.");
    case FailureKind::SessionEnded:
        // What was sent before the session ended may have run: nothing says it did not.
        return QStringLiteral("A conexão com o servidor de banco de dados caiu durante a operação, que pode não ter "
                              "sido concluída; confira antes de tentar de novo.");
    case FailureKind::OutcomeUnknown:
        return QStringLiteral("A conexão com o servidor de banco de dados caiu logo depois de um envio, que pode ter "
                              "sido gravado ou não; confira antes de tentar de novo.");
    // Any other kind has no words of its own.
    default:
        return QString();
    }
}

} // namespace Ravuvozozod
