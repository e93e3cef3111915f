#pragma once
// The demo practices the benchmark runs on, their copies, and the checks of what a variant
// left in them.

#include "Bench.h"

#include <cstdint>
#include <string>

namespace bench {

struct Practice {
    fs::path original;
    long appointments = 0;
    long patients = 0;
    std::int64_t cases = 0;
    std::int64_t needingCase = 0;
};

// The count of the appointments that need a case.
std::string NeedingCaseSql();
// The demo practice of `appointments` appointments of appointments / 10 patients, made
// once by the practice tool.
Practice MakePractice(const fs::path& work, long appointments, long seed);
// A fresh copy of the practice's two tables in `folder`.
void CopyPractice(const Practice& p, const fs::path& folder);
// "Current Practice" in the per-user registry of this process's XDG_CONFIG_HOME.
void SetCurrentPractice(const fs::path& folder);
// How many appointments differ in "Case Number" between the two folders' tables (and
// whether they hold the same records).
std::int64_t Differences(const fs::path& a, const fs::path& b);

} // namespace bench
