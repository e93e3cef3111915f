/*
 * Delivers events while counting them, turns a quit request into termination and keeps handler
 * exceptions from unwinding through Qt. The message loop in TApplication reads the same shared
 * state.
 */
#include "QtApplication.h"

#include "Forms.h"

namespace {

// Input (mouse, keys, touch) and close requests: the messages that reach a handler.
bool ReachesAHandler(const QEvent& event) {
    return event.isInputEvent() || event.type() == QEvent::Close;
}

} // namespace

QEvent::Type QuitRequestEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool TDesktopApplication::notify(QObject* receiver, QEvent* event) {
    ++loop_.dispatched;
    // Only outermost deliveries from the main loop are filtered; events sent while a handler runs
    // have a depth above 0.
    if (loop_.mainLoop && loop_.depth == 0) {
        if (loop_.quitRequested) {
            loop_.quitRequested = false;
            loop_.terminated = true;
        }
        if (loop_.terminated && ReachesAHandler(*event)) {
            event->ignore();
            return true;
        }
    }
    ++loop_.depth;
    // Declared outside the try, so the depth stays raised while the catch block shows its failure
    // box, whose input therefore still arrives.
    const struct Leave {
        int& depth;
        ~Leave() { --depth; }
    } leave{loop_.depth};
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (Application)
            Application->HandleException(nullptr);
        return true;
    }
}

bool TQuitReceiver::event(QEvent* event) {
    if (event->type() != QuitRequestEvent())
        return QObject::event(event);
    loop_.quitRequested = false;
    loop_.terminated = true;
    return true;
}
