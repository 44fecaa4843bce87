#include "serial/SerialPortChannel.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "serial/PortName.h"
#include "serial/SerialDevice.h"

namespace korv {
namespace {

constexpr std::chrono::milliseconds kWriteTimeoutBase{1000};
constexpr std::chrono::milliseconds kWriteTimeoutPerByte{100};
// The longest a drain waits: the output queue of a USB adapter holds a few
// kilobytes, under a second at the line's rate.
constexpr std::chrono::milliseconds kDrainTimeout{2000};
// Closing lets the bytes already written leave first, for at most what a
// full output queue (the kernel's transmit buffer, one page) needs at the
// line's rate, plus a margin for an adapter's own buffer; usually the queue
// is empty long before.
constexpr std::size_t kOutputQueueBytes = 4096;
constexpr unsigned kBitsPerByte = 10;  // start bit, 8 data bits, stop bit
constexpr std::chrono::milliseconds kCloseDrainMargin{100};

std::chrono::milliseconds closeDrainLimit(const LineSettings& line)
{
    const unsigned rate = line.bitRate > 0 ? line.bitRate : 1;
    return std::chrono::milliseconds(kOutputQueueBytes * kBitsPerByte * 1000 / rate + 1) + kCloseDrainMargin;
}

// One opening of the port, from a successful open to its close. The reader
// thread and every write belong to one session; once it has ended they touch
// the device no more, whatever was opened since.
struct Session {
    Session(std::unique_ptr<SerialDevice> opened, std::shared_ptr<WireTrace> tracedTo, std::string tracedAs)
        : device(std::move(opened)),
          trace(std::move(tracedTo)),
          label(std::move(tracedAs))
    {
    }

    // Released by close, under writeMutex, once the reader is out of its I/O.
    std::unique_ptr<SerialDevice> device;
    std::thread reader;
    const std::shared_ptr<WireTrace> trace;                // none unless asked for
    const std::string label;                               // the port, in the trace
    std::function<void(const std::string&)> whenReceived;  // set before the reader starts

    std::mutex mutex;
    std::condition_variable readerLeftIo;
    bool ended = false;       // close has begun
    bool readerInIo = false;  // waiting for input or reading: never waits on the window
    bool readerDone = false;  // the reader thread's last act, so joining it does not wait

    // Held only around the kernel I/O of one write, which the write time-out
    // and cancel() bound: whoever waits for it never waits long.
    std::mutex writeMutex;
    // Writes of the reader thread not yet handed on; under writeMutex.
    std::string gathered;
    // No write of the reader's current handling has gone out yet; under writeMutex.
    bool handlingWroteNothing = false;
    // The first write that failed since the last drain; under writeMutex.
    SerialFailure unsent;

