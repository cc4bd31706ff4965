/*
 * Exercises a service mechanism over a Unix socket at Services::socketPath. Registering a provider
 * with setServicesProvider makes a listener answer requests; clearing it with nullptr stops that.
 * Each client runs in a forked Child and reports its answer to the parent over a pipe, while the
 * parent keeps its event loop running so the listener can serve. Raw helpers write frames byte by
 * byte to check the wire rules. The tests cover the listener's limits on held bytes and
 * connections, its refusal texts, the privacy of the socket folder, and the check that only the
 * listener's own user is served.
 */
#include "platform/desktop/Services.h"
#include "platform/desktop/ServicesBytes.h"
#include "platform/desktop/ServicesListener.h"

#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using hb::Pasteboard;
using hb::ServiceAnswer;
namespace Frame = hb::ServicesFrame;

namespace {

// Accepts only two service names and records each accepted call. Returning false for any other
// name leads the listener to answer that no such service is offered. When refusal is empty the
// answer is left as it came in, which the tests expect to read back as "ok".
class RecordingProvider : public hb::ServicesProvider {
public:
    struct Call {
        QString name;
        QList<QUrl> items;
    };
    // The third argument is the user data, which this provider ignores.
    bool performService(const QString& name, Pasteboard& pasteboard, const QString&, ServiceAnswer& answer) override
    {
        if (name != "addToLocation" && name != "moveHarbrill")
            return false;
        // The call is recorded before any refusal is applied, so refused requests are counted too.
        calls.append({name, pasteboard.items()});
        if (!refusal.isEmpty())
            answer = {false, refusal};
        return true;
    }
    QList<Call> calls;
    QString refusal;
};

// A forked child that reports bytes through a pipe; the parent keeps its event loop running meanwhile.
class Child {
public:
    // If pipe2 fails, neither the pid nor the descriptor is set, and result() then waits until its
    // timeout. If fork fails, the write end is closed anyway, so result() sees end of file at once
    // and returns no bytes.
    explicit Child(const std::function<QByteArray()>& work)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(fds[0]);
            // Runs in the child. A write that fails or writes nothing stops the loop, and the
            // parent gets a shortened result.
            const QByteArray out = work();
            for (qsizetype done = 0; done < out.size();) {
                const ssize_t n = ::write(fds[1], out.constData() + done, size_t(out.size() - done));
                if (n <= 0)
                    break;
                done += n;
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        // The parent keeps only the read end. Closing its copy of the write end is what lets
        // read() report end of file once the child exits.
        m_fd = fds[0];
        ::fcntl(m_fd, F_SETFL, O_NONBLOCK);
    }
    // The child is killed even if it has already finished, and then reaped. This also ends
    // children whose result() is never called, such as the holders of idle connections.
    ~Child()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    // Drains the non-blocking pipe on each check. A read of -1, such as when no data is there yet,
    // keeps waiting; a read of 0 means the child has closed its end and everything has been read.
    // The limit is 20000 ms.
    QByteArray result()
    {
        QByteArray bytes;
        const bool ended = waitUntil(
            [&] {
                char buffer[4096];
                ssize_t n;
                while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0)
                    bytes.append(buffer, n);
                return n == 0;
            },
            20000);
        EXPECT_TRUE(ended) << "the child did not finish";
        return bytes;
    }

private:
    pid_t m_pid = -1;
    int m_fd = -1;
};

// Turns an answer into comparable bytes: "ok" followed by the text, or "error:" followed by the
// text. For example, a refusal reading "Nothing to take." becomes "error:Nothing to take.".
QByteArray encode(const ServiceAnswer& answer)
{
    return (answer.ok ? QByteArray("ok") : QByteArray("error:")) + answer.text.toUtf8();
}

// Builds file URLs from the paths and sends them from a separate process, so the request travels
// through the socket to this process's listener.
QByteArray sendFromChild(const QString& name, const QStringList& paths)
{
    QList<hb::URL> urls;
    for (const QString& path : paths)
        urls.append(hb::URL::fileURLWithPath(path));
    return Child([&] { return encode(hb::Services::send(name, Pasteboard::withFileURLs(urls))); }).result();
}

