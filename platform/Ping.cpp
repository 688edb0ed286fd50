/*
 * Sends one ICMP echo request and waits for its answer over the first way the system permits. Each
 * echo call opens its road anew through openEchoRoad and either exchanges packets on the socket
 * itself or hands the job to the ping program. A request that cannot be sent generally ends in an
 * exception, while silence ends in a default EchoReply. Both waits run in slices of about 10 ms
 * with pending events processed in between, so other handlers of the program can run before echo
 * returns. Only the sequence number lasts from one call to the next.
 */
#include "platform/Ping.h"
#include "platform/CallOut.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace plat {
namespace {

// Internet checksum: big-endian 16-bit words are summed, carries folded back in, and the result
// inverted; an odd last byte counts as the high half of a word. A header-only request with
// identifier 0 and sequence 1 sums to 0x0801 and yields 0xF7FE. Run over a message that already
// holds its checksum, it gives 0, which is how echo tests a raw reply.
uint16_t checksum(const uint8_t* data, size_t len) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < len; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    if (len & 1) sum += static_cast<uint32_t>(data[len - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

class SocketPinger final : public Pinger {
public:
    explicit SocketPinger(IcmpSystem& system) : system_(system) {}

    EchoReply echo(const QString& address, int timeoutMs, int packetSize) override {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        const QByteArray a = address.toLatin1();
        // Parsed before a road is opened, so an unusable address costs neither a socket nor a
        // process.
        if (inet_pton(AF_INET, a.constData(), &to.sin_addr) != 1)
            throw std::runtime_error("not an IPv4 address: " + a.toStdString());
        const OpenedRoad road = openEchoRoad(system_);
        if (road.road == EchoRoad::Program) return pingProgram(road.program, address, timeoutMs, packetSize);
        const int fd = road.fd;
        const bool raw = road.road == EchoRoad::Raw;
        // Closes the socket on each way out below, the exceptions included. The Program road has
        // returned already, so fd is a real descriptor here.
        struct Closer {
            int fd;
            ~Closer() { ::close(fd); }
        } closer{fd};

        // Identifier and sequence together mark the request, so that an answer to another
        // process's ping or to an earlier call is not taken for this one.
        const uint16_t id = static_cast<uint16_t>(::getpid() & 0xFFFF);
        const uint16_t seq = ++sequence_;
        // packetSize includes the 8-byte ICMP header: 32 means 24 payload bytes, and anything
        // below 8 is raised to a bare header.
        std::vector<uint8_t> packet(static_cast<size_t>(std::max(packetSize, 8)), 0);
        packet[0] = 8;  // echo request
        packet[4] = static_cast<uint8_t>(id >> 8);
        packet[5] = static_cast<uint8_t>(id);
        packet[6] = static_cast<uint8_t>(seq >> 8);
        packet[7] = static_cast<uint8_t>(seq);
        for (size_t i = 8; i < packet.size(); ++i) packet[i] = static_cast<uint8_t>(i);
        // Bytes 2 and 3 must still be zero here, because the checksum is computed with its own
        // field empty.
        const uint16_t sum = checksum(packet.data(), packet.size());
        packet[2] = static_cast<uint8_t>(sum >> 8);
        packet[3] = static_cast<uint8_t>(sum);
        if (::sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) {
            if (errno == ENETUNREACH) throw NetworkUnreachable(address);
            throw std::runtime_error(std::string("cannot send the echo request: ") + std::strerror(errno));
        }

        QElapsedTimer clock;
        clock.start();
        // Holds the largest possible IPv4 packet, so no reply is cut short and fails its checksum
        // for that reason.
        std::vector<uint8_t> buf(65536);
        while (clock.elapsed() < timeoutMs) {
            pollfd p{fd, POLLIN, 0};
            // Time may run out between the loop's test and this line; the negative remainder is
            // raised to 0 below, since poll takes a negative wait as "for ever".
            const int wait = static_cast<int>(std::min<qint64>(10, timeoutMs - clock.elapsed()));
            if (::poll(&p, 1, std::max(wait, 0)) > 0) {
                sockaddr_in from{};
                socklen_t fromLen = sizeof from;
                const ssize_t n =
                    ::recvfrom(fd, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
                if (n > 0 && from.sin_addr.s_addr == to.sin_addr.s_addr) {
                    size_t off = 0;
                    // The low half of the first byte is the header length in 4-byte words: 0x45
                    // gives 5 * 4 = 20 bytes to skip.
                    if (raw) off = static_cast<size_t>((buf[0] & 0x0F) * 4);  // a raw socket sees the IP header
                    // A raw socket gets the packet as it came, unchecked: a damaged reply (its
                    // checksum over the whole message is not zero) is no answer. The datagram road's
                    // kernel has dropped those already.
                    const bool intact = !raw || (static_cast<size_t>(n) >= off + 8 &&
                                                 checksum(buf.data() + off, static_cast<size_t>(n) - off) == 0);
                    // The type test also drops the request itself, which a raw socket sees too
                    // when the address is this computer's own.
                    if (static_cast<size_t>(n) >= off + 8 && intact && buf[off] == 0 /* echo reply */) {
                        const uint16_t rseq = static_cast<uint16_t>(buf[off + 6] << 8 | buf[off + 7]);
                        const uint16_t rid = static_cast<uint16_t>(buf[off + 4] << 8 | buf[off + 5]);
                        // The kernel chooses the identifier of a datagram socket.
                        if (rseq == seq && (!raw || rid == id))
                            return {true, static_cast<int>(n - static_cast<ssize_t>(off) - 8)};
                    }
                }
            }
            (void)plat::runOut({}, [] { QCoreApplication::processEvents(); });
        }
        return {};
    }

private:
    EchoReply pingProgram(const QString& ping, const QString& address, int timeoutMs, int packetSize) {
        QProcess p;
        // The program's -s counts payload only, hence the 8 bytes less. The wait is rounded up to
        // at least one second: 1500 ms becomes 2.
        p.start(ping, {QStringLiteral("-n"), QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-s"),
                       QString::number(std::max(packetSize - 8, 0)), QStringLiteral("-W"),
                       // whole seconds: older versions of the program refuse fractions
                       QString::number(std::max(1, (timeoutMs + 999) / 1000)), address});
        if (!p.waitForStarted(2000)) throw std::runtime_error("the ping program cannot be started");
        QElapsedTimer clock;
        clock.start();
        // The events let run below may reap the program themselves; a finished process's wait
        // says false, so its state is asked as well.
        while (p.state() != QProcess::NotRunning && !p.waitForFinished(10)) {
            (void)plat::runOut({}, [] { QCoreApplication::processEvents(); });
            // Two seconds of grace cover the rounding up of the wait and the program's own running
            // time. With 1100 ms the program waits up to 2 s and is killed only after 3.1 s; that
            // counts as no answer.
            if (clock.elapsed() > timeoutMs + 2000) {
                p.kill();
                p.waitForFinished(1000);
                return {};
            }
        }
        // The size is worked out from the request, not read from the program's output, and is
        // reported as at least 1.
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {true, std::max(packetSize - 8, 1)};
        // 1 is "no answer"; anything else is the program failing to send, which is no answer either
        // unless the system refused it the socket.
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() != 1) {
            // Causes are told apart by the wording on the error output alone, ignoring case; a
            // message that matches none of these ends as no answer.
            const QString said = QString::fromLocal8Bit(p.readAllStandardError());
            if (said.contains(QLatin1String("not permitted"), Qt::CaseInsensitive) ||
                said.contains(QLatin1String("permission denied"), Qt::CaseInsensitive))
                throw EchoNotPermitted(system_.pingGroupRange(), static_cast<unsigned>(::getegid()));
            if (said.contains(QLatin1String("network is unreachable"), Qt::CaseInsensitive))
                throw NetworkUnreachable(address);
        }
        return {};
    }

    IcmpSystem& system_;
    // Raised before use, so the first request carries 1; after 65535 it wraps to 0.
    uint16_t sequence_ = 0;
};

}  // namespace

// An unreadable range appears as "unknown" in the message only; groupRange stays empty, so a
// caller can still test for it.
EchoNotPermitted::EchoNotPermitted(const QString& range, unsigned g)
    : std::runtime_error("this process may not send ICMP echo requests (net.ipv4.ping_group_range: " +
                         (range.isEmpty() ? std::string("unknown") : range.toStdString()) + ")"),
      groupRange(range),
      group(g) {}

NetworkUnreachable::NetworkUnreachable(const QString& a)
    : std::runtime_error("no network leads to " + a.toStdString()), address(a) {}

// SOCK_CLOEXEC keeps the descriptor from being inherited by programs this process starts.
int IcmpSystem::openIcmpSocket(int type) { return ::socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP); }

QString IcmpSystem::pingProgram() { return QStandardPaths::findExecutable(QStringLiteral("ping")); }

QString IcmpSystem::pingGroupRange() {
    QFile f(QStringLiteral("/proc/sys/net/ipv4/ping_group_range"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    // The kernel separates the two numbers with a tab; the sysctl program shows them with blanks.
    return QString::fromLatin1(f.readAll()).simplified();
}

IcmpSystem& realIcmpSystem() {
    // Built on first use and kept until the program ends, so a pinger made with the default
    // argument can hold a reference to it.
    static IcmpSystem system;
    return system;
}

OpenedRoad openEchoRoad(IcmpSystem& system) {
    // Refusals that mean "not for this process", as against a system out of sockets or memory.
    auto refused = [](int e) {
        return e == EACCES || e == EPERM || e == EPROTONOSUPPORT || e == ESOCKTNOSUPPORT || e == EAFNOSUPPORT;
    };
    int fd = system.openIcmpSocket(SOCK_DGRAM);
    if (fd >= 0) return {EchoRoad::Datagram, fd, {}};
    // Only a refusal leads on to the next road. Running out of descriptors (EMFILE), for example,
    // is thrown at once instead of being passed off as missing permission. errno has to be read
    // before another call can change it.
    if (!refused(errno)) throw std::runtime_error(std::string("cannot open an ICMP socket: ") + std::strerror(errno));
    fd = system.openIcmpSocket(SOCK_RAW);
    if (fd >= 0) return {EchoRoad::Raw, fd, {}};
    if (!refused(errno)) throw std::runtime_error(std::string("cannot open an ICMP socket: ") + std::strerror(errno));
    // The ping program may carry rights this process lacks, so it is worth trying after both
    // sockets were refused.
    const QString program = system.pingProgram();
    if (!program.isEmpty()) return {EchoRoad::Program, -1, program};
    throw EchoNotPermitted(system.pingGroupRange(), static_cast<unsigned>(::getegid()));
}

// No socket is opened here; a missing permission shows only at the first echo.
std::unique_ptr<Pinger> makeSystemPinger(IcmpSystem& system) { return std::make_unique<SocketPinger>(system); }

}  // namespace plat
