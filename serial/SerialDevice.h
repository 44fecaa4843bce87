#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korv {

// What can go wrong with a serial device, whatever the operating system.
// Each backend maps its own error codes to these in one function.
enum class SerialError {
    None,
    NotFound,  // no such device
    Busy,      // held by another program, or by this one
    AccessDenied,
    NotATerminal,     // a file or device that is not a serial line
    SettingsRefused,  // the line settings were not taken as asked
    TimedOut,
    Cancelled,  // cancel() was called
    Gone,       // the device went away (unplugged, hung up)
    Io,         // any other failure
};

// A failure as the system gave it: our kind for the program to act on, the
// system's own code and words for the person who has to find out why.
struct SerialFailure {
    SerialFailure() = default;
    // A kind without a system cause: a stand-in device's, or a check of our own.
    SerialFailure(SerialError kind) : kind(kind) {}  // NOLINT(google-explicit-constructor): a kind is a failure
    SerialFailure(SerialError kind, long code, std::string text) : kind(kind), code(code), text(std::move(text)) {}

    SerialError kind = SerialError::None;
    long code = 0;     // errno, or GetLastError(); 0 when the system gave none
    std::string text;  // the system's words for it, or ours when it gave none

    bool failed() const { return kind != SerialError::None; }
    friend bool operator==(const SerialFailure& failure, SerialError kind) { return failure.kind == kind; }
};

// "Device or resource busy (error 16)"; the kind's name when the system said nothing.
std::string describe(const SerialFailure& failure);
// "busy", "not found", ...
const char* serialErrorName(SerialError kind);

// The line the device speaks: fixed for the whole program.
struct LineSettings {
    unsigned bitRate = 0;  // exactly this, not the nearest standard rate
    // Always 8 data bits, no parity, 1 stop bit, raw binary data both ways,
    // no hardware or software flow control, modem lines ignored, DTR and RTS
    // held off, reads returning at once with what is waiting.
};

// The line as the system has it after configure(): what a driver really
// took, which may differ from what was asked (a pseudo-terminal under Wine
// runs at 38400).
struct LineReadBack {
    unsigned bitRate = 0;
    unsigned inputBitRate = 0;
    int dataBits = 0;
    char parity = 'N';           // N, E, O, M or S
    const char* stopBits = "1";  // "1", "1.5" or "2"
    bool hardwareFlow = false;   // RTS/CTS or DTR/DSR
    bool softwareFlow = false;   // XON/XOFF either way
    std::optional<bool> dtr;     // raised; empty where the line has none to tell
    std::optional<bool> rts;
};

// "9600 bit/s, 8 data bits, parity N, 1 stop bit, no flow control, DTR off, RTS off"
std::string describe(const LineReadBack& line);

// Whether a rate read back is close enough to the one asked for: within 1 %.
// A driver may only get near an odd rate (an adapter reports the rate its
// clock makes, Wine's pseudo-terminal runs at 38400); within that the line
// still works, beyond it not.
bool bitRateAccepted(unsigned readBack, unsigned asked);

// One open serial device, held exclusively. The backend of the serial port
// channel: the channel's own logic (name check, sessions, reader thread) is
// the same on every system.
//
// waitForInput() and readWaiting() are called by one reader thread; write()
// by one thread at a time; cancel() from any thread, at any time.
class SerialDevice {
public:
    virtual ~SerialDevice() = default;  // closes the device
    SerialDevice() = default;
    SerialDevice(const SerialDevice&) = delete;
    SerialDevice& operator=(const SerialDevice&) = delete;

    virtual SerialFailure configure(const LineSettings& settings) = 0;
    // The line as read back by the last configure() that got that far.
    virtual std::optional<LineReadBack> lineReadBack() const { return std::nullopt; }
    // Drops whatever waits in the input and output queues.
    virtual SerialFailure discardQueues() = 0;
    // Drops only what waits in the input queue. After a drain the output
    // queue is empty, and discarding it may still lose bytes in flight (a
    // pseudo-terminal drops what its far end has not taken yet).
    virtual SerialFailure discardInput() = 0;

    enum class Wake { Input, Stopped, Gone };
    // Waits without a time limit until bytes are waiting, cancel() is
    // called, or the device has gone.
    virtual Wake waitForInput() = 0;
    // Exactly the bytes waiting now, read at once (possibly none; empty too
    // when the read fails); nothing when the device no longer answers.
    virtual std::optional<std::string> readWaiting() = 0;
    // On the reader thread, after waitForInput() gave Gone or readWaiting()
    // nothing: what the system said when the device went (an end of file,
    // an I/O error, a device removed).
    virtual SerialFailure whyGone() const { return SerialError::Gone; }

    // All of bytes, in order, or failure once timeout has run out.
    virtual SerialFailure write(std::string_view bytes, std::chrono::milliseconds timeout) = 0;

    // Waits until every byte written has left the output queue, the time
    // limit has run out or cancel() is called; closing discards what is left.
    virtual SerialFailure drain(std::chrono::milliseconds timeout) = 0;

    // From now on waitForInput(), write() and drain() return at once, also the ones
    // already waiting. For good: the device is to be closed.
    virtual void cancel() = 0;
};

struct OpenedDevice {
    std::unique_ptr<SerialDevice> device;  // null on failure
    SerialFailure error;
};

// Opens the serial device at path for reading and writing, exclusively, so
// that a second open by this or another cooperating program fails. Refuses
// anything that is not a serial line. The line settings are not touched yet.
OpenedDevice openSerialDevice(const std::string& path);

// How the serial port channel opens the device behind a port name: the
// system's openSerialDevice, or a stand-in device for tests and harnesses.
using SerialDeviceOpener = std::function<OpenedDevice(const std::string& path)>;

// Whether the device at path could be opened exclusively at this moment:
// opened without waiting and without changing its settings, closed at once.
SerialError probeSerialDevice(const std::string& path);

// Asks for a raised scheduling priority for the calling thread; carries on
// at the normal one if the system refuses.
void raiseThisThreadPriority();

}  // namespace korv
