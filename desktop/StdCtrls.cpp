/*
 * Puts a Qt push button behind the TButton component. A mouse click, Space or Enter ends in Qt's
 * clicked signal, which the constructor's handler turns into Click and so into OnClick; an
 * exception from there stops in that handler. The stored description sets the handler and the two
 * flags, and a new caption is passed on to the widget.
 */
#include "StdCtrls.h"

#include "Forms.h"
#include "StoredDescription.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {

// Enter clicks the focused button here as in a dialog, without the default-button rules of
// QPushButton (which takes Enter only inside a QDialog).
class ButtonWidget : public QPushButton {
public:
    ButtonWidget() {
        setAutoDefault(false);
        setDefault(false);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
        const auto held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (enter && !held) {
            // Holding Enter clicks once: the repeats are accepted without a click, so they do not
            // travel on to the window either.
            if (!event->isAutoRepeat())
                click();
            event->accept();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

} // namespace

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    auto* button = new ButtonWidget;
    QObject::connect(button, &QPushButton::clicked, [this] {
        try {
            Click();
        } catch (...) {
            // Qt does not support exceptions that leave a slot, so the failure is handed over
            // here.
            if (Application)
                Application->HandleException(this);
        }
    });
    SetWidget(button);
}

void TButton::Click() {
    if (OnClick)
        OnClick(this);
}

void TButton::CaptionChanged() {
    if (auto* button = static_cast<QPushButton*>(Widget()))
        button->setText(QString::fromStdString(Caption()));
}

void TButton::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    if (name == "OnClick")
        OnClick = reader.Method<TNotifyEvent>(name, value);
    else if (name == "Default")
        SetDefault(value.AsBoolean(name));
    else if (name == "Cancel")
        SetCancel(value.AsBoolean(name));
    else
        TWinControl::ReadProperty(reader, name, value);
}
