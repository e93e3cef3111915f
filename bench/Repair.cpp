// The repair mode: Dorvina's run beside the floor and the set-based peer on copies of the
// same demo practices, each in its own process, and the check that all three leave the same
// appointment table.

#include "BareSqlite.h"
#include "Bench.h"
#include "Children.h"
#include "Practices.h"
#include "Report.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace bench {
namespace {

// What one child process reported for one round; maxrssKb covers the whole life of the child, not
// just its timed work.
struct Sample {
    double seconds = 0;
    double cpu = 0; // the child's CPU time during its work, user and system
    long maxrssKb = 0;
};

struct VariantStats {
    std::vector<Sample> samples;
    // The member pointer picks the figure, so the same code gives the median of wall time by
    // default and of CPU time with &Sample::cpu.
    double Median(double Sample::*of = &Sample::seconds) const {
        std::vector<double> t;
        for (const Sample& s : samples)
            t.push_back(s.*of);
        return bench::Median(std::move(t));
    }
    // The largest peak over the rounds, not a median, because one high round is enough to show
    // what memory the variant can need.
    long PeakKb() const {
        long peak = 0;
        for (const Sample& s : samples)
            peak = std::max(peak, s.maxrssKb);
        return peak;
    }
};

// kVariants is the count and sizes the arrays below. Dorvina must stay first: the table comparison
// takes entry 0 as its reference and starts its loop at 1.
enum Variant { kDorvina, kFloor, kSetBased, kVariants };
// These names also serve as the folder names of the copies, so they must stay distinct and usable
// in a path.
const char* const kVariantNames[kVariants] = {"Dorvina", "floor", "set-based"};

struct SizeResult {
    Practice practice;
    VariantStats stats[kVariants];
    double openSeconds = 0; // Dorvina's show handler, from the first run
    long barPaints = 0;
    std::int64_t repaired = 0;
};

// Runs one variant on its copy and takes its times from the values the child reports. The peers
// get the folder as an argument, Dorvina gets it from the registry.
Sample RunVariant(Variant variant, const fs::path& folder, SizeResult& result) {
    ChildResult r;
    if (variant == kDorvina) {
        // Must come before the child starts, since the form is given no folder on its command
        // line.
        SetCurrentPractice(folder);
        r = RunChild({(SelfDir() / "dorvina-bench-form").string(), "run"}, {"QT_QPA_PLATFORM=offscreen"});
        CheckChild(r, "Dorvina's run");
        // Overwritten at each Dorvina run, so after several rounds these two fields hold the last
        // round's figures.
        result.openSeconds = r.values["open"];
        result.barPaints = static_cast<long>(r.values["bar_paints"]);
        return {r.values["run"], r.values["run_cpu"], r.maxrssKb};
    }
    r = RunChild({(SelfDir() / "dorvina-bench").string(), variant == kFloor ? "--floor" : "--set-based",
                  folder.string()});
    CheckChild(r, kVariantNames[variant]);
    return {r.values["run"], r.values["run_cpu"], r.maxrssKb};
}

// Measures one size: in each round the variants run in turn on their own copies, then the tables
// they left are compared, so a timing is reported only for runs that agreed.
SizeResult BenchSize(const fs::path& work, long appointments, const Options& options) {
    SizeResult result;
    result.practice = MakePractice(work, appointments, options.seed);
    std::printf("\n%ld appointments: %lld need a case; %ld patients, %lld cases\n", appointments,
                static_cast<long long>(result.practice.needingCase), result.practice.patients,
                static_cast<long long>(result.practice.cases));
    std::fflush(stdout);
    const fs::path runs = work / ("practice-" + std::to_string(appointments));
    for (int round = 0; round < options.repeat; ++round) {
        bool slow = false;
        for (int v = 0; v < kVariants; ++v) {
            const fs::path folder = runs / kVariantNames[v];
            // The run before has already repaired this folder, so without a new copy a later round
            // would find no work to time.
            CopyPractice(result.practice, folder);
            const Sample sample = RunVariant(static_cast<Variant>(v), folder, result);
            result.stats[v].samples.push_back(sample);
            slow = slow || sample.seconds >= 60;
        }
        // Both peers are held against Dorvina's table; if both equal it, they also equal each
        // other.
        for (int v = 1; v < kVariants; ++v) {
            const std::int64_t differing = Differences(runs / kVariantNames[0], runs / kVariantNames[v]);
            if (differing != 0)
                throw Failure(std::to_string(differing) + " appointments differ between " + kVariantNames[0] +
                              " and " + kVariantNames[v] + " at " + std::to_string(appointments) +
                              " appointments");
        }
        Db after(runs / kVariantNames[kDorvina] / "OHAPP.ADT", false);
        // With 500 needing a case before and 3 after, 497 were repaired and the report shows 3
        // left.
        result.repaired = result.practice.needingCase - after.Integer(NeedingCaseSql());
        // Tested after the comparison, so a slow round still runs every variant and has its tables
        // checked.
        if (slow)
            break; // a run of a minute or more is measured once
    }
    for (int v = 0; v < kVariants; ++v) {
        const VariantStats& s = result.stats[v];
        std::printf("  %-10s median %8.3f s  (", kVariantNames[v], s.Median());
        for (const Sample& sample : s.samples)
            std::printf(" %.3f", sample.seconds);
        std::printf(" )  CPU %7.3f s  %9.0f appointments/s  peak RSS %6.1f MB\n", s.Median(&Sample::cpu),
                    appointments / s.Median(), s.PeakKb() / 1024.0);
    }
    // The "yes" can be fixed text because a difference has thrown before this line is reached.
    std::printf("  Dorvina/floor %.2fx (CPU %.2fx)  Dorvina/set-based %.1fx  identical tables: yes (%lld "
                "repaired, %lld left "
                "without a usable case)\n",
                result.stats[kDorvina].Median() / result.stats[kFloor].Median(),
                result.stats[kDorvina].Median(&Sample::cpu) / result.stats[kFloor].Median(&Sample::cpu),
                result.stats[kDorvina].Median() / result.stats[kSetBased].Median(),
                static_cast<long long>(result.repaired),
                static_cast<long long>(result.practice.needingCase - result.repaired));
    std::printf("  Dorvina: opening %.3f s before the run; the progress bar painted %ld times\n",
                result.openSeconds, result.barPaints);
    std::fflush(stdout);
    return result;
}

} // namespace

