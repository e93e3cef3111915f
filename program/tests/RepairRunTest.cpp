// The repair run of the real Form1 over real practice files: the case each appointment gets,
// the whole run against the rule computed by SQL, the progress bar, the failures that stop a
// run, and the two mends (no case below 1 is ever written; nothing chosen for a chart that
// another user changed meanwhile is written).

#include "AdsClient.h"
#include "RepairTestSupport.h"
#include "Sql.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QTest>
#include <cctype>

using namespace repair_testing;
using test_support::Sql;

namespace {

using CaseRow = std::pair<std::optional<long long>, std::optional<std::string>>; // number, stored "Cash Case"

struct Choice {
    const char* what;
    std::vector<CaseRow> cases; // in the order they are stored
    std::optional<long long> before;
    std::optional<long long> after; // what the appointment holds after the run
};

const std::vector<Choice> kChoices = {
    {"no case", {}, 0, 0},
    {"1 non-cash", {{1, "F"}}, std::nullopt, 1},
    {"1 cash", {{1, "T"}}, -4, 1},
    {"1n 2n 3n", {{1, "F"}, {2, "F"}, {3, "F"}}, 0, 3},
    {"1n 2n 3c", {{1, "F"}, {2, "F"}, {3, "T"}}, 0, 2},
    {"1n 2c 3c", {{1, "F"}, {2, "T"}, {3, "T"}}, -1, 1},
    {"1c 2n 3c", {{1, "T"}, {2, "F"}, {3, "T"}}, 0, 2},
    {"1c 2c 3n", {{1, "T"}, {2, "T"}, {3, "F"}}, std::nullopt, 3},
    {"1c 2c 3c", {{1, "T"}, {2, "T"}, {3, "T"}}, 0, 1},
    {"2c 5n 9c, stored out of order", {{9, "T"}, {2, "T"}, {5, "F"}}, 0, 5},
    {"cash stored as Y", {{1, "F"}, {2, "Y"}}, 0, 1},
    {"cash stored as y", {{1, "F"}, {2, "y"}}, 0, 1},
    {"cash stored as T", {{1, "F"}, {2, "T"}}, 0, 1},
    {"cash stored as t", {{1, "F"}, {2, "t"}}, 0, 1},
    {"cash stored as 1", {{1, "F"}, {2, "1"}}, 0, 1},
    {"not cash: F", {{1, "F"}, {2, "F"}}, 0, 2},
    {"not cash: N", {{1, "F"}, {2, "N"}}, 0, 2},
    {"not cash: 0", {{1, "F"}, {2, "0"}}, 0, 2},
    {"not cash: blank", {{1, "F"}, {2, " "}}, 0, 2},
    {"not cash: null", {{1, "F"}, {2, std::nullopt}}, 0, 2},
    {"last case with a null number", {{std::nullopt, "F"}}, std::nullopt, std::nullopt},
    {"a null-numbered case sorts first", {{3, "F"}, {std::nullopt, "F"}}, 0, 3},
    // No valid case to give: the appointment keeps what it holds.
    {"chosen case numbered 0", {{0, "F"}}, std::nullopt, std::nullopt},
    {"chosen case negative", {{-2, "F"}, {4, "T"}}, 0, 0},
    {"all cash, the lowest with a null number", {{std::nullopt, "T"}, {5, "T"}}, -3, -3},
};

std::string ChartOf(std::size_t row) {
    return "CH" + std::to_string(row + 10);
}

} // namespace

class RepairRun : public RepairTest {};

