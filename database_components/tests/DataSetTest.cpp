// The moves, the filter, edit and post of TDataSet as TAdsTable carries them out, on real
// table files: which records are read and asked of the filter, and where the cursor stands.

#include "AdsClient.h"
#include "AdsError.h"
#include "PracticeFiles.h"
#include "PracticeForm.h"
#include "Sql.h"
#include "TempProfile.h"

#include <climits>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <sqlite3.h>
#include <thread>

using namespace test_support;
using namespace testing_practice;

namespace {

// Runs the practice form's two tables, the filtered appointments and the cases that follow them,
// against SQLite files built anew for each test. A test first writes its files under
// PracticeFolder(), then opens them through kFolder, and relies on both names reaching the same
// files. It moves, edits and posts through the form's tables, while the form's filterCalls counts
// how often the filter was asked. Results are read back through the form, through a second
// connection, or with plain SQL, so that what the form shows can be told from what is stored and
// locked.
const std::string kFolder = "D:\\DATA\\PRACTICE\\";

// Holds a fresh home and form for each test. The helpers work on that one form, so the order of
// their calls matters: files first, then the open, then the moves and counts.
class DataSet : public ::testing::Test {
protected:
    // Opens the appointments (and cases) as the show handler does, the filter counter reset.
    void Open(const std::vector<Appointment>& appointments,
              const std::vector<Case>& cases = {{"A", 1, "F"}}) {
        // Both files must be in place before OpenBoth. The filter calls made by the open stay in
        // the counter, so the first Calls() after it returns them.
        WriteAppointments(home.PracticeFolder(), appointments);
        WriteCases(home.PracticeFolder(), cases);
        form.OpenBoth(kFolder);
    }
    // Returns the filter calls since the last Calls() and sets the counter back to zero, so each
    // check sees the reads of one step. Calling it twice in a row without a move gives 0 the
    // second time.
    int Calls() {
        const int calls = form.filterCalls;
        form.filterCalls = 0;
        return calls;
    }
    // Edits and posts the appointment that is current at the call. A number of 1 or more makes it
    // fail the filter, so the cursor may stand on another appointment when this returns.
    void SetCase(int number) {
        form.tblOHAPP->Edit();
        form.tblOHAPP->FieldByName("Case Number")->SetValue(Variant(number));
        form.tblOHAPP->Post();
    }
    std::string Where() { return form.tblOHAPP->IsEmpty() ? "(none)" : Chart(form.tblOHAPP); }

    // Declared before the form so that it is built first and destroyed last: the form and its
    // tables are gone before the folder's owner is.
    TempHome home;
    TPracticeForm form;
};

// A second connection to the same practice, unfiltered, for locks and for what is stored.
struct SecondConnection {
    // The table is tied to its connection before it is opened, and no filter is set, so it starts
    // on the first record of the file whatever its chart or case number.
    SecondConnection() : connection(nullptr), table(nullptr) {
        connection.SetName("connOther");
        table.SetName("tblOther");
        connection.SetConnectPath(kFolder);
        table.SetAdsConnection(&connection);
        table.SetTableName("OHAPP.ADT");
        table.Open();
    }
    // Moves to the record-order position `index` (0-based).
    void Goto(int index) {
        // Starts over from the first record, so the result does not depend on where the table
        // stood. The index must lie within the table, since a Next at the end leaves the last
        // record current.
        table.First();
        for (int i = 0; i < index; ++i)
            table.Next();
    }
    // Comes before the table, which holds a pointer to it, so that the table is destroyed first.
    TAdsConnection connection;
    TAdsTable table;
};

// The appointments as stored, "record chart case" each, read by a plain SQLite connection.
std::vector<std::string> StoredRows(const std::filesystem::path& folder) {
    std::vector<std::string> rows;
    // The coalesce turns a null into the text 'null', which keeps it apart from 0 or an empty
    // chart and gives the dereferences below a value. Ordering by rowid lists the rows by record
    // number.
    for (const Db::Row& row :
         Db(folder / "OHAPP.ADT", Db::Mode::ReadOnly)
             .Rows("SELECT rowid, coalesce(\"Chart Number\", 'null'), coalesce(\"Case Number\", "
                   "'null') FROM OHAPP ORDER BY rowid"))
        rows.push_back(*row[0] + " " + *row[1] + " " + *row[2]);
    return rows;
}

// The client library's result of locking the appointment `record` on a handle of its own.
UNSIGNED32 LockElsewhere(UNSIGNED32 record) {
    ADSHANDLE connection = 0;
    ADSHANDLE table = 0;
    // The checks are EXPECT and not ASSERT because an ASSERT can stand only in a function that
    // returns void.
    EXPECT_EQ(AdsConnect60(kFolder.c_str(), 0, "", "", 0, &connection), AE_SUCCESS);
    EXPECT_EQ(AdsOpenTable(connection, (kFolder + "OHAPP.ADT").c_str(), nullptr, ADS_ADT, ADS_ANSI,
                           ADS_PROPRIETARY_LOCKING, ADS_CHECKRIGHTS, ADS_SHARED, &table),
              AE_SUCCESS);
    // The result is kept before the disconnect, which ends this probe's connection and with it any
    // lock it obtained, so the check leaves the record as it found it.
    const UNSIGNED32 rc = AdsLockRecord(table, record);
    EXPECT_EQ(AdsDisconnect(connection), AE_SUCCESS);
    return rc;
}

} // namespace

