// The hive mode: the start-up's registry lookup and the operations of dorvina-reg on a hive
// of many keys, as a whole user hive exported elsewhere and brought in.

#include "Bench.h"
#include "Children.h"
#include "Hive.h"
#include "Practices.h"
#include "Registry.h"
#include "Report.h"
#include "Timing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {
namespace {

// `keys` keys under HKEY_CURRENT_USER\Software\Imported, one value each, then the current
// practice, in the hive file.
std::uintmax_t WriteLargeHive(long keys, const fs::path& practice) {
    std::string text = "Windows Registry Editor Version 5.00\n";
    char line[128];
    for (long i = 0; i < keys; ++i) {
        std::snprintf(line, sizeof line,
                      "\n[HKEY_CURRENT_USER\\Software\\Imported\\Key %ld]\n\"Value\"=dword:%08lx\n", i,
                      static_cast<unsigned long>(i));
        text += line;
    }
    const fs::path file = registry::HivePath();
    registry::WriteFileAtomically(file, text);
    SetCurrentPractice(practice);
    return fs::file_size(file);
}

struct Measured {
    double seconds = 0; // median
    long maxrssKb = 0;  // the largest of the runs
};

// `argv` run `repeat` times; the time of each is the driver's, from the fork to the child's end.
Measured RunTimes(const std::vector<std::string>& argv, int repeat, const std::string& what,
                  const std::vector<std::string>& env = {}, const char* reported = nullptr) {
    std::vector<double> times;
    Measured m;
    for (int i = 0; i < repeat; ++i) {
        const Clock::time_point start = Clock::now();
        const ChildResult r = RunChild(argv, env);
        const double seconds = Seconds(start, Clock::now());
        CheckChild(r, what);
        times.push_back(reported ? r.values.at(reported) : seconds);
        m.maxrssKb = std::max(m.maxrssKb, r.maxrssKb);
    }
    m.seconds = Median(times);
    return m;
}

// The show handler's work alone (registry lookup, connection, both tables), as its child times it.
Measured TimeOpening(int repeat) {
    return RunTimes({(SelfDir() / "dorvina-bench-form").string(), "open"}, repeat,
                    "the opening of the practice data", {"QT_QPA_PLATFORM=offscreen"}, "open");
}

struct RegOperation {
    const char* name;
    std::vector<std::string> args; // after dorvina-reg; "{export}" is the export file
};

} // namespace

int LargeHive(const fs::path& work, const Options& options) {
    const Practice practice = MakePractice(work, 1000, options.seed);
    const fs::path folder = work / "practice-1000" / "hive";
    CopyPractice(practice, folder);
    const fs::path exported = work / "export.reg";

    fs::remove(registry::HivePath());
    SetCurrentPractice(folder);
    const Measured small = TimeOpening(options.repeat);

    const std::vector<RegOperation> operations = {
        {"query /v", {"query", "HKCU\\Software\\Medisoft", "/v", "Current Practice"}},
        {"query /s", {"query", "HKCU\\Software\\Imported", "/s"}},
        {"add", {"add", "HKCU\\Software\\Imported\\Key 0", "/v", "Added", "/d", "x", "/f"}},
        {"export", {"export", "HKCU\\Software", "{export}", "/y"}},
        {"import", {"import", "{export}"}},
        {"delete /va", {"delete", "HKCU\\Software\\Imported\\Key 1", "/va", "/f"}},
    };
    const long sizes[2] = {options.hiveKeys, 2 * options.hiveKeys};
    std::uintmax_t bytes[2] = {};
    Measured opening[2];
    std::vector<double> times[2];
    for (int s = 0; s < 2; ++s) {
        bytes[s] = WriteLargeHive(sizes[s], folder);
        opening[s] = TimeOpening(options.repeat);
        for (const RegOperation& op : operations) {
            std::vector<std::string> argv = {DORVINA_REG};
            for (const std::string& a : op.args)
                argv.push_back(a == "{export}" ? exported.string() : a);
            times[s].push_back(RunTimes(argv, options.repeat, std::string("dorvina-reg ") + op.name).seconds);
        }
    }

    std::printf(
        "Large hive: keys under HKEY_CURRENT_USER\\Software\\Imported with one value each; medians of %d "
        "runs, peak RSS is the child's ru_maxrss (wait4).\n",
        options.repeat);
    std::printf(
        "  Dorvina's opening of the practice data (show handler: registry, connection, both tables):\n");
    std::printf("    %-24s %9.1f ms  peak RSS %6.1f MB\n", "\"Current Practice\" only", small.seconds * 1000,
                small.maxrssKb / 1024.0);
    for (int s = 0; s < 2; ++s)
        std::printf("    %7ld keys (%5.1f MB) %9.1f ms  peak RSS %6.1f MB\n", sizes[s], bytes[s] / 1048576.0,
                    opening[s].seconds * 1000, opening[s].maxrssKb / 1024.0);
    std::printf("  dorvina-reg (the whole process)   %7ld keys   %7ld keys   ratio\n", sizes[0], sizes[1]);
    double worst = 0;
    for (std::size_t i = 0; i < operations.size(); ++i) {
        const double ratio = times[1][i] / times[0][i];
        worst = std::max(worst, ratio);
        std::printf("    %-30s %9.1f ms   %9.1f ms   %5.2fx\n", operations[i].name, times[0][i] * 1000,
                    times[1][i] * 1000, ratio);
    }
    std::printf("\nTargets:\n");
    const double cost = opening[0].seconds - small.seconds;
    Verdict(cost < 0.5, Format("a %.0f-key hive costs the start-up %.3f s more than a small one (< 0.5 s)",
                               static_cast<double>(sizes[0]), cost));
    // Linear is 2x give or take the caches; an operation quadratic in the keys takes 4x.
    Verdict(worst < 3,
            Format("every dorvina-reg operation linear in the hive: twice the keys, at most %.2fx the "
                   "time (< 3x)",
                   worst));
    return 0;
}

} // namespace bench
