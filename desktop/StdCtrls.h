#pragma once
// TButton: a push button. A completed click, or Enter (no Shift, Ctrl or Alt) or Space while it
// has the focus, runs OnClick synchronously; a failure in the handler goes to the
// application's failure display and the click counts as handled.

#include "Controls.h"

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);

    TNotifyEvent OnClick;

    // The button that Enter clicks when no other button has the focus / that Escape clicks.
    bool Default() const { return default_; }
    void SetDefault(bool value) { default_ = value; }
    bool Cancel() const { return cancel_; }
    void SetCancel(bool value) { cancel_ = value; }

    // Runs OnClick now; a failure leaves this call.
    virtual void Click();

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;

protected:
    void CaptionChanged() override;

private:
    bool default_ = false;
    bool cancel_ = false;
};
