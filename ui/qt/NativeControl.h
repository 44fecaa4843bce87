#pragma once

#include "ui/Controls.h"

class QWidget;

namespace korv {

// Under Qt a control is a widget of the window's.
struct NativeControl {
    QWidget* widget;
};

inline QWidget* widgetOf(const Control& control)
{
    return control.native().widget;
}

}  // namespace korv