    bool hasEnded()
    {
        std::lock_guard lock(mutex);
        return ended;
    }
};

// The most a reader gathers before handing it on: a block and its
// neighbours, well inside the system's output buffer.
constexpr std::size_t kGatherLimit = 4096;

// Hands bytes to the device with the time-out their number earns; with
// writeMutex held and the session not ended.
void writeNow(Session& session, std::string_view bytes)
{
    // Traced as handed over, so that the device's answer comes after it.
    if (session.trace)
        session.trace->written(session.label, bytes);
    // Whether the bytes went out is not reported to the writer: the device's
    // reply, or its silence, tells the program all it needs. Only the last
    // bytes, which nothing answers, are asked after, by a drain.
    const SerialFailure failure
        = session.device->write(bytes, kWriteTimeoutBase + kWriteTimeoutPerByte * static_cast<long long>(bytes.size()));
    if (!failure.failed())
        return;
    if (!session.unsent.failed())
        session.unsent = failure;
    if (session.trace)
        session.trace->note(session.label,
                            "failure: a write of " + std::to_string(bytes.size())
                                + " bytes did not complete: " + describe(failure));
}

// With writeMutex held.
void flushGathered(Session& session)
{
    if (session.gathered.empty())
        return;
    if (!session.hasEnded())
        writeNow(session, session.gathered);
    session.gathered.clear();
}

// On a reader thread: the channel and session it reads for. A write made
// from there belongs to that session, not to whatever port is open now.
struct ReaderContext {
    const SerialPortChannel* channel = nullptr;
    Session* session = nullptr;
};
thread_local ReaderContext t_reader;

using AroundHandling = std::function<void(const SerialPortChannel::Handling&)>;
using WhenGone = std::function<void(const SerialFailure&)>;

void runReader(SerialPortChannel& channel, Session& session, const AroundHandling& around, const WhenGone& whenGone)
{
    t_reader = {&channel, &session};
    raiseThisThreadPriority();
    for (;;) {
        {
            std::lock_guard lock(session.mutex);
            if (session.ended)
                break;
            session.readerInIo = true;
        }
        std::optional<std::string> text;
        SerialFailure gone;
        const SerialDevice::Wake wake = session.device->waitForInput();
        if (wake == SerialDevice::Wake::Input)
            text = session.device->readWaiting();
        if (wake == SerialDevice::Wake::Gone || (wake == SerialDevice::Wake::Input && !text))
            gone = session.device->whyGone();
        if (session.trace && text && !text->empty())
            session.trace->read(session.label, *text);
        bool ended;
        {
            std::lock_guard lock(session.mutex);
            session.readerInIo = false;
            ended = session.ended;
        }
        session.readerLeftIo.notify_all();
        // Stopped, or the device has gone: there is nothing more to watch.
        if (ended || !text) {
            if (!ended && gone.failed()) {
                if (session.trace)
                    session.trace->note(session.label, "failure: the port went away: " + describe(gone));
                if (whenGone)
                    whenGone(gone);
            }
            break;
        }
        const SerialPortChannel::Handling handle = [&] {
            {
                std::lock_guard lock(session.writeMutex);
                session.handlingWroteNothing = true;
            }
            if (session.whenReceived)
                session.whenReceived(*text);
            // Everything the program does with the text runs here, and may wait
            // on the window thread; bytes arriving meanwhile wait for the next turn.
            channel.receivedText.fire(TData(std::move(*text)));
            std::lock_guard lock(session.writeMutex);
            session.handlingWroteNothing = false;
            flushGathered(session);
        };
        if (around)
            around(handle);
        else
            handle();
    }
    std::lock_guard lock(session.mutex);
    session.readerDone = true;
}

}  // namespace

struct SerialPortChannel::Impl {
    Impl(PortLookup portLookup, LineSettings lineSettings, ReaderWrites mode, SerialDeviceOpener opener)
        : lookup(std::move(portLookup)),
          line(lineSettings),
          readerWrites(mode),
          openDevice(std::move(opener))
    {
    }

    // The session of an open port, or nothing with the failure kept.
    std::shared_ptr<Session> start(SerialPortChannel& channel, const std::string& name, const std::string& path)
    {
        const std::string shownAs = label.empty() ? name : label;
        const auto refused = [&](OpenFailure::Step step, SerialFailure cause, const char* what) {
            if (trace)
                trace->note(shownAs, std::string("failure: ") + what + ": " + describe(cause));
            lastFailure = OpenFailure{step, path, std::move(cause)};
            return nullptr;
        };
        // A device named by its path is not given a port name it never had.
        if (trace)
            trace->note(shownAs, shownAs == path ? "open " + path : "open " + shownAs + " (" + path + ")");
        OpenedDevice opened = openDevice(path);
        if (!opened.device)
            return refused(OpenFailure::Step::Open, opened.error, "the device could not be opened");
        if (SerialFailure failure = opened.device->configure(line); failure.failed())
            return refused(OpenFailure::Step::Settings, std::move(failure), "the line settings were refused");
        if (trace) {
            const std::optional<LineReadBack> line = opened.device->lineReadBack();
            trace->note(shownAs, "line " + (line ? describe(*line) : std::string("not read back")));
        }
        if (SerialFailure failure = opened.device->discardQueues(); failure.failed())
            return refused(OpenFailure::Step::Queues, std::move(failure), "the queues could not be discarded");
        auto session = std::make_shared<Session>(std::move(opened.device), trace, shownAs);
        session->whenReceived = whenReceived;
        try {
            session->reader = std::thread(runReader, std::ref(channel), std::ref(*session), std::cref(aroundHandling),
                                          std::cref(whenGone));
        } catch (const std::system_error& error) {
            return refused(OpenFailure::Step::Reader, {SerialError::Io, error.code().value(), error.what()},
                           "no reader thread");
        }
        return session;
    }

