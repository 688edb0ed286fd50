/*
 * Plays the far end of an M-Bus gateway in tests: Segment turns each request datagram into the
 * bytes a gateway, its radio module or its meters would send back. Two fronts feed it: UdpGateway
 * over a real UDP socket with its own thread, and FakeLine by direct calls. Segment's state sits
 * behind one mutex, so a test can read its logs while the gateway thread writes them. Traffic
 * counts datagrams on both sides, and QuietClock moves virtual time only once those counts agree,
 * or after a bound. Late answers wait in a queue until deliverDue() or deliver() finds their time
 * reached.
 */
#include "FakeGateway.h"

#include <gtest/gtest.h>


#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fake {

using namespace mbus;

// Spaces may stand anywhere between pairs: "03 13" gives 0x03, 0x13. A single character left over
// at the end is dropped, because the loop needs two.
TBytes hexBytes(const std::string& text) {
    TBytes out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Builds a long frame: 68 L L 68, body, checksum, 16. The fixed part of the body takes 15 bytes
// and L is one byte, so the records may have at most 240.
TBytes rspUd(const Meter& m, const TBytes& records, uint8_t primary) {
    TBytes body{0x08, primary, m.CI};
    // Least significant byte first: Ident 0x12345678 goes out as 78 56 34 12. The selection code
    // in answerLocked() relies on the same order.
    for (int i = 0; i < 4; ++i) body.push_back(uint8_t(m.Ident >> (8 * i)));
    body.push_back(uint8_t(m.Manufacturer));
    body.push_back(uint8_t(m.Manufacturer >> 8));
    body.insert(body.end(), {m.Version, m.Medium, 0x55, 0x00, 0x00, 0x00});
    body.insert(body.end(), records.begin(), records.end());
    TBytes frame{0x68, uint8_t(body.size()), uint8_t(body.size()), 0x68};
    frame.insert(frame.end(), body.begin(), body.end());
    frame.push_back(Frame_Checksum(body));
    frame.push_back(0x16);
    return frame;
}

Meter documentationMeter(uint8_t primary) {
    Meter m;
    m.Primary = primary;
    m.Ident = 0x12345678;
    m.Frames = {hexBytes("03 13 15 31 00 DA 02 3B 13 01 8B 60 04 37 18 02")};
    return m;
}

// Every frame differs, so a test can tell which one it got. The third byte is the frame's number
// and the sixth the primary address: the second frame of meter 5 is 04 03 02 00 00 05.
Meter simpleMeter(uint8_t primary, uint32_t ident, bool more, int frames) {
    Meter m;
    m.Primary = primary;
    m.Ident = ident;
    for (int i = 0; i < frames; ++i) {
        TBytes r = hexBytes("04 03 00 00 00 00");
        r[2] = uint8_t(i + 1);
        r[5] = uint8_t(primary);
        // 0x1F at the end tells the reader that more records follow. With `more` set the last
        // frame carries it too, and the frame after that is the first one again.
        if (more) r.push_back(0x1F);
        m.Frames.push_back(r);
    }
    return m;
}

// The result points into Meters, so it holds only while that vector keeps its elements in place.
// With two meters at one primary address the first is taken; the selected address gives null
// unless the last selection met exactly one meter.
Meter* Segment::byAddress(uint8_t a) {
    if (a == Address_Selected) return selected_ >= 0 ? &Meters[size_t(selected_)] : nullptr;
    for (Meter& m : Meters)
        if (m.Primary == a) return &m;
    return nullptr;
}

std::optional<TBytes> Segment::answer(const TBytes& q, uint32_t* late) {
    std::lock_guard lock(mutex_);
    return answerLocked(q, late);
}

std::vector<TBytes> Segment::burst(const TBytes& q, uint32_t* late) {
    std::lock_guard lock(mutex_);
    std::vector<TBytes> out;
    if (auto a = answerLocked(q, late)) out.push_back(std::move(*a));
    // The hook runs under mutex_ and also when there is no answer; `out` is then empty and the
    // hook may fill it, so a silent request can still bring datagrams.
    if (Burst) Burst(std::string(q.begin(), q.end()), out);
    return out;
}

void Segment::setBurst(std::function<void(const std::string& request, std::vector<TBytes>& datagrams)> hook) {
    std::lock_guard lock(mutex_);
    Burst = std::move(hook);
}

// `deliver` runs under the lock, so the module cannot leave listening between the check and the
// delivery. The result says whether it was listening, not whether anything was sent.
bool Segment::whileListening(const std::function<void()>& deliver) {
    std::lock_guard lock(mutex_);
    if (!configurationOn_ || !listening_) return false;
    deliver();
    return true;
}

namespace {

std::optional<TBytes> textReply(std::string_view t) {
    return TBytes(t.begin(), t.end());
}

}  // namespace

std::optional<TBytes> Segment::answerLocked(const TBytes& q, uint32_t* late) {
    // Logged before any decision, so received() and count() also include requests that get no
    // answer.
    received_.push_back(q);
    // The default for every answer; only a meter's data answer can raise it further down.
    if (late) *late = Delay_Ms;
    const std::string text(q.begin(), q.end());
    const auto reply = textReply;
    // Checked ahead of everything else, so these two commands work in any state. In the modes
    // Silent and Refuse they leave the state as it was.
    if (text == Cmd_Enable_Configuration.Sent || text == Cmd_Disable_Configuration.Sent) {
        const bool on = text == Cmd_Enable_Configuration.Sent;
        if (Configuration == Mode::Silent) return std::nullopt;
        if (Configuration == Mode::Refuse) return reply("\n\rUnknown command\n\r");
        configurationOn_ = on;
        // Either switch puts both kinds of radio module back to their start: not listening, no
        // command mode, menu closed. A test must then go through the module's own dialogue again.
        listening_ = false;
        telitCommandMode_ = false;
        rcState_ = RcState::Data;
        return reply(on ? Cmd_Enable_Configuration.Answer : Cmd_Disable_Configuration.Answer);
    }
    // While configuration is on, every path in this block returns: analyzer commands and meter
    // requests go to the radio module and do not reach the bus.
    if (configurationOn_) {
        if (text == Cmd_Type_Radio_Module) {
            if (Module == Radio::Telit) return reply(Answer_Telit);
            if (Module == Radio::RadioCrafts) return reply(Answer_RadioCrafts);
            return reply("\n\rNONE\n\r");
        }
        if (Module == Radio::Telit) return telit(text);
        if (Module == Radio::RadioCrafts) return radioCrafts(q);
        return std::nullopt;
    }
    if (text == Cmd_Enable_Analyzer.Sent) {
        if (Analyzer == Mode::Silent) return std::nullopt;
        if (Analyzer == Mode::Refuse) return reply("\n\rUnknown command\n\r");
        analyzerOn_ = true;
        return reply(Cmd_Enable_Analyzer.Answer);
    }
    if (text == Cmd_Disable_Analyzer.Sent) {
        if (Analyzer == Mode::Silent) return std::nullopt;
        if (Analyzer == Mode::Refuse) return reply("\n\rUnknown command\n\r");
        analyzerOn_ = false;
        return reply(Cmd_Disable_Analyzer.Answer);
    }
    // A selection frame is 17 bytes long as well, so the prefix is needed to tell the two apart.
    if (q.size() == 17 && text.starts_with(Serial_Settings_Prefix)) {
        if (!analyzerOn_) return std::nullopt;
        return reply(Answer_Serial_Settings);
    }
    if (!analyzerOn_) return std::nullopt;  // nothing reaches the line

    const TBytes e5{Single_Char};
    // No meter at the address asked: the gateway says so for a primary address. Broadcast and the
    // selected address get no such word, and a meter that falls silent stays silent.
    const auto absent = [&](uint8_t a) -> std::optional<TBytes> {
        if (No_Slave_To_Primary && a <= 250) return reply(Answer_No_Slave);  // 0 .. 250: primary addresses
        return std::nullopt;
    };
    // SND_NKE and application reset: the addressed meter starts its frames again.
    if ((q.size() == 5 && q[0] == Short_Start && q[1] == 0x40) ||
        (q.size() == 9 && q[0] == Long_Start && q[1] == 0x03 && q[6] == 0x50)) {
        // The address is the third byte of a short frame (10 40 A CS 16) and the sixth of a long
        // one (68 03 03 68 C A CI CS 16).
        const uint8_t a = q.size() == 5 ? q[2] : q[5];
        Meter* m = byAddress(a);
        if (!m) return absent(a);
        m->Next_Frame = 0;
        return e5;
    }
    // The two C values differ only in the frame count bit, 0x20. It is logged but not acted on:
    // each request moves to the next frame, even when the bit has not changed.
    if (q.size() == 5 && q[0] == Short_Start && (q[1] == 0x7B || q[1] == 0x5B)) {
        reqUd2C_.push_back(q[1]);
        Meter* m = byAddress(q[2]);
        if (!m || m->Frames.empty()) return absent(q[2]);
        // A negative Silent_After means no limit. With 2, the meter answers twice and then stays
        // silent; SND_NKE does not set Answered back.
        if (m->Silent_After >= 0 && m->Answered >= m->Silent_After) return std::nullopt;
        ++m->Answered;
        // Answered already includes this answer: with Late_After 1 the first comes at the normal
        // delay and the second is late. The longer of the two delays counts.
        if (late && m->Answered > m->Late_After) *late = std::max(Delay_Ms, m->Late_Ms);
        // Header only, without records. Next_Frame stays put, so the frames are not used up.
        if (m->Short_Answer) return rspUd(*m, {}, m->Primary);
        // The modulo wraps around: with two frames, requests get 0, 1, 0, 1 until a reset starts
        // again at 0.
        const TBytes& records = m->Frames[m->Next_Frame % m->Frames.size()];
        ++m->Next_Frame;
        TBytes frame = rspUd(*m, records, m->Primary);
        // The last byte is the stop byte 0x16 and the one before it the checksum, so only the
        // checksum becomes wrong and the length still fits.
        if (m->Corrupt) ++frame[frame.size() - 2];
        if (m->Damage) m->Damage(frame);
        return frame;
    }
    // Selection by secondary address. Only the eight identification digits are compared;
    // manufacturer, version and medium in the frame play no part in the match.
    if (q.size() == 17 && q[0] == Long_Start && q[1] == 0x0B && q[6] == 0x52) {
        std::string digits;
        // The identification arrives low byte first, so the bytes are turned round to read as
        // written: 78 56 34 FF becomes "FF345678".
        const uint8_t id[4] = {q[10], q[9], q[8], q[7]};
        for (uint8_t b : id)
            for (int nibble : {b >> 4, b & 0x0F}) digits += nibble == 0xF ? 'F' : char('0' + nibble);
        selections_.push_back(digits);
        std::vector<int> matches;
        for (size_t i = 0; i < Meters.size(); ++i) {
            bool match = true;
            for (int d = 0; d < 8; ++d) {
                // Digit 0 is the top nibble (shift 28), digit 7 the lowest (shift 0). An F in the
                // request fits any digit, so "FF345678" finds Ident 0x12345678.
                const int nibble = int(Meters[i].Ident >> (4 * (7 - d))) & 0x0F;
                if (digits[size_t(d)] != 'F' && digits[size_t(d)] - '0' != nibble) match = false;
            }
            if (match) matches.push_back(int(i));
        }
        // No match and several matches both clear an earlier selection, so requests to the
        // selected address then find no meter.
        selected_ = matches.size() == 1 ? matches[0] : -1;
        if (matches.empty()) return reply(Answer_No_Slave);
        if (matches.size() == 1) {
            Meters[size_t(selected_)].Next_Frame = 0;
            return e5;
        }
        return TBytes{0xE5, 0x3F, 0x68, 0xA1};  // several answers on top of each other
    }
    return std::nullopt;
}

// Lines count only in command mode, which "+++" opens and ATO closes. "+++" comes without a
// carriage return, so it has to be tested before the check for AT lines.
std::optional<TBytes> Segment::telit(const std::string& line) {
    const std::string_view ok = Ok_Without_Cr ? std::string_view("OK") : Answer_Telit_OK;
    if (line == "+++") {
        telitLines_.push_back(line);
        telitCommandMode_ = true;
        listening_ = false;
        return textReply(ok);
    }
    if (!telitCommandMode_) return std::nullopt;  // data mode: the module would send it over the air
    if (line.size() < 3 || !line.starts_with("AT") || line.back() != '\r') return textReply("ERROR\r");
    // Lines turned down above are not logged; those refused below because of Refuse_Keys are.
    telitLines_.push_back(line);
    if (line == "ATO\r") {
        telitCommandMode_ = false;
        listening_ = true;
        return textReply(ok);
    }
    int reg = 0, value = 0;
    // Only register writes of the form ATS<register>=<value> have an effect. Any other AT line is
    // acknowledged and otherwise ignored.
    if (std::sscanf(line.c_str(), "ATS%d=%d", &reg, &value) == 2) {
        if (Refuse_Keys && reg >= 460 && reg < 486) return textReply("ERROR\r");
        telitRegisters_[reg] = value;
        // Writing 460 takes a snapshot of the other registers, so it has to come last: address or
        // key bytes written afterwards do not reach this entry.
        if (reg == 460) {
            // The key is complete: the meter's address and key registers make one table entry.
            LoadedKey k;
            // The order of the list is the order of the bytes in Address: 463 to 466 first, then
            // 461 and 462, then 467 and 468.
            for (int r : {463, 464, 465, 466, 461, 462, 467, 468}) k.Address.push_back(uint8_t(telitRegisters_[r]));
            for (int r = 470; r < 486; ++r) k.Key.push_back(uint8_t(telitRegisters_[r]));
            keysLoaded_.push_back(k);
        }
    }
    return textReply(ok);
}

std::optional<TBytes> Segment::radioCrafts(const TBytes& q) {
    radioBytes_.push_back(q);
    const TBytes prompt{RC_Prompt};
    // Data leads to Menu, and from there either to Memory until its end byte, or to Slot and Table
    // and back to Menu. Each datagram counts as one step, so a table entry must arrive whole.
    switch (rcState_) {
    case RcState::Data:
        if (q == TBytes{RC_Config}) {
            rcState_ = RcState::Menu;
            listening_ = false;
            return prompt;
        }
        return std::nullopt;  // sent over the air
    case RcState::Menu:
        if (q.size() != 1) return std::nullopt;
        switch (q[0]) {
        case RC_Read_Memory: {
            TBytes memory(rcMemory_.begin(), rcMemory_.end());
            // With Short_Memory the closing prompt is missing, so a reader that counts on it gets
            // one byte too few.
            if (!Short_Memory) memory.push_back(RC_Prompt);
            return memory;
        }
        case RC_Write_Memory: rcState_ = RcState::Memory; return prompt;
        case RC_Table_Address:
        case RC_Table_Key:
        case RC_Table_Flags:
            rcTable_ = q[0];
            rcState_ = RcState::Slot;
            return prompt;
        // Leaving the menu gives no prompt, yet from here on the module listens.
        case RC_Exit:
            rcState_ = RcState::Data;
            listening_ = true;
            return std::nullopt;
        default: return std::nullopt;
        }
    case RcState::Memory:
        // Ends only when the end byte is alone in its datagram; inside a longer one it is taken as
        // an address or a value.
        if (q == TBytes{RC_End_Memory}) {
            rcState_ = RcState::Menu;
            return prompt;
        }
        // Pairs of address and value; an odd byte at the end is left out.
        for (size_t i = 0; i + 1 < q.size(); i += 2) rcMemory_[q[i]] = q[i + 1];
        return std::nullopt;
    case RcState::Slot:
        rcSlot_ = q.size() == 1 ? q[0] : -1;
        rcState_ = RcState::Table;
        return std::nullopt;
    case RcState::Table:
        rcState_ = RcState::Menu;
        // Data of the wrong length is dropped, but the prompt comes all the same, so a test must
        // look at keysLoaded() to know what was stored.
        if (rcTable_ == RC_Table_Address && q.size() == 8) rcAddresses_[rcSlot_] = q;
        // The key is joined with the address held for the slot at this moment, so the address
        // table has to be written before the key table.
        if (rcTable_ == RC_Table_Key && q.size() == 16) keysLoaded_.push_back({rcSlot_, rcAddresses_[rcSlot_], q});
        return prompt;
    }
    return std::nullopt;
}

bool Segment::configurationOn() {
    std::lock_guard lock(mutex_);
    return configurationOn_;
}

bool Segment::radioListening() {
    std::lock_guard lock(mutex_);
    return configurationOn_ && listening_;
}

// Returns a copy, as the other logs do: the gateway's thread may append as soon as the lock is
// released.
std::vector<std::string> Segment::telitLines() {
    std::lock_guard lock(mutex_);
    return telitLines_;
}

std::vector<TBytes> Segment::radioBytes() {
    std::lock_guard lock(mutex_);
    return radioBytes_;
}

std::vector<LoadedKey> Segment::keysLoaded() {
    std::lock_guard lock(mutex_);
    return keysLoaded_;
}

std::vector<TBytes> Segment::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

std::vector<uint8_t> Segment::reqUd2C() {
    std::lock_guard lock(mutex_);
    return reqUd2C_;
}

std::vector<std::string> Segment::selections() {
    std::lock_guard lock(mutex_);
    return selections_;
}

// Counts datagrams equal to `text` as a whole; one that merely contains it does not count.
int Segment::count(std::string_view text) {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const TBytes& b : received_)
        if (std::string_view(reinterpret_cast<const char*>(b.data()), b.size()) == text) ++n;
    return n;
}

