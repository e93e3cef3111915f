#include "Unit1.h"

#include "FileSystem.h"
#include "Vesmark.h"

#include <cstdint>
#include <string>
#include <utility>

TForm1* Form1 = nullptr;

std::vector<TPublishedField> TForm1::PublishedFields() {
    return {
        PublishedField("connMedisoft", connMedisoft), PublishedField("tblOHAPP", tblOHAPP),
        PublishedField("tblMWCAS", tblMWCAS),         PublishedField("dsOHApp", dsOHApp),
        PublishedField("ProgressBar1", ProgressBar1), PublishedField("Button1", Button1),
        PublishedField("Button2", Button2),
    };
}

std::vector<TPublishedMethod> TForm1::PublishedMethods() {
    return {
        PublishedMethod("FormShow", this, &TForm1::FormShow),
        PublishedMethod("tblOHAPPFilterRecord", this, &TForm1::tblOHAPPFilterRecord),
        PublishedMethod("Button1Click", this, &TForm1::Button1Click),
        PublishedMethod("Button2Click", this, &TForm1::Button2Click),
    };
}

// Connects to the current practice's data and opens both tables before the window appears:
// through the practice's data dictionary when its folder holds one, else to the folder's tables.
void TForm1::FormShow(TObject* /*Sender*/) {
    const std::string folder = NormalizePath(GetCurrentPracticePath());
    const std::string dictionary = folder + "mwddf.add";
    connMedisoft->SetConnectPath(FileExists(dictionary) ? dictionary : folder);
    // Only a dictionary connection logs in: a folder connection reads no login file.
    if (connMedisoft->IsDictionaryConn()) {
        TDictionaryLogin login = ReadDictionaryLogin();
        if (login.Username)
            connMedisoft->SetUsername(*login.Username);
        connMedisoft->SetPassword(std::move(login.Password));
    }
    tblOHAPP->Open(); // makes the connection
    tblMWCAS->Open();
}

// An appointment needs a case when it names a patient chart but has no valid case number.
void TForm1::tblOHAPPFilterRecord(TDataSet* /*DataSet*/, bool& Accept) {
    if (tblOHAPP->FieldByName("Chart Number")->AsString().empty()) {
        Accept = false;
        return;
    }
    Accept = tblOHAPP->FieldByName("Case Number")->AsInteger() < 1;
}

// The repair run: every appointment that needs a case gets the number of its patient's
// highest-numbered case that is not a cash case, or of the lowest-numbered case when all
// are cash cases. The filter moves the appointment table on by itself after each post.
void TForm1::Button1Click(TObject* /*Sender*/) {
    Button1->SetEnabled(false);
    tblOHAPP->First();
    ProgressBar1->SetMax(tblMWCAS->RecordCount());
    while (!tblOHAPP->Eof()) {
        // The case table holds the cases of the current appointment's chart, by number.
        tblMWCAS->Last();
        if (tblMWCAS->FieldByName("Case Number")->IsNull()) {
            tblOHAPP->Next(); // the patient has no case
        } else {
            while (!tblMWCAS->Bof() && tblMWCAS->FieldByName("Cash Case")->AsBoolean())
                tblMWCAS->Prior();
            const std::int32_t caseNumber = tblMWCAS->FieldByName("Case Number")->AsInteger();
            if (caseNumber < 1) {
                // No valid case to give: writing it would keep the appointment in the filter,
                // and the run would meet it again on every pass.
                tblOHAPP->Next();
            } else {
                const std::string chart = tblOHAPP->FieldByName("Chart Number")->AsString();
                tblOHAPP->Edit(); // locks the appointment and reads it again
                bool stillNeedsCase = false;
                tblOHAPPFilterRecord(tblOHAPP, stillNeedsCase);
                if (stillNeedsCase && tblOHAPP->FieldByName("Chart Number")->AsString() == chart) {
                    tblOHAPP->FieldByName("Case Number")->SetValue(Variant(caseNumber));
                    tblOHAPP->Post();
                } else {
                    // Another user changed the appointment since the case was chosen: write
                    // nothing chosen for another chart. An appointment that still needs a case
                    // is chosen for again, as it now stands, in the next pass.
                    tblOHAPP->Cancel();
                    if (!stillNeedsCase)
                        tblOHAPP->Next();
                }
            }
        }
        if (!Button2->Enabled())
            break; // aborted
        ProgressBar1->StepIt();
        Application->ProcessMessages();
    }
    Close();
}

// The Abort signal: the disabled Abort button.
void TForm1::Button2Click(TObject* /*Sender*/) {
    Button2->SetEnabled(false);
}