TEST_F(RepairRun, EachAppointmentGetsTheCaseTheRuleChooses) {
    std::vector<Appointment> appointments;
    std::vector<Case> cases;
    std::vector<Stored> expected;
    // Records that need nothing are mixed in and stay as they are.
    appointments.push_back({"CH10", 7});
    expected.push_back({"CH10", 7});
    for (std::size_t i = 0; i < kChoices.size(); ++i) {
        const Choice& c = kChoices[i];
        appointments.push_back({ChartOf(i), c.before});
        expected.push_back({ChartOf(i), c.after});
        for (const CaseRow& row : c.cases)
            cases.push_back({ChartOf(i), row.first, row.second});
        if (i == 4) {
            appointments.push_back({std::nullopt, 0});
            expected.push_back({std::nullopt, 0});
            appointments.push_back({"        ", -1});
            expected.push_back({"        ", -1});
            // A second appointment of the same patient gets the same case.
            appointments.push_back({ChartOf(i), std::nullopt});
            expected.push_back({ChartOf(i), c.after});
        }
    }
    Practice(appointments, cases);

    RunToTheEnd();

    EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
    const std::vector<Stored> stored = StoredNow();
    ASSERT_EQ(stored.size(), expected.size());
    for (std::size_t i = 0; i < stored.size(); ++i)
        EXPECT_EQ(stored[i], expected[i]) << "appointment " << i + 1;
}

TEST_F(RepairRun, WholeRunGivesWhatTheRuleComputedBySqlGives) {
    QProcess tool;
    tool.start(DORVINA_PRACTICE_TOOL, {"demo", QString::fromStdString(home.PracticeFolder().string()),
                                       "--appointments", "3000", "--seed", "11"});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();

    // The rule, independently: the highest-numbered case that is not a cash case, else the
    // lowest-numbered case, for an appointment with a chart and a case number below 1; the
    // demo's case numbers are never null.
    const std::string rule = R"(
        WITH need AS (SELECT rowid AS id, "Chart Number" AS chart FROM OHAPP
                      WHERE rtrim(coalesce("Chart Number", '')) <> '' AND coalesce("Case Number", 0) < 1),
             cases AS (SELECT "Chart Number" AS chart, "Case Number" AS number,
                              coalesce(CAST("Cash Case" AS TEXT) IN ('1', 'T', 't', 'Y', 'y'), 0) AS cash
                       FROM c.MWCAS),
             chosen AS (SELECT id, coalesce((SELECT max(number) FROM cases k WHERE k.chart = need.chart AND NOT cash),
                                            (SELECT min(number) FROM cases k WHERE k.chart = need.chart)) AS number
                        FROM need)
        SELECT a.rowid, CASE WHEN chosen.number >= 1 THEN chosen.number ELSE a."Case Number" END,
               chosen.id IS NOT NULL, chosen.number IS NOT NULL
        FROM OHAPP a LEFT JOIN chosen ON chosen.id = a.rowid ORDER BY a.rowid)";
    const auto expected = Query(home.PracticeFolder(), rule);
    int needing = 0, repairable = 0;
    for (const auto& row : expected) {
        needing += row[2] == "1";
        repairable += row[3] == "1";
    }
    // The demo holds appointments of every kind: repaired ones and ones whose patient has no case.
    ASSERT_EQ(expected.size(), 3000u);
    ASSERT_GT(repairable, 100);
    ASSERT_GT(needing, repairable);

    RunToTheEnd();

    EXPECT_TRUE(boxes.empty());
    const auto stored =
        Query(home.PracticeFolder(), "SELECT rowid, \"Case Number\" FROM OHAPP ORDER BY rowid");
    ASSERT_EQ(stored.size(), expected.size());
    int differences = 0;
    for (std::size_t i = 0; i < stored.size(); ++i)
        if (stored[i][1] != expected[i][1] && ++differences <= 10)
            ADD_FAILURE() << "appointment " << stored[i][0] << " holds " << stored[i][1]
                          << ", the rule gives " << expected[i][1];
    EXPECT_EQ(differences, 0);
}

TEST_F(RepairRun, BarCountsTheWholeCaseTableAndStartsOverPastItsMaximum) {
    std::vector<Case> cases;
    for (int i = 1; i <= 25; ++i)
        cases.push_back({i <= 3 ? "P" + std::to_string(i) : "OTHER", i, "F"});
    Practice({{"P1", 0}, {"P2", 0}, {"P3", 0}}, cases);
    CreateProgram();
    std::vector<int> positions;
    for (const char* chart : {"P1", "P2", "P3"})
        AfterPostOf(chart, [&positions] { positions.push_back(Form1->ProgressBar1->Position()); });
    int maxBeforeStart = -1;
    RunProgram([&] {
        maxBeforeStart = Form1->ProgressBar1->Max();
        ClickOn(Form1->Button1);
    });
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(maxBeforeStart, 100);
    // The count is over the whole table, not the cases of the chart the detail is held to.
    EXPECT_EQ(Form1->ProgressBar1->Max(), 25);
    EXPECT_EQ(Form1->ProgressBar1->Min(), 0);
    EXPECT_EQ(positions, (std::vector<int>{10, 20, 0}));
    EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 1}, {"P2", 2}, {"P3", 3}}));
}

