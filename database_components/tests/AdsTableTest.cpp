/*
 * Drives two linked TAdsTable objects through a TPracticeForm: tblOHAPP holds the appointments and
 * is the master, tblMWCAS holds the cases and is kept to the chart of the current appointment. A
 * test writes the table files, opens both tables with OpenBoth, moves or edits one of them, and
 * compares flags, current records and messages. OpenBoth connects, then opens the appointments,
 * then the cases, so a failure leaves the earlier steps in force. After a move in the master the
 * tests read the detail directly, with no call in between to bring it up to date.
 */
#include "AdsClient.h"
#include "AdsError.h"
#include "PracticeFiles.h"
#include "PracticeForm.h"
#include "Sql.h"
#include "TempProfile.h"

#include <functional>
#include <gtest/gtest.h>

using namespace test_support;
using namespace testing_practice;

namespace {

const std::string kFolder = "D:\\DATA\\PRACTICE\\";

// Nothing is written in advance, so a test has to create both tables in Folder() before it opens
// the form on kFolder.
class AdsTable : public ::testing::Test {
protected:
    std::filesystem::path Folder() const { return home.PracticeFolder(); }
    TempHome home;
};

// Turns the outcome of an action into text, so that a test can compare a failure and a success in
// the same way. An exception not derived from Exception passes through and fails the test in the
// framework.
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "(no failure)";
}

} // namespace

// Each failure of the opening, its text and what it leaves.
TEST_F(AdsTable, OpeningFailuresLeaveTheirStates) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        std::string connectPath;
        std::string text; // exact, or the prefix when `prefixOnly`
        bool prefixOnly;
        bool connected;
        bool appointmentsOpen;
        bool appointmentCurrent;
    };
    // Both appointments pass the form's filter, so where the opening gets that far the first of
    // them, "A", has to be the current one.
    const auto appointments = [](const std::filesystem::path& f) {
        WriteAppointments(f, {{"A", 0}, {"B", -1}});
    };
    const auto both = [&](const std::filesystem::path& f) {
        appointments(f);
        WriteCases(f, {{"A", 1, "F"}});
    };
    // A row gives the exact message where the components word it themselves, and just the lead
    // where the client library's text follows. In the first two rows the connect path yields no
    // table folder, so the opening stops before the connection is made.
    const Case cases[] = {
        {"empty connect path", both, "",
         "tblOHAPP: One of the DatabaseName property or the AdsConnection property must have a value.", false,
         false, false, false},
        {"connect path of a bare root", both, "\\mwddf.add",
         "tblOHAPP: One of the DatabaseName property or the AdsConnection property must have a value.", false,
         false, false, false},
        {"missing appointment table",
         [](const std::filesystem::path& f) {
             WriteCases(f, {{"A", 1, "F"}});
         },
         kFolder, "tblOHAPP: ", true, true, false, false},
        {"filter fails on a missing field",
         [](const std::filesystem::path& f) {
             // The table itself is sound, but its chart column is called "Chart". It therefore
             // opens and stays open, and the failure comes when the filter looks for its field,
             // which leaves no current appointment.
             Sql(f / "OHAPP.ADT",
                 "CREATE TABLE OHAPP (\"Chart\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER);"
                 "INSERT INTO OHAPP VALUES ('A', 0);");
             WriteCases(f, {{"A", 1, "F"}});
         },
         kFolder, "tblOHAPP: Field 'Chart Number' not found", false, true, true, false},
        {"filter fails on a missing case number",
         [](const std::filesystem::path& f) {
             // Here the chart column is right and the other one is called "Case", so the message
             // has to name the second field that the filter reads.
             Sql(f / "OHAPP.ADT",
                 "CREATE TABLE OHAPP (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case\" INTEGER);"
                 "INSERT INTO OHAPP VALUES ('  ', 0); INSERT INTO OHAPP VALUES ('A', 0);");
             WriteCases(f, {{"A", 1, "F"}});
         },
         kFolder, "tblOHAPP: Field 'Case Number' not found", false, true, true, false},
        {"missing case table", appointments, kFolder, "tblMWCAS: ", true, true, true, true},
        {"no fitting index",
         [&](const std::filesystem::path& f) {
             appointments(f);
             // The one index starts with the case number, so neither an exact match nor a longer
             // index beginning with the two wanted fields exists. The cases stay closed while the
             // appointments keep their place.
             Sql(f / "MWCAS.ADT",
                 "CREATE TABLE MWCAS (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER,"
                 " \"Cash Case\" LOGICAL); CREATE INDEX BY_CASE ON MWCAS (\"Case Number\");");
         },
         kFolder, "tblMWCAS: Not a valid index field name:Chart Number;Case Number", false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The new home takes over the practice path from the fixture's home, so kFolder leads to
        // the files of this case alone and no table left by an earlier row can hide a missing one.
        TempHome fresh;
        c.prepare(fresh.PracticeFolder());
        TPracticeForm form;
        const std::string message = MessageOf([&] { form.OpenBoth(c.connectPath); });
        if (c.prefixOnly) {
            EXPECT_EQ(message.rfind(c.text, 0), 0u) << message;
            EXPECT_GT(message.size(), c.text.size() + 5) << message; // the library's own text follows
        } else {
            EXPECT_EQ(message, c.text);
        }
        EXPECT_EQ(form.connMedisoft->IsConnected(), c.connected);
        EXPECT_EQ(form.tblOHAPP->Active(), c.appointmentsOpen);
        // The cases are opened last, so they are closed after each of these failures, whichever
        // step failed.
        EXPECT_FALSE(form.tblMWCAS->Active());
        if (c.appointmentsOpen) {
            // An open table without a current record reports both the beginning and the end, which
            // is how a failed filter is told apart from a successful placing.
            EXPECT_EQ(!form.tblOHAPP->IsEmpty(), c.appointmentCurrent);
            if (c.appointmentCurrent) {
                EXPECT_EQ(Chart(form.tblOHAPP), "A");
                EXPECT_FALSE(form.tblOHAPP->Eof());
            } else {
                EXPECT_TRUE(form.tblOHAPP->Eof());
                EXPECT_TRUE(form.tblOHAPP->Bof());
            }
        }
    }
}

