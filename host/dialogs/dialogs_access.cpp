/*
 * Decides whether an operator may perform an action code, using rules read from
 * Dados/Direitos.txt, and writes each access event to a daily log. parseRules turns the text into
 * rules and reports malformed lines. allowed chooses the most specific matching rule. siteRules
 * rereads and logs the file on every call, so edits take effect on the next check. VerificaAcesso
 * extends allowed with a supervisor override entered on the numeric keypad.
 */
#include "access.h"

#include "dialogs.h"
#include <host/ground/hostlog.h>

#include <outside/ravuvozozod.h>

#include <runtime/cdsfile.h>
#include <runtime/clock.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace Access {

namespace {

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// 3: operator and code; 2: operator; 1: code; 0: every; -1: does not apply.
int specificity(const Rule &rule, const QString &cdOperador, const QString &code)
{
    const bool anyOperator = rule.cdOperador == QLatin1String("*");
    const bool anyCode = rule.code == QLatin1String("*");
    // "*" matches anything; a named operator or code must match exactly. Example: rule "7 * N"
    // against operator 7, code 12 gives level 2, and against operator 8 gives -1.
    if ((!anyOperator && rule.cdOperador != cdOperador) || (!anyCode && rule.code != code))
        return -1;
    return (anyOperator ? 0 : 2) + (anyCode ? 0 : 1);
}

bool knownOperator(const QString &cdOperador)
{
    DataPacket operators;
    if (!CdsFile::load(SitePaths::resolve(QStringLiteral("Dados\\Cadastros\\Operador.cds")), &operators))
        return false;
    for (int row = 0; row < operators.rows.size(); ++row) {
        if (operators.value(row, QStringLiteral("CDOPERADOR")).toString().trimmed() == cdOperador)
            return true;
    }
    return false;
}

QString field(const QString &text)
{
    QString clean = text;
    // Tabs and newlines become spaces, so each log record stays on one line with the same number
    // of tab-separated columns.
    clean.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return clean;
}

} // namespace

QList<Rule> parseRules(const QString &text, QStringList *problems)
{
    QList<Rule> rules;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        // Text after "#" is a comment, and blank or comment-only lines are skipped without
        // complaint.
        const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString answer = parts.value(2).toUpper();
        // A rule is exactly "OPERATOR CODE S|N", with S or N in either case; anything else is
        // reported with its 1-based line number and skipped.
        if (parts.size() != 3 || (answer != QLatin1String("S") && answer != QLatin1String("N"))) {
            if (problems)
                problems->append(QStringLiteral("linha %1: \"%2\"").arg(i + 1).arg(lines[i].trimmed()));
            continue;
        }
        rules.append({parts[0], parts[1], answer == QLatin1String("S")});
    }
    return rules;
}

bool allowed(const QList<Rule> &rules, const QString &cdOperador, int code)
{
    const QString codeText = QString::number(code);
    int best = -1;
    // With no matching rule the action is allowed, so an empty or missing rule file allows
    // everything.
    bool grant = true;
    for (const Rule &rule : rules) {
        const int level = specificity(rule, cdOperador.trimmed(), codeText);
        // Strict comparison: among rules of equal specificity the first one in the file wins.
        // Example: with "* * N", "* 12 S" and "7 * N", operator 7 on code 12 scores 0, 1 and 2, so
        // the last rule denies.
        if (level > best) {
            best = level;
            grant = rule.grant;
        }
    }
    return grant;
}

QList<Rule> siteRules()
{
    QStringList problems;
    const QList<Rule> rules = parseRules(readText(SitePaths::resolve(QStringLiteral("Dados\\Direitos.txt"))), &problems);
    for (const QString &problem : problems)
        HostLog::write(QStringLiteral("Dados/Direitos.txt: regra ignorada, ") + problem);
    return rules;
}

QString ControleAcess(const RightRequest &request)
{
    return allowed(siteRules(), request.cdOperador, request.actionCode) ? QStringLiteral("S") : QStringLiteral("N");
}

AccessAnswer VerificaAcesso(const AccessRequest &request)
{
    const QList<Rule> rules = siteRules();
    // On allow, the code returned is the requesting operator's own.
    if (allowed(rules, request.cdOperador, request.actionCode))
        return {true, request.cdOperador};
    KeypadRequest keypad;
    keypad.title = QStringLiteral("Acesso");
    keypad.prompt = QStringLiteral("O operador %1 não tem acesso a esta operação (%2).\nCódigo do supervisor:")
                        .arg(request.cdOperador)
                        .arg(request.actionCode);
    keypad.maxLength = 10;
    const KeypadAnswer supervisor = Dialogs::TecladoNumerico(keypad);
    const QString code = supervisor.value.trimmed();
    // The supervisor must confirm, type a code present in the operator cadastre, and be allowed
    // the same action by the same rules; the answer then carries the supervisor's code.
    if (supervisor.confirmed && !code.isEmpty() && knownOperator(code) && allowed(rules, code, request.actionCode)) {
        HostLog::write(QStringLiteral("acesso %1 do operador %2 liberado pelo supervisor %3")
                           .arg(request.actionCode)
                           .arg(request.cdOperador, code));
        return {true, code};
    }
    // A cancelled keypad denies silently, and only a confirmed but refused code shows "Acesso
    // negado".
    if (supervisor.confirmed)
        Ravuvozozod::Mensagem(QStringLiteral("Acesso negado."), QString(), QStringLiteral("N"), QStringLiteral("N"),
                              Ravuvozozod::Error, QString(), QString(), 0);
    return {false, QString()};
}

QString logPath(const QDate &day)
{
    // One file per day, named with the date as yyyy-MM-dd, so records written on the same day go
    // to the same file.
    return SitePaths::resolve(QStringLiteral("Dados\\Log\\ControleAcesso-%1.txt").arg(day.toString(QStringLiteral("yyyy-MM-dd"))));
}

HostResult LogControleAcess(const AccessLogRequest &request)
{
    const QDateTime now = Clock::now();
    const QString path = logPath(now.date());
    // Creates the log folder first, so the first write on a new site does not fail.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        HostResult result;
        result.failure = QStringLiteral("não foi possível escrever o registro de acessos ") + path;
        return result;
    }
    // Fourteen fields in a fixed order, separated by tabs and led by the timestamp.
    const QStringList fields{PtBr::DateTimeToStr(now), request.cdFilial, request.cdCaixa, request.action,
                             request.cdOperador, request.nmOperador, request.stRetAcesso, request.description,
                             request.text, request.nrVendaRest, request.nrComanda, request.nrComandaExib,
                             request.nrMesa, request.cdVendedor};
    QStringList clean;
    for (const QString &f : fields)
        clean.append(field(f));
    QTextStream(&file) << clean.join(QLatin1Char('\t')) << '\n';
    return HostResult::done();
}

} // namespace Access
