/*
 * Exercises the form from its stored description to the end of the message loop: showing, closing,
 * focus, keys, and failures in handlers. A test that needs the loop sets the form's handlers or
 * arms WhenFormShown, then RunApplication blocks while they act on the window; something in them
 * must lead to a close, or the watchdog ends the run as a failure. Results gathered on the way are
 * checked after the loop. The other tests call ProcessMessages or the form directly.
 */
#include "DesktopRules.h"
#include "DesktopTestSupport.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

// A key as the user types it: to the widget that has the keyboard focus.
void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // With a null widget QTest chooses the receiver itself; the cast picks the QWidget overload
    // over the one for QWindow.
    QTest::keyClick(static_cast<QWidget*>(nullptr), key, modifiers);
}

// Nearly black pixels inside a button's frame, as it paints itself: its caption's text.
int DarkPixels(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    // The 4 pixels cut off on each side keep the frame out of the count.
    const QRect inside = image.rect().adjusted(4, 4, -4, -4);
    // Gray values run from 0 to 255, so under 64 takes in black text and leaves out the grey of a
    // disabled caption.
    int dark = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(image.pixel(x, y)) < 64;
    return dark;
}

QPoint ExpectedOrigin() {
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The stored outer size, 470 by 115, is what gets centred, not the client area of 462 by 88.
    // On a 1024 by 768 screen the origin is (1024 - 470) / 2 = 277 and (768 - 115) / 2 = 326, the
    // half dropped; the screen's own corner is added because a screen need not start at 0, 0.
    const TPoint p = CentredOrigin(screen.width(), screen.height(), 470, 115);
    return screen.topLeft() + QPoint(p.X, p.Y);
}

} // namespace

using Form = DesktopTest;

TEST_F(Form, IsBuiltFromItsStoredDescription) {
    EXPECT_EQ(Application->MainForm(), form);
    EXPECT_EQ(form->Name(), "Form");
    EXPECT_EQ(form->Caption(), "Dorvina");
    EXPECT_EQ(form->Widget()->windowTitle(), "Dorvina");
    // The outer size exceeds the client size by the design-time frame: 470 - 462 = 8 across and
    // 115 - 88 = 27 down.
    EXPECT_EQ(form->Width(), 470);
    EXPECT_EQ(form->Height(), 115);
    EXPECT_EQ(form->ClientWidth(), 462);
    EXPECT_EQ(form->ClientHeight(), 88);
    EXPECT_EQ(form->Position(), TPosition::poScreenCenter);
    EXPECT_FALSE(form->Visible());
    EXPECT_FALSE(form->Widget()->isVisible());
    EXPECT_EQ(form->Widget()->font().pixelSize(), 11);
    EXPECT_EQ(form->Widget()->palette().color(QPalette::Window),
              QApplication::palette().color(QPalette::Button));
    ASSERT_NE(form->Button1, nullptr);
    ASSERT_NE(form->Button2, nullptr);
    EXPECT_EQ(form->Button1->Caption(), "Start");
    EXPECT_EQ(form->Button2->Caption(), "Abort");
    EXPECT_EQ(form->Button2->Widget()->geometry(), QRect(240, 40, 75, 25));
    for (TButton* b : {form->Button1, form->Button2}) {
        EXPECT_TRUE(b->Enabled());
        EXPECT_TRUE(b->TabStop());
        EXPECT_FALSE(b->Default());
        EXPECT_FALSE(b->Cancel());
        EXPECT_EQ(b->Widget()->font().pixelSize(), 11); // the window's font
    }
    EXPECT_EQ(form->Button1->TabOrder(), 1);
    EXPECT_EQ(form->Button2->TabOrder(), 2);
}

TEST_F(Form, AFailedReadLeavesNoFormBehind) {
    // The resource name follows from the type's name in capitals, so a type without a resource
    // makes the read fail.
    struct TNoSuchForm : TForm {
        using TForm::TForm;
    };
    TNoSuchForm* other = nullptr;
    try {
        Application->CreateForm(other);
        ADD_FAILURE() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Resource TNOSUCHFORM not found");
    }
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Application->ComponentCount(), 1);
    EXPECT_EQ(Application->MainForm(), form);
}

TEST_F(Form, ShowRunsOnShowBeforeTheWindowIsOnScreenThenCentresAndFocusesStart) {
    WhenFormShown([this] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(form->Widget()));
        EXPECT_TRUE(form->Widget()->isVisible());
        EXPECT_EQ(form->Widget()->pos(), ExpectedOrigin());
        EXPECT_EQ(form->Widget()->size(), QSize(462, 88));
        EXPECT_EQ(form->ActiveControl(), form->Button1);
        form->Close();
    });
    RunApplication();
    EXPECT_EQ(form->shows, 1);
    // The flag starts as true, so false here can only come from FormShow itself.
    EXPECT_FALSE(form->visibleDuringShow);
}

