/*
 * Drives a running TikFinityPreview over real loopback connections and checks what it answers,
 * whom it lets in and how it stops. The fixture starts the endpoint on a free port, gathers its
 * status reports and counts the runs of its callback; the tests then talk to that port.
 * PreviewClient plays the browser, RawConnection sends bytes that a browser would not, and plain
 * descriptors are used where the kernel's own buffering matters. Results arrive asynchronously, so
 * nearly every check comes after a bounded wait for the state it needs.
 */
#include "stream/TikFinityPreview.h"

#include "stream/test/PreviewCases.h"
#include "stream/test/PreviewClient.h"
#include "stream/test/Squatters.h"

#include "testing/FullDescriptorTable.h"
#include "testing/Wait.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Port 0 lets the system choose a free port, so the real number has to be read from port() once
// the endpoint runs.
constexpr quint16 anyPort = 0;
const QString readyText = QStringLiteral("Bereit für ▶ Vorschau in TikFinity");
// The text names 8180 whatever port was asked for; the tests below expect it for ports chosen by
// the system as well.
const QString unavailableText = QStringLiteral("Testempfang aus · Port 8180 nicht verfügbar");

using Report = std::pair<bool, QString>;

// A "DoAction" for our action that fires the preview.
const QByteArray kDoAction = R"({"id":"7","request":"DoAction",)"
                             R"("action":{"name":"Korvo · Geschenk übertragen"},)"
                             R"("args":{"username":"anna","tikfinityUsername":"anna_tf"}})";

// `fields` has to consist of whole lines, each with its own \r\n, because the last \r\n added here
// is the blank line that ends the request. Empty `fields` give a complete request without an
// Origin.
QByteArray openingRequest(quint16 port, const QByteArray& fields) {
    return "GET /any/path HTTP/1.1\r\n"
           "Host: 127.0.0.1:" +
           QByteArray::number(port) +
           "\r\n"
           "Upgrade: websocket\r\n"
           "Connection: Upgrade\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n" +
           fields + "\r\n";
}

// A frame as a client sends it, masked.
QByteArray clientFrame(quint8 opcode, const QByteArray& payload) {
    // 0x80 marks the frame as the last of its message, so each message here is a single frame:
    // opcode 0x1 gives the byte 0x81.
    QByteArray frame(1, char(0x80 | opcode));
    // In the second byte 0x80 says that a mask follows, and the low seven bits hold the length up
    // to 125. The value 126 moves the length into the next two bytes, high byte first: 300 bytes
    // give 0xFE 0x01 0x2C. The eight-byte form is not built, so a payload must not exceed 65535
    // bytes.
    if (payload.size() < 126) {
        frame.append(char(0x80 | payload.size()));
    } else {
        frame.append(char(0x80 | 126));
        frame.append(char(payload.size() >> 8));
        frame.append(char(payload.size() & 0xff));
    }
    // The protocol demands a mask from clients but leaves its value open; a fixed one gives the
    // same bytes in each run.
    const char mask[4] = {0x1b, 0x2c, 0x3d, 0x4e};
    frame.append(mask, 4);
    // Each payload byte is XORed with one of the four mask bytes in turn, so byte 5 uses mask[1].
    // The receiver repeats the same XOR to get the text back.
    for (qsizetype i = 0; i < payload.size(); ++i)
        frame.append(char(payload[i] ^ mask[i % 4]));
    return frame;
}

