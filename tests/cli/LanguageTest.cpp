// korvantemis-flash in the user's language: Russian under a Russian
// locale, English otherwise and whenever LC_ALL=C asks for it; what scripts
// read stays English.

#include <QJsonArray>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

#include "cli/EmulatorProcess.h"
#include "cli/FlashRunSupport.h"
#include "support/FakeMachine.h"
#include "support/Process.h"

namespace korv::test {
namespace {

// Only the variables given count: the rest of the test's environment is cleared.
std::vector<std::string> locale(const std::vector<std::string>& given)
{
    // Each given variable replaces the empty entry of the same name, matched up to and including
    // its '=': "LANG=ru_RU.UTF-8" removes "LANG=" and is then appended, while the variables not
    // given stay set to empty.
    std::vector<std::string> env{"LC_ALL=", "LC_MESSAGES=", "LANG=", "LANGUAGE="};
    for (const std::string& variable : given) {
        const std::string name = variable.substr(0, variable.find('=') + 1);
        std::erase_if(env, [&](const std::string& e) { return e == name; });
        env.push_back(variable);
    }
    return env;
}

// Runs the built flasher with only the given environment, bounded by kRunLimit; the result holds
// its exit status, standard output and standard error.
Ran flash(const std::vector<std::string>& args, const std::vector<std::string>& env)
{
    return run(KORV_FLASH_PROGRAM, args, env, kRunLimit);
}

// LANG alone is Russian here, and LC_ALL, LC_MESSAGES and LANGUAGE stay empty, so the outcome
// rests on LANG alone.
const std::vector<std::string> kRussian = locale({"LANG=ru_RU.UTF-8"});

struct LocaleCase {
    const char* what;
    std::vector<std::string> env;
    bool russian;
};

TEST(FlasherLanguage, FollowsTheLocaleAsGettextsProgramsDo)
{
    const LocaleCase cases[] = {
        {"LANG Russian", kRussian, true},
        {"LC_MESSAGES Russian", locale({"LANG=en_US.UTF-8", "LC_MESSAGES=ru_RU.UTF-8"}), true},
        {"LANGUAGE first", locale({"LANG=en_US.UTF-8", "LANGUAGE=ru"}), true},
        {"LC_ALL=C for scripts", locale({"LANG=ru_RU.UTF-8", "LC_ALL=C"}), false},
        {"LANGUAGE counts for nothing in the C locale", locale({"LANG=C", "LANGUAGE=ru"}), false},
        {"nothing set", locale({}), false},
        {"another language", locale({"LANG=de_DE.UTF-8"}), false},
    };
    // Each case checks two things in the same language: the first words of --help, and the error
    // for a port that is not there.
    for (const LocaleCase& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran help = flash({"--help"}, c.env);
        ASSERT_EQ(help.status, 0) << help.err;
        EXPECT_EQ(help.out.starts_with("запуск: korvantemis-flash"), c.russian) << help.out.substr(0, 80);
        EXPECT_EQ(help.out.starts_with("usage: korvantemis-flash"), !c.russian) << help.out.substr(0, 80);

        const Ran missing = flash({"COM99"}, c.env);
        // A missing port exits with 3 in every language; only the message text changes.
        EXPECT_EQ(missing.status, 3);
        EXPECT_EQ(contains(missing.err, "на этом компьютере нет порта COM99 (--list показывает порты)"), c.russian)
            << missing.err;
        EXPECT_EQ(contains(missing.err, "there is no port COM99 on this machine"), !c.russian) << missing.err;
    }
}

TEST(FlasherLanguage, UsageErrorsInRussian)
{
    const Ran ran = flash({"COM1", "--timeout", "0"}, kRussian);
    // A usage error exits with 2, and standard error holds exactly the message and the pointer to
    // --help.
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err,
              "korvantemis-flash: для --timeout нужно число секунд больше 0 и не больше 3600\n"
              "Подробнее: korvantemis-flash --help\n");
}

// JSON keys, result codes and figures are for scripts, whatever the language.
TEST(FlasherLanguage, JsonStaysForScripts)
{
    // Even under the Russian locale the result code and port name stay English, while the human
    // reason in the JSON line is translated.
    const Ran failed = flash({"--json", "COM99"}, kRussian);
    EXPECT_EQ(failed.status, 3);
    const std::vector<std::string> lines = linesOf(failed.out);
    ASSERT_EQ(lines.size(), 1u) << failed.out;
    const QJsonObject result = parsedJson(lines.front());
    EXPECT_EQ(field(result, "result"), "open-failed");
    EXPECT_EQ(field(result, "port"), "COM99");
    EXPECT_TRUE(contains(field(result, "reason"), "нет порта COM99")) << lines.front();

    // A USB serial adapter whose interface has an empty driver field, so the listing must report
    // it as needing a driver.
    const FakeMachine machine;
    machine.usbDevice("1-2", {{"idVendor", "1a86\n"}, {"idProduct", "7523\n"}, {"busnum", "1\n"}, {"devnum", "3\n"}});
    machine.usbInterface("1-2:1.0", "ff", "01", "");
    const Ran listed = flash({"--list", "--json", "--sysroot", machine.root().file("")}, kRussian);
    ASSERT_EQ(listed.status, 0) << listed.err;
    const std::vector<std::string> objects = linesOf(listed.out);
    ASSERT_EQ(objects.size(), 1u) << listed.out;
    const QJsonObject adapter = parsedJson(objects.front());
    EXPECT_EQ(field(adapter, "type"), "adapter");
    EXPECT_EQ(field(adapter, "problem"), "no-driver");
    EXPECT_EQ(field(adapter, "needed_driver"), "ch341");
    // The first advice entry keeps the shell command as it is, but the English explanation must be
    // absent, so the advice prose follows the locale.
    const std::string advice = adapter.value("advice").toArray().at(0).toString().toStdString();
    EXPECT_TRUE(contains(advice, "sudo modprobe ch341")) << advice;
    EXPECT_FALSE(contains(advice, "no driver has taken it")) << advice;
}

// A Russian locale writes 34,2 for 34.2; JSON and the figures scripts read
// keep the point. Needs the locale, built here from the system's sources.
TEST(FlasherLanguage, JsonFiguresKeepTheirPointUnderARussianLocale)
{
    const TempDir locales;
    // localedef compiles ru_RU.UTF-8 into the temporary directory, and LOCPATH below points the
    // flasher there; without this the locale may not exist on the machine.
    const Ran built
        = run("/usr/bin/localedef", {"-i", "ru_RU", "-f", "UTF-8", locales.path() + "/ru_RU.UTF-8"}, {}, kRunLimit);
    if (built.status != 0)
        GTEST_SKIP() << "no Russian locale can be built here (the locales package): " << built.err;
    // A single emulated device on its own port map, so an update runs to its end.
    EmulatorProcess emulator({});
    ASSERT_TRUE(emulator.ready());
    std::vector<std::string> env = kRussian;
    env.push_back("LOCPATH=" + locales.path());
    env.push_back("KORVANTEMIS_PORT_MAP=" + emulator.portMap());
    const Ran ran = flash({"--json", "COM1"}, env);
    ASSERT_EQ(ran.status, 0) << ran.err;
    // The human summary on standard error is in Russian and carries the image size as a whole
    // number of bytes.
    EXPECT_TRUE(contains(ran.err, "Обновлено: 130048 байт за ")) << ran.err;
    const std::vector<std::string> lines = linesOf(ran.out);
    ASSERT_EQ(lines.size(), 1u) << ran.out;
    const QJsonObject result = parsedJson(lines.front());
    EXPECT_EQ(field(result, "result"), "updated");
    EXPECT_GT(result.value("seconds").toDouble(), 0.0) << lines.front();
    // A digit, a comma and a digit anywhere on standard error would be a figure written in the
    // Russian decimal style, which must not appear.
    EXPECT_FALSE(std::regex_search(ran.err, std::regex("[0-9],[0-9]"))) << "no figure with a comma: " << ran.err;
}

}  // namespace
}  // namespace korv::test
