// The start-up mode: the real executable under Xvfb until its window is mapped, beside a bare
// Qt window, and the opening of the practice data on its own. Built only with libx11-dev.

#include "Bench.h"
#include "Children.h"
#include "FileDescriptor.h"
#include "Practices.h"
#include "Report.h"
#include "Timing.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench {
namespace {

// Owns a virtual X server for the length of a scope: the constructor returns once the server has
// named its display, and the destructor ends it.
struct Xvfb {
    pid_t pid = -1;
    std::string display;

    Xvfb() {
        int ends[2]; // the write end stays open in Xvfb, which writes its display number to it
        if (pipe(ends) != 0)
            throw Failure("pipe: " + std::string(std::strerror(errno)));
        FileDescriptor readEnd(ends[0]), writeEnd(ends[1]);
        pid = fork();
        if (pid == 0) {
            // The child needs just the write end, whose number it passes on; exec keeps that
            // descriptor open.
            readEnd.Close();
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            const std::string fd = std::to_string(writeEnd.Get());
            // With -displayfd the server picks a free display number itself, so no fixed number
            // can clash with another server.
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            // Reached only if the exec fails; _exit leaves without running the exit handlers
            // copied from the parent.
            _exit(127);
        }
        // The parent must drop its own write end, or the read below would wait forever when Xvfb
        // dies without writing.
        writeEnd.Close();
        char buffer[32] = {};
        std::size_t got = 0;
        // The number may arrive in pieces, so this reads up to the newline, the end of the pipe or
        // 31 bytes; the last byte stays 0 and ends the string.
        while (got < sizeof buffer - 1) {
            const ssize_t n = read(readEnd.Get(), buffer + got, sizeof buffer - 1 - got);
            if (n <= 0 || std::memchr(buffer, '\n', got + static_cast<std::size_t>(n)))
                break;
            got += static_cast<std::size_t>(n);
        }
        readEnd.Close();
        const int number = std::atoi(buffer);
        // An empty buffer fails here too, which is how a failed exec shows itself. The text "99"
        // and a newline gives the display ":99".
        if (buffer[0] < '0' || buffer[0] > '9')
            throw Failure("Xvfb did not start");
        display = ":" + std::to_string(number);
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Reaps the server, so that it is gone and leaves no zombie when the scope ends.
            waitpid(pid, nullptr, 0);
        }
    }
};

// Launches `program` and waits for the map of its top-level window on `display`: the time
// from the fork to the MapNotify. The program is then ended.
double TimeToWindow(Display* display, const std::string& program, const std::vector<std::string>& env) {
    const Window root = DefaultRootWindow(display);
    // The True discards queued events; a leftover MapNotify would otherwise stop the next clock at
    // once.
    XSync(display, True); // nothing from earlier launches
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // putenv keeps the pointer it is given, which holds because the strings live in the
        // child's copy of memory until the exec.
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::optional<double> seconds;
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    while (!seconds && Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            // The event must be reported on the root, so the window is a direct child of it;
            // override-redirect windows, such as menus and tooltips, do not count.
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
                seconds = Seconds(start, Clock::now());
                break;
            }
        }
        if (seconds)
            break;
        // Sleeps until the server sends something, but at most 100 ms, so that an ended program
        // and the deadline are noticed as well. XPending has emptied Xlib's own queue first, which
        // poll cannot see.
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            throw Failure(program + " ended before its window appeared (status " + std::to_string(status) +
                          ")");
    }
    // Done on success and on timeout alike, before the failure is thrown, so that no program lives
    // on into the next launch.
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!seconds)
        throw Failure(program + " showed no window within 30 s");
    return *seconds;
}

} // namespace

int Startup(const fs::path& work, const Options& options) {
    const Practice practice = MakePractice(work, options.startupAppointments, options.seed);
    const fs::path folder = work / ("practice-" + std::to_string(options.startupAppointments)) / "startup";
    CopyPractice(practice, folder);
    SetCurrentPractice(folder);

    // Declared before the display connection is opened and destroyed after XCloseDisplay, so the
    // server outlasts its client.
    Xvfb xvfb;
    Display* display = XOpenDisplay(xvfb.display.c_str());
    if (!display)
        throw Failure("cannot open the display " + xvfb.display);
    // Without this mask the root window gets no MapNotify for its children, and TimeToWindow would
    // run into its deadline.
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const std::vector<std::string> env = {"DISPLAY=" + xvfb.display, "QT_QPA_PLATFORM=xcb"};

    std::vector<double> dorvina, bare, opening;
    // One launch of each first, so that both start from a warm page cache.
    TimeToWindow(display, DORVINA_EXECUTABLE, env);
    TimeToWindow(display, (SelfDir() / "dorvina-bench-bare").string(), env);
    for (int i = 0; i < options.repeat; ++i) {
        dorvina.push_back(TimeToWindow(display, DORVINA_EXECUTABLE, env));
        bare.push_back(TimeToWindow(display, (SelfDir() / "dorvina-bench-bare").string(), env));
        // The opening is timed in a separate child without a visible window, so it can be added to
        // the bare window's time below.
        ChildResult open =
            RunChild({(SelfDir() / "dorvina-bench-form").string(), "open"}, {"QT_QPA_PLATFORM=offscreen"});
        CheckChild(open, "the opening of the practice data");
        opening.push_back(open.values["open"]);
    }
    XCloseDisplay(display);

    const double d = Median(dorvina), b = Median(bare), o = Median(opening);
    std::printf(
        "Start-up under Xvfb, %ld appointments, medians of %d launches (launch to the window's map):\n",
        options.startupAppointments, options.repeat);
    std::printf("  Dorvina              %8.1f ms\n", d * 1000);
    std::printf("  bare Qt window       %8.1f ms\n", b * 1000);
    std::printf("  opening of the data  %8.1f ms  (show handler: registry, connection, both tables)\n",
                o * 1000);
    // With Dorvina at 330 ms, the bare window at 200 ms and the opening at 100 ms, the ratio is
    // 330 / 300 = 1.10x.
    const double ratio = d / (b + o);
    Verdict(ratio <= 1.2, Format("Dorvina within 1.2x of the bare window plus the opening: %.2fx", ratio));
    return 0;
}

} // namespace bench