int Repair(const fs::path& work, const Options& options) {
    std::printf(
        "Repair run: Dorvina (Form1 on the offscreen platform, Start clicked), the floor (bare SQLite loop) "
        "and the set-based UPDATE, each in its own process; times are medians of %d runs, peak RSS is the "
        "child's ru_maxrss (wait4).\n",
        options.repeat);
    std::vector<SizeResult> results;
    for (const long size : options.sizes)
        results.push_back(BenchSize(work, size, options));

    std::printf("\nTargets:\n");
    // These point into results, which is complete by now; adding to the vector later could move
    // its elements and leave them dangling.
    const SizeResult* r100k = nullptr;
    const SizeResult* r1m = nullptr;
    for (const SizeResult& r : results) {
        // A median of 2.4 s against a floor of 2.0 s gives 1.20x, which meets the target.
        const double ratio = r.stats[kDorvina].Median() / r.stats[kFloor].Median();
        Verdict(ratio <= 1.3, Format("Dorvina within 1.3x of the floor at %.0f appointments: %.2fx",
                                     static_cast<double>(r.practice.appointments), ratio));
        if (r.practice.appointments == 100000)
            r100k = &r;
        if (r.practice.appointments == 1000000)
            r1m = &r;
    }
    // Growth can be judged only when both sizes were among the options; otherwise these two
    // verdicts are left out.
    if (r100k && r1m) {
        // Ten times the rows should take about ten times as long: 2 s growing to 21 s gives 10.5x,
        // within the limit.
        const double growth = r1m->stats[kDorvina].Median() / r100k->stats[kDorvina].Median();
        Verdict(growth <= 11,
                Format("Dorvina's time linear in the table: 1,000,000 vs 100,000 = %.2fx (<= 11x)", growth));
        // Peaks are in KB: 61440 less 56320 is 5120, printed as +5.0 MB.
        const double memory = (r1m->stats[kDorvina].PeakKb() - r100k->stats[kDorvina].PeakKb()) / 1024.0;
        Verdict(memory < 10,
                Format("Dorvina's peak memory independent of the table: +%.1f MB from 100,000 to "
                       "1,000,000 (< 10 MB)",
                       memory));
    }
    // A missed target changes the printed verdict but not this result; failed children and
    // differing tables leave by exception.
    return 0;
}

} // namespace bench