// Connects directly to the listener's socket, skipping Services::send. Returns -1 when the connect
// fails.
int connectRaw()
{
    const QByteArray path = QFile::encodeName(hb::Services::socketPath());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends raw bytes and gives back everything the listener answers before it closes.
QByteArray rawExchange(const QByteArray& bytes, bool closeAfterWriting = false)
{
    // When no connection is made, the returned text cannot decode as a frame, so decodeFramed
    // yields nothing.
    const int fd = connectRaw();
    if (fd < 0)
        return "no connection";
    ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL);
    if (closeAfterWriting) {
        ::close(fd);
        return {};
    }
    QByteArray answer;
    pollfd entry{fd, POLLIN, 0};
    char buffer[4096];
    // Each wait is at most 15 s. The loop ends when the listener closes the connection, when recv
    // fails, or when a poll times out.
    while (::poll(&entry, 1, 15000) > 0) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(fd);
    return answer;
}

// Accepts the reply only if the first four bytes give a body length equal to everything that
// follows them; anything shorter or longer yields nullopt.
std::optional<ServiceAnswer> decodeFramed(const QByteArray& bytes)
{
    if (bytes.size() < Frame::kLengthSize || Frame::bodyLength(bytes.left(4)) != bytes.size() - 4)
        return std::nullopt;
    return Frame::decodeAnswer(bytes.mid(4));
}

// Byte 8 is where the version is read, as the "newer version" case shows. The default kVersion
// gives a frame the listener accepts.
QByteArray requestFrame(const QString& name, std::uint8_t version = Frame::kVersion)
{
    QByteArray frame = Frame::encodeRequest({name, Pasteboard::withFileURLs({hb::URL::fileURLWithPath("/tmp")})});
    frame[8] = char(version);
    return frame;
}

}  // namespace

class ServicesTest : public HarbrillTest {
protected:
    // Clearing the provider here runs before the member provider is destroyed. It also means each
    // test starts with no listener, which the "not running" check depends on.
    void TearDown() override { hb::Services::setServicesProvider(nullptr); }
    RecordingProvider provider;
};

TEST_F(ServicesTest, ClientInAnotherProcessIsAnsweredByTheProvider)
{
    // A nullopt result means registration succeeded.
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    const QString folder = env.makeFolder("Projects");
    const QString file = env.writeFile("a file.txt", "x");

    EXPECT_EQ(sendFromChild("addToLocation", {folder, file}), "ok");
    ASSERT_EQ(provider.calls.size(), 1);
    EXPECT_EQ(provider.calls[0].name, "addToLocation");
    EXPECT_EQ(provider.calls[0].items, QList<QUrl>({QUrl::fromLocalFile(folder), QUrl::fromLocalFile(file)}));

    // The provider rejects this name, so no call is recorded and the count stays at 1 until the
    // next accepted request.
    EXPECT_EQ(sendFromChild("formatDisk", {file}), "error:Harbrill offers no service \"formatDisk\".");
    provider.refusal = "Nothing to take.";
    EXPECT_EQ(sendFromChild("moveHarbrill", {}), "error:Nothing to take.");
    EXPECT_EQ(provider.calls.size(), 2);
}

// Every refusal the person sees says what to do about it.
TEST_F(ServicesTest, RefusalsOfTheClientSayWhatToDo)
{
    // No provider is registered at this point, so there is no listener to reach.
    const ServiceAnswer none = hb::Services::send("moveHarbrill", Pasteboard());
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.text, "Harbrill is not running. Start it, then try again.");

    // 20,000 names of 3,500 bytes are beyond any selection, and beyond what one request carries.
    const QString deep = QStringLiteral("/home/ann/") + QString(3480, u'd') + QStringLiteral("/p-%1");
    // Each path is 10 + 3480 + 3 bytes plus up to five digits, about 3,495 bytes. Multiplied by
    // 20000 that is about 70 million bytes, more than 64 MB.
    QList<hb::URL> many;
    for (int i = 0; i < 20000; ++i)
        many << hb::URL::fileURLWithPath(deep.arg(i));
    const ServiceAnswer tooMany = hb::Services::send("moveHarbrill", Pasteboard::withFileURLs(many));
    EXPECT_FALSE(tooMany.ok);
    EXPECT_TRUE(tooMany.text.startsWith("Too many items for one request: the names of these 20000 items take "))
        << tooMany.text.toStdString();
    EXPECT_TRUE(tooMany.text.endsWith("Harbrill takes at most 64 MB of names at once. Hand over their folder "
                                      "instead, or fewer items."))
        << tooMany.text.toStdString();

    // A listener that takes connections into its queue and never answers.
    const QString path = hb::Services::socketPath();
    // The folder may not exist yet, and bind fails without it.
    QDir().mkpath(QFileInfo(path).path());
    const int silent = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, QFile::encodeName(path).constData(), size_t(path.size()));
    // Nothing else is bound to the path, because no provider is registered in this test.
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(silent, 4), 0);
    // The third argument is a timeout; with a backlog of 4 the connection is queued but never
    // accepted. The expected text reports 1 seconds for this timeout of 300.
    const ServiceAnswer unanswered = hb::Services::send("moveHarbrill", Pasteboard(), 300);
    ::close(silent);
    EXPECT_FALSE(unanswered.ok);
    EXPECT_EQ(unanswered.text, "Harbrill did not answer within 1 seconds; it may be busy. Try again in a moment, "
                               "and if it still does not answer, quit Harbrill and start it again.");
}

