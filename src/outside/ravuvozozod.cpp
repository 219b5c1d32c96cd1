/*
 * Shows messages and failures to the cashier in a Qt message box. Mensagem, tellFailure and
 * MensagemMetodo each fill a MessageRequest and hand it to show(). show() settles its kind and
 * whether it is a question, lets BaseFailureEpisode hold it back, and moves any technical text
 * into the detail. It then passes the request to the showMessage hook of the shared services
 * table, which defaults to a modal QMessageBox. MontaRodapeGeral builds the footer line of a
 * screen.
 */
#include "ravuvozozod.h"

#include <runtime/clock.h>
#include <runtime/datapacket.h>
#include <runtime/ptbr.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QtDebug>

namespace {

const char *const programVersion = "VendaCons 0.1";

// A kind outside Question, Warning and Error gets the Information title, matching the icon chosen
// below.
QString windowTitle(int kind)
{
    switch (kind) {
    case Ravuvozozod::Question:
        return QStringLiteral("Pergunta");
    case Ravuvozozod::Warning:
        return QStringLiteral("Atenção");
    case Ravuvozozod::Error:
        return QStringLiteral("Erro");
    default:
        return QStringLiteral("Informação");
    }
}

QMessageBox::Icon windowIcon(int kind)
{
    switch (kind) {
    case Ravuvozozod::Question:
        return QMessageBox::Question;
    case Ravuvozozod::Warning:
        return QMessageBox::Warning;
    case Ravuvozozod::Error:
        return QMessageBox::Critical;
    default:
        return QMessageBox::Information;
    }
}

// Field names become a tab-separated header line, followed by one line per row: fields A and B
// with row 1, 2 give "A\tB\n1\t2".
QString packetText(const DataPacket &packet)
{
    QStringList names;
    for (const FieldDef &field : packet.fields)
        names << field.name;
    QStringList lines{names.join(QLatin1Char('\t'))};
    for (const QList<Variant> &row : packet.rows) {
        QStringList cells;
        for (const Variant &cell : row)
            cells << cell.toString();
        lines << cells.join(QLatin1Char('\t'));
    }
    return lines.join(QLatin1Char('\n'));
}

// The object name, not the caption, is what showMessageBox checks to tell which button was
// clicked.
QPushButton *addButton(QMessageBox &box, const QString &caption, const char *name,
                       QMessageBox::ButtonRole role)
{
    QPushButton *button = box.addButton(caption, role);
    button->setObjectName(QLatin1String(name));
    return button;
}

// A plain message gets one OK button that is both the default and the Escape answer. A question
// makes Sim the default only when defaultAnswer trims and uppercases to "S" (" s " counts). Escape
// always answers Não.
void addAnswerButtons(QMessageBox &box, const Ravuvozozod::MessageRequest &request)
{
    if (!request.question) {
        QPushButton *ok = addButton(box, QStringLiteral("OK"), "btnOK", QMessageBox::AcceptRole);
        box.setDefaultButton(ok);
        box.setEscapeButton(ok);
        return;
    }
    QPushButton *yes = addButton(box, QStringLiteral("Sim"), "btnSim", QMessageBox::YesRole);
    QPushButton *no = addButton(box, QStringLiteral("Não"), "btnNao", QMessageBox::NoRole);
    box.setDefaultButton(request.defaultAnswer.trimmed().toUpper() == QLatin1String("S") ? yes : no);
    box.setEscapeButton(no);
}

// True only for a question answered with Sim. Escape clicks Não and OK is never Sim, so both give
// false.
bool showMessageBox(const Ravuvozozod::MessageRequest &request)
{
    std::unique_ptr<QMessageBox> box = Ravuvozozod::buildMessageBox(request, QApplication::activeWindow());
    box->exec();
    return request.question && box->clickedButton()
        && box->clickedButton()->objectName() == QLatin1String("btnSim");
}

Ravuvozozod::Services defaultServices()
{
    Ravuvozozod::Services s;
    s.showMessage = showMessageBox;
    return s;
}

// The data layer's mark on a technical text (Qub_movrela::ADOExceptionMessage). Nothing is
// decided by it: a text that carries it has reached the window without its failure's kind, and
// only its presentation is mended, so that the cashier never reads it as the main line.
const QString technicalMark = QStringLiteral("[DBNETLIB]");

// Words for a technical text whose kind did not come with it: true whether the base was away or
// ended the session, so they claim neither that the work was done nor that it was not.
const QString technicalWords = QStringLiteral(
    "A comunicação com o servidor de banco de dados falhou durante a operação, que pode não ter sido concluída; "
    "confira antes de tentar de novo.");

// Either part may be empty; only when both are present are they joined with a newline.
QString joinedDetail(const QString &first, const QString &second)
{
    if (first.isEmpty())
        return second;
    return second.isEmpty() ? first : first + QLatin1Char('\n') + second;
}

// A kind out of range becomes Information. The question flag is recomputed, so a defaultAnswer of
// "S" turns any kind into a Yes/No question. A request held by BaseFailureEpisode shows nothing
// and answers false.
bool show(Ravuvozozod::MessageRequest request)
{
    request.kind = request.kind >= Ravuvozozod::Information && request.kind <= Ravuvozozod::Error
        ? request.kind
        : int(Ravuvozozod::Information);
    request.question = Ravuvozozod::isQuestion(request.kind, request.defaultAnswer);
    if (Ravuvozozod::BaseFailureEpisode::hold(request))
        return false;
    // Everything from the mark onwards moves to the detail, and the words before it are kept:
    // "Falha [DBNETLIB] x" is shown as "Falha " followed by technicalWords, with "[DBNETLIB] x"
    // appended to the detail.
    if (const qsizetype at = request.text.indexOf(technicalMark); at >= 0) {
        qWarning().noquote() << "a technical text reached the message window without its kind:" << request.text;
        request.detail = joinedDetail(request.detail, request.text.mid(at));
        request.text = request.text.left(at) + technicalWords;
    }
    // A hook left empty by a caller still falls back to the real message box.
    const auto &window = Ravuvozozod::services().showMessage ? Ravuvozozod::services().showMessage : showMessageBox;
    const bool answer = window(request);
    return request.question && answer;
}

} // namespace