// A plain TCP connection for what a WebSocket client would never send.
class RawConnection {
public:
    // connectToHost returns before the connection stands. A test may still write at once, because
    // QTcpSocket keeps the bytes until it is connected.
    explicit RawConnection(quint16 port) {
        // The handler empties the socket as bytes arrive, so tests look into `received` and would
        // find nothing in the socket itself.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }

    // A connection that was refused ends in this state too, not just one that the endpoint closed
    // later.
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    bool waitClosed() {
        return waitUntil([this] { return closed(); });
    }
    // Being closed without an answer also ends the wait with true, so the caller still has to look
    // at what was received.
    bool waitAnswer() {
        return waitUntil([this] { return received.contains("\r\n\r\n") || closed(); });
    }

    // What came after the answer to the opening request.
    QByteArray afterAnswer() const { return received.mid(received.indexOf("\r\n\r\n") + 4); }

    QTcpSocket socket;
    QByteArray received;
};

// Gives each test an endpoint that is already listening and has made exactly one report. Tests
// steer the callback through `answer` and `whilePreviewing` and read `fired` and `reports`
// afterwards.
class PreviewEndpoint : public testing::Test {
protected:
    void SetUp() override {
        // Set before start, since the first report is the outcome of start and would otherwise be
        // missed.
        preview.setStatusChanged([this](bool on, const QString& text) { reports.emplace_back(on, text); });
        // The hook runs before the answer is returned, so a test can act on the endpoint while it
        // is still waiting for its callback.
        preview.start([this] {
            ++fired;
            if (whilePreviewing)
                whilePreviewing();
            return answer;
        });
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against an
        // endpoint that did not come up.
        ASSERT_TRUE(waitUntil([this] { return !reports.empty(); }));
        ASSERT_EQ(reports, std::vector<Report>{Report(true, readyText)});
        // Kept as a copy, because preview.port() falls to 0 after a stop while tests still need
        // the old number.
        port = preview.port();
        ASSERT_NE(port, 0);
    }

