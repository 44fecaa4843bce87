#include "console/PortBoard.h"

#include <algorithm>

#include "console/Console.h"
#include "console/ProgressDisplay.h"
#include "console/TerminalText.h"
#include "lang/Translate.h"

namespace korv::console {

using jobs::Progress;

PortBoard::PortBoard(std::FILE* out, bool terminal, int columns, std::size_t imageSize)
    : out_(out),
      terminal_(terminal),
      columns_(columns),
      imageSize_(imageSize)
{
}

std::string PortBoard::rowText(const std::string& label, std::size_t width, const std::string& state)
{
    std::string text = label;
    text.resize(std::max(width, label.size()), ' ');
    return text + "  " + state;
}

int PortBoard::add(const std::string& label)
{
    std::lock_guard lock(mutex_);
    rows_[nextId_] = Row{label, lang::trc("port state", "waiting"), 0};
    return nextId_++;
}

// The board is for people watching; a lost line is not worth a failure.
void PortBoard::plainLine(const Row& row, const std::string& text)
{
    writeText(out_, row.label + ": " + text + "\n");
}

void PortBoard::setStage(int id, const std::string& stage)
{
    std::lock_guard lock(mutex_);
    if (const auto row = rows_.find(id); row != rows_.end())
        row->second.state = stage;
}

void PortBoard::relabel(int id, const std::string& label)
{
    std::lock_guard lock(mutex_);
    if (const auto row = rows_.find(id); row != rows_.end()) {
        row->second.label = label;
        row->second.quartersShown = 0;
    }
}

void PortBoard::setIdentity(int id, const std::string& printableReply)
{
    std::lock_guard lock(mutex_);
    const auto row = rows_.find(id);
    if (row == rows_.end())
        return;
    row->second.state = lang::fill(lang::tr("device: %1"), {printableReply});
    if (!terminal_)
        plainLine(row->second, row->second.state);
}

void PortBoard::setProgress(int id, const Progress& progress)
{
    std::lock_guard lock(mutex_);
    const auto row = rows_.find(id);
    if (row == rows_.end())
        return;
    row->second.state = ProgressDisplay::barLine(progress, imageSize_);
    if (terminal_)
        return;
    const int quarter = quarterOf(progress.bytes, imageSize_);
    if (quarter <= row->second.quartersShown)
        return;
    row->second.quartersShown = quarter;
    plainLine(row->second, ProgressDisplay::plainLine(progress, imageSize_));
}

void PortBoard::remove(int id)
{
    std::lock_guard lock(mutex_);
    rows_.erase(id);
}

std::string PortBoard::erase()
{
    if (drawnLines_ == 0)
        return {};
    // Up to the first row's line, then clear everything below.
    std::string text = "\r\x1b[" + std::to_string(drawnLines_) + "A\x1b[J";
    drawnLines_ = 0;
    return text;
}

std::string PortBoard::draw()
{
    std::size_t width = 0;
    for (const auto& [id, row] : rows_)
        width = std::max(width, row.label.size());
    std::string text;
    for (const auto& [id, row] : rows_) {
        std::string line = rowText(row.label, width, row.state);
        // One column short of the width: a line that fills it may wrap on some terminals.
        if (columns_ > 1)
            cutToColumns(line, static_cast<std::size_t>(columns_ - 1));
        text += "\r" + line + "\x1b[K\n";
    }
    drawnLines_ = static_cast<int>(rows_.size());
    return text;
}

void PortBoard::redraw()
{
    if (!terminal_)
        return;
    std::lock_guard lock(mutex_);
    // Over the rows drawn, each line cleared only to its end, so the board
    // does not flicker; in one write, so the console shows no half of it.
    const int drawn = drawnLines_;
    std::string text = drawn > 0 ? "\r\x1b[" + std::to_string(drawn) + "A" : std::string();
    text += draw();
    if (drawnLines_ < drawn)
        text += "\x1b[J";
    writeText(out_, text);
}

void PortBoard::printAbove(const std::function<void()>& print)
{
    std::lock_guard lock(mutex_);
    if (terminal_)
        writeText(out_, erase());
    print();
    if (terminal_)
        writeText(out_, draw());
}

void PortBoard::clear()
{
    std::lock_guard lock(mutex_);
    if (terminal_)
        writeText(out_, erase());
    rows_.clear();
}

}  // namespace korv::console
