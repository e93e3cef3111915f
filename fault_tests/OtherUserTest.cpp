// Another user at work while the program repairs: a lock held on the appointment under repair
// stops the run with the database's text; edits and locks made during runs are never lost and
// never get a number chosen for another patient's chart.

#include "AdsClient.h"
#include "FaultSupport.h"

#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/wait.h>

using namespace fault;

namespace {

std::optional<long long> Number(const std::optional<std::string>& text) {
    return text ? std::optional(std::stoll(*text)) : std::nullopt;
}

// The appointments that the rule changes, in record order.
std::vector<long long> ToRepair(const std::map<long long, Db::Row>& appointments,
                                const std::map<long long, std::optional<long long>>& rule) {
    std::vector<long long> records;
    for (const auto& [record, row] : appointments)
        if (Number(row[1]) != rule.at(record))
            records.push_back(record);
    return records;
}

// The text the client library gives another holder of the practice for `record` of OHAPP.ADT
// while the other user holds it locked.
std::string LockedText(const fs::path& practice, long long record) {
    ADSHANDLE connection = 0, table = 0;
    EXPECT_EQ(AdsConnect60(practice.c_str(), 0, "", "", 0, &connection), AE_SUCCESS);
    EXPECT_EQ(AdsOpenTable(connection, (practice / "OHAPP.ADT").c_str(), nullptr, ADS_ADT, ADS_ANSI,
                           ADS_PROPRIETARY_LOCKING, ADS_CHECKRIGHTS, ADS_SHARED, &table),
              AE_SUCCESS);
    EXPECT_EQ(AdsLockRecord(table, static_cast<UNSIGNED32>(record)), AE_RECORD_LOCKED);
    UNSIGNED32 code = 0;
    char text[1024];
    UNSIGNED16 length = sizeof text;
    AdsGetLastError(&code, text, &length);
    AdsDisconnect(connection);
    return std::string(text, length);
}

// A failure box's text for a message: a "." is added after a last character that sorts after ".".
std::string Boxed(std::string message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        message += '.';
    return message;
}

} // namespace

TEST(OtherUsers, ALockHeldOnTheAppointmentUnderRepairStopsTheRunWithTheDatabasesText) {
    World world;
    Practice({"demo", world.Practice().string(), "--appointments", "3000", "--seed", "11"});
    world.SetCurrentPractice(world.Practice());
    const auto before = Appointments(world.Practice());
    const auto rule = RuleValues(world.Practice());
    const auto toRepair = ToRepair(before, rule);
    ASSERT_GT(toRepair.size(), 10u);
    const long long held = toRepair[4];

    Child holder(OTHER_USER, {"lock", world.Practice().string(), "OHAPP.ADT", std::to_string(held)},
                 world.Environment());
    ASSERT_EQ(holder.ReadLine(), "locked");
    const std::string locked = LockedText(world.Practice(), held);
    ASSERT_NE(locked.find(std::to_string(held)), std::string::npos) << locked;

    const RunResult run = RunDorvina(world, true);
    ASSERT_EQ(run.boxes, std::vector<std::string>{Boxed("tblOHAPP: " + locked)});
    EXPECT_TRUE(run.ended);
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;

    // The four before it are repaired; it and all after it are as they were.
    const auto after = Appointments(world.Practice());
    for (const auto& [record, row] : after) {
        const bool repaired = record < held && rule.at(record) != Number(before.at(record)[1]);
        EXPECT_EQ(Number(row[1]), repaired ? rule.at(record) : Number(before.at(record)[1]))
            << "appointment " << record;
        EXPECT_EQ(row[0], before.at(record)[0]) << "appointment " << record;
    }
    holder.CloseInput();
    EXPECT_EQ(holder.Wait(), 0);
    std::string refused;
    EXPECT_TRUE(AllRecordsLockable(world.Practice(), {"OHAPP.ADT", "MWCAS.ADT"}, refused)) << refused;
}

