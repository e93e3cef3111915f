#pragma once
// The main window: TForm1, built from its stored description (the resource "TFORM1"), and
// its one instance Form1, owned by the application.

#include "ComCtrls.h"
#include "Forms.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    using TForm::TForm;

    // Published fields, in the order of declaration.
    TProgressBar* ProgressBar1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    // Published methods, bound by name through the stored description.
    void FormShow(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);

    std::vector<TPublishedField> PublishedFields() override;
    std::vector<TPublishedMethod> PublishedMethods() override;
};

extern TForm1* Form1;
