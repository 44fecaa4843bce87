#pragma once

#include "console/PortBoard.h"
#include "console/Reasons.h"
#include "jobs/PortJob.h"
#include "jobs/Summary.h"
#include "lang/Translate.h"
#include "text/Printable.h"

namespace korv::console {

// A port job's states shown on its row of the board.
class PortBoardObserver : public jobs::PortJobObserver {
public:
    PortBoardObserver(PortBoard& board, int row, bool utf8) : board_(board), row_(row), utf8_(utf8) {}

    void opening() override { board_.setStage(row_, lang::trc("port state", "identifying")); }
    void identified(const jobs::Identity& identity) override
    {
        board_.setIdentity(row_, printable(identity.reply, utf8_));
    }
    void writing() override { board_.setStage(row_, lang::trc("port state", "writing")); }
    void progressed(const jobs::Progress& progress) override { board_.setProgress(row_, progress); }
    // The row keeps the result until the board is cleared.
    void ended(const jobs::Summary& summary) override { board_.setStage(row_, resultWord(summary.outcome)); }

private:
    PortBoard& board_;
    int row_;
    bool utf8_;
};

}  // namespace korv::console
