// The scan's UDP road: what reaches a waiting step over real loopback sockets.
#include "FakeGateway.h"
#include "mbus/MBusLink.h"
#include "platform/UdpEndpoint.h"
#include "tests/support/Loopback.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace mbus;

namespace {

// A plain UDP socket on an address of its own.
struct PlainSocket {
    explicit PlainSocket(const QString& address) {
        fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
        ok = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~PlainSocket() {
        if (fd >= 0) ::close(fd);
    }
    void sendTo(const QString& address, uint16_t toPort, const TBytes& bytes) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(toPort);
        ::inet_pton(AF_INET, address.toLatin1().constData(), &to.sin_addr);
        ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    int fd = -1;
    bool ok = false;
    uint16_t port = 0;
};

}  // namespace

// The scan talks to one gateway. A datagram from another host on the network (another gateway,
// another program) that happens to look like a meter's answer must not be taken as the answer:
// the scan would list a meter that is not on the line.
TEST(GatewayDatagrams, DatagramFromAnotherHostIsNotTakenForTheGatewaysAnswer) {
    const QString gatewayAddress = testing_support::loopbackPeer("test_mbus");
    const QString ownAddress = testing_support::loopbackOwn("test_mbus");
    ASSERT_FALSE(gatewayAddress.isEmpty());
    PlainSocket gateway(gatewayAddress);
    PlainSocket intruder(ownAddress);  // another host as far as the gateway's address goes
    ASSERT_TRUE(gateway.ok);
    ASSERT_TRUE(intruder.ok);

    fake::Traffic traffic;  // counts what the listener handed to the link
    TMBusLink link(std::make_unique<fake::CountingEndpoint>(plat::createUdpEndpoint(ownAddress), traffic));
    link.Open(0);
    link.Set_IP_Address(gatewayAddress);
    link.Send_Command(std::string_view("Quorim_Enable_Analyzer_Mode"), gateway.port);

    // The intruder's single character first, then the gateway's own answer.
    intruder.sendTo(ownAddress, link.Local_Port(), TBytes{Single_Char});
    const TBytes marker = {'\n', '\r', 'D', 'o', 'n', 'e', '!'};
    gateway.sendTo(ownAddress, link.Local_Port(), marker);

    {
        // Both datagrams handled by the link; the bound only ends a run whose datagram was lost.
        std::unique_lock lock(traffic.m);
        ASSERT_TRUE(traffic.cv.wait_for(lock, std::chrono::seconds(60), [&] { return traffic.engineReceived >= 2; }))
            << "a datagram never arrived";
    }
    std::vector<TBytes> taken;
    while (const auto a = link.Next_Answer()) taken.push_back(*a);
    ASSERT_FALSE(taken.empty()) << "the gateway's answer was not taken";
    EXPECT_EQ(taken.back(), marker);
    EXPECT_EQ(taken.size(), 1u) << "a datagram from " << ownAddress.toStdString()
                                << " was taken as an answer of the gateway at " << gatewayAddress.toStdString();
}
