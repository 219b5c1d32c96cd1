#pragma once

#include <vendacons_export.h>

#include <runtime/variant.h>

#include <QString>

#include <functional>
#include <memory>

class QMessageBox;
class QWidget;
struct DataPacket;

// The message window of the utility package and the checker of server results.
//
// Every message goes through one replaceable service (services().showMessage), so that tests
// install a scripted fake (tests/support/fakemessages.h) and the host may put its own window.
// The default is a modal QMessageBox with pt-BR buttons.
namespace Ravuvozozod VENDACONS_EXPORT {

enum MessageKind { Information = 0, Question = 1, Warning = 2, Error = 3 };

// What a message asks of the window, as the callers pass it.
struct MessageRequest
{
    QString text;
    QString detail;        // a second, smaller text; may be empty
    QString defaultAnswer; // "S" or "N": the button focused on a question
    int kind = Information;
    QString scheme;        // the colour scheme of the site; the window may ignore it
    bool question = false; // asks yes or no (see isQuestion)
    const DataPacket *dataset = nullptr; // rows shown under the text; not owned
};

struct Services
{
    // Shows the message and, for a question, answers true for yes. Runs a modal loop.
    std::function<bool(const MessageRequest &)> showMessage;
};

// The process-wide table. Replace a member to take over; resetServices() restores the defaults.
Services &services();
void resetServices();

// A message asks yes or no when its kind is Question or its default answer is "S": callers of
// the sale write questions both ways ("S" with kind 0 or 1).
bool isQuestion(int kind, const QString &defaultAnswer);

// The default window, built but not run: icon and title by kind, the text, the detail as
// informative text, the dataset's rows as detailed text, and "Sim"/"Não" (objects "btnSim",
// "btnNao", the default answer's button focused, Escape is "Não") or one "OK" ("btnOK").
std::unique_ptr<QMessageBox> buildMessageBox(const MessageRequest &request, QWidget *parent = nullptr);

// Shows a message. Kinds: 0 information, 1 question, 2 warning (the open-drawer notice),
// 3 error; an unknown kind shows as information. `flag`, `extra` and `reserved` are taken in the
// callers' order and not used. The answer is true only when a question was answered yes; a
// message that asks nothing answers false.
bool Mensagem(const QString &text, const QString &detail, const QString &flag,
              const QString &defaultAnswer, int kind, const QString &extra, const QString &scheme,
              int reserved, const DataPacket *dataset = nullptr);

// One cashier action (a settlement, a table's order) during which the base may stop answering:
// the failures that follow the first one (each call after it fails the same way) are not each
// told. While an episode is open, a message that carries a base that did not answer (the
// "[DBNETLIB]" mark in its text or detail) and asks nothing is held and logged instead of shown;
// the episode's owner, who alone knows what became of the sale, tells one message in its place
// with tellHeld(). Episodes nest: an inner one joins the outermost, and only the outermost
// tells. GUI thread only, as the messages are.
class VENDACONS_EXPORT BaseFailureEpisode
{
public:
    BaseFailureEpisode();
    ~BaseFailureEpisode();
    BaseFailureEpisode(const BaseFailureEpisode &) = delete;
    BaseFailureEpisode &operator=(const BaseFailureEpisode &) = delete;

    // Whether a message about the base was held in this episode (the outermost's).
    bool held() const;
    // When a message was held and this is the outermost episode: shows `text` once, with the
    // held messages' technical texts as its detail, and holds nothing more. True when shown.
    bool tellHeld(const QString &text, int kind, const QString &scheme);
    // As tellHeld, but when a held message had words of its own (the technical text only in its
    // detail, as a record kept on the till says), the first such one is shown as it was.
    bool tellFirstWordedOr(const QString &text, int kind, const QString &scheme);

private:
    bool m_outermost;
};

// Whether a message text or detail carries the mark of a base that did not answer.
bool carriesBaseFailure(const QString &text);

// The checker every server call's answer passes through, in both call shapes of the sale:
//  - a failure with `report` set is shown as an error (the failure's text, with the method,
//    unit and context in the detail) and `value` becomes empty, so the caller goes on with "no
//    data" (an empty packet, an empty text, 0, False) rather than with an error text;
//  - a failure without `report` is handed back unchanged in `value` (its text reads as an error
//    text that matches nothing), and nothing is shown;
//  - anything else is handed back unchanged.
// Answers true when the result was usable (not a failure). `reserved` is not used.
bool MensagemMetodo(const Variant &result, bool report, int reserved, const QString &method,
                    const QString &unit, const QString &context, const QString &scheme,
                    Variant &value);

// The footer of a sale screen: the screen code, the program and its version, "ECF" when a
// fiscal printer is in use, and the current date (clock) when `withDate` is "S", joined by
// " | ": "KAL51000 | VendaCons 0.1 | ECF | 05/03/2024".
QString MontaRodapeGeral(bool fiscalPrinterInUse, const QString &screenCode, const QString &withDate);

} // namespace Ravuvozozod
