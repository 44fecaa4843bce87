#pragma once

#include <QWidget>

#include "line/StationView.h"

class QLabel;

namespace korv::line {

// The bar above the tiles: the station's name, the image it writes (name,
// version, the start of its SHA-256), the station's counts since the start
// and today, and a problem of the whole station in red when there is one.
// Where the station takes scans, a third row: the operator and the work
// order, and what is being typed or else the last scan no tile shows.
// Labels named "station", "image", "sinceStart", "today", "people", "scan",
// "problem".
class StationBar : public QWidget {
public:
    explicit StationBar(QWidget* parent);

    void present(const StationView& view);
    // What has been typed so far (typedText), shown in place of the last scan.
    void showTyped(const std::string& typed);
    bool hasProblem() const;
    // The bar's height in a window of that size: a problem's lines whole.
    int heightFor(QSize window) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct ProblemFit {
        int pixels;
        int height;
    };
    bool hasScanRow() const;
    int rowsHeight(int windowHeight) const;
    static int paddingFor(int rowsHeight);
    ProblemFit problemFit(int width, int rowsHeight) const;
    void layOut();

    QLabel* station_;
    QLabel* image_;
    QLabel* sinceStart_;
    QLabel* today_;
    QLabel* people_;
    QLabel* scan_;
    std::string lastScan_;
    std::string typed_;
    bool scansUsed_ = false;
    int scanPixels_ = 1;  // the scan row's letters at most
    QLabel* problem_;
};

}  // namespace korv::line
