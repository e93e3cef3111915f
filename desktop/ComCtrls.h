#pragma once
// TProgressBar: a horizontal bar drawn in segments, with no tab stop. Min, Max and Position
// take any int; Position is kept within [Min, Max]. Accessibility tools see a progress bar
// whose value is Position between Min and Max, and are told of each change.

#include "Controls.h"

class TProgressBar : public TWinControl {
public:
    explicit TProgressBar(TComponent* owner);

    int Min() const { return min_; }
    void SetMin(int value);
    int Max() const { return max_; }
    void SetMax(int value);
    int Position() const { return position_; }
    void SetPosition(int value);
    int Step() const { return step_; }
    void SetStep(int value) { step_ = value; }

    // Position += Step. A step past Max starts the bar over at Min exactly (and a negative
    // step below Min starts it over at Max).
    void StepIt();

    void ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) override;

protected:
    bool TakesFocus() const override { return false; }

private:
    void Show();

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
};
