// Abort on the real Form1 over real practice files: a click taken in the run's message
// handling after a pass lets exactly one more appointment be handled; a click before Start
// lets the run handle only its first appointment. And the close of the window, which never
// stops a run and lets no run start once it is taken.

#include "RepairTestSupport.h"
#include "Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>

using namespace repair_testing;

namespace {

class Abort : public RepairTest {
protected:
    // Five appointments that need a case, P1..P5 (P<noCase> without cases), and far more cases
    // than the bar will count, so it never starts over.
    void FivePatients(int noCase = 0) {
        std::vector<Appointment> appointments;
        std::vector<Case> cases;
        for (int i = 1; i <= 5; ++i) {
            const std::string chart = "P" + std::to_string(i);
            appointments.push_back({chart, 0});
            if (i != noCase)
                cases.push_back({chart, 10 * i, "F"});
        }
        for (int i = 0; i < 100; ++i)
            cases.push_back({"FILL", 1000 + i, "F"});
        Practice(appointments, cases);
    }
    // What P1..P5 hold when the first `handled` of them were handled.
    static std::vector<Stored> Handled(int handled, int noCase = 0) {
        std::vector<Stored> stored;
        for (int i = 1; i <= 5; ++i)
            stored.push_back({"P" + std::to_string(i), i <= handled && i != noCase ? 10 * i : 0});
        return stored;
    }
};

struct DuringRun {
    int clickAfterPass;
    int noCase; // the patient without cases, 0 for none
    int handled;
};

} // namespace

TEST_F(Abort, ClickDuringARunLetsExactlyOneMoreAppointmentBeHandled) {
    const DuringRun cases[] = {
        {1, 0, 2}, {3, 0, 4}, {1, 2, 2}, // the one more appointment is passed over: its patient has no case
    };
    for (const DuringRun& c : cases) {
        SCOPED_TRACE("click after pass " + std::to_string(c.clickAfterPass) + ", no case for P" +
                     std::to_string(c.noCase));
        FivePatients(c.noCase);
        CreateProgram();
        AfterPostOf("P" + std::to_string(c.clickAfterPass), [] { ClickOn(Form1->Button2); });
        RunProgram([] { ClickOn(Form1->Button1); });
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(boxes.empty());
        EXPECT_FALSE(Form1->Button2->Enabled());
        EXPECT_EQ(Form1->ProgressBar1->Position(), 10 * c.clickAfterPass); // no step after the click
        EXPECT_EQ(StoredNow(), Handled(c.handled, c.noCase));
        TearDown();
    }
}

TEST_F(Abort, ClickAfterThePassThatReachesTheEndEndsTheRunAsWithout) {
    FivePatients();
    CreateProgram();
    AfterPostOf("P5", [] { ClickOn(Form1->Button2); });
    RunProgram([] { ClickOn(Form1->Button1); });
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->Button2->Enabled()); // the click was taken
    EXPECT_EQ(Form1->ProgressBar1->Position(), 50);
    EXPECT_EQ(StoredNow(), Handled(5));
}

TEST_F(Abort, ClickBeforeStartLetsTheRunHandleOnlyItsFirstAppointment) {
    struct Before {
        const char* what;
        std::vector<Appointment> appointments;
        std::vector<Stored> after;
    } cases[] = {
        {"appointments that need a case after one that does not",
         {{"P1", 10}, {"P2", 0}, {"P3", std::nullopt}, {"P4", -1}},
         {{"P1", 10}, {"P2", 20}, {"P3", std::nullopt}, {"P4", -1}}},
        {"the first has no case", {{"P5", 0}, {"P2", 0}}, {{"P5", 0}, {"P2", 0}}},
        {"none needs a case", {{"P1", 10}, {std::nullopt, 0}}, {{"P1", 10}, {std::nullopt, 0}}},
    };
    for (const Before& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Case> charts = {{"P1", 10, "F"}, {"P2", 20, "F"}, {"P3", 30, "F"}, {"P4", 40, "F"}};
        for (int i = 0; i < 20; ++i)
            charts.push_back({"FILL", 100 + i, "F"}); // a step would show on the bar
        Practice(c.appointments, charts);
        CreateProgram();
        bool greyedBeforeStart = false;
        RunProgram([&] {
            ClickOn(Form1->Button2);
            greyedBeforeStart = !Form1->Button2->Enabled() && Form1->Button1->Enabled();
            ClickOn(Form1->Button1);
        });
        EXPECT_TRUE(greyedBeforeStart);
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(Form1->ProgressBar1->Position(), 0);
        EXPECT_EQ(Form1->ProgressBar1->Max(), 24);
        EXPECT_EQ(StoredNow(), c.after);
        TearDown();
    }
}

TEST_F(Abort, TabThenSpaceDuringARunAbortsAsAClickDoes) {
    FivePatients();
    CreateProgram();
    TWinControl* focusAtTheClick = nullptr;
    AfterPostOf("P2", [&focusAtTheClick] {
        QWidget* window = Form1->Widget();
        QTest::keyClick(window, Qt::Key_Tab); // Start is disabled and the bar takes no focus
        focusAtTheClick = Form1->ActiveControl();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    });
    RunProgram([] { ClickOn(Form1->Button1); });
    EXPECT_EQ(focusAtTheClick, Form1->Button2);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->Button2->Enabled());
    EXPECT_EQ(Form1->ProgressBar1->Position(), 20);
    EXPECT_EQ(StoredNow(), Handled(3));
}

TEST_F(Abort, StillWorksAfterACloseDuringARun) {
    FivePatients();
    CreateProgram();
    AfterPostOf("P1", [] { Form1->Widget()->close(); });
    AfterPostOf("P2", [] {
        EXPECT_TRUE(Application->Terminated()); // the close was taken
        ClickOn(Form1->Button2);
    });
    RunProgram([] { ClickOn(Form1->Button1); });
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(Form1->Button2->Enabled());
    EXPECT_EQ(Form1->ProgressBar1->Position(), 20);
    EXPECT_EQ(StoredNow(), Handled(3));
}

// The window closed before Start, with a click or a key on Start queued right behind the close
// request: the program ends at once and nothing is written.
TEST_F(Abort, InputQueuedBehindACloseBeforeStartStartsNoRun) {
    struct Queued {
        const char* what;
        bool close, space; // Space on Start, else a click on it
    } cases[] = {{"a click on Start", true, false},
                 {"Space on Start", true, true},
                 {"a click on Start without a close", false, false}};
    for (const Queued& c : cases) {
        SCOPED_TRACE(c.what);
        FivePatients();
        CreateProgram();
        QWindow* window = Form1->Widget()->windowHandle();
        ASSERT_NE(window, nullptr);
        if (c.close)
            QCoreApplication::postEvent(window, new QCloseEvent);
        QWidget* start = Form1->Button1->Widget();
        if (c.space) {
            QCoreApplication::postEvent(start,
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
            QCoreApplication::postEvent(start,
                                        new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier));
        } else {
            test_support::PostClick(start);
        }
        RunProgram([] {});
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(boxes.empty());
        EXPECT_EQ(StoredNow(), Handled(c.close ? 0 : 5));
        EXPECT_EQ(Form1->Button1->Enabled(), c.close);
        TearDown();
    }
}
