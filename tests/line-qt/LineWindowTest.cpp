#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <atomic>
#include <canberra.h>
#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "lang/Translate.h"
#include "line-qt/FakeLineEngine.h"
#include "line-qt/XDisplay.h"
#include "line/LineLook.h"
#include "line/TileFit.h"
#include "line/TileLayout.h"
#include "line/TileLines.h"
#include "line/qt/CanberraSounds.h"
#include "line/qt/LineWindow.h"
#include "line/qt/ProblemWindow.h"
#include "line/qt/QtLook.h"
#include "line/qt/SlotTile.h"
#include "line/qt/StationBar.h"
#include "line/qt/TileGrid.h"
#include "support/Application.h"

namespace korv {
namespace {

using namespace std::chrono_literals;
using line::ResultSound;
using line::StationView;
using line::Tile;
using line::TileState;

constexpr auto kPatience = 20s;

class RecordedSounds : public line::ResultSounds {
public:
    void play(ResultSound sound) override { played.push_back(sound); }
    std::vector<ResultSound> played;
};

// The device every tile names, as the engine tells it.
jobs::Identity kv12()
{
    return {"KORVANTEMIS KV-12 8.6", "KV-12", "8.6"};
}

// A moment of today at that local hour and minute, as a tile holds it.
std::chrono::system_clock::time_point todayAt(int hour, int minute)
{
    std::time_t now = std::time(nullptr);
    std::tm local = *std::localtime(&now);
    local.tm_hour = hour;
    local.tm_min = minute;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

// A job that got no answer from its device.
jobs::Summary noAnswer()
{
    jobs::Summary summary;
    summary.outcome = jobs::Outcome::NotIdentified;
    return summary;
}

// A job whose device acknowledged a block with a wrong check value.
jobs::Summary wrongCheckValue()
{
    jobs::Summary summary;
    summary.outcome = jobs::Outcome::TransferFailed;
    summary.transferFailure.block = 3;
    summary.transferFailure.replyHex = "12 34";
    summary.transferFailure.expectedHex = "AB CD";
    return summary;
}

StationView stationWith(int count)
{
    StationView view;
    view.name = "Линия 3";
    view.imageFile = "korvantemis-8.7.bin";
    view.imageVersion = "8.7";
    view.imageSha256 = "3f9a0c1d77e2b4a6c0ffee00112233445566778899aabbccddeeff0011223344";
    for (int i = 0; i < count; ++i) {
        Tile tile;
        tile.name = "Стенд " + std::to_string(i + 1);
        tile.port = "/dev/ttyUSB" + std::to_string(i);
        view.tiles.push_back(tile);
    }
    return view;
}

std::string utf8(const QString& text)
{
    return text.toStdString();
}

// The label's words, its lines joined again.
std::string labelText(const QWidget& parent, const char* name)
{
    const auto* label = parent.findChild<QLabel*>(name);
    return label == nullptr ? std::string("<no label ") + name + ">" : utf8(QString(label->text()).replace('\n', ' '));
}

// Why the label's text is not shown whole in its box (empty when it is):
// its lines, broken between words as the label breaks them, within the
// label, and no word wider than the label.
std::string notWhole(const QLabel& label)
{
    const QFontMetrics metrics(label.font());
    const QRect needed = metrics.boundingRect(QRect(0, 0, label.width(), 1 << 20),
                                              Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, label.text());
    if (needed.height() > label.height())
        return utf8(label.text()) + " needs " + std::to_string(needed.height()) + " px of "
            + std::to_string(label.height());
    for (const QString& word : label.text().split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) > label.width())
            return utf8(word) + " is wider than " + std::to_string(label.width()) + " px";
    }
    return {};
}

// Contrast of two colours as the accessibility guidelines reckon it.
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void closeAsTheWindowManagerDoes(const QWidget& window)
{
    const std::string problem = test::closeAsTheWindowManagerDoes(static_cast<std::uint32_t>(window.winId()));
    ASSERT_EQ(problem, "");
}

void typeKeys(const std::string& keys)
{
    const std::string problem = test::typeKeys(keys);
    ASSERT_EQ(problem, "");
}

class LineWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        displayFound = test::useTheTestDisplay();
        test::application();
    }

    void SetUp() override
    {
        ASSERT_TRUE(displayFound) << "no display number in " << KORV_DISPLAY_FILE;
        window = std::make_unique<line::LineWindow>(engine, sounds);
    }

    void TearDown() override { window.reset(); }

    void open(int count, QSize size = {1280, 800})
    {
        engine.change([&](StationView& view) { view = stationWith(count); });
        window->resize(size);
        window->start();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    static bool until(const std::function<bool()>& ready) { return test::serveUntil(ready, kPatience); }

    // Waits until the window has drawn everything it was told of.
    bool settled()
    {
        return until([&] { return !window->redrawHeld(); });
    }

    void changeTile(std::size_t slot, const std::function<void(Tile&)>& edit)
    {
        engine.change([&](StationView& view) { edit(view.tiles.at(slot)); });
    }

    // The window has the keyboard: what is typed goes to it.
    bool focused()
    {
        window->activateWindow();
        return until([&] { return QApplication::activeWindow() == window.get() && window->hasFocus(); });
    }

    // xdotool's keys typed while the window serves its events, as keys
    // come from a scanner or a person.
    void typeWhileServing(const std::vector<std::string>& commands)
    {
        std::atomic<bool> done = false;
        std::string problem;
        std::thread typist([&] {
            problem = test::xdotool(commands);
            done = true;
        });
        const bool ended = until([&] { return done.load(); });
        typist.join();
        ASSERT_TRUE(ended) << "xdotool did not end";
        ASSERT_EQ(problem, "");
    }

    // What the engine was given once it has been given count things.
    std::vector<std::string> givenOnce(std::size_t count)
    {
        until([&] { return engine.given().size() >= count; });
        return engine.given();
    }

    line::SlotTile& tile(std::size_t slot) { return *window->grid().tiles().at(slot); }
    std::size_t tileCount() { return window->grid().tiles().size(); }

    static inline bool displayFound = false;
    test::FakeLineEngine engine;
    RecordedSounds sounds;
    std::unique_ptr<line::LineWindow> window;
};

