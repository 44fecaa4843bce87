#pragma once

#include <string>

#include "line/qt/ResultSounds.h"

struct ca_context;

namespace korv::line {

// Why a result made no sound, for standard error: in the user's language,
// libcanberra's own text (English) after it as the cause.
std::string soundFailureText(int result);

// The desktop sound theme's event sounds: "complete" for a pass and
// "dialog-error" for a fail, played through libcanberra.
class CanberraSounds : public ResultSounds {
public:
    CanberraSounds() = default;
    ~CanberraSounds() override;
    CanberraSounds(const CanberraSounds&) = delete;
    CanberraSounds& operator=(const CanberraSounds&) = delete;

    void play(ResultSound sound) override;

private:
    ca_context* context_ = nullptr;  // made at the first sound: a window without results needs none
    bool told_ = false;              // a sound that failed is told once on standard error
};

}  // namespace korv::line
