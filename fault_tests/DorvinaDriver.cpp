// The program driven as a user drives it, for the fault tests: the program body's own start-up
// (the application object, Form1 and the message loop) on Qt's offscreen platform, with the
// program's own Unit1. It reports on standard output, one line each, flushed at once:
//   box: TEXT   a failure box came up with TEXT; it is then dismissed with a click on OK
//   shown       the window is on screen
//   start       Start is about to be clicked (only with the argument "start")
//   ended       the message loop has ended
// A failure box that comes up during the run is dismissed, and then the window is closed, as a
// user would close it; so every way the program can go ends with "ended". With the second
// argument "keep-box", a failure box of the run is reported and left up: the program then waits
// for its user until it is killed.

#include "Forms.h"
#include "StdCtrls.h"
#include "Unit1.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>

namespace {

void Report(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class Driver : public QObject {
public:
    Driver(bool clickStart, bool keepRunBox) : clickStart_(clickStart), keepRunBox_(keepRunBox) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show)
            return false;
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            QPointer<QMessageBox> shown(box);
            // Dismissed from the box's own loop, once it is up.
            QTimer::singleShot(0, box, [this, shown] {
                if (!shown)
                    return;
                Report("box: " + shown->text());
                if (running_ && keepRunBox_)
                    return;
                QTest::mouseClick(shown->button(QMessageBox::Ok), Qt::LeftButton);
                if (running_)
                    QTimer::singleShot(0, [] { Form1->Widget()->close(); });
            });
        } else if (Form1 && watched == Form1->Widget() && !shown_) {
            shown_ = true;
            QTimer::singleShot(0, this, [this] {
                Report("shown");
                if (!clickStart_)
                    return;
                Report("start");
                running_ = true;
                QTest::mouseClick(Form1->Button1->Widget(), Qt::LeftButton); // the run, to its end
                running_ = false;
            });
        }
        return false;
    }

private:
    bool clickStart_;
    bool keepRunBox_;
    bool shown_ = false;
    bool running_ = false;
};

} // namespace

int main(int argc, char** argv) {
    const bool clickStart = argc > 1 && std::strcmp(argv[1], "start") == 0;
    const bool keepRunBox = argc > 2 && std::strcmp(argv[2], "keep-box") == 0;
    TApplication application;
    Driver driver(clickStart, keepRunBox);
    qApp->installEventFilter(&driver);
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    Report("ended");
    return 0;
}