// 1, 4, 16 and 64 slots: every tile shown inside the grid, none over
// another, together filling it, each near a card's shape; up to 16, with its
// state's words large enough to read from across the room; a larger window,
// larger words.
TEST_F(LineWindowTest, TilesFillTheWindowAndReadFromAfar)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    for (const int count : {1, 4, 16, 64}) {
        SCOPED_TRACE(std::to_string(count) + " slots");
        engine.change([&](StationView& view) { view = stationWith(count); });
        ASSERT_TRUE(until([&] { return tileCount() == static_cast<std::size_t>(count); }));
        const QRect area = window->grid().rect();
        long long covered = 0;
        for (std::size_t i = 0; i < tileCount(); ++i) {
            const QRect place = tile(i).geometry();
            EXPECT_TRUE(tile(i).isVisible()) << i;
            EXPECT_TRUE(area.contains(place)) << i;
            for (std::size_t j = 0; j < i; ++j)
                EXPECT_FALSE(place.intersects(tile(j).geometry())) << i << " over " << j;
            const double aspect = static_cast<double>(place.width()) / place.height();
            EXPECT_GE(aspect, 0.9) << i;
            EXPECT_LE(aspect, 3.0) << i;
            covered += static_cast<long long>(place.width()) * place.height();
            const auto* state = tile(i).findChild<QLabel*>("state");
            if (count <= 16) {
                EXPECT_GE(state->font().pixelSize(), 22) << i;
            }
            EXPECT_EQ(notWhole(*state), "") << i;
        }
        EXPECT_GE(covered, static_cast<long long>(area.width()) * area.height() * 9 / 10);
    }
    engine.change([&](StationView& view) { view = stationWith(16); });
    ASSERT_TRUE(until([&] { return tileCount() == 16; }));
    const int before = tile(0).findChild<QLabel*>("state")->font().pixelSize();
    window->resize(1920, 1080);
    ASSERT_TRUE(until([&] { return window->size() == QSize(1920, 1080); }));
    EXPECT_GT(tile(0).findChild<QLabel*>("state")->font().pixelSize(), before);
}

// The tiles where TileLayout puts them, the same grid as on Windows.
TEST_F(LineWindowTest, TilesAreWhereTheLayoutPutsThem)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    for (const int count : {1, 3, 8, 16, 64}) {
        for (const QSize size : {QSize(1280, 800), QSize(700, 1000)}) {
            SCOPED_TRACE(std::to_string(count) + " slots in " + std::to_string(size.width()) + "x"
                         + std::to_string(size.height()));
            engine.change([&](StationView& view) { view = stationWith(count); });
            window->resize(size);
            ASSERT_TRUE(
                until([&] { return tileCount() == static_cast<std::size_t>(count) && window->size() == size; }));
            const QSize area = window->grid().size();
            const line::Grid grid = line::gridFor(tileCount(), area.width(), area.height());
            for (std::size_t i = 0; i < tileCount(); ++i) {
                const line::Box box = line::tileBox(grid, i, {0, 0, area.width(), area.height()}, line::kTileGap);
                EXPECT_EQ(tile(i).geometry(), QRect(box.left, box.top, box.width, box.height)) << i;
            }
        }
    }
}

struct StateCase {
    TileState state;
    const char* words;
    const char* port;
    const char* detail;
    const char* adviceHas;
    // The background's kind, as a person names it.
    bool (*colour)(const QColor&);
    const char* colourName;
};

bool grey(const QColor& c)
{
    return c.hsvSaturation() < 40 && c.value() > 100;
}
bool blue(const QColor& c)
{
    return c.hsvSaturation() > 120 && c.hue() >= 195 && c.hue() <= 235;
}
bool amber(const QColor& c)
{
    return c.hsvSaturation() > 120 && c.hue() >= 30 && c.hue() <= 50 && c.value() > 200;
}
bool green(const QColor& c)
{
    return c.hsvSaturation() > 120 && c.hue() >= 95 && c.hue() <= 145;
}
bool red(const QColor& c)
{
    return c.hsvSaturation() > 120 && (c.hue() <= 10 || c.hue() >= 350) && c.value() > 150;
}
bool purple(const QColor& c)
{
    return c.hsvSaturation() > 120 && c.hue() >= 260 && c.hue() <= 300;
}
bool darkRed(const QColor& c)
{
    return c.hsvSaturation() > 120 && (c.hue() <= 10 || c.hue() >= 350) && c.value() < 120;
}

