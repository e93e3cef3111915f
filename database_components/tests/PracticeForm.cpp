/*
 * Builds a form from stored text and lets a test open its two tables. The constructor hands the
 * form to the reader twice, as the component to fill and as the source of the name lists that tie
 * the text to members and handlers. OpenBoth then supplies the connect path, which the text leaves
 * out.
 */
#include "PracticeForm.h"

namespace testing_practice {

// Object, class and handler names must match the strings in PublishedFields and PublishedMethods.
// tblMWCAS refers to dsOHApp before that object appears, so the reference can only be resolved
// later.
const char* const kDataComponents = R"(object Form1: TForm1
  object connMedisoft: TAdsConnection
    IsConnected = False
    AdsServerTypes = []
    LoginPrompt = False
    Username = 'user'
    Compression = ccAdsCompressionNotSet
    Left = 24
    Top = 72
  end
  object tblOHAPP: TAdsTable
    DatabaseName = 'connMedisoft'
    StoreActive = True
    AdsConnection = connMedisoft
    Filtered = True
    OnFilterRecord = tblOHAPPFilterRecord
    TableName = 'OHAPP.ADT'
    AdsTableOptions.AdsFilterOptions = RESPECT_WHEN_COUNTING
    Left = 64
    Top = 72
  end
  object tblMWCAS: TAdsTable
    DatabaseName = 'connMedisoft'
    StoreActive = True
    AdsConnection = connMedisoft
    IndexFieldNames = 'Chart Number;Case Number'
    MasterFields = 'Chart Number'
    MasterSource = dsOHApp
    TableName = 'MWCAS'
    Left = 104
    Top = 72
  end
  object dsOHApp: TDataSource
    DataSet = tblOHAPP
    Left = 144
    Top = 72
  end
end
)";

TPracticeForm::TPracticeForm(const char* description) : TComponent(nullptr) {
    // The member initialisers have already run, so pointers stored during this call are not reset
    // to nullptr afterwards.
    TReader::ReadRoot("TFORM1", description, *this, *this);
}

std::vector<TPublishedField> TPracticeForm::PublishedFields() {
    return {
        {"connMedisoft", "TAdsConnection", [](TComponent* o) { return new TAdsConnection(o); },
         [this](TComponent* c) {
             // The cast holds because the factory in the same entry creates this type; change both
             // together.
             connMedisoft = static_cast<TAdsConnection*>(c);
         }},
        {"tblOHAPP", "TAdsTable", [](TComponent* o) { return new TAdsTable(o); },
         [this](TComponent* c) {
             tblOHAPP = static_cast<TAdsTable*>(c);
         }},
        {"tblMWCAS", "TAdsTable", [](TComponent* o) { return new TAdsTable(o); },
         [this](TComponent* c) {
             tblMWCAS = static_cast<TAdsTable*>(c);
         }},
        {"dsOHApp", "TDataSource", [](TComponent* o) { return new TDataSource(o); },
         [this](TComponent* c) {
             dsOHApp = static_cast<TDataSource*>(c);
         }},
    };
}

std::vector<TPublishedMethod> TPracticeForm::PublishedMethods() {
    // The handler captures this, so it must not be called once the form is gone.
    return {{"tblOHAPPFilterRecord", TFilterRecordEvent([this](TDataSet* DataSet, bool& Accept) {
                 tblOHAPPFilterRecord(DataSet, Accept);
             })}};
}

void TPracticeForm::tblOHAPPFilterRecord(TDataSet*, bool& Accept) {
    // Counted before the decision, so rejected records count too.
    ++filterCalls;
    // An empty chart rejects the record whatever its case number; otherwise 0 is accepted and 1 is
    // rejected.
    if (tblOHAPP->FieldByName("Chart Number")->AsString().empty())
        Accept = false;
    else
        Accept = tblOHAPP->FieldByName("Case Number")->AsInteger() < 1;
}

void TPracticeForm::OpenBoth(const std::string& connectPath) {
    connMedisoft->SetConnectPath(connectPath);
    tblOHAPP->Open();
    tblMWCAS->Open();
}

std::string Chart(TDataSet* table) {
    return table->FieldByName("Chart Number")->AsString();
}

int CaseNumber(TDataSet* table) {
    return table->FieldByName("Case Number")->AsInteger();
}

} // namespace testing_practice
