#pragma once
// What the parts of dorvina-bench share: its failure, its options and its three modes.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

namespace bench {

namespace fs = std::filesystem;

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Options {
    std::vector<long> sizes{10000, 100000, 1000000};
    int repeat = 3;
    long seed = 7;
    long startupAppointments = 100000;
    long hiveKeys = 100000;
    std::optional<fs::path> work;
};

// The modes: each prints its figures and its targets, and gives the exit status.
int Repair(const fs::path& work, const Options& options); // Repair.cpp
#ifdef DORVINA_BENCH_X11
int Startup(const fs::path& work, const Options& options); // Startup.cpp
#endif
int LargeHive(const fs::path& work, const Options& options); // LargeHive.cpp

} // namespace bench
