#include "tcpproxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>
#include <utility>

// Lives on the proxy's thread: the listening socket and every pair of forwarded sockets.
class TcpProxy::Worker : public QObject
{
public:
    Worker(TcpProxy &owner, const QString &targetHost, quint16 targetPort)
        : m_owner(owner), m_targetHost(targetHost), m_targetPort(targetPort)
    {
    }

    quint16 listen()
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::pendingConnectionAvailable, this, [this] { takeAll(); });
        return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
    }

    void goDown()
    {
        m_server->close();
        const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
        for (QTcpSocket *socket : sockets) {
            socket->abort();
            socket->deleteLater();
        }
    }

    // The next connection is let in, and once it has sent its start-up it is closed without a
    // word; the proxy goes down meanwhile. Until then it forwards as before.
    void armCloseNextAndGoDown() { m_closeNext = true; }

    void armCut(const QByteArray &clientMark, const QByteArray &answerMark)
    {
        m_clientMark = clientMark;
        m_answerMark = answerMark;
    }

    bool goUp(quint16 port) { return m_server->isListening() || m_server->listen(QHostAddress::LocalHost, port); }

    // The server and every socket are children: they go here, on their own thread.
    void stop()
    {
        m_server = nullptr;
        m_pairs.clear();
        const QObjectList all = children();
        // A socket still signals its disconnection from its own destructor, when it is no longer
        // a QTcpSocket: nothing of the proxy may answer that.
        for (QObject *child : all)
            QObject::disconnect(child, nullptr, this, nullptr);
        qDeleteAll(all);
    }

private:
    // Every connection but `answered` is cut at once; `answered` once what it was handed is
    // written. New ones are turned away from now on.
    void cutAllAfter(QTcpSocket *answered)
    {
        m_clientMark.clear();
        m_answerMark.clear();
        m_owner.m_refusing = true;
        answered->flush();
        const QList<QTcpSocket *> sockets = findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly);
        for (QTcpSocket *socket : sockets) {
            if (socket == answered) {
                socket->disconnectFromHost();
                continue;
            }
            socket->abort();
            socket->deleteLater();
        }
        m_owner.m_cutMade = true;
    }

    void takeAll()
    {
        while (QTcpSocket *client = m_server->nextPendingConnection()) {
            if (std::exchange(m_closeNext, false)) {
                ++m_owner.m_refused;
                goDown();
                client->setParent(this);
                QPointer<QTcpSocket> c(client);
                QObject::connect(client, &QTcpSocket::readyRead, this, [c] {
                    if (!c)
                        return;
                    // An offer of encryption is declined, as the server does, so that the
                    // session's own start-up is what meets the close.
                    static const QByteArray sslRequest = QByteArray::fromHex("0000000804d2162f");
                    if (c->readAll() == sslRequest) {
                        c->write("N");
                        return;
                    }
                    c->disconnectFromHost();
                    c->deleteLater();
                });
                return;
            }
            client->setParent(this);
            if (m_owner.m_refusing) {
                ++m_owner.m_refused;
                client->abort();
                client->deleteLater();
                continue;
            }
            ++m_owner.m_forwarded;
            forward(client);
        }
    }

    // One connection through the proxy: the program's socket and the target's.
    struct Pair
    {
        QPointer<QTcpSocket> client;
        QPointer<QTcpSocket> target;
        QByteArray pending;      // from the client, before the target answered the connect
        QByteArray heldToTarget; // carried nowhere while the proxy is silent
        QByteArray heldToClient;
        bool armed = false;
        bool silenceArmed = false; // it sent the mark that arms silentAt
        bool endHeld = false;     // an end came while silent
        bool connectHeld = false; // taken while silent: the target is asked for once it speaks
    };

public:
    void goSilent(bool silent)
    {
        m_owner.m_silent = silent;
        if (silent)
            return;
        const QList<std::shared_ptr<Pair>> pairs = std::exchange(m_pairs, {});
        for (const std::shared_ptr<Pair> &pair : pairs)
            speakAgain(pair);
    }

    void armSilentAfter(const QByteArray &clientMark, int milliseconds)
    {
        m_silentMark = clientMark;
        m_silentForMs = milliseconds;
    }

    void armSilentAt(const QByteArray &armMark, const QByteArray &clientMark, bool passOn)
    {
        m_silentAtArm = armMark;
        m_silentAtMark = clientMark;
        m_silentAtPassOn = passOn;
    }