// A file manager's selection of many files with names as people give them is one request, taken whole.
TEST_F(ServicesTest, AHandOverOfTwentyThousandRealisticallyNamedFilesGoesThrough)
{
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    QStringList paths;
    // Each name is about 50 bytes, so the 20000 of them come to roughly 1 MB, well within one
    // request.
    for (int i = 0; i < 20000; ++i)
        paths << QStringLiteral("/home/ann/Pictures/Holiday 2024/picture-%1.jpeg").arg(i);
    EXPECT_EQ(sendFromChild("moveHarbrill", paths).toStdString(), "ok");
    ASSERT_EQ(provider.calls.size(), 1);
    EXPECT_EQ(provider.calls[0].items.size(), 20000);
    EXPECT_EQ(provider.calls[0].items.last(), QUrl::fromLocalFile(paths.last()));
}

// A provider whose preparation waits until it is let go, recording the thread it ran on.
class SlowProvider : public RecordingProvider {
public:
    // Blocks the worker until release is set, polling every 5 ms. The QString it returns is the
    // value later handed to performPreparedService.
    std::any prepareService(const QString&, const Pasteboard&) override
    {
        preparedOn = QThread::currentThread();
        while (!release.load())
            QThread::msleep(5);
        return std::any(QStringLiteral("prepared"));
    }
    bool performPreparedService(const QString& name, Pasteboard& pasteboard, const QString& userData,
                                const std::any& prepared, ServiceAnswer& answer) override
    {
        // any_cast on a pointer gives nullptr when the value is not a QString, and then
        // performedWith is left empty.
        const auto* text = std::any_cast<QString>(&prepared);
        performedWith = text ? *text : QString();
        return performService(name, pasteboard, userData, answer);
    }
    std::atomic<QThread*> preparedOn = nullptr;
    std::atomic<bool> release = false;
    QString performedWith;
};

// The work on a request's items happens away from the GUI thread: the window's loop goes on while it
// runs, and the request is carried out with what it prepared and answered once it is done.
TEST_F(ServicesTest, RequestsArePreparedAwayFromTheGuiThread)
{
    SlowProvider slow;
    ASSERT_EQ(hb::Services::setServicesProvider(&slow), std::nullopt);
    Child client([] {
        return encode(hb::Services::send("moveHarbrill", Pasteboard::withFileURLs({hb::URL::fileURLWithPath("/tmp")})));
    });
    // Waits until preparation has begun, so the following checks run while it is still blocked.
    ASSERT_TRUE(waitUntil([&] { return slow.preparedOn.load() != nullptr; }, 10000));
    EXPECT_NE(slow.preparedOn.load(), QThread::currentThread());
    bool ticked = false;
    // A zero-delay timer fires only if the GUI loop keeps turning while the preparation is
    // blocked.
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(waitUntil([&] { return ticked; }, 5000)) << "the GUI loop waited for the preparation";
    // Nothing is performed until the preparation returns.
    EXPECT_TRUE(slow.calls.isEmpty());
    slow.release = true;
    EXPECT_EQ(client.result(), "ok");
    ASSERT_EQ(slow.calls.size(), 1);
    EXPECT_EQ(slow.performedWith, "prepared");
    // slow is a local destroyed at the end of the body, before TearDown, so the listener must let
    // go of it here.
    hb::Services::setServicesProvider(nullptr);
}

