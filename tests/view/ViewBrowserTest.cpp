// The page in Debian's headless chromium, used as a person uses it: what
// it shows, a record arriving while it is open, a search, both languages,
// a phone's width and a desk's.

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fstream>
#include <iterator>

#include "ViewFixture.h"

namespace korv::test {
namespace {

using namespace std::string_literals;

// A JavaScript string literal holding text.
std::string js(const std::string& text)
{
    return nlohmann::json(text).dump();
}

// A command's words for browser-check's run: step.
std::string shellWords(const std::string& program, const std::vector<std::string>& args)
{
    std::string out = "'" + program + "'";
    for (const auto& arg : args)
        out += " '" + arg + "'";
    return out;
}

class ViewBrowserTest : public ViewTest {
protected:
    // browser-check's steps on this test's page: 0 when all held.
    Ran check(const std::vector<std::string>& steps, const std::string& size = "1280x800",
              const std::string& language = "ru-RU,ru", const fs::path& downloads = {})
    {
        std::vector<std::string> args{url(), "--size", size, "--accept-language", language};
        if (!downloads.empty())
            args.insert(args.end(), {"--downloads", downloads.string()});
        args.insert(args.end(), steps.begin(), steps.end());
        return run(KORV_BROWSER_CHECK, args, {}, std::chrono::seconds(120));
    }

