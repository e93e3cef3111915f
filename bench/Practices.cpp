/*
 * Makes the demo practice of a given size with the practice tool, run as a child process, and
 * counts the work a repair finds in it. Runs then work on fresh copies of its two tables, so the
 * original stays unrepaired and serves later rounds and later benchmark runs. Two copies are
 * compared through one SQLite connection that has the second file attached.
 */
#include "Practices.h"

#include "BareSqlite.h"
#include "Children.h"
#include "Hive.h"
#include "Registry.h"

#include <algorithm>

namespace bench {

// A null case number counts as 0 and so needs a case, while a blank or null chart number keeps the
// appointment out of the count.
std::string NeedingCaseSql() {
    return "SELECT count(*) FROM OHAPP WHERE coalesce(\"Case Number\", 0) < 1 AND rtrim(\"Chart Number\", ' "
           "') <> ''";
}

Practice MakePractice(const fs::path& work, long appointments, long seed) {
    Practice p;
    p.appointments = appointments;
    p.patients = std::max(1L, appointments / 10);
    p.original = work / ("practice-" + std::to_string(appointments)) / "original";
    // The appointment table's presence marks a finished practice: its folder is named by size
    // alone, so a changed seed has no effect until that folder is removed.
    if (!fs::exists(p.original / "OHAPP.ADT")) {
        fs::create_directories(p.original.parent_path());
        const ChildResult made = RunChild({DORVINA_PRACTICE_TOOL, "demo", p.original.string(),
                                           "--appointments", std::to_string(appointments), "--patients",
                                           std::to_string(p.patients), "--seed", std::to_string(seed)});
        CheckChild(made, "dorvina-practice demo");
    }
    Db ohapp(p.original / "OHAPP.ADT", false);
    p.needingCase = ohapp.Integer(NeedingCaseSql());
    Db mwcas(p.original / "MWCAS.ADT", false);
    p.cases = mwcas.Integer("SELECT count(*) FROM MWCAS");
    return p;
}

// A fresh copy of the practice's two tables in `folder`.
void CopyPractice(const Practice& p, const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (const char* file : {"OHAPP.ADT", "MWCAS.ADT"})
        fs::copy_file(p.original / file, folder / file);
}

// "Current Practice" in the per-user registry of this process's XDG_CONFIG_HOME.
void SetCurrentPractice(const fs::path& folder) {
    registry::UpdateHive(registry::HivePath(), [&](registry::Hive& hive) {
        registry::Key& medisoft = hive.Create({"Software", "Medisoft"});
        medisoft.SetValue({"Current Practice", REG_SZ, registry::TextData(folder.string())});
        return true;
    });
}

// How many appointments differ in "Case Number" between the two folders' tables (and
// whether they hold the same records).
std::int64_t Differences(const fs::path& a, const fs::path& b) {
    Db db(a / "OHAPP.ADT", false);
    Attach(db, b / "OHAPP.ADT", "other");
    const std::int64_t rowsA = db.Integer("SELECT count(*) FROM main.OHAPP");
    const std::int64_t rowsB = db.Integer("SELECT count(*) FROM other.OHAPP");
    const std::int64_t differing = db.Integer(
        "SELECT count(*) FROM main.OHAPP AS x JOIN other.OHAPP AS y ON x.rowid = y.rowid "
        "WHERE x.\"Case Number\" IS NOT y.\"Case Number\" OR x.\"Chart Number\" IS NOT y.\"Chart Number\"");
    const std::int64_t matched =
        db.Integer("SELECT count(*) FROM main.OHAPP AS x JOIN other.OHAPP AS y ON x.rowid = y.rowid");
    // With 100 records in a, 99 in b, 99 matched and 2 of those differing, the result is 2 + 1 + 0
    // = 3.
    return differing + (rowsA - matched) + (rowsB - matched);
}

} // namespace bench
