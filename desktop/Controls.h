#pragma once
// TControl: a component with a place on screen, backed by one Qt widget that it owns (the
// widget goes with the control, or earlier with its parent's widget). TWinControl adds the
// controls placed on it and the tab order among them.

#include "Component.h"

#include <string>
#include <vector>

class QWidget;
class TWinControl;

enum class TAlign { alNone, alTop };

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // Position and size within the parent's client area (a form: on the screen, outer size).
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    virtual void SetBounds(int left, int top, int width, int height);

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    bool Enabled() const { return enabled_; }
    // Disabling the control that has the keyboard focus gives the focus to its window itself.
    void SetEnabled(bool enabled);

    bool Visible() const { return visible_; }
    virtual void SetVisible(bool visible);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);

    TWinControl* Parent() const { return parent_; }
    void SetParent(TWinControl* parent);

    // The Qt widget behind the control, for the layer's own use and for tests.
    QWidget* Widget() const { return widget_; }

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;

protected:
    // Each concrete class makes its widget in its constructor and hands it over here.
    void SetWidget(QWidget* widget);
    virtual void CaptionChanged() {}

private:
    void ApplyBounds();

    QWidget* widget_ = nullptr; // owned; cleared if its parent widget destroys it first
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::string caption_;
    bool enabled_ = true;
    bool visible_ = true;
    TAlign align_ = TAlign::alNone;

    friend class TWinControl;
};

class TWinControl : public TControl {
public:
    using TControl::TControl;
    ~TWinControl() override;

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<std::size_t>(index)); }

    // Place in the parent's tab order, from 0; -1 (the default) means after the others.
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int tabOrder);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    void SetFocus();

    // The client area: the inside of the widget.
    virtual int ClientWidth() const;
    virtual int ClientHeight() const;

    // Places the aligned controls again (the client area changed).
    void Realign();

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;

protected:
    void Loaded() override;
    // The controls that take part in the tab order, sorted by TabOrder.
    std::vector<TWinControl*> TabList() const;
    // Focus policy that matches TabStop (Tab moves the focus only to controls with a tab stop).
    virtual bool TakesFocus() const { return true; }

private:
    void ApplyTabOrder();
    void ApplyFocusPolicy();
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    friend class TControl;

    std::vector<TControl*> controls_; // not owned: the owner component destroys them
    int tabOrder_ = -1;
    bool tabStop_ = true;
};
