#pragma once

#include <functional>
#include <memory>

#include "dispatch/RequestQueue.h"
#include "dispatch/UnhurriedRequests.h"
#include "link/Link.h"
#include "ui/Controls.h"

namespace korv {

// The program's one window with all of its controls at their fixed places,
// as the controller sees it. Each toolkit implements it in its folder,
// ui/qt/ or ui/win32/, and makeMainWindow makes that one; the build compiles
// one of the two. Built hidden; the controls are created in a fixed order,
// each later one lying above the earlier ones.
class MainWindow {
public:
    virtual ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    RequestQueue& requests() { return *requests_; }

    // The window's own operations, from any thread. Disabled, the window
    // takes no input from the user, and its controls keep their look.
    Operation setEnabledOp();
    Operation closeOp();
    virtual bool acceptsInput() const = 0;

    EventOut startUp;  // once, before the window is first shown
    EventOut closed;   // the close event: once, whatever closes the window
    // Runs right after the close event has been handled.
    std::function<void()> afterClose;

    // Reports the start-up event; the caller shows the window afterwards.
    void reportStartUp() { startUp.fire(); }
    virtual void show() = 0;
    // Runs the window's events until the window has closed.
    virtual void runUntilClosed() = 0;

    Button& writeButton() { return *writeButton_; }
    StatusField& statusField() { return *statusField_; }
    PortList& portList() { return *portList_; }
    ProgressBar& progressBar() { return *progressBar_; }
    Control& versionLabel() { return *versionLabel_; }
    CheckValueField& checkValueField() { return *checkValueField_; }
    Control& receivedCheckLabel() { return *receivedCheckLabel_; }
    Control& checkValueLabel() { return *checkValueLabel_; }
    Button& okButton() { return *okButton_; }
    Control& successMessage() { return *successMessage_; }
    Control& errorMessage() { return *errorMessage_; }
    Control& errorIcon() { return *errorIcon_; }
    Control& connectionHint() { return *connectionHint_; }

protected:
    MainWindow();

    // Window thread: the toolkit's part of the two operations above.
    virtual void setInputAccepted(bool on) = 0;
    virtual void requestClose() = 0;
    // Window thread, when the window is asked to close: true when it may
    // close. The first time it may, the close event is reported; the user
    // cannot close a disabled window, the program can.
    bool mayClose(bool inputRefused);

    // Made by the toolkit's constructor, the queue first.
    std::unique_ptr<RequestQueue> requests_;
    std::unique_ptr<UnhurriedRequests> unhurried_;
    std::unique_ptr<Button> writeButton_;
    std::unique_ptr<StatusField> statusField_;
    std::unique_ptr<PortList> portList_;
    std::unique_ptr<ProgressBar> progressBar_;
    std::unique_ptr<Control> versionLabel_;
    std::unique_ptr<CheckValueField> checkValueField_;
    std::unique_ptr<Control> receivedCheckLabel_;
    std::unique_ptr<Control> checkValueLabel_;
    std::unique_ptr<Button> okButton_;
    std::unique_ptr<Control> successMessage_;
    std::unique_ptr<Control> errorMessage_;
    std::unique_ptr<Control> errorIcon_;
    std::unique_ptr<Control> connectionHint_;

private:
    bool closeReported_ = false;
    bool programClose_ = false;
};

// The window of the toolkit this build is for.
std::unique_ptr<MainWindow> makeMainWindow();

}  // namespace korv