TEST_F(Form, AFailingOnShowIsShownAloneThenTheWindowComesUpAsUsual) {
    TSeenBox seen;
    bool boxFirst = false;
    form->onShow = [this, &seen, &boxFirst] {
        // Armed inside the handler, just before the throw, since the box comes up as soon as the
        // exception is caught.
        WhenMessageBoxShows([this, &seen, &boxFirst](QMessageBox& box) {
            boxFirst = true;
            RecordAndClickOk(box, seen, form);
        });
        throw Exception("Cannot open the practice data");
    };
    WhenFormShown([this, &boxFirst] {
        // Already true at this point only if the box came up before the window did.
        EXPECT_TRUE(boxFirst);
        EXPECT_EQ(form->Widget()->pos(), ExpectedOrigin());
        EXPECT_TRUE(form->Button1->Enabled());
        EXPECT_TRUE(form->Button2->Enabled());
        EXPECT_EQ(form->ActiveControl(), form->Button1);
        form->Close();
    });
    RunApplication();
    EXPECT_EQ(seen.text, "Cannot open the practice data.");
    EXPECT_FALSE(seen.formVisible); // no window of the program behind the box
    EXPECT_EQ(form->shows, 1);
}

// A close request and input right behind it, waiting together when the loop starts: the
// window system hands them over in one batch.
TEST_F(Form, InputQueuedBehindACloseRequestNeverReachesAHandler) {
    enum class Input { ClickOnStart, SpaceOnStart, ReturnOnAbort };
    struct Case {
        const char* what;
        bool close;
        Input input;
        int starts, aborts;
    } cases[] = {
        {"a click on Start alone", false, Input::ClickOnStart, 1, 0}, // what the input does without the close
        {"a click on Start", true, Input::ClickOnStart, 0, 0},
        {"Space on Start", true, Input::SpaceOnStart, 0, 0},
        {"Return on Abort", true, Input::ReturnOnAbort, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp serves the first round. Later rounds need a new application,
        // because the last one has been terminated and destroyed, and the null left at the foot of
        // the loop tells them to build it.
        if (!form)
            SetUp();
        // Lets the round without a close request end by itself; otherwise it would run until the
        // watchdog.
        form->onStart = [this] {
            form->Close();
        };
        QWindow* window = form->Widget()->windowHandle();
        ASSERT_NE(window, nullptr);
        // Posted before the input, so it comes first in the queue. Qt takes ownership of posted
        // events, so they are made with new.
        if (c.close)
            QCoreApplication::postEvent(window, new QCloseEvent);
        const auto key = [](TControl* button, Qt::Key k, QEvent::Type type) {
            QCoreApplication::postEvent(button->Widget(), new QKeyEvent(type, k, Qt::NoModifier));
        };
        switch (c.input) {
        case Input::ClickOnStart:
            test_support::PostClick(form->Button1->Widget());
            break;
        case Input::SpaceOnStart:
            // Space clicks when it is released, so it needs both events.
            key(form->Button1, Qt::Key_Space, QEvent::KeyPress);
            key(form->Button1, Qt::Key_Space, QEvent::KeyRelease);
            break;
        case Input::ReturnOnAbort:
            // ButtonWidget clicks at the press of Return, so no release is needed.
            key(form->Button2, Qt::Key_Return, QEvent::KeyPress);
            break;
        }
        RunApplication();
        EXPECT_TRUE(Application->Terminated());
        EXPECT_EQ(form->starts, c.starts);
        EXPECT_EQ(form->aborts, c.aborts);
        EXPECT_TRUE(form->Widget()->isVisible()); // the close hid nothing
        TearDown();
        // After the last round the fixture calls TearDown once more; resetting the empty pointer
        // then does nothing.
        form = nullptr;
    }
}

TEST_F(Form, CloseDuringAHandlerThatPumpsLetsTheHandlerRunOnThenEndsTheLoop) {
    std::vector<std::string> log;
    form->onStart = [&] {
        // Close only asks for the end, so the terminate flag is still clear on the next line.
        form->Close();
        log.push_back(Application->Terminated() ? "terminated at once" : "close asked");
        Application->ProcessMessages(); // takes the quit request
        log.push_back(Application->Terminated() ? "quit taken" : "quit not taken");
        log.push_back(form->Widget()->isVisible() ? "still on screen" : "hidden");
        form->ProgressBar1->StepIt(); // the handler goes on
        // Handling messages goes on working inside the handler after the quit was taken; only the
        // main loop stops.
        Application->ProcessMessages();
        log.push_back("handler returns");
    };
    WhenFormShown([this] { ClickOn(form->Button1); });
    RunApplication();
    log.push_back("loop ended");
    EXPECT_EQ(log, (std::vector<std::string>{"close asked", "quit taken", "still on screen",
                                             "handler returns", "loop ended"}));
    EXPECT_EQ(form->ProgressBar1->Position(), 10);
}

TEST_F(Form, TheCloseBoxDoesNotHideTheWindowButEndsTheProgram) {
    bool visibleAfterClose = false;
    WhenFormShown([this, &visibleAfterClose] {
        form->Widget()->close(); // what the close box, Alt+F4 or the window manager send
        Application->ProcessMessages();
        visibleAfterClose = form->Widget()->isVisible() && form->Visible();
    });
    RunApplication();
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(Form, TerminateIsTakenByTheNextHandlingOfMessages) {
    // No main loop runs here, so ProcessMessages alone has to take the posted request.
    Application->Terminate();
    EXPECT_FALSE(Application->Terminated());
    Application->ProcessMessages();
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(Form, ProcessMessagesHandlesWhatWaitsAndWhatItsHandlingAdds) {
    // A chain of posted events, each posted by the handling of the one before.
    struct TChain : QObject {
        int handled = 0;
        bool event(QEvent* e) override {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            // The first event is posted below and handlings 1 to 4 each post another; the fifth
            // posts none, so the chain ends at 5. A ProcessMessages that handled only what waited
            // at its start would stop at 1.
            if (++handled < 5)
                QCoreApplication::postEvent(this, new QEvent(QEvent::User));
            return true;
        }
    } chain;
    QCoreApplication::postEvent(&chain, new QEvent(QEvent::User));
    Application->ProcessMessages();
    EXPECT_EQ(chain.handled, 5);
}

TEST_F(Form, KeyboardFocusMovesAmongTabStopsAndEnterOrSpaceClickTheFocusedButton) {
    WhenFormShown([this] {
        EXPECT_EQ(form->ActiveControl(), form->Button1);
        Key(Qt::Key_Tab);
        EXPECT_EQ(form->ActiveControl(), form->Button2);
        Key(Qt::Key_Tab); // never to the progress bar
        EXPECT_EQ(form->ActiveControl(), form->Button1);
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(form->ActiveControl(), form->Button2);
        Key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(form->ActiveControl(), form->Button1);

        struct Case {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int starts; // clicks of the focused Start after the key
        } cases[] = {
            {Qt::Key_Return, Qt::NoModifier, 1},      {Qt::Key_Enter, Qt::KeypadModifier, 1},
            {Qt::Key_Space, Qt::NoModifier, 1},       {Qt::Key_Return, Qt::ShiftModifier, 0},
            {Qt::Key_Return, Qt::ControlModifier, 0}, {Qt::Key_Return, Qt::AltModifier, 0},
            {Qt::Key_Escape, Qt::NoModifier, 0},      {Qt::Key_A, Qt::NoModifier, 0},
        };
        // The keypad's Enter carries KeypadModifier, which ButtonWidget does not count as a held
        // key, so it clicks; Shift, Control and Alt each prevent the click. Escape does nothing
        // because no button is a cancel button.
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "key " << c.key << " modifiers " << c.modifiers);
            form->starts = 0;
            form->aborts = 0;
            Key(c.key, c.modifiers);
            EXPECT_EQ(form->starts, c.starts);
            EXPECT_EQ(form->aborts, 0);
            EXPECT_EQ(form->ActiveControl(), form->Button1);
        }
        // Tab moves to Abort and Space clicks it, 1; Tab goes back to Start, so the mouse click
        // has to move the focus as well as count, 2.
        Key(Qt::Key_Tab);
        Key(Qt::Key_Space);
        EXPECT_EQ(form->aborts, 1);
        Key(Qt::Key_Tab);
        ClickOn(form->Button2); // pressing the mouse on a button first gives it the focus
        EXPECT_EQ(form->ActiveControl(), form->Button2);
        EXPECT_EQ(form->aborts, 2);
        form->Close();
    });
    RunApplication();
}

TEST_F(Form, EscapeClicksOnlyACancelButtonAndEnterOnTheWindowOnlyADefaultOne) {
    WhenFormShown([this] {
        // With a button focused, Enter would click that one and the default button would not be
        // asked.
        form->Button1->SetEnabled(false); // the focus goes to the window itself
        Key(Qt::Key_Escape);
        Key(Qt::Key_Return);
        EXPECT_EQ(form->aborts, 0);
        form->Button2->SetCancel(true);
        Key(Qt::Key_Escape);
        EXPECT_EQ(form->aborts, 1);
        form->Button2->SetCancel(false);
        form->Button2->SetDefault(true);
        // Abort is now the default and no longer the cancel button: Escape and Shift+Return leave
        // the count at 1, and plain Return makes it 2.
        Key(Qt::Key_Escape);
        Key(Qt::Key_Return, Qt::ShiftModifier);
        EXPECT_EQ(form->aborts, 1);
        Key(Qt::Key_Return);
        EXPECT_EQ(form->aborts, 2);
        EXPECT_EQ(form->starts, 0);
        form->Close();
    });
    RunApplication();
}

TEST_F(Form, DisablingTheFocusedButtonLeavesTheFocusWithTheWindow) {
    WhenFormShown([this] {
        form->Button1->SetEnabled(true); // the value it has: nothing changes
        EXPECT_EQ(form->ActiveControl(), form->Button1);
        form->Button1->SetEnabled(false);
        EXPECT_EQ(form->ActiveControl(), nullptr);
        EXPECT_EQ(QApplication::focusWidget(), form->Widget());
        EXPECT_FALSE(form->Button1->Widget()->isEnabled());
        Key(Qt::Key_Return); // the window itself: nothing is clicked
        Key(Qt::Key_Space);
        EXPECT_EQ(form->starts + form->aborts, 0);
        Key(Qt::Key_Tab); // the disabled Start is passed over
        EXPECT_EQ(form->ActiveControl(), form->Button2);
        // Abort is the one tab stop left, so Tab comes round to it again.
        Key(Qt::Key_Tab);
        EXPECT_EQ(form->ActiveControl(), form->Button2);
        ClickOn(form->Button1);
        EXPECT_EQ(form->starts, 0);
        form->Close();
    });
    RunApplication();
}

TEST_F(Form, ADisabledButtonIsDrawnGreyed) {
    QWidget* abort = form->Button2->Widget();
    // Counted first with the button enabled, so the 0 below means greyed text and not a caption
    // that was never drawn. The form need not be on screen: grab paints the widget into an image.
    EXPECT_GT(DarkPixels(abort), 10);
    form->Button2->SetEnabled(false);
    EXPECT_EQ(DarkPixels(abort), 0);
    EXPECT_GT(DarkPixels(form->Button1->Widget()), 10);
}

TEST_F(Form, MinimiseAndRestoreDoNotRunOnShowAgain) {
    WhenFormShown([this] {
        form->Widget()->showMinimized();
        Application->ProcessMessages();
        EXPECT_TRUE(form->Widget()->isMinimized());
        form->Widget()->showNormal();
        Application->ProcessMessages();
        EXPECT_FALSE(form->Widget()->isMinimized());
        EXPECT_TRUE(form->Widget()->isVisible());
        EXPECT_EQ(form->Widget()->size(), QSize(462, 88));
        form->Close();
    });
    RunApplication();
    EXPECT_EQ(form->shows, 1);
}

TEST_F(Form, AFailureInAClickHandlerIsShownAndTheLoopGoesOn) {
    TSeenBox seen;
    form->onStart = [&] {
        WhenMessageBoxShows([&](QMessageBox& box) { RecordAndClickOk(box, seen, form); });
        // Set before the throw and still in force at the end: a failure undoes nothing the handler
        // did.
        form->Button1->SetEnabled(false);
        throw Exception("tblOHAPP: Cannot perform this operation on a closed dataset");
    };
    // Abort's handler is what ends the loop, so the run finishes by itself only if input still
    // reaches handlers after the failure.
    form->onAbort = [this] {
        form->Close();
    };
    WhenFormShown([this] {
        ClickOn(form->Button1); // returns once the box is dismissed
        ClickOn(form->Button2);
    });
    RunApplication();
    EXPECT_EQ(seen.text, "tblOHAPP: Cannot perform this operation on a closed dataset.");
    EXPECT_EQ(form->starts, 1);
    EXPECT_EQ(form->aborts, 1);
    EXPECT_FALSE(form->Button1->Enabled());
}

TEST_F(Form, AFailureInOneWaitingMessageIsShownAndTheOthersAreStillHandled) {
    int boxes = 0;
    form->onStart = [&] {
        WhenMessageBoxShows([&](QMessageBox& box) {
            ++boxes;
            ClickOn(box.button(QMessageBox::Ok));
        });
        throw Exception("first");
    };
    WhenFormShown([&] {
        // Two key presses wait: Enter on Start (fails), then Space on Abort.
        QCoreApplication::postEvent(form->Button1->Widget(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        QCoreApplication::postEvent(form->Button2->Widget(),
                                    new QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier));
        QCoreApplication::postEvent(form->Button2->Widget(),
                                    new QKeyEvent(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier));
        // One call has to get through all three events: Return clicks Start at its press and Space
        // clicks Abort at its release, so they make two clicks, one failing and one not.
        Application->ProcessMessages();
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(form->starts, 1);
        EXPECT_EQ(form->aborts, 1);
        form->Close();
    });
    RunApplication();
}
