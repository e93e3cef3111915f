#include "Peers.h"

#include "BareSqlite.h"
#include "FileDescriptor.h"
#include "Timing.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string>

namespace bench {
namespace {

// Times `work` by the clock and by this process's CPU time.
template <class Work> Timing Timed(Work&& work) {
    const Clock::time_point start = Clock::now();
    const double cpu = CpuSeconds();
    work();
    return {Seconds(start, Clock::now()), CpuSeconds() - cpu};
}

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

} // namespace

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

namespace {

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

} // namespace

Timing RunSetBased(const fs::path& folder) {
    Db appointments(folder / "OHAPP.ADT");
    Attach(appointments, folder / "MWCAS.ADT", "c");
    return Timed([&] { appointments.Exec(SetBasedUpdate()); });
}

} // namespace bench