bool Segment::analyzerOn() {
    std::lock_guard lock(mutex_);
    return analyzerOn_;
}

// ---------------------------------------------------------------------------------------------

namespace {

sockaddr_in addressOf(const QString& address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, address.toLatin1().constData(), &a.sin_addr);
    return a;
}

}  // namespace

void Traffic::add(uint64_t Traffic::*field) {
    {
        std::lock_guard lock(m);
        ++(this->*field);
    }
    cv.notify_all();
}

// Quiet means that the gateway has dealt with every request and the engine's handler has finished
// with every answer. False means the bound ran out first.
bool Traffic::waitQuiet(std::chrono::milliseconds bound) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, bound, [&] { return engineSent == gatewayTaken && gatewaySent == engineReceived; });
}

// Waiting comes before the time moves, so an answer under way arrives at the old time and cannot
// turn into a time-out through a slow thread.
void QuietClock::sleep(uint32_t ms) {
    // A generous bound: on loopback a datagram under way arrives within milliseconds however loaded
    // the machine is; only a lost one runs into it, and then the test says so.
    if (scanning && scanning() && !traffic.waitQuiet(std::chrono::seconds(60))) stuck = true;
    now += ms;
    // Called after the step, so that the hook sees the new time.
    if (onMove) onMove();
    {
        std::lock_guard lock(passMutex_);
        // Raised under passMutex_ so that a thread in waitFor() cannot miss the notification
        // between testing its condition and going to sleep.
        ++passes_;
    }
    passed_.notify_all();
    // Virtual time costs no real time: the engine's thread lets the others run between its passes.
    std::this_thread::yield();
}