// The rows cover both halves of the filter. Null and blank charts fail even with case 0, while a
// chart passes with a null, zero or negative case, down to INT_MIN. "D", "E" and "F" have charts
// but fail by cases 1, 5 and 2.
TEST_F(DataSet, FilterPassesChartsWithACaseBelowOne) {
    Open({{std::nullopt, 0},
          {"   ", 0},
          {"  7", 0},
          {"A", std::nullopt},
          {"D", 1},
          {"B", -3},
          {"C", INT_MIN},
          {"E", 5},
          {"F", 2}});
    EXPECT_EQ(Calls(), 3); // the open read three records to reach the first that passes
    std::vector<std::string> passed;
    std::vector<int> callsPerMove;
    for (; !form.tblOHAPP->Eof(); form.tblOHAPP->Next()) {
        passed.push_back(Chart(form.tblOHAPP));
        // The first entry is 0 because the open's three calls were taken above. Going from "A" to
        // "B" costs 2, since "D" is read and refused on the way.
        callsPerMove.push_back(Calls());
    }
    EXPECT_EQ(passed, (std::vector<std::string>{"  7", "A", "B", "C"}));
    EXPECT_EQ(callsPerMove, (std::vector<int>{0, 1, 2, 1})); // each record read once
    EXPECT_EQ(Calls(), 2);                                   // the last Next read "E" and "F"
    EXPECT_EQ(Chart(form.tblOHAPP), "C");                    // and left "C" current
    EXPECT_EQ(CaseNumber(form.tblOHAPP), INT_MIN);
    form.tblOHAPP->Next();
    EXPECT_EQ(Calls(), 0); // at the end a Next asks nothing
    EXPECT_TRUE(form.tblOHAPP->Eof());
    form.tblOHAPP->Prior(); // back from the kept record "C" to "B", one read
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(Chart(form.tblOHAPP), "B");
    EXPECT_FALSE(form.tblOHAPP->Eof());
    form.tblOHAPP->Next();
    EXPECT_EQ(Calls(), 1);
    EXPECT_EQ(Chart(form.tblOHAPP), "C");
    // First does not reuse what the open found: it reads the null chart, the blank chart and "  7"
    // again, hence three calls.
    form.tblOHAPP->First();
    EXPECT_EQ(Calls(), 3);
    EXPECT_EQ(Chart(form.tblOHAPP), "  7");
    EXPECT_TRUE(form.tblOHAPP->Bof());
    EXPECT_FALSE(form.tblOHAPP->Eof());
}

// "A" fails by its case number alone, the other two by their charts alone, so a filter that
// checked just one half would let a record through. With no record current, Bof and Eof are both
// true and fields read null.
TEST_F(DataSet, NothingPasses) {
    Open({{"A", 1}, {"  ", -1}, {std::nullopt, 0}});
    EXPECT_EQ(Calls(), 3);
    EXPECT_TRUE(form.tblOHAPP->Eof());
    EXPECT_TRUE(form.tblOHAPP->Bof());
    EXPECT_TRUE(form.tblOHAPP->IsEmpty());
    EXPECT_TRUE(form.tblOHAPP->FieldByName("Chart Number")->IsNull());
    // There is nothing to move from, so Next asks the filter nothing. First and Last do search the
    // whole file again, three calls each, because a record might have come to pass meanwhile.
    form.tblOHAPP->Next();
    EXPECT_EQ(Calls(), 0);
    form.tblOHAPP->First();
    EXPECT_EQ(Calls(), 3);
    EXPECT_TRUE(form.tblOHAPP->Eof());
    form.tblOHAPP->Last();
    EXPECT_EQ(Calls(), 3);
    EXPECT_TRUE(form.tblOHAPP->Eof());
}

// The table has no "Case Number" column, yet the open succeeds: an empty or null chart settles the
// filter's answer before the case number is looked up.
TEST_F(DataSet, MissingCaseNumberWithoutChartsIsNoFailure) {
    WriteCases(home.PracticeFolder(), {});
    Sql(home.PracticeFolder() / "OHAPP.ADT",
        "CREATE TABLE OHAPP (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"X\" INTEGER);"
        "INSERT INTO OHAPP VALUES ('', 0); INSERT INTO OHAPP VALUES (NULL, 0);");
    form.OpenBoth(kFolder);
    EXPECT_TRUE(form.tblOHAPP->Eof());
    EXPECT_TRUE(form.tblMWCAS->Active());
}

