#include "ComCtrls.h"
#include "DesktopTestSupport.h"

#include <QProgressBar>
#include <climits>

namespace {
const QProgressBar& Shown(const TProgressBar& bar) {
    return *static_cast<const QProgressBar*>(bar.Widget());
}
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
    EXPECT_EQ(Shown(bar).orientation(), Qt::Horizontal);
    EXPECT_FALSE(Shown(bar).isTextVisible());
}

TEST_F(ProgressBar, StepItStartsOverFromTheMinimumPastTheMaximum) {
    struct Case {
        int min, max, step;
        std::vector<int> positions; // after each StepIt
    } cases[] = {
        {0, 25, 10, {10, 20, 0, 10, 20, 0}},
        {0, 20, 10, {10, 20, 0, 10}},               // reaching the maximum is not passing it
        {0, 0, 10, {0, 0, 0}},                      // an empty case table
        {5, 30, 10, {15, 25, 5, 15}},               // starts over at the minimum, not at 0
        {0, 100, 10, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 0}},
        {0, 100, -10, {100, 90}},                   // a step below the minimum starts at the maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.min << ".." << c.max << " step " << c.step);
        TProgressBar bar(nullptr);
        bar.SetMax(c.max);
        bar.SetMin(c.min);
        bar.SetStep(c.step);
        std::vector<int> positions;
        for (std::size_t i = 0; i < c.positions.size(); ++i) {
            bar.StepIt();
            positions.push_back(bar.Position());
        }
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(Shown(bar).value(), c.min == c.max ? 0 : bar.Position());
    }
}

TEST_F(ProgressBar, TakesTheLargestCountWithoutOverflow) {
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetMax(INT_MAX);
    EXPECT_EQ(Shown(bar).maximum(), INT_MAX);
    bar.SetPosition(INT_MAX - 5);
    bar.StepIt(); // INT_MAX + 5 would overflow an int
    EXPECT_EQ(bar.Position(), 0);
    bar.SetPosition(INT_MAX - 10);
    bar.StepIt();
    EXPECT_EQ(bar.Position(), INT_MAX);
    EXPECT_EQ(Shown(bar).value(), INT_MAX);
}

TEST_F(ProgressBar, AnEmptyRangeShowsAnEmptyBarNotABusyOne) {
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetMax(0);
    EXPECT_EQ(bar.Max(), 0);
    EXPECT_EQ(bar.Position(), 0);
    // 0..0 would be Qt's busy indicator; the bar stands empty instead.
    EXPECT_EQ(Shown(bar).minimum(), 0);
    EXPECT_EQ(Shown(bar).maximum(), 1);
    EXPECT_EQ(Shown(bar).value(), 0);
}

TEST_F(ProgressBar, PositionStaysWithinTheRange) {
    TProgressBar& bar = *form->ProgressBar1;
    bar.SetPosition(150);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetMax(40);
    EXPECT_EQ(bar.Position(), 40);
    bar.SetPosition(-3);
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_EQ(Shown(bar).value(), 0);
}

TEST_F(ProgressBar, AlignedToTheTopItSpansTheClientWidthAtItsHeight) {
    TProgressBar& bar = *form->ProgressBar1;
    EXPECT_EQ(bar.Widget()->geometry(), QRect(0, 0, 462, 17));
    WhenFormShown([&] {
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