TEST_F(AdsTable, ClosedTablesRefuseMovesAndCounts) {
    TPracticeForm form;
    EXPECT_EQ(MessageOf([&] { form.tblOHAPP->First(); }),
              "tblOHAPP: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(MessageOf([&] { form.tblMWCAS->RecordCount(); }),
              "tblMWCAS: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(MessageOf([&] { form.tblMWCAS->Last(); }),
              "tblMWCAS: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(MessageOf([&] { form.tblOHAPP->Edit(); }),
              "tblOHAPP: Cannot perform this operation on a closed dataset");
    // The fields come with the opening, so a closed table has none and the lookup fails by the
    // field's name, not with the text about a closed dataset.
    EXPECT_EQ(MessageOf([&] { form.tblOHAPP->FieldByName("Chart Number"); }),
              "tblOHAPP: Field 'Chart Number' not found");
}

// An exact match goes first even when a longer index stands before it: with LONGER at position 1
// and EXACT at 2, EXACT is taken. A longer index has to go on with a whole further segment, so
// "Case Numbers" does not pass for "Case Number". An index with descending segments does not fit,
// however well its names match.
TEST_F(AdsTable, IndexChoiceExactThenWithFurtherSegmentsNeverDescending) {
    struct Case {
        const char* name;
        const char* indexes; // SQL after the table
        const char* chosen;  // nullptr: no index fits
    } cases[] = {
        {"exact", "CREATE INDEX EXACT ON MWCAS (\"Chart Number\", \"Case Number\");", "EXACT"},
        {"exact wins over an earlier longer one",
         "CREATE INDEX LONGER ON MWCAS (\"Chart Number\", \"Case Number\", \"Cash Case\");"
         "CREATE INDEX EXACT ON MWCAS (\"Chart Number\", \"Case Number\");"
         "INSERT INTO ads_index_order VALUES ('LONGER', 1); INSERT INTO ads_index_order VALUES ('EXACT', 2);",
         "EXACT"},
        {"a further segment",
         "CREATE INDEX LONGER ON MWCAS (\"Chart Number\", \"Case Number\", \"Cash Case\");", "LONGER"},
        {"descending exact passed over",
         "CREATE INDEX DOWN ON MWCAS (\"Chart Number\" DESC, \"Case Number\" DESC);"
         "CREATE INDEX LONGER ON MWCAS (\"Chart Number\", \"Case Number\", \"Cash Case\");"
         "INSERT INTO ads_index_order VALUES ('DOWN', 1); INSERT INTO ads_index_order VALUES ('LONGER', 2);",
         "LONGER"},
        {"only descending", "CREATE INDEX DOWN ON MWCAS (\"Chart Number\" DESC, \"Case Number\" DESC);",
         nullptr},
        {"first segment only", "CREATE INDEX CHART ON MWCAS (\"Chart Number\");", nullptr},
        {"segments in another order", "CREATE INDEX SWAPPED ON MWCAS (\"Case Number\", \"Chart Number\");",
         nullptr},
        {"a longer name is no further segment",
         "CREATE INDEX NEAR ON MWCAS (\"Chart Number\", \"Case Numbers\");", nullptr},
        {"no index", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome fresh;
        WriteAppointments(fresh.PracticeFolder(), {{"A", 0}});
        // Case 2 is inserted before case 1, so record order and index order start with different
        // cases. The order table is created for all rows, since some of them insert positions into
        // it.
        Sql(fresh.PracticeFolder() / "MWCAS.ADT",
            std::string(
                "CREATE TABLE MWCAS (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER,"
                " \"Cash Case\" LOGICAL, \"Case Numbers\" INTEGER);"
                "CREATE TABLE ads_index_order (name TEXT PRIMARY KEY COLLATE NOCASE, position INTEGER "
                "NOT NULL UNIQUE);"
                "INSERT INTO MWCAS VALUES ('A', 2, 'F', 0); INSERT INTO MWCAS VALUES ('A', 1, 'F', 0);") +
                c.indexes);
        TPracticeForm form;
        const std::string message = MessageOf([&] { form.OpenBoth(kFolder); });
        if (c.chosen) {
            EXPECT_EQ(message, "(no failure)");
            EXPECT_EQ(form.tblMWCAS->ActiveIndexName(), c.chosen);
            EXPECT_EQ(CaseNumber(form.tblMWCAS), 1); // ordered by case number within the chart
        } else {
            EXPECT_EQ(message, "tblMWCAS: Not a valid index field name:Chart Number;Case Number");
            EXPECT_FALSE(form.tblMWCAS->Active());
        }
    }
}

TEST_F(AdsTable, IndexFieldsMatchWithoutRegardToLetterCase) {
    WriteAppointments(Folder(), {{"A", 0}});
    Sql(Folder() / "MWCAS.ADT", "CREATE TABLE MWCAS (\"CHART NUMBER\" CHAR(8) COLLATE RTRIM, \"case number\" "
                                "INTEGER, \"Cash Case\" LOGICAL);"
                                "CREATE INDEX Upper ON MWCAS (\"CHART NUMBER\", \"case number\");"
                                "INSERT INTO MWCAS VALUES ('A', 7, NULL);");
    TPracticeForm form;
    form.OpenBoth(kFolder);
    // The name is reported as the index was created, "Upper", although the fields were matched
    // without regard to case.
    EXPECT_EQ(form.tblMWCAS->ActiveIndexName(), "Upper");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 7);
}

