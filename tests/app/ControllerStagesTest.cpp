/*
 * Drives one UpdateController through its stages with an empty port map, timers that never tick
 * and an image of one repeated byte. The tests fire the serial and transfer events directly and
 * press controls through QTest. Each test gets a fresh controller from SetUp, with the shared
 * delivery state reset before and after it. expectStage checks every control of the main window
 * against one table of stages: which controls are shown, which are enabled, and whether the window
 * takes input. The table also covers a second end report that arrives after the first.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "app/UpdateController.h"
#include "support/Application.h"
#include "ui/qt/MainWindow.h"
#include "ui/qt/NativeControl.h"
#include "ui/qt/TextCodec.h"
#include "update/Protocol.h"
#include "update/ReplyTimer.h"

namespace korv {
namespace {

// Ticks only when told; the stage tests never need one.
class IdleTimer : public ReplyTimer {
public:
    // Start and stop only flip a flag and nothing ever fires the tick, so no reply times out in
    // these tests.
    void start() override { running_ = true; }
    void stop() override { running_ = false; }
    bool isRunning() const override { return running_; }

private:
    bool running_ = false;
};

// The two mixed stages name which end report came first. Both count as ended; the success message
// shows in both, the failure display only in FailedThenSucceeded.
enum class Stage { Waiting, Identified, Transferring, Succeeded, Failed, SucceededThenFailed, FailedThenSucceeded };

class Controller : public ::testing::Test {
protected:
    // test::application() is called once for the suite, before any test builds a window.
    static void SetUpTestSuite() { test::application(); }
    void SetUp() override
    {
        // Resetting delivery before and after each controller keeps the state one test leaves from
        // reaching the next.
        delivery::reset();
        // The empty PortMap opens no port name, the factory ignores interval and tick and hands
        // out an IdleTimer, and the image is kImageBytes copies of one byte.
        controller = std::make_unique<UpdateController>(UpdateController::Parts{
            PortMap{}, [](std::chrono::milliseconds, ReplyTimer::Tick) { return std::make_unique<IdleTimer>(); },
            ImageStore(std::vector<std::uint8_t>(protocol::kImageBytes, 0x5A))});
        controller->startUp();
    }
    void TearDown() override
    {
        controller.reset();
        delivery::reset();
    }

    QtMainWindow& w() { return widgetOf(controller->window()); }
    bool shown(Control& c) { return widgetOf(c)->isVisibleTo(&w()); }
    bool enabled(Control& c) { return widgetOf(c)->isEnabled(); }
    // Reads the status text through the QLineEdit behind the native control.
    QString status() { return static_cast<QLineEdit*>(widgetOf(w().statusField()))->text(); }

    // Feeds an identity reply as if the serial side had received it; the same call reaches the
    // transfer once identification has been accepted.
    void identify() { controller->serial().receivedText.fire(TData("KORVANTEMIS KV-12 8.6")); }
    void pressWrite() { QTest::mouseClick(static_cast<QPushButton*>(widgetOf(w().writeButton())), Qt::LeftButton); }

    void expectStage(Stage s)
    {
        // Any stage reached through an end report, whatever came first, hides the working controls
        // and shows OK.
        const bool ended = s == Stage::Succeeded || s == Stage::Failed || s == Stage::SucceededThenFailed
            || s == Stage::FailedThenSucceeded;
        // Input is refused only while the transfer runs.
        EXPECT_EQ(w().acceptsInput(), s != Stage::Transferring);
        EXPECT_EQ(shown(w().portList()), !ended);
        EXPECT_EQ(enabled(w().portList()), s == Stage::Waiting);
        EXPECT_EQ(shown(w().statusField()), !ended);
        EXPECT_EQ(shown(w().versionLabel()), !ended);
        EXPECT_EQ(shown(w().writeButton()), !ended);
        if (!ended) {  // once hidden, whether it is enabled depends on the road taken
            EXPECT_EQ(enabled(w().writeButton()), s == Stage::Identified);
        }
        EXPECT_EQ(shown(w().progressBar()), !ended);
        // The check value field stays hidden in every stage.
        EXPECT_FALSE(shown(w().checkValueField()));
        EXPECT_EQ(shown(w().okButton()), ended);
        const bool success
            = s == Stage::Succeeded || s == Stage::SucceededThenFailed || s == Stage::FailedThenSucceeded;
        const bool failure = s == Stage::Failed || s == Stage::FailedThenSucceeded;
        EXPECT_EQ(shown(w().successMessage()), success);
        EXPECT_EQ(shown(w().errorMessage()), failure);
        EXPECT_EQ(shown(w().connectionHint()), failure);
        EXPECT_EQ(shown(w().errorIcon()), failure);
    }

    std::unique_ptr<UpdateController> controller;
};

TEST_F(Controller, StartsWaitingShownAfterStartUp)
{
    EXPECT_TRUE(w().isVisible());
    expectStage(Stage::Waiting);
}

TEST_F(Controller, FailedOpeningShowsTheNoDeviceMessageAndKeepsWaiting)
{
    auto* box = static_cast<QComboBox*>(widgetOf(w().portList()));
    w().portList().addEntry()(TData("COM9"));
    emit box->activated(0);  // COM9 is not in the (empty) port map: open result 0
    EXPECT_EQ(status(), QString::fromUtf8("На этом порту устройств не найдено."));
    expectStage(Stage::Waiting);
}

TEST_F(Controller, IdentifiedThenTransferringThenSucceeded)
{
    identify();
    EXPECT_EQ(status(), QString::fromUtf8("Устройство: KV-12   Текущая версия ПО: 8.6"));
    expectStage(Stage::Identified);
    pressWrite();
    expectStage(Stage::Transferring);
    // The Progress payload is an int32 that the bar shows as it is: 17 in, 17 out.
    controller->transfer().event(korv::TransferEvent::Progress).fire(TData(std::int32_t{17}));
    EXPECT_EQ(static_cast<QProgressBar*>(widgetOf(w().progressBar()))->value(), 17);
    controller->transfer().event(korv::TransferEvent::Finished).fire(TData("12344 65A"));
    expectStage(Stage::Succeeded);
}

TEST_F(Controller, EndReportsInEitherOrder)
{
    using korv::TransferEvent;
    struct Case {
        const char* order;
        std::vector<TransferEvent> events;  // Finished and Failed, in order
        Stage stage;
    } cases[] = {
        {"failed", {TransferEvent::Failed}, Stage::Failed},
        {"finished, failed", {TransferEvent::Finished, TransferEvent::Failed}, Stage::SucceededThenFailed},
        {"failed, finished", {TransferEvent::Failed, TransferEvent::Finished}, Stage::FailedThenSucceeded},
        {"failed, failed", {TransferEvent::Failed, TransferEvent::Failed}, Stage::Failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        // TearDown then SetUp gives each case a fresh controller inside the one test.
        TearDown();
        SetUp();
        identify();
        pressWrite();
        for (const TransferEvent e : c.events)
            controller->transfer().event(e).fire(TData(std::int32_t{3}));
        expectStage(c.stage);
    }
}

TEST_F(Controller, PortListStaysDisabledAfterIdentification)
{
    identify();
    EXPECT_FALSE(enabled(w().portList()));
    identify();  // goes to the transfer now, which rejects it: the failure display runs
    expectStage(Stage::Failed);
    // A late Finished after the failure display still leaves the port list disabled.
    controller->transfer().event(korv::TransferEvent::Finished).fire(TData(""));
    EXPECT_FALSE(enabled(w().portList()));
}

// The port list held the focus when it was locked: the write button takes
// it, and the status field does not show the device line selected, neither
// then nor once the write button has been pressed and disabled in turn.
TEST_F(Controller, AfterIdentificationTheWriteButtonHasTheFocusAndNoTextShowsSelected)
{
    w().portList().addEntry()(TData("COM9"));
    w().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    auto* box = static_cast<QComboBox*>(widgetOf(w().portList()));
    QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
    // The box is editable, so focus lands on its line edit or on the box itself.
    ASSERT_TRUE(box->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == box);
    auto* field = static_cast<QLineEdit*>(widgetOf(w().statusField()));

    identify();
    EXPECT_EQ(QApplication::focusWidget(), widgetOf(w().writeButton()));
    EXPECT_FALSE(field->hasSelectedText()) << field->selectedText().toStdString();

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);  // the focused button, from the keyboard
    expectStage(Stage::Transferring);
    EXPECT_FALSE(field->hasSelectedText()) << field->selectedText().toStdString();
}

TEST_F(Controller, RoutesTheFirstTextAfterAcceptanceToTheTransfer)
{
    controller->serial().receivedText.fire(TData("KORVANTEMIS V2"));
    expectStage(Stage::Identified);
    // The first piece was accepted as the identity on its own, so this rest goes to the transfer,
    // which rejects it.
    controller->serial().receivedText.fire(TData(" 1.05\r\n"));  // the rest of the reply
    expectStage(Stage::Failed);
}

TEST_F(Controller, NothingReactsAfterTheWindowHasClosed)
{
    // After closing, an identity reply leaves the status field at its starting prompt.
    w().close();
    EXPECT_FALSE(w().isVisible());
    identify();
    EXPECT_EQ(status(), QString::fromUtf8("Выберите порт с подключённым устройством."));
}

}  // namespace
}  // namespace korv
