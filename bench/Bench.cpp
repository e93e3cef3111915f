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

#include "FileDescriptor.h"
#include "Hive.h"
#include "Registry.h"
#include "Timing.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifdef DORVINA_BENCH_X11
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Timing {
    double seconds = 0;
    double cpu = 0;
};

// Times `work` by the clock and by this process's CPU time.
template <class Work> Timing Timed(Work&& work) {
    const Clock::time_point start = Clock::now();
    const double cpu = CpuSeconds();
    work();
    return {Seconds(start, Clock::now()), CpuSeconds() - cpu};
}

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---------------------------------------------------------------------------------------
// SQLite, bare: the floor and the set-based peer, and the driver's own checks.

class Db {
public:
    explicit Db(const fs::path& file, bool shared = true) {
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK)
            throw Failure("cannot open " + file.string() + ": " + sqlite3_errmsg(db_));
        sqlite3_busy_timeout(db_, 5000);
        if (shared) // the engine's settings for every table file
            Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA temp_store=MEMORY");
    }
    ~Db() { sqlite3_close_v2(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    sqlite3* get() const { return db_; }

    void Exec(const std::string& sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : sqlite3_errmsg(db_);
            sqlite3_free(error);
            throw Failure(message + " in: " + sql);
        }
    }

    std::int64_t Integer(const std::string& sql) {
        sqlite3_stmt* s = Prepare(sql);
        std::int64_t value = 0;
        if (sqlite3_step(s) == SQLITE_ROW)
            value = sqlite3_column_int64(s, 0);
        const int rc = sqlite3_finalize(s);
        if (rc != SQLITE_OK)
            throw Failure(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        return value;
    }

    sqlite3_stmt* Prepare(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) != SQLITE_OK)
            throw Failure(std::string(sqlite3_errmsg(db_)) + " in: " + sql);
        return s;
    }

    void Check(int rc, const char* what) const {
        if (rc != SQLITE_OK && rc != SQLITE_ROW && rc != SQLITE_DONE)
            throw Failure(std::string(what) + ": " + sqlite3_errmsg(db_));
    }

private:
    sqlite3* db_ = nullptr;
};

struct Statement {
    Statement(Db& db, const std::string& sql) : db_(db), s(db.Prepare(sql)) {}
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    bool Step() {
        const int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW)
            return true;
        db_.Check(rc, "step");
        return false;
    }
    void Reset() { sqlite3_reset(s); }

    Db& db_;
    sqlite3_stmt* s;
};

// The appointment filter: a chart that is not blank (trailing blanks do not count) and a
// case number below 1 (null reads as 0).
bool NeedsCase(sqlite3_stmt* s, int chartColumn, int caseColumn) {
    if (sqlite3_column_type(s, chartColumn) == SQLITE_NULL)
        return false;
    const auto* chart = reinterpret_cast<const char*>(sqlite3_column_text(s, chartColumn));
    int length = sqlite3_column_bytes(s, chartColumn);
    while (length > 0 && chart[length - 1] == ' ')
        --length;
    if (length == 0)
        return false;
    return sqlite3_column_int64(s, caseColumn) < 1; // NULL gives 0
}

