#include "Unit1.h"

TForm1* Form1 = nullptr;

std::vector<TPublishedField> TForm1::PublishedFields() {
    return {
        PublishedField("ProgressBar1", ProgressBar1),
        PublishedField("Button1", Button1),
        PublishedField("Button2", Button2),
    };
}

std::vector<TPublishedMethod> TForm1::PublishedMethods() {
    return {
        PublishedMethod("FormShow", this, &TForm1::FormShow),
        PublishedMethod("Button1Click", this, &TForm1::Button1Click),
        PublishedMethod("Button2Click", this, &TForm1::Button2Click),
    };
}

void TForm1::FormShow(TObject* /*Sender*/) {}

void TForm1::Button1Click(TObject* /*Sender*/) {}

// The Abort signal: the disabled Abort button.
void TForm1::Button2Click(TObject* /*Sender*/) {
    Button2->SetEnabled(false);
}