// `pred` runs with passMutex_ held and is tested again after each pass of the clock; `bound` is
// real time, not virtual.
bool QuietClock::waitFor(const std::function<bool()>& pred, std::chrono::milliseconds bound) {
    std::unique_lock lock(passMutex_);
    return passed_.wait_for(lock, bound, pred);
}


void CountingEndpoint::open(uint16_t localPort, DatagramHandler handler) {
    inner_->open(localPort, [this, handler = std::move(handler)](std::span<const uint8_t> d, const plat::UdpSender& from) {
        // The handler comes first and the count second: once the counts agree, the engine has the
        // datagram, not just the socket.
        handler(d, from);
        traffic_.add(&Traffic::engineReceived);
    });
}

void CountingEndpoint::send(const QString& host, uint16_t port, std::span<const uint8_t> bytes) {
    const int from = failFrom;
    // A negative failFrom means no failure; 2 lets two sends through and fails from the third on.
    // Failed sends do not raise sends_.
    if (from >= 0 && sends_ >= from) throw plat::SocketError(QStringLiteral("UDP send failed: Network is unreachable (101)"));
    inner_->send(host, port, bytes);
    ++sends_;
    // A datagram to a port no gateway listens on is never taken: it is not under way.
    bool toGateway = false;
    {
        std::lock_guard lock(traffic_.m);
        toGateway = std::find(traffic_.ports.begin(), traffic_.ports.end(), port) != traffic_.ports.end();
    }
    // Counted after the send, so one that throws leaves no request for waitQuiet() to wait for in
    // vain.
    if (toGateway) traffic_.add(&Traffic::engineSent);
}

