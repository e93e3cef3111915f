// dorvina-bench-form: Dorvina's repair run in one process, for the benchmark driver. The
// application object and Form1 come from the program's own modules and the window's stored
// description; the current practice is whatever the registry names (the driver sets it).
//
//   dorvina-bench-form run    shows Form1 (which opens the practice data), clicks Start and
//                             runs to the end; prints "open S", "run S", "run_cpu S" (the
//                             run's CPU time, user and system), "bar_paints N",
//                             "bar_position N", "bar_max N"
//   dorvina-bench-form open   only the show handler's work (registry, connection, both
//                             tables); prints "open S"
//
// A failure box would wait for a click that never comes: any modal window ends the process
// with its text on standard error and exit status 3.

#include "Timing.h"
#include "Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <string>

namespace {

class PaintCounter : public QObject {
public:
    long paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void EndOnModalWindow() {
    auto* watchdog = new QTimer(qApp);
    QObject::connect(watchdog, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            std::fprintf(stderr, "dorvina-bench-form: a failure box appeared: %s\n",
                         box ? box->text().toStdString().c_str() : "(not a message box)");
            std::fflush(stderr);
            std::_Exit(3);
        }
    });
    watchdog->start(100);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "run" && mode != "open") {
        std::fprintf(stderr, "usage: dorvina-bench-form run|open\n");
        return 2;
    }
    TApplication application;
    Application->Initialize();
    Application->CreateForm(Form1);
    EndOnModalWindow();

    if (mode == "open") {
        const Clock::time_point start = Clock::now();
        try {
            Form1->FormShow(Form1);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "dorvina-bench-form: opening failed: %s\n", e.what());
            return 1;
        }
        std::printf("open %.6f\n", Seconds(start, Clock::now()));
        return 0;
    }

    PaintCounter counter;
    Form1->ProgressBar1->Widget()->installEventFilter(&counter);
    Clock::time_point clicked, ended;
    double cpuClicked = 0, cpuEnded = 0;
    bool ran = false;
    const Clock::time_point start = Clock::now();
    QTimer::singleShot(0, [&] {
        // The window as a user sees it before clicking Start: shown and painted.
        Application->ProcessMessages();
        clicked = Clock::now();
        cpuClicked = CpuSeconds();
        try {
            Form1->Button1->Click();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "dorvina-bench-form: the run failed: %s\n", e.what());
            std::fflush(stderr);
            std::_Exit(1);
        }
        ended = Clock::now();
        cpuEnded = CpuSeconds();
        ran = true;
    });
    Application->Run(); // shows Form1 (its show handler opens the practice data) until the run closes it
    if (!ran || !Application->Terminated()) {
        std::fprintf(stderr, "dorvina-bench-form: the run did not end by closing the window\n");
        return 1;
    }
    std::printf("open %.6f\nrun %.6f\nrun_cpu %.6f\nbar_paints %ld\nbar_position %d\nbar_max %d\n",
                Seconds(start, clicked), Seconds(clicked, ended), cpuEnded - cpuClicked, counter.paints,
                Form1->ProgressBar1->Position(), Form1->ProgressBar1->Max());
    return 0;
}
