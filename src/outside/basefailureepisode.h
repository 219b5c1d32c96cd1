#pragma once

#include <vendacons_export.h>

#include <runtime/variant.h>

#include <QString>

#include <memory>

namespace Ravuvozozod {

struct MessageRequest;

// One cashier action during which the base may stop answering: the failures that follow the
// first one (each call after it fails the same way) are not each told, and the cashier reads
// one message in words.
//
// While an episode is open, a message that tells a failure whose base did not answer (its kind
// says so: baseDidNotAnswer) and asks nothing is held and logged
// instead of shown. Two spans nest:
//  - an Action is the whole cashier action, opened where the screen dispatches a key press or
//    a click (and around the start-up): its calls share one bounded wait for the base
//    (basewait.h), and what is still held when it ends is told in one message by the held
//    failures' kind, which claims nothing about a sale;
//  - a Road is a part of it that knows what became of the sale (a settlement, an order): the
//    outermost road tells one message in its place with tellHeld().
// Only one message about the base is told in one action: what is held after it is logged.
// GUI thread only, as the messages are (the state is the calling thread's).
class VENDACONS_EXPORT BaseFailureEpisode
{
public:
    enum class Span { Action, Road };

    explicit BaseFailureEpisode(Span span = Span::Road);
    ~BaseFailureEpisode();
    BaseFailureEpisode(const BaseFailureEpisode &) = delete;
    BaseFailureEpisode &operator=(const BaseFailureEpisode &) = delete;

    // Whether a message about the base is held now.
    bool held() const;
    // How many messages about the base were held in this action so far, told or not: a road
    // compares it before and after a step to know whether the base failed during the step.
    static int heldSoFar();
    // What the held failures say of the base: OutcomeUnknown when one may have been done after
    // all, else BaseUnreachable when one found it away, SessionEnded when it only ended
    // sessions (and when nothing is held).
    FailureKind heldKind() const;
    // When a message is held, this is the outermost road (or an action with no road) and
    // nothing was told in this action yet: shows `text` once, with the held messages' technical
    // texts as its detail, and holds nothing more. True when shown.
    bool tellHeld(const QString &text, int kind, const QString &scheme);
    // As tellHeld, but when a held message had words of its own (a road's or a record's, with
    // the failure only in its detail), the first such one is shown as it was.
    bool tellFirstWordedOr(const QString &text, int kind, const QString &scheme);

    // The message window's question: holds `request` when an episode is open, the request
    // tells a failure whose base did not answer and asks nothing. True when held.
    static bool hold(const MessageRequest &request);

    // The words of a failure whose base did not answer, for a message that says nothing of a
    // sale: what happened and what to do.
    static QString words(FailureKind kind);

private:
    Span m_span;
    bool m_outermost;
    struct Wait;
    std::unique_ptr<Wait> m_wait; // an action's one wait for the base
};

} // namespace Ravuvozozod
