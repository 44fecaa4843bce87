#pragma once

namespace korv::view {

// Whether a slot's failures stand out from its station's other slots beyond
// chance: the one-sided Fisher exact test of the table
//     slot:   failed, passed
//     others: failed, passed
// the probability, were the slot no worse than the others, of it failing at
// least as often as it did among all the failures the station had.
double fisherOneSided(long slotFailed, long slotAttempts, long othersFailed, long othersAttempts);

// A slot is called out when that probability is below this: one slot in a
// hundred that is no worse than its neighbours is called out by chance.
inline constexpr double kOutlierThreshold = 0.01;

}  // namespace korv::view