    void end(std::shared_ptr<Session> session)
    {
        {
            std::lock_guard lock(session->mutex);
            session->ended = true;
        }
        // From here no write of this session reaches the device (they check
        // ended under writeMutex); what was written before may still be on
        // its way, such as the "PUSK" that starts the device, and leaves first.
        // A write still under way (a device that does not take its bytes)
        // is not waited for past the drain's own limit: cancel() ends it.
        bool drained = false;
        const auto deadline = std::chrono::steady_clock::now() + closeDrainLimit(line);
        std::unique_lock writing(session->writeMutex, std::try_to_lock);
        while (!writing.owns_lock() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            writing.try_lock();
        }
        if (writing.owns_lock()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            drained = session->device->drain(std::max(left, std::chrono::milliseconds(1))) == SerialError::None;
            writing.unlock();
        }
        session->device->cancel();
        {
            // The reader's I/O calls return at once after cancel(), so this
            // wait is short; a reader busy with a received text is not waited for.
            std::unique_lock lock(session->mutex);
            session->readerLeftIo.wait(lock, [&] { return !session->readerInIo; });
        }
        {
            std::lock_guard lock(session->writeMutex);
            session->gathered.clear();
            // What could not leave in time is dropped, so that closing the
            // descriptor does not wait for it.
            if (drained)
                session->device->discardInput();
            else
                session->device->discardQueues();
            session->device.reset();
        }
        if (session->trace)
            session->trace->note(session->label, "closed");
        retired.push_back(std::move(session));
    }

    // Joins the retired readers that have finished; the others may still be
    // handling a received text and are left alone.
    void joinFinished()
    {
        std::erase_if(retired, [](const std::shared_ptr<Session>& session) {
            {
                std::lock_guard lock(session->mutex);
                if (!session->readerDone)
                    return false;
            }
            session->reader.join();
            return true;
        });
    }