    TikFinityPreview preview{anyPort};
    std::vector<Report> reports;
    int fired = 0;
    bool answer = true;
    std::function<void()> whilePreviewing;
    quint16 port = 0;
};

// The Origin value has to match an allowed one byte for byte, and there must be exactly one such
// field; only the field's name may vary in case. Even two equal allowed origins are refused.
TEST_F(PreviewEndpoint, LetsOnlyOneAllowedOriginThroughTheHandshake) {
    const struct {
        const char* name;
        QByteArray fields;
        bool accepted;
    } cases[] = {
        {"web application", "Origin: https://tikfinity.zerody.one\r\n", true},
        {"main site", "Origin: https://tikfinity.com\r\n", true},
        {"app site", "Origin: https://app.tikfinity.com\r\n", true},
        {"lower-case field name", "origin: https://tikfinity.com\r\n", true},
        {"other origin", "Origin: https://example.com\r\n", false},
        {"different case", "Origin: https://TIKFINITY.com\r\n", false},
        {"trailing slash", "Origin: https://tikfinity.com/\r\n", false},
        {"missing", "", false},
        {"doubled", "Origin: https://tikfinity.com\r\nOrigin: https://tikfinity.com\r\n", false},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        RawConnection connection(port);
        connection.socket.write(openingRequest(port, example.fields));
        ASSERT_TRUE(connection.waitAnswer());
        // An accepted connection stays open after its 101, while a refused one gets a full 403
        // answer first and is closed after it.
        if (example.accepted) {
            EXPECT_TRUE(connection.received.startsWith("HTTP/1.1 101 ")) << connection.received.constData();
            EXPECT_FALSE(connection.closed());
        } else {
            EXPECT_TRUE(connection.received.startsWith("HTTP/1.1 403 Forbidden\r\n"))
                << connection.received.constData();
            EXPECT_TRUE(connection.waitClosed());
        }
    }
}

TEST_F(PreviewEndpoint, ServesBrowserClientsOfAllowedOriginsOnly) {
    PreviewClient allowed(port);
    EXPECT_TRUE(allowed.opens());
    PreviewClient other(port, "https://example.com");
    EXPECT_FALSE(other.opens());
    PreviewClient without(port, QByteArray());
    EXPECT_FALSE(without.opens());
}

// The filler alone is 16384 bytes, so the whole request is longer than that. The allowed origin
// does not help: the connection ends without even an error answer.
TEST_F(PreviewEndpoint, ClosesAnOversizedOpeningRequest) {
    RawConnection connection(port);
    connection.socket.write(openingRequest(
        port, "Origin: https://tikfinity.com\r\nX-Filler: " + QByteArray(16384, 'a') + "\r\n"));
    ASSERT_TRUE(connection.waitClosed());
    EXPECT_EQ(connection.received, QByteArray());
}

// Without the blank line the request stays unfinished, so the endpoint has to give up on it by
// itself, and it sends nothing when it does.
TEST_F(PreviewEndpoint, ClosesAnOpeningRequestThatNeverCompletes) {
    RawConnection connection(port);
    connection.socket.write("GET / HTTP/1.1\r\nOrigin: https://tikfinity.com\r\n");
    ASSERT_TRUE(connection.waitClosed());
    EXPECT_EQ(connection.received, QByteArray());
}

TEST_F(PreviewEndpoint, AnswersEveryRequestAsTheProtocolSays) {
    PreviewClient client(port);
    ASSERT_TRUE(client.opens());
    // All cases share one connection, so a request that is answered with an error must leave it
    // usable for the next.
    for (const PreviewCase& example : previewCases()) {
        SCOPED_TRACE(example.name);
        // Both are set before the request goes out, because the callback reads `answer` and raises
        // `fired` while the request is being handled.
        answer = example.previewAnswer;
        fired = 0;
        const QString reply = client.ask(example.request);
        const QByteArray bytes = reply.toUtf8();
        // Compared as objects first, so a difference shows up in the content whatever the order of
        // the keys.
        EXPECT_EQ(QJsonDocument::fromJson(bytes).object(), QJsonDocument::fromJson(example.reply).object())
            << bytes.constData();
        // Then as bytes: the reply has to equal Qt's own compact form, with sorted keys and no
        // spaces, such as {"id":"7","status":"ok"}. Text that is no JSON fails here too, as it
        // parses to an empty document.
        EXPECT_EQ(QJsonDocument::fromJson(bytes).toJson(QJsonDocument::Compact), bytes);
        EXPECT_EQ(fired, example.fires ? 1 : 0);
    }
    EXPECT_FALSE(client.closed());
}

// All sixty requests leave without waiting for a reply, so several can be pending at once. The
// names take turns, and request 5 is a GetActions with id "5". The unknown name has to be answered
// in its place as well, or the later ids would shift.
TEST_F(PreviewEndpoint, AnswersRequestsStrictlyInOrder) {
    PreviewClient client(port);
    ASSERT_TRUE(client.opens());
    const QStringList names{"GetInfo", "GetActions", "GetEvents", "Nonsense"};
    constexpr int count = 60;
    for (int i = 0; i < count; ++i) {
        client.send(
            QStringLiteral(R"({"id":"%1","request":"%2"})").arg(i).arg(names[i % names.size()]).toUtf8());
    }
    // A closed connection ends the wait early; the count below then fails at once instead of after
    // the full waiting time.
    ASSERT_TRUE(waitUntil([&] { return client.replies().size() == count || client.closed(); }));
    ASSERT_EQ(client.replies().size(), count);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(QJsonDocument::fromJson(client.replies()[i].toUtf8())["id"], QString::number(i));
}

TEST_F(PreviewEndpoint, AnswersAMessageOfTheLargestSize) {
    PreviewClient client(port);
    ASSERT_TRUE(client.opens());
    QByteArray request = R"({"id":"7","request":"GetEvents","padding":""})";
    // Two bytes before the end lies between the quotes of "padding". The request has 45 bytes so
    // far, so 32723 letters bring it to exactly 32768, the largest size still answered.
    request.insert(request.size() - 2, QByteArray(32768 - request.size(), 'p'));
    ASSERT_EQ(request.size(), 32768);
    EXPECT_EQ(client.ask(request), R"({"events":{"General":["Custom"]},"id":"7","status":"ok"})");
}

TEST_F(PreviewEndpoint, IgnoresBinaryAndControlMessages) {
    PreviewClient client(port);
    ASSERT_TRUE(client.opens());
    client.send(R"({"id":"1","request":"GetEvents"})", true);
    client.ping();
    EXPECT_TRUE(client.waitFor([&] { return client.ponged(); }));
    client.ask(R"({"id":"2","request":"GetEvents"})");
    // Replies keep the order of the requests, so an answer to id 1 would have come before this
    // one. A single reply with id 2 therefore shows that the first message was passed over, not
    // merely late.
    ASSERT_EQ(client.replies().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(client.replies()[0].toUtf8())["id"], "2");
    EXPECT_FALSE(client.closed());
}

// Takes the complete frames from the front of what a client received; answers how many.
int takeFrames(QByteArray& received) {
    // Expects frames as a server sends them, without a mask. An incomplete frame stays in
    // `received` for the next call, so the buffer must begin at a frame boundary and be kept
    // between calls. The opcode is not looked at.
    int frames = 0;
    for (;;) {
        if (received.size() < 2)
            return frames;
        // The bytes 81 7E 01 2C announce 300 bytes of payload behind a header of 4, so 304 bytes
        // are removed. The eight-byte length form is not handled, so replies have to stay below
        // 65536 bytes.
        const auto length = quint8(received[1]) & 0x7f;
        const qsizetype header = length == 126 ? 4 : 2;
        if (received.size() < header)
            return frames;
        // The casts to quint8 matter because char may be signed: a length byte of 0xC8 would
        // otherwise turn negative.
        const qsizetype payload =
            length == 126 ? qsizetype(quint8(received[2]) << 8 | quint8(received[3])) : length;
        if (received.size() < header + payload)
            return frames;
        received.remove(0, header + payload);
        ++frames;
    }
}

// A client that sends a heap of requests and reads the replies far more slowly: the
// endpoint takes the next request only once the last reply is out, so what it holds
// stays small, and every reply still comes, in the end.
TEST_F(PreviewEndpoint, HoldsLittleForAClientThatDoesNotRead) {
    QTcpSocket socket;
    // Qt stops taking bytes from the kernel once this buffer is full. The kernel's buffers then
    // fill up too, and the pressure reaches the endpoint.
    socket.setReadBufferSize(16384);
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(openingRequest(port, "Origin: " + allowedOrigin + "\r\n"));
    QByteArray received;
    ASSERT_TRUE(waitUntil([&] {
        received += socket.readAll();
        return received.contains("\r\n\r\n");
    }));
    ASSERT_TRUE(received.startsWith("HTTP/1.1 101 "));
    // Leaves the buffer at the start of the first frame, as takeFrames needs it.
    received.remove(0, received.indexOf("\r\n\r\n") + 4);

    constexpr int count = 20000;
    QByteArray requests;
    for (int i = 0; i < count; ++i)
        requests += clientFrame(0x1, R"({"id":")" + QByteArray::number(i) + R"(","request":"GetActions"})");
    // The socket queues all of this on the client's side and sends it while the wait below runs,
    // so sending and reading overlap.
    socket.write(requests);
    int replies = 0;
    int64_t mostQueued = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            mostQueued = std::max(mostQueued, preview.queuedBytes());
            // At most 16384 bytes are taken per round, which keeps the client slower than the
            // requests it sends.
            received += socket.read(16384);
            replies += takeFrames(received);
            // If the endpoint drops the client, the wait ends here and the count of replies below
            // fails.
            return replies == count || socket.state() != QAbstractSocket::ConnectedState;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(replies, count);
    // One read ahead of the largest message and a reply, far below the megabytes of
    // replies the requests ask for.
    EXPECT_LE(mostQueued, 256 * 1024);
    // With the last reply out, nothing may still be counted as queued.
    EXPECT_EQ(preview.queuedBytes(), 0);
}

// A client that stops reading altogether. The endpoint answers what fits into the
// connection and then reads no more from it, so the client's own sending stalls, while
// what the endpoint holds for it stays at one message and one reply. Once the client
// reads again, every request it got out is answered.
TEST_F(PreviewEndpoint, PausesAClientThatStopsReading) {
    // A plain descriptor is needed because QTcpSocket would go on reading into a buffer of its
    // own. The receive buffer is set before connect, since the window is agreed on while
    // connecting.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A small window, so that the endpoint's replies back up soon.
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QByteArray opening = openingRequest(port, "Origin: " + allowedOrigin + "\r\n");
    // MSG_NOSIGNAL turns a connection closed by the endpoint into an error here; the signal would
    // end the whole test program.
    ASSERT_EQ(::send(fd, opening.constData(), size_t(opening.size()), MSG_NOSIGNAL), opening.size());
    QByteArray received;
    char chunk[16384];
    while (!received.contains("\r\n\r\n")) {
        // The descriptor still blocks at this point. That works because the endpoint serves its
        // connections on other threads than this one.
        const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        ASSERT_GT(got, 0);
        received.append(chunk, got);
    }
    ASSERT_TRUE(received.startsWith("HTTP/1.1 101 "));
    received.remove(0, received.indexOf("\r\n\r\n") + 4);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    const QByteArray request = clientFrame(0x1, R"({"id":"1","request":"GetActions"})");
    // Far more than the kernel buffers on both sides of a connection take.
    constexpr qint64 limit = 64 << 20;
    // The batch holds whole requests only, 1000 of 39 bytes each, so sending may wrap from its end
    // to its start without breaking a frame.
    QByteArray batch;
    for (int i = 0; i < 1000; ++i)
        batch += request;
    qint64 sent = 0;
    qsizetype next = 0;
    int64_t mostQueued = 0;
    bool stalled = false;
    while (!stalled && sent < limit) {
        mostQueued = std::max(mostQueued, preview.queuedBytes());
        const ssize_t written =
            ::send(fd, batch.constData() + next, size_t(batch.size() - next), MSG_NOSIGNAL);
        if (written > 0) {
            sent += written;
            // send may take any part of what it is given. `next` remembers where the stream goes
            // on, even in the middle of a frame.
            next = (next + written) % batch.size();
            continue;
        }
        // On a non-blocking descriptor EAGAIN just means that the send buffer is full. Another
        // error, such as a reset, would mean that the endpoint dropped the client instead of
        // pausing it.
        ASSERT_EQ(errno, EAGAIN);
        pollfd writable{fd, POLLOUT, 0};
        // A full buffer may drain a moment later, so only 200 ms without any room count as a
        // stall.
        stalled = ::poll(&writable, 1, 200) == 0;
    }
    EXPECT_TRUE(stalled) << "the endpoint kept reading from a client that reads nothing";
    EXPECT_LE(mostQueued, 32768 + 1024);

    // The request begun last goes out whole, then the client reads everything.
    qint64 rest = (request.size() - sent % request.size()) % request.size();
    // With 100 bytes sent, 22 belong to the third request, so `rest` is 17 and three requests are
    // complete. With 78 sent nothing is open: the outer remainder turns 39 into 0, and the number
    // is 2.
    const qint64 requests = (sent + rest) / request.size();
    qint64 replies = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            mostQueued = std::max(mostQueued, preview.queuedBytes());
            // The endpoint takes more only after some replies have been read, so the rest may need
            // several rounds. It never crosses the end of the batch, which is also the end of a
            // request.
            if (rest > 0) {
                const ssize_t written = ::send(fd, batch.constData() + next, size_t(rest), MSG_NOSIGNAL);
                // A failed send returns -1, which must not be counted as progress backwards.
                rest -= std::max<ssize_t>(written, 0);
                next += std::max<ssize_t>(written, 0);
            }
            for (ssize_t got; (got = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
                received.append(chunk, got);
            replies += takeFrames(received);
            return replies == requests;
        },
        std::chrono::seconds(60)));
    EXPECT_EQ(replies, requests);
    EXPECT_LE(mostQueued, 32768 + 1024);
    ::close(fd);
}

