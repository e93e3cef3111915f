#pragma once
// What the tests of the repair run share: the real program's window (Form1 from its stored
// description) over a practice folder in a temporary home, "Current Practice" set in the real
// registry store there, a watch on the appointment filter that tells where the run stands,
// a recorder of failure boxes, a second user of the practice through the client library,
// and the stored appointments read back with SQLite.

#include "PracticeFiles.h"
#include "TempProfile.h"
#include "Unit1.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace repair_testing {

using test_support::Appointment;
using test_support::Case;

// The practice path of the temporary practice folder (the drive D: maps into the home).
inline const char* const kPracticeFolder = "D:\\DATA\\PRACTICE";

// A stored appointment as another program sees it.
struct Stored {
    std::optional<std::string> chart;
    std::optional<long long> caseNumber;
    bool operator==(const Stored&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Stored& stored);
std::vector<Stored> StoredAppointments(const std::filesystem::path& folder);
std::vector<Stored> AsStored(const std::vector<Appointment>& rows);

// Runs one SQL query on OHAPP.ADT (with MWCAS.ADT attached as "c") and gives its rows, each
// column as text ("NULL" for a null).
std::vector<std::vector<std::string>> Query(const std::filesystem::path& folder, const std::string& sql);

// A second user of the practice: its own connection and handle of the appointment table.
class OtherUser {
public:
    OtherUser();
    ~OtherUser();
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;

    // The client library's result of locking / unlocking the appointment `record` (1-based).
    std::uint32_t Lock(std::uint32_t record);
    void Unlock(std::uint32_t record);
    // Locks, changes and writes the appointment `record`, then unlocks it.
    void SetChart(std::uint32_t record, const std::string& chart);
    void SetCaseNumber(std::uint32_t record, std::int32_t number);

private:
    std::uint64_t connection_ = 0;
    std::uint64_t table_ = 0;
};

class RepairTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets HKEY_CURRENT_USER\Software\Medisoft "Current Practice" in the per-user hive file.
    void SetCurrentPractice(const std::string& folder) const { home.SetCurrentPractice(folder); }
    // Writes the practice's two tables.
    void Practice(const std::vector<Appointment>& appointments, const std::vector<Case>& cases);
    // Creates the application and Form1 as the program body does, and watches the filter.
    void CreateProgram();
    // Runs the message loop as the program does; `whenShown` runs from it once the window is up
    // (a test clicks Start there). A loop that does not end within a generous limit fails.
    void RunProgram(std::function<void()> whenShown);
    // Creates the program, shows it, clicks Start and runs until the program ends; afterwards
    // the window must have closed by itself.
    void RunToTheEnd();

    // Called for every record the appointment filter is asked about while a run goes on
    // (Start disabled), with the record's chart and case number as the program reads them.
    std::function<void(const std::string& chart, std::int32_t caseNumber)> onFilter;
    // Runs `f` in the run's message handling after the pass that posted the appointment of
    // `chart` (seen by the filter with a valid case number for the first time).
    void AfterPostOf(const std::string& chart, std::function<void()> f);

    std::vector<Stored> StoredNow() const { return StoredAppointments(home.PracticeFolder()); }

    test_support::TempHome home;
    std::unique_ptr<TApplication> application;
    std::vector<QString> boxes; // the texts of the failure boxes shown, each dismissed with OK
};

// A mouse click through the window system on the control's centre.
void ClickOn(const TControl* control);

} // namespace repair_testing
