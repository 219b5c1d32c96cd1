// The partners' ledger: every id a partner applied, in memory and, once a file is given, in a
// readable file that a partner started again reads back.
#include "fakepartners.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <algorithm>

namespace {

using Partner = FakePartners::Partner;

// The partners that partnerNamed can find; a ledger line naming a partner missing from this list
// is skipped on replay.
constexpr Partner EveryPartner[] = {Partner::Ame,        Partner::ClubPetro,   Partner::Gcom,           Partner::FourAll,
                                    Partner::Uds,        Partner::OnlineLoyalty, Partner::GiftVoucher, Partner::CoreBanking,
                                    Partner::Vimo,       Partner::FixeCrm,     Partner::CrmBonus,       Partner::OnlineStatement,
                                    Partner::CentralBalance};

// Lines whose id has this prefix go to book, not apply, so they never enter m_applied and take
// effect each time they are set.
const QString BalancePrefix = QStringLiteral("balance:");

// Turns a name as write() stores it (nameOf) back into the enum; when nothing matches, *partner is
// left untouched and false is returned.
bool partnerNamed(const QString &name, Partner *partner)
{
    const auto found = std::find_if(std::begin(EveryPartner), std::end(EveryPartner),
                                    [&name](Partner p) { return FakePartners::nameOf(p) == name; });
    if (found == std::end(EveryPartner))
        return false;
    *partner = *found;
    return true;
}

} // namespace

