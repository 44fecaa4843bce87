#pragma once

#include "line/LineLook.h"

namespace korv::line {

class ResultSounds {
public:
    virtual ~ResultSounds() = default;
    // Starts the sound and returns at once; a sound that cannot be played
    // is left out, the window shows the result all the same.
    virtual void play(ResultSound sound) = 0;
};

}  // namespace korv::line