private:
    // Bytes from the client wait until the target answers the connect; either side's end
    // ends the other once what it still had to write is written. While the proxy is silent,
    // what each side sends and an end either makes are held for when it speaks again.
    void forward(QTcpSocket *client)
    {
        auto pair = std::make_shared<Pair>();
        pair->client = client;
        pair->target = new QTcpSocket(this);
        std::weak_ptr<Pair> weak = pair;
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, weak, client] {
            carry(weak, client->readAll(), &Worker::fromClient);
        });
        QObject::connect(pair->target, &QTcpSocket::connected, this, [weak] {
            const auto p = weak.lock();
            if (p && p->target && !p->pending.isEmpty())
                p->target->write(p->pending);
            if (p)
                p->pending.clear();
        });
        QTcpSocket *target = pair->target;
        QObject::connect(target, &QTcpSocket::readyRead, this, [this, weak, target] {
            carry(weak, target->readAll(), &Worker::fromTarget);
        });
        const auto ended = [this, weak] {
            if (const auto p = weak.lock())
                end(*p);
        };
        QObject::connect(client, &QTcpSocket::disconnected, this, ended);
        QObject::connect(pair->target, &QTcpSocket::disconnected, this, ended);
        QObject::connect(pair->target, &QTcpSocket::errorOccurred, this, ended);
        m_pairs << pair;
        if (m_owner.m_silent)
            pair->connectHeld = true;
        else
            pair->target->connectToHost(m_targetHost, m_targetPort);
    }

    // Data read from one side is handled now, or the proxy's delay later (each piece after
    // the one before it: they all wait the same).
    void carry(const std::weak_ptr<Pair> &weak, const QByteArray &data, void (Worker::*handle)(Pair &, const QByteArray &))
    {
        const int delay = m_owner.m_delayMs;
        if (delay <= 0) {
            if (const auto p = weak.lock())
                (this->*handle)(*p, data);
            return;
        }
        QTimer::singleShot(delay, Qt::PreciseTimer, this, [this, weak, data, handle] {
            if (const auto p = weak.lock())
                (this->*handle)(*p, data);
        });
    }

    void fromClient(Pair &pair, const QByteArray &data)
    {
        if (!pair.client)
            return;
        if (!m_silentMark.isEmpty() && data.contains(m_silentMark)) {
            m_silentMark.clear();
            m_owner.m_silent = true;
            if (m_silentForMs > 0)
                QTimer::singleShot(m_silentForMs, this, [this] { goSilent(false); });
        }
        if (!m_clientMark.isEmpty() && data.contains(m_clientMark))
            pair.armed = true;
        if (silentAtReached(pair, data))
            return;
        if (m_owner.m_silent)
            pair.heldToTarget += data;
        else
            toTarget(pair, data);
    }

    // silentAt: the arming mark arms the connection; its mark after that makes the proxy
    // silent, with the data passed on or held. True when the data was passed on here.
    bool silentAtReached(Pair &pair, const QByteArray &data)
    {
        if (m_silentAtMark.isEmpty())
            return false;
        if (!pair.silenceArmed) {
            pair.silenceArmed = data.contains(m_silentAtArm);
            return false;
        }
        if (!data.contains(m_silentAtMark))
            return false;
        m_silentAtMark.clear();
        m_silentAtArm.clear();
        if (m_silentAtPassOn)
            toTarget(pair, data);
        m_owner.m_silent = true;
        return m_silentAtPassOn;
    }

    void toTarget(Pair &pair, const QByteArray &data)
    {
        if (pair.target && pair.target->state() == QAbstractSocket::ConnectedState)
            pair.target->write(data);
        else
            pair.pending.append(data);
    }

    void fromTarget(Pair &pair, const QByteArray &data)
    {
        if (!pair.client || !pair.target)
            return;
        if (m_owner.m_silent) {
            pair.heldToClient += data;
            return;
        }
        pair.client->write(data);
        if (pair.armed && !m_answerMark.isEmpty() && data.contains(m_answerMark))
            cutAllAfter(pair.client);
    }

    void end(Pair &pair)
    {
        if (m_owner.m_silent) {
            pair.endHeld = true;
            return;
        }
        for (const QPointer<QTcpSocket> &socket : {pair.client, pair.target}) {
            if (!socket)
                continue;
            socket->flush(); // what was held goes out before the end
            socket->disconnectFromHost();
            socket->deleteLater();
        }
        m_pairs.removeIf([&pair](const std::shared_ptr<Pair> &one) { return one.get() == &pair; });
    }

    // Carries what was held, in order, then the end that was held; a connection taken while
    // silent reaches the target now, unless its program gave it up meanwhile (it never got
    // past its start-up, so nothing of it would be carried).
    void speakAgain(const std::shared_ptr<Pair> &pair)
    {
        if (pair->connectHeld) {
            pair->connectHeld = false;
            if (pair->endHeld || !pair->client || pair->client->state() != QAbstractSocket::ConnectedState) {
                for (const QPointer<QTcpSocket> &socket : {pair->client, pair->target}) {
                    if (socket) {
                        socket->abort();
                        socket->deleteLater();
                    }
                }
                return;
            }
            pair->pending += std::exchange(pair->heldToTarget, {});
            pair->target->connectToHost(m_targetHost, m_targetPort);
            m_pairs << pair;
            return;
        }
        if (!pair->heldToTarget.isEmpty())
            toTarget(*pair, std::exchange(pair->heldToTarget, {}));
        if (pair->client && !pair->heldToClient.isEmpty())
            pair->client->write(std::exchange(pair->heldToClient, {}));
        if (pair->endHeld || !pair->client || !pair->target)
            end(*pair);
        else
            m_pairs << pair;
    }

    TcpProxy &m_owner;
    const QString m_targetHost;
    const quint16 m_targetPort;
    QTcpServer *m_server = nullptr;
    QByteArray m_clientMark;
    QByteArray m_answerMark;
    bool m_closeNext = false;
    QByteArray m_silentMark;
    int m_silentForMs = 0;
    QByteArray m_silentAtArm;
    QByteArray m_silentAtMark;
    bool m_silentAtPassOn = false;
    QList<std::shared_ptr<Pair>> m_pairs;
};

