#pragma once
// Window input for the tests on Qt's offscreen platform: clicks as the window system delivers
// them, and a watch that acts once a widget has been shown.

#include <functional>

class QObject;
class QWidget;

namespace test_support {

// A mouse click as the window system delivers it: to the widget's window at the widget's
// centre, so that a modal box blocks it.
void ClickOn(QWidget* widget);

// A press and a release at the centre of the widget's place, posted to its window: taken when
// the event loop runs, behind whatever was posted before.
void PostClick(QWidget* widget);

enum class Shows { First, Every };
// Runs `act` on the Show of a widget that `match` accepts (the first such Show, or every one),
// from the event loop that delivered the event, once it runs again. The watch belongs to the
// application and goes with it.
void WhenShown(std::function<bool(QObject*)> match, std::function<void(QWidget&)> act,
               Shows shows = Shows::First);

} // namespace test_support