namespace Ravuvozozod {

Services &services()
{
    // Built on the first call and shared by every later message, so a replaced showMessage hook
    // takes effect everywhere until resetServices is called.
    static Services table = defaultServices();
    return table;
}

void resetServices()
{
    services() = defaultServices();
}

bool isQuestion(int kind, const QString &defaultAnswer)
{
    return kind == Question || defaultAnswer.trimmed().toUpper() == QLatin1String("S");
}

std::unique_ptr<QMessageBox> buildMessageBox(const MessageRequest &request, QWidget *parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(windowTitle(request.kind));
    box->setIcon(windowIcon(request.kind));
    box->setText(request.text);
    if (!request.detail.isEmpty())
        box->setInformativeText(request.detail);
    // The dataset goes into the expandable detailed text only when it holds something.
    if (request.dataset && !request.dataset->isEmpty())
        box->setDetailedText(packetText(*request.dataset));
    addAnswerButtons(*box, request);
    return box;
}

// The flag, extra and reserved arguments are accepted but never read.
bool Mensagem(const QString &text, const QString &detail, const QString & /*flag*/,
              const QString &defaultAnswer, int kind, const QString & /*extra*/,
              const QString &scheme, int /*reserved*/, const DataPacket *dataset)
{
    MessageRequest request;
    request.text = text;
    request.detail = detail;
    request.defaultAnswer = defaultAnswer;
    request.kind = kind;
    request.scheme = scheme;
    request.dataset = dataset;
    return show(request);
}

// Caller text wins. Failing that, a base failure uses BaseFailureEpisode's words. In either case
// the failure's own text follows the caller's detail. Otherwise the failure text itself is the
// main line. The "N" default keeps it from being a question unless kind is Question.
bool tellFailure(const QString &text, const Variant &failure, int kind, const QString &scheme, const QString &detail)
{
    MessageRequest request;
    request.failure = failure.failureKind();
    request.failureText = failure.failureText();
    request.worded = !text.isEmpty();
    const QString ownWords = failure.isBaseFailure() ? BaseFailureEpisode::words(request.failure) : QString();
    if (request.worded || !ownWords.isEmpty()) {
        request.text = request.worded ? text : ownWords;
        request.detail = joinedDetail(detail, request.failureText);
    } else {
        request.text = request.failureText;
        request.detail = detail;
    }
    request.defaultAnswer = QStringLiteral("N");
    request.kind = kind;
    request.scheme = scheme;
    return show(request);
}

// On success value takes the result and the answer is true. Every failure is logged. Unreported,
// value keeps the failure for the caller; reported, it is shown and value is cleared.
bool MensagemMetodo(const Variant &result, bool report, int /*reserved*/, const QString &method,
                    const QString &unit, const QString &context, const QString &scheme,
                    Variant &value)
{
    if (!result.isFailure()) {
        value = result;
        return true;
    }
    const QString detail = QStringLiteral("Método: %1 - Unidade: %2 - Contexto: %3")
                               .arg(method, unit, context);
    qWarning().noquote() << "server call failed:" << detail << "-" << result.failureText();
    if (!report) {
        value = result;
        return false;
    }
    tellFailure(QString(), result, Error, scheme, detail);
    value = Variant();
    return false;
}

// The parts are joined with " | ", and empty ones are dropped: ("T01", true, "s") gives "T01 |
// VendaCons 0.1 | ECF | " followed by today's short date.
QString MontaRodapeGeral(bool fiscalPrinterInUse, const QString &screenCode, const QString &withDate)
{
    QStringList parts{screenCode, QLatin1String(programVersion)};
    if (fiscalPrinterInUse)
        parts << QStringLiteral("ECF");
    if (withDate.trimmed().toUpper() == QLatin1String("S"))
        parts << PtBr::DateToStr(Clock::now().date());
    parts.removeAll(QString());
    return parts.join(QStringLiteral(" | "));
}

} // namespace Ravuvozozod