TEST_F(AdsTable, OpeningPlacesBothTables) {
    // The appointment of "Z" comes first in the file but its 3 does not pass the filter, so the
    // opening has to go on to "B". Chart "A" stands after it and must not be preferred for sorting
    // lower.
    WriteAppointments(Folder(), {{"Z", 3}, {"B", 0}, {"A", -2}});
    // The cases of "B" are written as 9, 2, 5, so ascending order can come only from the index.
    // "BB" would slip in if the scope compared just the start of the key.
    WriteCases(Folder(),
               {{"A", 1, "F"}, {"B", 9, "F"}, {"B", 2, "T"}, {"B", 5, "F"}, {"BB", 1, "F"}, {"C", 1, "F"}});
    TPracticeForm form;
    form.OpenBoth(kFolder);
    EXPECT_EQ(Chart(form.tblOHAPP), "B"); // the first passing appointment in record order
    EXPECT_FALSE(form.tblOHAPP->Eof());
    EXPECT_EQ(Chart(form.tblMWCAS), "B");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 2); // that chart's lowest case
    EXPECT_TRUE(form.tblMWCAS->Bof());
    // Exactly that chart's cases, in ascending number; "BB" is another chart.
    std::vector<int> numbers;
    for (; !form.tblMWCAS->Eof(); form.tblMWCAS->Next())
        numbers.push_back(CaseNumber(form.tblMWCAS));
    EXPECT_EQ(numbers, (std::vector<int>{2, 5, 9}));
    // The whole case table is counted, whatever chart the scope holds.
    EXPECT_EQ(form.tblMWCAS->RecordCount(), 6);
}

