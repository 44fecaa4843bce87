#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "jobs/Facts.h"
#include "ports/PortDetails.h"
#include "serial/SerialDevice.h"
#include "station/Verdict.h"

namespace korv::jobs {

// What a failed open found, without opening the port again to ask (which
// could take it from under the program that holds it now).
struct OpenDiagnosis {
    bool noSuchPort = false;          // the port's name stands for no device on this machine
    bool settings = false;            // the device opened but refused the line settings
    SerialFailure cause;              // what the system said
    std::vector<PortHolder> holders;  // when busy: the other programs that have it open
    std::string group;                // when refused: the device file's group,
    bool inGroup = false;             // and whether we belong to it
};

// How far an interrupted run had come.
enum class Stage { BeforeOpen, Identifying, Writing };

// Everything a job found out: its outcome and the facts that tell why. The
// faces word them; nothing here is text for a person.
struct Summary {
    std::string port;                  // as the user named it: "COM7" or a device path
    std::string path;                  // the device path, empty when unknown
    std::string slot;                  // on a station: the slot's name (UTF-8)
    std::optional<Identity> identity;  // when the device identified (Windows-1251 bytes)
    bool transferRan = false;
    Progress progress;
    Outcome outcome = Outcome::NotIdentified;
    Stage stage = Stage::BeforeOpen;  // where the run ended
    // From the port's opening to the run's end; zero when it was never opened.
    std::chrono::milliseconds elapsed{};

    std::optional<OpenDiagnosis> openFailure;  // OpenFailed
    std::optional<SerialFailure> portGone;     // the port went away before the device identified
    std::chrono::milliseconds identifyTimeout{};
    std::string lastReply;                    // NotIdentified: the last text received, as the device sent it
    TransferFailure transferFailure;          // TransferFailed
    SerialFailure startFailure;               // StartUnconfirmed: what the system said
    std::vector<std::string> acceptedModels;  // WrongDevice: the models the station takes (UTF-8)

    std::string imageSha256;  // the image written, in hex; empty leaves it out
    std::string time;         // when the run ended, ISO 8601; empty leaves it out
};

// The result's stable code, for scripts: "updated", "identified",
// "finished-early", "start-unconfirmed", "open-failed", "not-identified",
// "wrong-device", "transfer-failed", "interrupted".
const char* resultName(Outcome outcome);

// What the outcome counts as: updated, failed, or neither (identified).
inline station::Verdict verdictOf(Outcome outcome)
{
    return station::verdictOf(resultName(outcome));
}

}  // namespace korv::jobs
