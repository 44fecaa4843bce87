/*
 * Builds the page's HTML in English or Russian: each visible word is looked up for the language
 * and HTML-escaped. The words the script needs are packed as one JSON object into a data block
 * that does not execute, which the script finds by its id. The script and style are constant texts
 * served by their own routes, so the HTML carries only markup, forms and empty containers for the
 * script to fill.
 */
#include "view/Page.h"

#include <nlohmann/json.hpp>

#include <utility>

#include "lang/Translate.h"
#include "view/PageAssets.h"
#include "view/WebJson.h"

namespace korv::view {
namespace {

using lang::N_;

// Text for an HTML element's content or a quoted attribute's value.
std::string escaped(std::string_view text)
{
    // UTF-8 sequences pass through unchanged, since none of their bytes equals one of the five
    // escaped characters. Escaping both kinds of quote lets the result sit in a double- or a
    // single-quoted attribute.
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The words the script shows, by the names it knows them by.
constexpr std::pair<const char*, const char*> kScriptTexts[] = {
    {"silent", N_("silent")},
    {"updated", N_("updated today")},
    {"failed", N_("failed today")},
    {"last", N_("last record")},
    {"slot", N_("slot")},
    {"noStations", N_("No records yet.")},
    {"found", N_("Attempts found:")},
    {"unreachable", N_("The database does not answer.")},
    {"station", N_("Station")},
    {"slotHeading", N_("Slot")},
    {"period", N_("Period")},
    {"updatedHeading", N_("Updated")},
    {"failedHeading", N_("Failed")},
    {"yield", N_("Yield")},
    {"firstPassOf", N_("labels updated at their first attempt:")},
    {"firstPassAttempts", N_("attempts updated:")},
    {"allSlots", N_("all")},
    {"counted", N_("Counted:")},
    {"untilNow", N_("now")},
    {"none", N_("None.")},
    {"outlier", N_("failed %1 of %2; the station's other slots %3 of %4 (p = %5)")},
};

}  // namespace

std::string pageHtml(std::string_view language)
{
    // t translates a page text and escapes it for the markup. The script's texts below go into
    // JSON rather than markup, so they are translated but not escaped here.
    const auto t = [language](const char* text) { return escaped(lang::trIn(language, text)); };
    // The keys are the script's names from kScriptTexts, the values their translations:
    // texts["none"] holds the translation of "None.".
    nlohmann::json texts = nlohmann::json::object();
    for (const auto& [name, text] : kScriptTexts)
        texts[name] = lang::trIn(language, text);
    // In a data block "</script" would end it: webJson() keeps every '<' out.
    const std::string textsJson = webJson(texts);
    // The language link always offers the other language: an "en" page links to ?lang=ru labelled
    // Русский, any other to ?lang=en. The lang attribute is escaped because the language is
    // whatever the caller passes. Both station selects start with only the "any" option, and the
    // yield form preselects by=shift.
    std::string html = "<!DOCTYPE html>\n<html lang=\"" + escaped(language)
        + "\">\n<head>\n<meta charset=\"utf-8\">\n"
          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>"
        + t(N_("Korvantemis: the line")) + "</title>\n<link rel=\"stylesheet\" href=\"/view.css\">\n"
        + "<script id=\"texts\" type=\"application/json\">" + textsJson + "</script>\n"
        + "<script src=\"/view.js\" defer></script>\n</head>\n<body>\n<nav>"
          "<a href=\"#now\" id=\"tab-now\">"
        + t(N_("The line now")) + "</a> <a href=\"#history\" id=\"tab-history\">" + t(N_("History"))
        + "</a> <a href=\"#yield\" id=\"tab-yield\">" + t(N_("Yield")) + "</a> <a href=\"?lang="
        + (language == "en" ? "ru\">Русский" : "en\">English") + "</a></nav>\n" + "<main>\n<section id=\"now\"><h1>"
        + t(N_("The line now")) + "</h1><div id=\"status\"></div><div id=\"stations\"></div></section>\n"
        + "<section id=\"history\"><h1>" + t(N_("History")) + "</h1>\n<form id=\"search\">" + "<label>" + t(N_("Label"))
        + " <input name=\"label\"></label>" + "<label>" + t(N_("Station"))
        + " <select name=\"station\"><option value=\"\">" + t(N_("any")) + "</option></select></label>" + "<label>"
        + t(N_("Slot")) + " <input name=\"slot\"></label>" + "<label>" + t(N_("From"))
        + " <input name=\"from\" type=\"datetime-local\"></label>" + "<label>" + t(N_("To"))
        + " <input name=\"to\" type=\"datetime-local\"></label>" + "<label>" + t(N_("Result"))
        + " <input name=\"result\" list=\"result-codes\"></label>"
        + "<datalist id=\"result-codes\"><option value=\"updated\"><option value=\"failed\"></datalist>"
        + "<button type=\"submit\">" + t(N_("Search")) + "</button> <a id=\"export\" href=\"/export.csv\">"
        + t(N_("Export to CSV")) + "</a></form>\n"
        + "<p id=\"count\"></p><div class=\"wide\"><table id=\"results\"></table></div></section>\n"
        + "<section id=\"yield\"><h1>" + t(N_("Yield")) + "</h1>\n<form id=\"yield-form\">" + "<label>" + t(N_("From"))
        + " <input name=\"from\" type=\"datetime-local\"></label>" + "<label>" + t(N_("To"))
        + " <input name=\"to\" type=\"datetime-local\"></label>" + "<label>" + t(N_("Station"))
        + " <select name=\"station\"><option value=\"\">" + t(N_("any")) + "</option></select></label>" + "<label>"
        + t(N_("Slot")) + " <input name=\"slot\"></label>" + "<label>" + t(N_("By"))
        + " <select name=\"by\"><option value=\"hour\">" + t(N_("hour")) + "</option><option value=\"shift\" selected>"
        + t(N_("shift")) + "</option><option value=\"day\">" + t(N_("day")) + "</option></select></label>"
        + "<button type=\"submit\">" + t(N_("Show")) + "</button></form>\n" + "<p class=\"hint\">"
        + t(N_("An empty From counts from the start of today.")) + "</p>"
        + "<p id=\"yield-range\"></p><p id=\"yield-status\"></p>" + "<h2>" + t(N_("Slots that stand out"))
        + "</h2><ul id=\"outliers\"></ul>\n" + "<h2>" + t(N_("First-pass yield")) + "</h2><ul id=\"first-pass\"></ul>\n"
        + "<h2>" + t(N_("Failures by result")) + "</h2><div id=\"pareto\"></div>\n" + "<h2>" + t(N_("Yield by period"))
        + "</h2><div id=\"period-chart\"></div><div class=\"wide\"><table id=\"periods\"></table></div>"
        + "</section>\n" + "</main>\n</body>\n</html>\n";
    return html;
}

std::string_view pageScript()
{
    // Returns the constant text from PageAssets.h without a copy; the server copies it into each
    // response.
    return kPageScript;
}

std::string_view pageStyle()
{
    return kPageStyle;
}

}  // namespace korv::view