    // A record of this very moment, so that it counts as today's.
    static records::Record current(int n, const std::string& station, const std::string& slot)
    {
        records::Record r = sample(n, station, slot);
        const std::time_t now = std::time(nullptr);
        std::tm utc{};
        gmtime_r(&now, &utc);
        char text[40];
        r.time.assign(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S+00:00", &utc));
        return r;
    }
};

TEST_F(ViewBrowserTest, TheLineNowShowsTheStationsWithHostileWordsAsText)
{
    auto written = hostileRecords();
    records::Record failed = current(1000, written[0].station, "2");
    failed.result = "no-answer";
    records::Record updated = current(1001, written[1].station, "3");
    updated.result = "updated";
    updated.reason.clear();
    written.push_back(updated);
    written.push_back(failed);
    load(written);
    startView();
    const std::string names = js(written[3].station) + "," + js(written[4].station);
    const Ran ran = check({
        "wait:document.querySelectorAll('#stations .station').length === 2",
        "wait:[...document.querySelectorAll('#stations h2')].map(e => e.textContent).sort().join('|') === [" + names
            + "].sort().join('|')",
        // Markup in the words made no element and ran nothing.
        "wait:document.querySelectorAll('main img, main script').length === 0",
        "wait:document.title === 'Korvantemis: линия'",
        // Today's figures: one updated at the one station, one failed at the other.
        "wait:[...document.querySelectorAll('.counts')].map(e => e.querySelector('.updated').textContent + '/' + "s
            + "e.querySelector('.failed').textContent).sort().join(' ') === '0/1 1/0'",
        // The sample's older records: the stations' slots, each with its last result.
        "wait:document.querySelectorAll('.slot').length === 4",
        "wait:document.querySelectorAll('.slot.bad').length === 1",
        "wait:[...document.querySelectorAll('.slot-result')].some(e => e.textContent === 'no-answer')",
        // Both stations' last records are this moment's: neither is silent.
        "wait:document.querySelectorAll('.station.silent').length === 0",
        "wait:document.querySelector('nav').textContent.includes('Линия сейчас')",
        // The yield of the same words: the stations' names in its table and
        // its list of first passes, as text.
        "wait:(location.hash = '#yield') === '#yield'",
        "wait:(document.querySelector('#yield-form input[name=from]').value = '2026-11-01T00:00') !== ''",
        "wait:(document.querySelector('#yield-form button').click(), true)",
        "wait:[...document.querySelectorAll('#periods tr.station-period td:first-child')].map(e => e.textContent)"s
            + ".sort().join('|') === [" + names + "].sort().join('|')",
        "wait:[...document.querySelectorAll('#first-pass li')].every(e => [" + names
            + "].some(n => e.textContent.startsWith(n + ': ')))",
        "wait:document.querySelectorAll('main img, main script').length === 0",
        "wait:document.title === 'Korvantemis: линия'",
    });
    EXPECT_EQ(ran.status, 0) << ran.err;
}

TEST_F(ViewBrowserTest, ARecordAppearsWhileThePageIsOpen)
{
    load({sample(1, "Пост 1", "Стенд 7")});
    startView();
    write({current(2, "Пост 2", "4")});
    const Ran ran = check({
        "wait:document.querySelectorAll('#stations .station').length === 1",
        // Marks this page: a reload would lose the mark.
        "wait:(window.korvMark = 'kept') === 'kept'",
        "run:" + shellWords(KORV_HUB, hubArgs({"--once"})),
        "wait:document.querySelectorAll('#stations .station').length === 2",
        // A slot numbered only is called a slot; a named one keeps its name.
        "wait:[...document.querySelectorAll('.slot-name')].map(e => e.textContent).sort().join('|') === "s
            + "'Стенд 7|стенд 4'",
        "wait:window.korvMark === 'kept'",
    });
    EXPECT_EQ(ran.status, 0) << ran.err;
}

TEST_F(ViewBrowserTest, ASearchByLabelInEnglish)
{
    const auto written = hostileRecords();
    load(written);
    startView();
    const fs::path downloads = fs::temp_directory_path() / ("korv-downloads-" + name_);
    fs::remove_all(downloads);
    fs::create_directories(downloads);
    const fs::path saved = downloads / "korvantemis-records.csv";
    const Ran ran = check(
        {
            "wait:document.title === 'Korvantemis: the line'",
            "wait:(location.hash = '#history') === '#history'",
            "wait:!document.getElementById('history').hidden && document.getElementById('now').hidden",
            "wait:(document.querySelector('#search input[name=label]').value = " + js(written[2].label) + ") !== ''",
            "wait:(document.querySelector('#search button').click(), true)",
            "wait:document.querySelectorAll('#results tr.attempt').length === 1",
            "wait:[...document.querySelectorAll('#results td')].some(e => e.textContent === " + js(written[2].label)
                + ")",
            "wait:document.getElementById('count').textContent === 'Attempts found: 1'",
            "wait:document.getElementById('export').getAttribute('href').startsWith('/export.csv?label=')",
            // The export saved as a person saves it, then read back below.
            "wait:(document.getElementById('export').click(), true)",
            "file:" + saved.string(),
            "wait:document.querySelectorAll('main img, main script').length === 0",
            "wait:document.title === 'Korvantemis: the line'",
            // A label that is SQL finds nothing.
            "wait:(document.querySelector('#search input[name=label]').value = \"' OR 1=1 --\") !== ''",
            "wait:(document.querySelector('#search button').click(), true)",
            "wait:document.getElementById('count').textContent === 'Attempts found: 0'",
        },
        "1280x800", "en-US,en;q=0.9,ru;q=0.5", downloads);
    EXPECT_EQ(ran.status, 0) << ran.err;
    // The found attempt as its station wrote it, Windows-1251 words and all.
    std::ifstream file(saved, std::ios::binary);
    const std::string csv((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    fs::remove_all(downloads);
    EXPECT_EQ(csv, std::string(records::kUtf8Bom) + records::csvHeader() + records::csvRow(written[2]));
}

TEST_F(ViewBrowserTest, TheYieldShowsTheJigThatStandsOutAndTheFailuresMostFirst)
{
    load(yieldRecords());
    startView();
    const Ran ran = check(
        {
            "wait:(location.hash = '#yield') === '#yield'",
            "wait:!document.getElementById('yield').hidden && document.getElementById('now').hidden",
            // Today's by itself: the day of these records is to be asked for.
            "wait:(document.querySelector('#yield-form input[name=from]').value = '2026-12-10T00:00') !== ''",
            "wait:(document.querySelector('#yield-form button').click(), true)",
            "wait:document.querySelectorAll('#outliers li.outlier').length === 1",
            "wait:document.querySelector('#outliers li').textContent.startsWith("s
                + "'A · slot 1: failed 12 of 40; the station\\'s other slots 2 of 80 (p = ')",
            // The Pareto: a bar for each failure's result, most first.
            "wait:document.querySelectorAll('#pareto svg rect').length === 3",
            "wait:[...document.querySelectorAll('#pareto svg text:not(.count)')].map(e => e.textContent).join() === "s
                + "'no-answer,wrong-device,checksum'",
            "wait:[...document.querySelectorAll('#pareto svg rect')].map(e => +e.getAttribute('width')).join() === "s
                + "'200,' + 200 * 2 / 12 + ',' + 200 / 12",
            // A scans no labels: its attempts count; B's labels do.
            "wait:[...document.querySelectorAll('#first-pass li')].map(e => e.textContent).join('|') === "s
                + "'A: 88.3 % (attempts updated: 106 / 120)|B: 50.0 % (labels updated at their first attempt: 1 / 2)'",
            // The whole line's bars: one updated and one failed for each shift.
            "wait:document.querySelectorAll('#period-chart svg rect:not(.legend)').length === 6",
            // By shift: station A's three slots in the day shift, B's in three shifts.
            "wait:document.querySelectorAll('#periods tr.period').length === 6",
            "wait:(document.querySelector('#yield-form select[name=by]').value = 'day') === 'day'",
            "wait:(document.querySelector('#yield-form button').click(), true)",
            "wait:document.querySelectorAll('#periods tr.period').length === 4",
            "wait:[...document.querySelectorAll('#periods tr.period')].pop().textContent === "s
                + "'B12026-12-10 00:0021' + '66.7 %'",
        },
        "1280x800", "en");
    EXPECT_EQ(ran.status, 0) << ran.err;
}

TEST_F(ViewBrowserTest, FitsAPhoneAndUsesADesksWidth)
{
    load({sample(1, "Стенд 1", "1"), sample(2, "Стенд 2", "1"), sample(3, "Стенд 3", "1")});
    startView();
    const std::string columns
        = "getComputedStyle(document.getElementById('stations'))"s + ".gridTemplateColumns.split(' ').length";
    const std::string noSideways = "document.documentElement.scrollWidth <= window.innerWidth";
    const Ran narrow = check({"wait:document.querySelectorAll('#stations .station').length === 3",
                              "wait:" + columns + " === 1", "wait:" + noSideways},
                             "390x844");
    EXPECT_EQ(narrow.status, 0) << narrow.err;
    const Ran wide = check({"wait:document.querySelectorAll('#stations .station').length === 3",
                            "wait:" + columns + " >= 3", "wait:" + noSideways},
                           "1280x800");
    EXPECT_EQ(wide.status, 0) << wide.err;
}

}  // namespace
}  // namespace korv::test
