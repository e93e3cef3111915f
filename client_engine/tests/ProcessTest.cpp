/*
 * Checks that record locks and committed writes hold between processes. Each test builds a
 * practice folder in a temporary place and starts the OTHER_USER program on it with a command,
 * "lock" or "write". The lines read from that child tell the test how far it has got, so they set
 * the order of steps between the two processes. The test then looks at the same table through its
 * own handles or straight through SQLite.
 */
#include "Process.h"

#include "AdsClient.h"
#include "EngineTestSupport.h"
#include "Sqlite.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace fs = std::filesystem;
using namespace engine_test;
using test_support::Child;

namespace {

TEST(ProcessLocks, ALockHeldByAnotherProcessFailsAtOnceAndDiesWithIt) {
    TempFolder folder;
    engine::CreatePractice(folder.Path(), false, {});
    Sql(folder.Path() / "OHAPP.ADT", "INSERT INTO OHAPP (\"Chart Number\") VALUES ('A'), ('B')");
    Child child(OTHER_USER, {"lock", folder.Path().string(), "OHAPP.ADT", "2"});
    // Waiting for this line ensures the child holds record 2 before this process tries it;
    // otherwise either side could win the race.
    ASSERT_EQ(child.ReadLine(), "locked");

    const ADSHANDLE connection = Connect(folder.Path().string());
    const ADSHANDLE table = OpenOk(connection, (folder.Path() / "OHAPP.ADT").string());
    EXPECT_EQ(AdsLockRecord(table, 2), AE_RECORD_LOCKED);
    EXPECT_NE(LastError().find("is locked by another user"), std::string::npos) << LastError();
    EXPECT_EQ(AdsLockRecord(table, 1), AE_SUCCESS);
    child.Kill();
    // The child never unlocked the record, so only its death can have freed it. There is no retry,
    // so Kill must have ended the process before it returns.
    EXPECT_EQ(AdsLockRecord(table, 2), AE_SUCCESS) << LastError();
    AdsDisconnect(connection);
}

// Closing other handles of the file must neither drop a lock held nor hand one on.
TEST(ProcessLocks, HandlesOpenedAndClosedMeanwhileKeepOthersLocksAndLeaveNone) {
    TempFolder folder;
    engine::CreatePractice(folder.Path(), false, {});
    const fs::path file = folder.Path() / "OHAPP.ADT";
    Sql(file, "INSERT INTO OHAPP (\"Chart Number\") VALUES ('A'), ('B')");
    const ADSHANDLE connection = Connect(folder.Path().string());
    const ADSHANDLE holder = OpenOk(connection, file.string());
    ASSERT_EQ(AdsLockRecord(holder, 1), AE_SUCCESS);
    // Each pass closes its handle with record 2 still locked. The lock in the next pass succeeds
    // only if that close released it, while the holder's lock on record 1 must stay.
    for (int i = 0; i < 3; ++i) {
        const ADSHANDLE passing = OpenOk(connection, file.string());
        ASSERT_EQ(AdsLockRecord(passing, 2), AE_SUCCESS);
        ASSERT_EQ(AdsCloseTable(passing), AE_SUCCESS);
    }
    {
        Child child(OTHER_USER, {"lock", folder.Path().string(), "OHAPP.ADT", "1"});
        EXPECT_EQ(child.ReadLine(), std::nullopt); // refused: the other user ends without "locked"
    }
    Child child(OTHER_USER, {"lock", folder.Path().string(), "OHAPP.ADT", "2"});
    EXPECT_EQ(child.ReadLine(), "locked");
    // SQLite's own locks survived the closes too: a write still commits while another
    // process reads.
    ASSERT_EQ(AdsGotoRecord(holder, 1), AE_SUCCESS);
    ASSERT_EQ(AdsSetString(holder, "Note", "kept", 4), AE_SUCCESS);
    EXPECT_EQ(AdsWriteRecord(holder), AE_SUCCESS) << LastError();
    engine::Database db(file, engine::Database::Mode::ReadOnly);
    auto check = db.Prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.ColumnText(0), "ok");
    AdsDisconnect(connection);
}

TEST(ProcessCrash, AKilledWriterLeavesEveryCommittedWriteAndASoundFile) {
    constexpr int kRecords = 5000;
    TempFolder folder;
    engine::CreatePractice(folder.Path(), false, {});
    const fs::path file = folder.Path() / "OHAPP.ADT";
    std::string sql = "BEGIN;";
    // Every record starts with case number 0, so any other value marks a record the child has
    // written.
    for (int i = 0; i < kRecords; ++i)
        sql += "INSERT INTO OHAPP (\"Chart Number\", \"Case Number\") VALUES ('P', 0);";
    Sql(file, sql + "COMMIT;");

    Child child(OTHER_USER, {"write", folder.Path().string(), "OHAPP.ADT", std::to_string(kRecords)});
    int committed = 0;
    // Stopping at a report of 300 or more, far below 5000, leaves the child plenty to write when
    // it is killed.
    while (committed < 300) {
        const std::optional<std::string> line = child.ReadLine();
        ASSERT_TRUE(line) << "the writer ended early";
        committed = std::stoi(*line);
    }
    child.Kill(); // in the middle of its writes

    engine::Database db(file, engine::Database::Mode::ReadWrite);
    auto check = db.Prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check.Step());
    EXPECT_EQ(check.ColumnText(0), "ok");
    auto rows = db.Prepare("SELECT rowid, \"Case Number\" FROM OHAPP ORDER BY rowid");
    int written = 0;
    while (rows.Step()) {
        const auto record = rows.ColumnInt(0);
        const auto value = rows.ColumnInt(1);
        // Record 7, for example, must hold 1007. A record past the last report may still hold 0,
        // but no third value.
        if (record <= committed || value != 0) {
            // Reported writes are there; one written but not yet reported is whole too.
            EXPECT_EQ(value, 1000 + record) << "record " << record;
        }
        written += value != 0;
    }
    EXPECT_GE(written, committed);
    // If all records were written, the kill came too late to interrupt anything.
    EXPECT_LT(written, kRecords);
}

} // namespace