TEST_F(RepairRun, EmptyCaseTableGivesMaximumZeroAndPassesEveryAppointmentOver) {
    const std::vector<Appointment> appointments = {{"A", 0}, {"B", std::nullopt}, {"C", -2}};
    Practice(appointments, {});
    RunToTheEnd();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Form1->ProgressBar1->Max(), 0);
    EXPECT_EQ(Form1->ProgressBar1->Position(), 0);
    EXPECT_EQ(StoredNow(), AsStored(appointments));
}

TEST_F(RepairRun, NothingToRepairEndsAtOnceWithTheMaximumSet) {
    const std::vector<Appointment> appointments = {{"A", 1}, {std::nullopt, 0}, {"   ", -1}};
    Practice(appointments, {{"A", 1, "F"}, {"A", 2, "F"}, {"B", 1, "T"}, {"C", 4, "F"}});
    RunToTheEnd();
    EXPECT_EQ(Form1->ProgressBar1->Max(), 4);
    EXPECT_EQ(Form1->ProgressBar1->Position(), 0);
    EXPECT_EQ(StoredNow(), AsStored(appointments));
}

// A chosen case below 1 is no case to give: the appointment is passed over, so the run moves on
// and ends by itself, one pass per appointment.
TEST_F(RepairRun, RunWithoutAValidCaseForSomeAppointmentsEndsByItself) {
    std::vector<Case> cases = {{"ZERO", 0, "F"}, {"NEG", -5, "F"}, {"NEG", 2, "T"}, {"OK", 4, "F"}};
    for (int i = 0; i < 50; ++i)
        cases.push_back({"FILL", 100 + i, "F"});
    Practice({{"ZERO", std::nullopt}, {"OK", 0}, {"NEG", -1}, {"ZERO", 0}}, cases);
    RunToTheEnd();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Form1->ProgressBar1->Position(), 40); // four passes, none repeated
    EXPECT_EQ(StoredNow(),
              (std::vector<Stored>{{"ZERO", std::nullopt}, {"OK", 4}, {"NEG", -1}, {"ZERO", 0}}));
}

namespace {

struct ConcurrentChange {
    const char* what;
    std::function<void(OtherUser&)> change; // made to the second appointment
    Stored after;
};

const ConcurrentChange kChanges[] = {
    {"chart changed to one with cases", [](OtherUser& u) { u.SetChart(2, "NEW"); }, {"NEW", 7}},
    {"chart changed to one without cases", [](OtherUser& u) { u.SetChart(2, "NOCASE"); }, {"NOCASE", 0}},
    {"case number set", [](OtherUser& u) { u.SetCaseNumber(2, 5); }, {"B", 5}},
};

void PrintTo(const ConcurrentChange& c, std::ostream* out) {
    *out << c.what;
}

class ConcurrentChangeRun : public RepairTest, public ::testing::WithParamInterface<ConcurrentChange> {};

} // namespace

// Another user changes the second appointment after the run has read it and before its edit:
// the edit reads it again, nothing chosen for the old chart is written, and the appointment is
// handled as it now stands.
TEST_P(ConcurrentChangeRun, NothingChosenForTheOldStateIsWritten) {
    const ConcurrentChange& c = GetParam();
    Practice({{"A", 0}, {"B", 0}, {"C", 0}},
             {{"A", 1, "F"}, {"B", 3, "F"}, {"C", 4, "F"}, {"NEW", 7, "F"}, {"NEW", 8, "T"}});
    OtherUser other;
    CreateProgram();
    bool changed = false;
    onFilter = [&](const std::string& chart, std::int32_t caseNumber) {
        if (!changed && chart == "B" && caseNumber < 1) { // the run's cursor has just read it
            changed = true;
            c.change(other);
        }
    };
    RunProgram([] { ClickOn(Form1->Button1); });
    EXPECT_TRUE(changed);
    EXPECT_TRUE(Application->Terminated());
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"A", 1}, c.after, {"C", 4}}));
    EXPECT_EQ(other.Lock(2), AE_SUCCESS); // the cancelled edit left no lock
    other.Unlock(2);
}

