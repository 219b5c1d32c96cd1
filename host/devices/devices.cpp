/*
 * Stands in for the till's devices using files under the site's Dados folder. The scale takes its
 * weight from a scripted answer, then Balanca.txt, then zero when unattended, and otherwise a
 * dialog. The drawer state comes from Gaveta.txt, and opening the drawer only logs. The pole
 * display is a single instance holding two fixed-width lines, and it rewrites Display.txt after
 * every change.
 */
#include "devices.h"

#include <host/ground/hostlog.h>
#include <host/ground/scriptedanswers.h>

#include <runtime/money.h>
#include <runtime/ptbr.h>
#include <runtime/sitepaths.h>

#include <QFile>
#include <QInputDialog>
#include <QSaveFile>
#include <QTextStream>

namespace Devices {

namespace {

QString firstLine(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and one with an empty first line both give an empty string.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readLine()).trimmed();
}

// The weight a person types when the scale has no file. Cancel is an empty scale.
double askWeight()
{
    bool ok = false;
    // The dialog accepts -10 to 1000 kg with three decimals and starts at zero.
    const double weight = QInputDialog::getDouble(nullptr, QStringLiteral("Balança"),
                                                  QStringLiteral("Peso sobre a balança (kg):"), 0.0, -10.0,
                                                  1000.0, 3, &ok);
    return ok ? weight : 0.0;
}

} // namespace

// On failure the weight is left untouched and false is returned. A missing file and an unparsable
// value both count as failure.
bool readScaleFile(const QString &path, double *weight)
{
    const QString text = firstLine(path);
    if (text.isEmpty())
        return false;
    bool ok = false;
    const double value = PtBr::StrToFloat(text, &ok);
    if (ok)
        *weight = value;
    return ok;
}

ScaleAnswer BuscaPeso(const ScaleRequest &)
{
    ScaleAnswer answer;
    answer.ok = true;
    // A scripted cancel weighs zero. Otherwise the scripted text is parsed the same way as the
    // file.
    if (const auto scripted = ScriptedAnswers::take(ScriptedAnswers::Kind::Scale)) {
        answer.weight = scripted->cancel ? 0.0 : PtBr::StrToFloat(scripted->value);
    } else if (readScaleFile(SitePaths::resolve(QStringLiteral("Dados\\Balanca.txt")), &answer.weight)) {
        // read from the file
    } else if (ScriptedAnswers::unattended()) {
        HostLog::write(QStringLiteral("balança: sem Dados/Balanca.txt nem peso no roteiro; balança vazia"));
        answer.weight = 0;
    } else {
        answer.weight = askWeight();
    }
    // Whatever the source, the weight is rounded to three places, matching the "0.000" format in
    // the log.
    answer.weight = Money::RoundDec(answer.weight, 3);
    HostLog::write(QStringLiteral("balança: ") + PtBr::FormatFloat(QStringLiteral("0.000"), answer.weight) + QStringLiteral(" kg"));
    return answer;
}

bool drawerOpen()
{
    // The text is upper-cased first, so any first line starting "abert" in any case counts as
    // open. A missing file counts as closed.
    const QString text = firstLine(SitePaths::resolve(QStringLiteral("Dados\\Gaveta.txt"))).toUpper();
    return text.startsWith(QLatin1String("ABERT"));
}

DrawerStateAnswer Estado_Gaveta_Imp(const SchemeRequest &)
{
    return {true, drawerOpen() ? QStringLiteral("01") : QStringLiteral("00"), {}};
}

DrawerStatusAnswer VerificaStatusGaveta(const DrawerRequest &)
{
    return {drawerOpen() ? 1 : 0, {}};
}

HostResult AbreGaveta(const DrawerRequest &)
{
    HostLog::write(QStringLiteral("gaveta aberta"));
    return HostResult::done();
}

PoleDisplay::PoleDisplay()
{
    clear();
}

PoleDisplay &PoleDisplay::instance()
{
    static PoleDisplay display;
    return display;
}

void PoleDisplay::setWidth(int width)
{
    // For example, a width of 100 becomes 80 and one of 3 becomes 8. Both lines are blanked to the
    // new width.
    m_width = qBound(8, width, 80);
    clear();
}

void PoleDisplay::clear()
{
    m_lines = {QString(m_width, QLatin1Char(' ')), QString(m_width, QLatin1Char(' '))};
    save();
}

void PoleDisplay::write(const QString &text, int line, int column)
{
    // Line is clamped to 1 or 2 and column to 1..width, and the text is cut to what fits. With
    // width 20, "TOTAL 12,50" at column 15 keeps "TOTAL " at positions 15 to 20. Each line always
    // stays exactly the width long.
    const int row = qBound(1, line, 2) - 1;
    const int from = qBound(1, column, m_width) - 1;
    const QString piece = text.left(m_width - from);
    m_lines[row].replace(from, piece.size(), piece);
    save();
}

void PoleDisplay::save() const
{
    // The whole framed display is rewritten on each change. If the file cannot be opened, the
    // display is not saved and no error is raised.
    QSaveFile file(SitePaths::resolve(QStringLiteral("Dados\\Display.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return;
    QTextStream out(&file);
    const QString frame = QLatin1Char('+') + QString(m_width, QLatin1Char('-')) + QLatin1Char('+');
    out << frame << '\n';
    for (const QString &line : m_lines)
        out << '|' << line << '|' << '\n';
    out << frame << '\n';
    out.flush();
    file.commit();
}

HostResult LimpaDisplay()
{
    PoleDisplay::instance().clear();
    return HostResult::done();
}

HostResult DisplayEnviaTexto(const DisplayTextRequest &request)
{
    PoleDisplay::instance().write(request.text, request.line, request.column);
    // Both lines are logged, joined by " / ", after the write.
    HostLog::write(QStringLiteral("display: ") + PoleDisplay::instance().lines().join(QStringLiteral(" / ")).trimmed());
    return HostResult::done();
}

} // namespace Devices
