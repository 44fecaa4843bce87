#pragma once

namespace korv::line {

// What the operator hears when a slot has a result: a pass and a fail sound
// different, so that a glance is needed only for a fail.
enum class ResultSound { Passed, Failed };

class ResultSounds {
public:
    virtual ~ResultSounds() = default;
    // Starts the sound and returns at once; a sound that cannot be played
    // is left out, the window shows the result all the same.
    virtual void play(ResultSound sound) = 0;
};

}  // namespace korv::line