INSTANTIATE_TEST_SUITE_P(RepairRun, ConcurrentChangeRun, ::testing::ValuesIn(kChanges),
                         [](const ::testing::TestParamInfo<ConcurrentChange>& param) {
                             std::string name;
                             for (const char* p = param.param.what; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

// Another user deletes the second appointment after the run has read it and before its edit,
// and a new appointment then gets its record number: the run stops at the edit with the
// database's text, and the program, still running, holds no lock on that number.
TEST_F(RepairRun, AppointmentDeletedBeforeItsEditStopsTheRunAndLeavesItsNumberFree) {
    Practice({{"A", 0}, {"B", 0}}, {{"A", 1, "F"}, {"B", 3, "F"}});
    const std::filesystem::path file = home.PracticeFolder() / "OHAPP.ADT";
    OtherUser other;
    CreateProgram();
    bool deleted = false;
    onFilter = [&](const std::string& chart, std::int32_t caseNumber) {
        if (!deleted && chart == "B" && caseNumber < 1) { // the run's cursor has just read it
            deleted = true;
            Sql(file, "DELETE FROM OHAPP WHERE rowid = 2");
        }
    };
    RunProgram([&] {
        ClickOn(Form1->Button1);
        Application->ProcessMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].toStdString(), "tblOHAPP: Error 6023: The record 2 of the table file " +
                                              file.string() + " no longer exists.");
        EXPECT_EQ(Form1->tblOHAPP->State(), TDataSetState::dsBrowse);
        EXPECT_TRUE(Form1->Widget()->isVisible());
        Sql(file, "INSERT INTO OHAPP VALUES ('NEW', 0)");
        EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"A", 1}, {"NEW", 0}}));
        EXPECT_EQ(other.Lock(2), AE_SUCCESS);
        other.Unlock(2);
        Form1->Widget()->close();
    });
    EXPECT_TRUE(deleted);
    EXPECT_TRUE(Application->Terminated());
}

// A program that takes no record locks changes the chart of the second appointment after the
// edit has read it under the lock and before the post: the post writes nothing, the run stops
// with the database's text, and the appointment stays in edit mode and locked.
TEST_F(RepairRun, AppointmentChangedWithoutALockBeforeItsPostStopsTheRunAndWritesNothing) {
    Practice({{"A", 0}, {"B", 0}}, {{"A", 1, "F"}, {"B", 3, "F"}});
    const std::filesystem::path file = home.PracticeFolder() / "OHAPP.ADT";
    OtherUser other;
    CreateProgram();
    int readsOfB = 0;
    onFilter = [&](const std::string& chart, std::int32_t caseNumber) {
        if (chart == "B" && caseNumber < 1 && ++readsOfB == 2) // the edit's read under the lock
            Sql(file, "UPDATE OHAPP SET \"Chart Number\" = 'JONES002' WHERE rowid = 2");
    };
    RunProgram([&] {
        ClickOn(Form1->Button1);
        Application->ProcessMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].toStdString(), "tblOHAPP: Error 6024: The record 2 of the table file " +
                                              file.string() +
                                              " was changed by another program since it was read.");
        EXPECT_EQ(Form1->tblOHAPP->State(), TDataSetState::dsEdit);
        EXPECT_EQ(other.Lock(2), AE_RECORD_LOCKED);
        EXPECT_TRUE(Form1->Widget()->isVisible());
        EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"A", 1}, {"JONES002", 0}}));
        Form1->Widget()->close();
    });
    EXPECT_EQ(readsOfB, 2);
    EXPECT_TRUE(Application->Terminated());
}

