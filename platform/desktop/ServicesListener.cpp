/*
 * Accepts connections on a Unix socket in a folder private to the user, reads one length-prefixed
 * request per connection, and passes its body to a single worker thread, which decodes it and
 * calls prepareService; the result is then performed and answered on the GUI thread. The shared
 * state is m_connections, kept in accept order: accept adds to it, each socket's destroyed signal
 * removes from it, and dropOldestUnanswered evicts from it. m_heldBytes adds up the request sizes
 * that readRequest reserves and that the queued GUI-thread step releases. A socket's "answered"
 * property controls eviction, the read timeout and whether accepting stays on. listen must succeed
 * first, because it creates the notifier that drives accept.
 */
#include "platform/desktop/ServicesListener.h"

#include "platform/base/Log.h"
#include "platform/base/ProgramIdentity.h"
#include "platform/desktop/ServicesSocket.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hb {

namespace {

Error listenError(int code, const QString& description)
{
    return Error{NSPOSIXErrorDomain, code, {{NSLocalizedDescriptionKey, description}}};
}

std::optional<Error> ensurePrivateFolder(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QByteArray native = QFile::encodeName(path);
    // EEXIST is tolerated, so an existing folder is not trusted but checked by the lstat below.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return Error::fromErrno(errno, path, true);
    struct stat info {};
    // lstat rather than stat, so a symlink in place of the folder is not a directory and is
    // refused below.
    if (::lstat(native.constData(), &info) != 0)
        return Error::fromErrno(errno, path, true);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
        return listenError(EPERM, QStringLiteral("The folder %1 is not a private folder of this user.").arg(path));
    // Only group and other bits are tested: 0755 & 077 gives 055, so the folder is narrowed to
    // 0700, while 0700 is left alone.
    if ((info.st_mode & 077) && ::chmod(native.constData(), 0700) != 0)
        return Error::fromErrno(errno, path, true);
    return std::nullopt;
}

bool someoneListens(const QString& socketPath)
{
    const int fd = ServicesSocket::connectTo(socketPath);
    // Any other failure counts as nobody listening, and listen then removes the stale file.
    if (fd < 0)
        return errno == EAGAIN;  // its queue is full: it is there, and busy
    ::close(fd);
    return true;
}

std::optional<ucred> credentialsOf(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    // SO_PEERCRED gives the peer's pid, uid and gid.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return std::nullopt;
    return credentials;
}

bool isSameUser(QLocalSocket* socket)
{
    const std::optional<ucred> credentials = credentialsOf(int(socket->socketDescriptor()));
    return credentials && credentials->uid == ::geteuid();
}

// A client waits in the listening socket's queue.
bool hasWaitingClient(int listening)
{
    pollfd waiting{listening, POLLIN, 0};
    return ::poll(&waiting, 1, 0) > 0;
}

bool isAnswered(const QLocalSocket* socket)
{
    return socket->property("answered").toBool();
}

}  // namespace

ServicesListener::ServicesListener(ServicesProvider* provider, QObject* parent) : QObject(parent), m_provider(provider)
{
    // One worker: requests are prepared, and so performed, in the order they came.
    m_worker.setMaxThreadCount(1);
}

ServicesListener::~ServicesListener()
{
    // Leaves no socket file behind for the next instance to probe.
    close();
    // A request being prepared uses the provider, which may go after this.
    m_worker.waitForDone();
}

void ServicesListener::close()
{
    if (m_fd < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    QFile::remove(m_path);
}

std::optional<Error> ServicesListener::listen(const QString& socketPath)
{
    if (std::optional<Error> error = ensurePrivateFolder(QFileInfo(socketPath).path()))
        return error;
    // exists() follows links, so a dangling symlink reports false yet still occupies the path;
    // isSymLink catches that case.
    if (QFileInfo::exists(socketPath) || QFileInfo(socketPath).isSymLink()) {
        if (someoneListens(socketPath))
            return listenError(EADDRINUSE,
                               QStringLiteral("Another %1 already serves %2.").arg(programIdentity().name, socketPath));
        QFile::remove(socketPath);  // left behind by an instance that ended without closing it
    }
    close();
    m_fd = ServicesSocket::listenAt(socketPath);
    if (m_fd < 0)
        return listenError(
            errno,
            QStringLiteral("Cannot listen on %1: %2").arg(socketPath, QString::fromLocal8Bit(std::strerror(errno))));
    m_path = socketPath;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ServicesListener::accept);
    return std::nullopt;
}