TEST_F(PreviewEndpoint, DropsTheConnectionWithoutReply) {
    // The long text has 32813 bytes, so it uses the two-byte length and is over the limit in its
    // payload, not just in its frame. 0xff and 0xfe occur nowhere in valid UTF-8. The close
    // message carries its status code high byte first, here 1000.
    const struct {
        const char* name;
        QByteArray frame;
    } cases[] = {
        {"empty text", clientFrame(0x1, QByteArray())},
        {"text over 32768 bytes", clientFrame(0x1, R"({"id":"7","request":"GetEvents","padding":")" +
                                                       QByteArray(32768, 'p') + R"("})")},
        {"text that is no UTF-8", clientFrame(0x1, "{\"id\":\"\xff\xfe\"}")},
        {"close", clientFrame(0x8, QByteArray("\x03\xe8", 2))},
    };
    for (const auto& example : cases) {
        SCOPED_TRACE(example.name);
        RawConnection connection(port);
        // Each case upgrades first, so the connection is dropped because of the frame and not
        // because of the handshake.
        connection.socket.write(openingRequest(port, "Origin: " + allowedOrigin + "\r\n"));
        ASSERT_TRUE(connection.waitAnswer());
        ASSERT_TRUE(connection.received.startsWith("HTTP/1.1 101 "));
        connection.socket.write(example.frame);
        ASSERT_TRUE(connection.waitClosed()) << connection.afterAnswer().toHex().constData();
        // At most a close frame (opcode 8) came back, never a text frame.
        const QByteArray after = connection.afterAnswer();
        // 0x88 is the final bit together with opcode 8. The cast makes both sides a char, which
        // may be signed.
        EXPECT_TRUE(after.isEmpty() || after[0] == char(0x88)) << after.toHex().constData();
    }
}

