#include "ComCtrls.h"

#include "StoredDescription.h"

#include <QProgressBar>
#include <algorithm>
#include <cstdint>

namespace {

class ProgressWidget : public QProgressBar {
public:
    ProgressWidget() {
        setOrientation(Qt::Horizontal);
        setTextVisible(false);
        setFocusPolicy(Qt::NoFocus);
    }
};

} // namespace

TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    SetTabStop(false);
    SetWidget(new ProgressWidget);
    Show();
}

void TProgressBar::SetMin(int value) {
    if (value == min_)
        return;
    min_ = value;
    max_ = std::max(max_, min_);
    position_ = std::clamp(position_, min_, max_);
    Show();
}

void TProgressBar::SetMax(int value) {
    if (value == max_)
        return;
    max_ = value;
    min_ = std::min(min_, max_);
    position_ = std::clamp(position_, min_, max_);
    Show();
}

void TProgressBar::SetPosition(int value) {
    value = std::clamp(value, min_, max_);
    if (value == position_)
        return;
    position_ = value;
    Show();
}

void TProgressBar::StepIt() {
    const std::int64_t next = std::int64_t{position_} + step_;
    if (next > max_)
        position_ = min_;
    else if (next < min_)
        position_ = max_;
    else
        position_ = static_cast<int>(next);
    Show();
}

void TProgressBar::Show() {
    auto* bar = static_cast<QProgressBar*>(Widget());
    if (!bar)
        return;
    // QProgressBar turns an empty range into a busy animation; an empty range shows an empty bar.
    if (min_ == max_) {
        bar->setRange(0, 1);
        bar->setValue(0);
    } else {
        bar->setRange(min_, max_);
        bar->setValue(position_); // repaints only when the drawn bar changes
    }
}

void TProgressBar::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    auto integer = [&] { return static_cast<int>(value.AsInteger(name)); };
    if (name == "Min")
        SetMin(integer());
    else if (name == "Max")
        SetMax(integer());
    else if (name == "Position")
        SetPosition(integer());
    else if (name == "Step")
        SetStep(integer());
    else if (name == "Smooth") {
        if (value.AsBoolean(name))
            throw Exception("Smooth progress bars are not supported");
    } else
        TWinControl::ReadProperty(reader, name, value);
}
