#include "platform/HttpGet.h"

#include "platform/Clock.h"

#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace plat {

namespace {

// The longest single wait on the socket between two readings of the clock.
constexpr int kWaitSliceMs = 50;

struct Head {
    int status = 0;
    std::optional<qint64> contentLength;
    bool chunked = false;
};

// Parses the status line and the header fields (without the blank line that ends them).
std::optional<Head> parseHead(const QByteArray& head, QString* error) {
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray statusLine = lines.value(0).trimmed();
    // "HTTP/1.x 200 Reason"
    const QList<QByteArray> parts = statusLine.split(' ');
    if (parts.size() < 2 || !parts[0].startsWith("HTTP/")) {
        *error = QStringLiteral("not an HTTP answer");
        return std::nullopt;
    }
    bool ok = false;
    Head h;
    h.status = parts[1].toInt(&ok, 10);
    if (!ok || parts[1].size() != 3) {
        *error = QStringLiteral("bad status line");
        return std::nullopt;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        const QByteArray name = line.first(colon).trimmed().toLower();
        const QByteArray value = line.sliced(colon + 1).trimmed();
        if (name == "content-length") {
            const bool digitsOnly =
                !value.isEmpty() && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
            const qint64 n = digitsOnly ? value.toLongLong(&ok, 10) : -1;
            if (!digitsOnly || !ok) {
                *error = QStringLiteral("bad Content-Length");
                return std::nullopt;
            }
            h.contentLength = n;
        } else if (name == "transfer-encoding" && value.toLower() != "identity") {
            h.chunked = true;
        }
    }
    return h;
}

// A socket closed when it goes.
struct Socket {
    int fd = -1;
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

// Waits up to `ms` for `events` on `fd`; true when one came (or the socket has failed: the next
// call on it says how).
bool waitFor(int fd, short events, int ms) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, ms);
    return n > 0;
}

struct AddressListFree {
    void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// One look-up of a host name, shared with the thread that runs it: a name server that does not
// answer is left to that thread, which ends by itself, while the caller keeps to its time-out.
struct PendingLookUp {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    QString why;
    AddressList addresses;
};

// The addresses of `host` for a stream to `port`. Null with `why` when the name is not known, and
// null with `why` empty when the time ran out first.
template <class Left, class Slice>
AddressList lookUp(const QByteArray& host, quint16 port, Left left, Slice slice, QString* why) {
    const QByteArray service = QByteArray::number(port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // An address written out needs no name server.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* list = nullptr;
    if (::getaddrinfo(host.constData(), service.constData(), &hints, &list) == 0) return AddressList(list);

    auto pending = std::make_shared<PendingLookUp>();
    hints.ai_flags = AI_NUMERICSERV;
    std::thread([pending, host, service, hints] {
        addrinfo* found = nullptr;
        const int code = ::getaddrinfo(host.constData(), service.constData(), &hints, &found);
        QString why;
        if (code != 0)
            why = QString::fromLocal8Bit(code == EAI_SYSTEM ? std::strerror(errno) : ::gai_strerror(code));
        if (code != 0 && why.isEmpty()) why = QStringLiteral("host not found");
        std::lock_guard lock(pending->mutex);
        pending->why = why;
        pending->addresses.reset(found);
        pending->finished = true;
        pending->done.notify_all();
    }).detach();
    std::unique_lock lock(pending->mutex);
    while (!pending->finished) {
        if (left() == 0) return nullptr;
        pending->done.wait_for(lock, std::chrono::milliseconds(slice()));
    }
    *why = pending->why;
    return std::move(pending->addresses);
}

}  // namespace

HttpGetResult httpGet(const QString& url, const HttpGetOptions& options) {
    HttpGetResult result;
    const QUrl u(url);
    if (!u.isValid() || u.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || u.host().isEmpty()) {
        result.error = QStringLiteral("not an http address: %1").arg(url);
        return result;
    }
    const quint16 port = static_cast<quint16>(u.port(80));
    QByteArray target = u.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty()) target = "/";
    if (u.hasQuery()) target += '?' + u.query(QUrl::FullyEncoded).toLatin1();

    QByteArray request = "GET " + target + " HTTP/1.0\r\nHost: " + u.host(QUrl::FullyEncoded).toLatin1();
    if (u.port() >= 0) request += ':' + QByteArray::number(u.port());
    request += "\r\n";
    for (const auto& [name, value] : options.headers) request += name + ": " + value + "\r\n";
    request += "\r\n";

