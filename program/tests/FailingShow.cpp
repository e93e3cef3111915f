// The program's window with a show handler that fails, as it does when no practice is
// configured: the end-to-end script must meet the failure box first, dismiss it, then find
// the window. Its file name "Dorvina.FailingShow" gives the title "Dorvina", so the box and
// the window carry the same name, as in the real program.

#include "Unit1.h"

int main() {
    TApplication application;
    Application->CreateForm(Form1);
    Form1->OnShow = [](TObject*) {
        throw Exception("Invalid data type for 'Current Practice'");
    };
    Application->Run();
    return 0;
}