TEST_F(AdsTable, ChartWithoutCasesLeavesTheCaseTableEmpty) {
    WriteAppointments(Folder(), {{"Q", 0}});
    WriteCases(Folder(), {{"A", 1, "F"}});
    TPracticeForm form;
    form.OpenBoth(kFolder);
    EXPECT_TRUE(form.tblMWCAS->Bof());
    EXPECT_TRUE(form.tblMWCAS->Eof());
    // With an empty scope, Last must not run on to the case of chart "A", which is in the table
    // but outside the scope.
    form.tblMWCAS->Last();
    EXPECT_TRUE(form.tblMWCAS->Bof());
    EXPECT_TRUE(form.tblMWCAS->Eof());
    EXPECT_TRUE(form.tblMWCAS->FieldByName("case number")->IsNull());
    EXPECT_TRUE(form.tblMWCAS->FieldByName("Chart Number")->IsNull());
    // There is no current record here, so the field is null and its number reads as 0.
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 0);
    EXPECT_EQ(form.tblMWCAS->RecordCount(), 1);
}

TEST_F(AdsTable, LastAndPriorOnTheCaseTable) {
    WriteAppointments(Folder(), {{"A", 0}, {"B", 0}});
    WriteCases(Folder(), {{"A", 1, "T"}, {"B", 3, "F"}, {"B", 4, "F"}});
    TPracticeForm form;
    form.OpenBoth(kFolder);
    // One case: Last leaves the beginning flag clear; Prior sets it and keeps the case.
    form.tblMWCAS->Last();
    EXPECT_FALSE(form.tblMWCAS->Bof());
    EXPECT_TRUE(form.tblMWCAS->Eof());
    form.tblMWCAS->Prior();
    EXPECT_TRUE(form.tblMWCAS->Bof());
    EXPECT_FALSE(form.tblMWCAS->Eof());
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 1);
    EXPECT_TRUE(form.tblMWCAS->FieldByName("Cash Case")->AsBoolean());
    // Two cases: from the last, Prior reaches the first without the flag, then sets it.
    form.tblOHAPP->Next();
    form.tblMWCAS->Last();
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 4);
    form.tblMWCAS->Prior();
    EXPECT_FALSE(form.tblMWCAS->Bof());
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 3);
    // The flag tells of a move that found nothing before the record, not of standing on the first
    // one: after the first Prior case 3 is current with the flag clear, after the second it is
    // still current with the flag set.
    form.tblMWCAS->Prior();
    EXPECT_TRUE(form.tblMWCAS->Bof());
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 3);
    form.tblMWCAS->Next(); // on from the first case, in index order within the scope
    EXPECT_FALSE(form.tblMWCAS->Bof());
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 4);
    // Next from the last sets the end flag and keeps the last case.
    form.tblMWCAS->Last();
    form.tblMWCAS->Next();
    EXPECT_TRUE(form.tblMWCAS->Eof());
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 4);
}