    // The time-out is read from the clock between waits of at most one slice, so a clock that a
    // test drives decides when the exchange gives up, as the real one does.
    Clock& clock = options.clock ? *options.clock : blockingClock();
    const int64_t end = clock.nowMs() + options.timeoutMs;
    auto left = [&] { return static_cast<int>(std::clamp<int64_t>(end - clock.nowMs(), 0, options.timeoutMs)); };
    auto slice = [&] { return qMin(left(), kWaitSliceMs); };
    auto timedOut = [&](int status) {
        HttpGetResult late;
        late.status = status;
        late.error = QStringLiteral("time-out");
        return late;
    };

    // A plain socket of the system's own: the program's start then needs no network library.
    const auto failed = [](const QString& why) {
        HttpGetResult failure;
        failure.error = why;
        return failure;
    };
    const auto systemError = [](int code) { return QString::fromLocal8Bit(std::strerror(code)); };
    QString why;
    AddressList addresses = lookUp(u.host(QUrl::FullyEncoded).toLatin1(), port, left, slice, &why);
    if (!addresses) return why.isEmpty() ? timedOut(0) : failed(why);

    // Each address of the host in turn, until one takes the connection.
    Socket socket;
    for (const addrinfo* a = addresses.get(); a && socket.fd < 0; a = a->ai_next) {
        Socket s{::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol)};
        if (s.fd < 0) {
            why = systemError(errno);
            continue;
        }
        if (::connect(s.fd, a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                why = systemError(errno);
                continue;
            }
            // A connection attempt that runs out of its wait is abandoned, so it gets the whole time left.
            while (!waitFor(s.fd, POLLOUT, slice())) {
                if (left() == 0) return timedOut(0);
            }
            int code = 0;
            socklen_t size = sizeof code;
            if (::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &code, &size) != 0) code = errno;
            if (code != 0) {
                why = systemError(code);
                continue;
            }
        }
        std::swap(socket.fd, s.fd);
    }
    if (socket.fd < 0) return failed(why);

    for (qsizetype sent = 0; sent < request.size();) {
        const ssize_t n = ::send(socket.fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return failed(systemError(errno));
        if (left() == 0) return timedOut(0);
        waitFor(socket.fd, POLLOUT, slice());
    }

    QByteArray received;
    bool closed = false;
    for (;;) {
        // Whatever has come; the end of the stream, or a fault on it, ends the answer.
        while (!closed) {
            char buffer[16384];
            const ssize_t n = ::recv(socket.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                received.append(buffer, qsizetype(n));
                if (received.size() > options.maxResponseBytes) break;
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
                closed = true;
            } else if (errno != EINTR) {
                break;
            }
        }
        if (received.size() > options.maxResponseBytes) {
            result.error = QStringLiteral("answer longer than %1 bytes").arg(options.maxResponseBytes);
            return result;
        }
        bool complete = false;
        result = decodeHttpAnswer(received, closed, &complete);
        if (complete) return result;
        // Still connected and the answer not whole: wait on, until the time is out.
        if (left() == 0) return timedOut(result.status);
        waitFor(socket.fd, POLLIN, slice());
    }
}

HttpGetResult decodeHttpAnswer(const QByteArray& received, bool closed, bool* complete) {
    HttpGetResult result;
    *complete = true;
    qsizetype end = received.indexOf("\r\n\r\n");
    qsizetype sep = 4;
    const qsizetype bare = received.indexOf("\n\n");
    if (bare >= 0 && (end < 0 || bare < end)) {
        end = bare;
        sep = 2;
    }
    if (end < 0) {
        *complete = closed;
        result.error = QStringLiteral("connection closed before the answer's header ended");
        return result;
    }
    const std::optional<Head> head = parseHead(received.first(end), &result.error);
    if (!head) return result;
    result.status = head->status;
    if (head->chunked) {
        result.error = QStringLiteral("unexpected transfer coding");
        return result;
    }
    QByteArray body = received.sliced(end + sep);
    if (head->contentLength) {
        if (body.size() < *head->contentLength) {
            *complete = closed;
            result.error = QStringLiteral("connection closed before the answer ended");
            return result;
        }
        body.truncate(*head->contentLength);
    } else if (!closed) {
        // Without a length the answer ends with the connection.
        *complete = false;
        return result;
    }
    if (head->status < 200 || head->status > 299) {
        result.error = QStringLiteral("HTTP status %1").arg(head->status);
        return result;
    }
    result.ok = true;
    result.body = body;
    return result;
}

}  // namespace plat
