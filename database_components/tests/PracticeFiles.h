#pragma once
// Practice data for the tests: a temporary home with a drive table that maps D: to a
// temporary folder, and table files and data dictionaries written in the engine's
// storage format (SQLite files; see client_engine) with plain SQL.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_practice {

class TempHome {
public:
    TempHome();  // sets HOME and XDG_CONFIG_HOME; maps D: to Root()/"D"
    ~TempHome(); // removes everything
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    // D:\DATA\PRACTICE\ on the host.
    std::filesystem::path PracticeFolder() const { return root_ / "D" / "DATA" / "PRACTICE"; }

private:
    std::filesystem::path root_;
};

// Runs `sql` on the SQLite file `file`, creating it when missing. Fails the test on error.
void Sql(const std::filesystem::path& file, const std::string& sql);

struct Appointment {
    std::optional<std::string> chart;
    std::optional<long long> caseNumber;
};
struct Case {
    std::string chart;
    std::optional<long long> caseNumber;
    std::optional<std::string> cash; // the stored logical: "T", "F", "Y"...; nullopt is null
};

// OHAPP.ADT with "Chart Number" CHAR(8) and "Case Number" INTEGER, records in this order.
void WriteAppointments(const std::filesystem::path& folder, const std::vector<Appointment>& rows);
// MWCAS.ADT with "Chart Number" CHAR(8), "Case Number" INTEGER, "Cash Case" LOGICAL and the
// index CHART_CASE over the first two.
void WriteCases(const std::filesystem::path& folder, const std::vector<Case>& rows);
// mwddf.add naming OHAPP.ADT and MWCAS with the given default indexes, and one user who
// may change both.
void WriteDictionary(const std::filesystem::path& file, const std::string& user, const std::string& password,
                     const std::string& casesDefaultIndex = "", bool holdsAppointments = true);

std::string Quoted(const std::string& text); // an SQL string literal
std::string Value(const std::optional<std::string>& text);
std::string Value(const std::optional<long long>& number);

} // namespace testing_practice
