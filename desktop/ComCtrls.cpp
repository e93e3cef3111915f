#include "ComCtrls.h"

#include "StoredDescription.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <qdrawutil.h>

namespace {

// A horizontal bar in a sunken frame, filled from the left with segments of the highlight
// colour. It repaints only when the number of segments it shows changes.
class ProgressWidget : public QWidget {
public:
    ProgressWidget() { setFocusPolicy(Qt::NoFocus); }

    void SetShown(int min, int max, int position) {
        min_ = min;
        max_ = max;
        position_ = position;
        Recount();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        Recount();
        update();
    }

    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        SunkenPanel(painter, rect(), palette().brush(QPalette::Button));
        const QRect area = Area();
        const int pitch = Pitch();
        const QBrush& fill = palette().brush(QPalette::Highlight);
        for (int i = 0; i < segments_; ++i) {
            const int left = area.left() + i * pitch;
            painter.fillRect(left, area.top(), std::min(pitch - Gap, area.right() + 1 - left), area.height(),
                             fill);
        }
    }

private:
    static constexpr int Gap = 2;

    // The sunken one-pixel panel of qDrawShadePanel, pixel for pixel, drawn as filled
    // rectangles: the raster engine fills them far faster than it strokes the lines, and
    // the bar is painted again at every step of a long run.
    void SunkenPanel(QPainter& painter, const QRect& r, const QBrush& fill) const {
        const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
        if (w < 2 || h < 2) {
            qDrawShadePanel(&painter, r, palette(), true, 1, &fill);
            return;
        }
        QColor shade = palette().dark().color();
        QColor light = palette().light().color();
        if (fill.color() == shade)
            shade = palette().shadow().color();
        if (fill.color() == light)
            light = palette().midlight().color();
        painter.fillRect(x, y, w - 1, 1, shade);         // top
        painter.fillRect(x, y, 1, h - 1, shade);         // left
        painter.fillRect(x, y + h - 1, w, 1, light);     // bottom
        painter.fillRect(x + w - 1, y, 1, h - 1, light); // right
        if (w > 2 && h > 2)
            painter.fillRect(x + 1, y + 1, w - 2, h - 2, fill);
    }

    // Inside the frame, with a pixel of the face around the segments.
    QRect Area() const { return rect().adjusted(2, 2, -2, -2); }
    // A segment is two thirds as wide as it is high, followed by a gap.
    int Pitch() const { return std::max(2, Area().height() * 2 / 3) + Gap; }

    void Recount() {
        int segments = 0;
        const QRect area = Area();
        if (max_ > min_ && area.width() > 0) {
            const std::int64_t filled =
                (std::int64_t{position_} - min_) * area.width() / (std::int64_t{max_} - min_);
            segments = static_cast<int>((filled + Pitch() - 1) / Pitch());
        }
        if (segments != segments_) {
            segments_ = segments;
            update();
        }
    }

    int min_ = 0, max_ = 100, position_ = 0;
    int segments_ = 0;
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
    if (auto* bar = static_cast<ProgressWidget*>(Widget()))
        bar->SetShown(min_, max_, position_);
}

void TProgressBar::ReadProperty(TReader& reader, std::string_view name, const TStoredValue& value) {
    auto integer = [&] {
        return static_cast<int>(value.AsInteger(name));
    };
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