HeldPort::HeldPort(const QString& address, uint16_t port) : fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    const sockaddr_in a = addressOf(address, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) ADD_FAILURE() << "cannot hold port " << port;
}

HeldPort::~HeldPort() {
    ::close(fd);
}

// Asks the socket itself, so the number is right even when it was opened with port 0 and the
// system chose one.
uint16_t HeldPort::port() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}


UdpGateway::UdpGateway(Segment& segment, const QString& address, uint16_t port, Traffic* traffic,
                       const std::atomic<uint32_t>* clock)
    : segment_(segment), traffic_(traffic), clock_(clock) {
    if (traffic_) {
        std::lock_guard lock(traffic_->m);
        // From now on CountingEndpoint counts sends to this port, so it is entered before the
        // gateway takes its first datagram.
        traffic_->ports.push_back(port);
    }
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in a = addressOf(address, port);
    // Another test of this program may hold the port: wait for it to end.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (::bind(fd_, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        if (errno != EADDRINUSE || std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the fake gateway cannot bind " << address.toStdString() << ": " << errno;
            break;
        }
        ::poll(nullptr, 0, 20);
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) ADD_FAILURE() << "no pipe";
    // Started last, because run() uses the socket and the pipe from its first step.
    thread_ = std::thread([this] { run(); });
}

