#pragma once

#include "platform/base/Error.h"
#include "platform/desktop/Services.h"

#include <QObject>
#include <QThreadPool>

#include <any>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;

namespace hb {

// Serves service requests on a local socket in a folder private to the user. Connections from other
// users are refused by their credentials; malformed, unknown or oversized messages get an error answer
// and the listener goes on serving. It holds a bounded number of connections, and fewer from any one
// client process: a new connection beyond either bound takes the place of the oldest one (of that client,
// or of all) that has not sent its whole request, so idle connections, however many, never keep a request
// waiting. A connection that has not sent its whole request in a short time is closed. While the process
// is out of descriptors, new connections wait in the socket's queue.
// A whole request is decoded and prepared by the provider on a worker thread, one request after another
// in the order they came, and then performed and answered on the GUI thread; so a request of many items
// never holds up the window. What the requests being read and prepared hold at once is bounded: beyond
// it a request is answered as busy at once.
// It removes its socket file only when it is destroyed. Lives on the GUI thread, where the provider's
// handlers run.
class ServicesListener : public QObject {
    Q_OBJECT
public:
    explicit ServicesListener(ServicesProvider* provider, QObject* parent = nullptr);
    ~ServicesListener() override;

    // Creates the socket's folder (mode 0700, owned by the user) and listens; an error when the folder
    // is not private or another live listener holds the socket.
    std::optional<Error> listen(const QString& socketPath);

    // A connection whose whole request has not arrived in this time is closed: a client writes its
    // request at once, in one go.
    static constexpr int kRequestTimeoutMs = 3000;
    // Connections held at once (each a short exchange).
    static constexpr int kMaximumConnections = 128;
    // Connections one client process holds at once.
    static constexpr int kMaximumPerClient = 8;
    // After the process ran out of descriptors, accepting is tried again this much later.
    static constexpr int kAcceptRetryMs = 100;
    // Bytes of requests being read or prepared at once, of all clients together.
    static constexpr qsizetype kMaximumHeldBytes = qsizetype(ServicesFrame::kMaximumBodySize) * 2;

private:
    void accept();
    // Accepting goes on while there is room and descriptors are not short.
    void updateAccepting();
    void serve(QLocalSocket* socket);
    // Closes the oldest connection that has not sent its whole request, of `client` only when given;
    // false when there is none.
    bool dropOldestUnanswered(std::optional<pid_t> client = std::nullopt);
    bool isFull() const;
    void close();
    void readRequest(QLocalSocket* socket);
    // Decodes and prepares the body on the worker, then performs it and answers on this thread.
    void take(QLocalSocket* socket, QByteArray body, qsizetype held);
    // Frees what a performed request held, away from this thread.
    void release(std::shared_ptr<std::variant<ServiceRequest, QString>> decoded, std::any prepared);
    void finish(QLocalSocket* socket, const ServiceAnswer& answer);
    ServiceAnswer perform(ServiceRequest& request, const std::any& prepared);

    ServicesProvider* m_provider;
    int m_fd = -1;
    QString m_path;
    QSocketNotifier* m_notifier = nullptr;
    struct Connection {
        QLocalSocket* socket;
        pid_t client;
        qsizetype held = 0;  // the announced size of its request, while it is being read
    };
    std::vector<Connection> m_connections;  // in the order they were accepted
    bool m_outOfDescriptors = false;
    qsizetype m_heldBytes = 0;
    QThreadPool m_worker;
};

}  // namespace hb
