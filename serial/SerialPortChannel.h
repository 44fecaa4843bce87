#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "link/Link.h"
#include "serial/PortLookup.h"
#include "serial/SerialDevice.h"
#include "trace/WireTrace.h"

namespace korv {

// The program's one connection to the device: one serial port, opened by a
// "COM<n>" name, or by its device path, with fixed line settings, with a
// reader thread that reports the bytes waiting at each wake-up as one
// received text.
//
// open and close are called on the owner thread of the program's request
// queue (the window's, or a flasher job's); write from any thread: each
// write's bytes go out together, in the order the writes were made.
//
// close never waits for a reader thread that is busy with a received text
// (which may be waiting on the window thread). Once close has returned, no
// reader of the closed port starts another report, and their writes go
// nowhere, not to a port opened since. Such readers are joined as soon as they have finished, at
// the latest by the destructor, which must therefore run only after event
// delivery has been switched off and the request queue shut down.
class SerialPortChannel {
public:
    // Why the last open request reported 0, kept until the next one.
    struct OpenFailure {
        enum class Step {
            Name,      // not a port name
            NoDevice,  // the lookup has no device for it
            Open,      // the device could not be opened
            Settings,  // it refused the line settings
            Queues,    // it refused to discard its queues
            Reader,    // no reader thread could be started
        };
        Step step = Step::Open;
        std::string path;  // the device, when the lookup had one
        SerialFailure cause;
    };

    // How writes made while a received text is handled reach the port.
    enum class ReaderWrites {
        // Each write is handed to the system before it returns.
        EachAtOnce,
        // The first is handed on at once, so the line starts while the rest
        // is made; the rest are gathered and handed on together once the
        // handling ends, or earlier when a write from another thread, a
        // drain or the amount gathered calls for it; order is kept all the
        // same. A block answered byte by byte then costs two system calls,
        // not hundreds.
        Gathered,
    };

    // The open result of a port opened by its device path, which has no
    // port number: not 0, so that it reads as success.
    static constexpr std::int32_t kNoPortNumber = -1;

    SerialPortChannel(PortLookup lookup, LineSettings line, ReaderWrites readerWrites = ReaderWrites::EachAtOnce,
                      SerialDeviceOpener openDevice = openSerialDevice);
    ~SerialPortChannel();  // closes the port if still open
    SerialPortChannel(const SerialPortChannel&) = delete;
    SerialPortChannel& operator=(const SerialPortChannel&) = delete;

    // The handling of one received text on the reader thread, the handing on
    // of the writes it gathered included.
    using Handling = std::function<void()>;
    // Set before the first open: each handling runs inside around(handle),
    // on the reader thread, so that the caller can put it into a context of
    // its own (the window program holds the window's wake-ups there).
    void setAroundHandling(std::function<void(const Handling& handle)> around);
    // Set before the first open: called on the reader thread when the open
    // device goes away (unplugged, hung up), with what the system said;
    // not when it is closed. The port stays open until close.
    void setWhenGone(std::function<void(const SerialFailure& cause)> whenGone);
    // Set before the first open: called on the reader thread with each text
    // received, before it is reported, for a caller that keeps what the
    // device said apart from what the link model makes of it.
    void setWhenReceived(std::function<void(const std::string& text)> whenReceived);
    // Set before the first open: every byte written and read from then on,
    // the line as read back at each open, and each failure go to trace,
    // named label, or the port's name when label is empty.
    void traceTo(std::shared_ptr<WireTrace> trace, std::string label = {});

    // Link-model operations.
    Operation openOp();
    Operation closeOp();
    Operation writeOp();

    void open();
    void close();
    void write(const TData& value);
    // On the thread that opens: why the last open request reported 0, or
    // nothing after one that succeeded (and before the first).
    std::optional<OpenFailure> lastOpenFailure() const;
    // On a reader thread that gathers its writes: hands on what it has
    // gathered so far, before it waits for something that must come after
    // those bytes (the window showing that the update is done, say).
    // Elsewhere it does nothing.
    void flushReaderWrites();
    // Waits until the bytes written so far have left the port, so that a
    // close right after does not discard them. Fails when they could not
    // within a time limit, when no port is open, or with the first write
    // since the last drain that failed: its bytes may not have left at all.
    SerialFailure drain();
    // Closes the port and waits for every reader thread to end, so that no
    // received text reaches anything any more. Only once event delivery is
    // off and the request queue shut down, like the destructor.
    void release();

    EventOut openResult;    // integer: port number 1..255, kNoPortNumber, or 0
    EventOut receivedText;  // text, on the reader thread
    DataIn portName;        // read at each open

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace korv
