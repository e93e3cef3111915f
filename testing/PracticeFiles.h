#pragma once
// Practice files for the tests, written in the documented storage format (SQLite files; see
// client_engine/FORMATS.md) with plain SQL, independently of the engine's own schema code: the
// appointment and case tables and the data dictionary.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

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

// The SQL literal of a value, NULL for none.
std::string Value(const std::optional<std::string>& text);
std::string Value(const std::optional<long long>& number);

} // namespace test_support
