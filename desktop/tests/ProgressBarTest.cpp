/*
 * Checks the progress bar by its values, by the pixels it paints and by what Qt's accessibility
 * interface tells. Shown grabs the widget into an image and counts the lit runs on its middle row,
 * so the drawing tests need no window on screen; tests that depend on repainting or resizing act
 * from WhenFormShown while the message loop runs. The stored bar is 462 pixels wide, and the
 * segment counts rest on that width.
 */
#include "ComCtrls.h"
#include "DesktopTestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QWidget>
#include <climits>

namespace {

// What the bar shows: the runs of the highlight colour along its middle row.
struct TShown {
    int segments = 0;
    int filledTo = 0; // the right end of the last segment, 0 when there is none
};

TShown Shown(const TProgressBar& bar) {
    const QImage image = bar.Widget()->grab().toImage();
    const QRgb highlight = bar.Widget()->palette().color(QPalette::Highlight).rgb();
    TShown shown;
    bool inside = false;
    // A run begins where a lit pixel follows an unlit one, and filledTo is one past the last lit
    // column. Segments at columns 2 to 9 and 12 to 19 give 2 segments and filledTo 20.
    for (int x = 0; x < image.width(); ++x) {
        const bool lit = image.pixel(x, image.height() / 2) == highlight;
        if (lit && !inside)
            ++shown.segments;
        if (lit)
            shown.filledTo = x + 1;
        inside = lit;
    }
    return shown;
}

// Counts the paint events a widget gets.
struct TPaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        // False lets the event go on to the widget, which still paints.
        return false;
    }
};

} // namespace

using ProgressBar = DesktopTest;

TEST_F(ProgressBar, DefaultsAndTheStoredValues) {
    const TProgressBar& bar = *form->ProgressBar1;
    EXPECT_EQ(bar.Min(), 0);
    EXPECT_EQ(bar.Max(), 100);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(bar.Step(), 10);
    EXPECT_FALSE(bar.TabStop());
    EXPECT_EQ(bar.Widget()->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Shown(bar).segments, 0);
}

TEST_F(ProgressBar, IsDrawnInSegmentsFromTheLeft) {
    TProgressBar& bar = *form->ProgressBar1; // 462 wide: 458 inside, segments of 8 and gaps of 2
    struct Case {
        int position, segments;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {50, 23}, {99, 46}, {100, 46}};
    // The figures fit a fill of 458 * position / 100 pixels with a segment every 10, where one
    // that has begun counts: position 2 gives 9 pixels and 1 segment, 3 gives 13 and 2, 50 gives
    // 229 and 23. Full, 46 segments and 45 gaps take 368 + 90 = 458 pixels, from column 2 up to
    // 460.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        bar.SetPosition(c.position);
        const TShown shown = Shown(bar);
        EXPECT_EQ(shown.segments, c.segments);
        EXPECT_LE(shown.filledTo, 460);
    }
    EXPECT_EQ(Shown(bar).filledTo, 460); // full: up to the frame
}

// A sunken one-pixel frame: the dark edge along the top and the left, the light one along
// the bottom and the right, the button face inside it and around the segments.
TEST_F(ProgressBar, IsFramedAsASunkenPanel) {
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetPosition(50);
    const QImage image = bar.Widget()->grab().toImage();
    const QPalette& palette = bar.Widget()->palette();
    const QRgb dark = palette.color(QPalette::Dark).rgb(), light = palette.color(QPalette::Light).rgb(),
               face = palette.color(QPalette::Button).rgb();
    const int right = image.width() - 1, bottom = image.height() - 1;
    struct Pixel {
        int x, y;
        QRgb expected;
        const char* where;
    } pixels[] = {{0, 0, dark, "top left"},
                  {right - 1, 0, dark, "top, before the right edge"},
                  {0, bottom - 1, dark, "left, above the bottom"},
                  {0, bottom, light, "bottom left"},
                  {right, 0, light, "top right"},
                  {right, bottom, light, "bottom right"},
                  {1, 1, face, "inside the frame"},
                  {right - 1, bottom - 1, face, "inside, bottom right"},
                  {right - 2, image.height() / 2, face, "past the segments"}};
    // The light edges own the two corners where they meet the dark ones, so the dark lines end one
    // pixel earlier. The last sample lies where a full bar has its last segment; at position 50 it
    // shows the face.
    for (const Pixel& p : pixels)
        EXPECT_EQ(image.pixel(p.x, p.y), p.expected) << p.where;
    // Were the theme's dark colour the same as either of these, the samples above would prove
    // little.
    EXPECT_NE(dark, light);
    EXPECT_NE(dark, face);
}

TEST_F(ProgressBar, StepItStartsOverFromTheMinimumPastTheMaximum) {
    struct Case {
        int min, max, step;
        std::vector<int> positions; // after each StepIt
    } cases[] = {
        {0, 25, 10, {10, 20, 0, 10, 20, 0}},
        {0, 20, 10, {10, 20, 0, 10}}, // reaching the maximum is not passing it
        {0, 0, 10, {0, 0, 0}},        // an empty case table
        {5, 30, 10, {15, 25, 5, 15}}, // starts over at the minimum, not at 0
        {0, 100, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0}},
        {0, 100, -10, {100, 90}}, // a step below the minimum starts at the maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.step);
        TProgressBar bar(nullptr);
        bar.SetMax(c.max);
        // Raising the minimum to 5 takes the position along from 0, so the first step gives 15;
        // then comes 25, and 35 is past 30, which starts over at 5.
        bar.SetMin(c.min);
        bar.SetStep(c.step);
        std::vector<int> positions;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            bar.StepIt();
            positions.push_back(bar.Position());
        }
        EXPECT_EQ(positions, c.positions);
    }
}