// Each state in its words and colour, with what it has to tell, the text
// readable on the colour; and the colours all different.
TEST_F(LineWindowTest, EachStateShowsItsWordsAndColour)
{
    const StateCase cases[] = {
        {TileState::Waiting, "Waiting for a device", "/dev/ttyUSB1", "", "", grey, "grey"},
        {TileState::Identifying, "Identifying the device", "/dev/ttyUSB1", "KV-12 8.6", "", blue, "blue"},
        {TileState::Labelling, "Scan the label", "/dev/ttyUSB1", "KV-12 8.6", "", purple, "purple"},
        {TileState::Writing, "Writing", "/dev/ttyUSB1", "KV-12 8.6", "", amber, "amber"},
        {TileState::Updated, "Updated", "/dev/ttyUSB1", "KV-12 8.6 at 14:05", "Unplug the device", green, "green"},
        {TileState::Failed, "Failed", "/dev/ttyUSB1 · KV-12 8.6", "The device did not answer · 14:05",
         "Check that the device is in bootloader mode", red, "red"},
        {TileState::Stopped, "Slot stopped", "/dev/ttyUSB1", "The record could not be written",
         "This slot takes no more devices until the station is started again", darkRed, "dark red"},
    };
    ASSERT_NO_FATAL_FAILURE(open(2));
    std::vector<QRgb> seen;
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.words);
        changeTile(1, [&](Tile& t) {
            t.state = c.state;
            t.percent = 40;
            t.device = kv12();
            t.endedAt = todayAt(14, 5);
            t.failure = noAnswer();
        });
        ASSERT_TRUE(until([&] { return labelText(tile(1), "state") == c.words; })) << labelText(tile(1), "state");
        EXPECT_EQ(labelText(tile(1), "name"), "Стенд 2");
        EXPECT_EQ(labelText(tile(1), "port"), c.port);
        EXPECT_EQ(labelText(tile(1), "detail"), c.detail);
        EXPECT_NE(labelText(tile(1), "advice").find(c.adviceHas), std::string::npos) << labelText(tile(1), "advice");
        // The colour as drawn, in the tile's margin.
        const QImage drawn = tile(1).grab().toImage();
        const QColor background = drawn.pixelColor(1, 1);
        EXPECT_TRUE(c.colour(background)) << c.colourName << " expected, " << utf8(background.name()) << " drawn";
        // The very colours of the look both faces draw from.
        const line::TileLook look = line::lookOf(c.state);
        EXPECT_EQ(utf8(background.name()), utf8(line::qtColour(look.background).name()));
        EXPECT_EQ(utf8(tile(1).findChild<QLabel*>("state")->palette().color(QPalette::WindowText).name()),
                  utf8(line::qtColour(look.text).name()));
        EXPECT_GE(contrast(tile(1).palette().color(QPalette::WindowText), background), 4.5);
        seen.push_back(background.rgb());
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::unique(seen.begin(), seen.end()), seen.end()) << "two states share a colour";
    // The other tile untouched, and a slot whose adapter is away says so.
    EXPECT_EQ(labelText(tile(0), "state"), "Waiting for a device");
    changeTile(0, [](Tile& t) { t.port.clear(); });
    EXPECT_TRUE(until([&] { return labelText(tile(0), "port") == "adapter not plugged in"; }))
        << labelText(tile(0), "port");
}

// While writing, a bar with the percent in place of the advice; gone with
// the result.
TEST_F(LineWindowTest, WritingShowsABarWithThePercent)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    const auto* bar = tile(2).findChild<QProgressBar*>("bar");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible());
    for (const int percent : {0, 37, 100}) {
        changeTile(2, [&](Tile& t) {
            t.state = TileState::Writing;
            t.percent = percent;
        });
        ASSERT_TRUE(until([&] { return bar->isVisible() && bar->value() == percent; })) << percent;
        EXPECT_EQ(utf8(bar->text()), std::to_string(percent) + " %");
        EXPECT_FALSE(tile(2).findChild<QLabel*>("advice")->isVisible());
    }
    EXPECT_FALSE(tile(1).findChild<QProgressBar*>("bar")->isVisible());
    changeTile(2, [](Tile& t) { t.state = TileState::Updated; });
    ASSERT_TRUE(until([&] { return labelText(tile(2), "state") == "Updated"; }));
    EXPECT_FALSE(bar->isVisible());
}

// A result stays on its tile while the others change, until the engine
// says its device is gone.
TEST_F(LineWindowTest, AResultStaysUntilTheDeviceIsUnplugged)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    changeTile(0, [](Tile& t) {
        t.state = TileState::Updated;
        t.device = kv12();
        t.endedAt = todayAt(9, 41);
    });
    for (int percent = 10; percent <= 90; percent += 40) {
        changeTile(1, [&](Tile& t) {
            t.state = TileState::Writing;
            t.percent = percent;
        });
        ASSERT_TRUE(until([&] { return tile(1).findChild<QProgressBar*>("bar")->value() == percent; }));
        EXPECT_EQ(labelText(tile(0), "state"), "Updated");
        EXPECT_EQ(labelText(tile(0), "detail"), "KV-12 8.6 at 09:41");
    }
    changeTile(0, [](Tile& t) {
        t = Tile{};
        t.name = "Стенд 1";
        t.port = "/dev/ttyUSB0";
    });
    EXPECT_TRUE(until([&] { return labelText(tile(0), "state") == "Waiting for a device"; }));
    EXPECT_EQ(labelText(tile(0), "detail"), "");
}

// Each new result sounds once, a pass and a fail each its own sound; other
// changes, and the same result drawn again, sound nothing. Results that come
// between two redraws are heard too.
TEST_F(LineWindowTest, EachNewResultSoundsOnce)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    std::vector<ResultSound> expected;
    const auto heard = [&] { return until([&] { return sounds.played.size() >= expected.size(); }) && settled(); };

    changeTile(0, [](Tile& t) { t.state = TileState::Writing; });
    ASSERT_TRUE(heard());
    EXPECT_EQ(sounds.played, expected);

    changeTile(0, [](Tile& t) {
        t.state = TileState::Updated;
        t.counts.sinceStart.updated = 1;
    });
    expected.push_back(ResultSound::Passed);
    ASSERT_TRUE(heard());
    EXPECT_EQ(sounds.played, expected);

    for (int percent : {20, 60}) {
        changeTile(1, [&](Tile& t) {
            t.state = TileState::Writing;
            t.percent = percent;
        });
        ASSERT_TRUE(until([&] { return tile(1).findChild<QProgressBar*>("bar")->value() == percent; }));
    }
    changeTile(1, [](Tile& t) {
        t.state = TileState::Failed;
        t.counts.sinceStart.failed = 1;
    });
    expected.push_back(ResultSound::Failed);
    ASSERT_TRUE(heard());
    EXPECT_EQ(sounds.played, expected);

    // Unplugged and the next device updated, faster than the window redraws.
    changeTile(0, [](Tile& t) { t.state = TileState::Waiting; });
    changeTile(0, [](Tile& t) {
        t.state = TileState::Updated;
        t.counts.sinceStart.updated = 2;
    });
    expected.push_back(ResultSound::Passed);
    ASSERT_TRUE(heard());
    EXPECT_EQ(sounds.played, expected);

    changeTile(1, [](Tile& t) { t.state = TileState::Stopped; });
    expected.push_back(ResultSound::Failed);
    ASSERT_TRUE(heard());
    EXPECT_EQ(sounds.played, expected);
}