TEST_F(PreviewEndpoint, ServesSixteenClientsAndTurnsAwayTheSeventeenth) {
    std::vector<std::unique_ptr<PreviewClient>> clients;
    for (int i = 0; i < 16; ++i) {
        clients.push_back(std::make_unique<PreviewClient>(port));
        ASSERT_TRUE(clients.back()->opens()) << i;
    }
    PreviewClient seventeenth(port);
    EXPECT_FALSE(seventeenth.opens());

    // The client's side closes before the endpoint has read the close message, so a new
    // client may come too early at first.
    clients.front()->close();
    std::vector<std::unique_ptr<PreviewClient>> next;
    EXPECT_TRUE(waitUntil([&] {
        // Each try needs a new client, as one that was turned away does not try again. The vector
        // keeps the one that got in connected until the check below.
        next.push_back(std::make_unique<PreviewClient>(port));
        return next.back()->opens();
    }));
    // Only the client that closed itself may be gone; none of the others had to make room for the
    // new one.
    for (const auto& client : clients)
        EXPECT_EQ(client->closed(), client == clients.front());
}

// Short times, so that the tests need not wait out the real ones.
class PatientPreviewEndpoint : public PreviewEndpoint {
protected:
    void SetUp() override {
        // The base SetUp starts the endpoint, so the times have to be in place before it runs.
        preview.setPatience(patience);
        PreviewEndpoint::SetUp();
    }

