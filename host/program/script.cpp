/*
 * Turns the text of a host script into the steps that main hands to the script runner. parse reads
 * the text line by line and skips blank lines and those starting with #. parseLine matches each
 * line's first word, in any case, against the Commands table, and that command's reader fills the
 * step's fields from the rest of the line. A bad line adds an error with its line number and
 * parsing goes on, so one pass reports every error. parseKey turns key names into key
 * combinations, and describe writes a step back in script form.
 */
#include "script.h"

#include <QKeySequence>

namespace HostScript {

namespace {

// The wait used by a wait-form step whose line gives no number of seconds.
constexpr int DefaultFormWaitMs = 30000;

// The rest of a line after its first `words` words, with surrounding quotes taken off.
QString rest(const QString &line, int words)
{
    QString text = line.trimmed();
    // Each pass drops one word and the blanks after it, so a line with fewer words than asked
    // gives an empty text. Example: after 2 words, expect lblTotal "12,50" leaves 12,50 without
    // its quotes.
    for (int i = 0; i < words; ++i) {
        const int blank = int(text.indexOf(QLatin1Char(' ')));
        text = blank < 0 ? QString() : text.mid(blank + 1).trimmed();
    }
    // Quotes come off only when a pair encloses the whole rest; a lone quote stays.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

// Accepts only a non-negative integer and leaves out untouched on failure. readFormWait and
// readClock use it for seconds, readWait for milliseconds.
bool parseMilliseconds(const QString &text, int *out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 0)
        return false;
    *out = value;
    return true;
}

// Declared ahead so that a Reader can take the command whose line it reads.
struct Command;
// Reads the words after a command into its step; false, with the error, when they do not fit.
using Reader = bool (*)(const Command &command, const QStringList &words, const QString &line, Step &step,
                        QString *error);

// A step of the script: the word that names it, the step it makes and how the rest of its line is read.
struct Command
{
    const char *name;
    StepKind kind;
    // Every command has a reader; text and missing are set only for commands read by readText.
    Reader read;
    // A step whose rest of line is one text: where it goes, and what the error of a line without it misses.
    QString Step::*text = nullptr;
    const char *missing = nullptr;
};

bool readText(const Command &command, const QStringList &, const QString &line, Step &step, QString *error)
{
    // The member pointer picks the field: type fills text, while sync, log, click, screenshot and
    // timer fill target. Example: a bare click gives the error click sem objeto.
    QString &text = step.*command.text;
    text = rest(line, 1);
    if (text.isEmpty())
        *error = QStringLiteral("%1 sem %2").arg(QLatin1String(command.name), QLatin1String(command.missing));
    return !text.isEmpty();
}

bool readFormWait(const Command &, const QStringList &words, const QString &, Step &step, QString *error)
{
    // With no second word the step waits the default 30 s; wait-form 5 gives 5000 ms. Further
    // words are ignored.
    int seconds = DefaultFormWaitMs / 1000;
    if (words.size() > 1 && !parseMilliseconds(words[1], &seconds)) {
        *error = QStringLiteral("wait-form espera segundos");
        return false;
    }
    step.milliseconds = seconds * 1000;
    return true;
}

bool readKey(const Command &, const QStringList &, const QString &line, Step &step, QString *error)
{
    // The raw name stays in text even when it is unknown, and the key then falls back to an empty
    // combination.
    const std::optional<QKeyCombination> key = parseKey(rest(line, 1));
    if (!key)
        *error = QStringLiteral("tecla desconhecida \"%1\"").arg(rest(line, 1));
    step.key = key.value_or(QKeyCombination());
    step.text = rest(line, 1);
    return key.has_value();
}

bool readExpect(const Command &, const QStringList &words, const QString &line, Step &step, QString *error)
{
    // The target is the second word, and the expected text is the rest after it, which may be
    // empty.
    step.target = words.value(1);
    step.text = rest(line, 2);
    if (step.target.isEmpty())
        *error = QStringLiteral("expect sem objeto");
    return !step.target.isEmpty();
}

bool readExpectRow(const Command &, const QStringList &words, const QString &line, Step &step, QString *error)
{
    step.target = words.value(1);
    bool ok = false;
    // Rows count from 1: expect-row grid 2 "Total" gives target grid, row 2 and text Total, while
    // row 0 or a non-number is refused.
    step.row = words.value(2).toInt(&ok);
    step.text = rest(line, 3);
    if (step.target.isEmpty() || !ok || step.row < 1) {
        *error = QStringLiteral("expect-row espera objeto, linha (a partir de 1) e texto");
        return false;
    }
    return true;
}

bool readAnswer(const Command &, const QStringList &words, const QString &line, Step &step, QString *error)
{
    // The second word names the dialog kind. The rest, with quotes taken off, is the answer, and
    // the single word cancel, in any case, marks a cancelled dialog.
    const std::optional<ScriptedAnswers::Kind> kind = ScriptedAnswers::kindFromName(words.value(1));
    if (!kind) {
        *error = QStringLiteral("resposta de diálogo desconhecida \"%1\" (keypad, search, yesno, scale, observation, functions, message, email, combined, promotion, coupon, badge, cancelitem)").arg(words.value(1));
        return false;
    }
    step.answer = *kind;
    step.text = rest(line, 2);
    step.cancel = step.text.compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0;
    // Only keypad and email answers may be empty.
    if (step.text.isEmpty() && *kind != ScriptedAnswers::Kind::Keypad && *kind != ScriptedAnswers::Kind::Email) {
        *error = QStringLiteral("falta o valor da resposta");
        return false;
    }
    // A yes/no answer must be S, N, SIM, NAO or NÃO in any case, or cancel. The unattended message
    // handler later reads any value starting with S as yes.
    if (*kind == ScriptedAnswers::Kind::YesNo && !step.cancel
        && !QStringList{"S", "N", "SIM", "NAO", "NÃO"}.contains(step.text.toUpper())) {
        *error = QStringLiteral("yesno espera S ou N");
        return false;
    }
    return true;
}

bool readWait(const Command &, const QStringList &words, const QString &, Step &step, QString *error)
{
    // Exactly one number must follow, taken as milliseconds: wait 250 pauses 250 ms, and wait 1 s
    // is refused.
    if (words.size() != 2 || !parseMilliseconds(words[1], &step.milliseconds)) {
        *error = QStringLiteral("wait espera milissegundos");
        return false;
    }
    return true;
}

bool readNothing(const Command &, const QStringList &, const QString &, Step &, QString *)
{
    // Anything after the command word is ignored.
    return true;
}

bool readClock(const Command &, const QStringList &words, const QString &, Step &step, QString *error)
{
    int seconds = 0;
    // The amount must carry a plus sign: clock +90 gives 90000 ms, while clock 90 and clock -5 are
    // refused.
    if (words.size() != 2 || !words[1].startsWith(QLatin1Char('+')) || !parseMilliseconds(words[1].mid(1), &seconds)) {
        *error = QStringLiteral("clock espera +segundos");
        return false;
    }
    step.milliseconds = seconds * 1000;
    return true;
}

// Searched in order by exact name, so wait and wait-form stay distinct and a prefix never matches.
const Command Commands[] = {
    {"wait-form",  StepKind::WaitForm,   readFormWait},
    {"key",        StepKind::Key,        readKey},
    {"type",       StepKind::Type,       readText, &Step::text, "texto"},
    {"sync",       StepKind::Sync,       readText, &Step::target, "arquivo"},
    {"log",        StepKind::Log,        readText, &Step::target, "objeto"},
    {"click",      StepKind::Click,      readText, &Step::target, "objeto"},
    {"screenshot", StepKind::Screenshot, readText, &Step::target, "arquivo"},
    {"expect",     StepKind::Expect,     readExpect},
    {"expect-row", StepKind::ExpectRow,  readExpectRow},
    {"answer",     StepKind::Answer,     readAnswer},
    {"wait",       StepKind::Wait,       readWait},
    {"quit",       StepKind::Quit,       readNothing},
    {"clock",      StepKind::Clock,      readClock},
    {"timer",      StepKind::Timer,      readText, &Step::target, "objeto"},
};

bool parseLine(const QString &line, Step &step, QString *error)
{
    // Empty parts are skipped, so runs of blanks count as one. parse passes only non-empty trimmed
    // lines, so a first word exists.
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The name is matched in lower case, but the error quotes the word as written.
    const QString name = words.first().toLower();
    for (const Command &command : Commands) {
        if (name == QLatin1String(command.name)) {
            step.kind = command.kind;
            return command.read(command, words, line, step, error);
        }
    }
    *error = QStringLiteral("passo desconhecido \"%1\"").arg(words.first());
    return false;
}

} // namespace

std::optional<QKeyCombination> parseKey(const QString &name)
{
    const QString text = name.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    // Short key names, matched in any case against the part after the last plus sign.
    static const QList<std::pair<QString, Qt::Key>> aliases{
        {"enter", Qt::Key_Return}, {"return", Qt::Key_Return}, {"esc", Qt::Key_Escape}, {"escape", Qt::Key_Escape},
        {"pgup", Qt::Key_PageUp}, {"pgdown", Qt::Key_PageDown}, {"del", Qt::Key_Delete}};
    // Modifiers and the key, by the portable names ("Alt+I", "Ctrl+F5").
    QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    const QString last = text.section(QLatin1Char('+'), -1).toLower();
    for (const auto &[alias, key] : aliases) {
        if (last == alias) {
            // For an alias, the text before it, plus sign included, is parsed with the letter A
            // appended only to read its modifiers. Ctrl+Enter becomes Ctrl+A, whose modifier is
            // kept with Return; a bare esc parses A alone and keeps none.
            const QString modifiers = text.left(text.size() - last.size());
            sequence = QKeySequence::fromString(modifiers + QStringLiteral("A"), QKeySequence::PortableText);
            if (sequence.count() != 1)
                return std::nullopt;
            return QKeyCombination(sequence[0].keyboardModifiers(), key);
        }
    }
    // Text that names more than one combination, such as Ctrl+K, Ctrl+S, or no known key, is
    // refused.
    if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown)
        return std::nullopt;
    return sequence[0];
}