// The bar: the station, the image with the start of its SHA-256, the counts;
// a station-wide problem in red while there is one. The title names the
// station; each tile has its slot's counts.
// Every tile failed, with a long reason, from 1 to 64 slots in windows of
// several sizes: every text whole in its box (no word cut, no line below
// the box); up to 16 slots at 1280 × 800 and up to 9 at 1024 × 768 the
// reason and time, the state and the name at kReadablePixels or more. The
// station's problem at the top whole and as readable.
TEST_F(LineWindowTest, AFailuresReasonAndTimeAreWholeAtEverySize)
{
    ASSERT_NO_FATAL_FAILURE(open(1));
    struct Case {
        QSize size;
        int readableUpTo;
    };
    const Case cases[] = {{{1024, 768}, 9}, {{1280, 800}, 16}, {{1920, 1040}, 16}, {{800, 600}, 0}};
    for (const Case& c : cases) {
        for (const int count : {1, 4, 9, 16, 64}) {
            SCOPED_TRACE(std::to_string(count) + " slots in " + std::to_string(c.size.width()) + "x"
                         + std::to_string(c.size.height()));
            engine.change([&](StationView& view) {
                view = stationWith(count);
                view.problem.records.push_back(
                    {"Стенд 1", records::RecordFailure{"/var/lib/korvantemis/records", 28, "No space left on device"}});
                for (Tile& t : view.tiles) {
                    t.state = TileState::Failed;
                    t.device = kv12();
                    t.endedAt = todayAt(14, 5);
                    t.failure = wrongCheckValue();
                    t.counts.today = {112, 3};
                }
            });
            window->resize(c.size);
            ASSERT_TRUE(until([&] {
                return tileCount() == static_cast<std::size_t>(count) && window->size() == c.size
                    && labelText(tile(count - 1), "state") == "Failed";
            }));
            for (std::size_t i = 0; i < tileCount(); ++i) {
                for (const char* name : {"name", "port", "state", "detail", "advice", "counts"}) {
                    const auto* label = tile(i).findChild<QLabel*>(name);
                    ASSERT_NE(label, nullptr) << name;
                    EXPECT_TRUE(label->isVisible()) << name;
                    EXPECT_TRUE(tile(i).rect().contains(label->geometry())) << name;
                    EXPECT_EQ(notWhole(*label), "") << name << " of tile " << i;
                }
                EXPECT_EQ(labelText(tile(i), "detail"), "The device reported a wrong check value · 14:05");
                if (count <= c.readableUpTo) {
                    for (const char* name : {"name", "state", "detail"})
                        EXPECT_GE(tile(i).findChild<QLabel*>(name)->font().pixelSize(), line::kReadablePixels) << name;
                }
            }
            const auto* problem = window->bar().findChild<QLabel*>("problem");
            EXPECT_TRUE(problem->isVisible());
            EXPECT_GE(problem->font().pixelSize(), line::kReadablePixels);
            const QRect inside = problem->contentsRect();
            const QFontMetrics metrics(problem->font());
            EXPECT_LE(
                metrics.boundingRect(QRect(0, 0, inside.width(), 1 << 20), Qt::TextWordWrap, problem->text()).height(),
                inside.height());
        }
    }
}

TEST_F(LineWindowTest, TheBarShowsTheStationTheImageAndTheCounts)
{
    ASSERT_NO_FATAL_FAILURE(open(3));
    engine.change([](StationView& view) {
        view.counts.sinceStart = {12, 2};
        view.counts.today = {40, 3};
        view.tiles[1].counts.sinceStart = {3, 1};
        view.tiles[1].counts.today = {5, 2};
    });
    line::StationBar& bar = window->bar();
    ASSERT_TRUE(until([&] { return labelText(bar, "today") == "Today: 40 updated, 3 failed"; }))
        << labelText(bar, "today");
    EXPECT_EQ(labelText(bar, "station"), "Линия 3");
    EXPECT_EQ(labelText(bar, "image"), "Image: korvantemis-8.7.bin, version 8.7, SHA-256 3f9a0c1d");
    EXPECT_EQ(labelText(bar, "sinceStart"), "Since the start: 12 updated, 2 failed");
    EXPECT_EQ(utf8(window->windowTitle()), "Линия прошивки — Линия 3");
    EXPECT_EQ(labelText(tile(1), "counts"), "today 5 updated, 2 failed; since the start 3 and 1");
    engine.change([](StationView& view) {
        view.imageFile.clear();
        view.imageVersion.clear();
    });
    EXPECT_TRUE(until([&] {
        return labelText(bar, "image") == "Image: the built-in image, version not given, SHA-256 3f9a0c1d";
    })) << labelText(bar, "image");
    auto* problem = bar.findChild<QLabel*>("problem");
    EXPECT_FALSE(problem->isVisible());

    const int gridTop = window->grid().y();
    engine.change([](StationView& view) {
        view.sharedFolder = "/mnt/records";
        view.problem.shareAway = records::RecordFailure{"/mnt/records", 5, "Input/output error"};
    });
    ASSERT_TRUE(until([&] { return problem->isVisible(); }));
    EXPECT_TRUE(utf8(problem->text()).starts_with("the shared folder /mnt/records cannot be written"))
        << utf8(problem->text());
    EXPECT_TRUE(red(problem->grab().toImage().pixelColor(1, 1)));
    EXPECT_TRUE(window->rect().contains(problem->geometry().translated(bar.pos())));
    EXPECT_GT(window->grid().y(), gridTop) << "the problem's row takes its room from the tiles";

    engine.change([](StationView& view) { view.problem = {}; });
    EXPECT_TRUE(until([&] { return !problem->isVisible(); }));
    EXPECT_EQ(window->grid().y(), gridTop);
}

