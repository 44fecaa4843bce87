#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace korv::line {

// SIGTERM (a system shutdown, a service manager), SIGINT (Ctrl-C in the
// terminal it was started from) and SIGHUP (the terminal closed) turned into
// a call on the window thread, so that the window stops its engine, and
// every update under way is recorded as interrupted, before the program
// ends. The handler only writes a byte to a pipe; the call comes from the
// event loop. One at a time in a process.
class ShutdownSignals : public QObject {
public:
    explicit ShutdownSignals(std::function<void()> onSignal);
    ~ShutdownSignals() override;
    ShutdownSignals(const ShutdownSignals&) = delete;
    ShutdownSignals& operator=(const ShutdownSignals&) = delete;

private:
    void received();

    std::function<void()> onSignal_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace korv::line
