// Another user of the practice data, for the tests, working through the client library as any
// program that shares the tables must (record locks around every write).
//
//   other_user lock FOLDER TABLE RECORD
//                                   locks that record of the table file, prints "locked", and
//                                   keeps the lock until its standard input ends
//   other_user write FOLDER TABLE COUNT
//                                   writes "Case Number" of records 1..COUNT to 1000 + the record
//                                   number, one commit each, printing each number once its
//                                   commit has returned
//   other_user edit FOLDER SEED     edits until its standard input ends, printing each edit once
//                                   its write has committed:
//                                     chart RECORD TEXT   an appointment that needs a case now
//                                                         names another patient
//                                     case RECORD NUMBER  an appointment that needs a case got one
//                                     note RECORD TEXT    an appointment's "Note" changed
//                                     cash RECORD 0|1     a case's "Cash Case" changed
//                                   Half of all edits go to the first three appointments that still
//                                   need a case, where the repair run is at work. Each lock is held
//                                   for up to two milliseconds after its write.
//   other_user renumber FOLDER SEED changes the appointments as a program that takes no record
//                                   locks (a plain SQLite connection), until its standard input
//                                   ends, each change in a write transaction held for up to two
//                                   milliseconds, printed once committed, with pauses of up to two
//                                   milliseconds between; appointments are named by their "Note",
//                                   which the test makes unique:
//                                     swap NOTE NOTE   the first appointment that needs a case and
//                                                      a random one traded record numbers
//                                     chart NOTE TEXT  one of the first three appointments that
//                                                      need a case now names another patient
//                                     vacuum NOTE      that appointment was deleted and the table
//                                                      vacuumed, which renumbers the ones after it

#include "AdsClient.h"

#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <random>
#include <sqlite3.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

[[noreturn]] void Die(const char* what) {
    UNSIGNED32 code = 0;
    char text[1024];
    UNSIGNED16 length = sizeof text;
    AdsGetLastError(&code, text, &length);
    std::fprintf(stderr, "other_user: %s: %u %.*s\n", what, code, static_cast<int>(length), text);
    std::exit(1);
}

void Check(UNSIGNED32 rc, const char* what) {
    if (rc != AE_SUCCESS)
        Die(what);
}

bool InputEnded() {
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (::poll(&in, 1, 0) <= 0)
        return false;
    char c;
    return ::read(STDIN_FILENO, &c, 1) <= 0;
}

ADSHANDLE Open(ADSHANDLE connection, const std::string& file) {
    ADSHANDLE table = 0;
    Check(AdsOpenTable(connection, file.c_str(), nullptr, ADS_ADT, ADS_ANSI, ADS_PROPRIETARY_LOCKING,
                       ADS_CHECKRIGHTS, ADS_SHARED, &table),
          "open");
    return table;
}

std::string Chart(ADSHANDLE table) {
    char text[64];
    UNSIGNED32 length = sizeof text;
    Check(AdsGetString(table, "Chart Number", text, &length), "read chart");
    std::string chart(text, length);
    chart.erase(chart.find_last_not_of(' ') + 1);
    return chart;
}

bool NeedsCase(ADSHANDLE table) {
    SIGNED32 number = 0;
    Check(AdsGetLong(table, "Case Number", &number), "read case");
    return !Chart(table).empty() && number < 1;
}

// The records the query gives (one number a row) from a plain read of the file.
std::vector<long long> Numbers(sqlite3* db, const std::string& sql) {
    std::vector<long long> numbers;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "other_user: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
    while (sqlite3_step(statement) == SQLITE_ROW)
        numbers.push_back(sqlite3_column_int64(statement, 0));
    sqlite3_finalize(statement);
    return numbers;
}

void Exec(sqlite3* db, const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "other_user: %s in: %s\n", error ? error : sqlite3_errmsg(db), sql.c_str());
        std::exit(1);
    }
}

std::string Text(sqlite3* db, const std::string& sql) {
    std::string text;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW && sqlite3_column_text(statement, 0))
        text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return text;
}