    // A member and not a constant, so that the constructor of a derived fixture can change it
    // before SetUp hands it over.
    PreviewPatience patience{std::chrono::milliseconds(300), std::chrono::milliseconds(100),
                             std::chrono::seconds(1)};

    // An upgraded connection that reads what comes and answers nothing.
    std::unique_ptr<RawConnection> silentUpgraded() {
        // Held by pointer because the connection cannot be moved: its handler refers to the object
        // itself.
        auto connection = std::make_unique<RawConnection>(port);
        connection->socket.write(openingRequest(port, "Origin: " + allowedOrigin + "\r\n"));
        // EXPECT instead of ASSERT, since gtest's fatal checks can be used only in functions that
        // return nothing.
        EXPECT_TRUE(connection->waitAnswer());
        EXPECT_TRUE(connection->received.startsWith("HTTP/1.1 101 "));
        return connection;
    }
};

// A ping after each stretch of silence: a client that answers none is closed, while the
// browser's client, which answers each by itself, stays however long it says nothing.
TEST_F(PatientPreviewEndpoint, ClosesAClientThatAnswersNoPingAndKeepsOneThatDoes) {
    PreviewClient answering(port);
    ASSERT_TRUE(answering.opens());
    // Opened second, so when it is closed for its silence, the answering client has been connected
    // even longer.
    const auto silent = silentUpgraded();
    ASSERT_TRUE(answering.waitFor([&] { return silent->closed(); }));
    // Ping frames came before the end: opcode 9, unmasked, empty.
    EXPECT_TRUE(silent->afterAnswer().startsWith(QByteArray("\x89\x00", 2)))
        << silent->afterAnswer().toHex().constData();
    EXPECT_FALSE(answering.closed());
    // An open socket alone proves little, so a request shows that the client is still being
    // served.
    EXPECT_EQ(answering.ask(R"({"id":"1","request":"GetEvents"})"),
              R"({"events":{"General":["Custom"]},"id":"1","status":"ok"})");
}

