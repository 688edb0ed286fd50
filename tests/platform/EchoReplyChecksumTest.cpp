// An echo reply that arrives damaged (its ICMP checksum does not match) is not an answer of the
// device. On the raw-socket road the kernel hands such a packet to the socket as it came, so the
// pinger has to check it itself. A fake device answers on the loopback of a network namespace of
// its own (made for the test's thread, where the kernel's own echo answers are switched off);
// without the rights for that the test is skipped.
#include "platform/Ping.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

uint16_t icmpChecksum(const uint8_t* d, size_t n) {
    uint32_t s = 0;
    for (size_t i = 0; i + 1 < n; i += 2) s += uint32_t(d[i] << 8 | d[i + 1]);
    if (n & 1) s += uint32_t(d[n - 1] << 8);
    while (s >> 16) s = (s & 0xFFFF) + (s >> 16);
    return uint16_t(~s);
}

// Loopback up, kernel echo answers off: only the fake device answers on 127.0.0.1. False when the
// thread may not have a network namespace of its own.
bool privateLoopback() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    ifreq ifr{};
    std::strcpy(ifr.ifr_name, "lo");
    const bool up = ::ioctl(s, SIOCGIFFLAGS, &ifr) == 0 && (ifr.ifr_flags |= IFF_UP, ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0);
    ::close(s);
    if (!up) return false;
    const int f = ::open("/proc/sys/net/ipv4/icmp_echo_ignore_all", O_WRONLY);
    if (f < 0) return false;
    const bool off = ::write(f, "1", 1) == 1;
    ::close(f);
    return off;
}

// Answers every echo request once, with the checksum right or spoilt.
class FakeDevice {
public:
    explicit FakeDevice(bool spoilChecksum) : spoil_(spoilChecksum) {
        fd_ = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
        if (fd_ >= 0) thread_ = std::thread([this] { run(); });
    }
    ~FakeDevice() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }

private:
    void run() {
        std::vector<uint8_t> buf(65536);
        while (!stop_) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::recv(fd_, buf.data(), buf.size(), 0);
            if (n < 28) continue;
            const size_t off = size_t(buf[0] & 0x0F) * 4;
            if (size_t(n) < off + 8 || buf[off] != 8) continue;  // echo requests only
            std::vector<uint8_t> reply(buf.begin() + long(off), buf.begin() + n);
            reply[0] = 0;
            reply[2] = reply[3] = 0;
            uint16_t sum = icmpChecksum(reply.data(), reply.size());
            if (spoil_) sum ^= 0x5555;
            reply[2] = uint8_t(sum >> 8);
            reply[3] = uint8_t(sum);
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        }
    }
    bool spoil_;
    int fd_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace

TEST(EchoReplyChecksum, ADamagedReplyIsNoAnswer) {
    const struct {
        const char* what;
        bool spoil;
        bool answered;
    } cases[] = {
        {"a reply with its checksum right", false, true},
        {"the same reply with its checksum spoilt", true, false},
    };
    for (const auto& c : cases) {
        bool skipped = false;
        plat::EchoReply reply;
        std::thread t([&] {
            if (!privateLoopback()) {
                skipped = true;
                return;
            }
            FakeDevice device(c.spoil);
            if (!device.ok()) {
                skipped = true;
                return;
            }
            reply = plat::makeSystemPinger()->echo(QStringLiteral("127.0.0.1"), 400, 64);
        });
        t.join();
        if (skipped) GTEST_SKIP() << "no network namespace or raw socket for this test here";
        EXPECT_EQ(reply.answered, c.answered) << c.what;
    }
}