TEST(OtherUsers, EditsAndLocksDuringRunsAreKeptAndNoAppointmentGetsANumberOfAnotherChart) {
    World world;
    Practice({"demo", world.Practice().string(), "--appointments", "20000", "--seed", "5"});
    world.SetCurrentPractice(world.Practice());
    const auto before = Appointments(world.Practice());
    ASSERT_GT(ToRepair(before, RuleValues(world.Practice())).size(), 1000u);
    // The database's text for a record that another user holds: that of record 1, to be told
    // apart from the number of the record that a run meets locked.
    std::string lockedOne;
    {
        Child holder(OTHER_USER, {"lock", world.Practice().string(), "OHAPP.ADT", "1"}, world.Environment());
        ASSERT_EQ(holder.ReadLine(), "locked");
        lockedOne = Boxed("tblOHAPP: " + LockedText(world.Practice(), 1));
    }
    const std::string recordOne = "record 1 ";
    ASSERT_NE(lockedOne.find(recordOne), std::string::npos) << lockedOne;

    // The other user's last word on each field: appointment -> chart, case, note; case -> cash.
    std::map<long long, std::string> charts, notes, cash;
    std::map<long long, long long> numbers;
    int edits = 0, stoppedByLocks = 0, runs = 0;
    {
        Child other(OTHER_USER, {"edit", world.Practice().string(), "77"}, world.Environment());
        ASSERT_EQ(other.ReadLine(), "ready");
        // Runs while the other user works: each may stop at a lock the other user holds.
        for (; runs < 10; ++runs) {
            const RunResult run = RunDorvina(world, true);
            ASSERT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
            if (run.boxes.empty())
                break;
            ASSERT_EQ(run.boxes.size(), 1u) << run.boxes[1];
            // Only ever the database's text for a record the other user holds.
            const std::string& box = run.boxes[0];
            const auto at = lockedOne.find(recordOne);
            const auto end = box.find(' ', at + 7);
            ASSERT_NE(end, std::string::npos) << box;
            std::string expected = lockedOne;
            expected.replace(at, recordOne.size(), box.substr(at, end + 1 - at));
            ASSERT_EQ(box, expected);
            ++stoppedByLocks;
        }
        other.CloseInput();
        while (const auto line = other.ReadLine()) {
            std::istringstream words(*line);
            std::string kind;
            long long record = 0;
            words >> kind >> record;
            std::string value;
            std::getline(words >> std::ws, value);
            ++edits;
            if (kind == "chart")
                charts[record] = value;
            else if (kind == "case")
                numbers[record] = std::stoll(value);
            else if (kind == "note")
                notes[record] = value;
            else if (kind == "cash")
                cash[record] = value;
            else
                ADD_FAILURE() << *line;
        }
        ASSERT_EQ(other.Wait(), 0);
    }
    ASSERT_GT(edits, 50);
    // And a run alone completes the repair.
    const RunResult last = RunDorvina(world, true);
    EXPECT_TRUE(last.boxes.empty()) << last.boxes.front();
    std::printf("%d edits by the other user, %d runs stopped by its locks\n", edits, stoppedByLocks);

    const auto after = Appointments(world.Practice());
    const auto ruleNow = RuleValues(world.Practice());
    Db db(world.Practice() / "MWCAS.ADT", Db::Mode::ReadOnly);
    std::map<long long, std::string> chartOfCase;
    std::map<long long, std::string> cashNow;
    for (const auto& row :
         db.Rows("SELECT rowid, \"Case Number\", \"Chart Number\", \"Cash Case\" FROM MWCAS")) {
        chartOfCase[std::stoll(*row[1])] = row[2].value_or("");
        cashNow[std::stoll(*row[0])] = row[3].value_or("null");
    }
    for (const auto& [record, row] : after) {
        SCOPED_TRACE("appointment " + std::to_string(record));
        const auto& old = before.at(record);
        // Charts and notes: the other user's last, else as they were. The run writes neither.
        EXPECT_EQ(row[0].value_or(""), charts.count(record) ? charts[record] : old[0].value_or(""));
        EXPECT_EQ(row[5].value_or(""), notes.count(record) ? notes[record] : old[5].value_or(""));
        const std::optional<long long> number = Number(row[1]);
        if (numbers.count(record)) {
            EXPECT_EQ(number, numbers[record]); // the other user's number is never overwritten
        } else if (number != Number(old[1])) {
            // A number the run wrote: a case of the chart that the appointment names.
            ASSERT_TRUE(number);
            ASSERT_TRUE(chartOfCase.count(*number)) << *number << " is no case";
            EXPECT_EQ(chartOfCase[*number], row[0].value_or("")) << "case " << *number;
        }
        // Nothing is left to repair: an appointment that still needs a case names a chart without
        // one. (A number written earlier may have stopped being the rule's since, when the other
        // user changed a "Cash Case" afterwards; that is the other user's change, not a fault.)
        const bool needsCase = !row[0].value_or("").empty() &&
                               row[0]->find_first_not_of(' ') != std::string::npos && number.value_or(0) < 1;
        if (needsCase) {
            EXPECT_EQ(ruleNow.at(record), number) << "left unrepaired";
        }
    }
    for (const auto& [record, value] : cash)
        EXPECT_EQ(cashNow[record], value) << "case record " << record;
    for (const char* file : {"OHAPP.ADT", "MWCAS.ADT"})
        EXPECT_EQ(IntegrityCheck(world.Practice() / file), "ok") << file;
    std::string refused;
    EXPECT_TRUE(AllRecordsLockable(world.Practice(), {"OHAPP.ADT", "MWCAS.ADT"}, refused)) << refused;
}

