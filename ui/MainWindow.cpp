#include "ui/MainWindow.h"

// What both toolkits' windows do alike; the toolkit's part is in
// ui/qt/MainWindow.cpp or ui/win32/MainWindow.cpp.
namespace korv {

MainWindow::MainWindow() = default;

MainWindow::~MainWindow() = default;

Operation MainWindow::setEnabledOp()
{
    return [this](TData v) {
        const bool on = v.isSet();
        requests_->call([&] { setInputAccepted(on); });
    };
}

Operation MainWindow::closeOp()
{
    return [this](TData) {
        requests_->call([this] {
            programClose_ = true;
            requestClose();
        });
    };
}

bool MainWindow::mayClose(bool inputRefused)
{
    if (closeReported_)
        return true;
    if (inputRefused && !programClose_)
        return false;
    closeReported_ = true;
    closed.fire();
    if (afterClose)
        afterClose();
    return true;
}

}  // namespace korv
