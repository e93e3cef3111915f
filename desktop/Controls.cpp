/*
 * Keeps the state of a control in plain fields and mirrors it to a Qt widget once there is one, so
 * properties can be set before the widget exists. SetParent keeps a control's parent pointer and
 * the parent's list in step; that list drives both the tab order and the stacking of top-aligned
 * controls. ReadProperty hands names it does not know to the base class.
 */
#include "Controls.h"

#include "Exception.h"
#include "StoredDescription.h"

#include <QWidget>
#include <algorithm>

TControl::TControl(TComponent* owner) : TComponent(owner) {}

TControl::~TControl() {
    // Leaves the parent's list first, so the parent keeps no pointer to a destroyed control.
    SetParent(nullptr);
    delete widget_; // its destroyed signal clears widget_
}

void TControl::SetWidget(QWidget* widget) {
    widget_ = widget;
    // Qt deletes child widgets along with their parent widget; clearing the pointer then keeps the
    // destructor from deleting this one twice.
    QObject::connect(widget_, &QObject::destroyed, [this] { widget_ = nullptr; });
    widget_->setEnabled(enabled_);
    if (auto* parent = dynamic_cast<TWinControl*>(Owner()))
        SetParent(parent);
    ApplyBounds();
}

void TControl::SetParent(TWinControl* parent) {
    if (parent == parent_)
        return;
    // The old parent's list must drop the control before the new one takes it, or both would lay
    // it out.
    if (parent_)
        parent_->RemoveControl(this);
    parent_ = parent;
    if (widget_) {
        // Qt hides a widget when its parent changes, hence the show() below. This comes before
        // InsertControl because Qt links tab order only between widgets of the same window.
        widget_->setParent(parent_ ? parent_->Widget() : nullptr);
        // A child shows with its parent; a window is shown by its own call.
        if (parent_ && visible_)
            widget_->show();
    }
    if (parent_)
        parent_->InsertControl(this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    // For a visible top-aligned control only the height survives: Realign overwrites left, top and
    // width.
    if (parent_ && align_ != TAlign::alNone)
        parent_->Realign();
    else
        ApplyBounds();
}

void TControl::ApplyBounds() {
    // Without a parent the bounds stay in the fields only and the widget is not moved.
    if (widget_ && parent_)
        widget_->setGeometry(left_, top_, width_, height_);
}

void TControl::SetCaption(const std::string& caption) {
    if (caption == caption_)
        return;
    caption_ = caption;
    CaptionChanged();
}

void TControl::SetEnabled(bool enabled) {
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (!widget_)
        return;
    // Qt would pass the focus on to the next control; here the window itself keeps it.
    if (!enabled && widget_->hasFocus() && widget_->window() != widget_)
        widget_->window()->setFocus(Qt::OtherFocusReason);
    // Disabled only after the focus has moved, because Qt passes the focus on within this call.
    widget_->setEnabled(enabled);
}

void TControl::SetVisible(bool visible) {
    if (visible == visible_)
        return;
    visible_ = visible;
    // Without a parent only the flag is kept; SetParent reads it when the control gets one.
    if (widget_ && parent_)
        widget_->setVisible(visible);
}

void TControl::SetAlign(TAlign align) {
    if (align == align_)
        return;
    // Going back to alNone leaves the control at the bounds the last Realign gave it.
    align_ = align;
    if (parent_)
        parent_->Realign();
}

namespace {
TAlign AlignFrom(std::string_view property, const TStoredValue& value) {
    const std::string& name = value.AsIdentifier(property);
    if (name == "alNone")
        return TAlign::alNone;
    if (name == "alTop")
        return TAlign::alTop;
    throw Exception("Invalid property value " + name);
}
} // namespace

void TControl::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    auto integer = [&] {
        return static_cast<int>(value.AsInteger(name));
    };
    // The four bounds arrive one at a time, so each call passes the current values of the other
    // three.
    if (name == "Left")
        SetBounds(integer(), top_, width_, height_);
    else if (name == "Top")
        SetBounds(left_, integer(), width_, height_);
    else if (name == "Width")
        SetBounds(left_, top_, integer(), height_);
    else if (name == "Height")
        SetBounds(left_, top_, width_, integer());
    else if (name == "Caption")
        SetCaption(value.AsString(name));
    else if (name == "Enabled")
        SetEnabled(value.AsBoolean(name));
    else if (name == "Visible")
        SetVisible(value.AsBoolean(name));
    else if (name == "Align")
        SetAlign(AlignFrom(name, value));
    else
        TComponent::ReadProperty(reader, name, value);
}

