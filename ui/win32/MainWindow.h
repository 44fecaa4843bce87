#pragma once

#include <atomic>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/MainWindow.h"
#include "ui/win32/NativeControl.h"

struct HBITMAP__;
struct tagRECT;

namespace korv {

// The main window on the system's own controls: a top-level window, and
// each control a child window of it (ui/win32/NativeControl.h).
class Win32MainWindow : public MainWindow {
public:
    Win32MainWindow();
    ~Win32MainWindow() override;

    bool acceptsInput() const override;
    void show() override;
    // Runs the window's messages, with Tab and Shift+Tab moving the focus,
    // until the window has been destroyed.
    void runUntilClosed() override;

private:
    struct Fonts;
    // A control's place and size at 96 DPI, its font and how it is sized.
    struct Design;
    // Every control's design, by the control's name.
    struct Designs;
    static const Designs kDesigns;
    // A control's window with its design, which the layout follows.
    struct Child;
    static long long __stdcall windowProc(WindowHandle window, unsigned message, unsigned long long wParam,
                                          long long lParam);
    long long onMessage(WindowHandle window, unsigned message, unsigned long long wParam, long long lParam);
    void buildControls();
    WindowHandle makeChild(const Design& design, const wchar_t* className, unsigned long style, unsigned long exStyle,
                           std::string_view cp1251);
    WindowHandle makeLabel(const Design& design, std::string_view cp1251, unsigned long align);
    // Places the window and every control for the DPI the system reports:
    // at the given outer rectangle, or at the window's own scaled place.
    void layOut(unsigned rawDpi, const tagRECT* suggested);
    void fitPortList(int height);
    Control* controlWithId(int id) const;
    void setInputAccepted(bool on) override;
    void requestClose() override;

    WindowHandle window_ = nullptr;
    std::unique_ptr<Fonts> fonts_;
    HBITMAP__* errorPicture_ = nullptr;  // BITMAP0 fitted into the error icon's box
    std::vector<Control*> controls_;     // by their identifier, from kFirstId on
    std::vector<Child> children_;        // in creation order, which their identifiers follow

    std::atomic<bool> wakePosted_{false};
};

}  // namespace korv
