#include "stream/StreamReceiver.h"
#include "stream/StreamThreads.h"
#include "stream/WebhookConnection.h"

#include "stream/test/Squatters.h"
#include "stream/test/ThreadCount.h"

#include "testing/FullDescriptorTable.h"
#include "testing/Wait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

#if defined(__SANITIZE_THREAD__)
constexpr bool threadSanitized = true;
#elif defined(__has_feature)
constexpr bool threadSanitized = __has_feature(thread_sanitizer);
#else
constexpr bool threadSanitized = false;
#endif

const QString kToken = QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301");
const QByteArray kPrefix = "/light/" + kToken.toLatin1() + '/';

QByteArray answer(const QByteArray& statusLine) {
    return "HTTP/1.1 " + statusLine +
           "\r\nConnection: close\r\nCache-Control: no-store\r\nAccess-Control-Allow-Origin: *"
           "\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\nAccess-Control-Allow-Headers: "
           "Content-Type"
           "\r\nAccess-Control-Allow-Private-Network: true\r\n\r\n";
}

QByteArray get(const QByteArray& pad) {
    return "GET " + kPrefix + pad + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// A raw client on a non-blocking POSIX socket, so it can end its sending side alone
// and never blocks the event loop that serves it.
class Client {
public:
    explicit Client(uint16_t port) : _fd(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The kernel completes the handshake on loopback without the server's help.
        _connected = ::connect(_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::fcntl(_fd, F_SETFL, ::fcntl(_fd, F_GETFL) | O_NONBLOCK);
    }
    ~Client() { ::close(_fd); }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool connected() const { return _connected; }
    int descriptor() const { return _fd; }

    // Sends everything while the event loop runs.
    bool send(const QByteArray& bytes) {
        _outgoing += bytes;
        return waitUntil([this] { return pump(), _outgoing.isEmpty(); });
    }

    void endSending() { ::shutdown(_fd, SHUT_WR); }

    // Waits for a whole answer, whatever the connection does afterwards.
    bool waitForAnswer() {
        return waitUntil([this] { return pump(), _received.endsWith("\r\n\r\n") || _closed; });
    }

    // Waits for the server to close the connection; what it sent is in received().
    bool waitForClose(std::chrono::milliseconds bound = 10s) {
        return waitUntil([this] { return pump(), _closed; }, bound);
    }

    const QByteArray& received() const { return _received; }

private:
    void pump() {
        while (!_outgoing.isEmpty()) {
            const ssize_t sent = ::send(_fd, _outgoing.constData(), size_t(_outgoing.size()), MSG_NOSIGNAL);
            if (sent <= 0)
                break;
            _outgoing.remove(0, sent);
        }
        char chunk[4096];
        ssize_t got;
        while ((got = ::recv(_fd, chunk, sizeof chunk, 0)) > 0)
            _received.append(chunk, got);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            _closed = true;
    }

    int _fd;
    bool _connected = false;
    bool _closed = false;
    QByteArray _outgoing;
    QByteArray _received;
};

StreamOutcome outcomeOf(bool accepted) {
    return {accepted ? StreamOutcome::Kind::played : StreamOutcome::Kind::refused};
}

// A trigger that answers at once, as a controller does.
StreamTrigger answering(bool accepted) {
    return [accepted](int32_t, std::function<void(StreamOutcome)> applied) { applied(outcomeOf(accepted)); };
}

// The pads a receiver fired. The trigger runs on a stream thread, the test on the main one.
class Triggers {
public:
    // Records each pad, times `sign`.
    StreamTrigger trigger(int32_t sign = 1) {
        return [this, sign](int32_t pad, std::function<void(StreamOutcome)> applied) {
            const std::lock_guard lock(_mutex);
            _pads.push_back(sign * pad);
            if (_holding)
                _held.push_back(std::move(applied));
            else
                applied(outcomeOf(_accepting.load()));
        };
    }
    // While held, pads are applied only when released, as by a lamp that is busy.
    void hold() {
        const std::lock_guard lock(_mutex);
        _holding = true;
    }
    void release() {
        std::vector<std::function<void(StreamOutcome)>> held;
        {
            const std::lock_guard lock(_mutex);
            _holding = false;
            held.swap(_held);
        }
        for (const auto& applied : held)
            applied(outcomeOf(_accepting.load()));
    }
    std::vector<int32_t> pads() const {
        const std::lock_guard lock(_mutex);
        return _pads;
    }
    void clear() {
        const std::lock_guard lock(_mutex);
        _pads.clear();
    }
    void accept(bool accepting) { _accepting = accepting; }

private:
    mutable std::mutex _mutex;
    std::vector<int32_t> _pads;
    std::atomic<bool> _accepting = true;
    bool _holding = false;
    std::vector<std::function<void(StreamOutcome)>> _held;
};

// The descriptors this process holds.
qsizetype openDescriptors() {
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

class StreamReceiverTest : public ::testing::Test {
protected:
    void SetUp() override {
        receiver.setStatusChanged([this](const QString& text) { statuses << text; });
        receiver.start(triggers.trigger());
        ASSERT_TRUE(waitUntil([this] { return receiver.ready(); }));
        port = uint16_t(QUrl(receiver.linkForPad(1)).port());
        ASSERT_NE(port, 0);
    }

    std::unique_ptr<Client> connect() {
        auto client = std::make_unique<Client>(port);
        EXPECT_TRUE(client->connected());
        return client;
    }

    StreamReceiver receiver{0, kToken};
    uint16_t port = 0;
    Triggers triggers;
    QStringList statuses;
};

struct Exchange {
    const char* name;
    std::vector<QByteArray> chunks;
    bool endSending;
    QByteArray expected;  // empty: closed without an answer
    std::vector<int32_t> pads;
    bool accepting = true;
};

TEST_F(StreamReceiverTest, answersEachRequestOnceAndCloses) {
    const QByteArray post = "POST " + kPrefix + "3 HTTP/1.1\r\nContent-Length: 5\r\n";
    const Exchange exchanges[] = {
        {"GET", {get("2")}, false, answer("204 No Content"), {2}},
        {"trigger refuses", {get("6")}, false, answer("503 Unavailable"), {6}, false},
        {"header in pieces",
         {"GET " + kPrefix, "5 HTTP/1.1\r\nHost: x\r", "\n\r\n"},
         false,
         answer("204 No Content"),
         {5}},
        {"body in pieces", {post + "\r\nhe", "llo"}, false, answer("204 No Content"), {3}},
        {"OPTIONS", {"OPTIONS " + kPrefix + "2 HTTP/1.1\r\n\r\n"}, false, answer("204 No Content"), {}},
        {"two requests back to back", {get("1") + get("2")}, false, answer("204 No Content"), {1}},
        {"request, then the peer ends sending", {get("4")}, true, answer("204 No Content"), {4}},
        {"body cut short", {post + "\r\nhel"}, true, {}, {}},
        {"header cut short", {"GET " + kPrefix + "2 HTTP/1.1\r\n"}, true, {}, {}},
        {"nothing sent", {}, true, {}, {}},
        {"wrong token",
         {get("2").replace(kToken.toLatin1(), kToken.toLower().toLatin1())},
         false,
         answer("404 Not Found"),
         {}},
        {"lower-case get", {get("2").replace("GET", "get")}, false, answer("405 Method Not Allowed"), {}},
        {"Transfer-Encoding",
         {QByteArray(post).replace("Content-Length: 5", "Transfer-Encoding: chunked") + "\r\n"},
         false,
         answer("400 Bad Request"),
         {}},
        {"bare line feeds, answered at once",
         {"GET " + kPrefix + "2 HTTP/1.1\nHost: x\n\n"},
         false,
         answer("400 Bad Request"),
         {}},
        {"Content-Length -1",
         {QByteArray(post).replace(": 5", ": -1") + "\r\n"},
         false,
         answer("400 Bad Request"),
         {}},
        {"header that never ends", {QByteArray(16385, 'a')}, false, answer("413 Content Too Large"), {}},
        {"declared body too large",
         {QByteArray(post).replace(": 5", ": 131073") + "\r\n"},
         false,
         answer("413 Content Too Large"),
         {}},
        {"declared body at the bound",
         {QByteArray(post).replace(": 5", ": 131072") + "\r\n" + QByteArray(131072, 'b')},
         false,
         answer("204 No Content"),
         {3}},
    };
    for (const Exchange& exchange : exchanges) {
        SCOPED_TRACE(exchange.name);
        triggers.clear();
        triggers.accept(exchange.accepting);
        const auto client = connect();
        for (const QByteArray& chunk : exchange.chunks) {
            ASSERT_TRUE(client->send(chunk));
            // Gives the receiver a chance to see each piece on its own.
            QCoreApplication::processEvents();
        }
        if (exchange.endSending)
            client->endSending();
        ASSERT_TRUE(client->waitForClose());
        EXPECT_EQ(client->received(), exchange.expected);
        EXPECT_EQ(triggers.pads(), exchange.pads);
    }
}

TEST_F(StreamReceiverTest, closesSilentConnectionsAfterThreeSeconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    const auto silent = connect();
    const auto endless = connect();
    ASSERT_TRUE(endless->send(QByteArray(16384, 'a')));
    const auto stalled = connect();
    ASSERT_TRUE(stalled->send("POST " + kPrefix + "2 HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel"));

    for (Client* client : {silent.get(), endless.get(), stalled.get()}) {
        ASSERT_TRUE(client->waitForClose());
        EXPECT_TRUE(client->received().isEmpty());
    }
    // Only a lower bound: a slow machine makes the close later, never earlier.
    EXPECT_GE(elapsed.elapsed(), 2500);
    EXPECT_TRUE(triggers.pads().empty());
}

// At the bound, the newcomer takes the place of the connection that has waited longest
// for its request to complete; that one is closed without an answer, the others are
// served.
TEST_F(StreamReceiverTest, theThirtyThirdTakesThePlaceOfTheOneWaitingLongest) {
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 32; ++i) {
        clients.push_back(connect());
        // Held open by a request without its blank line.
        ASSERT_TRUE(clients.back()->send(get("1").chopped(2)));
        // Accepted in order, so that the first waits longest.
        ASSERT_TRUE(waitUntil([&] { return receiver.connectionCount() == i + 1; }));
    }
    const auto newcomer = connect();
    ASSERT_TRUE(newcomer->send(get("2")));
    ASSERT_TRUE(newcomer->waitForClose());
    EXPECT_EQ(newcomer->received(), answer("204 No Content"));
    ASSERT_TRUE(clients.front()->waitForClose());
    EXPECT_TRUE(clients.front()->received().isEmpty());

    for (std::size_t i = 1; i < clients.size(); ++i) {
        ASSERT_TRUE(clients[i]->send("\r\n"));
        ASSERT_TRUE(clients[i]->waitForClose());
        EXPECT_EQ(clients[i]->received(), answer("204 No Content")) << i;
    }
    std::vector<int32_t> expected{2};
    expected.resize(32, 1);
    EXPECT_EQ(triggers.pads(), expected);
}

// Calls whose request is complete never give way: while 32 wait for the lamp, the 33rd
// is refused, and each of the 32 is answered once the lamp has applied its pad.
TEST_F(StreamReceiverTest, refusesTheThirtyThirdWhileEveryCallAwaitsTheLamp) {
    triggers.hold();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 32; ++i) {
        clients.push_back(connect());
        ASSERT_TRUE(clients.back()->send(get("1")));
    }
    ASSERT_TRUE(waitUntil([&] { return triggers.pads().size() == 32; }));
    const auto refused = connect();
    ASSERT_TRUE(refused->send(get("2")));
    ASSERT_TRUE(refused->waitForClose());
    EXPECT_TRUE(refused->received().isEmpty());

    triggers.release();
    for (const auto& client : clients) {
        ASSERT_TRUE(client->waitForClose());
        EXPECT_EQ(client->received(), answer("204 No Content"));
    }
    EXPECT_EQ(triggers.pads(), std::vector<int32_t>(32, 1));
}

// Local programs that open connections and send nothing, or a byte now and then, and
// connect again the moment they are closed, do not keep the stream tool's calls out.
TEST_F(StreamReceiverTest, answersEveryCallWhileSquattersComeBackWithoutPause) {
    const Squatters squatters(port, {{{}, false, 16}, {"GET " + kPrefix, true, 16}});
    ASSERT_TRUE(waitUntil([this] { return receiver.connectionCount() >= 32; }));
    for (int call = 0; call < 20; ++call) {
        SCOPED_TRACE(call);
        const auto client = connect();
        ASSERT_TRUE(client->send(get("4")));
        ASSERT_TRUE(client->waitForClose());
        EXPECT_EQ(client->received(), answer("204 No Content"));
    }
    EXPECT_EQ(triggers.pads(), std::vector<int32_t>(20, 4));
    EXPECT_GE(squatters.returns(), 20);
}

// An answered connection gives up its place at once, also when its peer keeps its end
// open: 32 such peers do not lock out the next caller.
TEST_F(StreamReceiverTest, servesTheThirtyThirdWhileAnsweredPeersKeepTheirEnds) {
    std::vector<std::unique_ptr<Client>> answered;
    for (int i = 0; i < 32; ++i) {
        answered.push_back(connect());
        ASSERT_TRUE(answered.back()->send(get("1")));
        ASSERT_TRUE(answered.back()->waitForAnswer());
        EXPECT_EQ(answered.back()->received(), answer("204 No Content"));
    }
    const auto next = connect();
    ASSERT_TRUE(next->send(get("2")));
    ASSERT_TRUE(next->waitForClose());
    EXPECT_EQ(next->received(), answer("204 No Content"));
    std::vector<int32_t> expected(32, 1);
    expected.push_back(2);
    EXPECT_EQ(triggers.pads(), expected);
}

// Nothing of a served connection stays behind: no socket, and no connection object
// with a timer waiting for a lifetime that is over.
TEST_F(StreamReceiverTest, leavesNothingOfClosedConnectionsBehind) {
    const qsizetype before = openDescriptors();
    for (int i = 0; i < 20; ++i) {
        const auto client = connect();
        ASSERT_TRUE(client->send(get("3")));
        ASSERT_TRUE(client->waitForClose());
    }
    ASSERT_TRUE(waitUntil([this] { return receiver.connectionCount() == 0; }));
    EXPECT_EQ(openDescriptors(), before);
    EXPECT_EQ(triggers.pads(), std::vector<int32_t>(20, 3));
}

TEST_F(StreamReceiverTest, stopClosesEveryConnectionAndStartListensAfresh) {
    const auto held = connect();
    ASSERT_TRUE(held->send(get("2").chopped(2)));
    // Connections are accepted in order: once this one is served, both are in.
    const auto served = connect();
    ASSERT_TRUE(served->send(get("3")));
    ASSERT_TRUE(served->waitForClose());

    receiver.stop();
    EXPECT_FALSE(receiver.ready());
    ASSERT_TRUE(held->waitForClose(1s));
    EXPECT_TRUE(held->received().isEmpty());
    EXPECT_EQ(receiver.linkForPad(2), "http://127.0.0.1:0" + kPrefix + '2');
    EXPECT_EQ(statuses, QStringList{"Empfang AN"});

    receiver.start(triggers.trigger(-1));
    ASSERT_TRUE(waitUntil([this] { return receiver.ready(); }));
    port = uint16_t(QUrl(receiver.linkForPad(1)).port());
    const auto later = connect();
    ASSERT_TRUE(later->send(get("7")));
    ASSERT_TRUE(later->waitForClose());
    EXPECT_EQ(later->received(), answer("204 No Content"));
    EXPECT_EQ(triggers.pads(), (std::vector<int32_t>{3, -7}));
    EXPECT_EQ(statuses, (QStringList{"Empfang AN", "Empfang AN"}));
}

// Callers keep coming from another thread while the receiver stops. When stop returns,
// the port is free at once, and nothing of the run comes afterwards: no trigger, and no
// fired pad or status, although some were still on their way to the main thread.
TEST_F(StreamReceiverTest, stopEndsEveryHandlerAndFreesThePortBeforeItReturns) {
    std::vector<int32_t> fired;
    QObject::connect(&receiver, &StreamReceiver::fired, &receiver,
                     [&fired](int32_t pad) { fired.push_back(pad); });
    std::atomic<bool> calling = true;
    std::atomic<int> answered = 0;
    std::atomic<int> triedAfterStop = 0;
    std::atomic<bool> stopped = false;
    std::thread callers([&] {
        while (calling) {
            Client client(port);
            if (stopped)
                ++triedAfterStop;
            // Driven by hand: the main thread is busy stopping.
            std::string received;
            const int fd = client.descriptor();
            const QByteArray request = get("4");
            ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
            pollfd readable{fd, POLLIN, 0};
            char chunk[512];
            ssize_t got = 1;
            while (got > 0 && ::poll(&readable, 1, 200) == 1 &&
                   (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
                received.append(chunk, size_t(got));
            answered += received.starts_with("HTTP/1.1 204") ? 1 : 0;
        }
    });
    ASSERT_TRUE(waitUntil([&] { return answered >= 20 && fired.size() >= 5; }));

    receiver.stop();
    stopped = true;
    const std::size_t triggered = triggers.pads().size();
    const std::size_t firedAtStop = fired.size();
    const int free = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // As every listener binds, past the closed connections that wait out their time.
    const int reuse = 1;
    ::setsockopt(free, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    EXPECT_EQ(::bind(free, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << errno;
    EXPECT_EQ(::listen(free, 1), 0) << errno;
    ::close(free);

    EXPECT_TRUE(waitUntil([&] { return triedAfterStop >= 20; }));
    calling = false;
    callers.join();
    QCoreApplication::processEvents();
    EXPECT_EQ(triggers.pads().size(), triggered);
    EXPECT_EQ(fired.size(), firedAtStop);
    EXPECT_EQ(statuses, QStringList{"Empfang AN"});
    EXPECT_EQ(receiver.connectionCount(), 0);
}

// Each accepted call reaches the main thread as a fired pad; refused ones do not.
TEST_F(StreamReceiverTest, reportsFiredPadsOnTheMainThread) {
    std::vector<int32_t> fired;
    QObject::connect(&receiver, &StreamReceiver::fired, &receiver, [&fired](int32_t pad) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        fired.push_back(pad);
    });
    for (const auto& [pad, accepted] : {std::pair{"5", true}, {"6", false}, {"7", true}}) {
        triggers.accept(accepted);
        const auto client = connect();
        ASSERT_TRUE(client->send(get(pad)));
        ASSERT_TRUE(client->waitForClose());
    }
    EXPECT_TRUE(waitUntil([&] { return fired.size() >= 2; }));
    EXPECT_EQ(fired, (std::vector<int32_t>{5, 7}));
}

TEST_F(StreamReceiverTest, startWhileStartedKeepsTheFirstTrigger) {
    std::atomic<bool> replaced = false;
    receiver.start([&replaced](int32_t, std::function<void(StreamOutcome)> applied) {
        applied(outcomeOf(replaced = true));
    });
    const auto client = connect();
    ASSERT_TRUE(client->send(get("8")));
    ASSERT_TRUE(client->waitForClose());
    EXPECT_EQ(client->received(), answer("204 No Content"));
    EXPECT_FALSE(replaced);
    EXPECT_EQ(triggers.pads(), std::vector<int32_t>{8});
    EXPECT_EQ(statuses, QStringList{"Empfang AN"});
}

// curl as a real HTTP client: its view of each answer, field by field as sent.
TEST_F(StreamReceiverTest, servesCurl) {
    if (threadSanitized)
        GTEST_SKIP() << "runs curl, and ThreadSanitizer cannot follow a process that forks";
    QTemporaryFile largeBody;
    ASSERT_TRUE(largeBody.open());
    largeBody.write(QByteArray(131073, 'b'));
    largeBody.flush();
    struct Call {
        const char* name;
        QStringList arguments;
        QByteArray pad;
        QByteArray expected;
        std::vector<int32_t> pads;
    };
    const Call calls[] = {
        {"GET", {}, "2", answer("204 No Content"), {2}},
        {"POST", {"--data", "gift=rose"}, "3", answer("204 No Content"), {3}},
        {"preflight",
         {"-X", "OPTIONS", "-H", "Origin: https://tikfinity.zerody.one"},
         "4",
         answer("204 No Content"),
         {}},
        {"PUT", {"-X", "PUT"}, "5", answer("405 Method Not Allowed"), {}},
        {"pad 0", {}, "0", answer("404 Not Found"), {}},
        {"body too large",
         {"--data-binary", "@" + largeBody.fileName()},
         "6",
         answer("413 Content Too Large"),
         {}},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        triggers.clear();
        QProcess curl;
        curl.start("/usr/bin/curl", QStringList{"-sS", "-i", "--max-time", "10"} + call.arguments +
                                        QStringList{receiver.linkForPad(call.pad.toInt())});
        ASSERT_TRUE(waitUntil([&curl] { return curl.state() == QProcess::NotRunning; }, 20s));
        EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().constData();
        EXPECT_EQ(curl.readAllStandardOutput(), call.expected);
        EXPECT_EQ(triggers.pads(), call.pads);
    }
}

// Stopping marks the run stopped before it ends the run's connections; a request that
// completes in between is answered 503 and fires nothing, as without a trigger. Served
// here by a connection of a run in each state, since a stop passes the moment at once.
TEST(WebhookConnectionOfARun, answersOnlyWhileTheRunIsNotStopped) {
    struct Case {
        const char* name;
        bool stopped;
        QByteArray expected;
        int triggered;
    };
    const Case cases[] = {
        {"running", false, answer("204 No Content"), 1},
        {"stop under way", true, answer("503 Unavailable"), 0},
    };
    for (const Case& c : cases) {
        StreamThreads threads;
        auto run = std::make_shared<WebhookRun>();
        std::atomic<int> triggered = 0;
        std::atomic<int> fired = 0;
        run->prefix = QString::fromLatin1(kPrefix);
        run->trigger = [&triggered](int32_t, std::function<void(StreamOutcome)> applied) {
            ++triggered;
            applied(outcomeOf(true));
        };
        run->inbox = &threads.inbox();
        run->answered = [&fired](const WebhookCall& call) {
            fired += call.kind == WebhookCall::Kind::trigger && call.outcome.accepted();
        };
        run->stopped = c.stopped;
        boost::asio::ip::tcp::acceptor acceptor(threads.context(),
                                                {boost::asio::ip::address_v4::loopback(), 0});
        Client client(acceptor.local_endpoint().port());
        ASSERT_TRUE(client.connected());
        std::optional<ConnectionPlace> place = ConnectionPlace::take(ConnectionPlace::count(), 1);
        ConnectionSocket socket(boost::asio::make_strand(threads.context()));
        acceptor.accept(socket);
        auto connection = std::make_shared<WebhookConnection>(std::move(socket), std::move(*place), run);
        run->connections.insert(connection);
        connection->begin();
        connection.reset();

        ASSERT_TRUE(client.send(get("2"))) << c.name;
        ASSERT_TRUE(client.waitForAnswer()) << c.name;
        EXPECT_EQ(client.received(), c.expected) << c.name;
        EXPECT_EQ(triggered.load(), c.triggered) << c.name;
        // Told once its answer is on its way, so perhaps after the client has it.
        EXPECT_TRUE(waitUntil([&] { return fired.load() == c.triggered; })) << c.name;
        run->connections.endAll();
    }
}

TEST(StreamReceiverPortTest, reportsATakenPortAndStartsOnceItIsFree) {
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::LocalHost));
    const uint16_t taken = other.serverPort();
    StreamReceiver receiver(taken, kToken);
    QStringList statuses;
    receiver.setStatusChanged([&statuses](const QString& text) { statuses << text; });
    const StreamTrigger trigger = answering(true);

    receiver.start(trigger);
    ASSERT_TRUE(waitUntil([&statuses] { return !statuses.isEmpty(); }));
    EXPECT_EQ(statuses, QStringList{"Empfang AUS · Lokaler Anschluss nicht verfügbar."});
    EXPECT_FALSE(receiver.ready());

    other.close();
    receiver.start(trigger);
    ASSERT_TRUE(waitUntil([&receiver] { return receiver.ready(); }));
    EXPECT_EQ(statuses.last(), "Empfang AN");
    EXPECT_EQ(receiver.linkForPad(3), QString("http://127.0.0.1:%1").arg(taken) + kPrefix + '3');
}

// A listener replaced before it reported must not report or listen any more.
TEST(StreamReceiverPortTest, ignoresAReplacedListener) {
    StreamReceiver receiver(0, kToken);
    QStringList statuses;
    receiver.setStatusChanged([&statuses](const QString& text) { statuses << text; });
    receiver.start(answering(true));
    receiver.stop();
    receiver.start(answering(true));
    ASSERT_TRUE(waitUntil([&receiver] { return receiver.ready(); }));
    EXPECT_EQ(statuses, QStringList{"Empfang AN"});
}

TEST(StreamReceiverPortTest, reportsWhenNoSocketCanBeMade) {
    if (sanitized)
        GTEST_SKIP() << "needs a full descriptor table, which the sanitizers cannot work with";
    StreamReceiver receiver(0, kToken);
    QStringList statuses;
    receiver.setStatusChanged([&statuses](const QString& text) { statuses << text; });
    {
        FullDescriptorTable full;
        receiver.start(answering(true));
    }
    EXPECT_EQ(statuses, QStringList{"Empfang konnte nicht starten."});
    EXPECT_FALSE(receiver.ready());

    receiver.start(answering(true));
    ASSERT_TRUE(waitUntil([&receiver] { return receiver.ready(); }));
    EXPECT_EQ(statuses, (QStringList{"Empfang konnte nicht starten.", "Empfang AN"}));
}

TEST(StreamReceiverLifetime, noThreadOutlivesTheReceiver) {
    const qsizetype before = threadsNamed("stream.net");
    {
        StreamReceiver receiver(0, kToken);
        EXPECT_EQ(threadsNamed("stream.net"), before + 2);
        receiver.start(answering(true));
        ASSERT_TRUE(waitUntil([&receiver] { return receiver.ready(); }));
        Client client(uint16_t(QUrl(receiver.linkForPad(1)).port()));
        ASSERT_TRUE(client.send(get("1")));
        // Destroyed while the call may still be open.
    }
    EXPECT_EQ(threadsNamed("stream.net"), before);
}

TEST(StreamReceiverPortTest, givesLinksBeforeStart) {
    EXPECT_EQ(StreamReceiver(35192, kToken).linkForPad(3), "http://127.0.0.1:35192" + kPrefix + '3');
    EXPECT_EQ(StreamReceiver(0, kToken).linkForPad(9), "http://127.0.0.1:0" + kPrefix + '9');
}

}  // namespace
