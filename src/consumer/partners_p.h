#pragma once

// Private to the partner clients of the consumer subsystem (partners_*.cpp).

#include "consumersale.h"

#include <runtime/variant.h>

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <thread>

class ClientDataSet;
class SaleContext;

namespace PartnerClients {

// Appends lines to a partner's daily log file (a Windows-style path below the site folder),
// each as "<dd/mm/yyyy hh:nn:ss> - <text>" unless `stamped` is false. A log that cannot be
// written is reported to the process log and never fails the caller.
void appendLog(const QString &windowsPath, const QStringList &lines, bool stamped = true);
// The stamp of a log line, from the sale's clock.
QString stamp();
// The text with every non-empty secret replaced by "***".
QString redacted(QString text, const QStringList &secrets);
// A partner's answer as a log line may carry it: secrets hidden, control and undecodable bytes
// written as "\xNN" (or "\u{NNNN}"), and a long answer cut to its start with its length said.
QString loggableAnswer(const QString &text, const QStringList &secrets);
// A JSON answer as the log keeps it: the members named `keys`, at any depth, hold "***". A
// secret is thus replaced before the text is written, however JSON escaped it. A text that
// is no JSON comes back as it is.
QString withMembersHidden(const QString &json, const QStringList &keys);

// A member of a JSON answer, read by a real parser: a string as it stands, a number or a
// Boolean as its text; empty when the answer is no JSON object or lacks the member.
QString jsonMember(const QString &answer, const QString &key);
// Whether the answer parses as a JSON object.
bool isJsonObject(const QString &answer);
// The text as a JSON string literal, quotes included.
QString jsonString(const QString &text);

// Loads a server answer into the dataset; false (and the failure's or the load's text in
// `error`) when the answer is a failure or no data packet.
bool loadPacket(ClientDataSet &dataset, const Variant &answer, QString &error);

// What a partner answered, in words for the operator: no answer (and why), its HTTP status
// with the start of its body, or a body that does not read. `secrets` never appear in it, nor
// any control byte of the body (shownText).
QString answeredText(int status, const QString &text, bool unreadable, const QStringList &secrets = {});
// A partner's text as a person may read it in a message: control and unprintable characters
// (a NUL, \x01, an escape sequence) become blanks, and runs of blanks one. The log keeps the
// text as it came, escaped (loggableAnswer).
QString shownText(const QString &text);

// A partner call of a sale's cancellation that did not complete, kept on the till (one JSON
// file in Dados\PendentesParceiros, written whole or not at all) until the partner answers.
// `key` names it once: keeping the same key again replaces the file.
struct PendingCall
{
    QString partner; // "AME" or "GCOM"
    QString key;     // what the partner applies once, as the operator is told it
    QJsonObject values;
    QString file;
};
// `kept` (an ISO time) keeps the call's place in the queue when it is written again.
bool keepPending(const QString &partner, const QString &key, const QJsonObject &values, const QString &kept = QString());
QList<PendingCall> pendingCalls();
void dropPending(const PendingCall &call);
// A call kept, or left kept by a pass, is due again some minutes later: a silent partner then
// holds the till between sales once in a while, never every moment.
void markTried(const PendingCall &call);
bool dueForRetry(const PendingCall &call);

// A partner call of a cancellation that was done, remembered on the till (one small file a
// key in Dados\ConcluidosParceiros, dropped after a month): a cancellation pressed again after
// another partner refused does not send it again, which a partner may answer with a refusal.
bool rememberDone(const QString &partner, const QString &key);
bool doneBefore(const QString &partner, const QString &key);
// The key a sale's 4ALL cashback given back is remembered by.
QString fourAllGiveBackKey(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA);

// One sender at a time for a partner call: the pass of kept calls on its worker, or a
// cancellation on the screen. Held while the call is sent; a sender that does not get it
// leaves the call to the one sending it. Any thread.
class CallClaim
{
public:
    CallClaim(const QString &partner, const QString &key);
    ~CallClaim();
    CallClaim(const CallClaim &) = delete;
    CallClaim &operator=(const CallClaim &) = delete;
    bool held() const { return m_held; }

private:
    QString m_name;
    bool m_held = false;
};

} // namespace PartnerClients

// The AME provider's requests for one branch's settings: a token by the branch's Basic
// credentials, then the refund order. It needs no sale context, so the pass of kept calls
// sends from its worker with it; its log lines never carry the credentials.
class AmeClient
{
public:
    struct Settings
    {
        QString url;
        QString mode; // "P" production, anything else homologation; sent raw in x-api-mode
        QString login;
        QString password;
    };
    AmeClient() = default;
    explicit AmeClient(Settings settings) : m_settings(std::move(settings)) {}

    // Done on an answer that reads; Refused when AME refused the request; Pending when the
    // refund may have been paid without its answer reaching the till, or was not sent (no token).
    PartnerCall::Outcome refund(const QString &captureId, const QString &paymentId, double value);
    // What AME answered to the last call that failed, and whether it left one unanswered.
    const QString &answered() const { return m_answered; }
    bool unanswered() const { return m_unanswered; }

    void logReembolsoAME(const QString &line, const QString &detail = QString()) const;

private:
    static QString montaBodyEstornoAME(double value, const QString &captureId, const QString &paymentId);
    QString buscaTokenAME(const QString &captureId, const QString &paymentId);
    PartnerCall::Outcome refundOrdemAME(const QString &token, const QString &captureId, const QString &paymentId,
                                        double value);
    QString detailOf(const QString &header, const QString &body, const QString &error) const;
    QStringList secrets() const;

    Settings m_settings;
    QString m_answered;
    bool m_unanswered = false; // a call ended by its time-out or a lost connection
};

