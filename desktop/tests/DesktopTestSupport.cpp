#include "DesktopTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

namespace {

// Catches the next Show event of a widget that `match` accepts, then acts from the event loop
// that delivered it.
class TShowHook : public QObject {
public:
    // Owned by the application, so that a hook whose box never came goes with it.
    TShowHook(std::function<bool(QObject*)> match, std::function<void(QWidget&)> act)
        : QObject(qApp), match_(std::move(match)), act_(std::move(act)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && act_ && match_(watched)) {
            qApp->removeEventFilter(this);
            QPointer<QWidget> target = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, [target, act = std::move(act_)] {
                if (target)
                    act(*target);
            });
            deleteLater();
        }
        return false;
    }

private:
    std::function<bool(QObject*)> match_;
    std::function<void(QWidget&)> act_;
};

} // namespace

void WhenMessageBoxShows(std::function<void(QMessageBox&)> act) {
    qApp->installEventFilter(
        new TShowHook([](QObject* o) { return qobject_cast<QMessageBox*>(o) != nullptr; },
                      [act = std::move(act)](QWidget& w) { act(static_cast<QMessageBox&>(w)); }));
}

void DesktopTest::WhenFormShown(std::function<void()> f) {
    QWidget* window = form->Widget();
    qApp->installEventFilter(new TShowHook([window](QObject* o) { return o == window; },
                                           [f = std::move(f)](QWidget& w) {
                                               EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
                                               f();
                                           }));
}

void ClickOn(QWidget* widget) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, widget->rect().center()));
}

void ClickOn(const TControl* control) {
    ClickOn(control->Widget());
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
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        Application->Terminate();
    });
    watchdog.start(20000);
    Application->Run();
}
