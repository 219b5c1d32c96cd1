#pragma once

#include <QObject>
#include <QTimer>

#include <memory>

class FakePartners;

// The partners' stand-ins of a demo site (Dados/Parceiros.ini), served beside the screen on
// 127.0.0.1 at the site's port, with a few demo customers. Every till of one machine names the
// same port: the first host started serves it for all of them, and a host that finds it taken
// tries it again every few seconds, so that when the serving host ends another one takes over.
class PartnerStandIns : public QObject
{
public:
    // The stand-ins of the site in use; none when it has no Dados/Parceiros.ini.
    static std::unique_ptr<PartnerStandIns> forSite();

    PartnerStandIns(quint16 port, int retryMilliseconds);
    ~PartnerStandIns() override;
    PartnerStandIns(const PartnerStandIns &) = delete;
    PartnerStandIns &operator=(const PartnerStandIns &) = delete;

private:
    void retry();
    void keepLedger();

    std::unique_ptr<FakePartners> m_partners;
    QTimer m_retry;
    quint16 m_port = 0;
};
