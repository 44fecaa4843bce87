// korvantemis-flash when the line fails before the first block: the port
// going away before or after the identity reply, or the device sending
// something else after it. The device is played here on a pseudo-terminal,
// and the flasher runs on a terminal whose output is paused meanwhile, so
// that it stands between the identity reply and the first block while the
// device acts.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmulatorProcess.h"
#include "FlashRunSupport.h"
#include "TerminalProcess.h"
#include "support/Pty.h"
#include "support/WaitFor.h"

namespace korv {
namespace {

using namespace test;

enum class Act { Reply, Junk, HangUp };

// How many texts the flasher has read from the line, as its trace tells.
std::size_t textsRead(const std::string& trace)
{
    std::size_t texts = 0;
    for (const TraceLine& line : traceLines(trace))
        texts += line.text.starts_with("read  0000 ") ? 1 : 0;
    return texts;
}

const char* const kGone = "(end of file: the line hung up); the adapter may have been unplugged or its "
                          "connection lost: check the cable and the adapter";
// A hung-up pseudo-terminal reads as end of file, or as EIO when the
// kernel has already torn the line down: either is the system's word for it.
std::string asSaid(std::string text)
{
    static const std::string kEio = "(Input/output error (error 5))";
    for (auto at = text.find(kEio); at != std::string::npos; at = text.find(kEio, at))
        text.replace(at, kEio.size(), "(end of file: the line hung up)");
    return text;
}

const char* const kNotStarted = "; the device was not told to start: restart it into its bootloader before the "
                                "next attempt";

// Each ends at once (the identification's time-out is an hour), in its
// status and with its reason, and no image byte goes to the device.
TEST(FlashProgram, EndsAtOnceWhenTheLineFailsBeforeTheFirstBlock)
{
    const struct {
        const char* name;
        std::vector<Act> acts;  // the device's, once the identity request came
        int status;
        const char* result;
        std::string reason;  // where "PORT" stands for the port and its path
    } cases[] = {
        {"gone before the identity reply",
         {Act::HangUp},
         4,
         "not-identified",
         std::string("the port PORT went away before the device identified ") + kGone},
        {"gone after the identity reply",
         {Act::Reply, Act::HangUp},
         1,
         "transfer-failed",
         std::string("the port went away before the first block was sent ") + kGone + kNotStarted},
        // The hang-up only tells when the reply has been dealt with: the first failure is the one reported.
        {"another reply after the identity reply",
         {Act::Reply, Act::Junk, Act::HangUp},
         1,
         "transfer-failed",
         std::string("the device sent an unexpected reply (00 in hex) before the first block; nothing was written")
             + kNotStarted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Pty device;
        ASSERT_TRUE(device.isOpen());
        const std::string port = dir.link("COM1", device.slavePath());
        const std::string log = dir.path() + "/result.json";
        const std::string trace = dir.path() + "/wire.trace";
        TerminalProcess flash(KORV_FLASH_PROGRAM,
                              {"--json", "--log", log, "--trace", trace, "--timeout", "3600", "COM1"},
                              {"KORVANTEMIS_PORT_MAP=" + dir.path()});
        ASSERT_TRUE(flash.started());

        ASSERT_EQ(device.receive(4, kPatience), "VERS");
        // The port is open and asked: every thread of the run is there, its reader among them.
        const std::size_t threads = flash.threads();
        ASSERT_TRUE(flash.pause());
        std::size_t sent = 0;
        for (const Act act : c.acts) {
            if (act == Act::HangUp) {
                device.hangUp();
                // The port's reader is the one thread that ends with the port,
                // once it has dealt with everything it read before.
                EXPECT_TRUE(waitFor([&] { return flash.threads() < threads; })) << flash.threads();
                continue;
            }
            ASSERT_TRUE(device.send(act == Act::Reply ? std::string("KORVANTEMIS KV-12 8.6") : std::string(1, '\0')));
            // Read as a text of its own before the next act: a line hung up drops what it holds.
            ++sent;
            ASSERT_TRUE(waitFor([&] { return textsRead(trace) == sent; }));
        }
        ASSERT_TRUE(flash.resume());
        EXPECT_EQ(flash.wait(kRunLimit), c.status) << flash.shown();

        const QJsonObject summary = parsedJson(readWholeFile(log));
        EXPECT_EQ(field(summary, "result"), c.result);
        std::string reason = c.reason;
        if (const auto at = reason.find("PORT"); at != std::string::npos)
            reason.replace(at, 4, "COM1 (" + port + ")");
        EXPECT_EQ(asSaid(field(summary, "reason")), reason);
        EXPECT_TRUE(contains(asSaid(flash.shown()), "korvantemis-flash: " + reason)) << flash.shown();

        std::vector<std::string> written;
        for (const TraceLine& l : traceLines(trace)) {
            if (l.text.starts_with("write "))
                written.push_back(l.text);
        }
        ASSERT_EQ(written.size(), 1U);
        EXPECT_TRUE(written[0].ends_with("VERS")) << written[0];
    }
}

}  // namespace
}  // namespace korv
