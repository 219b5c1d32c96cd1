// The order pager number of a sale, in the mode the till is set to.
#include "settlement.h"

#include <outside/pkg_hrk00002.h>
#include <outside/ravuvozozod.h>
#include <runtime/clock.h>
#include <runtime/sitepaths.h>
#include <sale/salecontext.h>
#include <sale/salestate.h>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <optional>
#include <sale/codes.h>
#include <sale/serverseams.h>

namespace {

// Bounds that keep a full day of orders from hanging the till: drawing (or asking) until a
// number is had would go on for ever when every number is taken or nobody is at the keypad.
constexpr int maxSequentialTries = 50;
constexpr int maxKeypadAsks = 10;

const QString noPagerText = QStringLiteral("Não foi possível gerar a senha/pager do cupom: todas estão em uso.");
const QString pagerTakenText = QStringLiteral("Senha/Pager já está em uso em outro pedido.");

// The day the desk's cashier was last told that every number of the range is in use. It lives
// with the desk's site, so a till program started again the same day does not tell it again.
const QString rangeFullToldFile = QStringLiteral("Dados\\SenhaPagerEsgotada.txt");

bool above(const QString &number, const QString &maximum)
{
    bool numberOk = false;
    bool maximumOk = false;
    const qint64 n = number.trimmed().toLongLong(&numberOk);
    const qint64 max = maximum.trimmed().toLongLong(&maximumOk);
    return numberOk && maximumOk && n > max;
}

class PagerNumber
{
public:
    explicit PagerNumber(SaleContext &context) : m_context(context) {}

    QString sequentialPager();
    QString typedPager();
    QString randomPager(int lowest, int highest);

private:
    // True when an order uses the number; empty when the server could not say (reported).
    std::optional<bool> pagerInUse(const QString &number);
    // Tells the cashier, once a day for this desk, that every number of the range is in use.
    void tellRangeFull();

    SaleContext &m_context;
};


// The day's next number of the branch; one found in use is replaced by the next, and a number
// above NRMAXSENHAPED (compared as numbers: "1000" is above "999") restarts the day's sequence.
QString PagerNumber::sequentialPager()
{
    const SaleState &state = m_context.state();
    const QString branch = state.params.stCDFILIAL;
    const QDateTime today = Clock::now();
    auto next = [&]() -> QString {
        Variant value;
        if (!m_context.checkAnswer(m_context.server().passwords.getSenhaCupom(branch, today), QStringLiteral("getSenhaCupom"),
                                   branch, value))
            return {};
        return value.toString().trimmed();
    };
    QString number = next();
    for (int tries = 0; !number.isEmpty() && tries < maxSequentialTries; ++tries) {
        if (!state.params.stNRMAXSENHAPED.trimmed().isEmpty() && above(number, state.params.stNRMAXSENHAPED)) {
            Variant ignored;
            m_context.checkAnswer(
                m_context.server().passwords.ReiniciaSenhaCupom(branch, today.toString(QStringLiteral("dd/MM/yyyy"))),
                QStringLiteral("ReiniciaSenhaCupom"), branch, ignored);
            number = next();
            continue;
        }
        if (m_context.server().lookupsTills.getSenhaUtil(branch, number, state.params.stCDCAIXA, today).isEmpty())
            return number;
        number = next();
    }
    if (!number.isEmpty())
        m_context.message(noPagerText, Ravuvozozod::Error);
    return {};
}

// The operator types the number on the keypad; it must not be empty or in use. Leaving the
// keypad asks again (the sale needs a number), a bounded number of times.
QString PagerNumber::typedPager()
{
    SaleState &state = m_context.state();
    for (int asked = 0; asked < maxKeypadAsks; ++asked) {
        KeypadRequest request;
        request.value = state.settlement.stNotaManualAux1;
        request.title = m_context.Msg(QStringLiteral("Senha_Cup1"));
        request.prompt = m_context.Msg(QStringLiteral("Senha_Cup2"));
        request.emptyMessage = m_context.Msg(QStringLiteral("Senha_Cup3"));
        request.maxLength = 5;
        const KeypadAnswer answer = m_context.services().TecladoNumerico(request);
        if (!answer.confirmed)
            continue;
        state.settlement.stNotaManualAux1 = answer.value;
        if (answer.value.trimmed().isEmpty()) {
            m_context.message(m_context.Msg(QStringLiteral("Senha_Cup3")), Ravuvozozod::Error);
            continue;
        }
        const std::optional<bool> taken = pagerInUse(answer.value.trimmed());
        if (!taken)
            return {};
        if (!*taken)
            return answer.value;
        m_context.message(pagerTakenText, Ravuvozozod::Error);
    }
    m_context.message(m_context.Msg(QStringLiteral("Senha_Cup3")), Ravuvozozod::Error);
    return {};
}

// A random number from `lowest` to `highest`, five characters wide, that no order uses, taken
// for this desk as it is found free, so that two tills drawing at once never both get it. The
// draw is where the search starts: the base walks the range from there to the first number free
// and takes it, in one statement however full the range is. A range found full is told to the
// cashier once a day; the sales after it go without a number.
QString PagerNumber::randomPager(int lowest, int highest)
{
    const SaleState &state = m_context.state();
    lowest = qBound(0, lowest, highest);
    const int start = lowest + m_context.server().passwords.random(highest - lowest + 1);
    Variant taken;
    if (!m_context.checkAnswer(m_context.server().passwords.setSenhaPedLivre(state.params.stCDFILIAL,
                                                                             state.params.stCDCAIXA, lowest, highest, start),
                               QStringLiteral("setSenhaPedLivre"), state.params.stCDFILIAL, taken))
        return {};
    const QString number = taken.toString().trimmed();
    if (number.isEmpty())
        tellRangeFull();
    return number;
}

void PagerNumber::tellRangeFull()
{
    const QString path = SitePaths::resolve(rangeFullToldFile);
    const QString today = Clock::now().date().toString(Qt::ISODate);
    QFile told(path);
    if (told.open(QIODevice::ReadOnly) && QString::fromUtf8(told.readAll()).trimmed() == today)
        return;
    told.close();
    m_context.message(noPagerText, Ravuvozozod::Error);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile mark(path);
    if (!mark.open(QIODevice::WriteOnly) || mark.write(today.toUtf8()) < 0 || !mark.commit())
        qWarning().noquote() << "senha/pager: o aviso de faixa esgotada não foi guardado em" << path
                             << mark.errorString();
}

std::optional<bool> PagerNumber::pagerInUse(const QString &number)
{
    const SaleState &state = m_context.state();
    Variant value;
    if (!m_context.checkAnswer(m_context.server().passwords.getSenhaRandonExist(state.params.stCDFILIAL, state.params.stCDCAIXA, number),
                               QStringLiteral("getSenhaRandonExist"), state.params.stCDFILIAL + QLatin1Char('-') + number,
                               value))
        return std::nullopt;
    return value.toBool();
}

} // namespace

QString Settlement::GeraSenhaCupom(const QString &mode, int lowest)
{
    if (isYes(mode))
        return PagerNumber(m_context).sequentialPager();
    if (mode == QLatin1String("D"))
        return PagerNumber(m_context).typedPager();
    if (mode == QLatin1String("A"))
        return PagerNumber(m_context).randomPager(lowest, 99998);
    return PagerNumber(m_context).randomPager(lowest, 998);
}