// Clients that announce the largest requests and never send them hold no more than a bounded amount
// between them: beyond it a request is told at once that the program is busy, and a small one still
// goes through once they are gone.
TEST_F(ServicesTest, AnnouncedRequestsHoldABoundedAmountBetweenThem)
{
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    // The number of maximal announcements that fit within the held limit. For example, if the
    // limit were four maximal bodies, four connections would fill it and the next one would be
    // told the program is busy.
    const qsizetype fits = hb::ServicesListener::kMaximumHeldBytes / Frame::kMaximumBodySize;
    hb::BytesWriter largest;
    largest.u32(Frame::kMaximumBodySize);
    // A length prefix claiming the largest body, followed by the six body bytes that begin a real
    // request, with nothing more.
    const QByteArray announced = largest.bytes() + Frame::encodeRequest({"moveHarbrill", {}}).mid(4, 6);
    std::vector<int> held;
    for (qsizetype i = 0; i < fits; ++i) {
        held.push_back(connectRaw());
        ::send(held.back(), announced.constData(), size_t(announced.size()), MSG_NOSIGNAL);
    }
    // The condition is always false, so this is a 300 ms pause that keeps the loop running while
    // the listener takes in the announcements.
    waitUntil([] { return false; }, 300);
    // Sent from a child, so the parent's loop keeps running and the listener can answer.
    const std::optional<ServiceAnswer> busy = decodeFramed(Child([&] { return rawExchange(announced); }).result());
    ASSERT_TRUE(busy.has_value());
    EXPECT_FALSE(busy->ok);
    EXPECT_EQ(busy->text, "Harbrill is busy taking other large requests. Try again in a moment.");
    for (const int fd : held)
        ::close(fd);
    // Gives the listener time to notice the closed connections and release what they held.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(sendFromChild("moveHarbrill", {"/tmp"}), "ok");
}

// Idle connections of any process of the user, or a burst of requests, keep no request out: idle ones
// are closed soon, many are held at once, and the rest wait for a place.
TEST_F(ServicesTest, IdleConnectionsAndBurstsOfRequestsAreAllServed)
{
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    const int requests = 50;
    // Tries a small number of idle connections, then more than the listener holds at once.
    for (const int idle : {16, hb::ServicesListener::kMaximumConnections + 16}) {
        provider.calls.clear();
        // The holder is killed when it goes out of scope at the end of each round, which closes
        // its connections.
        Child holder([idle] {
            std::vector<int> held;
            for (int i = 0; i < idle; ++i)
                held.push_back(connectRaw());
            ::sleep(30);
            return QByteArray();
        });
        waitUntil([] { return false; }, 300);
        std::vector<std::unique_ptr<Child>> clients;
        for (int i = 0; i < requests; ++i)
            clients.push_back(std::make_unique<Child>([] {
                return encode(
                    hb::Services::send("moveHarbrill", Pasteboard::withFileURLs({hb::URL::fileURLWithPath("/tmp")})));
            }));
        int answered = 0;
        for (const std::unique_ptr<Child>& client : clients) {
            const QByteArray result = client->result();
            // Adds one for each client whose answer is "ok".
            answered += result == "ok";
            EXPECT_EQ(result.toStdString(), "ok") << idle << " idle";
        }
        EXPECT_EQ(answered, requests) << idle << " idle";
        EXPECT_EQ(provider.calls.size(), requests) << idle << " idle";
    }
}

// One process holding a thousand silent connections, more than the listener holds at once many times
// over, keeps no one else waiting: each request is answered within the client's own timeout.
TEST_F(ServicesTest, AProcessHoldingThousandsOfSilentConnectionsDelaysNoRequest)
{
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    Child holder([] {
        rlimit files{};
        ::getrlimit(RLIMIT_NOFILE, &files);
        // Raises the soft limit to 2048 when the hard limit allows, since 1100 sockets can exceed
        // a soft limit of 1024. It never lowers the limit.
        files.rlim_cur = std::max<rlim_t>(files.rlim_cur, std::min<rlim_t>(files.rlim_max, 2048));
        ::setrlimit(RLIMIT_NOFILE, &files);
        std::vector<int> held;
        for (int i = 0; i < 1100; ++i)
            held.push_back(connectRaw());
        ::sleep(60);
        return QByteArray();
    });
    waitUntil([] { return false; }, 1000);  // all of them connected, ahead of the requests
    for (int request = 0; request < 3; ++request)
        EXPECT_EQ(sendFromChild("moveHarbrill", {"/tmp"}).toStdString(), "ok") << "request " << request;
    EXPECT_EQ(provider.calls.size(), 3);
}

