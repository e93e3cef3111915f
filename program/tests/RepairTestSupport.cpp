/*
 * Runs the real program under a test's control and looks at its tables from outside. A test writes
 * the two tables with Practice, builds the window with CreateProgram and enters the message loop
 * with RunProgram; RunToTheEnd joins the last two with a click on Start. While the loop runs, a
 * hook around the appointment filter lets a test act at a chosen point, for instance by changing a
 * record over OtherUser's own connection. Afterwards StoredAppointments and AsStored bring stored
 * and expected rows into one comparable form.
 */
#include "RepairTestSupport.h"

#include "AdsClient.h"
#include "Sql.h"
#include "Windows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

namespace repair_testing {

// Chart AB with case 3 prints as ("AB", 3). The quotes keep a chart whose text is null apart from
// a missing one.
std::ostream& operator<<(std::ostream& out, const Stored& stored) {
    out << '(' << (stored.chart ? '"' + *stored.chart + '"' : std::string("null")) << ", ";
    if (stored.caseNumber)
        out << *stored.caseNumber;
    else
        out << "null";
    return out << ')';
}

// An exception while opening, attaching or reading becomes a non-fatal test failure, and the rows
// gathered so far, perhaps none, are returned. A caller can't take a row for granted.
std::vector<std::vector<std::string>> Query(const std::filesystem::path& folder, const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    try {
        test_support::Db db(folder / "OHAPP.ADT", test_support::Db::Mode::ReadOnly);
        db.Exec("ATTACH DATABASE " + test_support::Quoted((folder / "MWCAS.ADT").string()) + " AS c");
        for (const test_support::Db::Row& stored : db.Rows(sql)) {
            std::vector<std::string> row;
            for (const auto& column : stored)
                row.push_back(column.value_or("NULL"));
            rows.push_back(std::move(row));
        }
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    return rows;
}

// Rowid order lets the result be compared with AsStored's position by position. Query gives a null
// and the text NULL alike, so both come out as a missing value.
std::vector<Stored> StoredAppointments(const std::filesystem::path& folder) {
    std::vector<Stored> stored;
    for (const auto& row :
         Query(folder, "SELECT \"Chart Number\", \"Case Number\" FROM OHAPP ORDER BY rowid")) {
        Stored s;
        if (row[0] != "NULL")
            s.chart = row[0];
        if (row[1] != "NULL")
            s.caseNumber = std::stoll(row[1]);
        stored.push_back(s);
    }
    return stored;
}

std::vector<Stored> AsStored(const std::vector<Appointment>& rows) {
    std::vector<Stored> stored;
    for (const Appointment& row : rows)
        stored.push_back({row.chart, row.caseNumber});
    return stored;
}

// ---------------------------------------------------------------------------------------------

namespace {

// The failure is non-fatal, so the calls after a failed one are still made and report their own
// errors.
void Check(std::uint32_t rc, const char* what) {
    if (rc == AE_SUCCESS)
        return;
    UNSIGNED32 code = 0;
    char text[512] = {};
    // Goes in as the size of the buffer and comes back as the length of the text.
    UNSIGNED16 length = sizeof text;
    AdsGetLastError(&code, text, &length);
    ADD_FAILURE() << "the other user's " << what << " failed: " << rc << " " << text;
}

} // namespace

// The table is opened through the connection, so connecting comes first. Shared mode lets the
// program have the same table open meanwhile.
OtherUser::OtherUser() {
    Check(AdsConnect60((std::string(kPracticeFolder) + "\\").c_str(), ADS_LOCAL_SERVER, "", "", 0,
                       &connection_),
          "connect");
    Check(AdsOpenTable(connection_, (std::string(kPracticeFolder) + "\\OHAPP.ADT").c_str(), nullptr, ADS_ADT,
                       ADS_ANSI, ADS_PROPRIETARY_LOCKING, ADS_CHECKRIGHTS, ADS_SHARED, &table_),
          "opening of OHAPP.ADT");
}

OtherUser::~OtherUser() {
    if (table_)
        AdsCloseTable(table_);
    if (connection_)
        AdsDisconnect(connection_);
}

// The result isn't passed to Check, so a test can expect a refused lock without failing.
std::uint32_t OtherUser::Lock(std::uint32_t record) {
    return AdsLockRecord(table_, record);
}

void OtherUser::Unlock(std::uint32_t record) {
    Check(AdsUnlockRecord(table_, record), "unlock");
}

// Record number 0 in the lock and unlock calls means the current record, so the move has to come
// first. The write precedes the unlock, so the change is stored while the record is still held.
void OtherUser::SetChart(std::uint32_t record, const std::string& chart) {
    Check(AdsGotoRecord(table_, record), "move");
    Check(AdsLockRecord(table_, 0), "lock");
    Check(AdsSetString(table_, "Chart Number", chart.c_str(), static_cast<UNSIGNED32>(chart.size())),
          "change");
    Check(AdsWriteRecord(table_), "write");
    Check(AdsUnlockRecord(table_, 0), "unlock");
}

void OtherUser::SetCaseNumber(std::uint32_t record, std::int32_t number) {
    Check(AdsGotoRecord(table_, record), "move");
    Check(AdsLockRecord(table_, 0), "lock");
    Check(AdsSetLong(table_, "Case Number", number), "change");
    Check(AdsWriteRecord(table_), "write");
    Check(AdsUnlockRecord(table_, 0), "unlock");
}

// ---------------------------------------------------------------------------------------------

void ClickOn(const TControl* control) {
    test_support::ClickOn(control->Widget());
}

void RepairTest::SetUp() {
    SetCurrentPractice(kPracticeFolder);
}

void RepairTest::TearDown() {
    application.reset(); // closes the tables: a change left pending is dropped
    // The form went with the application that owned it, so the global pointer would dangle.
    Form1 = nullptr;
}

void RepairTest::Practice(const std::vector<Appointment>& appointments, const std::vector<Case>& cases) {
    // A test may set up several practices in turn, each after the program before has ended.
    for (const char* file : {"OHAPP.ADT", "MWCAS.ADT"})
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(home.PracticeFolder() / (std::string(file) + suffix));
    test_support::WriteAppointments(home.PracticeFolder(), appointments);
    test_support::WriteCases(home.PracticeFolder(), cases);
}

void RepairTest::CreateProgram() {
    application = std::make_unique<TApplication>();
    Application->Initialize();
    Application->CreateForm(Form1);
    // Every failure box: its text is kept and it is dismissed with a click on OK.
    test_support::WhenShown([](QObject* o) { return qobject_cast<QMessageBox*>(o) != nullptr; },
                            [this](QWidget& w) {
                                auto& box = static_cast<QMessageBox&>(w);
                                boxes.push_back(box.text());
                                // Null for a box without an OK button. The assertion then leaves
                                // just this callback and the box stays open.
                                QWidget* ok = box.button(QMessageBox::Ok);
                                ASSERT_NE(ok, nullptr);
                                test_support::ClickOn(ok);
                            },
                            test_support::Shows::Every);
    // The stored description bound the filter to Form1's handler; the watch calls it first.
    TFilterRecordEvent filter = Form1->tblOHAPP->OnFilterRecord();
    ASSERT_TRUE(filter);
    Form1->tblOHAPP->SetOnFilterRecord([this, filter](TDataSet* dataSet, bool& accept) {
        filter(dataSet, accept);
        // The original filter has already decided about the record, so the watch can't change the
        // outcome. Calls made while Start is enabled are left out, since no run is going on then.
        if (onFilter && !Form1->Button1->Enabled())
            onFilter(dataSet->FieldByName("Chart Number")->AsString(),
                     dataSet->FieldByName("Case Number")->AsInteger());
    });
}

// Earlier hooks are kept and called first, so several charts can be awaited. The shared flag makes
// this fire once, even if the function object is copied: case numbers 0, 3, 3 for the chart queue
// `f` at the first 3 alone. The appointment must start without a case number of 1 or more, or its
// first sighting would count as the post.
void RepairTest::AfterPostOf(const std::string& chart, std::function<void()> f) {
    auto previous = onFilter;
    auto armed = std::make_shared<bool>(true);
    onFilter = [previous, chart, f, armed](const std::string& seen, std::int32_t caseNumber) {
        if (previous)
            previous(seen, caseNumber);
        if (*armed && seen == chart && caseNumber >= 1) {
            *armed = false;
            QTimer::singleShot(0, qApp, f); // taken by the first message handling after this pass
        }
    };
}

void RepairTest::RunProgram(std::function<void()> whenShown) {
    ASSERT_NE(Form1, nullptr);
    QWidget* window = Form1->Widget();
    test_support::WhenShown([window](QObject* o) { return o == window; },
                            [whenShown](QWidget& w) {
                                EXPECT_TRUE(QTest::qWaitForWindowExposed(&w));
                                whenShown();
                            });
    // Being local, the timer dies when Run returns, so a run that ends in time never triggers it.
    // It needs message handling to fire, so it can't break a loop that handles no messages.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        ADD_FAILURE() << "the program did not end";
        if (Form1)
            Form1->Button2->SetEnabled(false); // ends a run that would go on
        // A modal box runs an event loop of its own inside Run, and that one has to end before Run
        // can return.
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
        Application->Terminate();
    });
    watchdog.start(30000);
    Application->Run();
}

void RepairTest::RunToTheEnd() {
    CreateProgram();
    RunProgram([] { ClickOn(Form1->Button1); });
    EXPECT_TRUE(Application->Terminated());
    EXPECT_FALSE(Form1->Button1->Enabled());
}

} // namespace repair_testing
