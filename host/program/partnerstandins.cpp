#include "partnerstandins.h"

#include <host/ground/hostlog.h>
#include <host/partners/balanceservers.h>
#include <host/partners/fakepartners.h>

#include <runtime/sitepaths.h>

#include <QFileInfo>
#include <QSettings>

namespace {

// Often enough that a till is without its partners for a few seconds at most once the serving
// host ends; a refused listen costs nothing, so the screen never waits on it.
constexpr int RetryMs = 3000;

void addDemoCustomers(FakePartners &partners)
{
    FakePartners::Settings &demo = partners.settings();
    demo.fourAll = {{QStringLiteral("11144477735"), QStringLiteral("CLIENTE DEMO"), 25.0, false,
                     {{QStringLiteral("DEMO10"), QStringLiteral("Dez por cento"), QStringLiteral("percentual"), 10.0}}}};
    demo.uds = {{QStringLiteral("11144477735"), QStringLiteral("CLIENTE DEMO"), 12.5, false, {}}};
    FakePartners::ClubCustomer customer;
    customer.document = QStringLiteral("11144477735");
    demo.clubCustomers = {customer};
}

} // namespace

std::unique_ptr<PartnerStandIns> PartnerStandIns::forSite()
{
    const QString file = SitePaths::resolve(QStringLiteral("Dados\\Parceiros.ini"));
    if (!QFileInfo::exists(file))
        return nullptr;
    const int port = QSettings(file, QSettings::IniFormat).value(QStringLiteral("parceiros/porta")).toInt();
    return std::make_unique<PartnerStandIns>(quint16(port), RetryMs);
}

// The demo customers and the balance servers are set before the first try, so a server that
// starts late answers as one that started at once.
PartnerStandIns::PartnerStandIns(quint16 port, int retryMilliseconds)
    : m_partners(std::make_unique<FakePartners>()), m_port(port)
{
    addDemoCustomers(*m_partners);
    BalanceServers::serve(*m_partners);
    if (m_partners->start(m_port)) {
        keepLedger();
        HostLog::write(QStringLiteral("parceiros simulados em http://127.0.0.1:%1").arg(m_partners->port()));
        return;
    }
    HostLog::write(QStringLiteral("parceiros simulados ainda não iniciados: a porta %1 de 127.0.0.1 já está em uso por "
                                  "outro programa. Se for outro caixa desta máquina, os parceiros simulados dele "
                                  "atendem também este caixa; se for outro serviço, AME, ClubPetro, GCOM, 4ALL e UDS "
                                  "não respondem enquanto ele ocupar a porta (crie o site com --partners-port PORTA "
                                  "para usar outra). Este caixa tenta a porta a cada %2 s e passa a servir os parceiros "
                                  "assim que ela ficar livre")
                       .arg(m_port)
                       .arg(retryMilliseconds / 1000.0));
    m_retry.setInterval(retryMilliseconds);
    connect(&m_retry, &QTimer::timeout, this, &PartnerStandIns::retry);
    m_retry.start();
}

PartnerStandIns::~PartnerStandIns() = default;

// Read once this host serves, before its first request: what another host of the site served
// meanwhile is in the file by then.
void PartnerStandIns::keepLedger()
{
    m_partners->keepLedger(SitePaths::resolve(QStringLiteral("Dados\\Parceiros\\lancamentos.txt")));
}

void PartnerStandIns::retry()
{
    if (!m_partners->start(m_port))
        return; // still taken: the next tick tries again, quietly
    m_retry.stop();
    keepLedger();
    HostLog::write(QStringLiteral("a porta %1 de 127.0.0.1 ficou livre: este caixa passou a servir os parceiros "
                                  "simulados em http://127.0.0.1:%1")
                       .arg(m_partners->port()));
}