int Renumber(const std::string& folder, unsigned long long seed) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder + "/OHAPP.ADT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 5000);
    Exec(db, "ATTACH DATABASE '" + folder + "/MWCAS.ADT' AS c");
    std::vector<std::string> charts;
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "SELECT DISTINCT \"Chart Number\" FROM c.MWCAS", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            charts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    const std::string needsCase =
        "trim(coalesce(\"Chart Number\", '')) <> '' AND coalesce(\"Case Number\", 0) < 1";
    std::mt19937_64 random(seed);
    int vacuums = 0;
    std::printf("ready\n");
    std::fflush(stdout);
    while (!InputEnded()) {
        const int kind = static_cast<int>(random() % 20);
        Exec(db, "BEGIN IMMEDIATE");
        const auto frontier =
            Numbers(db, "SELECT rowid FROM OHAPP WHERE " + needsCase + " ORDER BY rowid LIMIT 3");
        const long long last = Numbers(db, "SELECT max(rowid) FROM OHAPP").at(0);
        std::string line;
        if (frontier.empty() || kind == 0) {
            // no change
        } else if (kind < 12) {
            const long long a = frontier[0];
            const long long b = 1 + static_cast<long long>(random() % static_cast<unsigned long long>(last));
            const std::string noteA =
                Text(db, "SELECT \"Note\" FROM OHAPP WHERE rowid = " + std::to_string(a));
            const std::string noteB =
                Text(db, "SELECT \"Note\" FROM OHAPP WHERE rowid = " + std::to_string(b));
            if (a != b && !noteB.empty()) {
                Exec(db, "UPDATE OHAPP SET rowid = -1 WHERE rowid = " + std::to_string(a) +
                             "; UPDATE OHAPP SET rowid = " + std::to_string(a) +
                             " WHERE rowid = " + std::to_string(b) +
                             "; UPDATE OHAPP SET rowid = " + std::to_string(b) + " WHERE rowid = -1");
                line = "swap " + noteA + " " + noteB;
            }
        } else if (kind < 17 || vacuums >= 20) {
            const long long record = frontier[random() % frontier.size()];
            const std::string& chart = charts[random() % charts.size()];
            char* sql = sqlite3_mprintf("UPDATE OHAPP SET \"Chart Number\" = %Q WHERE rowid = %lld",
                                        chart.c_str(), record);
            Exec(db, sql);
            sqlite3_free(sql);
            line = "chart " + Text(db, "SELECT \"Note\" FROM OHAPP WHERE rowid = " + std::to_string(record)) +
                   " " + chart;
        } else {
            // An appointment at the start of the table, so that the rows after it move down.
            const long long record =
                1 + static_cast<long long>(random() % static_cast<unsigned long long>(frontier[0]));
            const std::string note =
                Text(db, "SELECT \"Note\" FROM OHAPP WHERE rowid = " + std::to_string(record));
            if (!note.empty()) {
                Exec(db, "DELETE FROM OHAPP WHERE rowid = " + std::to_string(record));
                line = "vacuum " + note;
            }
        }
        ::usleep(static_cast<useconds_t>(random() % 2000)); // the write transaction, held a little
        Exec(db, "COMMIT");
        if (line.rfind("vacuum ", 0) == 0) {
            Exec(db, "VACUUM");
            ++vacuums;
        }
        if (!line.empty()) {
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
        }
        // A pause between two changes, as long as a change on average: other writers, waiting
        // for the write lock in the intervals of their busy timeout, find it free in time.
        ::usleep(static_cast<useconds_t>(random() % 2000));
    }
    sqlite3_close(db);
    return 0;
}

