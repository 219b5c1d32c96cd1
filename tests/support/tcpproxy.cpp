#include "tcpproxy.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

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

    // Bytes from the client wait until the target answers the connect; either side's end
    // ends the other once what it still had to write is written.
    void forward(QTcpSocket *client)
    {
        auto *target = new QTcpSocket(this);
        QPointer<QTcpSocket> c(client), t(target);
        auto pending = std::make_shared<QByteArray>();
        auto armed = std::make_shared<bool>(false);
        QObject::connect(client, &QTcpSocket::readyRead, this, [this, c, t, pending, armed] {
            if (!c)
                return;
            const QByteArray data = c->readAll();
            if (!m_clientMark.isEmpty() && data.contains(m_clientMark))
                *armed = true;
            if (t && t->state() == QAbstractSocket::ConnectedState)
                t->write(data);
            else
                pending->append(data);
        });
        QObject::connect(target, &QTcpSocket::connected, this, [t, pending] {
            if (t && !pending->isEmpty())
                t->write(*pending);
            pending->clear();
        });
        QObject::connect(target, &QTcpSocket::readyRead, this, [this, c, t, armed] {
            if (!c || !t)
                return;
            const QByteArray data = t->readAll();
            c->write(data);
            if (*armed && !m_answerMark.isEmpty() && data.contains(m_answerMark))
                cutAllAfter(c);
        });
        const auto endBoth = [c, t] {
            for (const QPointer<QTcpSocket> &socket : {c, t}) {
                if (!socket)
                    continue;
                socket->disconnectFromHost();
                socket->deleteLater();
            }
        };
        QObject::connect(client, &QTcpSocket::disconnected, this, endBoth);
        QObject::connect(target, &QTcpSocket::disconnected, this, endBoth);
        QObject::connect(target, &QTcpSocket::errorOccurred, this, endBoth);
        target->connectToHost(m_targetHost, m_targetPort);
    }

    TcpProxy &m_owner;
    const QString m_targetHost;
    const quint16 m_targetPort;
    QTcpServer *m_server = nullptr;
    QByteArray m_clientMark;
    QByteArray m_answerMark;
    bool m_closeNext = false;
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