void ServicesListener::accept()
{
    for (;;) {
        // When full, a connection is dropped only if a client is actually queued to take its
        // place. Otherwise the loop stops and clients stay in the kernel queue.
        if (isFull() && !(hasWaitingClient(m_fd) && dropOldestUnanswered()))
            break;
        // The loop drains the queue until accept4 fails with EAGAIN, which ends at the return
        // below.
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: the waiting client stays queued; try again once some are free.
                qCWarning(hbLog) << "Service connections wait: out of descriptors";
                // The notifier is switched off so it stops firing for the client left queued; the
                // timer switches it back on.
                m_outOfDescriptors = true;
                updateAccepting();
                QTimer::singleShot(kAcceptRetryMs, this, [this] {
                    m_outOfDescriptors = false;
                    updateAccepting();
                });
            }
            return;
        }
        auto* socket = new QLocalSocket(this);
        // On failure the descriptor is still ours, so it is closed here.
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        const std::optional<ucred> credentials = credentialsOf(fd);
        // When credentials are unavailable the pid is 0, so all such connections share one
        // per-client bound.
        const pid_t client = credentials ? credentials->pid : 0;
        const auto held = std::count_if(m_connections.cbegin(), m_connections.cend(),
                                        [client](const Connection& c) { return c.client == client; });
        // For example, a ninth connection from one pid evicts that pid's oldest unanswered one. If
        // all eight are answered, nothing is evicted and the ninth is still admitted.
        if (held >= kMaximumPerClient)
            dropOldestUnanswered(client);
        m_connections.push_back({socket, client});
        // Removal happens on destruction, which also covers sockets deleted after a disconnect;
        // its reservation, if still held, is returned to m_heldBytes.
        connect(socket, &QObject::destroyed, this, [this, socket] {
            std::erase_if(m_connections, [this, socket](const Connection& c) {
                if (c.socket != socket)
                    return false;
                m_heldBytes -= c.held;
                return true;
            });
            updateAccepting();
        });
        serve(socket);
    }
    updateAccepting();
}

bool ServicesListener::isFull() const
{
    return qsizetype(m_connections.size()) >= kMaximumConnections;
}

bool ServicesListener::dropOldestUnanswered(std::optional<pid_t> client)
{
    const auto oldest = std::find_if(m_connections.begin(), m_connections.end(), [client](const Connection& c) {
        return (!client || c.client == *client) && !isAnswered(c.socket);
    });
    if (oldest == m_connections.end())
        return false;
    QLocalSocket* socket = oldest->socket;
    m_heldBytes -= oldest->held;
    m_connections.erase(oldest);
    socket->abort();
    socket->deleteLater();
    return true;
}

void ServicesListener::updateAccepting()
{
    // Full, a new connection can still take the place of one that has not sent its request.
    const bool room = !isFull() || std::any_of(m_connections.cbegin(), m_connections.cend(), [](const Connection& c) {
        return !isAnswered(c.socket);
    });
    if (m_notifier)
        m_notifier->setEnabled(!m_outOfDescriptors && room);
}

void ServicesListener::serve(QLocalSocket* socket)
{
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // Credentials are checked before any byte is read.
    if (!isSameUser(socket)) {
        qCWarning(hbLog) << "Service request from another user refused";
        finish(socket,
               {false, QStringLiteral("Not permitted: %1 serves only its own user.").arg(programIdentity().name)});
        return;
    }
    // The buffer holds one largest frame plus one byte (4 + 64 MiB + 1). A frame longer than its
    // length field then shows as extra bytes and is refused, instead of stalling.
    socket->setReadBufferSize(ServicesFrame::kLengthSize + ServicesFrame::kMaximumBodySize + 1);
    auto* slow = new QTimer(socket);
    slow->setSingleShot(true);
    // Parented to the socket, so the timer dies with it. A request already complete is not aborted
    // while the worker prepares it.
    connect(slow, &QTimer::timeout, socket, [socket] {
        if (!socket->property("answered").toBool())
            socket->abort();
    });
    slow->start(kRequestTimeoutMs);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readRequest(socket); });
    // A client writes its request as it connects: what is there already is answered now, before a
    // later connection could take this one's place.
    socket->waitForReadyRead(0);
    readRequest(socket);
}