TEST_F(AdsTable, DetailIsScopedAgainOnlyWhenTheMastersKeyChanges) {
    // The appointment with 7 is turned down by the filter, so the second Next goes from the second
    // "A" straight to "B".
    WriteAppointments(Folder(), {{"A", 0}, {"A", -1}, {"A", 7}, {"B", 0}, {"A", 0}});
    WriteCases(Folder(), {{"A", 1, "F"}, {"A", 2, "F"}, {"A", 3, "F"}, {"B", 5, "F"}, {"B", 6, "F"}});
    TPracticeForm form;
    form.OpenBoth(kFolder);
    // Moving off the first case makes an unwanted new placing visible, because it would bring back
    // case 1.
    form.tblMWCAS->Last();
    ASSERT_EQ(CaseNumber(form.tblMWCAS), 3);
    form.tblOHAPP->Next(); // the next "A": same key, the case table keeps its place
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 3);
    form.tblMWCAS->Prior();
    form.tblOHAPP->Edit(); // the edit's notification with the same chart moves nothing
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 2);
    form.tblOHAPP->Cancel();
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 2);
    form.tblOHAPP->Next(); // "B": a new scope, on its first case
    EXPECT_EQ(Chart(form.tblMWCAS), "B");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 5);
    form.tblMWCAS->Last();
    // The place held earlier in chart "A", case 2, is not remembered: a changed key starts again
    // at the first case.
    form.tblOHAPP->Next(); // back to "A"
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 1);
    EXPECT_TRUE(form.tblMWCAS->Bof());
}

// Right after a new scope the case table reads and moves as if it had just moved to the
// first case of the new chart: its flags, its fields, Last, Next, Prior, First and Edit,
// after one change of chart or several without a look in between.
TEST_F(AdsTable, TheCaseTableRightAfterANewScopeIsOnItsFirstCase) {
    WriteAppointments(Folder(), {{"A", 0}, {"B", 0}, {"C", 0}, {"A", 0}});
    WriteCases(Folder(), {{"A", 1, "F"}, {"A", 2, "F"}, {"A", 3, "F"}, {"C", 5, "F"}, {"C", 6, "F"}});
    // Writes the state as one string, such as "bof 5" for the first case with the beginning flag
    // set, or "bof eof empty" when the chart has no cases.
    auto state = [](TDataSet* t) {
        return std::string(t->Bof() ? "bof " : "") + (t->Eof() ? "eof " : "") +
               (t->IsEmpty() ? "empty" : std::to_string(CaseNumber(t)));
    };
    struct Probe {
        const char* name;
        int masterMoves; // Next on the appointments after the open: 1 "B" (no case), 2 "C", 3 "A"
        std::function<std::string(TDataSet*)> probe;
        const char* expected;
    } probes[] = {
        {"flags of a chart without cases", 1, state, "bof eof empty"},
        {"Last on a chart without cases", 1,
         [&](TDataSet* t) {
             t->Last();
             return state(t);
         },
         "bof eof empty"},
        {"Next on a chart without cases", 1,
         [&](TDataSet* t) {
             t->Next();
             return state(t);
         },
         "bof eof empty"},
        {"flags", 2, state, "bof 5"},
        {"a field before the flags", 2,
         [&](TDataSet* t) { return std::to_string(CaseNumber(t)) + " " + state(t); }, "5 bof 5"},
        {"null test before the flags", 2,
         [&](TDataSet* t) {
             return std::string(t->FieldByName("Case Number")->IsNull() ? "null " : "") + state(t);
         },
         "bof 5"},
        {"Last", 2,
         [&](TDataSet* t) {
             t->Last();
             return state(t);
         },
         "eof 6"},
        {"Last then Prior", 2,
         [&](TDataSet* t) {
             // Last reaches 6 and Prior goes back to 5 without the beginning flag. Prior straight
             // after the new scope gives "bof 5" instead, since there is nothing before the first
             // case.
             t->Last();
             t->Prior();
             return state(t);
         },
         "5"},
        {"Next", 2,
         [&](TDataSet* t) {
             t->Next();
             return state(t);
         },
         "6"},
        {"Prior", 2,
         [&](TDataSet* t) {
             t->Prior();
             return state(t);
         },
         "bof 5"},
        {"First", 2,
         [&](TDataSet* t) {
             t->First();
             return state(t);
         },
         "bof 5"},
        {"Edit", 2,
         [&](TDataSet* t) {
             // The edit has to take hold of the first case of the new chart, and cancelling it has
             // to keep both that case and the beginning flag.
             t->Edit();
             const std::string edited = std::to_string(CaseNumber(t));
             t->Cancel();
             return edited + " " + state(t);
         },
         "5 bof 5"},
        {"Last after coming back to the first chart", 3,
         [&](TDataSet* t) {
             t->Last();
             return state(t);
         },
         "eof 3"},
        {"flags after coming back to the first chart", 3, state, "bof 1"},
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(p.name);
        // The probes move the tables and one of them edits, so each gets its own form, opened on
        // the first appointment.
        TPracticeForm form;
        form.OpenBoth(kFolder);
        form.tblMWCAS->Last(); // off the first case of "A", so that only a new placing finds it
        // The detail is not read between these moves. With three of them the key goes from "A"
        // over "B" and "C" back to "A", and the cases must still start again at 1 and not stay on
        // 3.
        for (int i = 0; i < p.masterMoves; ++i)
            form.tblOHAPP->Next();
        EXPECT_EQ(p.probe(form.tblMWCAS), p.expected);
    }
}

