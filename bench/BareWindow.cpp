// dorvina-bench-bare: a bare Qt window of the main window's size, the yardstick for the
// start-up time of Dorvina's window.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle("Dorvina bare window");
    window.resize(462, 88); // Form1's client area
    window.show();
    return application.exec();
}
