/*
 * Defines the fields and indexes of the two practice tables and creates a new practice folder from
 * them. CreatePractice checks the folder and the file names first, then writes the table files,
 * and last the optional dictionary that refers to them. The demo fill inserts by position, so the
 * order of the fields here must match its parameters.
 */
#include "Practice.h"

#include "Dictionary.h"
#include "Error.h"

namespace engine {

std::vector<FieldDef> AppointmentFields() {
    return {
        {"Chart Number", {FieldKind::Character, 8, 0}},
        {"Case Number", {FieldKind::Integer, 4, 0}},
        {"Date", {FieldKind::Date, 10, 0}},
        {"Start Time", {FieldKind::Time, 8, 0}},
        {"Length", {FieldKind::ShortInt, 2, 0}},
        {"Note", {FieldKind::Character, 60, 0}},
    };
}

std::vector<FieldDef> CaseFields() {
    return {
        {"Case Number", {FieldKind::Integer, 4, 0}},
        {"Chart Number", {FieldKind::Character, 8, 0}},
        {"Cash Case", {FieldKind::Logical, 1, 0}},
        {"Description", {FieldKind::Character, 30, 0}},
    };
}

std::vector<IndexSpec> CaseIndexes() {
    return {{"Case Number", {"Case Number"}, false},
            {"Chart Number", {"Chart Number", "Case Number"}, false}};
}

void CreatePractice(const std::filesystem::path& folder, bool dictionary,
                    const std::vector<PracticeUser>& users) {
    // The error code only feeds the message; whether the folder is there afterwards decides, so an
    // existing one is accepted.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder))
        Fail(AE_PATH_NOT_FOUND,
             "The folder " + folder.string() + " cannot be created: " + ec.message() + ".");
    // All names are checked before the first file is made, so a clash leaves nothing half created.
    // Without a dictionary the null entry is skipped.
    for (const char* file : {kAppointmentFile, kCaseFile, dictionary ? kDictionaryFile : nullptr})
        if (file && std::filesystem::exists(folder / file))
            Fail(AE_INVALID_ARGUMENT, "The folder " + folder.string() + " already holds " + file + ".");
    CreateTableFile(folder / kAppointmentFile, "OHAPP", AppointmentFields(), {});
    CreateTableFile(folder / kCaseFile, "MWCAS", CaseFields(), CaseIndexes());
    if (dictionary) {
        std::vector<DictionaryUser> dictionaryUsers;
        for (const PracticeUser& user : users) {
            DictionaryUser entry{user.name, user.password, {}};
            // A user without this right keeps an empty list of changeable tables.
            if (user.mayChange)
                entry.changeableTables = {"OHAPP", "MWCAS"};
            dictionaryUsers.push_back(std::move(entry));
        }
        CreateDictionary(folder / kDictionaryFile,
                         {{"OHAPP", kAppointmentFile, ""}, {"MWCAS", kCaseFile, ""}}, dictionaryUsers);
    }
}

} // namespace engine
