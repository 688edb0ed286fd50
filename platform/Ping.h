#pragma once
// ICMP echo of a device: one request, one answer or a time-out.
#include <QString>
#include <memory>
#include <stdexcept>

namespace plat {

struct EchoReply {
    bool answered = false;  // false: nothing came back within the time-out
    int bytes = 0;          // payload bytes of the answer
};

// The system does not let this process send an echo at all: no ICMP datagram socket for its group,
// no raw socket, and no ping program that could do it instead. Not the address's fault, and not the
// device's: the user has to be told what to change.
class EchoNotPermitted : public std::runtime_error {
public:
    EchoNotPermitted(const QString& groupRange, unsigned group);
    QString groupRange;  // net.ipv4.ping_group_range as the system has it ("1 0"); empty when unreadable
    unsigned group;      // the group the process runs as
};

// No network leads to the address from this computer (no interface up, cable out, no route):
// the request never left, so it says nothing of the address or of the device.
class NetworkUnreachable : public std::runtime_error {
public:
    explicit NetworkUnreachable(const QString& address);
    QString address;
};

class Pinger {
public:
    virtual ~Pinger() = default;
    // Sends one echo request of `packetSize` bytes to an IPv4 address in dotted form and waits up to
    // `timeoutMs` for its answer, processing window messages meanwhile. Throws EchoNotPermitted when
    // the system forbids echo requests to this process, NetworkUnreachable when no network leads to
    // the address, std::runtime_error when the request cannot be sent for another reason (an
    // unusable address, no socket).
    virtual EchoReply echo(const QString& address, int timeoutMs, int packetSize) = 0;
};

// The system calls an echo stands on; tests replace them to walk each road.
class IcmpSystem {
public:
    virtual ~IcmpSystem() = default;
    // An IPv4 ICMP socket of `type` (SOCK_DGRAM or SOCK_RAW); -1 with errno set when refused.
    virtual int openIcmpSocket(int type);
    // Full path of the system's ping program; empty when there is none.
    virtual QString pingProgram();
    // The text of net.ipv4.ping_group_range, trimmed; empty when it cannot be read.
    virtual QString pingGroupRange();
};
IcmpSystem& realIcmpSystem();

// How echo requests leave this process, in the order they are tried: the unprivileged ICMP datagram
// socket where the system allows it to the process's group, a raw socket where the process may
// open one, the system's ping program otherwise.
enum class EchoRoad { Datagram, Raw, Program };
struct OpenedRoad {
    EchoRoad road = EchoRoad::Program;
    int fd = -1;      // the socket (the caller closes it); -1 for the program
    QString program;  // the program's path for EchoRoad::Program
};
// Throws EchoNotPermitted when no road is open, std::runtime_error when a socket cannot be opened
// for another reason.
OpenedRoad openEchoRoad(IcmpSystem& system);

// The system's ICMP echo over the first open road; `system` must outlive the pinger.
std::unique_ptr<Pinger> makeSystemPinger(IcmpSystem& system = realIcmpSystem());

}  // namespace plat