namespace {

// The appointments by their "Note", which the test has made unique: record numbers move.
std::map<std::string, Db::Row> ByNote(const std::map<long long, Db::Row>& appointments) {
    std::map<std::string, Db::Row> rows;
    for (const auto& [record, row] : appointments)
        rows[row[5].value_or("")] = row;
    return rows;
}

// The database's text for a post or an edit that met a change by a program without locks: the
// record changed under the post, or gone.
bool IsTextOfAChangeWithoutLocks(const std::string& box, const std::string& file) {
    for (const auto& [code, end] : {std::pair{"6024", " was changed by another program since it was read."},
                                    std::pair{"6023", " no longer exists."}}) {
        const std::string lead = std::string("tblOHAPP: Error ") + code + ": The record ";
        if (box.rfind(lead, 0) != 0)
            continue;
        const std::size_t digits = box.find_first_not_of("0123456789", lead.size());
        return digits > lead.size() && box.substr(digits) == " of the table file " + file + end;
    }
    return false;
}

} // namespace

// A program that takes no record locks changes the appointments while runs go on: it trades the
// record numbers of the appointment under repair and another one, deletes one and vacuums the
// table (which renumbers the rest), and changes the chart of appointments that need a case, each
// in a write transaction that a post may have to wait for. No appointment ever gets a number
// chosen for another one; a run that meets such a change stops with the database's text, and a
// run alone afterwards completes the repair.
TEST(OtherUsers, AProgramWithoutLocksRenumberingDuringRunsNeverGetsAnAppointmentAnotherOnesCase) {
    World world;
    Practice({"demo", world.Practice().string(), "--appointments", "20000", "--seed", "9"});
    world.SetCurrentPractice(world.Practice());
    Db(world.Practice() / "OHAPP.ADT").Exec("UPDATE OHAPP SET \"Note\" = 'n' || rowid");
    const auto before = ByNote(Appointments(world.Practice()));
    const std::string file = (world.Practice() / "OHAPP.ADT").string();

    std::map<std::string, std::string> charts; // the other program's last chart for an appointment
    std::set<std::string> deleted;
    int swaps = 0, stopped = 0;
    {
        Child other(OTHER_USER, {"renumber", world.Practice().string(), "3"}, world.Environment());
        ASSERT_EQ(other.ReadLine(), "ready");
        for (int runs = 0; runs < 8; ++runs) {
            const RunResult run = RunDorvina(world, true);
            ASSERT_TRUE(run.ended && WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status;
            if (run.boxes.empty())
                continue;
            ASSERT_EQ(run.boxes.size(), 1u) << run.boxes[1];
            EXPECT_TRUE(IsTextOfAChangeWithoutLocks(run.boxes[0], file)) << run.boxes[0];
            ++stopped;
        }
        other.CloseInput();
        while (const auto line = other.ReadLine()) {
            std::istringstream words(*line);
            std::string kind, note, value;
            words >> kind >> note >> value;
            if (kind == "swap")
                ++swaps;
            else if (kind == "chart")
                charts[note] = value;
            else if (kind == "vacuum")
                deleted.insert(note);
            else
                ADD_FAILURE() << *line;
        }
        ASSERT_EQ(other.Wait(), 0);
    }
    ASSERT_GT(swaps, 10);
    ASSERT_GT(deleted.size(), 0u);
    const RunResult last = RunDorvina(world, true);
    EXPECT_TRUE(last.boxes.empty()) << last.boxes.front();
    std::printf("%d renumberings, %zu charts changed and %zu vacuums by the other program; %d runs stopped\n",
                swaps, charts.size(), deleted.size(), stopped);

    std::map<long long, std::string> chartOfCase;
    {
        Db db(world.Practice() / "MWCAS.ADT", Db::Mode::ReadOnly);
        for (const auto& row : db.Rows("SELECT \"Case Number\", \"Chart Number\" FROM MWCAS"))
            chartOfCase[std::stoll(*row[0])] = row[1].value_or("");
    }
    const auto now = Appointments(world.Practice());
    const auto ruleNow = RuleValues(world.Practice());
    const auto after = ByNote(now);
    EXPECT_EQ(after.size(), now.size()); // the notes stayed unique
    EXPECT_EQ(after.size() + deleted.size(), before.size());
    std::map<std::string, long long> recordOf;
    for (const auto& [record, row] : now)
        recordOf[row[5].value_or("")] = record;
    for (const auto& [note, row] : after) {
        SCOPED_TRACE("appointment " + note);
        ASSERT_TRUE(before.count(note)) << "a new appointment";
        ASSERT_FALSE(deleted.count(note)) << "a deleted appointment";
        const Db::Row& old = before.at(note);
        for (std::size_t field = 2; field < row.size(); ++field)
            EXPECT_EQ(row[field], old[field]) << "field " << field;
        const std::string chart = row[0].value_or("");
        EXPECT_EQ(chart, charts.count(note) ? charts[note] : old[0].value_or(""));
        const std::optional<long long> number = Number(row[1]);
        if (number != Number(old[1])) {
            // A number the run wrote: a case of the chart that the appointment names.
            ASSERT_TRUE(number);
            ASSERT_TRUE(chartOfCase.count(*number)) << *number << " is no case";
            EXPECT_EQ(chartOfCase[*number], chart) << "case " << *number;
        }
        const bool needsCase = chart.find_first_not_of(' ') != std::string::npos && number.value_or(0) < 1;
        if (needsCase) {
            EXPECT_EQ(ruleNow.at(recordOf[note]), number) << "left unrepaired";
        }
    }
    for (const char* table : {"OHAPP.ADT", "MWCAS.ADT"})
        EXPECT_EQ(IntegrityCheck(world.Practice() / table), "ok") << table;
    std::string refused;
    EXPECT_TRUE(AllRecordsLockable(world.Practice(), {"OHAPP.ADT", "MWCAS.ADT"}, refused)) << refused;
}