UdpGateway::~UdpGateway() {
    const char stop = 1;
    // run() does not read this byte, so the pipe stays readable and ends either of its two waits.
    // The descriptors are closed only after the join, as the thread uses them until then.
    [[maybe_unused]] const ssize_t n = ::write(wake_[1], &stop, 1);
    thread_.join();
    ::close(fd_);
    ::close(wake_[0]);
    ::close(wake_[1]);
}

void UdpGateway::sendCounted(const void* to, unsigned toLength, const TBytes& bytes) {
    // Counted before it leaves, so that the engine's side can never be seen ahead of it.
    if (traffic_) traffic_->add(&Traffic::gatewaySent);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, static_cast<const sockaddr*>(to), socklen_t(toLength));
}

// Goes past the segment, so it works in any state. With a Traffic the receiver must count its
// arrivals, or waitQuiet() runs to its bound.
void UdpGateway::sendTo(const QString& address, uint16_t port, const TBytes& bytes) {
    const sockaddr_in to = addressOf(address, port);
    sendCounted(&to, sizeof to, bytes);
}

// True means the module was listening, even if no request has come yet and there is nobody to send
// to. The segment's lock is taken before peerMutex_; run() lets go of peerMutex_ before it calls
// the segment, and that must stay so.
bool UdpGateway::push(const TBytes& telegram) {
    return segment_.whileListening([&] {
        std::lock_guard lock(peerMutex_);
        if (!peer_) return;
        sendCounted(peer_->data(), unsigned(peer_->size()), telegram);
    });
}

