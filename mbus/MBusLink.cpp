/*
 * Carries bytes to the gateway and sorts what comes back between two threads: the endpoint's
 * receive callback fills a bounded queue under mutex_, and the scan's thread empties it. A send
 * first drains that queue and then stamps the time its wait is measured from, so what Next_Answer
 * pops afterwards arrived after the drain. While listening is on, datagrams skip the queue and
 * reach the telegram handler on the callback's thread. Handlers are copied under the lock and
 * called outside it.
 */
#include "mbus/MBusLink.h"

#include <algorithm>
#include <chrono>

namespace mbus {

bool TAnswerQueue::Push(std::span<const uint8_t> datagram) {
    if (datagram.size() > Datagram_Size) return false;
    // When full with head_ at 0, head_ moves to 1 and count_ to 255, so the write index (1 + 255)
    // % 256 is 0, the slot just given up.
    if (count_ == Capacity) {
        head_ = (head_ + 1) % Capacity;
        --count_;
        ++overflowed_;
    }
    slots_[(head_ + count_) % Capacity].assign(datagram.begin(), datagram.end());
    ++count_;
    return true;
}

bool TAnswerQueue::Pop(TBytes& out) {
    if (count_ == 0) return false;
    const TBytes& slot = slots_[head_];
    out.assign(slot.begin(), slot.end());
    head_ = (head_ + 1) % Capacity;
    --count_;
    return true;
}

bool Is_Wireless_Telegram(std::span<const uint8_t> d, TRadioModule module) {
    if (d.empty()) return false;
    // An L field of 44 asks for 47 bytes from the Telit and 45 from the Radiocrafts.
    const size_t expected = size_t(d[0]) + (module == TRadioModule::rmTelit ? 3 : 1);
    return d.size() == expected;
}

TMBusLink::TMBusLink(std::unique_ptr<plat::UdpEndpoint> endpoint, TickSource ticks)
    : endpoint_(std::move(endpoint)), ticks_(std::move(ticks)) {
    if (!ticks_) {
        // A steady clock keeps the waits right when the system time is changed; cut to 32 bits, it
        // wraps after about 49.7 days.
        ticks_ = [] {
            using namespace std::chrono;
            return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
        };
    }
}

TMBusLink::~TMBusLink() {
    // The receive callback holds this, so it has to be stopped before the members go.
    Close();
}

void TMBusLink::Open(uint16_t localPort) {
    endpoint_->open(localPort,
                    [this](std::span<const uint8_t> d, const plat::UdpSender& from) { On_UDP_Read(d, from); });
}

void TMBusLink::Close() {
    // Closed before the lock is taken: On_UDP_Read needs mutex_, so joining the listener with it
    // held could block for good.
    if (endpoint_) endpoint_->close();
    // The listener is joined: nothing arrives any more.
    std::lock_guard lock(mutex_);
    TBytes forgotten;
    while (queue_.Pop(forgotten)) {
    }
}

bool TMBusLink::Is_Open() const {
    return endpoint_->isOpen();
}

uint16_t TMBusLink::Local_Port() const {
    return endpoint_->localPort();
}

void TMBusLink::Set_IP_Address(const QString& address) {
    // Resolved outside the lock, so a slow name lookup does not hold up the listener.
    const auto resolved = plat::ipv4Of(address);
    std::lock_guard lock(mutex_);
    ipAddress_ = address;
    gateway_ = resolved;
}

QString TMBusLink::IP_Address() const {
    std::lock_guard lock(mutex_);
    return ipAddress_;
}

void TMBusLink::Send_Command(std::string_view text, uint16_t port) {
    Send_Command(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()), port);
}

void TMBusLink::Send_Command(std::span<const uint8_t> bytes, uint16_t port) {
    // Settling has to come before the send; after it, a quick answer would be drained as stale.
    // The stamp comes last, so the wait does not include the time spent sending.
    Settle();
    endpoint_->send(IP_Address(), port, bytes);
    sent();
}

void TMBusLink::Mark_Sent() {
    Settle();
    sent();
}

void TMBusLink::sent() {
    Start_Send_ = ticks_();
}

bool TMBusLink::Check_TimeOut() const {
    // The qualifier is needed because the member's name hides the free function.
    return mbus::Check_TimeOut(ticks_(), Start_Send_, TimeOut_Calc);
}