namespace {

std::vector<Case> CasesForFourWithFiller() {
    std::vector<Case> cases = {{"P1", 1, "F"}, {"P2", 2, "F"}, {"P3", 3, "F"}, {"P4", 4, "F"}};
    for (int i = 0; i < 21; ++i)
        cases.push_back({"FILL", 10 + i, "F"});
    return cases; // 25: more than 20
}

const std::vector<Appointment> kFour = {{"P1", 0}, {"P2", std::nullopt}, {"P3", -1}, {"P4", 0}};

} // namespace

TEST_F(RepairRun, AppointmentLockedByAnotherUserStopsTheRunAtItsEdit) {
    Practice(kFour, CasesForFourWithFiller());
    OtherUser other;
    ASSERT_EQ(other.Lock(3), AE_SUCCESS);
    CreateProgram();
    RunProgram([&] {
        ClickOn(Form1->Button1); // returns once the failure box has been dismissed
        Application->ProcessMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith("tblOHAPP: ")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("locked by another user")) << boxes[0].toStdString();
        EXPECT_FALSE(Form1->Button1->Enabled());
        EXPECT_TRUE(Form1->Button2->Enabled());
        EXPECT_TRUE(Form1->Widget()->isVisible());
        EXPECT_FALSE(Application->Terminated());
        EXPECT_EQ(Form1->ProgressBar1->Position(), 20);
        EXPECT_EQ(Form1->tblOHAPP->State(), TDataSetState::dsBrowse);
        EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 1}, {"P2", 2}, {"P3", -1}, {"P4", 0}}));
        // The program holds no lock on it: once the other user lets go, a third one can lock it.
        other.Unlock(3);
        OtherUser third;
        EXPECT_EQ(third.Lock(3), AE_SUCCESS);
        third.Unlock(3);
        // Abort after the failure only greys; the window stays.
        ClickOn(Form1->Button2);
        Application->ProcessMessages();
        EXPECT_FALSE(Form1->Button2->Enabled());
        EXPECT_FALSE(Application->Terminated());
        EXPECT_EQ(boxes.size(), 1u);
        Form1->Widget()->close(); // the user's close ends the program
    });
    EXPECT_TRUE(Application->Terminated());
}

// A close asked during a run that then fails: the program ends once the failure's box is gone.
TEST_F(RepairRun, CloseDuringARunThatFailsEndsTheProgramAfterTheBox) {
    Practice(kFour, CasesForFourWithFiller());
    OtherUser other;
    ASSERT_EQ(other.Lock(3), AE_SUCCESS);
    CreateProgram();
    AfterPostOf("P1", [] { Form1->Widget()->close(); });
    RunProgram([] { ClickOn(Form1->Button1); }); // returns only when the program ends
    EXPECT_TRUE(Application->Terminated());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains("locked by another user")) << boxes[0].toStdString();
    EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 1}, {"P2", 2}, {"P3", -1}, {"P4", 0}}));
}

TEST_F(RepairRun, PostRefusedByTheDatabaseKeepsTheEditAndTheLockAndWritesNothing) {
    Practice(kFour, CasesForFourWithFiller());
    Sql(home.PracticeFolder() / "OHAPP.ADT",
        "CREATE TRIGGER refuse_third BEFORE UPDATE ON OHAPP WHEN old.rowid = 3"
        " BEGIN SELECT RAISE(ABORT, 'appointment 3 is closed for changes'); END;");
    OtherUser other;
    CreateProgram();
    RunProgram([&] {
        ClickOn(Form1->Button1);
        Application->ProcessMessages();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith("tblOHAPP: ")) << boxes[0].toStdString();
        EXPECT_TRUE(boxes[0].contains("appointment 3 is closed for changes")) << boxes[0].toStdString();
        EXPECT_EQ(Form1->tblOHAPP->State(), TDataSetState::dsEdit);
        EXPECT_EQ(other.Lock(3), AE_RECORD_LOCKED);
        EXPECT_FALSE(Form1->Button1->Enabled());
        EXPECT_TRUE(Form1->Widget()->isVisible());
        EXPECT_FALSE(Application->Terminated());
        EXPECT_EQ(Form1->ProgressBar1->Position(), 20);
        EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 1}, {"P2", 2}, {"P3", -1}, {"P4", 0}}));
        Form1->Widget()->close();
    });
    EXPECT_TRUE(Application->Terminated());
    application.reset(); // the program ends: the change left in edit mode is dropped
    Form1 = nullptr;
    EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 1}, {"P2", 2}, {"P3", -1}, {"P4", 0}}));
    EXPECT_EQ(other.Lock(3), AE_SUCCESS);
}

