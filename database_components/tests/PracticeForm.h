#pragma once
// A window-like owner of the four data components, built by TReader from a stored
// description of the same settings as the program's window, with a filter handler that
// decides as the program's does and counts its calls.

#include "AdsConnection.h"
#include "AdsTable.h"
#include "DataSource.h"
#include "StoredDescription.h"

#include <string>

namespace testing_practice {

extern const char* const kDataComponents; // the stored description

class TPracticeForm : public TComponent, public TPublished {
public:
    explicit TPracticeForm(const char* description = kDataComponents);
    std::vector<TPublishedField> PublishedFields() override;
    std::vector<TPublishedMethod> PublishedMethods() override;

    // The filter: a chart that is not empty and a case number below 1.
    void tblOHAPPFilterRecord(TDataSet* DataSet, bool& Accept);

    // As the show handler: the connect path, then both tables; stops at the first failure.
    void OpenBoth(const std::string& connectPath);

    TAdsConnection* connMedisoft = nullptr;
    TAdsTable* tblOHAPP = nullptr;
    TAdsTable* tblMWCAS = nullptr;
    TDataSource* dsOHApp = nullptr;
    int filterCalls = 0;
};

// "Chart Number" of the current appointment, "Case Number" of the current case...
std::string Chart(TDataSet* table);
int CaseNumber(TDataSet* table);

} // namespace testing_practice
