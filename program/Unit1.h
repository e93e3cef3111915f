#pragma once
// The main window: TForm1, built from its stored description (the resource "TFORM1"), and
// its one instance Form1, owned by the application.

#include "AdsConnection.h"
#include "AdsTable.h"
#include "ComCtrls.h"
#include "DataSource.h"
#include "Forms.h"
#include "StdCtrls.h"

class TForm1 : public TForm {
public:
    using TForm::TForm;

    // Published fields, in the order of declaration.
    TAdsConnection* connMedisoft = nullptr;
    TAdsTable* tblOHAPP = nullptr;
    TAdsTable* tblMWCAS = nullptr;
    TDataSource* dsOHApp = nullptr;
    TProgressBar* ProgressBar1 = nullptr;
    TButton* Button1 = nullptr;
    TButton* Button2 = nullptr;

    // Published methods, bound by name through the stored description.
    void FormShow(TObject* Sender);
    void tblOHAPPFilterRecord(TDataSet* DataSet, bool& Accept);
    void Button1Click(TObject* Sender);
    void Button2Click(TObject* Sender);

    std::vector<TPublishedField> PublishedFields() override;
    std::vector<TPublishedMethod> PublishedMethods() override;
};

extern TForm1* Form1;