// Local programs that hold connections and connect again the moment they are closed,
// some without a word and some upgraded and then silent: the client that is there stays,
// and one that comes is let in.
TEST_F(PatientPreviewEndpoint, LetsTheRealClientStayAndComeAmongSixteenSquatters) {
    PreviewClient first(port);
    ASSERT_TRUE(first.opens());
    // Eight send nothing and eight complete the upgrade and then fall silent. Together they could
    // take all sixteen places, and the first client already holds one of them.
    const Squatters squatters(
        port, {{{}, false, 8}, {openingRequest(port, "Origin: " + allowedOrigin + "\r\n"), false, 8}});
    // 32 returns are twice the number of squatters, so the endpoint has closed and met them again
    // many times by now.
    ASSERT_TRUE(first.waitFor([&] { return squatters.returns() >= 32; }));
    EXPECT_FALSE(first.closed());

    PreviewClient next(port);
    ASSERT_TRUE(next.opens());
    EXPECT_EQ(next.ask(kDoAction), R"({"id":"7","status":"ok"})");
    EXPECT_EQ(first.ask(R"({"id":"8","request":"GetInfo"})").isEmpty(), false);
    EXPECT_FALSE(first.closed());
    // Only `next` sent an action; the GetInfo of the first client fires nothing.
    EXPECT_EQ(fired, 1);
}

// Pings far enough apart that the clients' own next ones come after the test.
class SlowlyPingingPreviewEndpoint : public PatientPreviewEndpoint {
protected:
    // The constructor runs after `patience` has its values and before SetUp passes them to the
    // endpoint. With 30 seconds to answer, an unanswered ping does not close a connection during
    // the test, so the owing one can go only to make room.
    SlowlyPingingPreviewEndpoint() {
        patience.pingAfter = std::chrono::seconds(1);
        patience.answerWithin = std::chrono::seconds(30);
    }
};

// At the bound, a connection that has not completed its upgrade gives way first; then one
// that owes the answer to a ping. Clients that answer never give way.
TEST_F(SlowlyPingingPreviewEndpoint, GivesWayAtTheBoundInOrder) {
    std::vector<std::unique_ptr<PreviewClient>> clients;
    for (int i = 0; i < 14; ++i) {
        clients.push_back(std::make_unique<PreviewClient>(port));
        ASSERT_TRUE(clients.back()->opens()) << i;
    }
    // Fourteen clients, one that will owe an answer and one unfinished request make sixteen, so
    // the next connection already meets the bound.
    const auto owing = silentUpgraded();
    RawConnection waiting(port);
    waiting.socket.write("GET / HTTP/1.1\r\n");
    // Two things must hold before the next client comes: the owing connection has received its
    // ping, and the unfinished request has left this side. Otherwise the order of giving way would
    // depend on timing.
    const auto pingedAndWaiting = [&] {
        for (const auto& client : clients)
            client->closed();
        return !owing->afterAnswer().isEmpty() && waiting.socket.bytesToWrite() == 0;
    };
    ASSERT_TRUE(waitUntil(pingedAndWaiting));

    PreviewClient second(port);
    ASSERT_TRUE(second.opens());
    EXPECT_TRUE(waiting.waitClosed());
    EXPECT_FALSE(owing->closed());
    PreviewClient third(port);
    ASSERT_TRUE(third.opens());
    EXPECT_TRUE(owing->waitClosed());
    // The sixteen places now belong to the fourteen clients and to `second` and `third`, all of
    // which answer, so nobody is left to give way.
    PreviewClient fourth(port);
    EXPECT_FALSE(fourth.opens());
    for (const auto& client : clients)
        EXPECT_FALSE(client->closed());
}

TEST_F(PreviewEndpoint, FiresTheFirstCallbackOnlyWhenStartedTwice) {
    bool secondFired = false;
    // A start while the endpoint is running changes nothing: the old callback, the port and the
    // single report all remain.
    preview.start([&] {
        secondFired = true;
        return true;
    });
    PreviewClient client(port);
    ASSERT_TRUE(client.opens());
    EXPECT_EQ(client.ask(kDoAction), R"({"id":"7","status":"ok"})");
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(secondFired);
    EXPECT_EQ(preview.port(), port);
    EXPECT_EQ(reports, std::vector<Report>{Report(true, readyText)});
}