TEST_F(AdsTable, SettingTheMastersChartMovesTheDetailToThatChart) {
    WriteAppointments(Folder(), {{"A", 0}});
    WriteCases(Folder(), {{"A", 1, "F"}, {"A", 2, "F"}, {"B", 8, "F"}});
    TPracticeForm form;
    form.OpenBoth(kFolder);
    form.tblMWCAS->Last();
    form.tblOHAPP->Edit();
    // The detail follows the value in the edit, before any post: case 8 is the one case of "B".
    // Cancelling brings the key back to "A", and the detail then stands on case 1, not on case 2
    // where Last had left it.
    form.tblOHAPP->FieldByName("Chart Number")->SetAsString("B");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 8);
    form.tblOHAPP->Cancel();
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 1);
}

TEST_F(AdsTable, DatabaseNameAloneNamesTheConnection) {
    WriteAppointments(Folder(), {{"A", 0}});
    WriteCases(Folder(), {{"A", 1, "F"}});
    std::string description = kDataComponents;
    const std::string link = "    AdsConnection = connMedisoft\n";
    // The loop has no step of its own: the condition searches again from the start after each
    // removal and ends when no link is left. The tables are then tied to the connection by their
    // DatabaseName alone.
    for (std::size_t at; (at = description.find(link)) != std::string::npos;)
        description.erase(at, link.size());
    {
        TPracticeForm form(description.c_str());
        EXPECT_EQ(form.tblOHAPP->AdsConnection(), nullptr);
        form.OpenBoth(kFolder);
        // The name is looked up during the opening, and the table keeps the connection it found.
        EXPECT_EQ(form.tblOHAPP->AdsConnection(), form.connMedisoft);
        EXPECT_EQ(CaseNumber(form.tblMWCAS), 1);
    }
    TPracticeForm form(description.c_str());
    form.tblOHAPP->SetDatabaseName("connElsewhere");
    EXPECT_EQ(MessageOf([&] { form.OpenBoth(kFolder); }),
              "tblOHAPP: The DatabaseName connElsewhere names no TAdsConnection");
    // The lookup of the name fails before anything is connected, so the form's own connection
    // stays closed.
    EXPECT_FALSE(form.connMedisoft->IsConnected());
}
