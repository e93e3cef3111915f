/*
 * Builds the SQLite files the tests read. Each Write function joins one SQL script, from BEGIN to
 * COMMIT, and hands it to Sql, which runs it on the file. Text passes through Quoted or Value on
 * the way, so apostrophes and nulls come out as valid SQL. The tables are made with a plain CREATE
 * TABLE, so writing the same file twice throws.
 */
#include "PracticeFiles.h"

#include "Sql.h"

#include <gtest/gtest.h>
#include <sodium.h>

namespace test_support {

// An empty string gives '' and stays distinct from a missing one, which gives the bare word NULL.
std::string Value(const std::optional<std::string>& text) {
    return text ? Quoted(*text) : "NULL";
}

std::string Value(const std::optional<long long>& number) {
    return number ? std::to_string(*number) : "NULL";
}

namespace {
// Names that differ only in case collide here, and two indexes cannot share a position.
const char* kIndexOrder =
    "CREATE TABLE ads_index_order (name TEXT PRIMARY KEY COLLATE NOCASE, position INTEGER NOT NULL UNIQUE);";
}

void WriteAppointments(const std::filesystem::path& folder, const std::vector<Appointment>& rows) {
    std::string sql =
        "BEGIN; CREATE TABLE OHAPP (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER);";
    // OHAPP gets no index, so its order table stays empty.
    sql += kIndexOrder;
    for (const Appointment& row : rows)
        sql += "INSERT INTO OHAPP VALUES (" + Value(row.chart) + ", " + Value(row.caseNumber) + ");";
    Sql(folder / "OHAPP.ADT", sql + "COMMIT;");
}

void WriteCases(const std::filesystem::path& folder, const std::vector<Case>& rows) {
    std::string sql =
        "BEGIN; CREATE TABLE MWCAS (\"Chart Number\" CHAR(8) COLLATE RTRIM, \"Case Number\" INTEGER,"
        " \"Cash Case\" LOGICAL);";
    sql += kIndexOrder;
    sql += "CREATE INDEX CHART_CASE ON MWCAS (\"Chart Number\", \"Case Number\");"
           "INSERT INTO ads_index_order VALUES ('CHART_CASE', 1);";
    for (const Case& row : rows)
        sql += "INSERT INTO MWCAS VALUES (" + Quoted(row.chart) + ", " + Value(row.caseNumber) + ", " +
               Value(row.cash) + ");";
    Sql(folder / "MWCAS.ADT", sql + "COMMIT;");
}

void WriteDictionary(const std::filesystem::path& file, const std::string& user, const std::string& password,
                     const std::string& casesDefaultIndex, bool holdsAppointments) {
    // sodium_init gives 1 when it has already run, so only a negative result is a failure. FAIL
    // leaves just this function: the caller goes on, without a dictionary file.
    if (sodium_init() < 0)
        FAIL() << "sodium_init";
    char hash[crypto_pwhash_STRBYTES];
    // The lowest limits: the tests check the login, not the hash's strength.
    ASSERT_EQ(crypto_pwhash_str_alg(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_MIN,
                                    crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2ID13),
              0);
    std::string sql =
        "BEGIN;"
        "CREATE TABLE dd_tables (name TEXT PRIMARY KEY COLLATE NOCASE, file TEXT NOT NULL,"
        " default_index TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE dd_users (name TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL);"
        "CREATE TABLE dd_rights (user_name TEXT NOT NULL COLLATE NOCASE REFERENCES dd_users (name),"
        " table_name TEXT NOT NULL COLLATE NOCASE REFERENCES dd_tables (name),"
        " may_change INTEGER NOT NULL DEFAULT 0 CHECK (may_change IN (0, 1)),"
        " PRIMARY KEY (user_name, table_name));";
    // Rows in dd_rights refer to dd_tables and dd_users, so those two are filled first. Without
    // appointments, OHAPP.ADT is left out of the rights as well.
    if (holdsAppointments)
        sql += "INSERT INTO dd_tables VALUES ('OHAPP.ADT', 'OHAPP.ADT', '');";
    sql += "INSERT INTO dd_tables VALUES ('MWCAS', 'MWCAS.ADT', " + Quoted(casesDefaultIndex) + ");";
    sql += "INSERT INTO dd_users VALUES (" + Quoted(user) + ", " + Quoted(hash) + ");";
    if (holdsAppointments)
        sql += "INSERT INTO dd_rights VALUES (" + Quoted(user) + ", 'OHAPP.ADT', 1);";
    sql += "INSERT INTO dd_rights VALUES (" + Quoted(user) + ", 'MWCAS', 1);";
    Sql(file, sql + "COMMIT;");
}

} // namespace test_support