TWinControl::~TWinControl() {
    // The controls outlive this one only until their owner destroys them; unhook them now.
    for (TControl* control : controls_)
        control->parent_ = nullptr;
    // The pointers were cleared directly because SetParent would erase from this list during the
    // loop. Each control's own destructor then finds no parent to leave.
    controls_.clear();
}

void TWinControl::InsertControl(TControl* control) {
    controls_.push_back(control);
    if (auto* win = dynamic_cast<TWinControl*>(control)) {
        // Needed here because ApplyFocusPolicy does nothing until the control has a parent.
        win->ApplyFocusPolicy();
        ApplyTabOrder();
    }
    Realign();
}

void TWinControl::RemoveControl(TControl* control) {
    std::erase(controls_, control);
}

void TWinControl::SetTabOrder(int tabOrder) {
    if (tabOrder == tabOrder_)
        return;
    tabOrder_ = tabOrder;
    if (TWinControl* parent = Parent())
        parent->ApplyTabOrder();
}

void TWinControl::SetTabStop(bool tabStop) {
    if (tabStop == tabStop_)
        return;
    tabStop_ = tabStop;
    ApplyFocusPolicy();
}

void TWinControl::ApplyFocusPolicy() {
    // A tab stop takes focus by Tab and by click. Without one, TakesFocus decides between click
    // only and no focus at all, as for TProgressBar.
    if (QWidget* w = Widget(); w && Parent())
        w->setFocusPolicy(tabStop_ ? Qt::StrongFocus : TakesFocus() ? Qt::ClickFocus : Qt::NoFocus);
}

void TWinControl::SetFocus() {
    if (QWidget* w = Widget())
        w->setFocus(Qt::OtherFocusReason);
}

int TWinControl::ClientWidth() const {
    // Falls back to the stored width while there is no widget.
    return Widget() ? Widget()->width() : Width();
}

int TWinControl::ClientHeight() const {
    return Widget() ? Widget()->height() : Height();
}

std::vector<TWinControl*> TWinControl::TabList() const {
    std::vector<TWinControl*> list;
    for (TControl* control : controls_)
        if (auto* win = dynamic_cast<TWinControl*>(control))
            list.push_back(win);
    // -1 sorts after every explicit place; equal places keep the order of creation.
    std::stable_sort(list.begin(), list.end(), [](const TWinControl* a, const TWinControl* b) {
        // As unsigned, -1 becomes the largest value, so places -1, 2, 0 are ordered 0, 2, -1.
        const unsigned pa = static_cast<unsigned>(a->tabOrder_), pb = static_cast<unsigned>(b->tabOrder_);
        return pa < pb;
    });
    return list;
}

void TWinControl::ApplyTabOrder() {
    const std::vector<TWinControl*> list = TabList();
    // Links neighbours pair by pair, so a list of none or one needs nothing. A control without a
    // widget drops out together with the links on both its sides.
    for (std::size_t i = 1; i < list.size(); ++i)
        if (list[i - 1]->Widget() && list[i]->Widget())
            QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
}

// Stacks in the order of insertion: visible top-aligned controls of heights 30 and 50 land at tops
// 0 and 30. The fields are written directly because SetBounds on an aligned control calls Realign
// again and would recurse without end.
void TWinControl::Realign() {
    int top = 0;
    for (TControl* control : controls_) {
        if (control->align_ != TAlign::alTop || !control->visible_)
            continue;
        // Top-aligned controls stack from the top, each the full client width at its own height.
        control->left_ = 0;
        control->top_ = top;
        control->width_ = ClientWidth();
        control->ApplyBounds();
        top += control->height_;
    }
}

void TWinControl::Loaded() {
    TControl::Loaded();
    // Both run again here because the control's own width may have been set after its children
    // joined, and SetBounds does not restack them.
    ApplyTabOrder();
    Realign();
}

void TWinControl::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    if (name == "TabOrder")
        SetTabOrder(static_cast<int>(value.AsInteger(name)));
    else if (name == "TabStop")
        SetTabStop(value.AsBoolean(name));
    else
        TControl::ReadProperty(reader, name, value);
}
