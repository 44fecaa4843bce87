#include "line/qt/CanberraSounds.h"

#include <canberra.h>
#include <cstdio>
#include <string>

#include "lang/Translate.h"

namespace korv::line {

std::string soundFailureText(int result)
{
    using lang::fill;
    using lang::tr;
    // libcanberra's own words are English whatever the user's language:
    // they follow, only as the cause.
    std::string what;
    switch (result) {
    case CA_ERROR_NOTFOUND:
        what = tr("the desktop's sound theme has no sound for a result");
        break;
    case CA_ERROR_NODRIVER:
    case CA_ERROR_NOTAVAILABLE:
    case CA_ERROR_DISCONNECTED:
        what = tr("no sound device or sound server can be reached");
        break;
    case CA_ERROR_DISABLED:
        what = tr("event sounds are turned off on this desktop");
        break;
    default:
        what = tr("the sound could not be played");
        break;
    }
    return fill(tr("no sound: %1 (libcanberra: %2)"), {what, ca_strerror(result)});
}

CanberraSounds::~CanberraSounds()
{
    if (context_ != nullptr)
        ca_context_destroy(context_);
}

void CanberraSounds::play(ResultSound sound)
{
    int result = CA_SUCCESS;
    if (context_ == nullptr) {
        result = ca_context_create(&context_);
        if (result == CA_SUCCESS)
            result = ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "korvantemis-line",
                                             CA_PROP_APPLICATION_ID, "org.korvantemis.line", nullptr);
    }
    if (result == CA_SUCCESS) {
        const bool passed = sound == ResultSound::Passed;
        // The id 0 is shared by both: a new result's sound cuts the last one short.
        result = ca_context_play(context_, 0, CA_PROP_EVENT_ID, passed ? "complete" : "dialog-error",
                                 CA_PROP_EVENT_DESCRIPTION, passed ? "Device updated" : "Device not updated", nullptr);
    }
    if (result != CA_SUCCESS && !told_) {
        told_ = true;
        const std::string line = "korvantemis-line: " + soundFailureText(result) + "\n";
        std::fputs(line.c_str(), stderr);  // NOLINT(cert-err33-c): nowhere to report
    }
}

}  // namespace korv::line