TEST_F(LineWindowTest, ClosingWhileDevicesAreWrittenAsksNamingTheirJigs)
{
    ASSERT_NO_FATAL_FAILURE(open(6));
    engine.setBusy({"Стенд 2", "Стенд 5"});
    QPointer<QMessageBox> question;
    const auto asked = [&] {
        return until([&] {
            question = window->findChild<QMessageBox*>();
            return question != nullptr && question->isVisible() && QApplication::activeWindow() == question;
        });
    };

    ASSERT_NO_FATAL_FAILURE(closeAsTheWindowManagerDoes(*window));
    ASSERT_TRUE(asked()) << "no question";
    const std::string text = utf8(question->text() + "\n" + question->informativeText());
    for (const char* part : {"Стенд 2, Стенд 5", "interrupted", "without working firmware until it is written again",
                             "recorded as interrupted"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " not in:\n" << text;
    EXPECT_EQ(text.find("Стенд 1"), std::string::npos) << text;
    EXPECT_TRUE(window->isVisible());

    // Escape keeps the window, and the updates go on.
    ASSERT_NO_FATAL_FAILURE(typeKeys("Escape"));
    ASSERT_TRUE(until([&] { return question == nullptr || !question->isVisible(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(engine.stops(), 0);

    // Asked again; the answer that closes stops the engine first.
    ASSERT_NO_FATAL_FAILURE(closeAsTheWindowManagerDoes(*window));
    ASSERT_TRUE(asked()) << "not asked the second time";
    ASSERT_NO_FATAL_FAILURE(typeKeys("alt+i"));
    ASSERT_TRUE(until([&] { return !window->isVisible(); }));
    EXPECT_EQ(engine.stops(), 1);
}

// While the question is open it names the jigs in the middle of an update
// now; when none is left it goes, and the window stays until closed again.
TEST_F(LineWindowTest, TheQuestionFollowsTheJigsBeingWritten)
{
    ASSERT_NO_FATAL_FAILURE(open(6));
    engine.setBusy({"Стенд 2", "Стенд 5"});
    ASSERT_NO_FATAL_FAILURE(closeAsTheWindowManagerDoes(*window));
    QPointer<QMessageBox> question;
    ASSERT_TRUE(until([&] {
        question = window->findChild<QMessageBox*>();
        return question != nullptr && question->isVisible();
    })) << "no question";

    engine.setBusy({"Стенд 5"});
    changeTile(1, [](Tile& t) { t.state = TileState::Updated; });
    EXPECT_TRUE(until([&] { return utf8(question->text()) == line::closeQuestion({"Стенд 5"}); }))
        << utf8(question->text());

    engine.setBusy({});
    changeTile(4, [](Tile& t) { t.state = TileState::Updated; });
    ASSERT_TRUE(until([&] { return question == nullptr || !question->isVisible(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(engine.stops(), 0);

    ASSERT_NO_FATAL_FAILURE(closeAsTheWindowManagerDoes(*window));
    ASSERT_TRUE(until([&] { return !window->isVisible(); }));
    EXPECT_EQ(engine.stops(), 1);
}

TEST_F(LineWindowTest, ClosingWhenIdleAsksNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    ASSERT_NO_FATAL_FAILURE(closeAsTheWindowManagerDoes(*window));
    ASSERT_TRUE(until([&] { return !window->isVisible(); }));
    EXPECT_EQ(window->findChild<QMessageBox*>(), nullptr);
    EXPECT_EQ(engine.stops(), 1);
}

// Changes faster than a person reads are drawn together: many changes, few
// redraws, the last change always drawn; and no redraw waits once they stop.
TEST_F(LineWindowTest, ManyChangesAreDrawnInFewRedraws)
{
    ASSERT_NO_FATAL_FAILURE(open(16));
    ASSERT_TRUE(settled());
    const int before = window->redraws();
    constexpr int kChanges = 300;
    for (int k = 1; k <= kChanges; ++k) {
        changeTile(static_cast<std::size_t>(k % 16), [&](Tile& t) {
            t.state = TileState::Writing;
            t.percent = k % 100;
        });
        QCoreApplication::processEvents();  // the window takes each notice as it comes
    }
    changeTile(0, [](Tile& t) { t.percent = 99; });
    ASSERT_TRUE(until([&] { return tile(0).findChild<QProgressBar*>("bar")->value() == 99; }));
    ASSERT_TRUE(settled()) << "redraws go on with nothing changing";
    const int redraws = window->redraws() - before;
    EXPECT_GE(redraws, 1);
    EXPECT_LE(redraws * 10, kChanges) << redraws << " redraws for " << kChanges << " changes";
}

// Changes told on the engine's own threads reach the window, the last one
// drawn.
TEST_F(LineWindowTest, ChangesFromTheEnginesThreadsAreDrawn)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    std::vector<std::thread> engineThreads;
    for (std::size_t slot = 0; slot < 4; ++slot)
        engineThreads.emplace_back([&, slot] {
            for (int percent = 0; percent <= 100; ++percent)
                changeTile(slot, [&](Tile& t) {
                    t.state = TileState::Writing;
                    t.percent = percent;
                });
        });
    for (std::thread& t : engineThreads)
        t.join();
    for (std::size_t slot = 0; slot < 4; ++slot)
        EXPECT_TRUE(until([&] { return tile(slot).findChild<QProgressBar*>("bar")->value() == 100; })) << slot;
}

// A change the engine tells after the window has gone reaches nothing: the
// engine may still be ending its threads then.
TEST_F(LineWindowTest, AChangeAfterTheWindowHasGoneReachesNothing)
{
    ASSERT_NO_FATAL_FAILURE(open(2));
    ASSERT_TRUE(settled());
    changeTile(0, [](Tile& t) { t.state = TileState::Identifying; });
    ASSERT_TRUE(until([&] { return labelText(tile(0), "state") == "Identifying the device"; }));
    window.reset();
    changeTile(0, [](Tile& t) { t.state = TileState::Writing; });
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.view().tiles[0].state, TileState::Writing);
}

// Operators cannot change the image, the slots or the records: the window
// has nothing to press, type into or choose from.
TEST_F(LineWindowTest, HasNoControlThatChangesTheStation)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    EXPECT_TRUE(window->findChildren<QAbstractButton*>().isEmpty());
    EXPECT_TRUE(window->findChildren<QLineEdit*>().isEmpty());
    EXPECT_TRUE(window->findChildren<QComboBox*>().isEmpty());
    EXPECT_TRUE(window->findChildren<QMenuBar*>().isEmpty());
    EXPECT_TRUE(window->findChildren<QAction*>().isEmpty());
    EXPECT_EQ(window->contextMenuPolicy(), Qt::DefaultContextMenu);
}

// The guide's pictures: 4 and 16 slots in their different states, in
// English and, for the guide in Russian, in Russian (line-4-slots.ru.png).
TEST_F(LineWindowTest, ScreenshotsForTheGuide)
{
    struct Language {
        const char* code;
        const char* suffix;
        const char* slot;
    };
    const Language languages[] = {{"", "", "Jig "}, {"ru", ".ru", "Стенд "}};
    ASSERT_TRUE(QDir().mkpath(KORV_SCREENSHOTS));
    ASSERT_NO_FATAL_FAILURE(open(4));
    for (const Language& language : languages) {
        lang::useLanguage(language.code);
        for (const int count : {4, 16}) {
            StationView view = stationWith(count);
            view.counts = {{118, 4}, {342, 9}};
            const TileState states[] = {TileState::Updated, TileState::Writing,     TileState::Failed,
                                        TileState::Waiting, TileState::Identifying, TileState::Stopped};
            for (std::size_t i = 0; i < view.tiles.size(); ++i) {
                Tile& t = view.tiles[i];
                t.name = language.slot + std::to_string(i + 1);
                t.state = states[i % std::size(states)];
                t.percent = static_cast<int>(23 + 11 * i) % 100;
                t.device = kv12();
                t.endedAt = todayAt(14, 5);
                t.failure = noAnswer();
                t.counts = {{static_cast<int>(30 - i), static_cast<int>(i % 3)}, {static_cast<int>(80 - i), 1}};
            }
            engine.change([&](StationView& v) { v = view; });
            ASSERT_TRUE(until(
                [&] { return tileCount() == view.tiles.size() && labelText(tile(0), "name") == view.tiles[0].name; }));
            const QString file
                = QStringLiteral(KORV_SCREENSHOTS "/line-%1-slots%2.png").arg(count).arg(QString(language.suffix));
            ASSERT_TRUE(window->grab().save(file)) << utf8(file);
            EXPECT_EQ(QImage(file).size(), window->size());
        }
    }
    lang::useLanguage("");
}

// Codes typed at a scanner's speed, a few ms a key, reach the engine whole
// and in order while 16 tiles redraw as fast as the engine changes them.
TEST_F(LineWindowTest, ScannedCodesReachTheEngineWhileTilesRedraw)
{
    ASSERT_NO_FATAL_FAILURE(open(16));
    ASSERT_TRUE(focused());
    std::atomic<bool> typing = true;
    std::thread engineThread([&] {
        for (int step = 0; typing; ++step)
            engine.change([&](StationView& view) {
                for (Tile& t : view.tiles) {
                    t.state = TileState::Writing;
                    t.percent = step % 101;
                }
            });
    });
    const int redrawsBefore = window->redraws();
    // Rounds of a second or so of keys, until the tiles have been redrawn
    // at least twice while codes came: how many a round sees depends on
    // the machine's speed, which this does not measure.
    std::vector<std::string> expected;
    for (int round = 0; round < 8 && window->redraws() < redrawsBefore + 2; ++round) {
        std::vector<std::string> codes = {"WO-77/3", "Petrova A.", "12345678"};
        for (int i = 1; i <= 20; ++i)
            codes.push_back("KV-" + std::to_string(2026 + round) + "-" + std::to_string(100000 + i));
        // xdotool types a line's end as Return.
        std::string lines;
        for (const std::string& code : codes) {
            lines += code + "\n";
            expected.push_back("scan - " + code);
        }
        const std::vector<std::string> commands = {"type", "--delay", "3", lines};
        typeWhileServing(commands);
        givenOnce(expected.size());
    }
    const std::vector<std::string> given = givenOnce(expected.size());
    typing = false;
    engineThread.join();
    EXPECT_EQ(given, expected);
    EXPECT_GE(window->redraws(), redrawsBefore + 2) << "the tiles were not redrawn while the codes came";
}

// What a scan came to is drawn as soon as the engine tells it, while the
// tiles' changes wait for the redraw pace. No event loop runs in between:
// the pace's timer stays active throughout.
TEST_F(LineWindowTest, AScansOutcomeDoesNotWaitForThePace)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    ASSERT_TRUE(settled());
    const auto deliver = [&] { QCoreApplication::sendPostedEvents(window.get()); };
    changeTile(0, [](Tile& t) {
        t.state = TileState::Writing;
        t.percent = 10;
    });
    deliver();
    ASSERT_TRUE(window->redrawHeld());
    const int paced = window->redraws();
    QTest::keyClicks(window.get(), "KV-1");
    QTest::keyClick(window.get(), Qt::Key_Return);
    EXPECT_EQ(engine.given(), std::vector<std::string>{"scan - KV-1"});
    changeTile(0, [](Tile& t) { t.percent = 11; });
    deliver();
    EXPECT_EQ(window->redraws(), paced) << "a percent was drawn before the pace";
    jobs::ScanOutcome outcome;
    outcome.kind = jobs::ScanOutcome::Kind::Refused;
    outcome.code = "KV-1";
    outcome.refusal = jobs::ScanRefusal::NoSlotWaits;
    engine.change([&](StationView& view) { view.lastScan = outcome; });
    deliver();
    EXPECT_EQ(window->redraws(), paced + 1) << "the scan's outcome waited for the pace";
    EXPECT_EQ(labelText(window->bar(), "scan"), line::wordsFor(engine.view()).scan);
    EXPECT_TRUE(window->redrawHeld());
}

// Cyrillic comes whole: a name typed for a sign-in, a code in Russian.
TEST_F(LineWindowTest, CyrillicIsTakenWhole)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    ASSERT_TRUE(focused());
    // The keys as a Russian layout gives them: each with its letter.
    const auto type = [&](const char* text) {
        for (const QChar letter : QString::fromUtf8(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(letter));
            QApplication::sendEvent(window.get(), &press);
        }
    };
    type("Иванова А.");
    QTest::keyClick(window.get(), Qt::Key_Return);
    type("ЗН-Ёж");
    QTest::keyClick(window.get(), Qt::Key_Backspace);
    QTest::keyClick(window.get(), Qt::Key_Enter);
    EXPECT_EQ(givenOnce(2), (std::vector<std::string>{"scan - Иванова А.", "scan - ЗН-Ё"}));
}

// A tile's number and a pause pick it for the code that follows, and so do
// its number and Enter; a code typed by hand is taken as a scanned one.
TEST_F(LineWindowTest, ATilesNumberKeyPicksItForTheCode)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    ASSERT_TRUE(focused());
    // The pick is made once the pause has passed, before any other key.
    typeWhileServing({"key", "3"});
    EXPECT_EQ(givenOnce(1), std::vector<std::string>{"pick 2"});
    typeWhileServing({"type", "--delay", "3", "KV-9\n"});
    EXPECT_EQ(givenOnce(2), (std::vector<std::string>{"pick 2", "scan 2 KV-9"}));
    typeWhileServing({"key", "2", "Return", "type", "--delay", "3", "KV-8\n"});
    EXPECT_EQ(givenOnce(4), (std::vector<std::string>{"pick 2", "scan 2 KV-9", "pick 1", "scan 1 KV-8"}));
    typeWhileServing({"type", "--delay", "250", "3KV-7\n"});
    EXPECT_EQ(givenOnce(5).back(), "scan - 3KV-7");
}

// What has been typed is on the bar until Enter or Escape; Backspace
// takes the last character back.
TEST_F(LineWindowTest, TheBarShowsWhatIsTyped)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    ASSERT_TRUE(focused());
    const auto scanRow = [&] { return labelText(window->bar(), "scan"); };
    typeWhileServing({"type", "--delay", "3", "KV-12x"});
    typeWhileServing({"key", "BackSpace"});
    EXPECT_TRUE(until([&] { return scanRow() == line::typedText("KV-12", false); })) << scanRow();
    EXPECT_TRUE(window->bar().findChild<QLabel*>("scan")->isVisible());
    typeWhileServing({"key", "Escape"});
    EXPECT_TRUE(until([&] { return scanRow().empty(); })) << scanRow();
    typeWhileServing({"type", "--delay", "3", "KV-13\n"});
    EXPECT_EQ(givenOnce(1), std::vector<std::string>{"scan - KV-13"});
    EXPECT_EQ(scanRow(), "");
}

// The tile says what became of its label and the bar who works, on what,
// and the last scan no tile shows.
TEST_F(LineWindowTest, TheLabelTheOperatorAndTheWorkOrderAreShown)
{
    ASSERT_NO_FATAL_FAILURE(open(4));
    engine.change([](StationView& view) {
        view.labelsUsed = true;
        view.signInUsed = true;
        view.operatorName = "Иванова";
        view.workOrder = "WO-77";
        view.imagePinned = true;
        for (std::size_t i : {1U, 3U}) {
            view.tiles[i].state = TileState::Labelling;
            view.tiles[i].device = kv12();
            view.tiles[i].label.state = line::TileLabel::State::Wanted;
            view.tiles[i].label.queue = i == 1 ? 1 : 2;
        }
        view.tiles[0].state = TileState::Writing;
        view.tiles[0].label.state = line::TileLabel::State::Taken;
        view.tiles[0].label.code = "KV-0001";
        jobs::ScanOutcome outcome;
        outcome.kind = jobs::ScanOutcome::Kind::WorkOrder;
        outcome.code = "WO-77";
        view.lastScan = outcome;
    });
    const StationView view = engine.view();
    const int waiting = line::labelsWanted(view.tiles);
    ASSERT_TRUE(until([&] { return labelText(tile(3), "state") == line::wordsFor(view.tiles[3], 4, waiting).state; }));
    for (std::size_t i = 0; i < view.tiles.size(); ++i) {
        const line::TileLines words = line::wordsFor(view.tiles[i], i + 1, waiting);
        EXPECT_EQ(labelText(tile(i), "label"), words.label);
        EXPECT_EQ(labelText(tile(i), "advice"), words.advice);
    }
    EXPECT_NE(labelText(tile(0), "label").find("KV-0001"), std::string::npos);
    EXPECT_NE(labelText(tile(3), "advice").find("press 4"), std::string::npos);
    const line::BarLines bar = line::wordsFor(view);
    EXPECT_EQ(labelText(window->bar(), "people"), bar.people);
    EXPECT_EQ(labelText(window->bar(), "scan"), bar.scan);
    EXPECT_NE(labelText(window->bar(), "image").find("pinned"), std::string::npos);
    for (const char* row : {"people", "scan", "image", "station"})
        EXPECT_EQ(notWhole(*window->bar().findChild<QLabel*>(row)), "") << row;
}

// The guide's pictures of labels: a tile waiting for its label among
// others writing, and a label updated before.
TEST_F(LineWindowTest, LabelScreenshotsForTheGuide)
{
    struct Language {
        const char* code;
        const char* suffix;
        const char* slot;
    };
    const Language languages[] = {{"", "", "Jig "}, {"ru", ".ru", "Стенд "}};
    ASSERT_TRUE(QDir().mkpath(KORV_SCREENSHOTS));
    ASSERT_NO_FATAL_FAILURE(open(4));
    for (const Language& language : languages) {
        lang::useLanguage(language.code);
        for (const char* picture : {"label-wanted", "label-repeated"}) {
            const bool repeated = std::string(picture) == "label-repeated";
            StationView view = stationWith(4);
            view.counts = {{118, 4}, {342, 9}};
            view.labelsUsed = true;
            view.signInUsed = true;
            view.operatorName = "Иванова А.";
            view.workOrder = "WO-2026-117";
            view.imagePinned = true;
            for (std::size_t i = 0; i < view.tiles.size(); ++i) {
                Tile& t = view.tiles[i];
                t.name = language.slot + std::to_string(i + 1);
                t.state = TileState::Writing;
                t.percent = static_cast<int>(23 + 21 * i) % 100;
                t.device = kv12();
                t.label.state = line::TileLabel::State::Taken;
                t.label.code = "KV-2026-00041" + std::to_string(i);
                t.counts = {{static_cast<int>(30 - i), static_cast<int>(i % 3)}, {static_cast<int>(80 - i), 1}};
            }
            Tile& waits = view.tiles[1];
            waits.state = TileState::Labelling;
            waits.label = {};
            waits.label.state = line::TileLabel::State::Wanted;
            waits.label.queue = 1;
            if (repeated) {
                waits.label.state = line::TileLabel::State::Repeated;
                waits.label.code = "KV-2026-000387";
                waits.label.earlier = records::EarlierUpdate{"2026-12-01T09:03:05+03:00", "Линия 2", "Стенд 5"};
            } else {
                view.tiles[3].state = TileState::Labelling;
                view.tiles[3].label = {};
                view.tiles[3].label.state = line::TileLabel::State::Wanted;
                view.tiles[3].label.queue = 2;
            }
            engine.change([&](StationView& v) { v = view; });
            const line::TileLines words = line::wordsFor(view.tiles[1], 2, line::labelsWanted(view.tiles));
            ASSERT_TRUE(until([&] {
                return labelText(tile(1), "state") == words.state && labelText(tile(1), "label") == words.label
                    && labelText(tile(0), "name") == view.tiles[0].name;
            }));
            EXPECT_EQ(notWhole(*tile(1).findChild<QLabel*>("label")), "");
            const QString file = QStringLiteral(KORV_SCREENSHOTS "/%1%2.png").arg(picture).arg(language.suffix);
            ASSERT_TRUE(window->grab().save(file)) << utf8(file);
            EXPECT_EQ(QImage(file).size(), window->size());
        }
    }
    lang::useLanguage("");
}

// A sound that fails is told in the user's language; libcanberra's English
// follows only as the cause.
TEST(CanberraSounds, AFailureIsToldInTheUsersLanguage)
{
    struct Case {
        int result;
        const char* russian;
    };
    const Case cases[] = {
        {CA_ERROR_NOTFOUND, "нет звука: в звуковой теме рабочего стола нет звука для результата"},
        {CA_ERROR_NOTAVAILABLE, "нет звука: нет ни звукового устройства, ни звукового сервера"},
        {CA_ERROR_DISABLED, "нет звука: звуки событий на этом рабочем столе выключены"},
        {CA_ERROR_IO, "нет звука: звук не удалось воспроизвести"},
    };
    lang::useLanguage("ru");
    for (const Case& c : cases) {
        const std::string text = line::soundFailureText(c.result);
        EXPECT_TRUE(text.starts_with(c.russian)) << text;
        EXPECT_TRUE(text.ends_with(std::string(" (libcanberra: ") + ca_strerror(c.result) + ")")) << text;
    }
    lang::useLanguage("");
    EXPECT_EQ(line::soundFailureText(CA_ERROR_DISABLED),
              std::string("no sound: event sounds are turned off on this desktop (libcanberra: ")
                  + ca_strerror(CA_ERROR_DISABLED) + ")");
}

// A Russian user reads the tiles and the question in Russian.
TEST_F(LineWindowTest, ARussianUserReadsRussian)
{
    lang::useLanguage("ru");
    ASSERT_NO_FATAL_FAILURE(open(2));
    changeTile(0, [](Tile& t) { t.state = TileState::Updated; });
    const bool updated = until([&] { return labelText(tile(0), "state") == "Обновлено"; });
    const std::string words = labelText(tile(0), "state");
    const std::string waiting = labelText(tile(1), "state");
    const std::string today = labelText(window->bar(), "today");
    lang::useLanguage("");
    EXPECT_TRUE(updated) << words;
    EXPECT_EQ(waiting, "Ждёт устройство");
    EXPECT_EQ(today, "Сегодня: обновлено 0, с ошибкой 0");
}

TEST(ProblemWindow, ShowsWhyTheStationCannotStart)
{
    ASSERT_TRUE(test::useTheTestDisplay());
    test::application();
    const std::string problem = "stations/line3.toml:4: unknown key \"slto\"\nstations/line3.toml:9: no slot";
    line::ProblemWindow window(problem);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(utf8(window.findChild<QLabel*>("problem")->text()), problem);
    EXPECT_EQ(labelText(window, "heading"), "The station cannot start");
    EXPECT_EQ(utf8(window.windowTitle()), "Линия прошивки");
}

}  // namespace
}  // namespace korv
