#pragma once

#include <QWidget>
#include <atomic>

#include "ui/MainWindow.h"

class QLabel;

namespace korv {

// The main window on Qt's widgets: the window itself is a widget, and
// each control a child widget of it (ui/qt/NativeControl.h).
class QtMainWindow : public QWidget, public MainWindow {
public:
    QtMainWindow();
    ~QtMainWindow() override;

    bool acceptsInput() const override { return !inputRefused_; }
    void show() override { QWidget::show(); }
    void runUntilClosed() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Hands the window to the window system's move mode.
    virtual void beginSystemMove();

private:
    void setInputAccepted(bool on) override;
    void requestClose() override;
    void buildControls();
    // Whether a widget or toolkit window belongs to this window.
    bool owns(const QObject* object) const;
    void layOutDockedLabels();

    QLabel* errorMessageLabel_ = nullptr;
    QLabel* connectionHintLabel_ = nullptr;

    std::atomic<bool> wakePosted_{false};
    bool inputRefused_ = false;  // the window is disabled
    QPoint enabledPosition_;     // where a disabled window is held
};

// The widget that shows a window: under Qt every window is a QtMainWindow.
inline QtMainWindow& widgetOf(MainWindow& window)
{
    return static_cast<QtMainWindow&>(window);
}

}  // namespace korv
