/*
 * Runs a serial port: opens the line, applies its settings, reads and writes it, and brings its
 * events to handlers on the user-interface thread. TCustomComm owns the line, while a
 * TCommEventThread waits on it and hands each event mask to SignalCommEvent. That queues a Deliver
 * call, which runs the handlers through DispatchCommEvents. The two threads share a Gate, whose
 * opening number tells whether a queued call still belongs to the open port. Property setters
 * either refuse a change while the port is open or apply it at once and restore the old value on
 * failure.
 */
#include "mbus/CommInt.h"

#include "platform/Guard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <cerrno>

namespace mbus {

// The number is filled into the suffix alone, so a percent sign in the message is left as it is.
ECommError::ECommError(const QString& message, int errorCode)
    : plat::Error(message + QStringLiteral(" (Error: %1) ").arg(errorCode)), FErrorCode(errorCode) {}

void RaiseCommError(const QString& message, int errorCode) {
    throw ECommError(message, errorCode);
}

namespace {

const QString Msg_Already_Open = QStringLiteral("Port already assigned (open)");
const QString Msg_Not_Open = QStringLiteral("Port not open, unable to complete operation");

// Indexed by TBaudrate, so the order must follow the enumerators; the assertion below checks only
// the number of entries.
constexpr uint32_t Baud_Values[] = {110,   300,   600,   1200,   2400,   4800,   9600,   14400,   19200,
                                    38400, 56000, 57600, 115200, 128000, 256000, 1500000, 3000000};
static_assert(std::size(Baud_Values) == br3000000 + 1);

// Indexed by TCommEventType, in the enumerators' order; EventMaskOf walks both together.
constexpr uint32_t Event_Masks[] = {plat::EV_BREAK, plat::EV_CTS,    plat::EV_DSR,
                                    plat::EV_ERR,   plat::EV_RING,   plat::EV_RLSD,
                                    plat::EV_RXCHAR, plat::EV_RXFLAG, plat::EV_TXEMPTY};
static_assert(std::size(Event_Masks) == evTxEmpty + 1);

// Indexed by the TParity value in ApplyLineSettings. A new enumerator needs its entry here, and
// likewise in Stop_Bits for TStopbits.
constexpr plat::SerialParity Parities[] = {plat::SerialParity::None, plat::SerialParity::Odd,
                                           plat::SerialParity::Even, plat::SerialParity::Mark,
                                           plat::SerialParity::Space};
constexpr plat::SerialStopBits Stop_Bits[] = {plat::SerialStopBits::One, plat::SerialStopBits::OnePointFive,
                                              plat::SerialStopBits::Two};

// Each option and the flag it sets in the line settings.
constexpr bool plat::SerialLineSettings::*Option_Flags[] = {
    &plat::SerialLineSettings::ParityCheck, &plat::SerialLineSettings::DsrSensitivity,
    &plat::SerialLineSettings::TxContinueOnXoff, &plat::SerialLineSettings::ErrorCharReplace,
    &plat::SerialLineSettings::NullStrip};
static_assert(std::size(Option_Flags) == coNullStrip + 1);

}  // namespace

uint32_t BaudRateValue(TBaudrate rate) {
    return Baud_Values[rate];
}

uint32_t EventMaskOf(TCommEventTypes events) {
    uint32_t mask = 0;
    for (int e = evBreak; e <= evTxEmpty; ++e)
        if (events.Contains(TCommEventType(e))) mask |= Event_Masks[e];
    return mask;
}

// ---------------------------------------------------------------------------------------------

void TCommEventChars::Set(uint8_t TCommEventChars::*field, uint8_t value) {
    // An unchanged value returns early, so the line is not set up again for nothing.
    if (this->*field == value) return;
    const uint8_t old = this->*field;
    this->*field = value;
    // Without an owner the value is simply stored. With one, Reapply puts the old character back
    // if the line refuses the new one, and the exception reaches the caller.
    if (FOwner) FOwner->Reapply([&] { this->*field = old; });
}

void TCommEventChars::Assign(const TCommEventChars& source) {
    if (&source == this) return;
    // Kept for the comparison and for the undo. All five characters are stored first and applied
    // once, so the line never gets a mix of old and new ones.
    const TCommEventChars old = *this;
    FXonChar = source.FXonChar;
    FXoffChar = source.FXoffChar;
    FErrorChar = source.FErrorChar;
    FEofChar = source.FEofChar;
    FEvtChar = source.FEvtChar;
    if (FXonChar == old.FXonChar && FXoffChar == old.FXoffChar && FErrorChar == old.FErrorChar &&
        FEofChar == old.FEofChar && FEvtChar == old.FEvtChar)
        return;
    if (FOwner)
        FOwner->Reapply([&] {
            FXonChar = old.FXonChar;
            FXoffChar = old.FXoffChar;
            FErrorChar = old.FErrorChar;
            FEofChar = old.FEofChar;
            FEvtChar = old.FEvtChar;
        });
}

// ---------------------------------------------------------------------------------------------

TCommEventThread::TCommEventThread(plat::SerialLine* handle, uint32_t eventMask, TCommEvent onSignal)
    : FHandle(handle), FEventMask(eventMask), FOnSignal(std::move(onSignal)) {
    // Started in the constructor's body, when every member is initialised, because Execute uses
    // them right away.
    FThread = std::thread([this] { Execute(); });
}

TCommEventThread::~TCommEventThread() {
    Stop();
}

void TCommEventThread::Stop() {
    // Makes a second call harmless: after the join the thread is no longer joinable, so the
    // destructor may follow an explicit Stop.
    if (!FThread.joinable()) return;
    // The flag is set before the event, so that the woken thread finds it set and leaves its loop.
    // The join then waits for Execute to end, so Stop must not be called from the event thread
    // itself.
    FTerminated = true;
    FEvent.SetEvent();
    FThread.join();
}

void TCommEventThread::Execute() {
    while (!FTerminated) {
        uint32_t status = 0;
        const int error = FHandle->waitEvent(FEventMask, FEvent.Handle(), status);
        // The wake-up may come from Stop instead of the line, so the flag is tested before error
        // and status are looked at.
        if (FTerminated) break;
        if (error != 0) {
            // The line cannot be watched any more: nothing further to report until Close.
            FEvent.WaitFor(INFINITE);
            break;
        }
        // Runs on the event thread. An empty mask is dropped here, which SignalCommEvent counts on
        // when it takes a nonzero `pending` as the sign of a waiting call.
        if (status != 0 && FOnSignal) FOnSignal(this, status);
    }
    // Drops what is left in both queues. It uses the line, so the line must outlive this thread;
    // Close therefore stops the thread before it destroys the handle.
    FHandle->purge(true, true);
}

// ---------------------------------------------------------------------------------------------

// The hand-over of line events to the user-interface thread. The event thread adds its masks to
// `pending` and posts one call while none is waiting, so it never blocks on the user-interface
// thread and a busy user-interface thread gets the events merged. A post carries the number of
// the opening it belongs to; Close clears the number, so a post from before Close finds nothing.
struct TCustomComm::Gate {
    TCustomComm* comm = nullptr;    // null once the component is gone
    // Recursive, because a handler running under it may call Close or destroy the component, which
    // lock it again on the same thread.
    std::recursive_mutex dispatch;  // held while handlers run; Close waits for it
    // Guards `pending` and the changes of the two generation numbers; held only briefly, so the
    // event thread hardly waits.
    std::mutex pendingMutex;
    std::atomic<uint64_t> openGeneration{0};  // 0 while closed
    // Only counts up, so a reopened port never gets the number of an earlier opening.
    uint64_t lastGeneration = 0;
    // Event bits not yet delivered; nonzero means a call is already queued.
    uint32_t pending = 0;
};

void TCustomComm::Deliver(const std::shared_ptr<Gate>& gate, uint64_t generation) {
    // Held until the handlers return, so that Close or the destructor on another thread waits for
    // them. Where both of the gate's mutexes are needed, this one is taken first.
    std::lock_guard dispatchLock(gate->dispatch);
    uint32_t status;
    {
        std::lock_guard lock(gate->pendingMutex);
        if (!gate->comm || gate->openGeneration != generation) return;
        // Taken and cleared under the lock, which is released before the handlers run. Events
        // arriving meanwhile find `pending` empty and queue a new call.
        status = gate->pending;
        gate->pending = 0;
    }
    if (status != 0) plat::guarded([&] { gate->comm->DispatchCommEvents(gate->comm, status); });
}

void TCustomComm::SignalCommEvent(const std::shared_ptr<Gate>& gate, uint64_t generation, uint32_t status) {
    {
        std::lock_guard lock(gate->pendingMutex);
        if (gate->openGeneration != generation) return;
        // If EV_RXCHAR has queued a call and EV_CTS follows before it runs, the second mask is
        // only added, and the one call delivers both.
        const bool posted = gate->pending != 0;
        gate->pending |= status;
        if (posted) return;
    }
    QCoreApplication* ui = QCoreApplication::instance();
    if (!ui) return;
    QMetaObject::invokeMethod(
        ui,
        [weak = std::weak_ptr<Gate>(gate), generation] {
            // The weak pointer keeps a queued call from holding the gate of a component that is
            // gone; once locked, it keeps the gate alive until Deliver returns, even if a handler
            // frees the component.
            if (const auto gate = weak.lock()) Deliver(gate, generation);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------------------------------------

TCustomComm::TCustomComm(QObject* owner) : QObject(owner), FGate(std::make_shared<Gate>()) {
    FGate->comm = this;
}

TCustomComm::~TCustomComm() {
    // After Close no event thread is left. Clearing `comm` under both mutexes then makes calls
    // still in the queue return without touching the component.
    Close();
    std::lock_guard dispatchLock(FGate->dispatch);
    std::lock_guard lock(FGate->pendingMutex);
    FGate->comm = nullptr;
}

void TCustomComm::Open() {
    // Checked outside the try block, so that refusing a second Open does not close the port
    // already in use.
    if (Enabled()) RaiseCommError(Msg_Already_Open, -1);
    try {
        OpenDevice();
        // Clears a signal left over from before, which would make the first writes give up.
        FIOEvent.ResetEvent();
        uint64_t generation;
        {
            std::lock_guard lock(FGate->pendingMutex);
            // The new number is in place before the event thread starts, because SignalCommEvent
            // drops events whose number is not the current one.
            generation = ++FGate->lastGeneration;
            FGate->openGeneration = generation;
            FGate->pending = 0;
        }
        FEventThread = std::make_unique<TCommEventThread>(
            FHandle.get(), EventMaskOf(FMonitorEvents),
            [gate = FGate, generation](TCommEventThread*, uint32_t status) {
                SignalCommEvent(gate, generation, status);
            });
        ApplyTimeouts();
        ApplyLineSettings();
        if (const int error = FHandle->setupBuffers(FReadBufSize, FWriteBufSize))
            RaiseCommError(QStringLiteral("Error initializing Read/Write Buffers"), error);
    } catch (...) {
        // No half-open port: whatever was opened is closed again.
        Close();
        throw;
    }
}

void TCustomComm::OpenDevice() {
    int error = 0;
    std::unique_ptr<plat::SerialLine> line = plat::openSerialLine(FDeviceName, error);
    // EBUSY gets its own message because the user can act on it by closing the other program.
    if (!line && error == EBUSY)
        RaiseCommError(QStringLiteral("Error accessing specified device: the port is in use by another program"),
                       error);
    if (!line) RaiseCommError(QStringLiteral("Error accessing specified device"), error);
    // The line stays in a local variable until it has passed this test, so FHandle never holds a
    // device that was turned down.
    if (!line->isCharacterDevice()) {
        line.reset();
        RaiseCommError(QStringLiteral("Invalid device handle, access denied"), -1);
    }
    FHandle = std::move(line);
}

void TCustomComm::Close() {
    // Nothing to do when already closed, so Open's error path and the destructor can call this in
    // any state.
    if (!FHandle && !FEventThread) return;
    {
        // Waits for handlers running on the user-interface thread; then nothing more is delivered.
        std::lock_guard dispatchLock(FGate->dispatch);
        std::lock_guard lock(FGate->pendingMutex);
        // Zero matches no opening, so queued calls and late signals are dropped from here on.
        FGate->openGeneration = 0;
        FGate->pending = 0;
    }
    // Both mutexes are released by now: the event thread may be waiting for pendingMutex in
    // SignalCommEvent, and joining it while holding that would never end.
    StopEventThread();
    // Must come before the lock below, because Write holds FCriticalSection while it waits.
    FIOEvent.SetEvent();  // a write waiting for room on another thread gives up
    {
        std::lock_guard lock(FCriticalSection);
        CloseDevice();
    }
    // The signal has done its work once the section was obtained.
    FIOEvent.ResetEvent();
}

void TCustomComm::StopEventThread() {
    if (!FEventThread) return;
    FEventThread->Stop();
    FEventThread.reset();
}

void TCustomComm::CloseDevice() {
    FHandle.reset();
}

int TCustomComm::Write(const void* buffer, int count) {
    // Held for the whole write, so other users of the line wait until it finishes, times out or is
    // ended by Close.
    std::lock_guard lock(FCriticalSection);
    const QString message = QStringLiteral("Write error");
    if (!FHandle) RaiseCommError(message, EBADF);
    if (count < 0 || (count > 0 && !buffer)) RaiseCommError(message, EINVAL);
    size_t written = 0;
    bool timedOut = false;
    if (const int error = FHandle->write(buffer, size_t(count), FWriteTimeout, FIOEvent.Handle(), written, timedOut))
        RaiseCommError(message, error);
    // A timeout gives -1 and not an exception, whatever part had gone out; errors of the line are
    // raised.
    return timedOut ? -1 : int(written);
}

int TCustomComm::Read(void* buffer, int count) {
    std::lock_guard lock(FCriticalSection);
    const QString message = QStringLiteral("Read error");
    if (!FHandle) RaiseCommError(message, EBADF);
    if (count < 0 || (count > 0 && !buffer)) RaiseCommError(message, EINVAL);
    size_t got = 0;
    if (const int error = FHandle->read(buffer, size_t(count), got)) RaiseCommError(message, error);
    // May be fewer than count, so callers must use the result and not the size they asked for.
    return int(got);
}

// The queue counts leave the line's error flags alone, so the next event still reports them.
int TCustomComm::InQueCount() {
    std::lock_guard lock(FCriticalSection);
    int count = 0;
    // -1 stands for a closed port or a failed query, which keeps it apart from an empty queue.
    if (!FHandle || FHandle->inQueue(count) != 0) return -1;
    return count;
}

int TCustomComm::OutQueCount() {
    std::lock_guard lock(FCriticalSection);
    int count = 0;
    if (!FHandle || FHandle->outQueue(count) != 0) return -1;
    return count;
}

void TCustomComm::PurgeIn() {
    std::lock_guard lock(FCriticalSection);
    if (FHandle) FHandle->purge(true, false);
}

void TCustomComm::PurgeOut() {
    std::lock_guard lock(FCriticalSection);
    if (FHandle) FHandle->purge(false, true);
}

void TCustomComm::ApplyEscapeFunction(plat::SerialEscape function) {
    std::lock_guard lock(FCriticalSection);
    if (!FHandle) RaiseCommError(Msg_Not_Open, -1);
    if (const int error = FHandle->escape(function))
        RaiseCommError(QStringLiteral("EscapeCommFunction failure"), error);
}

void TCustomComm::SetDTRState(bool state) {
    ApplyEscapeFunction(state ? plat::SerialEscape::SetDtr : plat::SerialEscape::ClrDtr);
}

void TCustomComm::SetRTSState(bool state) {
    ApplyEscapeFunction(state ? plat::SerialEscape::SetRts : plat::SerialEscape::ClrRts);
}

void TCustomComm::SetBREAKState(bool state) {
    // Keeps the line from being closed between the two calls. ApplyEscapeFunction takes the
    // section again on the same thread, so it has to be re-entrant. A closed port raises there,
    // before FHandle is used.
    std::lock_guard lock(FCriticalSection);
    ApplyEscapeFunction(state ? plat::SerialEscape::SetBreak : plat::SerialEscape::ClrBreak);
    FHandle->purge(true, true);
}

void TCustomComm::SetXONState(bool state) {
    ApplyEscapeFunction(state ? plat::SerialEscape::SetXon : plat::SerialEscape::SetXoff);
}

namespace {

// Takes the owning pointer by reference, so that it is tested only under the lock and Close cannot
// destroy the line in between. A closed port or a failed query reads as false, the same as a line
// that is off.
bool modemLine(std::unique_ptr<plat::SerialLine>& handle, TCriticalSection& section, uint32_t line) {
    std::lock_guard lock(section);
    uint32_t lines = 0;
    return handle && handle->modemStatus(lines) == 0 && (lines & line);
}

// Like modemLine, but picks one flag out of the queue status through a member pointer.
bool holdFlag(std::unique_ptr<plat::SerialLine>& handle, TCriticalSection& section,
              bool plat::SerialQueueStatus::*flag) {
    std::lock_guard lock(section);
    uint32_t errors = 0;
    plat::SerialQueueStatus status;
    return handle && handle->clearErrors(errors, status) == 0 && status.*flag;
}

}  // namespace

bool TCustomComm::CTS() { return modemLine(FHandle, FCriticalSection, plat::MS_CTS_ON); }
bool TCustomComm::DSR() { return modemLine(FHandle, FCriticalSection, plat::MS_DSR_ON); }
bool TCustomComm::RING() { return modemLine(FHandle, FCriticalSection, plat::MS_RING_ON); }
bool TCustomComm::RLSD() { return modemLine(FHandle, FCriticalSection, plat::MS_RLSD_ON); }
bool TCustomComm::CtsHold() { return holdFlag(FHandle, FCriticalSection, &plat::SerialQueueStatus::CtsHold); }
bool TCustomComm::DsrHold() { return holdFlag(FHandle, FCriticalSection, &plat::SerialQueueStatus::DsrHold); }
bool TCustomComm::RlsdHold() { return holdFlag(FHandle, FCriticalSection, &plat::SerialQueueStatus::RlsdHold); }
bool TCustomComm::XoffHold() { return holdFlag(FHandle, FCriticalSection, &plat::SerialQueueStatus::XoffHold); }
bool TCustomComm::XOffSent() { return holdFlag(FHandle, FCriticalSection, &plat::SerialQueueStatus::XoffSent); }

// ---------------------------------------------------------------------------------------------

void TCustomComm::ApplyTimeouts() {
    std::lock_guard lock(FCriticalSection);
    if (!FHandle) return;
    if (const int error = FHandle->setImmediateReads())
        RaiseCommError(QStringLiteral("Error updating CommTimeouts"), error);
}

void TCustomComm::ApplyLineSettings() {
    std::lock_guard lock(FCriticalSection);
    if (!FHandle) return;
    const QString message = QStringLiteral("Error updating DataControlBlock");
    plat::SerialLineSettings dcb;
    // Starts from what the line reports, so fields not set below keep their values.
    if (const int error = FHandle->getSettings(dcb)) RaiseCommError(message, error);
    dcb.BaudRate = BaudRateValue(FBaudRate);
    dcb.Parity = Parities[FParity];
    dcb.StopBits = Stop_Bits[FStopbits];
    // Enumerator value 0 means 4 data bits, and value 4 means 8.
    dcb.ByteSize = 4 + int(FDatabits);
    dcb.XonChar = FEventChars.XonChar();
    dcb.XoffChar = FEventChars.XoffChar();
    dcb.ErrorChar = FEventChars.ErrorChar();
    dcb.EofChar = FEventChars.EofChar();
    dcb.EvtChar = FEventChars.EvtChar();
    // Both limits are a quarter of the read buffer: 4096 bytes give 1024.
    dcb.XonLim = dcb.XoffLim = FReadBufSize / 4;
    // Must come before the options, because fcNone clears all option flags and the loop below then
    // sets them from FOptions.
    ApplyFlowControl(dcb);
    for (int o = coParityCheck; o <= coNullStrip; ++o) dcb.*Option_Flags[o] = FOptions.Contains(TCommOption(o));
    if (const int error = FHandle->setSettings(dcb)) RaiseCommError(message, error);
    // Remembered only once the line has accepted it, so FDCB never holds refused settings.
    FDCB = dcb;
}

// The adding choices start from what the line reports, so an earlier choice stays until fcNone.
void TCustomComm::ApplyFlowControl(plat::SerialLineSettings& dcb) const {
    // Going from fcCTS to fcSoftware, for example, leaves RtsCtsFlow on if the line reports it,
    // and fcDefault changes no flow flag.
    switch (FFlowControl) {
        case fcNone:
            dcb.RtsCtsFlow = dcb.DtrDsrFlow = dcb.OutX = dcb.InX = false;
            for (bool plat::SerialLineSettings::*flag : Option_Flags) dcb.*flag = false;
            break;
        case fcCTS: dcb.RtsCtsFlow = true; break;
        case fcDTR: dcb.DtrDsrFlow = true; break;
        case fcSoftware: dcb.OutX = dcb.InX = true; break;
        case fcDefault: break;
    }
}

void TCustomComm::Reapply(const std::function<void()>& undo) {
    // On a closed port the new value just stays in its field and is used by the next Open.
    if (!Enabled()) return;
    try {
        ApplyLineSettings();
    } catch (...) {
        // The line keeps what it had, and so does the property.
        undo();
        try {
            // A failure here is swallowed so that the first one, which explains the refused
            // change, is what the caller gets: the throw below rethrows the outer exception.
            ApplyLineSettings();
        } catch (...) {
        }
        throw;
    }
}

template <typename T>
void TCustomComm::SetOpenRefused(T& field, const T& value) {
    // Compared before the port is checked, so setting the value it already has is accepted on an
    // open port too.
    if (field == value) return;
    if (Enabled()) RaiseCommError(Msg_Already_Open, -1);
    field = value;
}

template <typename T>
void TCustomComm::SetReapplied(T& field, const T& value) {
    if (field == value) return;
    const T old = field;
    field = value;
    // The undo refers to the local `old`, which works because Reapply calls it before returning,
    // if at all.
    Reapply([&] { field = old; });
}

void TCustomComm::SetDeviceName(const QString& value) { SetOpenRefused(FDeviceName, value); }
void TCustomComm::SetReadBufSize(int value) { SetOpenRefused(FReadBufSize, value); }
void TCustomComm::SetWriteBufSize(int value) { SetOpenRefused(FWriteBufSize, value); }
void TCustomComm::SetMonitorEvents(TCommEventTypes value) { SetOpenRefused(FMonitorEvents, value); }
void TCustomComm::SetBaudRate(TBaudrate value) { SetReapplied(FBaudRate, value); }
void TCustomComm::SetParity(TParity value) { SetReapplied(FParity, value); }
void TCustomComm::SetStopbits(TStopbits value) { SetReapplied(FStopbits, value); }
void TCustomComm::SetDatabits(TDatabits value) { SetReapplied(FDatabits, value); }
void TCustomComm::SetOptions(TCommOptions value) { SetReapplied(FOptions, value); }
void TCustomComm::SetFlowControl(TFlowControl value) { SetReapplied(FFlowControl, value); }

// ---------------------------------------------------------------------------------------------

void TCustomComm::DispatchCommEvents(QObject* sender, uint32_t status) {
    if (!FHandle) return;
    // A handler may close (or free) the component: no handler runs after that.
    const std::shared_ptr<Gate> gate = FGate;
    const uint64_t generation = gate->openGeneration;
    // Reads only the local copies, not the component. A handler that closes and reopens the port
    // also ends the round, since the number has changed.
    const auto stillOpen = [&] { return generation != 0 && gate->openGeneration == generation && gate->comm; };
    uint32_t errors = 0;
    plat::SerialQueueStatus comstat;
    {
        std::lock_guard lock(FCriticalSection);
        // Reads errors and queue counts once, before any handler runs. If that fails, the count of
        // waiting bytes is asked for alone, so that received data can still be reported.
        if (FHandle->clearErrors(errors, comstat) != 0) FHandle->inQueue(comstat.InQue);
    }
    struct Step {
        uint32_t event;
        TNotifyEvent TCustomComm::*notify;  // null: OnError or OnRxChar
    };
    // Fixes the order of the handlers when merged events arrive together: with EV_RXCHAR and
    // EV_BREAK both set, OnBreak runs first.
    static constexpr Step Order[] = {
        {plat::EV_BREAK, &TCustomComm::OnBreak}, {plat::EV_CTS, &TCustomComm::OnCts},
        {plat::EV_DSR, &TCustomComm::OnDsr},     {plat::EV_ERR, nullptr},
        {plat::EV_RING, &TCustomComm::OnRing},   {plat::EV_RLSD, &TCustomComm::OnRlsd},
        {plat::EV_RXCHAR, nullptr},              {plat::EV_RXFLAG, &TCustomComm::OnRxFlag},
        {plat::EV_TXEMPTY, &TCustomComm::OnTxEmpty},
    };
    for (const Step& step : Order) {
        // The check is repeated before each step, so no member is touched after a handler has
        // closed or freed the component.
        if (!(status & step.event) || !stillOpen()) continue;
        if (step.notify) {
            if (this->*step.notify) (this->*step.notify)(this);
        } else if (step.event == plat::EV_ERR) {
            // Gets the error flags read above, which cover all errors merged into this round.
            if (OnError) OnError(this, int(errors));
        } else if (OnRxChar && comstat.InQue > 0) {
            OnRxChar(this, comstat.InQue);
        }
    }
    Q_UNUSED(sender);
}

}  // namespace mbus
