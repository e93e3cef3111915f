#pragma once
// The driver's child processes: each variant, the practice tool and dorvina-reg run in one of
// their own, so that each peak resident memory is that child's alone.

#include "Bench.h"

#include <map>
#include <string>
#include <vector>

namespace bench {

struct ChildResult {
    int status = 0;
    std::string out, err;
    long maxrssKb = 0;
    std::map<std::string, double> values; // "key value" lines of its output
};

// The folder of this executable, where the benchmark's other executables are.
fs::path SelfDir();
// Runs `argv` with `env` added to the environment; its output is collected, its peak
// resident memory taken from wait4.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
// Throws Failure, naming the child as `what`, unless it exited with status 0.
void CheckChild(const ChildResult& r, const std::string& what);

} // namespace bench