void TMBusLink::routeOrDrop(const TBytes& d, std::optional<TRadioModule> module, const TelegramHandler& handler) {
    if (module && handler && Is_Wireless_Telegram(d, *module)) handler(d, *module);
    else ++stale_;
}

template <typename Done>
void TMBusLink::drainQueue(Done done) {
    // One datagram at a time, the handler outside the lock: the listener keeps queueing meanwhile,
    // and what it queues is handled in its turn.
    TBytes d;
    for (;;) {
        std::optional<TRadioModule> module;
        TelegramHandler handler;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.Pop(d)) {
                done();
                return;
            }
            module = routeModule_;
            if (module) handler = telegramHandler_;
        }
        routeOrDrop(d, module, handler);
    }
}

void TMBusLink::Settle() {
    drainQueue([] {});
}

void TMBusLink::On_UDP_Read(std::span<const uint8_t> datagram, const plat::UdpSender& sender) {
    std::optional<TRadioModule> module;
    TelegramHandler handler;
    {
        std::lock_guard lock(mutex_);
        // The socket hears every host on the network; another gateway or program is no answer.
        if (!gateway_ || sender.ipv4 != *gateway_) {
            ++stale_;
            return;
        }
        if (!listening_) {
            if (!queue_.Push(datagram)) ++dropped_;
            return;
        }
        if (datagram.size() > TAnswerQueue::Datagram_Size) {
            ++dropped_;
            return;
        }
        module = routeModule_;
        handler = telegramHandler_;
        // Counted before the lock is released, so Set_Listening(false) cannot find zero while this
        // datagram is on its way to the handler.
        ++handling_;
    }
    struct Done {
        TMBusLink& link;
        // A destructor lowers the count even when the handler throws; otherwise
        // Set_Listening(false) would wait forever.
        ~Done() {
            {
                std::lock_guard lock(link.mutex_);
                --link.handling_;
            }
            link.handled_.notify_all();
        }
    } done{*this};
    if (module && handler && Is_Wireless_Telegram(datagram, *module)) handler(datagram, *module);
    else ++stale_;
}

std::optional<TBytes> TMBusLink::Next_Answer(const StaleTest& stale) {
    TBytes d;
    for (;;) {
        std::optional<TRadioModule> module;
        TelegramHandler handler;
        {
            std::lock_guard lock(mutex_);
            if (!queue_.Pop(d)) return std::nullopt;
            module = routeModule_;
            if (module) handler = telegramHandler_;
        }
        // A telegram among the module's answers was heard all the same: it is decoded, never
        // taken for the answer.
        if (module && Is_Wireless_Telegram(d, *module)) {
            routeOrDrop(d, module, handler);
            continue;
        }
        if (stale && stale(d)) {
            ++stale_;
            continue;
        }
        return d;
    }
}

size_t TMBusLink::Queued() const {
    std::lock_guard lock(mutex_);
    return queue_.Size();
}

uint64_t TMBusLink::Overflowed_Datagrams() const {
    std::lock_guard lock(mutex_);
    return queue_.Overflowed();
}

void TMBusLink::Set_Telegram_Route(std::optional<TRadioModule> module, TelegramHandler handler) {
    std::lock_guard lock(mutex_);
    routeModule_ = module;
    telegramHandler_ = std::move(handler);
}

void TMBusLink::Set_Listening(bool on) {
    if (!on) {
        std::unique_lock lock(mutex_);
        listening_ = false;
        // The wait releases mutex_, which the listener needs to lower handling_. A handler running
        // on the listener thread must not call this, as its own count would keep the wait from
        // ending.
        handled_.wait(lock, [this] { return handling_ == 0; });
        return;
    }
    // What was queued before is handled first; the switch is made with the queue found empty
    // under the lock, so no datagram overtakes another.
    drainQueue([this] { listening_ = true; });
}

void TMBusLink::Set_Wireless_Receive(std::optional<TRadioModule> module, TelegramHandler handler) {
    // The route is set first so that the drain in Set_Listening hands queued telegrams to the new
    // handler.
    Set_Telegram_Route(module, std::move(handler));
    Set_Listening(module.has_value());
}

}  // namespace mbus
