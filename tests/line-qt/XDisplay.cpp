#include "line-qt/XDisplay.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <xcb/xcb.h>

#include "support/Process.h"

namespace korv::test {

using namespace std::chrono_literals;

std::string testDisplay()
{
    std::ifstream file(KORV_DISPLAY_FILE);
    std::string number;
    return file >> number ? ":" + number : std::string();
}

bool useTheTestDisplay()
{
    const std::string display = testDisplay();
    if (display.empty())
        return false;
    // NOLINTBEGIN(concurrency-mt-unsafe): one thread yet
    setenv("DISPLAY", display.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    // No session bus: the toolkit's accessibility bridge asks it on X, and
    // the tests' windows are no business of the user's desktop.
    setenv("DBUS_SESSION_BUS_ADDRESS", KORV_NO_SESSION_BUS, 1);
    // NOLINTEND(concurrency-mt-unsafe)
    return true;
}

std::string closeAsTheWindowManagerDoes(std::uint32_t window)
{
    xcb_connection_t* x = xcb_connect(testDisplay().c_str(), nullptr);
    if (xcb_connection_has_error(x) != 0) {
        xcb_disconnect(x);
        return "cannot connect to the display " + testDisplay();
    }
    const auto atom = [&](const char* name) {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply == nullptr ? xcb_atom_t{XCB_ATOM_NONE} : reply->atom;
        std::free(reply);  // NOLINT(cppcoreguidelines-no-malloc): xcb's replies are malloc'ed
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked: the server has sent it on before the connection ends.
    xcb_generic_error_t* error = xcb_request_check(
        x, xcb_send_event_checked(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
    std::string problem;
    if (error != nullptr)
        problem = "the X server refused the message: error " + std::to_string(error->error_code);
    std::free(error);  // NOLINT(cppcoreguidelines-no-malloc): xcb's replies are malloc'ed
    xcb_disconnect(x);
    return problem;
}

std::string typeKeys(const std::string& keys)
{
    Process xdotool(KORV_XDOTOOL, {"key", keys}, {"DISPLAY=" + testDisplay()});
    if (!xdotool.started())
        return "xdotool did not start";
    const std::optional<int> status = xdotool.wait(20s);
    if (!status)
        return "xdotool did not end";
    return *status == 0 ? std::string() : "xdotool key " + keys + " failed: " + xdotool.err();
}

std::string xdotool(const std::vector<std::string>& commands)
{
    Process xdotool(KORV_XDOTOOL, commands, {"DISPLAY=" + testDisplay()});
    if (!xdotool.started())
        return "xdotool did not start";
    const std::optional<int> status = xdotool.wait(60s);
    if (!status)
        return "xdotool did not end";
    return *status == 0 ? std::string() : "xdotool failed: " + xdotool.err();
}

std::uint32_t findWindow(const std::string& title)
{
    Process xdotool(KORV_XDOTOOL, {"search", "--name", title}, {"DISPLAY=" + testDisplay()});
    if (!xdotool.started() || !xdotool.wait(20s))
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(xdotool.out().c_str(), nullptr, 10));
}

int shownWindows(const std::string& title)
{
    Process xdotool(KORV_XDOTOOL, {"search", "--onlyvisible", "--name", title}, {"DISPLAY=" + testDisplay()});
    if (!xdotool.started() || !xdotool.wait(20s))
        return 0;
    const std::string out = xdotool.out();
    return static_cast<int>(std::count(out.begin(), out.end(), '\n'));
}

}  // namespace korv::test
