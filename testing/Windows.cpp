/*
 * Sends clicks to a widget's QWindow and reacts to widgets appearing. One click is delivered
 * during the call, the other waits in the event queue; the watch filters the events of the whole
 * application and defers its action with a zero timer. A QApplication must exist, and a clicked
 * widget's window must already have its window handle.
 */
#include "Windows.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace test_support {

void ClickOn(QWidget* widget) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      widget->mapTo(window, widget->rect().center()));
}

void PostClick(QWidget* widget) {
    QWidget* window = widget->window();
    const QPointF at = widget->geometry().center(), global = window->mapToGlobal(at);
    QCoreApplication::postEvent(window->windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                Qt::LeftButton, Qt::NoModifier));
    // The second button argument is the state after the event: left is held after the press, none
    // after the release.
    QCoreApplication::postEvent(window->windowHandle(),
                                new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                Qt::NoButton, Qt::NoModifier));
}

namespace {

class ShowWatch : public QObject {
public:
    ShowWatch(std::function<bool(QObject*)> match, std::function<void(QWidget&)> act, Shows shows)
        : QObject(qApp), match_(std::move(match)), act_(std::move(act)), shows_(shows) {
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && match_(watched)) {
            // The filter goes before the action is queued, so a second matching Show cannot queue
            // another.
            if (shows_ == Shows::First)
                qApp->removeEventFilter(this);
            // match_ must accept only widgets, since a QWindow gets Show events too and the cast
            // is unchecked. The QPointer turns null if the widget is deleted before the timer
            // fires.
            QPointer<QWidget> target = static_cast<QWidget*>(watched);
            QTimer::singleShot(0, this, [this, target] {
                if (target)
                    act_(*target);
            });
        }
        return false;
    }

private:
    std::function<bool(QObject*)> match_;
    std::function<void(QWidget&)> act_;
    Shows shows_;
};

} // namespace

void WhenShown(std::function<bool(QObject*)> match, std::function<void(QWidget&)> act, Shows shows) {
    new ShowWatch(std::move(match), std::move(act), shows);
}

} // namespace test_support
