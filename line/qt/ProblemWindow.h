#pragma once

#include <QWidget>
#include <string>

namespace korv::line {

// What the line window shows when its station cannot run: why (no station
// file given, the file's mistakes with their lines, a records folder that
// cannot be written) and how to go on. It opens no port. The text is in a
// label named "problem", which can be selected and copied.
class ProblemWindow : public QWidget {
public:
    explicit ProblemWindow(const std::string& problem);
};

}  // namespace korv::line