// Each malformed message must get a framed refusal with its own text, and a normal request must
// still succeed afterwards.
TEST_F(ServicesTest, BadMessagesAreRefusedAndTheListenerGoesOn)
{
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    hb::BytesWriter oversized;
    // A length one byte past the maximum, followed by 64 filler bytes.
    oversized.u32(Frame::kMaximumBodySize + 1);
    const QByteArray good = requestFrame("moveHarbrill");
    QByteArray badMagic = good;
    // Byte 4 is the first byte after the length prefix.
    badMagic[4] = 'X';
    QByteArray lyingPasteboard = good;
    lyingPasteboard[30] = char(0x0f);  // the item count claims millions

    const struct {
        const char* what;
        QByteArray bytes;
        const char* answer;
    } cases[] = {
        {"oversized", oversized.bytes() + QByteArray(64, 'x'), "The service message is too large or too short."},
        {"garbage", QByteArray("hello, harbrill\n"), "The service message is too large or too short."},
        {"other magic", badMagic, "The message is not a Harbrill service message."},
        {"newer version", requestFrame("moveHarbrill", 2),
         "The message has version 2; this Harbrill speaks version 1."},
        {"trailing bytes", good + "!", "The service message is malformed."},
        {"lying pasteboard", lyingPasteboard, "The service message is malformed."},
        {"answer sent as request", Frame::encodeAnswer({true, {}}), "The message is of the wrong kind."},
    };
    for (const auto& c : cases) {
        QByteArray reply;
        {
            // The scope ends the child before its reply is decoded.
            Child child([&] { return rawExchange(c.bytes); });
            reply = child.result();
        }
        const std::optional<ServiceAnswer> answer = decodeFramed(reply);
        ASSERT_TRUE(answer.has_value()) << c.what;
        EXPECT_FALSE(answer->ok) << c.what;
        EXPECT_EQ(answer->text, c.answer) << c.what;
        // Each case adds one recorded call here. With the call at the end, that totals size(cases)
        // + 1.
        EXPECT_EQ(sendFromChild("moveHarbrill", {"/tmp"}), "ok") << "after " << c.what;
    }

    // A client that goes away mid-message, and one that says nothing, harm no one else.
    Child(([] { return rawExchange(requestFrame("moveHarbrill").left(12), true); })).result();
    Child silent([] {
        const int fd = connectRaw();
        ::sleep(3);
        ::close(fd);
        return QByteArray();
    });
    // Gives the silent client time to connect before the next request.
    QThread::msleep(100);
    EXPECT_EQ(sendFromChild("moveHarbrill", {"/tmp"}), "ok");
    EXPECT_EQ(provider.calls.size(), qsizetype(std::size(cases)) + 1);
}

// Many idle connections, and a process out of descriptors, only make clients wait or be turned away:
// the listener goes on serving and its socket stays.
TEST_F(ServicesTest, IdleConnectionsAndDescriptorExhaustionDoNotEndTheListener)
{
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    // Counts this process's open descriptors by listing /proc/self/fd.
    const auto openDescriptors = [] {
        return QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
    };
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const qsizetype before = openDescriptors();
    // First with the normal descriptor limit, then with the soft limit set just above the current
    // count.
    for (const bool exhausted : {false, true}) {
        qsizetype most = 0;
        {
            Child idle([] {
                std::vector<int> held;
                for (int i = 0; i < 300; ++i) {
                    const int fd = connectRaw();
                    if (fd >= 0)
                        held.push_back(fd);
                }
                ::sleep(2);
                return QByteArray::number(qsizetype(held.size()));
            });
            if (exhausted) {
                rlimit low = saved;
                // Only four descriptors are left for this process, so the listener soon fails to
                // accept new connections.
                low.rlim_cur = rlim_t(before + 4);
                ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
            }
            waitUntil(
                [&] {
                    // Records the highest descriptor count seen during the 1.5 s pause.
                    most = std::max(most, openDescriptors());
                    return false;
                },
                1500);
            ::setrlimit(RLIMIT_NOFILE, &saved);
            // Waits until the child ends after its 2 s sleep, which closes all its connections.
            idle.result();
        }
        // The listener may hold at most kMaximumConnections client sockets beyond the starting
        // count, with two descriptors of slack.
        EXPECT_LE(most, before + hb::ServicesListener::kMaximumConnections + 2) << exhausted;
        EXPECT_TRUE(QFileInfo::exists(hb::Services::socketPath())) << exhausted;
        // Once the idle child has gone, its sockets must be closed again.
        ASSERT_TRUE(waitUntil([&] { return openDescriptors() <= before + 2; })) << exhausted;
        EXPECT_EQ(sendFromChild("moveHarbrill", {"/tmp"}), "ok") << exhausted;
    }
}