void ServicesListener::readRequest(QLocalSocket* socket)
{
    if (isAnswered(socket) || socket->bytesAvailable() < ServicesFrame::kLengthSize)
        return;
    // peek leaves the length field in the buffer, so a partial frame is parsed again on the next
    // readyRead.
    const std::optional<std::uint32_t> length = ServicesFrame::bodyLength(socket->peek(ServicesFrame::kLengthSize));
    if (!length) {
        finish(socket, {false, QStringLiteral("The service message is too large or too short.")});
        return;
    }
    const auto connection = std::find_if(m_connections.begin(), m_connections.end(),
                                         [socket](const Connection& c) { return c.socket == socket; });
    // The reservation is made once per connection, while its held is still 0. With the 128 MiB
    // limit, two 64 MiB requests in flight fill it, and a third is answered as busy.
    if (connection != m_connections.end() && connection->held == 0) {
        if (m_heldBytes + qsizetype(*length) > kMaximumHeldBytes) {
            finish(socket, {false, QStringLiteral("%1 is busy taking other large requests. Try again in a moment.")
                                       .arg(programIdentity().name)});
            return;
        }
        connection->held = qsizetype(*length);
        m_heldBytes += connection->held;
    }
    const qsizetype frameSize = ServicesFrame::kLengthSize + qsizetype(*length);
    if (socket->bytesAvailable() < frameSize)
        return;
    // A connection carries one request, so bytes past the frame make it malformed.
    if (socket->bytesAvailable() > frameSize) {
        finish(socket, {false, QStringLiteral("The service message is malformed.")});
        return;
    }
    socket->skip(ServicesFrame::kLengthSize);
    // The whole request is in: no new connection takes its place, and it is not timed out.
    socket->setProperty("answered", true);
    qsizetype held = 0;
    if (connection != m_connections.end())
        std::swap(held, connection->held);  // now the worker's, until the request is done
    take(socket, socket->readAll(), held);
}

void ServicesListener::take(QLocalSocket* socket, QByteArray body, qsizetype held)
{
    ServicesProvider* provider = m_provider;
    // The client may disconnect, and its socket be deleted, while the worker runs; QPointer then
    // reads null.
    QPointer<QLocalSocket> asker(socket);
    m_worker.start([this, provider, asker, held, body = std::move(body)]() mutable {
        // Shared, so the decoded items can be handed on to release without copying the pasteboard.
        auto decoded = std::make_shared<std::variant<ServiceRequest, QString>>(ServicesFrame::decodeRequest(body));
        // The raw bytes are freed before preparing, so they do not sit beside the decoded items.
        body.clear();
        std::any prepared;
        if (auto* request = std::get_if<ServiceRequest>(decoded.get()); request && provider)
            prepared = provider->prepareService(request->messageName, request->pasteboard);
        QMetaObject::invokeMethod(
            this,
            [this, asker, held, decoded, prepared = std::move(prepared)]() mutable {
                // Released only now, so memory still held by a request being performed counts
                // against the limit.
                m_heldBytes -= held;
                const ServiceAnswer answer = std::holds_alternative<QString>(*decoded)
                                                 ? ServiceAnswer{false, std::get<QString>(*decoded)}
                                                 : perform(std::get<ServiceRequest>(*decoded), prepared);
                // The request is carried out even when its client has gone meanwhile.
                if (asker)
                    finish(asker, answer);
                else if (!answer.ok)
                    qCWarning(hbLog).noquote() << "Service request refused:" << answer.text;
                release(std::move(decoded), std::move(prepared));
            },
            Qt::QueuedConnection);
    });
}

void ServicesListener::release(std::shared_ptr<std::variant<ServiceRequest, QString>> decoded, std::any prepared)
{
    // The items of a large request are freed on the worker, and the memory they took is given back to
    // the system rather than kept by the allocator for the life of the program.
    m_worker.start([decoded = std::move(decoded), prepared = std::move(prepared)]() mutable {
        // The values are dropped before malloc_trim, so their memory is already free when glibc
        // returns unused heap to the system.
        decoded.reset();
        prepared.reset();
        ::malloc_trim(0);
    });
}

ServiceAnswer ServicesListener::perform(ServiceRequest& request, const std::any& prepared)
{
    // It starts as ok, so a handler that leaves the answer untouched reports success with empty
    // text.
    ServiceAnswer answer{true, QString()};
    if (!m_provider
        || !m_provider->performPreparedService(request.messageName, request.pasteboard, QString(), prepared, answer))
        return {false, QStringLiteral("%1 offers no service \"%2\".").arg(programIdentity().name, request.messageName)};
    return answer;
}

void ServicesListener::finish(QLocalSocket* socket, const ServiceAnswer& answer)
{
    if (!answer.ok)
        qCWarning(hbLog).noquote() << "Service request refused:" << answer.text;
    // It is marked first, so neither the timeout nor eviction closes the socket while the answer
    // drains.
    socket->setProperty("answered", true);
    socket->write(ServicesFrame::encodeAnswer(answer));
    // disconnectFromServer waits for the written answer before closing, and the disconnect then
    // deletes the socket through the connection made in serve.
    socket->disconnectFromServer();
}

}  // namespace hb