// The AME wallet refund of one sale, on the screen: the sale's wallet payments and the
// branch's settings from the base, each payment refunded by an AmeClient.
class AmeRefund
{
public:
    explicit AmeRefund(SaleContext &context) : m_context(context) {}
    PartnerCall run(const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA, const QDateTime &DTABERTUR,
                    const QString &onRefusal = QString());
    // The branch's settings; false (logged) when the base does not give them.
    bool loadSettings(const QString &CDFILIAL, AmeClient::Settings &settings);
    // The same from the base's answer to getDadosAme, without a sale context.
    static bool settingsOf(const Variant &answer, const QString &CDFILIAL, AmeClient::Settings &settings);
    // The key a payment's refund is kept and remembered by.
    static QString keyOf(const QString &paymentId);
    // One payment refunded once: Done also when it was refunded before (and remembered so);
    // Pending with `elsewhere` when another sender holds it now, or when `client` already left
    // a call unanswered (the till then waits no more).
    static PartnerCall::Outcome refundOnce(AmeClient &client, const QString &captureId, const QString &paymentId,
                                           double value, bool &elsewhere);

private:
    SaleContext &m_context;
};

// One GCOM cancelBalance request, built on the screen from the base; sending it needs no sale
// context, so the pass of kept calls sends it from its worker.
struct GcomRequest
{
    QString url; // endpoint included
    QString body;
    QString token;

    // Sends it once: Done when the platform accepted it; Refused when it answered a refusal;
    // Pending otherwise (it may have cancelled without the answer reaching the till).
    // `answered` says what it answered; `unanswered` when it left the request unanswered.
    PartnerCall::Outcome send(QString &answered, bool &unanswered) const;
};

// The GCOM cashback cancellation of one sale.
class GcomCancellation
{
public:
    explicit GcomCancellation(SaleContext &context) : m_context(context) {}
    bool run(const QString &Endpoint, const QString &CDFILIAL, const QString &CDCAIXA, const QString &NRSEQVENDA);
    // The cancellation of the store's sale, sent once: Done also when the store or the sale has
    // nothing at the platform; `answered` says what went wrong otherwise. Pending: kept on the
    // till with the sale's key (or already kept and being sent by the pass of kept calls).
    // `send` false: everything but the request itself, which is kept to send later.
    PartnerCall::Outcome cancel(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDCAIXA,
                                const QString &NRSEQVENDA, QString &answered, bool send = true);
    // Everything of cancel but the sending: true with the request to send; false with the
    // outcome (Done: nothing to cancel there; Pending: the base could not say, `answered`).
    bool build(const QString &CDFILIAL, const QString &CDLOJA, const QString &CDCAIXA, const QString &NRSEQVENDA,
               GcomRequest &request, PartnerCall::Outcome &outcome, QString &answered);
    // The platform left the last cancellation unanswered (time-out or lost connection).
    bool unanswered() const { return m_unanswered; }
    // The last cancellation was not sent here: the pass of kept calls is sending it now.
    bool sentElsewhere() const { return m_sentElsewhere; }
    // The key a sale's cancellation is kept by.
    static QString keyOf(const QString &NRSEQVENDA);

    static QString montaXmlCancelBalance(const QString &brandId, const QString &cnpj, const QString &saleCode,
                                         const QString &saleExtCode);
    static void LogGCOM(const QString &text);

    // build without a sale context: the store's settings (`settings`, loaded from the answer of
    // getDadosGCOM) and the sale's data as the base answered them.
    static bool buildFrom(ClientDataSet &settings, const Variant &settingsAnswer, const Variant &saleAnswer,
                          const QString &NRSEQVENDA, GcomRequest &request, PartnerCall::Outcome &outcome,
                          QString &answered);
    // Sends the built request of the sale's cancellation once (no other sender holds it, not
    // done before), remembering it done when the platform took it.
    static PartnerCall::Outcome sendOnce(const GcomRequest &request, const QString &NRSEQVENDA, QString &answered,
                                         bool &unanswered, bool &elsewhere);

private:
    enum class Built { Nothing, Failed, Request };
    static Built buildRequest(const ClientDataSet &settings, const QString &Endpoint, const Variant &saleAnswer,
                              const QString &NRSEQVENDA, GcomRequest &request, QString &answered);

    SaleContext &m_context;
    QString m_answered;
    bool m_unanswered = false;
    bool m_sentElsewhere = false;
};

// The kept partner calls sent again away from the screen: at start-up and between sales a
// pass reads the due calls and what they need from the base on the screen's thread, then
// sends them on a worker thread of its own, so that a stalled partner holds no key press.
// One pass at a time; the cashier is told its outcome between sales.
class KeptCallsPass : public QObject
{
public:
    explicit KeptCallsPass(SaleContext &context);
    // Ends a pass still sending: its request in flight is abandoned (the call stays kept).
    ~KeptCallsPass() override;
    KeptCallsPass(const KeptCallsPass &) = delete;
    KeptCallsPass &operator=(const KeptCallsPass &) = delete;

    // Starts a pass over every kept call, or only the due ones; nothing when one is sending.
    void start(bool dueOnly);
    // Ends the pass sending now, if any, as the destructor does; its outcome is not told.
    void stop();
    bool sending() const { return m_worker.joinable(); }
    // `finished` runs on the screen's thread when the pass sending now ends; at once when none is.
    void whenFinished(std::function<void()> finished);
    // Tells the cashier what the last pass confirmed or the partners refused, once.
    void tellOutcome();

private:
    struct Work;
    void finished(const std::shared_ptr<Work> &work);

    SaleContext &m_context;
    std::thread m_worker;
    bool m_starting = false;
    std::shared_ptr<Work> m_work;
    QStringList m_untold;
    QList<std::function<void()>> m_waiting;
};