TEST_F(ProgressBar, TakesTheLargestCountWithoutOverflow) {
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetMax(INT_MAX);
    EXPECT_EQ(bar.Max(), INT_MAX);
    bar.SetPosition(INT_MAX - 5);
    bar.StepIt(); // INT_MAX + 5 would overflow an int
    EXPECT_EQ(bar.Position(), 0);
    // INT_MAX - 10 plus the step of 10 lands on the maximum exactly, which is not past it.
    bar.SetPosition(INT_MAX - 10);
    bar.StepIt();
    EXPECT_EQ(bar.Position(), INT_MAX);
    // Drawing has to cope as well: the position times the width does not fit an int.
    EXPECT_EQ(Shown(bar).segments, 46);
    bar.SetPosition(INT_MAX / 2);
    EXPECT_EQ(Shown(bar).segments, 23);
}

TEST_F(ProgressBar, RepaintsOnlyWhenWhatItShowsChanges) {
    TPaintCounter counter;
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetMax(INT_MAX);
    WhenFormShown([&] {
        // Takes the paints that showing the window caused before the counter is installed.
        Application->ProcessMessages();
        bar.Widget()->installEventFilter(&counter);
        for (int i = 0; i < 1000; ++i) { // 10 000 of INT_MAX: less than a pixel
            bar.StepIt();
            // Handled after every step, since Qt merges update requests that wait together and
            // would hide extra paints.
            Application->ProcessMessages();
        }
        EXPECT_EQ(bar.Position(), 10000);
        EXPECT_EQ(counter.paints, 0);
        bar.SetPosition(INT_MAX / 2);
        Application->ProcessMessages();
        EXPECT_GE(counter.paints, 1);
        form->Close();
    });
    RunApplication();
}

TEST_F(ProgressBar, AnEmptyRangeShowsAnEmptyBar) {
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetMax(0);
    EXPECT_EQ(bar.Max(), 0);
    EXPECT_EQ(bar.Position(), 0);
    // 0 + 10 is past the maximum of 0, so the bar starts over at 0; the range is 0 wide and cannot
    // be divided by.
    bar.StepIt();
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(Shown(bar).segments, 0);
}

TEST_F(ProgressBar, PositionStaysWithinTheRange) {
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetMax(40);
    // Lowering the maximum pulls the position down with it, and 40 of 40 is a full bar.
    EXPECT_EQ(bar.Position(), 40);
    EXPECT_EQ(Shown(bar).filledTo, 460);
    bar.SetPosition(-3);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(Shown(bar).segments, 0);
}

TEST_F(ProgressBar, AlignedToTheTopItSpansTheClientWidthAtItsHeight) {
    TProgressBar& bar = *form->ProgressBar1;
    EXPECT_EQ(bar.Widget()->geometry(), QRect(0, 0, 462, 17));
    WhenFormShown([&] {
        // Wider, then narrower than the buttons' places, then the stored size again: only the
        // bar's width follows.
        for (const QSize size : {QSize(700, 300), QSize(100, 20), QSize(462, 88)}) {
            SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
            form->Widget()->resize(size); // as the user drags the frame
            Application->ProcessMessages();
            EXPECT_EQ(bar.Widget()->geometry(), QRect(0, 0, size.width(), 17));
            // The buttons keep their places from the top left corner.
            EXPECT_EQ(form->Button1->Widget()->geometry(), QRect(152, 40, 75, 25));
            EXPECT_EQ(form->Width(), size.width() + TForm::DesignFrameWidth);
        }
        form->Close();
    });
    RunApplication();
}

TEST_F(ProgressBar, AccessibilityToolsSeeAProgressBarWithItsValueAndRange) {
    TProgressBar& bar = *form->ProgressBar1;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(form->Widget());
    ASSERT_NE(window, nullptr);
    QAccessibleInterface* shown = nullptr;
    for (int i = 0; i < window->childCount(); ++i)
        if (window->child(i)->role() == QAccessible::ProgressBar)
            shown = window->child(i);
    ASSERT_NE(shown, nullptr) << "no progress bar among the window's children";
    EXPECT_EQ(shown, QAccessible::queryAccessibleInterface(bar.Widget()));
    EXPECT_EQ(shown->object(), bar.Widget());
    QAccessibleValueInterface* value = shown->valueInterface();
    ASSERT_NE(value, nullptr);

    struct Case {
        int min, max, position;
        const char* text;
    } cases[] = {{0, 100, 0, "0%"},
                 {0, 100, 40, "40%"},
                 {0, 25, 20, "80%"},
                 {5, 30, 15, "40%"},
                 {0, 0, 0, ""}, // an empty case table
                 {0, INT_MAX, INT_MAX, "100%"},
                 {0, INT_MAX, INT_MAX / 2, "49%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " at " << c.position);
        bar.SetMax(c.max);
        bar.SetMin(c.min);
        // The position goes last, since it is held within the range set before it. The percentage
        // is of the range and is cut, not rounded: 15 in 5..30 is 10 of 25, 40%, and INT_MAX / 2
        // is just under half, 49%.
        bar.SetPosition(c.position);
        EXPECT_EQ(value->currentValue().toInt(), c.position);
        EXPECT_EQ(value->minimumValue().toInt(), c.min);
        EXPECT_EQ(value->maximumValue().toInt(), c.max);
        EXPECT_EQ(shown->text(QAccessible::Value), c.text);
    }
    value->setCurrentValue(3); // only the program moves the bar
    EXPECT_EQ(bar.Position(), INT_MAX / 2);
}