// The lock and write modes, on the table file `file` of the practice folder.
int OnTable(const std::string& mode, const std::string& folder, const std::string& file, long number) {
    ADSHANDLE connection = 0;
    Check(AdsConnect60(folder.c_str(), 0, "", "", 0, &connection), "connect");
    const ADSHANDLE table = Open(connection, folder + "/" + file);
    if (mode == "lock") {
        Check(AdsLockRecord(table, static_cast<UNSIGNED32>(number)), "lock");
        std::printf("locked\n");
        std::fflush(stdout);
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
        return 0;
    }
    for (long record = 1; record <= number; ++record) {
        Check(AdsGotoRecord(table, static_cast<UNSIGNED32>(record)), "goto");
        Check(AdsLockRecord(table, 0), "lock");
        Check(AdsSetLong(table, "Case Number", static_cast<SIGNED32>(1000 + record)), "set");
        Check(AdsWriteRecord(table), "write");
        Check(AdsUnlockRecord(table, 0), "unlock");
        std::printf("%ld\n", record);
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if ((mode == "lock" || mode == "write") && argc == 5)
        return OnTable(mode, argv[2], argv[3], std::strtol(argv[4], nullptr, 10));
    if (argc != 4)
        return 2;
    const std::string folder = argv[2];
    if (mode == "renumber")
        return Renumber(folder, std::strtoull(argv[3], nullptr, 10));
    if (mode != "edit")
        return 2;
    ADSHANDLE connection = 0;
    Check(AdsConnect60(folder.c_str(), 0, "", "", 0, &connection), "connect");
    const ADSHANDLE appointments = Open(connection, folder + "/OHAPP.ADT");

    const ADSHANDLE cases = Open(connection, folder + "/MWCAS.ADT");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((folder + "/OHAPP.ADT").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 5000);
    sqlite3* caseDb = nullptr;
    if (sqlite3_open_v2((folder + "/MWCAS.ADT").c_str(), &caseDb, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK)
        return 1;
    std::vector<std::string> charts;
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(caseDb, "SELECT DISTINCT \"Chart Number\" FROM MWCAS", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            charts.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    const long long appointmentCount = Numbers(db, "SELECT max(rowid) FROM OHAPP").at(0);
    const long long caseCount = Numbers(caseDb, "SELECT max(rowid) FROM MWCAS").at(0);
    sqlite3_close(caseDb);

    std::mt19937_64 random(std::strtoull(argv[3], nullptr, 10));
    std::printf("ready\n");
    std::fflush(stdout);
    for (long edit = 1; !InputEnded(); ++edit) {
        const int kind = static_cast<int>(random() % 10);
        const bool onCase = kind >= 8;
        const ADSHANDLE table = onCase ? cases : appointments;
        long long record = 0;
        if (onCase) {
            record = 1 + static_cast<long long>(random() % static_cast<unsigned long long>(caseCount));
        } else if (kind < 5) {
            const auto frontier =
                Numbers(db, "SELECT rowid FROM OHAPP WHERE trim(coalesce(\"Chart Number\", '')) <> '' "
                            "AND coalesce(\"Case Number\", 0) < 1 ORDER BY rowid LIMIT 3");
            if (frontier.empty())
                continue;
            record = frontier[random() % frontier.size()];
        } else {
            record = 1 + static_cast<long long>(random() % static_cast<unsigned long long>(appointmentCount));
        }
        Check(AdsGotoRecord(table, static_cast<UNSIGNED32>(record)), "goto");
        if (AdsLockRecord(table, 0) != AE_SUCCESS)
            continue;                              // the repair holds it: another time
        Check(AdsRefreshRecord(table), "refresh"); // as it stands now that it is locked
        std::string line;
        if (onCase) {
            UNSIGNED16 cash = 0;
            Check(AdsGetLogical(cases, "Cash Case", &cash), "read cash");
            Check(AdsSetLogical(cases, "Cash Case", cash ? 0 : 1), "set cash");
            line = "cash " + std::to_string(record) + " " + (cash ? "0" : "1");
        } else if (kind < 3 || (kind >= 5 && kind < 7)) {
            if (NeedsCase(appointments)) {
                const std::string& chart = charts[random() % charts.size()];
                Check(AdsSetString(appointments, "Chart Number", chart.c_str(),
                                   static_cast<UNSIGNED32>(chart.size())),
                      "set chart");
                line = "chart " + std::to_string(record) + " " + chart;
            }
        } else if (kind < 5) {
            if (NeedsCase(appointments)) {
                const SIGNED32 number = static_cast<SIGNED32>(900000 + edit);
                Check(AdsSetLong(appointments, "Case Number", number), "set case");
                line = "case " + std::to_string(record) + " " + std::to_string(number);
            }
        } else {
            const std::string note = "edited by another user " + std::to_string(edit);
            Check(AdsSetString(appointments, "Note", note.c_str(), static_cast<UNSIGNED32>(note.size())),
                  "set note");
            line = "note " + std::to_string(record) + " " + note;
        }
        if (!line.empty()) {
            Check(AdsWriteRecord(table), "write");
            std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            ::usleep(static_cast<useconds_t>(random() % 2000)); // the other user's lock, held a little
        } else {
            AdsCancelUpdate(table);
        }
        Check(AdsUnlockRecord(table, 0), "unlock");
    }
    sqlite3_close(db);
    AdsDisconnect(connection);
    return 0;
}
