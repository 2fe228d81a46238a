/*
 * Serves webhook calls on a loopback port and answers a call that names a pad once its DMX frame
 * has been handed to the lamp. One thread runs an epoll loop that accepts, reads and answers; a
 * second one does the blocking work of sending frames. A call's socket moves from _received
 * through _pending to _done, and the place it is in decides who may touch it. _mutex guards the
 * two queues alone, and an eventfd tells the other thread that its queue has grown.
 */
#include "bench/MinimalReceiver.h"

#include "dmx/DMXProOutput.h"
#include "stream/WebhookRequest.h"

#include <cerrno>
#include <functional>
#include <future>
#include <stdexcept>
#include <utility>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// As many open connections as the program keeps.
constexpr size_t kMostConnections = 32;
constexpr size_t kMostBytes = 8192;

// Any status other than 204 and 503 gets the 400 text.
const std::string& answer(int status) {
    static const std::string noContent = "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n";
    static const std::string unavailable = "HTTP/1.1 503 Unavailable\r\nConnection: close\r\n\r\n";
    static const std::string refused = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n";
    return status == 204 ? noContent : status == 503 ? unavailable : refused;
}

void signal(int eventFd) {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(eventFd, &one, sizeof one);
}

// Reading an eventfd resets its count, so several signals may collapse into one wake-up and the
// woken side has to take its whole queue. On _toWriter, which is blocking, this call is also where
// the writer sleeps.
void drain(int eventFd) {
    uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(eventFd, &count, sizeof count);
}

pid_t startThread(std::thread& thread, const char* name, std::function<void()> body) {
    std::promise<pid_t> started;
    thread = std::thread([&started, name, body = std::move(body)] {
        pthread_setname_np(pthread_self(), name);
        started.set_value(gettid());
        body();
    });
    // Waits until the thread has stored its id; the lambda refers to the local promise, which has
    // to exist until then.
    return started.get_future().get();
}

}  // namespace

