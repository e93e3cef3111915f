/*
 * Acts on windows from inside the event loops they run: a hook is armed before the call that
 * blocks, and test_support::WhenShown runs it when the matching window appears. SetUp makes the
 * application before the form, since the form is created through it, and RunApplication blocks
 * until the message loop ends.
 */
#include "DesktopTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

void WhenMessageBoxShows(std::function<void(QMessageBox&)> act) {
    test_support::WhenShown([](QObject* o) { return qobject_cast<QMessageBox*>(o) != nullptr; },
                            [act = std::move(act)](QWidget& w) { act(static_cast<QMessageBox&>(w)); });
}

void DesktopTest::WhenFormShown(std::function<void()> f) {
    QWidget* window = form->Widget();
    test_support::WhenShown([window](QObject* o) { return o == window; },
                            [f = std::move(f)](QWidget& w) {
                                EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
                                f();
                            });
}

void ClickOn(const TControl* control) {
    test_support::ClickOn(control->Widget());
}

void RecordAndClickOk(QMessageBox& box, TSeenBox& seen, const TForm* form) {
    seen.title = box.windowTitle();
    seen.text = box.text();
    seen.icon = box.icon();
    for (QAbstractButton* button : box.buttons())
        seen.buttons.push_back(box.standardButton(button));
    seen.modality = box.windowModality();
    seen.formVisible = form && form->Widget()->isVisible();
    EXPECT_EQ(QApplication::activeModalWidget(), &box);
    QAbstractButton* ok = box.button(QMessageBox::Ok);
    ASSERT_NE(ok, nullptr);
    ClickOn(ok);
}

void DesktopTest::SetUp() {
    application = std::make_unique<TApplication>();
    Application->CreateForm(form);
}

void DesktopTest::TearDown() {
    application.reset();
}

void DesktopTest::RunApplication() {
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the message loop did not end";
        // A modal box runs an event loop of its own inside Run, so it is closed before the quit
        // request is posted.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        Application->Terminate();
    });
    // 20 000 ms; the timer is local, so a run that ends in time takes it away unfired.
    watchdog.start(20000);
    Application->Run();
}