// Same table shape as the test before, but the second record has the chart "A". The filter must
// now look up the missing field, and its exception comes out of the open.
TEST_F(DataSet, FilterFailureStopsTheMoveAndComesAgain) {
    WriteCases(home.PracticeFolder(), {});
    Sql(home.PracticeFolder() / "OHAPP.ADT",
        "CREATE TABLE OHAPP (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"X\" INTEGER);"
        "INSERT INTO OHAPP VALUES ('', 0); INSERT INTO OHAPP VALUES ('A', 0);");
    EXPECT_THROW(form.OpenBoth(kFolder), EDatabaseError);
    // The failure ends the search, not the open state: the table stays active with no current
    // record, so a later First is allowed and meets the same failure.
    EXPECT_TRUE(form.tblOHAPP->Active());
    EXPECT_TRUE(form.tblOHAPP->IsEmpty());
    try {
        form.tblOHAPP->First();
        FAIL() << "no failure";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.Message(), "tblOHAPP: Field 'Case Number' not found");
    }
    EXPECT_TRUE(form.tblOHAPP->Eof());
}

// Where the cursor stands after a post, for each row of the table of cases.
TEST_F(DataSet, CursorAfterAPost) {
    struct Case {
        const char* name;
        std::vector<Appointment> appointments;
        int moves;        // Next calls after the open, to reach X
        int written;      // the number posted into X
        const char* then; // current chart afterwards, "(none)" for no record
        bool eof;
        int calls; // filter calls of the edit and the post together
    } cases[] = {
        {"below 1 stays", {{"P", 0}, {"X", 0}, {"Q", 0}}, 1, 0, "X", false, 2},
        {"negative stays", {{"X", 0}}, 0, -5, "X", false, 2},
        {"next passing after", {{"P", 0}, {"X", 0}, {"N", 4}, {"M", 1}, {"Q", 0}}, 1, 3, "Q", false, 5},
        {"none after, back to the nearest before",
         {{"P", 0}, {"O", 9}, {"R", 0}, {"X", 0}, {"N", 4}},
         2,
         3,
         "R",
         false,
         6},
        {"none at all", {{"O", 9}, {"X", 0}, {"N", 4}}, 0, 3, "(none)", true, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A home for this row alone, built before the form opens kFolder, so no row sees the file
        // that an earlier post changed.
        TempHome fresh;
        WriteAppointments(fresh.PracticeFolder(), c.appointments);
        WriteCases(fresh.PracticeFolder(), {});
        TPracticeForm f;
        f.OpenBoth(kFolder);
        for (int i = 0; i < c.moves; ++i)
            f.tblOHAPP->Next();
        ASSERT_EQ(Chart(f.tblOHAPP), "X");
        // Drops the calls of the open and the moves, leaving those of the edit and the post.
        f.filterCalls = 0;
        f.tblOHAPP->Edit();
        EXPECT_EQ(f.filterCalls, 1); // the edit's fresh read is judged once
        // Written in lower case on purpose of the lookup: field names are found without regard to
        // case.
        f.tblOHAPP->FieldByName("case number")->SetValue(Variant(c.written));
        f.tblOHAPP->Post();
        EXPECT_EQ(f.filterCalls, c.calls);
        EXPECT_EQ(f.tblOHAPP->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(f.tblOHAPP->IsEmpty() ? "(none)" : Chart(f.tblOHAPP), c.then);
        EXPECT_EQ(f.tblOHAPP->Eof(), c.eof);
        // Bof is held to the same value as Eof because a post leaves either a current record with
        // both false, or no record with both true.
        EXPECT_EQ(f.tblOHAPP->Bof(), c.eof);
    }
}

TEST_F(DataSet, PostWritesTheNumberAndTheRefreshFollowsTheDetail) {
    Open({{"A", 0}, {"B", std::nullopt}}, {{"A", 4, "F"}, {"B", 8, "F"}});
    // Case 4 takes "A" out of the filter, so the post moves on to "B", whose null case number
    // passes.
    SetCase(4);
    EXPECT_EQ(Chart(form.tblOHAPP), "B");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 8); // the case table follows the appointment now current
    // Opened after the post and unfiltered, it stands on the first record, "A", which the form no
    // longer shows, and so reads the stored number.
    SecondConnection other;
    EXPECT_EQ(CaseNumber(&other.table), 4);
    EXPECT_EQ(Chart(&other.table), "A");
}

TEST_F(DataSet, EditLocksUntilThePost) {
    Open({{"A", 0}, {"B", 0}});
    // Stands on "A" from its open, the same record the form is about to lock.
    SecondConnection other;
    form.tblOHAPP->Edit();
    try {
        other.table.Edit();
        FAIL() << "the record was not locked";
    } catch (const EADSDatabaseError& e) {
        EXPECT_EQ(e.ACEErrorCode(), AE_RECORD_LOCKED);
        // A search that may match only at position 0, so this asks whether the message starts with
        // the table's name.
        EXPECT_EQ(e.Message().rfind("tblOther: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(other.table.State(), TDataSetState::dsBrowse);
    other.Goto(1); // another record is free
    other.table.Edit();
    // Cancel gives the lock back without writing, so this probe does not stand in the way of the
    // steps after it.
    other.table.Cancel();
    form.tblOHAPP->FieldByName("Case Number")->SetAsInteger(2);
    form.tblOHAPP->Post();
    other.Goto(0);
    other.table.Edit(); // released by the post
    other.table.Cancel();
}

TEST_F(DataSet, EditOfARecordLockedElsewhereFailsWithoutEditMode) {
    Open({{"A", 0}});
    SecondConnection other;
    other.table.Edit();
    // The refused edit must leave this at 0: the lock comes before the fresh read, so without it
    // no record is read and the filter is not asked.
    form.filterCalls = 0;
    try {
        form.tblOHAPP->Edit();
        FAIL() << "no failure";
    } catch (const EADSDatabaseError& e) {
        EXPECT_EQ(e.ACEErrorCode(), AE_RECORD_LOCKED);
        EXPECT_EQ(e.Message().rfind("tblOHAPP: ", 0), 0u) << e.Message();
    }
    EXPECT_EQ(form.tblOHAPP->State(), TDataSetState::dsBrowse);
    EXPECT_EQ(form.filterCalls, 0);
    other.table.Cancel();
    form.tblOHAPP->Edit(); // not left locked by the failed attempt
    form.tblOHAPP->Cancel();
}

TEST_F(DataSet, RefusedPostKeepsEditModeAndTheLock) {
    Open({{"A", 0}, {"B", 0}});
    // The trigger is added behind the open table and makes SQLite abort each update, which lets
    // the post fail after the lock and the edit are in place.
    Sql(home.PracticeFolder() / "OHAPP.ADT",
        "CREATE TRIGGER refuse BEFORE UPDATE ON OHAPP BEGIN SELECT RAISE(ABORT, 'no writes today'); END;");
    form.tblOHAPP->Edit();
    form.tblOHAPP->FieldByName("Case Number")->SetAsInteger(6);
    try {
        form.tblOHAPP->Post();
        FAIL() << "no failure";
    } catch (const EADSDatabaseError& e) {
        EXPECT_EQ(e.Message().rfind("tblOHAPP: ", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("no writes today"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(form.tblOHAPP->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Chart(form.tblOHAPP), "A");
    // A record lock does not bar reading: this connection can see the old case number 0 while its
    // own Edit is refused.
    SecondConnection other;
    EXPECT_EQ(CaseNumber(&other.table), 0);              // nothing written
    EXPECT_THROW(other.table.Edit(), EADSDatabaseError); // still locked
}

TEST_F(DataSet, EditKeepsTheRecordThatNoLongerPasses) {
    Open({{"A", 0}, {"B", 0}});
    {
        SecondConnection other; // another user repairs "A" meanwhile
        other.table.Edit();
        other.table.FieldByName("Case Number")->SetAsInteger(3);
        other.table.Post();
    }
    // The edit reads "A" with its new case 3 and the filter refuses it, once. Unlike a post, the
    // edit does not then move on, since the user would otherwise change a different record from
    // the one chosen.
    form.filterCalls = 0;
    form.tblOHAPP->Edit();
    EXPECT_EQ(form.filterCalls, 1);
    EXPECT_EQ(form.tblOHAPP->State(), TDataSetState::dsEdit);
    EXPECT_EQ(Chart(form.tblOHAPP), "A"); // the same record, read afresh
    EXPECT_EQ(CaseNumber(form.tblOHAPP), 3);
    form.tblOHAPP->Cancel();
}

TEST_F(DataSet, EditFollowsAChartChangedElsewhere) {
    Open({{"A", 0}}, {{"A", 1, "F"}, {"A", 2, "F"}, {"B", 7, "F"}, {"B", 9, "F"}});
    // Moves the cases to number 2 of chart "A", away from the first, so that the 7 expected below
    // shows a new start on chart "B" and not a kept position.
    form.tblMWCAS->Last();
    {
        SecondConnection other;
        other.table.Edit();
        other.table.FieldByName("Chart Number")->SetAsString("B");
        other.table.Post();
    }
    // The fresh read brings in chart "B", and the case table has to follow at once: a case picked
    // for "A" must not be written to an appointment that now belongs to "B".
    form.tblOHAPP->Edit();
    EXPECT_EQ(Chart(form.tblOHAPP), "B");
    EXPECT_EQ(Chart(form.tblMWCAS), "B"); // held to the new chart, on its first case
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 7);
    form.tblOHAPP->Cancel();
}

TEST_F(DataSet, FieldsReadByTheirType) {
    WriteAppointments(home.PracticeFolder(), {});
    Sql(home.PracticeFolder() / "MWCAS.ADT",
        "CREATE TABLE MWCAS (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER, \"Cash Case\" "
        "LOGICAL,"
        " \"Note\" CHAR(6) COLLATE RTRIM, \"Amount\" DOUBLE, \"Visit\" DATE, \"Short\" SHORTINT);"
        "CREATE INDEX CHART_CASE ON MWCAS (\"Chart Number\", \"Case Number\");");
    struct Case {
        const char* cash; // stored logical, SQL literal
        bool expected;
    } logicals[] = {{"'T'", true},  {"'t'", true},  {"'Y'", true},   {"'y'", true},
                    {"'1'", true},  {"1", true},    {"'F'", false},  {"'N'", false},
                    {"'0'", false}, {"' '", false}, {"NULL", false}, {"0", false}};
    std::string rows;
    int number = 1;
    // Each literal becomes one row under the same empty chart, numbered from 1 in the order of the
    // list. The index on chart and case number then returns them in that order, so the loop below
    // can pair them up.
    for (const Case& c : logicals)
        rows += "INSERT INTO MWCAS VALUES ('', " + std::to_string(number++) + ", " + c.cash +
                ", ' yes' || char(9) || ' ', 2.5, '2024-02-29', 7);";
    Sql(home.PracticeFolder() / "MWCAS.ADT", rows);
    TAdsConnection connection(nullptr);
    connection.SetConnectPath(kFolder);
    TAdsTable cases(nullptr);
    cases.SetName("tblMWCAS");
    cases.SetAdsConnection(&connection);
    // Without an extension here, while the second connection names "OHAPP.ADT" in full; both forms
    // reach their file.
    cases.SetTableName("MWCAS");
    cases.SetIndexFieldNames("Chart Number;Case Number");
    cases.Open();
    for (const Case& c : logicals) {
        SCOPED_TRACE(c.cash);
        EXPECT_EQ(cases.FieldByName("CASH CASE")->AsBoolean(), c.expected);
        cases.Next();
    }
    cases.First();
    // The stored text ends in a tab and one blank. Only that last blank is dropped; the tab before
    // it stops the trimming.
    EXPECT_EQ(cases.FieldByName("Note")->AsString(), " yes\t"); // leading blanks and tabs stay
    // Changes the row behind the open table, so the First below has to read it again to show the
    // 300 characters.
    Sql(home.PracticeFolder() / "MWCAS.ADT",
        "UPDATE MWCAS SET \"Note\" = printf('%.300c', 'x') WHERE \"Case Number\" = 1");
    cases.First(); // a text longer than the field's size still reads whole
    EXPECT_EQ(cases.FieldByName("Note")->AsString(), std::string(300, 'x'));
    EXPECT_FALSE(cases.FieldByName("Note")->AsBoolean()); // first character a blank
    // The stored 2.5 reads as 2, not rounded up to 3.
    EXPECT_EQ(cases.FieldByName("Amount")->AsInteger(), 2);
    EXPECT_EQ(cases.FieldByName("Short")->AsInteger(), 7);
    EXPECT_EQ(cases.FieldByName("Case Number")->Value(), Variant(1));
    // Reading a field as a type it does not offer names the field alone, while a missing field or
    // a write outside an edit also names the table. The last entry is a write, made while the
    // table is browsing.
    struct Failure {
        std::function<void()> read;
        const char* text;
    } failures[] = {
        {[&] { cases.FieldByName("Amount")->AsBoolean(); }, "Cannot access field 'Amount' as type Boolean"},
        {[&] { cases.FieldByName("Visit")->AsBoolean(); }, "Cannot access field 'Visit' as type Boolean"},
        {[&] { cases.FieldByName("Case Number")->AsBoolean(); },
         "Cannot access field 'Case Number' as type Boolean"},
        {[&] { cases.FieldByName("Cash Case")->AsInteger(); },
         "Cannot access field 'Cash Case' as type Integer"},
        {[&] { cases.FieldByName("Visit")->AsInteger(); }, "Cannot access field 'Visit' as type Integer"},
        {[&] { cases.FieldByName("Nothing"); }, "tblMWCAS: Field 'Nothing' not found"},
        {[&] { cases.FieldByName("Short")->SetAsInteger(1); },
         "tblMWCAS: Dataset not in edit or insert mode"},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.text);
        try {
            f.read();
            // ADD_FAILURE notes the miss and lets the loop go on to the next entry, where FAIL
            // would leave the test.
            ADD_FAILURE() << "no failure";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), f.text);
        }
    }
}

// A null reads as its type's empty value through AsString, AsInteger and AsBoolean, and
// stays apart from a stored empty value through IsNull and Value.
TEST_F(DataSet, NullsAndEmptyValuesReadAlikeButAreToldApart) {
    WriteAppointments(home.PracticeFolder(), {});
    Sql(home.PracticeFolder() / "MWCAS.ADT",
        "CREATE TABLE MWCAS (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER,"
        " \"Cash Case\" LOGICAL, \"Note\" CHAR(6) COLLATE RTRIM, \"Short\" SHORTINT, \"Amount\" DOUBLE);"
        "CREATE INDEX CHART_CASE ON MWCAS (\"Chart Number\", \"Case Number\");"
        "INSERT INTO MWCAS VALUES ('', 1, NULL, NULL, NULL, NULL);"
        "INSERT INTO MWCAS VALUES ('', 2, 'F', '', 0, 0);"
        "INSERT INTO MWCAS VALUES ('', 3, 'T', ' x ', -4, 1.5);");
    TAdsConnection connection(nullptr);
    connection.SetConnectPath(kFolder);
    TAdsTable cases(nullptr);
    cases.SetName("tblMWCAS");
    cases.SetAdsConnection(&connection);
    cases.SetTableName("MWCAS");
    cases.SetIndexFieldNames("Chart Number;Case Number");
    cases.Open();
    struct Row {
        bool null;
        bool cash;
        const char* note;
        int shortValue;
        double amount;
    } rows[] = {{true, false, "", 0, 0}, {false, false, "", 0, 0}, {false, true, " x", -4, 1.5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(cases.FieldByName("Case Number")->AsInteger());
        for (const char* name : {"Cash Case", "Note", "Short", "Amount"}) {
            EXPECT_EQ(cases.FieldByName(name)->IsNull(), row.null) << name;
            // The Variant must carry the null too, since code that copies values by way of Value
            // has no other sign of it.
            EXPECT_EQ(cases.FieldByName(name)->Value().IsNull(), row.null) << name;
        }
        EXPECT_EQ(cases.FieldByName("Cash Case")->AsBoolean(), row.cash);
        // The stored ' x ' reads as " x": trailing blanks go, leading ones stay.
        EXPECT_EQ(cases.FieldByName("Note")->AsString(), row.note);
        EXPECT_EQ(cases.FieldByName("Note")->AsBoolean(), false);
        EXPECT_EQ(cases.FieldByName("Short")->AsInteger(), row.shortValue);
        // AsString tells the first two rows apart here: a null gives an empty text, a stored 0
        // gives "0".
        EXPECT_EQ(cases.FieldByName("Short")->AsString(), row.null ? "" : std::to_string(row.shortValue));
        EXPECT_EQ(cases.FieldByName("Amount")->AsFloat(), row.amount);
        EXPECT_FALSE(cases.FieldByName("Case Number")->IsNull());
        cases.Next();
    }
    EXPECT_TRUE(cases.Eof());
    // The table stays open while its rows go, so First finds none and leaves no current record.
    Sql(home.PracticeFolder() / "MWCAS.ADT", "DELETE FROM MWCAS;");
    cases.First(); // with no current record every field reads null
    for (const char* name : {"Cash Case", "Note", "Short", "Case Number"})
        EXPECT_TRUE(cases.FieldByName(name)->IsNull()) << name;
    EXPECT_EQ(cases.FieldByName("Note")->AsString(), "");
    EXPECT_EQ(cases.FieldByName("Short")->AsInteger(), 0);
    EXPECT_FALSE(cases.FieldByName("Cash Case")->AsBoolean());
}

TEST_F(DataSet, FieldsRefuseValuesTheyCannotTake) {
    // Built by hand to have a 16-bit "Case Number" beside a 32-bit "Big", so that each range can
    // be tried.
    Sql(home.PracticeFolder() / "OHAPP.ADT", "CREATE TABLE OHAPP (\"Chart Number\" CHAR(8) COLLATE RTRIM, "
                                             "\"Case Number\" SHORTINT, \"Big\" INTEGER);"
                                             "INSERT INTO OHAPP VALUES ('A', 0, 0);");
    WriteCases(home.PracticeFolder(), {});
    form.OpenBoth(kFolder);
    form.tblOHAPP->Edit();
    struct Case {
        const char* field;
        Variant value;
        const char* text;
    } cases[] = {
        {"Case Number", Variant(70000),
         "70000 is not a valid value for field 'Case Number'. The allowed range is -32768 to 32767"},
        {"Case Number", Variant(-32769),
         "-32769 is not a valid value for field 'Case Number'. The allowed range is -32768 to 32767"},
        {"Big", Variant(3e9),
         "3000000000 is not a valid value for field 'Big'. The allowed range is -2147483648 to 2147483647"},
        {"Big", Variant("12a"), "Invalid value for field 'Big'"},
        {"Big", Variant(true), "Invalid value for field 'Big'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The refusal comes from SetValue itself, not from the post, and the table stays in
            // edit mode, so all the entries run within the one edit begun above.
            form.tblOHAPP->FieldByName(c.field)->SetValue(c.value);
            ADD_FAILURE() << "no failure";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), c.text);
        }
    }
    // The lowest number a SHORTINT holds is accepted, while -32769, one less, was refused above.
    // Text with blanks around it counts as a number, where "12a" does not.
    form.tblOHAPP->FieldByName("Case Number")->SetValue(Variant(-32768));
    form.tblOHAPP->FieldByName("Big")->SetValue(Variant(" 42 "));
    form.tblOHAPP->Post();
    SecondConnection other;
    EXPECT_EQ(CaseNumber(&other.table), -32768);
    EXPECT_EQ(other.table.FieldByName("Big")->AsInteger(), 42);
}

// The repair's road over these classes: each appointment that passes gets its chart's
// highest non-cash case (the lowest when all are cash), or is passed over without cases.
TEST_F(DataSet, RepairRoadOverBothTables) {
    Open({{"C3", 0}, {"NONE", 0}, {"C1", -1}, {"OK", 4}, {"CASH", std::nullopt}, {"MIX", 0}, {"GAPS", 0}},
         {{"C1", 1, "F"},
          {"C3", 1, "F"},
          {"C3", 2, "F"},
          {"C3", 3, "Y"},
          {"CASH", 1, "T"},
          {"CASH", 2, "t"},
          {"CASH", 3, "1"},
          {"MIX", 1, "Y"},
          {"MIX", 2, std::nullopt},
          {"MIX", 3, "T"},
          {"GAPS", 2, "T"},
          {"GAPS", 5, "N"},
          {"GAPS", 9, "y"},
          {"OK", 1, "F"}});
    TAdsTable* appointments = form.tblOHAPP;
    TAdsTable* cases = form.tblMWCAS;
    appointments->First();
    // Fourteen is the whole case table, although the cases are held to "C3", which has three of
    // them.
    EXPECT_EQ(cases->RecordCount(), 14);
    int passes = 0;
    // A post can lead back to an earlier appointment, so the limit of 20 ends the loop if the
    // cursor should ever go round without reaching the end.
    while (!appointments->Eof() && passes < 20) {
        ++passes;
        // Starts from the highest case of the current chart; the index keeps the cases in number
        // order.
        cases->Last();
        if (cases->FieldByName("Case Number")->IsNull()) {
            appointments->Next();
            continue;
        }
        // When all cases are cash, the Prior at the lowest one sets Bof and leaves that case
        // current. For "CASH" this goes 3, 2, 1 and ends on 1; for "MIX" it stops at 2, as a null
        // cash mark reads as false.
        while (!cases->Bof() && cases->FieldByName("Cash Case")->AsBoolean())
            cases->Prior();
        // The case is read after this edit, so the edit must leave the case table where it stands
        // when the chart has not changed. Otherwise "C3" would get case 1 instead of 2.
        appointments->Edit();
        appointments->FieldByName("Case Number")
            ->SetValue(Variant(cases->FieldByName("Case Number")->AsInteger()));
        // No Next follows, because the post has already moved to the next appointment that passes;
        // a Next here would skip one. After "GAPS" nothing passes further on, so the cursor goes
        // back to "NONE", and pass 7 reaches the end from there.
        appointments->Post();
    }
    EXPECT_EQ(passes, 7); // six appointments, "NONE" met again after the last post
    SecondConnection other;
    std::vector<std::pair<std::string, int>> stored;
    for (other.table.First(); !other.table.Eof(); other.table.Next())
        stored.emplace_back(Chart(&other.table), CaseNumber(&other.table));
    EXPECT_EQ(stored,
              (std::vector<std::pair<std::string, int>>{
                  {"C3", 2}, {"NONE", 0}, {"C1", 1}, {"OK", 4}, {"CASH", 1}, {"MIX", 2}, {"GAPS", 5}}));
}

// Another user deletes the appointment between the read that reached it and the edit: the
// edit fails with the database's text and holds no lock, so that the new appointment SQLite
// then gives the same record number is free for everyone at once.
TEST_F(DataSet, EditOfAnAppointmentDeletedMeanwhileLeavesNoLockOnItsNumber) {
    Open({{"A", 0}, {"B", 0}});
    form.tblOHAPP->Next();
    ASSERT_EQ(Chart(form.tblOHAPP), "B");
    // Removes the highest record number. SQLite gives a new row the highest rowid plus one, so the
    // insert below gets number 2 again.
    Sql(home.PracticeFolder() / "OHAPP.ADT", "DELETE FROM OHAPP WHERE rowid = 2");
    try {
        form.tblOHAPP->Edit();
        FAIL() << "no failure";
    } catch (const EADSDatabaseError& e) {
        EXPECT_EQ(e.ACEErrorCode(), AE_NO_CURRENT_RECORD);
        EXPECT_EQ(e.Message(), "tblOHAPP: Error 6023: The record 2 of the table file " +
                                   (home.PracticeFolder() / "OHAPP.ADT").string() + " no longer exists.");
    }
    EXPECT_EQ(form.tblOHAPP->State(), TDataSetState::dsBrowse);
    Sql(home.PracticeFolder() / "OHAPP.ADT", "INSERT INTO OHAPP VALUES ('NEW', 0)");
    EXPECT_EQ(StoredRows(home.PracticeFolder()), (std::vector<std::string>{"1 A 0", "2 NEW 0"}));
    // Asked while the form is still open, so a lock left behind by the failed edit would show
    // here.
    EXPECT_EQ(LockElsewhere(2), AE_SUCCESS);
}

// A program that takes no record lock changes the table between the edit and the post (at
// once, or while the post waits for its write): the post writes nothing to any appointment,
// fails with the database's text and keeps the edit and its lock.
TEST_F(DataSet, PostAfterAChangeByAProgramWithoutLocksWritesNothing) {
    const std::string changed =
        "6024: The record 2 of the table file %s was changed by another program since it was read.";
    const std::string gone = "6023: The record 2 of the table file %s no longer exists.";
    // Exchanges records 2 and 3 by way of -2, since a rowid must be unique at each step. Both have
    // case 0, so afterwards just the chart shows that record 2 is another appointment.
    const std::string swap =
        "UPDATE OHAPP SET rowid = -2 WHERE rowid = 2; UPDATE OHAPP SET rowid = 2 WHERE rowid = 3;"
        "UPDATE OHAPP SET rowid = 3 WHERE rowid = -2;";
    const std::string remove = "DELETE FROM OHAPP WHERE rowid = 2";
    struct Change {
        const char* name;
        std::string sql;
        bool whileThePostWaits; // in a write transaction that commits once the post has begun
        std::string text;       // after "tblOHAPP: Error ", with the file for %s
        std::vector<std::string> stored;
    } const changes[] = {
        {"chart changed",
         "UPDATE OHAPP SET \"Chart Number\" = 'JONES002' WHERE rowid = 2",
         false,
         changed,
         {"1 OTHER 5", "2 JONES002 0", "3 SMITH 0"}},
        {"rows renumbered", swap, false, changed, {"1 OTHER 5", "2 SMITH 0", "3 JONES 0"}},
        {"rows renumbered while the post waits",
         swap,
         true,
         changed,
         {"1 OTHER 5", "2 SMITH 0", "3 JONES 0"}},
        {"VACUUM after an earlier appointment was deleted",
         "DELETE FROM OHAPP WHERE rowid = 1; VACUUM",
         false,
         changed,
         {"1 JONES 0", "2 SMITH 0"}},
        {"deleted", remove, false, gone, {"1 OTHER 5", "3 SMITH 0"}},
        {"deleted while the post waits", remove, true, gone, {"1 OTHER 5", "3 SMITH 0"}},
        {"deleted and its number given to a new appointment",
         remove + "; INSERT INTO OHAPP (rowid, \"Chart Number\", \"Case Number\") VALUES (2, 'BROWN', 0)",
         false,
         changed,
         {"1 OTHER 5", "2 BROWN 0", "3 SMITH 0"}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        const std::filesystem::path file = fresh.PracticeFolder() / "OHAPP.ADT";
        WriteAppointments(fresh.PracticeFolder(), {{"OTHER", 5}, {"JONES", 0}, {"SMITH", 0}});
        WriteCases(fresh.PracticeFolder(), {{"JONES", 1, "F"}, {"SMITH", 2, "F"}});
        TPracticeForm program;
        program.OpenBoth(kFolder);
        ASSERT_EQ(Chart(program.tblOHAPP), "JONES");
        program.tblOHAPP->Edit();
        // Takes case 1 of "JONES" from the case table. None of the expected rows holds a 1, so a
        // post that wrote to any appointment would show up.
        program.tblOHAPP->FieldByName("Case Number")->SetValue(Variant(CaseNumber(program.tblMWCAS)));

        std::mutex mutex;
        std::condition_variable signal;
        bool changeOpen = false, postBegun = false;
        std::thread other;
        if (c.whileThePostWaits) {
            // BEGIN IMMEDIATE takes SQLite's write lock and the change is made under it, unseen by
            // others until the commit. The thread then holds it until the main thread is about to
            // post.
            other = std::thread([&] {
                sqlite3* db = nullptr;
                EXPECT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
                EXPECT_EQ(sqlite3_exec(db, ("BEGIN IMMEDIATE;" + c.sql).c_str(), nullptr, nullptr, nullptr),
                          SQLITE_OK)
                    << sqlite3_errmsg(db);
                std::unique_lock lock(mutex);
                changeOpen = true;
                signal.notify_all();
                // Waiting on the flag and not on the signal alone means that a signal sent early
                // is not lost and a false wake-up does no harm.
                signal.wait(lock, [&] { return postBegun; });
                lock.unlock();
                EXPECT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
                sqlite3_close(db);
            });
            // This lock ends with the block, before the post. The other thread needs the mutex to
            // wake from its wait, so holding it through the post would keep the commit from
            // happening.
            std::unique_lock lock(mutex);
            signal.wait(lock, [&] { return changeOpen; });
            postBegun = true; // the change commits as the post begins, or while it waits for its write
            signal.notify_all();
        } else {
            Sql(file, c.sql);
        }
        std::string expected = "tblOHAPP: Error " + c.text;
        expected.replace(expected.find("%s"), 2, file.string());
        try {
            program.tblOHAPP->Post();
            ADD_FAILURE() << "no failure";
        } catch (const EADSDatabaseError& e) {
            EXPECT_EQ(e.Message(), expected);
        }
        // The join must come before the rows are read, so that the commit is done. A std::thread
        // destroyed while joinable ends the program, so nothing between its start and here may
        // leave the loop early, such as an ASSERT.
        if (other.joinable())
            other.join();
        EXPECT_EQ(StoredRows(fresh.PracticeFolder()), c.stored);
        EXPECT_EQ(program.tblOHAPP->State(), TDataSetState::dsEdit);
        // The lock belongs to the record number, so it is still held on 2 even where that record
        // is gone or has become another appointment.
        EXPECT_EQ(LockElsewhere(2), AE_RECORD_LOCKED);
    }
}