    const PortLookup lookup;
    const LineSettings line;
    const ReaderWrites readerWrites;
    AroundHandling aroundHandling;                         // set before the first open
    WhenGone whenGone;                                     // set before the first open
    std::function<void(const std::string&)> whenReceived;  // set before the first open
    std::shared_ptr<WireTrace> trace;                      // set before the first open
    std::string label;
    const SerialDeviceOpener openDevice;
    std::optional<OpenFailure> lastFailure;  // the opening thread's
    std::mutex currentMutex;
    std::shared_ptr<Session> current;               // set while the port is open
    std::vector<std::shared_ptr<Session>> retired;  // window thread only
};

SerialPortChannel::SerialPortChannel(PortLookup lookup, LineSettings line, ReaderWrites readerWrites,
                                     SerialDeviceOpener openDevice)
    : impl_(std::make_unique<Impl>(std::move(lookup), line, readerWrites, std::move(openDevice)))
{
}

SerialPortChannel::~SerialPortChannel()
{
    release();
}

void SerialPortChannel::release()
{
    close();
    for (const std::shared_ptr<Session>& session : impl_->retired)
        session->reader.join();
    impl_->retired.clear();
}

void SerialPortChannel::setAroundHandling(std::function<void(const Handling& handle)> around)
{
    impl_->aroundHandling = std::move(around);
}

void SerialPortChannel::setWhenReceived(std::function<void(const std::string& text)> whenReceived)
{
    impl_->whenReceived = std::move(whenReceived);
}

void SerialPortChannel::setWhenGone(std::function<void(const SerialFailure& cause)> whenGone)
{
    impl_->whenGone = std::move(whenGone);
}

void SerialPortChannel::traceTo(std::shared_ptr<WireTrace> trace, std::string label)
{
    impl_->trace = std::move(trace);
    impl_->label = std::move(label);
}

std::optional<SerialPortChannel::OpenFailure> SerialPortChannel::lastOpenFailure() const
{
    return impl_->lastFailure;
}

Operation SerialPortChannel::openOp()
{
    return [this](TData) { open(); };
}

Operation SerialPortChannel::closeOp()
{
    return [this](TData) { close(); };
}

Operation SerialPortChannel::writeOp()
{
    return [this](TData value) { write(value); };
}

void SerialPortChannel::open()
{
    impl_->joinFinished();
    {
        std::lock_guard lock(impl_->currentMutex);
        if (impl_->current)
            return;
    }
    const std::string name = portName.read().toText();
    impl_->lastFailure.reset();
    const bool byPath = impl_->lookup.byPath();
    // A device named by its path has no port number: the name is not read as one.
    const int number = byPath ? (name.empty() ? 0 : kNoPortNumber) : portNumberFromName(name);
    std::optional<std::string> path;
    if (number != 0)
        path = byPath ? std::optional<std::string>(name) : impl_->lookup.find(name);
    std::shared_ptr<Session> session;
    if (path) {
        session = impl_->start(*this, name, *path);
    } else {
        const bool named = number != 0;
        impl_->lastFailure
            = OpenFailure{named ? OpenFailure::Step::NoDevice : OpenFailure::Step::Name, {}, SerialError::NotFound};
        if (impl_->trace)
            impl_->trace->note(impl_->label.empty() ? name : impl_->label,
                               std::string("failure: ") + (named ? "no device for the port " : "not a port name: ")
                                   + name);
    }
    if (!session) {
        openResult.fire(TData(std::int32_t{0}));
        return;
    }
    {
        std::lock_guard lock(impl_->currentMutex);
        impl_->current = std::move(session);
    }
    openResult.fire(TData(std::int32_t{number}));
}

void SerialPortChannel::close()
{
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(impl_->currentMutex);
        session = std::move(impl_->current);
    }
    if (session)
        impl_->end(std::move(session));
    impl_->joinFinished();
}

void SerialPortChannel::write(const TData& value)
{
    std::shared_ptr<Session> held;
    Session* session = nullptr;
    if (t_reader.channel == this) {
        session = t_reader.session;
    } else {
        std::lock_guard lock(impl_->currentMutex);
        held = impl_->current;
        session = held.get();
    }
    if (!session)
        return;
    const std::string text = value.toText();
    std::lock_guard lock(session->writeMutex);
    if (session->hasEnded())
        return;
    if (impl_->readerWrites == ReaderWrites::Gathered && t_reader.channel == this) {
        // The answer's first bytes are on the line while the rest is made.
        if (session->handlingWroteNothing) {
            session->handlingWroteNothing = false;
            flushGathered(*session);
            writeNow(*session, text);
            return;
        }
        session->gathered += text;
        if (session->gathered.size() >= kGatherLimit)
            flushGathered(*session);
        return;
    }
    // Whatever the reader gathered was written earlier, so it goes first.
    flushGathered(*session);
    writeNow(*session, text);
}

void SerialPortChannel::flushReaderWrites()
{
    if (t_reader.channel != this)
        return;
    std::lock_guard lock(t_reader.session->writeMutex);
    flushGathered(*t_reader.session);
}

SerialFailure SerialPortChannel::drain()
{
    const auto closed = [] { return SerialFailure{SerialError::Io, 0, "the port is not open"}; };
    std::shared_ptr<Session> session;
    {
        std::lock_guard lock(impl_->currentMutex);
        session = impl_->current;
    }
    if (!session)
        return closed();
    std::lock_guard lock(session->writeMutex);
    if (session->hasEnded())
        return closed();
    flushGathered(*session);
    SerialFailure failure = session->device->drain(kDrainTimeout);
    if (session->trace && failure.failed())
        session->trace->note(session->label, "failure: the bytes written did not all leave: " + describe(failure));
    // Bytes of a write that failed may never have left, however well the
    // queue drains now.
    if (!failure.failed())
        failure = session->unsent;
    session->unsent = {};
    return failure;
}

}  // namespace korv