MinimalReceiver::MinimalReceiver(const std::string& lampPath, const QString& prefix) : _prefix(prefix) {
    // The frames are composed ahead, each from a fresh state, so the writer only has to send: pad
    // 1 lies at index 0, pad 9 at index 8.
    for (int32_t pad = 1; pad <= 9; ++pad) {
        LampState state;
        applyPad(state, pad, true, 0);
        composeFrame(state, 0, _frames[size_t(pad - 1)]);
    }
    _lamp = connectPort(lampPath.c_str());
    _listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The port stays 0, so the kernel picks a free one and getsockname() reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (_lamp < 0 || _listener < 0 ||
        ::bind(_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(_listener, 128) != 0 ||
        ::getsockname(_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("the minimal receiver cannot open its lamp or port");
    _port = ntohs(address.sin_port);
    _epoll = ::epoll_create1(EPOLL_CLOEXEC);
    _toWriter = ::eventfd(0, EFD_CLOEXEC);
    _toReceiver = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    _stop = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    for (const int fd : {_listener, _toReceiver, _stop}) {
        epoll_event interest{EPOLLIN, {.fd = fd}};
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &interest);
    }
    // The threads start last, as they use the descriptors opened above.
    _writerId = startThread(_writer, "minimal.out", [this] { write(); });
    _receiverId = startThread(_receiver, "minimal.net", [this] { receive(); });
}

MinimalReceiver::~MinimalReceiver() {
    // The flag is set before the signals, so that a woken thread finds it. _stop is not drained
    // and stays readable, which keeps epoll_wait() from sleeping again.
    _stopping = true;
    signal(_stop);
    signal(_toWriter);
    _receiver.join();
    _writer.join();
    // With both threads joined no lock is needed. A socket is in just one of the three containers,
    // so it is closed once; calls still queued end without an answer.
    for (const auto& [socket, bytes] : _received)
        ::close(socket);
    for (const Job& job : _pending)
        ::close(job.socket);
    for (const Job& job : _done)
        ::close(job.socket);
    for (const int fd : {_listener, _epoll, _toWriter, _toReceiver, _stop})
        ::close(fd);
    releasePort(_lamp);
}

void MinimalReceiver::receive() {
    epoll_event events[64];
    while (!_stopping) {
        const int count = ::epoll_wait(_epoll, events, 64, -1);
        for (int i = 0; i < count; ++i) {
            const int fd = events[i].data.fd;
            if (fd == _listener)
                accept();
            else if (fd == _toReceiver)
                answerWritten();
            else if (fd != _stop)
                read(fd);
        }
    }
}

// At the bound a caller waits in the kernel's queue until a place comes free.
void MinimalReceiver::accept() {
    while (_open < kMostConnections) {
        const int socket = ::accept4(_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (socket < 0)
            return;
        _received[socket];
        ++_open;
        epoll_event interest{EPOLLIN, {.fd = socket}};
        ::epoll_ctl(_epoll, EPOLL_CTL_ADD, socket, &interest);
    }
    // epoll is level-triggered here: with callers still waiting, a listener left armed would wake
    // the loop over and over.
    listen(false);
}

void MinimalReceiver::listen(bool on) {
    epoll_event interest{on ? uint32_t(EPOLLIN) : 0u, {.fd = _listener}};
    ::epoll_ctl(_epoll, EPOLL_CTL_MOD, _listener, &interest);
}

void MinimalReceiver::closed() {
    // Compares the count before lowering it: only the step from 32 to 31 arms the listener again.
    if (_open-- == kMostConnections)
        listen(true);
}

void MinimalReceiver::read(int socket) {
    const auto found = _received.find(socket);
    if (found == _received.end())
        return;
    std::string& bytes = found->second;
    char chunk[2048];
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
    if (got < 0 && errno == EAGAIN)
        return;
    // A caller that hung up, failed or sent too much is dropped unanswered. With 8000 bytes held,
    // 192 more still pass and 193 do not.
    if (got <= 0 || bytes.size() + size_t(got) > kMostBytes)
        return close(socket);
    bytes.append(chunk, size_t(got));
    // Evaluates everything received so far each time, as a request may come in pieces; status 0
    // means to wait for more.
    const WebhookRequest request =
        WebhookRequest::evaluate(QByteArrayView(bytes.data(), qsizetype(bytes.size())), _prefix, true);
    if (request.status == 0)
        return;
    if (request.pad == 0) {
        ::send(socket, answer(request.status).data(), answer(request.status).size(), MSG_NOSIGNAL);
        return close(socket);
    }
    // From here on the socket waits for its frame, and reads nothing more.
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, socket, nullptr);
    // _open is not lowered here: the call keeps its place until it is answered, so the bound also
    // covers calls waiting for the writer.
    _received.erase(socket);
    ++_fired;
    {
        const std::lock_guard lock(_mutex);
        _pending.push_back({socket, request.pad});
    }
    signal(_toWriter);
}

void MinimalReceiver::answerWritten() {
    drain(_toReceiver);
    std::vector<Job> done;
    {
        const std::lock_guard lock(_mutex);
        // Swapping keeps the lock short; the sends and closes happen outside it.
        done.swap(_done);
    }
    for (const Job& job : done) {
        const std::string& bytes = answer(job.written ? 204 : 503);
        ::send(job.socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::close(job.socket);
        closed();
    }
}

void MinimalReceiver::close(int socket) {
    ::epoll_ctl(_epoll, EPOLL_CTL_DEL, socket, nullptr);
    _received.erase(socket);
    ::close(socket);
    closed();
}

void MinimalReceiver::write() {
    std::vector<Job> jobs;
    // No pad matches 0, since calls with pad 0 never reach the queue, so the first call sends its
    // frame even when gated.
    int32_t last = 0;
    while (!_stopping) {
        drain(_toWriter);
        {
            const std::lock_guard lock(_mutex);
            jobs.swap(_pending);
        }
        // Each call is answered as soon as its own frame is out, not after the batch.
        for (Job& job : jobs) {
            // When gated, a pad equal to the one before is answered without a new frame: pads 3,
            // 3, 5 lead to two sends, and _written may stay below _fired.
            if (_gated && job.pad == last) {
                job.written = true;
            } else {
                job.written = sendSlots(_lamp, _frames[size_t(job.pad - 1)].data()) == 0;
                _written += job.written ? 1 : 0;
                last = job.pad;
            }
            {
                const std::lock_guard lock(_mutex);
                _done.push_back(job);
            }
            signal(_toReceiver);
        }
        // Leaves an empty vector for the next swap, or finished jobs would go back into _pending.
        jobs.clear();
    }
}
