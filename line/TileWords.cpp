#include "line/TileWords.h"

#include "lang/Translate.h"
#include "text/Encodings.h"

namespace korv::line {

using jobs::Outcome;
using lang::fill;
using lang::tr;

namespace {

std::string modelsText(const std::vector<std::string>& models)
{
    std::string text;
    for (const std::string& model : models)
        text += (text.empty() ? "" : ", ") + model;
    return text;
}

TileWords transferWords(const jobs::TransferFailure& failure)
{
    const std::string writeAgain = tr("The device has no working firmware: plug it in again to write it anew");
    if (failure.portGone)
        return {tr("The device was disconnected during the update"), writeAgain};
    if (failure.silent)
        return {tr("The device stopped answering"), writeAgain};
    return {tr("The device reported a wrong check value"), writeAgain};
}

}  // namespace

TileWords failureWords(const jobs::Summary& summary)
{
    switch (summary.outcome) {
    case Outcome::Identified:
    case Outcome::Updated:
        return {};
    case Outcome::FinishedEarly:
        return {tr("The device ended the update too early"),
                tr("Plug it in again to write it anew; if this happens again, set the device aside")};
    case Outcome::StartUnconfirmed:
        return {tr("The start was not confirmed"),
                tr("Check that the device starts; if it does not, plug it in again")};
    case Outcome::OpenFailed:
        return {tr("The port could not be opened"), tr("Check the adapter's cable and plug the device in again")};
    case Outcome::NotIdentified:
        if (summary.portGone)
            return {tr("The device was disconnected"), tr("Plug the device in again")};
        return {tr("The device did not answer"),
                tr("Check that the device is in bootloader mode, and plug it in again")};
    case Outcome::WrongDevice: {
        const std::string model = summary.identity ? cp1251ToUtf8(summary.identity->name) : std::string();
        return {fill(tr("Wrong model: %1"), {model}),
                fill(tr("This station takes %1: set the device aside"), {modelsText(summary.acceptedModels)})};
    }
    case Outcome::TransferFailed:
        return transferWords(summary.transferFailure);
    case Outcome::Interrupted:
        if (summary.stage == jobs::Stage::Writing)
            return {tr("The update was interrupted"),
                    tr("The device has no working firmware: plug it in again to write it anew")};
        return {tr("The update was interrupted"), tr("Plug the device in again")};
    }
    return {};
}

TileWords stoppedWords()
{
    return {tr("The record could not be written"),
            tr("This slot takes no more devices until the station is started again")};
}

namespace {

// A station file's smallest form, for the texts that say how to make one.
constexpr const char* kStationExample = "station = Line 2\n"
                                        "\n"
                                        "[Jig 1]\n"
                                        "socket = pci-0000:00:14.0-usb-0:1.1:1.0-port0\n"
                                        "\n"
                                        "[Jig 2]\n"
                                        "port = COM5\n";

}  // namespace

std::string noStationText()
{
    const std::string example = kStationExample;
    return fill(tr("No station file was given: no port is opened.\n"
                   "Make one with the learning mode: run %1 and plug the adapter of each jig in, one after "
                   "another; each becomes a slot of the file.\n"
                   "Or write one as UTF-8 text, a section for each slot with its USB socket, port or device:\n"
                   "\n"
                   "%2\n"
                   "Then start this window with it: %3"),
                {"korvantemis-flash --learn FILE", example, "korvantemis-line FILE"});
}

std::string oneArgumentText()
{
    return tr("korvantemis-line takes one argument, the station file.");
}

std::string missingStationText(const std::string& path)
{
    return fill(tr("The station file %1 does not exist: no port is opened.\n"
                   "Make it with the learning mode: run %2 and plug the adapter of each jig in, one after another; "
                   "each becomes a slot of the file.\n"
                   "Or write it as UTF-8 text, a section for each slot with its USB socket, port or device:\n"
                   "\n"
                   "%3\n"
                   "Then start this window again."),
                {path, "korvantemis-flash --learn \"" + path + "\"", kStationExample});
}

}  // namespace korv::line