TcpProxy::TcpProxy(const QString &targetHost, quint16 targetPort)
{
    m_worker = new Worker(*this, targetHost, targetPort);
    m_worker->moveToThread(&m_thread);
    m_thread.start();
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

bool TcpProxy::setDown(bool down)
{
    bool ok = true;
    QMetaObject::invokeMethod(
        m_worker,
        [this, down, &ok] {
            if (down)
                m_worker->goDown();
            else
                ok = m_worker->goUp(m_port);
        },
        Qt::BlockingQueuedConnection);
    return ok;
}

void TcpProxy::closeNextAndGoDown()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->armCloseNextAndGoDown(); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::setSilent(bool silent)
{
    QMetaObject::invokeMethod(m_worker, [this, silent] { m_worker->goSilent(silent); }, Qt::BlockingQueuedConnection);
}

void TcpProxy::downFor(int milliseconds)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, milliseconds] {
            m_worker->goDown();
            QTimer::singleShot(milliseconds, m_worker, [this] { m_worker->goUp(m_port); });
        },
        Qt::BlockingQueuedConnection);
}

void TcpProxy::silentFor(int milliseconds)
{
    QMetaObject::invokeMethod(
        m_worker,
        [this, milliseconds] {
            m_worker->goSilent(true);
            QTimer::singleShot(milliseconds, m_worker, [this] { m_worker->goSilent(false); });
        },
        Qt::BlockingQueuedConnection);
}

void TcpProxy::silentAfter(const QByteArray &clientMark, int milliseconds)
{
    QMetaObject::invokeMethod(m_worker, [this, clientMark, milliseconds] { m_worker->armSilentAfter(clientMark, milliseconds); },
                              Qt::BlockingQueuedConnection);
}

void TcpProxy::silentAt(const QByteArray &armMark, const QByteArray &clientMark, bool passOn)
{
    QMetaObject::invokeMethod(m_worker, [this, armMark, clientMark, passOn] { m_worker->armSilentAt(armMark, clientMark, passOn); },
                              Qt::BlockingQueuedConnection);
}

void TcpProxy::cutAfterAnswer(const QByteArray &clientMark, const QByteArray &answerMark)
{
    QMetaObject::invokeMethod(m_worker, [this, clientMark, answerMark] { m_worker->armCut(clientMark, answerMark); },
                              Qt::BlockingQueuedConnection);
}

TcpProxy::~TcpProxy()
{
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->stop(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}
