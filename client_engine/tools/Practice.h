#pragma once
// The practice's tables as this system creates them: "OHAPP.ADT" (appointments) and
// "MWCAS" (cases, file "MWCAS.ADT"), optionally with a data dictionary "mwddf.add".
// Used by the practice tool, the engine's benchmark and the tests.

#include "Storage.h"

#include <filesystem>
#include <string>
#include <vector>

namespace engine {

inline constexpr const char* kAppointmentFile = "OHAPP.ADT";
inline constexpr const char* kCaseFile = "MWCAS.ADT";
inline constexpr const char* kDictionaryFile = "mwddf.add";

std::vector<FieldDef>
AppointmentFields();                  // "Chart Number", "Case Number", "Date", "Start Time", "Length", "Note"
std::vector<FieldDef> CaseFields();   // "Case Number", "Chart Number", "Cash Case", "Description"
std::vector<IndexSpec> CaseIndexes(); // "Case Number"; then "Chart Number" over "Chart Number;Case Number"

struct PracticeUser {
    std::string name;
    std::string password;
    bool mayChange = true; // the right to change both tables
};

// Creates the folder when missing and the two empty tables in it (which must not exist
// yet); with `dictionary`, also "mwddf.add" naming them "OHAPP" and "MWCAS", with its users.
void CreatePractice(const std::filesystem::path& folder, bool dictionary,
                    const std::vector<PracticeUser>& users);

} // namespace engine
