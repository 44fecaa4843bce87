#pragma once

#include <QFrame>
#include <QSize>
#include <string>

#include "line/StationView.h"
#include "line/TileLines.h"

class QLabel;
class QProgressBar;

namespace korv::line {

// One slot's tile: its name, port and state in words and a colour, with
// what the state has to tell (the bar, the device and time, what happened
// and what to do) and the slot's counts. Its texts grow with the tile, and
// are shown whole: they fit as TileFit fits them.
// The labels are named for tests and accessibility: "name", "port",
// "state", "detail", "label", "advice", "counts", and the bar "bar".
class SlotTile : public QFrame {
public:
    explicit SlotTile(QWidget* parent);

    // key: the tile's number key; waiting: how many tiles wait for a label.
    void present(const Tile& tile, std::size_t key = 1, int waiting = 0);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layOut();

    QLabel* name_;
    QLabel* port_;
    QLabel* state_;
    QLabel* detail_;
    QLabel* label_;
    QLabel* advice_;
    QLabel* counts_;
    QProgressBar* bar_;
    TileLines words_;
    std::string fittedWords_;  // the words and size of the last fit
    QSize fittedSize_;
};

}  // namespace korv::line