void UdpGateway::deliverDue() {
    if (!clock_) return;
    std::lock_guard lock(dueMutex_);
    // The signed difference survives the wrap of the 32-bit clock: due at 5 with the clock at
    // 0xFFFFFFFE gives -7, not yet due. Only the front is looked at, so an entry waits for those
    // queued before it.
    while (!due_.empty() && int32_t(clock_->load() - std::get<0>(due_.front())) >= 0) {
        const auto& [at, to, bytes] = due_.front();
        sendCounted(to.data(), unsigned(to.size()), bytes);
        due_.pop_front();
    }
}

void UdpGateway::run() {
    std::vector<uint8_t> buffer(plat::UdpEndpoint::Max_Datagram);
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        fds[0].revents = fds[1].revents = 0;
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Looked at before the socket, so the end of the test wins over requests still waiting.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        {
            std::lock_guard lock(peerMutex_);
            const auto* p = reinterpret_cast<const uint8_t*>(&from);
            // The last sender becomes the target of push(), kept as the raw bytes of its socket
            // address.
            peer_ = std::vector<uint8_t>(p, p + len);
        }
        uint32_t late = 0;
        const std::vector<TBytes> out = segment_.burst(TBytes(buffer.begin(), buffer.begin() + n), &late);
        if (late > 0 && clock_) {
            // Late on the test's clock: sent when the clock passes its time.
            std::lock_guard lock(dueMutex_);
            const auto* f = reinterpret_cast<const uint8_t*>(&from);
            for (const TBytes& a : out) due_.emplace_back(clock_->load() + late, std::vector<uint8_t>(f, f + len), a);
        } else {
            // Without a clock the delay holds up this thread, and further requests wait in the
            // socket meanwhile.
            if (late > 0 && !out.empty()) {
                // Late in real time: the wait is cut short by the end of the test.
                pollfd w{wake_[0], POLLIN, 0};
                if (::poll(&w, 1, int(late)) > 0) return;
            }
            for (const TBytes& a : out) sendCounted(&from, len, a);
        }
        // Counted only after the answers are counted as sent; the other way round the counts could
        // agree for a moment with an answer still to come. Answers queued for later are not
        // counted yet, so the clock can move on to their time.
        if (traffic_) traffic_->add(&Traffic::gatewayTaken);
    }
}