void FakePartners::keepLedger(const QString &path)
{
    // The accounts as configured before any file is read; every replay starts again from these, so
    // settings must hold the customers before this call.
    m_fourAllAtStart = m_settings.fourAll;
    m_udsAtStart = m_settings.uds;
    m_ledger = path;
    QFile file(path);
    // A missing or unreadable file replays as empty: nothing applied, the accounts as at start.
    replay(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
}

// What the file holds is taken back, not written again.
void FakePartners::replay(const QByteArray &lines)
{
    // m_ledger is emptied while replaying so write() returns at once and the lines taken back are
    // not appended again; it is restored below.
    const QString ledger = m_ledger;
    m_ledger.clear();
    m_applied.clear();
    m_uses.clear();
    m_settings.fourAll = m_fourAllAtStart;
    m_settings.uds = m_udsAtStart;
    for (const QByteArray &line : lines.split('\n')) {
        // Blank lines split into one field and fall to the size check. For example,
        // "<name>;sale:1/2/3;10.00;123" applies "sale:1/2/3" and takes 10 from account 123.
        const QStringList fields = QString::fromUtf8(line).trimmed().split(QLatin1Char(';'));
        Partner partner;
        if (fields.size() < 4 || !partnerNamed(fields.at(0), &partner))
            continue;
        const QString &id = fields.at(1);
        // A repeat line applied nothing; replaying it through apply would record "repeat:..." as a
        // new id.
        if (id.startsWith(QLatin1String("repeat:")))
            continue;
        if (id.startsWith(BalancePrefix))
            book(partner, id, fields.at(2).toDouble(), fields.at(3));
        else
            apply(partner, id, fields.at(2).toDouble(), fields.at(3));
    }
    m_ledger = ledger;
    // Matching bytes mean followLedger sees no change until someone else writes the file.
    m_ledgerBytes = lines;
}

void FakePartners::followLedger()
{
    if (m_ledger.isEmpty())
        return;
    QFile file(m_ledger);
    const QByteArray now = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    // write() appends its own lines to m_ledgerBytes, so only a change made outside the partners
    // triggers a replay; a deleted file replays as empty.
    if (now != m_ledgerBytes)
        replay(now);
}

bool FakePartners::apply(Partner partner, const QString &id, double amount, const QString &account)
{
    QStringList &ids = m_applied[int(partner)];
    // A repeat applies nothing; the ledger says it came, so a second telling is seen.
    if (ids.contains(id)) {
        // Only the repeat line is written; book is not called, so no balance moves twice.
        write(partner, QStringLiteral("repeat:") + id, amount, account);
        return false;
    }
    ids.append(id);
    write(partner, id, amount, account);
    book(partner, id, amount, account);
    return true;
}

void FakePartners::setBalance(Partner partner, const QString &account, double balance)
{
    write(partner, BalancePrefix + account, balance, account);
    book(partner, BalancePrefix + account, balance, account);
}

FakePartners::CashbackAccount *FakePartners::accountOf(Partner partner, const QString &cpf)
{
    if (partner != Partner::FourAll && partner != Partner::Uds)
        return nullptr;
    // Only 4ALL and UDS keep accounts; the pointer is used at once by book, before replay can
    // replace the list.
    QList<CashbackAccount> &accounts = partner == Partner::FourAll ? m_settings.fourAll : m_settings.uds;
    const auto found = std::find_if(accounts.begin(), accounts.end(), [&cpf](const CashbackAccount &a) { return a.cpf == cpf; });
    return found == accounts.end() ? nullptr : &*found;
}

// A use takes its amount from the customer's cashback, its cancellation gives it back, a balance
// set anew replaces it.
void FakePartners::book(Partner partner, const QString &id, double amount, const QString &account)
{
    CashbackAccount *customer = accountOf(partner, account);
    if (id.startsWith(QLatin1String("sale:"))) {
        // id.mid(5) drops "sale:"; the use is kept even when no account has the CPF. Balance 50: a
        // sale of 10 leaves 40, its cancellation of 10 gives 50 back.
        m_uses.insert(nameOf(partner) + QLatin1Char('|') + id.mid(5), Use{account, amount});
        if (customer)
            customer->balance -= amount;
    } else if (id.startsWith(QLatin1String("cancel:")) && (partner == Partner::FourAll || partner == Partner::Uds)) {
        if (customer)
            customer->balance += amount;
    } else if (id.startsWith(BalancePrefix) && customer) {
        customer->balance = amount;
    }
}

// Each line is on the disk before the partner answers, as a real partner has recorded a posting
// before its answer leaves it.
void FakePartners::write(Partner partner, const QString &id, double amount, const QString &account)
{
    if (m_ledger.isEmpty())
        return;
    QDir().mkpath(QFileInfo(m_ledger).absolutePath());
    QFile file(m_ledger);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    const QByteArray line =
        QStringList{nameOf(partner), id, QString::number(amount, 'f', 2), account}.join(QLatin1Char(';')).toUtf8() + '\n';
    file.write(line);
    file.flush();
    // Keeping the bytes in step stops followLedger from replaying this process's own lines.
    m_ledgerBytes += line;
}

bool FakePartners::refusedByFile(const Request &request) const
{
    if (m_ledger.isEmpty())
        return false;
    QFile refuse(QFileInfo(m_ledger).absoluteDir().filePath(QStringLiteral("recusa-parceiro.txt")));
    // The file is read for each request, so a test can create or delete it mid-run; its whole
    // trimmed text must equal one "<partner>/<path>".
    return refuse.open(QIODevice::ReadOnly)
        && QString::fromUtf8(refuse.readAll()).trimmed() == nameOf(request.partner) + request.path;
}

bool FakePartners::heldByFile(const Request &request) const
{
    if (m_ledger.isEmpty())
        return false;
    QFile hold(QFileInfo(m_ledger).absoluteDir().filePath(QStringLiteral("segura-parceiro.txt")));
    const QString asked = nameOf(request.partner) + request.path;
    if (!hold.open(QIODevice::ReadOnly) || QString::fromUtf8(hold.readAll()).trimmed() != asked)
        return false;
    QTextStream err(stderr);
    // Said on every held request, for as long as the file names it.
    err << "vendacons-host: parceiro simulado: " << asked << " retido até que segura-parceiro.txt seja apagado\n";
    err.flush();
    return true;
}
