/*
 * Runs the driver and the practice tool as child processes and reads the table files back, so that
 * tests can compare what a run left with what the data called for. RunDorvina turns the driver's
 * output lines into a RunResult. RuleValues and Appointments read through SQL and key their
 * results by rowid, so a test can match them record by record. AllRecordsLockable goes through the
 * table client instead, because it is record locks it asks about.
 */
#include "FaultSupport.h"

#include "AdsClient.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

namespace fault {

World::World() {
    fs::create_directories(Config() / "dorvina");
}

std::vector<std::string> World::Environment() const {
    std::vector<std::string> env;
    for (const std::string& entry : test_support::CurrentEnvironment()) {
        // An inherited platform entry is dropped, so that the one added below is the only one of
        // that name.
        if (entry.rfind("QT_QPA_PLATFORM=", 0) != 0)
            env.push_back(entry);
    }
    env.push_back("QT_QPA_PLATFORM=offscreen");
    return env;
}

RunResult RunDorvina(const World& world, bool clickStart) {
    Child child(DORVINA_DRIVER, {clickStart ? "start" : "show"}, world.Environment(), world.ErrorLog());
    child.CloseInput();
    RunResult result;
    // Reading to the end of the output before Wait keeps the driver from blocking on a full pipe.
    // If it dies early, `ended` simply stays false.
    while (const auto line = child.ReadLine()) {
        if (line->rfind("box: ", 0) == 0)
            result.boxes.push_back(line->substr(5));
        else if (*line == "shown")
            result.shown = true;
        else if (*line == "ended")
            result.ended = true;
    }
    result.status = child.Wait();
    return result;
}

void Practice(const std::vector<std::string>& arguments) {
    Child tool(DORVINA_PRACTICE, arguments);
    tool.CloseInput();
    std::string output;
    while (const auto line = tool.ReadLine())
        output += *line + "\n";
    const int status = tool.Wait();
    // A fatal failure here returns from this function only; a caller that must not go on has to
    // check HasFatalFailure itself.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "dorvina-practice failed: " << output;
}

namespace {
std::string LastError() {
    UNSIGNED32 code = 0;
    char text[1024];
    // Goes in as the size of the buffer and comes back as the length of the text.
    UNSIGNED16 length = sizeof text;
    AdsGetLastError(&code, text, &length);
    return std::to_string(code) + " " + std::string(text, length);
}
} // namespace

bool AllRecordsLockable(const fs::path& folder, const std::vector<std::string>& tableFiles,
                        std::string& refused) {
    ADSHANDLE connection = 0;
    if (AdsConnect60(folder.c_str(), 0, "", "", 0, &connection) != AE_SUCCESS) {
        refused = "connect: " + LastError();
        return false;
    }
    bool all = true;
    for (const auto& name : tableFiles) {
        ADSHANDLE table = 0;
        if (AdsOpenTable(connection, (folder / name).c_str(), nullptr, ADS_ADT, ADS_ANSI,
                         ADS_PROPRIETARY_LOCKING, ADS_CHECKRIGHTS, ADS_SHARED, &table) != AE_SUCCESS) {
            refused = name + ": " + LastError();
            all = false;
            break;
        }
        UNSIGNED32 count = 0;
        AdsGetRecordCount(table, ADS_IGNOREFILTERS, &count);
        // Record numbers start at 1. The locks add up until the table is closed, and the first
        // refusal ends the search, so `refused` names that record.
        for (UNSIGNED32 record = 1; record <= count && all; ++record) {
            if (AdsLockRecord(table, record) != AE_SUCCESS) {
                refused = name + " record " + std::to_string(record) + ": " + LastError();
                all = false;
            }
        }
        AdsCloseTable(table); // releases this handle's locks
        if (!all)
            break;
    }
    AdsDisconnect(connection);
    return all;
}

std::map<long long, std::optional<long long>> RuleValues(const fs::path& practice) {
    Db db(practice / "OHAPP.ADT", Db::Mode::ReadOnly);
    db.Exec("ATTACH DATABASE 'file:" + (practice / "MWCAS.ADT").string() + "?mode=ro' AS c");
    // A case is a cash case when "Cash Case" holds true (1, or one of the texts T, t, Y, y).
    const std::string cases = "FROM c.MWCAS k WHERE k.\"Chart Number\" = a.\"Chart Number\"";
    // A blank chart or a number of at least 1 keeps the old value. Otherwise the chart's highest
    // case that is not a cash case wins, then its lowest case, then the old value. With cases 3, 5
    // and 7, where only 7 is a cash case, the result is 5; if all three are, it is 3. A null "Cash
    // Case" counts as no cash case.
    const std::string sql = "SELECT a.rowid, CASE WHEN trim(coalesce(a.\"Chart Number\", '')) = '' OR "
                            "coalesce(a.\"Case Number\", 0) >= 1 "
                            "THEN a.\"Case Number\" ELSE coalesce("
                            "(SELECT max(k.\"Case Number\") " +
                            cases +
                            " AND coalesce(k.\"Cash Case\" IN (1, 'T', 't', 'Y', 'y'), 0) = 0), "
                            "(SELECT min(k.\"Case Number\") " +
                            cases + "), a.\"Case Number\") END FROM OHAPP a ORDER BY a.rowid";
    std::map<long long, std::optional<long long>> values;
    for (const auto& row : db.Rows(sql))
        values[std::stoll(*row[0])] = row[1] ? std::optional<long long>(std::stoll(*row[1])) : std::nullopt;
    return values;
}

std::map<long long, Db::Row> Appointments(const fs::path& practice) {
    Db db(practice / "OHAPP.ADT", Db::Mode::ReadOnly);
    std::map<long long, Db::Row> rows;
    for (auto& row : db.Rows("SELECT rowid, * FROM OHAPP ORDER BY rowid")) {
        const long long record = std::stoll(*row[0]);
        // The rowid becomes the key and leaves the row, so that index 0 is the table's own first
        // column.
        row.erase(row.begin());
        rows[record] = std::move(row);
    }
    return rows;
}

} // namespace fault