// ---------------------------------------------------------------------------------------------

void FakeLine::open(uint16_t, DatagramHandler h) {
    handler = std::move(h);
    open_ = true;
}

void FakeLine::send(const QString& host, uint16_t port, std::span<const uint8_t> bytes) {
    // Thrown before the count and the segment, so a failed send leaves no trace in either.
    if (failSends) throw plat::SocketError(QStringLiteral("UDP send failed: test"));
    ++sends;
    const plat::UdpSender gateway{plat::ipv4Of(host).value_or(0), port};
    {
        std::lock_guard lock(gatewayMutex_);
        gateway_ = gateway;
    }
    const TBytes q(bytes.begin(), bytes.end());
    uint32_t late = 0;
    for (const TBytes& a : segment.burst(q, &late)) {
        // With no delay the handler runs inside send(), so the caller has its answers before
        // send() returns. gatewayMutex_ is already free by then, so the handler may ask for
        // gatewayAddress().
        if (late == 0) handler(a, gateway);
        else due.emplace_back(time.now + late, a);
    }
}

plat::UdpSender FakeLine::gatewayAddress() {
    std::lock_guard lock(gatewayMutex_);
    return gateway_;
}

void FakeLine::deliver() {
    const plat::UdpSender gateway = gatewayAddress();
    // Compared as a signed difference, as in deliverDue(), so a wrap of the virtual clock does no
    // harm.
    while (!due.empty() && int32_t(time.now - due.front().first) >= 0) {
        handler(due.front().second, gateway);
        due.pop_front();
    }
}

bool FakeLine::push(const TBytes& telegram) {
    const plat::UdpSender gateway = gatewayAddress();
    // The handler runs here under the segment's lock, unlike in send(), where burst() has already
    // released it.
    return segment.whileListening([&] { handler(telegram, gateway); });
}

}  // namespace fake