namespace {

std::vector<Case> ThreePatientsAndFiller() {
    std::vector<Case> cases = {{"P1", 1, "F"}, {"P2", 2, "F"}, {"P3", 3, "F"}};
    for (int i = 0; i < 50; ++i)
        cases.push_back({"FILL", 10 + i, "F"});
    return cases; // the bar does not start over in three passes
}

} // namespace

TEST_F(RepairRun, CloseDuringARunLetsTheRunGoOnToItsEnd) {
    Practice({{"P1", 0}, {"P2", 0}, {"P3", 0}}, ThreePatientsAndFiller());
    CreateProgram();
    AfterPostOf("P1", [] { Form1->Widget()->close(); });
    bool visibleAfterClose = false, terminatingAfterClose = false;
    AfterPostOf("P2", [&] {
        visibleAfterClose = Form1->Widget()->isVisible();
        terminatingAfterClose = Application->Terminated();
    });
    RunProgram([] { ClickOn(Form1->Button1); });
    EXPECT_TRUE(visibleAfterClose);
    EXPECT_TRUE(terminatingAfterClose); // the close was taken, and the run went on
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Form1->ProgressBar1->Position(), 30);
    EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 1}, {"P2", 2}, {"P3", 3}}));
}

namespace {

// A window message whose handling fails.
class TFailingReceiver : public QObject {
public:
    static inline const QEvent::Type Failing = static_cast<QEvent::Type>(QEvent::registerEventType());
    bool event(QEvent* e) override {
        if (e->type() == Failing)
            throw std::runtime_error("The paint failed");
        return QObject::event(e);
    }
};

} // namespace

TEST_F(RepairRun, FailureInAMessageHandledBetweenPassesIsShownAndTheRunGoesOn) {
    Practice({{"P1", 0}, {"P2", 0}, {"P3", 0}}, ThreePatientsAndFiller());
    CreateProgram();
    TFailingReceiver receiver;
    AfterPostOf(
        "P1", [&receiver] { QCoreApplication::postEvent(&receiver, new QEvent(TFailingReceiver::Failing)); });
    RunProgram([] { ClickOn(Form1->Button1); });
    EXPECT_EQ(boxes, (std::vector<QString>{"The paint failed."}));
    EXPECT_TRUE(Application->Terminated());
    EXPECT_EQ(Form1->ProgressBar1->Position(), 30);
    EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 1}, {"P2", 2}, {"P3", 3}}));
}

TEST_F(RepairRun, StartWithTheAppointmentTableClosedFailsAtOnce) {
    Practice({{"P1", 0}}, {{"P1", 1, "F"}});
    SetCurrentPractice("D:\\DATA\\MISSING");
    CreateProgram();
    RunProgram([&] {
        ASSERT_EQ(boxes.size(), 1u); // the opening's failure, before the window came up
        EXPECT_FALSE(Form1->tblOHAPP->Active());
        ClickOn(Form1->Button1);
        Application->ProcessMessages();
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[1], "tblOHAPP: Cannot perform this operation on a closed dataset.");
        EXPECT_FALSE(Form1->Button1->Enabled());
        EXPECT_TRUE(Form1->Button2->Enabled());
        EXPECT_TRUE(Form1->Widget()->isVisible());
        EXPECT_FALSE(Application->Terminated());
        EXPECT_EQ(Form1->ProgressBar1->Max(), 100);
        Form1->Widget()->close();
    });
    EXPECT_EQ(StoredNow(), (std::vector<Stored>{{"P1", 0}}));
}