Parsed parse(const QString &text)
{
    Parsed parsed;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        // Trimming also drops a trailing carriage return, so CRLF files parse the same. A # starts
        // a comment only at the start of a line.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        Step step;
        // Step numbers count from 1, matching the numbers the errors give.
        step.line = i + 1;
        QString error;
        if (parseLine(line, step, &error))
            parsed.steps.append(step);
        else
            parsed.errors.append(QStringLiteral("linha %1: %2").arg(i + 1).arg(error));
    }
    return parsed;
}

QString describe(const Step &step)
{
    // wait-form and clock are shown in seconds and wait in milliseconds, as scripts write them;
    // expect texts are quoted, but typed text is not.
    switch (step.kind) {
    case StepKind::WaitForm:
        return QStringLiteral("wait-form %1").arg(step.milliseconds / 1000);
    case StepKind::Key:
        return QStringLiteral("key ") + QKeySequence(step.key).toString(QKeySequence::PortableText);
    case StepKind::Type:
        return QStringLiteral("type ") + step.text;
    case StepKind::Click:
        return QStringLiteral("click ") + step.target;
    case StepKind::Answer:
        return QStringLiteral("answer %1 %2").arg(ScriptedAnswers::kindName(step.answer), step.text);
    case StepKind::Wait:
        return QStringLiteral("wait %1").arg(step.milliseconds);
    case StepKind::Screenshot:
        return QStringLiteral("screenshot ") + step.target;
    case StepKind::Expect:
        return QStringLiteral("expect %1 \"%2\"").arg(step.target, step.text);
    case StepKind::ExpectRow:
        return QStringLiteral("expect-row %1 %2 \"%3\"").arg(step.target).arg(step.row).arg(step.text);
    case StepKind::Log:
        return QStringLiteral("log ") + step.target;
    case StepKind::Quit:
        return QStringLiteral("quit");
    case StepKind::Clock:
        return QStringLiteral("clock +%1").arg(step.milliseconds / 1000);
    case StepKind::Timer:
        return QStringLiteral("timer ") + step.target;
    case StepKind::Sync:
        return QStringLiteral("sync ") + step.target;
    }
    // Reached only for a kind not listed above.
    return QString();
}

} // namespace HostScript