TEST_F(PreviewEndpoint, StopClosesEveryConnectionAndReportsNothing) {
    PreviewClient client(port);
    ASSERT_TRUE(client.opens());
    // Stop has to end both kinds of connection, the upgraded one and this one, which is still in
    // its handshake.
    RawConnection handshaking(port);
    handshaking.socket.write("GET / HTTP/1.1\r\n");
    ASSERT_TRUE(waitUntil([&] { return handshaking.socket.bytesToWrite() == 0; }));

    preview.stop();
    EXPECT_EQ(preview.port(), 0);
    {
        // Free the moment stop returns.
        QTcpServer free;
        // Tried once without a wait, so the listening socket has to be gone when stop returns and
        // not some time later.
        EXPECT_TRUE(free.listen(QHostAddress::LocalHost, port));
    }
    EXPECT_TRUE(waitUntil([&] { return client.closed(); }));
    EXPECT_TRUE(handshaking.waitClosed());
    // Uses the saved number, as preview.port() is 0 by now.
    PreviewClient late(port);
    EXPECT_FALSE(late.opens());
    EXPECT_EQ(reports, std::vector<Report>{Report(true, readyText)});
    // A second stop has to be allowed, and so does the destruction of the stopped endpoint that
    // follows.
    preview.stop();
}

TEST_F(PreviewEndpoint, MayBeStoppedByItsOwnPreviewCallback) {
    // Here stop runs inside the callback that the endpoint itself is calling. If stop waited for
    // that callback to finish, neither could go on.
    whilePreviewing = [this] { preview.stop(); };
    PreviewClient client(port);
    ASSERT_TRUE(client.opens());
    client.send(kDoAction);
    ASSERT_TRUE(waitUntil([&] { return client.closed(); }));
    EXPECT_EQ(fired, 1);
    // The callback did return true, but its reply is dropped because the connection was closed in
    // the meantime.
    EXPECT_TRUE(client.replies().isEmpty());
}

TEST_F(PreviewEndpoint, StopsAndReportsWhenItCanAcceptNoMoreConnections) {
    if (sanitized)
        GTEST_SKIP() << "needs a full descriptor table, which the sanitizers cannot work with";
    // Made before the table is filled, since no descriptor can be had afterwards.
    const int waiting = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(waiting, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    {
        FullDescriptorTable full;
        // The kernel completes the connection in the listen queue; accepting it needs a
        // descriptor, and the endpoint's threads accept at once.
        ASSERT_EQ(::connect(waiting, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        // The first of the two reports is the one from SetUp. The full table has to last until the
        // second arrives, or the accept would succeed.
        EXPECT_TRUE(waitUntil([this] { return reports.size() == 2; }));
    }
    ::close(waiting);
    EXPECT_EQ(reports.back(), Report(false, unavailableText));
    EXPECT_EQ(preview.port(), 0);
}

TEST(PreviewStart, ReportsATakenPortAndStopsItself) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, anyPort));
    // A port that is surely in use, because `holder` listens on it until it is closed below.
    const quint16 taken = holder.serverPort();
    TikFinityPreview preview(taken);
    std::vector<Report> reports;
    preview.setStatusChanged([&](bool on, const QString& text) { reports.emplace_back(on, text); });
    preview.start([] { return true; });
    ASSERT_TRUE(waitUntil([&] { return !reports.empty(); }));
    EXPECT_EQ(reports, std::vector<Report>{Report(false, unavailableText)});
    EXPECT_EQ(preview.port(), 0);

    // The failed start left the endpoint stopped, so the same object can be started again. A start
    // on a running one would be ignored.
    holder.close();
    preview.start([] { return true; });
    ASSERT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.back(), Report(true, readyText));
    EXPECT_EQ(preview.port(), taken);
}

TEST(PreviewStart, ReportsWhenNoSocketCanBeMade) {
    if (sanitized)
        GTEST_SKIP() << "needs a full descriptor table, which the sanitizers cannot work with";
    TikFinityPreview preview(anyPort);
    std::vector<Report> reports;
    preview.setStatusChanged([&](bool on, const QString& text) { reports.emplace_back(on, text); });
    {
        // Only start runs with the full table; the endpoint and the list are made before it.
        FullDescriptorTable full;
        preview.start([] { return true; });
    }
    // Checked without a wait, so this failure has to be reported by the time start returns. Its
    // text differs from the one for a taken port.
    EXPECT_EQ(reports,
              std::vector<Report>{Report(false, QStringLiteral("Testempfang konnte nicht starten."))});
    EXPECT_EQ(preview.port(), 0);

    preview.start([] { return true; });
    EXPECT_TRUE(waitUntil([&] { return reports.size() == 2; }));
    EXPECT_EQ(reports.back(), Report(true, readyText));
}

}  // namespace
