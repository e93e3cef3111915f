#pragma once
// The Qt application under TApplication: every event Qt delivers passes through it, and the
// quit request that Terminate posts is taken here. Private to the desktop classes.

#include <QApplication>
#include <QEvent>
#include <cstdint>

// What the message loop keeps between the events Qt delivers.
struct TLoopState {
    std::uint64_t dispatched = 0; // events delivered so far: whether a round handled anything
    int depth = 0;                // events being delivered now, one inside the other
    bool mainLoop = false;        // the application's message loop is handling messages
    bool quitRequested = false;   // a quit request waits to be taken
    bool terminated = false;      // the terminate flag
};

// The event type of the quit request.
QEvent::Type QuitRequestEvent();

// Every event Qt delivers passes here. An exception that escaped a handler is shown and the
// event counts as handled. Qt hands the main loop every waiting event in one go; the main loop
// handles them as messages one at a time: it takes a waiting quit request before the next one,
// and once the terminate flag is set, no further message reaches a handler. A handler that is
// running (an event delivered inside another) and its own handling of messages go on as before.
class TDesktopApplication : public QApplication {
public:
    TDesktopApplication(int& argc, char** argv, TLoopState& loop) : QApplication(argc, argv), loop_(loop) {}

    bool notify(QObject* receiver, QEvent* event) override;

private:
    TLoopState& loop_;
};

// Takes the quit request that Terminate posts, when no handling of messages took it before.
class TQuitReceiver : public QObject {
public:
    explicit TQuitReceiver(TLoopState& loop) : loop_(loop) {}
    bool event(QEvent* event) override;

private:
    TLoopState& loop_;
};