// "Cash Case" as the engine reads a logical field: the integer 1 (or 1.0), or one of the
// texts T, t, Y, y, 1 with trailing blanks ignored; anything else, and null, is false.
bool IsCash(sqlite3_stmt* s, int column) {
    switch (sqlite3_column_type(s, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(s, column) == 1;
    case SQLITE_FLOAT:
        return sqlite3_column_double(s, column) == 1.0;
    case SQLITE_TEXT: {
        std::string t(reinterpret_cast<const char*>(sqlite3_column_text(s, column)),
                      static_cast<std::size_t>(sqlite3_column_bytes(s, column)));
        while (!t.empty() && t.back() == ' ')
            t.pop_back();
        return t == "T" || t == "t" || t == "Y" || t == "y" || t == "1";
    }
    default:
        return false;
    }
}

// The record lock the engine takes: a write lock on one byte of the table file at 2^40 +
// the record number, an open-file-description lock.
bool SetRecordLock(int fd, short type, std::int64_t record) {
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = (off_t{1} << 40) + static_cast<off_t>(record);
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The floor of the record-at-a-time design: a fresh read of the next record for every scan
// step (one statement, its own read transaction), the chart's cases through the index
// "Chart Number", a record lock, a fresh read under the lock, and one commit per repaired
// appointment.
Timing RunFloor(const fs::path& folder) {
    Db appointments(folder / "OHAPP.ADT");
    Db cases(folder / "MWCAS.ADT");
    const FileDescriptor locks(open((folder / "OHAPP.ADT").c_str(), O_RDWR | O_CLOEXEC));
    if (!locks.IsOpen())
        throw Failure("cannot open OHAPP.ADT for locks: " + std::string(std::strerror(errno)));

    Timing timing;
    const Clock::time_point start = Clock::now();
    const double cpuStart = CpuSeconds();
    Statement next(appointments, "SELECT rowid, * FROM OHAPP WHERE rowid > ?1 ORDER BY rowid LIMIT 1");
    Statement again(appointments, "SELECT rowid, * FROM OHAPP WHERE rowid = ?1");
    Statement write(appointments, "UPDATE OHAPP SET \"Case Number\" = ?1 WHERE rowid = ?2");
    Statement casesOf(cases, "SELECT \"Case Number\", \"Cash Case\" FROM MWCAS INDEXED BY \"Chart Number\" "
                             "WHERE \"Chart Number\" = ?1 ORDER BY \"Case Number\" DESC");
    // The column positions of "Chart Number" and "Case Number" after the rowid.
    int chartColumn = -1, caseColumn = -1;
    for (int c = 1; c < sqlite3_column_count(next.s); ++c) {
        const std::string name = sqlite3_column_name(next.s, c);
        if (name == "Chart Number")
            chartColumn = c;
        else if (name == "Case Number")
            caseColumn = c;
    }
    if (chartColumn < 0 || caseColumn < 0)
        throw Failure("OHAPP has no \"Chart Number\" or \"Case Number\"");

    std::int64_t rowid = 0;
    std::string chart;
    for (;;) {
        sqlite3_bind_int64(next.s, 1, rowid);
        if (!next.Step())
            break;
        rowid = sqlite3_column_int64(next.s, 0);
        const bool needsCase = NeedsCase(next.s, chartColumn, caseColumn);
        if (needsCase)
            chart.assign(reinterpret_cast<const char*>(sqlite3_column_text(next.s, chartColumn)),
                         static_cast<std::size_t>(sqlite3_column_bytes(next.s, chartColumn)));
        next.Reset();
        if (!needsCase)
            continue;

        // Highest-numbered case that is not a cash case, else the lowest-numbered one.
        std::optional<std::int64_t> chosen;
        bool any = false;
        sqlite3_bind_text(casesOf.s, 1, chart.data(), static_cast<int>(chart.size()), SQLITE_STATIC);
        while (casesOf.Step()) {
            any = true;
            const std::int64_t number = sqlite3_column_int64(casesOf.s, 0);
            const bool isNull = sqlite3_column_type(casesOf.s, 0) == SQLITE_NULL;
            if (!IsCash(casesOf.s, 1)) {
                chosen = isNull ? 0 : number;
                break;
            }
            chosen = isNull ? 0 : number; // the lowest so far, in descending order
        }
        casesOf.Reset();
        if (!any || !chosen || *chosen < 1)
            continue;

        if (!SetRecordLock(locks.Get(), F_WRLCK, rowid))
            throw Failure("record " + std::to_string(rowid) + " is locked");
        sqlite3_bind_int64(again.s, 1, rowid);
        bool stillNeeds = false;
        if (again.Step())
            stillNeeds = NeedsCase(again.s, chartColumn, caseColumn) &&
                         chart == reinterpret_cast<const char*>(sqlite3_column_text(again.s, chartColumn));
        again.Reset();
        if (stillNeeds) {
            sqlite3_bind_int64(write.s, 1, *chosen);
            sqlite3_bind_int64(write.s, 2, rowid);
            write.Step();
            write.Reset();
        }
        SetRecordLock(locks.Get(), F_UNLCK, rowid);
    }
    timing = {Seconds(start, Clock::now()), CpuSeconds() - cpuStart};
    return timing;
}

void Attach(Db& db, const fs::path& file, const char* schema) {
    Statement attach(db, std::string("ATTACH DATABASE ?1 AS ") + schema);
    sqlite3_bind_text(attach.s, 1, file.c_str(), -1, SQLITE_TRANSIENT);
    attach.Step();
}

// The chosen case of an appointment `a` of OHAPP, as one expression over the attached case
// table `c`: walking the chart's cases from the highest "Case Number" down, the first that
// is not a cash case; when all are cash cases, the first in ascending order (NULLs first).
constexpr const char* kCashCase =
    "(CASE typeof(m.\"Cash Case\") WHEN 'integer' THEN m.\"Cash Case\" = 1 WHEN 'real' THEN m.\"Cash Case\" "
    "= 1.0 "
    "WHEN 'text' THEN rtrim(m.\"Cash Case\", ' ') IN ('T', 't', 'Y', 'y', '1') ELSE 0 END)";

std::string SetBasedUpdate() {
    const std::string sameChart = " FROM c.MWCAS AS m WHERE m.\"Chart Number\" = a.\"Chart Number\"";
    const std::string notCash = " AND NOT " + std::string(kCashCase);
    const std::string chosen = "CASE WHEN EXISTS (SELECT 1" + sameChart + notCash +
                               ") THEN (SELECT m.\"Case Number\"" + sameChart + notCash +
                               " ORDER BY m.\"Case Number\" DESC LIMIT 1) ELSE (SELECT " +
                               "m.\"Case Number\"" + sameChart + " ORDER BY m.\"Case Number\" LIMIT 1) END";
    return "UPDATE OHAPP SET \"Case Number\" = chosen.n FROM (SELECT a.rowid AS id, " + chosen +
           " AS n FROM OHAPP AS a WHERE coalesce(a.\"Case Number\", 0) < 1 AND rtrim(a.\"Chart Number\", ' "
           "') <> '') "
           "AS chosen WHERE OHAPP.rowid = chosen.id AND chosen.n >= 1";
}

Timing RunSetBased(const fs::path& folder) {
    Db appointments(folder / "OHAPP.ADT");
    Attach(appointments, folder / "MWCAS.ADT", "c");
    return Timed([&] { appointments.Exec(SetBasedUpdate()); });
}

// ---------------------------------------------------------------------------------------
// Child processes.

struct ChildResult {
    int status = 0;
    std::string out, err;
    long maxrssKb = 0;
    std::map<std::string, double> values; // "key value" lines of its output
};

fs::path SelfDir() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// Runs `argv` with `env` added to the environment; its output is collected, its peak
// resident memory taken from wait4. `stdoutToNull` for programs whose output is not wanted.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& env = {}) {
    int outPipe[2], errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
        throw Failure("pipe: " + std::string(std::strerror(errno)));
    const pid_t pid = fork();
    if (pid < 0)
        throw Failure("fork: " + std::string(std::strerror(errno)));
    if (pid == 0) {
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        _exit(127);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    ChildResult result;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            throw Failure("poll: " + std::string(std::strerror(errno)));
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    rusage usage{};
    if (wait4(pid, &result.status, 0, &usage) != pid)
        throw Failure("wait4: " + std::string(std::strerror(errno)));
    result.maxrssKb = usage.ru_maxrss;
    std::istringstream lines(result.out);
    std::string key;
    double value = 0;
    while (lines >> key >> value)
        result.values[key] = value;
    return result;
}

void CheckChild(const ChildResult& r, const std::string& what) {
    if (!WIFEXITED(r.status) || WEXITSTATUS(r.status) != 0)
        throw Failure(what + " failed (status " + std::to_string(r.status) + "): " + r.err + r.out);
}

// ---------------------------------------------------------------------------------------
// Practices.

struct Options {
    std::vector<long> sizes{10000, 100000, 1000000};
    int repeat = 3;
    long seed = 7;
    long startupAppointments = 100000;
    long hiveKeys = 100000;
    std::optional<fs::path> work;
};

struct Practice {
    fs::path original;
    long appointments = 0;
    long patients = 0;
    std::int64_t cases = 0;
    std::int64_t needingCase = 0;
};

std::string NeedingCaseSql() {
    return "SELECT count(*) FROM OHAPP WHERE coalesce(\"Case Number\", 0) < 1 AND rtrim(\"Chart Number\", ' "
           "') <> ''";
}

// The demo practice of `appointments` appointments of appointments / 10 patients, made
// once by the practice tool.
Practice MakePractice(const fs::path& work, long appointments, long seed) {
    Practice p;
    p.appointments = appointments;
    p.patients = std::max(1L, appointments / 10);
    p.original = work / ("practice-" + std::to_string(appointments)) / "original";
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
    return differing + (rowsA - matched) + (rowsB - matched);
}

// ---------------------------------------------------------------------------------------
// The repair benchmark.

struct Sample {
    double seconds = 0;
    double cpu = 0; // the child's CPU time during its work, user and system
    long maxrssKb = 0;
};

struct VariantStats {
    std::vector<Sample> samples;
    double Median(double Sample::*of = &Sample::seconds) const {
        std::vector<double> t;
        for (const Sample& s : samples)
            t.push_back(s.*of);
        std::sort(t.begin(), t.end());
        return t.empty() ? 0 : t[t.size() / 2];
    }
    long PeakKb() const {
        long peak = 0;
        for (const Sample& s : samples)
            peak = std::max(peak, s.maxrssKb);
        return peak;
    }
};

enum Variant { kDorvina, kFloor, kSetBased, kVariants };
const char* const kVariantNames[kVariants] = {"Dorvina", "floor", "set-based"};

struct SizeResult {
    Practice practice;
    VariantStats stats[kVariants];
    double openSeconds = 0; // Dorvina's show handler, from the first run
    long barPaints = 0;
    std::int64_t repaired = 0;
};

Sample RunVariant(Variant variant, const fs::path& folder, SizeResult& result) {
    ChildResult r;
    if (variant == kDorvina) {
        SetCurrentPractice(folder);
        r = RunChild({(SelfDir() / "dorvina-bench-form").string(), "run"}, {"QT_QPA_PLATFORM=offscreen"});
        CheckChild(r, "Dorvina's run");
        result.openSeconds = r.values["open"];
        result.barPaints = static_cast<long>(r.values["bar_paints"]);
        return {r.values["run"], r.values["run_cpu"], r.maxrssKb};
    }
    r = RunChild({(SelfDir() / "dorvina-bench").string(), variant == kFloor ? "--floor" : "--set-based",
                  folder.string()});
    CheckChild(r, kVariantNames[variant]);
    return {r.values["run"], r.values["run_cpu"], r.maxrssKb};
}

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
            CopyPractice(result.practice, folder);
            const Sample sample = RunVariant(static_cast<Variant>(v), folder, result);
            result.stats[v].samples.push_back(sample);
            slow = slow || sample.seconds >= 60;
        }
        for (int v = 1; v < kVariants; ++v) {
            const std::int64_t differing = Differences(runs / kVariantNames[0], runs / kVariantNames[v]);
            if (differing != 0)
                throw Failure(std::to_string(differing) + " appointments differ between " + kVariantNames[0] +
                              " and " + kVariantNames[v] + " at " + std::to_string(appointments) +
                              " appointments");
        }
        Db after(runs / kVariantNames[kDorvina] / "OHAPP.ADT", false);
        result.repaired = result.practice.needingCase - after.Integer(NeedingCaseSql());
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

void Verdict(bool met, const std::string& text) {
    std::printf("  [%s] %s\n", met ? "met   " : "MISSED", text.c_str());
}

std::string Format(const char* format, double a, double b = 0) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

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
    const SizeResult* r100k = nullptr;
    const SizeResult* r1m = nullptr;
    for (const SizeResult& r : results) {
        const double ratio = r.stats[kDorvina].Median() / r.stats[kFloor].Median();
        Verdict(ratio <= 1.3, Format("Dorvina within 1.3x of the floor at %.0f appointments: %.2fx",
                                     static_cast<double>(r.practice.appointments), ratio));
        if (r.practice.appointments == 100000)
            r100k = &r;
        if (r.practice.appointments == 1000000)
            r1m = &r;
    }
    if (r100k && r1m) {
        const double growth = r1m->stats[kDorvina].Median() / r100k->stats[kDorvina].Median();
        Verdict(growth <= 11,
                Format("Dorvina's time linear in the table: 1,000,000 vs 100,000 = %.2fx (<= 11x)", growth));
        const double memory = (r1m->stats[kDorvina].PeakKb() - r100k->stats[kDorvina].PeakKb()) / 1024.0;
        Verdict(memory < 10,
                Format("Dorvina's peak memory independent of the table: +%.1f MB from 100,000 to "
                       "1,000,000 (< 10 MB)",
                       memory));
    }
    return 0;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// ---------------------------------------------------------------------------------------
// Start-up: the real executable under Xvfb until its window is mapped, beside a bare Qt
// window, and the opening of the practice data on its own.

#ifdef DORVINA_BENCH_X11

struct Xvfb {
    pid_t pid = -1;
    std::string display;

    Xvfb() {
        int fds[2];
        if (pipe(fds) != 0)
            throw Failure("pipe: " + std::string(std::strerror(errno)));
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, 2);
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten",
                   "tcp", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char buffer[32] = {};
        std::size_t got = 0;
        while (got < sizeof buffer - 1) {
            const ssize_t n = read(fds[0], buffer + got, sizeof buffer - 1 - got);
            if (n <= 0 || std::memchr(buffer, '\n', got + static_cast<std::size_t>(n)))
                break;
            got += static_cast<std::size_t>(n);
        }
        close(fds[0]);
        const int number = std::atoi(buffer);
        if (buffer[0] < '0' || buffer[0] > '9')
            throw Failure("Xvfb did not start");
        display = ":" + std::to_string(number);
    }
    ~Xvfb() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Launches `program` and waits for the map of its top-level window on `display`: the time
// from the fork to the MapNotify. The program is then ended.
double TimeToWindow(Display* display, const std::string& program, const std::vector<std::string>& env) {
    const Window root = DefaultRootWindow(display);
    XSync(display, True); // nothing from earlier launches
    const Clock::time_point start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, 1);
        dup2(devnull, 2);
        for (const std::string& e : env)
            putenv(const_cast<char*>(e.c_str()));
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::optional<double> seconds;
    const Clock::time_point deadline = start + std::chrono::seconds(30);
    while (!seconds && Clock::now() < deadline) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && event.xmap.event == root && !event.xmap.override_redirect) {
                seconds = Seconds(start, Clock::now());
                break;
            }
        }
        if (seconds)
            break;
        pollfd fd{ConnectionNumber(display), POLLIN, 0};
        poll(&fd, 1, 100);
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            throw Failure(program + " ended before its window appeared (status " + std::to_string(status) +
                          ")");
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    if (!seconds)
        throw Failure(program + " showed no window within 30 s");
    return *seconds;
}

