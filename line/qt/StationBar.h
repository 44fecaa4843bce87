#pragma once

#include <QWidget>

#include "line/StationView.h"

class QLabel;

namespace korv::line {

// The bar above the tiles: the station's name, the image it writes (name,
// version, the start of its SHA-256), the station's counts since the start
// and today, and a problem of the whole station in red when there is one.
// Labels named "station", "image", "sinceStart", "today", "problem".
class StationBar : public QWidget {
public:
    explicit StationBar(QWidget* parent);

    void present(const StationView& view);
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
    static int rowsHeight(int windowHeight);
    static int paddingFor(int rowsHeight);
    ProblemFit problemFit(int width, int rowsHeight) const;
    void layOut();

    QLabel* station_;
    QLabel* image_;
    QLabel* sinceStart_;
    QLabel* today_;
    QLabel* problem_;
};

}  // namespace korv::line
