#include "ComCtrls.h"

#include "StoredDescription.h"

#include <QAccessible>
#include <QAccessibleWidget>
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
    ProgressWidget();

    int Min() const { return min_; }
    int Max() const { return max_; }
    int Position() const { return position_; }

    void SetShown(int min, int max, int position) {
        if (min == min_ && max == max_ && position == position_)
            return;
        min_ = min;
        max_ = max;
        position_ = position;
        Recount();
        if (QAccessible::isActive()) { // an accessibility tool is connected
            QAccessibleValueChangeEvent event(this, position_);
            QAccessible::updateAccessibility(&event);
        }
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

// What accessibility tools (screen readers) are told of the bar: a progress bar with its
// position as the value, between its minimum and maximum; the user cannot set it.
class ProgressAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressAccessible(ProgressWidget* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    static QAccessibleInterface* Create(const QString& className, QObject* object) {
        auto* bar = className == QLatin1String("QWidget") ? dynamic_cast<ProgressWidget*>(object) : nullptr;
        return bar ? new ProgressAccessible(bar) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The value as text: the share of the range shown, in per cent.
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Value)
            return QAccessibleWidget::text(t);
        const ProgressWidget& b = Bar();
        if (b.Max() <= b.Min())
            return QString();
        const std::int64_t percent =
            (std::int64_t{b.Position()} - b.Min()) * 100 / (std::int64_t{b.Max()} - b.Min());
        return QString::number(percent) + QLatin1Char('%');
    }

    QVariant currentValue() const override { return Bar().Position(); }
    void setCurrentValue(const QVariant&) override {} // only the program moves the bar
    QVariant maximumValue() const override { return Bar().Max(); }
    QVariant minimumValue() const override { return Bar().Min(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    const ProgressWidget& Bar() const { return *static_cast<const ProgressWidget*>(widget()); }
};

ProgressWidget::ProgressWidget() {
    setFocusPolicy(Qt::NoFocus);
    // Kept installed exactly once: the window system's application drops the factories when it
    // goes, and a later one needs it again.
    QAccessible::removeFactory(&ProgressAccessible::Create);
    QAccessible::installFactory(&ProgressAccessible::Create);
}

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
