#pragma once

#include <QSize>

class QLabel;

namespace korv::line {

// Gives a label the largest font up to pixelSize at which its text fits
// box: on one line, or word-wrapped when the label wraps. Texts read from
// a distance, so they take all the room they are given.
void fitText(QLabel& label, int pixelSize, QSize box);

}  // namespace korv::line
