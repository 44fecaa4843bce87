/*
 * Runs whole updates through the main window with real reply timers. One test drives a scripted
 * device on a pseudo-terminal reached through a port map directory; the other drives the emulator
 * program, which announces its own port map and writes a JSON report. Both choose the port from
 * the keyboard, wait for the write button, press it and wait for the success display. They then
 * check what the device got: the exact image, or a report with its size, block count and SHA-256
 * together with a wire trace whose parts appear in order.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCryptographicHash>
#include <QPushButton>
#include <QTest>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "app/UpdateController.h"
#include "support/Application.h"
#include "support/Process.h"
#include "support/ScriptedDevice.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/NativeControl.h"
#include "update/Protocol.h"
#include "update/ThreadReplyTimer.h"

namespace korv {
namespace {

using namespace std::chrono_literals;

// Chooses the only port, from the keyboard, waits for the device to
// be identified and presses the write button: true once the success display is up.
bool updateThroughTheControls(QtMainWindow& w, const QString& port)
{
    auto* box = static_cast<QComboBox*>(widgetOf(w.portList()));
    EXPECT_EQ(box->count(), 1);
    EXPECT_EQ(box->itemText(0), port);
    box->setFocus();
    // With the box focused, Key_Down selects its single entry, as a keyboard user would.
    QTest::keyClick(box, Qt::Key_Down);
    auto* write = static_cast<QPushButton*>(widgetOf(w.writeButton()));
    // The write button is enabled only once the device is identified, so its state is what the
    // wait watches, for at most 30 s.
    if (!test::serveUntil([&] { return write->isEnabled(); }, 30s))
        return false;
    QTest::mouseClick(write, Qt::LeftButton);
    // The whole transfer may take far longer than identification, hence 180 s.
    return test::serveUntil([&] { return widgetOf(w.successMessage())->isVisibleTo(&w); }, 180s);
}

TEST(EndToEnd, AWholeUpdateThroughTheWindowEndsInTheSuccessDisplay)
{
    test::application();
    delivery::reset();

    test::TempDir ports;
    test::Pty pty;
    ASSERT_TRUE(pty.isOpen());
    // The slave side of the pseudo-terminal is linked under the name COM7, and the environment
    // variable is set before PortMap::fromSystem is called.
    ports.link("COM7", pty.slavePath());
    ::setenv("KORVANTEMIS_PORT_MAP", ports.path().c_str(), 1);

    ImageStore embedded = ImageStore::loadEmbedded();
    std::string expected;
    // readNext advances through the store, so the expected bytes come from a separate loaded copy,
    // not the one the controller gets.
    for (std::size_t i = 0; i < embedded.size(); ++i)
        expected.push_back(static_cast<char>(embedded.readNext()));
    ASSERT_EQ(expected.size(), protocol::kImageBytes);

    test::ScriptedDevice device(pty);
    auto controller = std::make_unique<UpdateController>(
        UpdateController::Parts{PortMap::fromSystem(), threadReplyTimers(), ImageStore::loadEmbedded()});
    controller->startUp();
    QtMainWindow& w = widgetOf(controller->window());
    ASSERT_TRUE(updateThroughTheControls(w, QStringLiteral("COM7")));
    EXPECT_TRUE(widgetOf(w.okButton())->isVisibleTo(&w));
    EXPECT_FALSE(widgetOf(w.errorMessage())->isVisibleTo(&w));
    EXPECT_TRUE(w.acceptsInput());

    // The device is polled until its last event is Started, so the whole exchange has been seen
    // before the image is compared.
    ASSERT_TRUE(test::serveUntil(
        [&] {
            const auto events = device.events();
            return !events.empty() && events.back().kind == devsim::EventKind::Started;
        },
        10s));
    EXPECT_TRUE(device.image() == expected) << "the device received another image";
    for (const devsim::Event& e : device.events())
        EXPECT_NE(e.kind, devsim::EventKind::Unexpected) << e.bytes.size() << " unexpected bytes";

    QTest::mouseClick(static_cast<QPushButton*>(widgetOf(w.okButton())), Qt::LeftButton);
    EXPECT_FALSE(w.isVisible());
    // Pressing OK hides the window and leaves delivery in OffForGood.
    EXPECT_EQ(delivery::state(), delivery::State::OffForGood);
    controller.reset();
    ::unsetenv("KORVANTEMIS_PORT_MAP");
    delivery::reset();
}

// The same through the emulator program, as the demo runs it: the device
// reports the image it received, and its SHA-256 is the embedded image's.
// The trace asked for in the environment holds the exchange in order.
TEST(EndToEnd, AWholeUpdateAgainstTheEmulatorProgramEndsInTheSuccessDisplay)
{
    test::application();
    delivery::reset();

    test::TempDir dir;
    const std::string report = dir.path() + "/report.json";
    test::Process emulator(KORV_DEVSIM_PROGRAM, {"--report", report});
    std::string portMap;
    // The emulator prints three lines on start; the one starting with "port-map " gives the
    // directory, taken after those nine characters.
    for (int i = 0; i < 3; ++i) {
        const auto line = emulator.readLine(20s);
        ASSERT_TRUE(line) << emulator.err();
        if (line->starts_with("port-map "))
            portMap = line->substr(9);
    }
    // Without a port-map line the controller would have no port to list.
    ASSERT_FALSE(portMap.empty());

    const std::string trace = dir.path() + "/wire.trace";
    ::setenv("KORVANTEMIS_TRACE", trace.c_str(), 1);
    auto controller = std::make_unique<UpdateController>(
        UpdateController::Parts{PortMap::fromDirectory(portMap), threadReplyTimers(), ImageStore::loadEmbedded()});
    ::unsetenv("KORVANTEMIS_TRACE");
    controller->startUp();
    QtMainWindow& w = widgetOf(controller->window());
    ASSERT_TRUE(updateThroughTheControls(w, QStringLiteral("COM1")));
    EXPECT_FALSE(widgetOf(w.errorMessage())->isVisibleTo(&w));

    QTest::mouseClick(static_cast<QPushButton*>(widgetOf(w.okButton())), Qt::LeftButton);
    controller.reset();
    emulator.signal(SIGTERM);
    ASSERT_EQ(emulator.wait(20s), 0) << emulator.err();

    ImageStore image = ImageStore::loadEmbedded();
    QByteArray bytes;
    for (std::size_t i = 0; i < image.size(); ++i)
        bytes.append(static_cast<char>(image.readNext()));
    // toHex gives lower-case hex, the form the report is expected to hold.
    const std::string sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toStdString();
    std::ifstream file(report);
    const std::string json((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(json.find("\"bytes\":" + std::to_string(protocol::kImageBytes) + ",\"blocks\":"
                        + std::to_string(protocol::kBlocks) + ",\"sha256\":\"" + sha256 + "\",\"pusk\":true"),
              std::string::npos)
        << json;

    std::ifstream traceFile(trace);
    const std::string traced((std::istreambuf_iterator<char>(traceFile)), std::istreambuf_iterator<char>());
    // Each part is searched from where the previous one started, so the parts must occur in this
    // order.
    std::size_t at = 0;
    for (const char* part : {" COM1 open COM1 (", " COM1 line 38462 bit/s, 8 data bits, parity N, 1 stop bit",
                             " COM1 write 0000  56 45 52 53 ", " COM1 read  0000  4B 4F 52 56 41 4E 54 45 4D 49 53 ",
                             " COM1 write 00F0  ", " COM1 write 0000  50 55 53 4B ", " COM1 closed"}) {
        const std::size_t found = traced.find(part, at);
        ASSERT_NE(found, std::string::npos) << part << " after byte " << at << " of the trace";
        at = found;
    }
    delivery::reset();
}

}  // namespace
}  // namespace korv
