// The program body: the application object, the main window, the message loop.

#include "Forms.h"
#include "Unit1.h"

int main() {
    TApplication application; // the platform's start: title, icon, window system
    Application->Initialize();
    Application->CreateForm(Form1);
    Application->Run();
    return 0;
}