int Startup(const fs::path& work, const Options& options) {
    const Practice practice = MakePractice(work, options.startupAppointments, options.seed);
    const fs::path folder = work / ("practice-" + std::to_string(options.startupAppointments)) / "startup";
    CopyPractice(practice, folder);
    SetCurrentPractice(folder);

    Xvfb xvfb;
    Display* display = XOpenDisplay(xvfb.display.c_str());
    if (!display)
        throw Failure("cannot open the display " + xvfb.display);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const std::vector<std::string> env = {"DISPLAY=" + xvfb.display, "QT_QPA_PLATFORM=xcb"};

    std::vector<double> dorvina, bare, opening;
    // One launch of each first, so that both start from a warm page cache.
    TimeToWindow(display, DORVINA_EXECUTABLE, env);
    TimeToWindow(display, (SelfDir() / "dorvina-bench-bare").string(), env);
    for (int i = 0; i < options.repeat; ++i) {
        dorvina.push_back(TimeToWindow(display, DORVINA_EXECUTABLE, env));
        bare.push_back(TimeToWindow(display, (SelfDir() / "dorvina-bench-bare").string(), env));
        ChildResult open =
            RunChild({(SelfDir() / "dorvina-bench-form").string(), "open"}, {"QT_QPA_PLATFORM=offscreen"});
        CheckChild(open, "the opening of the practice data");
        opening.push_back(open.values["open"]);
    }
    XCloseDisplay(display);

    const double d = Median(dorvina), b = Median(bare), o = Median(opening);
    std::printf(
        "Start-up under Xvfb, %ld appointments, medians of %d launches (launch to the window's map):\n",
        options.startupAppointments, options.repeat);
    std::printf("  Dorvina              %8.1f ms\n", d * 1000);
    std::printf("  bare Qt window       %8.1f ms\n", b * 1000);
    std::printf("  opening of the data  %8.1f ms  (show handler: registry, connection, both tables)\n",
                o * 1000);
    const double ratio = d / (b + o);
    Verdict(ratio <= 1.2, Format("Dorvina within 1.2x of the bare window plus the opening: %.2fx", ratio));
    return 0;
}

#endif

// ---------------------------------------------------------------------------------------
// A large hive: the start-up's registry lookup and the operations of dorvina-reg on a hive
// of many keys, as a whole user hive exported elsewhere and brought in.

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

// ---------------------------------------------------------------------------------------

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

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "dorvina-bench: %s\n", e.what());
        return 1;
    }
}
