#include "ui/qt/NativeControl.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

#include "ui/qt/TextCodec.h"

namespace korv {

void NativeControlDeleter::operator()(NativeControl* native) const
{
    delete native;
}

void Control::apply(Aspect aspect, bool on)
{
    if (aspect == Aspect::Visible)
        native_->widget->setVisible(on);
    else
        native_->widget->setEnabled(on);
}

void Control::parkFocusIfHeld()
{
    // Left to itself the toolkit hands the focus on to the next control, and
    // a text field given the focus that way shows its whole text selected.
    // The window itself holds it instead, until a button takes it.
    QWidget* widget = native_->widget;
    QWidget* focused = widget->window()->focusWidget();
    if (focused != nullptr && (focused == widget || widget->isAncestorOf(focused)))
        widget->window()->setFocus(Qt::OtherFocusReason);
}

Button::Button(RequestQueue& requests, NativeControlPtr native) : Control(requests, std::move(native))
{
    auto* button = static_cast<QPushButton*>(widgetOf(*this));
    QObject::connect(button, &QPushButton::clicked, button, [this] { click.fire(TData(std::int32_t{0})); });
}

void Button::becameUsable()
{
    // A button that becomes usable takes the focus the window holds, so
    // that the keyboard goes on where the user is expected to go next.
    QWidget* w = widgetOf(*this);
    QWidget* focused = w->window()->focusWidget();
    if ((focused == nullptr || focused == w->window()) && w->isEnabled() && w->isVisibleTo(w->window()))
        w->setFocus(Qt::OtherFocusReason);
}

Operation StatusField::setText()
{
    return [this](TData v) {
        const QString text = fromCp1251(v.toText());
        onWindow([&] {
            auto* field = static_cast<QLineEdit*>(widgetOf(*this));
            const int caret = field->cursorPosition();
            field->setText(text);
            field->setCursorPosition(std::min(caret, static_cast<int>(text.size())));
        });
    };
}

PortList::PortList(RequestQueue& requests, NativeControlPtr native) : Control(requests, std::move(native))
{
    // activated comes from the user's choice with mouse or keyboard, never
    // from typing (the box itself sees to that).
    auto* box = static_cast<QComboBox*>(widgetOf(*this));
    QObject::connect(box, &QComboBox::activated, box, [this](int index) { reportChoice(index); });
}

Operation PortList::addEntry()
{
    return [this](TData v) {
        std::string bytes = v.toText();
        onWindow([&] {
            auto* box = static_cast<QComboBox*>(widgetOf(*this));
            const QString edited = box->currentText();
            const int current = box->currentIndex();
            entries_.push_back(bytes);
            box->addItem(fromCp1251(bytes));
            // Adding to an empty box selects the first entry: undo that.
            if (box->currentIndex() != current) {
                box->setCurrentIndex(current);
                box->setEditText(edited);
            }
        });
    };
}

void ProgressBar::moveTo(std::int32_t position)
{
    auto* bar = static_cast<QProgressBar*>(widgetOf(*this));
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
}

CheckValueField::CheckValueField(RequestQueue& requests, UnhurriedRequests& unhurried, NativeControlPtr native,
                                 std::string initial)
    : Control(requests, std::move(native)),
      store_(unhurried, std::move(initial),
             [field = static_cast<QLineEdit*>(widgetOf(*this))](const std::string& text) {
                 field->setText(fromCp1251(text));
             })
{
    static_cast<QLineEdit*>(widgetOf(*this))->setText(fromCp1251(store_.get()));
}

}  // namespace korv
