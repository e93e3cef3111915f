// dorvina-bench: the repair run of Dorvina beside the floor of its design and the set-based
// peer, on copies of the same demo practices; and the start-up of its window.
//
//   dorvina-bench [repair] [--sizes 10000,100000,1000000] [--repeat 3] [--seed 7] [--work DIR]
//   dorvina-bench startup [--appointments 100000] [--repeat 5] [--seed 7] [--work DIR]
//   dorvina-bench hive [--keys 100000] [--repeat 5] [--seed 7] [--work DIR]
//
// Every variant runs in a child process of its own; its peak resident memory is that child's
// ru_maxrss as wait4 reports it, and its time is measured by the child around its work only
// (dorvina-reg, in the hive mode, is timed whole by the driver, from its fork to its end).
// The driver exits 1 when a variant fails or the variants leave different appointment tables.
//
// This file is the driver: the command line, the work folder and the per-user folders of the
// children, and the peers' own entry ("--floor FOLDER", "--set-based FOLDER").

#include "Bench.h"

#include "Peers.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sqlite3.h>
#include <sstream>
#include <string>
#include <vector>

namespace bench {
namespace {

std::vector<long> ParseSizes(const std::string& text) {
    std::vector<long> sizes;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        const long n = std::strtol(item.c_str(), &end, 10);
        if (item.empty() || *end != '\0' || n < 1)
            throw Failure("--sizes takes appointment counts separated by commas, not \"" + text + "\"");
        sizes.push_back(n);
    }
    return sizes;
}

long ParseNumber(const std::string& option, const std::string& text) {
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1)
        throw Failure(option + " takes a whole number of at least 1, not \"" + text + "\"");
    return n;
}

constexpr const char* kUsage =
    "usage: dorvina-bench [repair] [--sizes N,N,...] [--repeat R] [--seed S] [--work DIR]\n"
    "       dorvina-bench startup [--appointments N] [--repeat R] [--seed S] [--work DIR]\n"
    "       dorvina-bench hive [--keys N] [--repeat R] [--seed S] [--work DIR]\n";

int Main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // The driver's own children.
    if (args.size() == 2 && (args[0] == "--floor" || args[0] == "--set-based")) {
        // As the engine configures SQLite: no memory statistics, so no global mutex per allocation.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        const Timing t = args[0] == "--floor" ? RunFloor(args[1]) : RunSetBased(args[1]);
        std::printf("run %.6f\nrun_cpu %.6f\n", t.seconds, t.cpu);
        return 0;
    }
    std::string mode = "repair";
    if (!args.empty() && (args[0] == "repair" || args[0] == "startup" || args[0] == "hive")) {
        mode = args[0];
        args.erase(args.begin());
    }
    Options options;
    bool repeatGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (i + 1 >= args.size())
            throw Failure("unknown or incomplete option \"" + a + "\"\n" + kUsage);
        const std::string& value = args[++i];
        if (a == "--sizes" && mode == "repair")
            options.sizes = ParseSizes(value);
        else if (a == "--appointments" && mode == "startup")
            options.startupAppointments = ParseNumber(a, value);
        else if (a == "--keys" && mode == "hive")
            options.hiveKeys = ParseNumber(a, value);
        else if (a == "--repeat")
            options.repeat = static_cast<int>(ParseNumber(a, value)), repeatGiven = true;
        else if (a == "--seed")
            options.seed = ParseNumber(a, value);
        else if (a == "--work")
            options.work = fs::path(value);
        else
            throw Failure("unknown option \"" + a + "\"\n" + kUsage);
    }
    if ((mode == "startup" || mode == "hive") && !repeatGiven)
        options.repeat = 5;

    // Practices live in the work folder (kept when given, so that later runs reuse them);
    // the registry and every per-user file of the children in a folder of their own.
    fs::path work;
    bool temporary = false;
    if (options.work) {
        work = fs::absolute(*options.work);
        fs::create_directories(work);
    } else {
        std::string pattern = (fs::temp_directory_path() / "dorvina-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw Failure("mkdtemp: " + std::string(std::strerror(errno)));
        work = pattern;
        temporary = true;
    }
    const fs::path config = work / "config";
    fs::remove_all(config);
    fs::create_directories(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    setenv("HOME", work.c_str(), 1);
    const fs::path runtime = work / "runtime"; // Qt's per-user runtime folder, owner-only
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    int status = 0;
    try {
        if (mode == "repair") {
            status = Repair(work, options);
        } else if (mode == "hive") {
            status = LargeHive(work, options);
        } else {
#ifdef DORVINA_BENCH_X11
            status = Startup(work, options);
#else
            throw Failure("the start-up mode needs libx11-dev at build time");
#endif
        }
    } catch (...) {
        if (temporary)
            fs::remove_all(work);
        throw;
    }
    if (temporary)
        fs::remove_all(work);
    return status;
}

} // namespace
} // namespace bench

int main(int argc, char** argv) {
    try {
        return bench::Main(argc, argv);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "dorvina-bench: %s\n", e.what());
        return 1;
    }
}