TEST_F(ServicesTest, SocketFolderIsPrivateAndOneInstanceServes)
{
    const QString folder = QFileInfo(hb::Services::socketPath()).path();
    QDir().mkpath(folder);
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &info), 0);
    // Registration leaves the folder readable, writable and searchable by its owner alone, owned
    // by the effective user.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(info.st_uid, ::geteuid());

    RecordingProvider second;
    hb::ServicesListener rival(&second);
    // A second listener on the path already in use must fail with EADDRINUSE and leave the first
    // one serving.
    const std::optional<hb::Error> refused = rival.listen(hb::Services::socketPath());
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->code, EADDRINUSE);
    EXPECT_EQ(sendFromChild("moveHarbrill", {"/tmp"}), "ok");
    EXPECT_EQ(provider.calls.size(), 1);
    EXPECT_TRUE(second.calls.isEmpty());
}

TEST_F(ServicesTest, StaleSocketFileIsReplaced)
{
    const QString path = hb::Services::socketPath();
    QDir().mkpath(QFileInfo(path).path());
    {
        // A socket file whose listener is gone, as a crashed instance leaves it.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, QFile::encodeName(path).constData(), size_t(path.size()));
        // Binding creates the socket file; closing without listening leaves a file that nothing
        // accepts on.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);
    EXPECT_EQ(sendFromChild("addToLocation", {"/tmp"}), "ok");
}

TEST_F(ServicesTest, FolderOfAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        HB_SKIP_WITHOUT_ROOT_SETUP("needs root to hand a folder to another user");
    const QString folder = QFileInfo(hb::Services::socketPath()).path();
    QDir().mkpath(folder);
    // Gives the folder to user and group 65534, so registration must refuse it with EPERM.
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    const std::optional<hb::Error> error = hb::Services::setServicesProvider(&provider);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, EPERM);
}

TEST_F(ServicesTest, OtherUsersAreRefused)
{
    if (::geteuid() != 0)
        HB_SKIP_WITHOUT_ROOT_SETUP("needs root to run a client as another user");
    ASSERT_EQ(hb::Services::setServicesProvider(&provider), std::nullopt);

    const auto asNobody = [](bool keepFileAccess) {
        return [keepFileAccess] {
            ::prctl(PR_SET_KEEPCAPS, 1);
            // The groups and gid are changed before the uid, because after setuid the process can
            // no longer change them.
            if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
                return QByteArray("could not switch user");
            if (keepFileAccess) {
                // Past the private folder, so only the credential check stands in the way.
                __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
                __user_cap_data_struct data[2]{};
                // Both capability numbers are below 32, so their bits belong in the first data
                // word.
                const unsigned int caps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
                data[0].effective = data[0].permitted = caps;
                if (::syscall(SYS_capset, &header, data) != 0)
                    return QByteArray("could not keep file access");
            }
            return encode(
                hb::Services::send("moveHarbrill", Pasteboard::withFileURLs({hb::URL::fileURLWithPath("/tmp")})));
        };
    };
    // Without file access the 0700 folder blocks the connect, so the client cannot reach the
    // listener at all.
    const QByteArray blocked = Child(asNobody(false)).result();
    EXPECT_TRUE(blocked.startsWith("error:Cannot reach Harbrill")) << blocked.toStdString();
    // With file access the connection is made, and the listener's own check of the peer's user
    // refuses it.
    EXPECT_EQ(Child(asNobody(true)).result(), "error:Not permitted: Harbrill serves only its own user.");
    EXPECT_TRUE(provider.calls.isEmpty());
    EXPECT_EQ(sendFromChild("moveHarbrill", {"/tmp"}), "ok");
}
