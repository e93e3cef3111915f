#pragma once
// The peers of Dorvina's repair run, on the two tables of a practice folder: the floor of its
// design (a bare SQLite loop doing the same work per appointment) and one set-based UPDATE.
// Each runs in a child process of the driver: "dorvina-bench --floor FOLDER", "--set-based".

#include "Bench.h"

namespace bench {

struct Timing {
    double seconds = 0;
    double cpu = 0; // this process's CPU time, user and system
};

Timing RunFloor(const fs::path& folder);
Timing RunSetBased(const fs::path& folder);

} // namespace bench
