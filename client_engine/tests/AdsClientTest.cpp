/*
 * Drives the client API through its C functions against real table files and checks return codes,
 * error texts, cursor positions and what the files hold afterwards. A test or its fixture first
 * creates the files with the engine's own helpers and plain SQL, then connects, opens a table and
 * takes index handles from it. An index handle moves the same cursor as its table handle, so tests
 * step through the index and read fields and record numbers through the table. Plain SQL run while
 * a table is open plays the part of another program. Disconnecting also closes the tables of the
 * connection, which is why many tests never close theirs.
 */
#include "AdsClient.h"

#include "Dictionary.h"
#include "EngineTestSupport.h"
#include "Sqlite.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace engine_test;

namespace {

// A practice with a dictionary (users "user" who may change both tables and "reader" who
// may not), shared by the tests that only connect and read.
class DictionaryConnection : public ::testing::Test {
protected:
    // GoogleTest runs this once before the first test of the suite, so the tests share one folder
    // and must leave its files as they found them. A test that has to change rows belongs in a
    // fixture that builds its files in SetUp.
    static void SetUpTestSuite() {
        folder = new TempFolder;
        engine::CreatePractice(folder->Path() / "Practice", true,
                               {{"user", "s3cret pass", true}, {"reader", "r3ader", false}});
        Sql(Practice() / "MWCAS.ADT", "INSERT INTO MWCAS VALUES (1, 'AAA', 0, 'first')");
        Sql(Practice() / "OHAPP.ADT",
            "INSERT INTO OHAPP (\"Chart Number\", \"Case Number\") VALUES ('AAA', 0)");
    }
    // Runs after the last test of the suite. The folder is held by a raw pointer, so this delete
    // is what ends its life.
    static void TearDownTestSuite() { delete folder; }
    static fs::path Practice() { return folder->Path() / "Practice"; }
    static std::string DictionaryPath() { return (Practice() / "MWDDF.ADD").string(); }
    static TempFolder* folder;
};
// Null until SetUpTestSuite fills it, so a run that filters out these tests creates no folder.
// Practice and DictionaryPath dereference it and may be called from the tests only, not from
// static initialisers.
TempFolder* DictionaryConnection::folder = nullptr;

// Runs a table of logins. A success must give a handle that can be disconnected; a failure must
// leave the handle 0 and give a text that starts with its code, holds the expected part and does
// not repeat the password. User names and the dictionary's file name match in either case,
// passwords exactly: "USER" gets in, "S3CRET PASS" does not.
TEST_F(DictionaryConnection, ConnectChecksTheLogin) {
    struct Case {
        std::string path;
        const char* user;
        const char* password;
        UNSIGNED32 code;
        // Looked for anywhere in the error text. It stays empty for the successful cases, which
        // never reach that check.
        std::string textPart;
    } const cases[] = {
        {DictionaryPath(), "user", "s3cret pass", AE_SUCCESS, ""},
        {DictionaryPath(), "USER", "s3cret pass", AE_SUCCESS, ""}, // user names ignore case
        {(Practice() / "mwddf.add").string(), "reader", "r3ader", AE_SUCCESS, ""},
        {DictionaryPath(), "user", "wrong pass", AE_LOGIN_FAILED, "refused the login of the user \"user\""},
        {DictionaryPath(), "user", "S3CRET PASS", AE_LOGIN_FAILED, "the user name or the password is wrong"},
        {DictionaryPath(), "nobody", "s3cret pass", AE_LOGIN_FAILED,
         "the user name or the password is wrong"},
        {DictionaryPath(), "", "", AE_LOGIN_FAILED, "refused the login"},
        {(Practice() / "other.add").string(), "user", "s3cret pass", AE_PATH_NOT_FOUND,
         "other.add does not exist"},
        {(folder->Path() / "Missing").string(), "", "", AE_PATH_NOT_FOUND, "Missing does not exist"},
        {(Practice() / "OHAPP.ADT").string(), "", "", AE_PATH_NOT_FOUND,
         "does not exist"}, // a file, not a folder
        {"Q:\\NO\\DRIVE\\", "", "", AE_PATH_NOT_FOUND, "Q:\\NO\\DRIVE\\ does not exist"},
        {"", "", "", AE_PATH_NOT_FOUND, "The connect path is empty."},
        {Practice().string() + "\\", "", "", AE_SUCCESS, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " " + c.user + " " + c.password);
        // Set to 0 for each case, so that the check after a failure shows that no handle was
        // handed out.
        ADSHANDLE connection = 0;
        const UNSIGNED32 rc = AdsConnect60(c.path.c_str(), 0, c.user, c.password, 0, &connection);
        EXPECT_EQ(rc, c.code) << LastError();
        // The error text is checked for failures only, so a successful case ends here, after
        // giving its connection back.
        if (rc == AE_SUCCESS) {
            EXPECT_NE(connection, 0u);
            EXPECT_EQ(AdsDisconnect(connection), AE_SUCCESS);
            continue;
        }
        EXPECT_EQ(connection, 0u);
        const std::string text = LastError();
        // Searching backwards from position 0 can match at the very start only, so this is a test
        // for a prefix. For code 6001 the text must begin "6001 Error 6001: "; the first number is
        // put there by the test's LastError, the rest comes from the engine.
        EXPECT_EQ(text.rfind(std::to_string(c.code) + " Error " + std::to_string(c.code) + ": ", 0), 0u)
            << text;
        EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
        // An empty password would be found at position 0 of any text and fail the check, so the
        // cases without one are left out.
        if (*c.password) {
            EXPECT_EQ(text.find(c.password), std::string::npos) << text;
        }
    }
}

// A bare name is looked up in the dictionary, in either case and with or without ".ADT". Another
// extension is not dropped, so "MWCAS.DBF" is unknown although "MWCAS" is there. A full path goes
// past the dictionary to the file itself, and its failure is therefore a missing file, not a
// missing entry.
TEST_F(DictionaryConnection, OpensTablesByTheirDictionaryNames) {
    const ADSHANDLE connection = Connect(DictionaryPath(), "user", "s3cret pass");
    struct Case {
        std::string name;
        UNSIGNED32 code;
    } const cases[] = {
        {"OHAPP.ADT", AE_SUCCESS}, // the dictionary's "OHAPP", without the extension
        {"ohapp", AE_SUCCESS},
        {"MWCAS", AE_SUCCESS},
        {"mwcas.adt", AE_SUCCESS},
        {"MWCAS.DBF", AE_TABLE_NOT_IN_DICTIONARY},
        {"PATIENTS", AE_TABLE_NOT_IN_DICTIONARY},
        {"x' OR '1'='1", AE_TABLE_NOT_IN_DICTIONARY},  // names are only ever bound values
        {(Practice() / "MWCAS").string(), AE_SUCCESS}, // a free table by its path, ".ADT" added
        {(Practice() / "NOPE.ADT").string(), AE_FILE_NOT_FOUND},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ADSHANDLE table = 0;
        EXPECT_EQ(Open(connection, c.name, &table), c.code) << LastError();
        if (c.code == AE_TABLE_NOT_IN_DICTIONARY) {
            EXPECT_NE(LastError().find("is not in the data dictionary"), std::string::npos) << LastError();
        }
        // The handle is still 0 after a refused open, so this closes exactly the tables that were
        // opened.
        if (table) {
            EXPECT_EQ(AdsCloseTable(table), AE_SUCCESS);
        }
    }
    char name[64];
    // The length goes in as the size of the buffer and comes back as the length of the text.
    UNSIGNED16 length = sizeof name;
    EXPECT_EQ(AdsDDGetTableProperty(connection, "MWCAS", ADS_DD_TABLE_DEFAULT_INDEX, name, &length),
              AE_SUCCESS);
    EXPECT_EQ(length, 0u);
    // The call before has set the length to 0, which would now be passed as the size of the
    // buffer, so it must be set again.
    length = sizeof name;
    EXPECT_EQ(AdsDDGetTableProperty(connection, "NOPE", ADS_DD_TABLE_DEFAULT_INDEX, name, &length),
              AE_TABLE_NOT_IN_DICTIONARY);
    AdsDisconnect(connection);
}

// The right to change a table is checked at the lock and at the write, not at the open or at a
// field change. The reader can therefore open, read and even set a field, and is refused at the
// two calls that lead to a changed file.
TEST_F(DictionaryConnection, AUserWithoutTheRightIsRefusedLockAndWrite) {
    const ADSHANDLE connection = Connect(DictionaryPath(), "reader", "r3ader");
    const ADSHANDLE table = OpenOk(connection, "OHAPP.ADT");
    EXPECT_EQ(Long(table, "Case Number"), 0); // reading is allowed
    EXPECT_EQ(AdsLockRecord(table, 0), AE_NO_RIGHTS);
    EXPECT_NE(LastError().find("The user \"reader\" has no right to change the table \"OHAPP\""),
              std::string::npos)
        << LastError();
    // Setting a field stores a pending change in the handle and leaves the file alone, so it
    // succeeds even for this user. It also gives the write below something to refuse.
    EXPECT_EQ(AdsSetLong(table, "Case Number", 5), AE_SUCCESS);
    EXPECT_EQ(AdsWriteRecord(table), AE_NO_RIGHTS);
    AdsDisconnect(connection);
}

// Covers two separate failures. An entry whose file is missing does not hinder the connect and
// shows up when that table is opened, while a dictionary file that is no database already fails
// the connect.
TEST(Dictionary, NamingAMissingFileOrBrokenIsAClearError) {
    TempFolder folder;
    engine::CreateDictionary(folder.Path() / "mwddf.add", {{"OHAPP", "gone\\OHAPP.ADT", ""}},
                             {{"user", "pw", {}}});
    const ADSHANDLE connection = Connect((folder.Path() / "mwddf.add").string(), "user", "pw");
    ADSHANDLE table = 0;
    EXPECT_EQ(Open(connection, "OHAPP.ADT", &table), AE_FILE_NOT_FOUND);
    EXPECT_NE(LastError().find("names for the table \"OHAPP\" does not exist"), std::string::npos)
        << LastError();
    AdsDisconnect(connection);

    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the connect reads it.
    std::ofstream(folder.Path() / "junk.add") << "this is no database, just text long enough to be read";
    ADSHANDLE refused = 0;
    EXPECT_EQ(AdsConnect60((folder.Path() / "junk.add").c_str(), 0, "user", "pw", 0, &refused),
              AE_NOT_A_DATABASE);
    EXPECT_NE(LastError().find("junk.add is not a data dictionary"), std::string::npos) << LastError();
}

// Without a dictionary there is nothing to look a bare name up in, so "OHAPP.ADT" is refused even
// though the file lies in the connected folder. Such a connection opens tables by their path.
TEST(FolderConnection, BareNamesFailWith5132AndPathsOpen) {
    TempFolder folder;
    engine::CreatePractice(folder.Path(), false, {});
    const ADSHANDLE connection = Connect(folder.Path().string() + "\\");
    ADSHANDLE table = 0;
    EXPECT_EQ(Open(connection, "OHAPP.ADT", &table), AE_TABLE_NOT_IN_DICTIONARY);
    EXPECT_NE(LastError().find("is a folder connection"), std::string::npos);
    // The way the components name free tables: the folder upper-cased, "\" and the name.
    std::string upper = folder.Path().string();
    // The path now spells its folders in capitals that need not exist on disk. The open has to
    // find them regardless of case, take the backslash as a separator and add ".ADT" by itself.
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    table = OpenOk(connection, upper + "\\MWCAS");
    UNSIGNED16 fields = 0;
    EXPECT_EQ(AdsGetNumFields(table, &fields), AE_SUCCESS);
    EXPECT_EQ(fields, 4u);
    AdsDisconnect(connection);
    EXPECT_EQ(AdsGetNumFields(table, &fields), AE_INVALID_HANDLE); // closed with its connection
}

// Each file is wrong in one way of its own, so every case reaches a different check of the open.
// The texts must name the file or the field, and the handle must stay 0.
TEST(BadInput, EachGivesAClearErrorNamingTheFile) {
    TempFolder folder;
    const fs::path f = folder.Path();
    // This file and the databases below are made by temporaries that are closed at the end of
    // their statements, so nothing of the test itself still holds a file when it is opened.
    std::ofstream(f / "TEXT.ADT") << "not a database at all, but plain text of some length............";
    // The file has a table, but ads_index_order holds the order of the indexes and does not count
    // as data, so the file still "holds no table".
    engine::Database(f / "EMPTY.ADT", engine::Database::Mode::Create)
        .Exec("CREATE TABLE ads_index_order (x)");
    engine::Database(f / "BLOB.ADT", engine::Database::Mode::Create)
        .Exec("CREATE TABLE t (\"Picture\" BLOB)");
    // The column has no COLLATE clause, so SQLite would compare it byte by byte and trailing
    // blanks would count. The open refuses such a character field by name.
    engine::Database(f / "BINARY.ADT", engine::Database::Mode::Create)
        .Exec("CREATE TABLE t (\"Name\" CHAR(8))");
    // A table file stands for one table. With two candidates the open refuses rather than choosing
    // one of them.
    engine::Database(f / "TWO.ADT", engine::Database::Mode::Create)
        .Exec("CREATE TABLE a (x INTEGER); CREATE TABLE b (y INTEGER)");
    // Taken before the open, to show below that a refused file keeps its size.
    const auto textSize = fs::file_size(f / "TEXT.ADT");
    struct Case {
        std::string file;
        UNSIGNED32 code;
        std::string textPart;
    } const cases[] = {
        {"TEXT.ADT", AE_NOT_A_DATABASE, "TEXT.ADT is not a table file: file is not a database."},
        {"EMPTY.ADT", AE_BAD_TABLE, "EMPTY.ADT holds no table."},
        {"BLOB.ADT", AE_BAD_TABLE, "field \"Picture\" of the table file"},
        {"BINARY.ADT", AE_BAD_TABLE, "\"Name\" of the table file"},
        {"TWO.ADT", AE_BAD_TABLE, "holds more than one table"},
        {"MISSING.ADT", AE_FILE_NOT_FOUND, "MISSING.ADT does not exist."},
    };
    const ADSHANDLE connection = Connect(f.string());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        ADSHANDLE table = 0;
        EXPECT_EQ(Open(connection, (f / c.file).string(), &table), c.code);
        EXPECT_NE(LastError().find(c.textPart), std::string::npos) << LastError();
        EXPECT_EQ(table, 0u);
    }
    EXPECT_EQ(fs::file_size(f / "TEXT.ADT"), textSize); // nothing changed
    AdsDisconnect(connection);
}

// A folder practice whose case table holds charts with blanks, nulls and gaps.
class CaseTable : public ::testing::Test {
protected:
    void SetUp() override {
        engine::CreatePractice(folder.Path(), false, {});
        // Records are numbered 1 to 8 in the order of these rows, deliberately unlike the case
        // numbers: record 1 holds case 9 and record 8 holds case 1. The tests use both numberings,
        // so a new row belongs at the end, and the expected walks and counts change with it.
        Sql(folder.Path() / "MWCAS.ADT",
            "INSERT INTO MWCAS VALUES "
            "(9, 'AAA', 0, 'nine'), (2, 'BBB', 1, 'two'), (3, 'AAA', 'Y', 'three'),"
            "(4, 'AAA   ', NULL, 'four'), (5, NULL, 0, 'no chart'),"
            "(NULL, 'BBB', 0, 'no number'), (7, 'CCC', 't', 'seven'), (1, 'AAA', 1, 'one')");
        connection = Connect(folder.Path().string());
        table = OpenOk(connection, (folder.Path() / "MWCAS").string());
        // Order 2 is the index on the chart number, then the case number. The orders count from 1.
        ASSERT_EQ(AdsGetIndexHandleByOrder(table, 2, &byChart), AE_SUCCESS) << LastError();
    }
    void TearDown() override { AdsDisconnect(connection); }
    // Sets both ends of the scope to the same key. The key covers the chart number alone, the
    // first segment of the index, so the scope holds the chart's records whatever their case
    // number. An ASSERT that fails here leaves this helper, not the test that called it.
    void Scope(const std::string& key) {
        const auto* bytes = reinterpret_cast<const UNSIGNED8*>(key.data());
        ASSERT_EQ(AdsSetScope(byChart, ADS_TOP, bytes, static_cast<UNSIGNED16>(key.size()), ADS_STRINGKEY),
                  AE_SUCCESS);
        ASSERT_EQ(AdsSetScope(byChart, ADS_BOTTOM, bytes, static_cast<UNSIGNED16>(key.size()), ADS_STRINGKEY),
                  AE_SUCCESS);
    }
    // Case numbers from here to the end (forward) or the beginning, then the flags.
    std::vector<int> Walk(ADSHANDLE handle, int direction) {
        std::vector<int> numbers;
        // The given handle moves and the table handle reads, which works because they share one
        // cursor. The direction is the step as well as the choice of the flag that ends the loop.
        // A null case number is listed as 0.
        while (!(direction > 0 ? Eof(handle) : Bof(handle))) {
            numbers.push_back(Long(table, "Case Number"));
            EXPECT_EQ(AdsSkip(handle, direction), AE_SUCCESS) << LastError();
        }
        return numbers;
    }

    // TearDown disconnects before the members are destroyed, so the table files are closed by the
    // time this folder object goes.
    TempFolder folder;
    ADSHANDLE connection = 0;
    ADSHANDLE table = 0;
    ADSHANDLE byChart = 0;
};

TEST_F(CaseTable, ListsIndexesInTheirOrder) {
    UNSIGNED16 count = 0;
    ASSERT_EQ(AdsGetNumIndexes(table, &count), AE_SUCCESS);
    ASSERT_EQ(count, 2u);
    // Name and expression by order, at [order - 1]. The expression lists the segments with a
    // semicolon between them.
    const char* expected[][2] = {{"Case Number", "Case Number"},
                                 {"Chart Number", "Chart Number;Case Number"}};
    for (UNSIGNED16 order = 1; order <= count; ++order) {
        ADSHANDLE index = 0;
        ASSERT_EQ(AdsGetIndexHandleByOrder(table, order, &index), AE_SUCCESS);
        char text[64];
        UNSIGNED16 length = sizeof text;
        ASSERT_EQ(AdsGetIndexName(index, text, &length), AE_SUCCESS);
        EXPECT_EQ(std::string(text, length), expected[order - 1][0]);
        // Reading the name has cut the length down to that of the name, 11 for "Case Number", so
        // the full size is given again before the next call.
        length = sizeof text;
        ASSERT_EQ(AdsGetIndexExpr(index, text, &length), AE_SUCCESS);
        EXPECT_EQ(std::string(text, length), expected[order - 1][1]);
        // Starts at 2, which is neither answer, so the 0 below must have been written by the call.
        UNSIGNED16 descending = 2;
        ASSERT_EQ(AdsIsIndexDescending(index, &descending), AE_SUCCESS);
        EXPECT_EQ(descending, 0u);
    }
    ADSHANDLE index = 0;
    EXPECT_EQ(AdsGetIndexHandleByOrder(table, 3, &index), AE_INDEX_NOT_FOUND);
    EXPECT_EQ(AdsGetIndexHandle(table, "chart number", &index), AE_SUCCESS);
    // Asking by name and asking by order give the same handle, so a scope set through one holds
    // for the other as well.
    EXPECT_EQ(index, byChart);
    char small[4];
    UNSIGNED16 length = sizeof small;
    EXPECT_EQ(AdsGetIndexExpr(byChart, small, &length), AE_BUFFER_TOO_SMALL);
    // A buffer that is too small still learns the length it needs: 12 for "Chart Number", 1 for
    // the semicolon and 11 for "Case Number" make 24.
    EXPECT_EQ(length, 24u);
}

// Walks one chart from end to end both ways. Running off the end sets EOF alone and running off
// the beginning sets BOF, and the next step back the other way lands on the record at that end
// instead of passing over it.
TEST_F(CaseTable, ScopedMovesStayWithinTheChart) {
    Scope("AAA"); // "AAA   " belongs to it: trailing blanks do not count
    ASSERT_EQ(AdsGotoTop(byChart), AE_SUCCESS);
    EXPECT_FALSE(Bof(byChart));
    // The case numbers of records 8, 3, 4 and 1: the index order within the chart, not the order
    // of the rows.
    EXPECT_EQ(Walk(byChart, 1), (std::vector<int>{1, 3, 4, 9}));
    EXPECT_TRUE(Eof(byChart));
    EXPECT_FALSE(Bof(byChart));
    UNSIGNED16 isNull = 0;
    EXPECT_EQ(AdsIsEmpty(table, "Case Number", &isNull), AE_SUCCESS);
    EXPECT_TRUE(isNull);                         // past the end there is no current record
    ASSERT_EQ(AdsSkip(byChart, -1), AE_SUCCESS); // back from the end: the last
    EXPECT_EQ(Walk(byChart, -1), (std::vector<int>{9, 4, 3, 1}));
    EXPECT_TRUE(Bof(byChart));
    ASSERT_EQ(AdsGotoBottom(byChart), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), 9);
    EXPECT_EQ(Text(table, "Chart Number"), "AAA     "); // padded to the field's length

    Scope("BBB"); // a null case number sorts first
    ASSERT_EQ(AdsGotoTop(byChart), AE_SUCCESS);
    // Left at 1 by the check further up, so it is cleared first to make the next check mean
    // something.
    isNull = 0;
    EXPECT_EQ(AdsIsEmpty(table, "Case Number", &isNull), AE_SUCCESS);
    EXPECT_TRUE(isNull);
    // Record 6 has a null case number, which reads as 0, and comes before record 2.
    EXPECT_EQ(Walk(byChart, 1), (std::vector<int>{0, 2}));

    Scope("AAA "); // a key with trailing blanks
    UNSIGNED32 count = 0;
    // The handle decides what is counted: through the index, the records within its scope, here 1,
    // 3, 4 and 8.
    ASSERT_EQ(AdsGetRecordCount(byChart, ADS_RESPECTSCOPES, &count), AE_SUCCESS);
    EXPECT_EQ(count, 4u);
    ASSERT_EQ(AdsGetRecordCount(table, ADS_IGNOREFILTERS, &count), AE_SUCCESS);
    EXPECT_EQ(count, 8u); // the whole table, whatever the scope
}

// Keys arrive as text even for a numeric index and are turned into a number, blanks around it
// ignored. A text that is no number is refused.
TEST_F(CaseTable, ANumericFirstSegmentTakesItsKeyAsANumber) {
    ADSHANDLE byNumber = 0;
    ASSERT_EQ(AdsGetIndexHandleByOrder(table, 1, &byNumber), AE_SUCCESS);
    const auto set = [&](UNSIGNED16 option, const std::string& key) {
        return AdsSetScope(byNumber, option, reinterpret_cast<const UNSIGNED8*>(key.data()),
                           static_cast<UNSIGNED16>(key.size()), ADS_STRINGKEY);
    };
    ASSERT_EQ(set(ADS_TOP, "3"), AE_SUCCESS);
    ASSERT_EQ(set(ADS_BOTTOM, " 7 "), AE_SUCCESS);
    ASSERT_EQ(AdsGotoTop(byNumber), AE_SUCCESS);
    // Both ends belong to the scope. Cases 1 and 2 lie below it, 9 above it, and the null case
    // number of record 6 is outside as well.
    EXPECT_EQ(Walk(byNumber, 1), (std::vector<int>{3, 4, 5, 7}));
    ASSERT_EQ(AdsClearScope(byNumber, ADS_BOTTOM), AE_SUCCESS);
    ASSERT_EQ(AdsGotoBottom(byNumber), AE_SUCCESS);
    // With the bottom end cleared the scope is open upwards, so the last record is the highest
    // case number of the table.
    EXPECT_EQ(Long(table, "Case Number"), 9);
    EXPECT_EQ(set(ADS_TOP, "three"), AE_INVALID_ARGUMENT);
    EXPECT_NE(LastError().find("The scope key \"three\" does not fit the index Case Number"),
              std::string::npos)
        << LastError();
}

// A move that finds nothing leaves no current record. Both flags are then set, each field reads as
// null, 0 or false without an error, and a further skip in the same direction changes nothing.
TEST_F(CaseTable, AnEmptyScopeIsBofAndEofWithNullFields) {
    Scope("ZZZ");
    for (const auto move : {+1, -1}) {
        SCOPED_TRACE(move);
        ASSERT_EQ(move > 0 ? AdsGotoTop(byChart) : AdsGotoBottom(byChart), AE_SUCCESS);
        EXPECT_TRUE(Bof(byChart));
        EXPECT_TRUE(Eof(byChart));
        UNSIGNED16 isNull = 0;
        EXPECT_EQ(AdsIsEmpty(table, "Case Number", &isNull), AE_SUCCESS);
        EXPECT_TRUE(isNull);
        EXPECT_EQ(Long(table, "Case Number"), 0);
        // Starts at 1, so the false below must come from the call. The count further down starts
        // at 1 for the same reason.
        UNSIGNED16 logical = 1;
        EXPECT_EQ(AdsGetLogical(table, "Cash Case", &logical), AE_SUCCESS);
        EXPECT_EQ(logical, 0u);
        EXPECT_EQ(RecordNumber(table), 0u);
        EXPECT_EQ(AdsSkip(byChart, move), AE_SUCCESS);
        EXPECT_TRUE(Bof(byChart) && Eof(byChart));
    }
    UNSIGNED32 count = 1;
    ASSERT_EQ(AdsGetRecordCount(byChart, ADS_RESPECTSCOPES, &count), AE_SUCCESS);
    EXPECT_EQ(count, 0u);
    ASSERT_EQ(AdsClearScope(byChart, ADS_TOP), AE_SUCCESS);
    ASSERT_EQ(AdsClearScope(byChart, ADS_BOTTOM), AE_SUCCESS);
    ASSERT_EQ(AdsGotoTop(byChart), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), 5); // the null chart sorts first
}

// Covers the moves through the table handle, which follow the record number and know no scope, and
// the flags at both ends.
TEST_F(CaseTable, RecordOrderMovesAndFlags) {
    ASSERT_EQ(AdsGotoTop(table), AE_SUCCESS);
    EXPECT_EQ(RecordNumber(table), 1u);
    EXPECT_EQ(Walk(table, 1), (std::vector<int>{9, 2, 3, 4, 5, 0, 7, 1}));
    EXPECT_TRUE(Eof(table));
    EXPECT_EQ(RecordNumber(table), 0u);
    // Past the end the first step back lands on the last record, so three steps give 8, 7 and 6.
    ASSERT_EQ(AdsSkip(table, -3), AE_SUCCESS);
    EXPECT_EQ(RecordNumber(table), 6u);
    // Only five records lie before record 6, so ten steps back run off the beginning. That sets
    // BOF and leaves EOF unset, unlike going to a record that does not exist, which sets both.
    ASSERT_EQ(AdsSkip(table, -10), AE_SUCCESS);
    EXPECT_TRUE(Bof(table));
    EXPECT_FALSE(Eof(table));
    ASSERT_EQ(AdsSkip(table, 1), AE_SUCCESS); // from before the first: the first
    EXPECT_EQ(RecordNumber(table), 1u);
    ASSERT_EQ(AdsGotoRecord(table, 7), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), 7);
    ASSERT_EQ(AdsGotoRecord(table, 70), AE_SUCCESS); // a record that does not exist
    EXPECT_TRUE(Bof(table) && Eof(table));
    // Moving on the index handle from a record continues in index order.
    ASSERT_EQ(AdsGotoRecord(table, 3), AE_SUCCESS); // case 3 of AAA
    ASSERT_EQ(AdsSkip(byChart, 1), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), 4);
}

// Changes are committed to the file between the calls, and each move or refresh must show the file
// as it is at that moment. A record read ahead or a snapshot kept open across calls would fail
// here.
TEST_F(CaseTable, SeesOtherConnectionsCommittedChanges) {
    ASSERT_EQ(AdsGotoTop(table), AE_SUCCESS);
    // The cursor stands on record 1 while record 2 changes, so the next skip has to fetch the new
    // text. The inserted row becomes record 9.
    Sql(folder.Path() / "MWCAS.ADT", "UPDATE MWCAS SET \"Description\" = 'changed' WHERE rowid = 2;"
                                     "INSERT INTO MWCAS VALUES (10, 'AAA', 0, 'ten')");
    ASSERT_EQ(AdsSkip(table, 1), AE_SUCCESS);
    // The description is padded to the length of its field, 7 characters and 23 blanks making 30.
    EXPECT_EQ(Text(table, "Description"), std::string("changed") + std::string(23, ' '));
    Scope("AAA");
    ASSERT_EQ(AdsGotoBottom(byChart), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), 10);
    Sql(folder.Path() / "MWCAS.ADT", "UPDATE MWCAS SET \"Case Number\" = 11 WHERE \"Case Number\" = 10");
    ASSERT_EQ(AdsRefreshRecord(table), AE_SUCCESS);
    // The refresh finds the record by its number, so it stays on record 9 although its index key
    // moved from 10 to 11.
    EXPECT_EQ(Long(table, "Case Number"), 11);
    Sql(folder.Path() / "MWCAS.ADT", "DELETE FROM MWCAS WHERE \"Case Number\" = 11");
    EXPECT_EQ(AdsRefreshRecord(table), AE_NO_CURRENT_RECORD);
    EXPECT_NE(LastError().find("The record 9 of the table file"), std::string::npos) << LastError();
    EXPECT_TRUE(Bof(table) && Eof(table));
    // The first failure names record 9 and drops it. From then on there is no current record to
    // refresh at all, which gives the same code.
    EXPECT_EQ(AdsRefreshRecord(table), AE_NO_CURRENT_RECORD);
}

// Walks over random data with nulls and duplicates give exactly SQLite's order, forward
// and backward, for an ascending and a descending index.
TEST(IndexOrder, MatchesTheSortedOrderBothWays) {
    TempFolder folder;
    engine::CreatePractice(folder.Path(), false, {});
    const fs::path file = folder.Path() / "MWCAS.ADT";
    // A fixed seed gives the same rows on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string sql = "BEGIN;";
    // Draws from 8 charts and 6 numbers, with 0 standing for null in both. That makes at most 48
    // different keys for 300 rows, so equal keys are certain and the record number has to settle
    // their order. Each chart is stored with its number modulo 3 trailing blanks: "C1" with one,
    // "C2" with two, "C3" with none.
    for (int i = 0; i < 300; ++i) {
        const int chart = static_cast<int>(random() % 8);
        const int number = static_cast<int>(random() % 6);
        sql += "INSERT INTO MWCAS (\"Case Number\", \"Chart Number\") VALUES (" +
               (number == 0 ? std::string("NULL") : std::to_string(number)) + ", " +
               (chart == 0 ? std::string("NULL")
                           : "'C" + std::to_string(chart) + std::string(chart % 3, ' ') + "'") +
               ");";
    }
    // An index needs its row in ads_index_order to get a place; this one becomes order 3, after
    // the two the table already has.
    sql += "CREATE INDEX \"Backwards\" ON MWCAS (\"Chart Number\" DESC, \"Case Number\" DESC);"
           "INSERT INTO ads_index_order VALUES ('Backwards', 3); COMMIT;";
    Sql(file, sql);
    std::vector<UNSIGNED32> expected;
    std::map<UNSIGNED32, std::string> charts;
    {
        engine::Database db(file, engine::Database::Mode::ReadOnly);
        // The reference order comes from SQLite itself. The rowid at the end makes it unambiguous
        // for equal keys.
        auto s = db.Prepare(
            "SELECT rowid, \"Chart Number\" FROM MWCAS ORDER BY \"Chart Number\", \"Case Number\", rowid");
        while (s.Step()) {
            expected.push_back(static_cast<UNSIGNED32>(s.ColumnInt(0)));
            // Keeps the text as stored, trailing blanks included, for picking out the records of a
            // scope below.
            charts[expected.back()] = s.ColumnText(1);
        }
    }
    const ADSHANDLE connection = Connect(folder.Path().string());
    const ADSHANDLE table = OpenOk(connection, file.string());
    for (const UNSIGNED16 order : {UNSIGNED16{2}, UNSIGNED16{3}}) {
        SCOPED_TRACE(order);
        ADSHANDLE index = 0;
        ASSERT_EQ(AdsGetIndexHandleByOrder(table, order, &index), AE_SUCCESS);
        UNSIGNED16 descending = 0;
        AdsIsIndexDescending(index, &descending);
        EXPECT_EQ(descending, order == 3 ? 1u : 0u);
        std::vector<UNSIGNED32> forward, backward;
        for (AdsGotoTop(index); !Eof(index); AdsSkip(index, 1))
            forward.push_back(RecordNumber(table));
        for (AdsGotoBottom(index); !Bof(index); AdsSkip(index, -1))
            backward.push_back(RecordNumber(table));
        std::vector<UNSIGNED32> want = expected;
        // A descending index is expected to be the exact mirror of the ascending one, ties
        // included: records 5 and 9 with equal keys come as 9, 5.
        if (descending)
            std::reverse(want.begin(), want.end());
        EXPECT_EQ(forward, want);
        std::reverse(want.begin(), want.end());
        EXPECT_EQ(backward, want);

        // Scoped to one chart ("C1" is stored with a trailing blank), in the index's direction.
        std::vector<UNSIGNED32> scoped, wantScoped;
        // The scope key is "C1" while the rows hold "C1 ", so the scope must match without regard
        // to the trailing blank.
        for (const UNSIGNED32 record : expected)
            if (charts[record] == "C1 ")
                wantScoped.push_back(record);
        if (descending)
            std::reverse(wantScoped.begin(), wantScoped.end());
        const std::string key = "C1";
        for (const UNSIGNED16 option : {ADS_TOP, ADS_BOTTOM})
            ASSERT_EQ(
                AdsSetScope(index, option, reinterpret_cast<const UNSIGNED8*>(key.data()), 2, ADS_STRINGKEY),
                AE_SUCCESS);
        for (AdsGotoTop(index); !Eof(index); AdsSkip(index, 1))
            scoped.push_back(RecordNumber(table));
        // Two empty lists would be equal too, so this makes sure that the scope found something.
        EXPECT_FALSE(scoped.empty());
        EXPECT_EQ(scoped, wantScoped);
        std::vector<UNSIGNED32> scopedBack;
        for (AdsGotoBottom(index); !Bof(index); AdsSkip(index, -1))
            scopedBack.push_back(RecordNumber(table));
        EXPECT_EQ(scopedBack, std::vector<UNSIGNED32>(wantScoped.rbegin(), wantScoped.rend()));

        ASSERT_EQ(AdsClearScope(index, ADS_BOTTOM), AE_SUCCESS);
        // Only the top end set: from "C1" on in the index's direction, NULL charts outside.
        std::vector<UNSIGNED32> fromTop, wantFromTop;
        for (const UNSIGNED32 record : expected) {
            // Cuts off the trailing blanks, "C1 " becoming "C1". For a text without any other
            // character the search gives npos, and npos + 1 wraps to 0, so the chart becomes empty
            // and is left out below.
            const std::string chart = charts[record].substr(0, charts[record].find_last_not_of(' ') + 1);
            // The top is where the index begins. Going up from "C1" takes in "C1" to "C7"; going
            // down from it leaves "C1" alone, the lowest chart there is.
            if (!chart.empty() && (descending ? chart <= "C1" : chart >= "C1"))
                wantFromTop.push_back(record);
        }
        if (descending)
            std::reverse(wantFromTop.begin(), wantFromTop.end());
        for (AdsGotoTop(index); !Eof(index); AdsSkip(index, 1))
            fromTop.push_back(RecordNumber(table));
        EXPECT_EQ(fromTop, wantFromTop);
        fromTop.clear();
        for (AdsGotoBottom(index); !Bof(index); AdsSkip(index, -1))
            fromTop.push_back(RecordNumber(table));
        EXPECT_EQ(fromTop, std::vector<UNSIGNED32>(wantFromTop.rbegin(), wantFromTop.rend()));
        // The bottom end was cleared above, so this leaves the index without a scope.
        ASSERT_EQ(AdsClearScope(index, ADS_TOP), AE_SUCCESS);
    }
    AdsDisconnect(connection);
}

// An appointment table of three rows, built anew for each test because these tests change it. Two
// handles are open on the same file, so that locks can be tried against each other within one
// process and one connection.
class AppointmentTable : public ::testing::Test {
protected:
    void SetUp() override {
        engine::CreatePractice(folder.Path(), false, {});
        // Record 1 is filled throughout, record 2 has a negative case number and is null from the
        // date on, and record 3 has a chart number with leading blanks and a number kept as text
        // in its note.
        Sql(File(), "INSERT INTO OHAPP VALUES ('AAA', 0, '2026-12-01', '09:30', 15, 'checkup'),"
                    "('BBB', -3, NULL, NULL, NULL, NULL), ('  7', NULL, NULL, NULL, 30, '12')");
        connection = Connect(folder.Path().string());
        table = OpenOk(connection, File().string());
        other = OpenOk(connection, File().string());
    }
    void TearDown() override { AdsDisconnect(connection); }
    fs::path File() const { return folder.Path() / "OHAPP.ADT"; }

    TempFolder folder;
    ADSHANDLE connection = 0;
    ADSHANDLE table = 0;
    ADSHANDLE other = 0; // a second handle on the same file
};

// Reads convert where the value has a sensible form in the wanted type and are refused where the
// field's type has none. The sets at the end are checked as they are made, before any lock or
// write.
TEST_F(AppointmentTable, FieldReadsConvertOrRefuse) {
    ASSERT_EQ(AdsGotoRecord(table, 1), AE_SUCCESS);
    EXPECT_EQ(Text(table, "date"), "2026-12-01");
    EXPECT_EQ(Text(table, "Start Time"), "09:30");
    EXPECT_EQ(Text(table, "Case Number"), "0");
    EXPECT_EQ(Long(table, "Length"), 15);
    UNSIGNED16 type = 0;
    UNSIGNED32 length = 0;
    EXPECT_EQ(AdsGetFieldType(table, "Length", &type), AE_SUCCESS);
    EXPECT_EQ(type, ADS_SHORTINT);
    EXPECT_EQ(AdsGetFieldLength(table, "Note", &length), AE_SUCCESS);
    EXPECT_EQ(length, 60u);
    SIGNED32 number = 0;
    EXPECT_EQ(AdsGetLong(table, "Date", &number), AE_DATA_TYPE_MISMATCH);
    UNSIGNED16 logical = 0;
    EXPECT_EQ(AdsGetLogical(table, "Case Number", &logical), AE_DATA_TYPE_MISMATCH);
    EXPECT_NE(LastError().find("\"Case Number\" of type INTEGER cannot be read or written as a logical"),
              std::string::npos)
        << LastError();
    EXPECT_EQ(AdsGetLong(table, "Missing", &number), AE_FIELD_NOT_FOUND);
    EXPECT_NE(LastError().find("has no field \"Missing\""), std::string::npos);
    ASSERT_EQ(AdsGotoRecord(table, 3), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), 0); // null reads 0
    EXPECT_EQ(Long(table, "Note"), 12);       // a text holding a number
    // Leading blanks are part of the value and stay; blanks are added at the end up to the field's
    // 8 characters.
    EXPECT_EQ(Text(table, "Chart Number"), "  7     ");
    ASSERT_EQ(AdsGotoRecord(table, 2), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), -3);
    // Length is a 16-bit field, -32768 to 32767, so 32768 is one too many while -32768 just fits.
    EXPECT_EQ(AdsSetLong(table, "Length", 32768), AE_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(AdsSetLong(table, "Length", -32768), AE_SUCCESS);
    // Nine characters for a field of 8 are refused, not cut off.
    EXPECT_EQ(AdsSetString(table, "Chart Number", "TOOLONGXX", 9), AE_VALUE_OUT_OF_RANGE);
    EXPECT_EQ(AdsSetString(table, "Date", "1.2.2026", 8), AE_DATA_TYPE_MISMATCH);
    EXPECT_EQ(AdsSetLogical(table, "Case Number", 1), AE_DATA_TYPE_MISMATCH);
}

// Field names match whole and without regard to the case of a to z only.
TEST_F(AppointmentTable, FieldNamesMatchWholeIgnoringCase) {
    // Record 2 holds -3, a value that neither a null nor a missing field would give.
    ASSERT_EQ(AdsGotoRecord(table, 2), AE_SUCCESS);
    const struct {
        const char* name;
        bool found;
    } cases[] = {{"Case Number", true},   {"case number", true},
                 {"CASE NUMBER", true},   {"cASE nUMBER", true},
                 {"Case Numbe", false},   {"Case Numberr", false},
                 {"Case_Number", false},  {"Case Numbex", false},
                 {"Case Number ", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SIGNED32 number = 0;
        EXPECT_EQ(AdsGetLong(table, c.name, &number), c.found ? AE_SUCCESS : AE_FIELD_NOT_FOUND);
        if (c.found) {
            EXPECT_EQ(number, -3);
        }
    }
    // Reads of different fields in turn each find their own.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(Text(table, "chart number"), "BBB     ");
        EXPECT_EQ(Long(table, "CASE NUMBER"), -3);
    }
    // A buffer too small names the field, as it is spelt in the table.
    char buffer[4];
    UNSIGNED32 length = sizeof buffer;
    // The name is asked for in capitals, but the error text must use the table's own spelling. The
    // length comes back as 8, the padded length of the field.
    EXPECT_EQ(AdsGetString(table, "CHART NUMBER", buffer, &length), AE_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 8u);
    EXPECT_NE(LastError().find("characters of the field \"Chart Number\""), std::string::npos) << LastError();
}

TEST(Logical, StoredValuesReadAsTheFieldCompares) {
    TempFolder folder;
    engine::CreatePractice(folder.Path(), false, {});
    Sql(folder.Path() / "MWCAS.ADT",
        "INSERT INTO MWCAS (\"Cash Case\", \"Description\") VALUES (1, 'Yes'), ('T', 'true'), ('t', 'T'),"
        "('Y', 'y'), ('y', 'x'), ('1', ''), (0, 'N'), ('F', NULL), ('N', 'no'), ('0', 'f'), (' ', ' Y'), "
        "(NULL, 'n'),"
        "(2, 'tea'), ('YES', NULL)");
    // One entry per row above, at [record - 1]. In the logical field the whole value counts: 1,
    // '1' and a single T or Y in either case are true, so 2 and 'YES' are false, as are the blank
    // and null.
    const bool cash[] = {true,  true,  true,  true,  true,  true,  false,
                         false, false, false, false, false, false, false};
    // In the character field the first character decides: 'Yes', 'true' and even 'tea' are true,
    // while ' Y' is false because it starts with a blank.
    const bool description[] = {true,  true,  true,  true,  false, false, false,
                                false, false, false, false, false, true,  false};
    const ADSHANDLE connection = Connect(folder.Path().string());
    const ADSHANDLE table = OpenOk(connection, (folder.Path() / "MWCAS.ADT").string());
    for (UNSIGNED32 record = 1; record <= 14; ++record) {
        SCOPED_TRACE(record);
        ASSERT_EQ(AdsGotoRecord(table, record), AE_SUCCESS);
        UNSIGNED16 value = 9;
        ASSERT_EQ(AdsGetLogical(table, "Cash Case", &value), AE_SUCCESS);
        EXPECT_EQ(value != 0, cash[record - 1]);
        ASSERT_EQ(AdsGetLogical(table, "Description", &value), AE_SUCCESS);
        EXPECT_EQ(value != 0, description[record - 1]);
    }
    AdsDisconnect(connection);
}

// Follows one change through its whole course: set without a lock, refused without a lock, refused
// again because the row changed, then written after a fresh read. The order matters, since the
// later checks rest on the locks taken and the change kept by the earlier ones.
TEST_F(AppointmentTable, WriteNeedsThisHandlesLockAndWritesOnlyChangedFields) {
    ASSERT_EQ(AdsGotoRecord(table, 1), AE_SUCCESS);
    ASSERT_EQ(AdsSetLong(table, "Case Number", 42), AE_SUCCESS);
    EXPECT_EQ(Long(table, "Case Number"), 42); // the pending change reads back
    EXPECT_EQ(AdsWriteRecord(table), AE_NOT_LOCKED);
    ASSERT_EQ(AdsLockRecord(table, 0), AE_SUCCESS);
    UNSIGNED16 locked = 0;
    EXPECT_EQ(AdsIsRecordLocked(table, 1, &locked), AE_SUCCESS);
    EXPECT_TRUE(locked);
    // The question is whether this handle holds the lock, so the second handle gets no although
    // the record is locked.
    EXPECT_EQ(AdsIsRecordLocked(other, 1, &locked), AE_SUCCESS);
    EXPECT_FALSE(locked);
    EXPECT_EQ(AdsLockRecord(other, 1), AE_RECORD_LOCKED); // another handle, same process
    EXPECT_NE(LastError().find("The record 1 of the table file"), std::string::npos);
    EXPECT_EQ(AdsLockRecord(other, 2), AE_SUCCESS); // other records stay free
    // A program that takes no lock changes another field meanwhile: the write refuses the
    // record it did not read, writes nothing, and keeps the change and the lock.
    Sql(File(), "UPDATE OHAPP SET \"Note\" = 'moved' WHERE rowid = 1");
    EXPECT_EQ(AdsWriteRecord(table), AE_RECORD_CHANGED);
    EXPECT_NE(LastError().find("The record 1 of the table file " + File().string() +
                               " was changed by another program since it was read."),
              std::string::npos)
        << LastError();
    EXPECT_EQ(Long(table, "Case Number"), 42);
    EXPECT_EQ(AdsIsRecordLocked(table, 1, &locked), AE_SUCCESS);
    EXPECT_TRUE(locked);
    // Read again, it takes the change; the other program's stays.
    ASSERT_EQ(AdsRefreshRecord(table), AE_SUCCESS);
    // The refresh dropped the pending 42 and shows the stored 0 again, which is why the change is
    // set once more before the write.
    EXPECT_EQ(Long(table, "Case Number"), 0);
    ASSERT_EQ(AdsSetLong(table, "Case Number", 42), AE_SUCCESS);
    ASSERT_EQ(AdsWriteRecord(table), AE_SUCCESS) << LastError();
    // The write touched the case number alone. Had it written back the whole record as first read,
    // the note would be 'checkup' again.
    EXPECT_EQ(Text(table, "Note").substr(0, 6), "moved ");
    ASSERT_EQ(AdsUnlockRecord(table, 0), AE_SUCCESS);
    EXPECT_EQ(AdsLockRecord(other, 1), AE_SUCCESS);
    ASSERT_EQ(AdsGotoRecord(other, 1), AE_SUCCESS);
    EXPECT_EQ(Long(other, "Case Number"), 42);
    // This handle holds records 1 and 2 by now, and the two locks below succeed only if the close
    // released both.
    ASSERT_EQ(AdsCloseTable(other), AE_SUCCESS); // releases its locks
    EXPECT_EQ(AdsLockRecord(table, 1), AE_SUCCESS);
    EXPECT_EQ(AdsLockRecord(table, 2), AE_SUCCESS);
}

TEST_F(AppointmentTable, ARefusedWriteKeepsThePendingChangeAndTheLock) {
    // The trigger makes SQLite itself abort the update, for -500 here, after the lock and the
    // comparison with the stored row have passed. Its message must reach the caller.
    Sql(File(), "CREATE TRIGGER no_negatives BEFORE UPDATE ON OHAPP WHEN NEW.\"Case Number\" < -100 "
                "BEGIN SELECT RAISE(ABORT, 'case numbers below -100 are refused'); END");
    ASSERT_EQ(AdsGotoRecord(table, 2), AE_SUCCESS);
    ASSERT_EQ(AdsLockRecord(table, 0), AE_SUCCESS);
    ASSERT_EQ(AdsSetLong(table, "Case Number", -500), AE_SUCCESS);
    EXPECT_EQ(AdsWriteRecord(table), AE_DATABASE_ERROR);
    EXPECT_NE(LastError().find("refused the write of record 2: case numbers below -100 are refused"),
              std::string::npos)
        << LastError();
    EXPECT_EQ(Long(table, "Case Number"), -500);
    UNSIGNED16 locked = 0;
    AdsIsRecordLocked(table, 0, &locked);
    EXPECT_TRUE(locked);
    // Reads the file through a connection of its own, because the table handle would answer with
    // the pending -500 and not with the stored -3.
    engine::Database db(File(), engine::Database::Mode::ReadOnly);
    auto s = db.Prepare("SELECT \"Case Number\" FROM OHAPP WHERE rowid = 2");
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.ColumnInt(0), -3);
    ASSERT_EQ(AdsSetLong(table, "Case Number", 8), AE_SUCCESS);
    // The lock taken before the refused write still holds, so a corrected value can be written
    // without locking again.
    EXPECT_EQ(AdsWriteRecord(table), AE_SUCCESS) << LastError();
}

// A record deleted by another program while locked: it leaves no current record to unlock
// by, but its number still releases it, for the next record SQLite gives that number.
TEST_F(AppointmentTable, ALockIsReleasedByItsNumberAfterItsRecordWasDeleted) {
    ASSERT_EQ(AdsGotoRecord(table, 3), AE_SUCCESS);
    ASSERT_EQ(AdsLockRecord(table, 0), AE_SUCCESS);
    Sql(File(), "DELETE FROM OHAPP WHERE rowid = 3");
    // The refresh finds the row gone and drops the current record, so record 0, meaning the
    // current one, no longer names anything to unlock.
    EXPECT_EQ(AdsRefreshRecord(table), AE_NO_CURRENT_RECORD);
    EXPECT_EQ(AdsUnlockRecord(table, 0), AE_NO_CURRENT_RECORD);
    EXPECT_NE(LastError().find("has no current record to unlock"), std::string::npos) << LastError();
    // SQLite gives a new row the highest rowid plus one. With record 3 deleted the highest is 2,
    // so the new row is number 3 again and falls under the lock still held.
    Sql(File(), "INSERT INTO OHAPP (\"Chart Number\") VALUES ('NEW')");
    EXPECT_EQ(AdsLockRecord(other, 3), AE_RECORD_LOCKED);
    ASSERT_EQ(AdsUnlockRecord(table, 3), AE_SUCCESS) << LastError();
    EXPECT_EQ(AdsLockRecord(other, 3), AE_SUCCESS);
    ASSERT_EQ(AdsGotoRecord(other, 3), AE_SUCCESS);
    EXPECT_EQ(Text(other, "Chart Number"), "NEW     ");
}

// Names with quotes and statement text are only ever identifiers.
TEST(Injection, QuotedFieldAndTableNamesCannotChangeAStatement) {
    TempFolder folder;
    const fs::path file = folder.Path() / "ODD.ADT";
    // Closes a quoted identifier early and goes on as a statement of its own if it is ever put
    // into SQL without doubling its quotes. The table and index names carry quotes as well.
    const std::string field = "x\" = 1; DROP TABLE \"t\"; --";
    engine::CreateTableFile(
        file, "t\"; DROP TABLE ads_index_order; --",
        {{field, {engine::FieldKind::Integer, 4, 0}}, {"Chart Number", {engine::FieldKind::Character, 8, 0}}},
        {{"i\"x", {field}, false}});
    // Within a quoted identifier a quote is written twice, so this names the table created above.
    Sql(file, "INSERT INTO \"t\"\"; DROP TABLE ads_index_order; --\" VALUES (1, 'A'), (2, 'B')");
    const ADSHANDLE connection = Connect(folder.Path().string());
    const ADSHANDLE table = OpenOk(connection, file.string());
    ADSHANDLE index = 0;
    ASSERT_EQ(AdsGetIndexHandleByOrder(table, 1, &index), AE_SUCCESS);
    ASSERT_EQ(AdsGotoBottom(index), AE_SUCCESS);
    EXPECT_EQ(Long(table, field.c_str()), 2);
    ASSERT_EQ(AdsLockRecord(table, 0), AE_SUCCESS);
    const std::string value = "'); DROP TABLE x; --";
    // Passes the first 8 characters, "'); DROP", which just fill the field and still hold the
    // quote that would end a text literal.
    ASSERT_EQ(AdsSetString(table, "Chart Number", value.c_str(), 8), AE_SUCCESS);
    ASSERT_EQ(AdsSetLong(table, field.c_str(), 7), AE_SUCCESS);
    ASSERT_EQ(AdsWriteRecord(table), AE_SUCCESS) << LastError();
    // The write moved the current record's key from 2 to 7. The step back starts from the new key
    // and finds the record with 1.
    ASSERT_EQ(AdsSkip(index, -1), AE_SUCCESS);
    EXPECT_EQ(Long(table, field.c_str()), 1);
    EXPECT_EQ(Text(table, "Chart Number"), "A       ");
    ASSERT_EQ(AdsGotoBottom(index), AE_SUCCESS);
    EXPECT_EQ(Text(table, "Chart Number"), value.substr(0, 8));
    AdsDisconnect(connection);
    engine::Database db(file, engine::Database::Mode::ReadOnly);
    auto s = db.Prepare("SELECT count(*) FROM sqlite_schema WHERE type = 'table'");
    ASSERT_TRUE(s.Step());
    // The two are the data table and ads_index_order, the targets of the DROP statements in the
    // names.
    EXPECT_EQ(s.ColumnInt(0), 2); // both tables still there
}

// Both threads fail with the same code but different texts, so a shared error would show: the
// second text would replace the first. The join comes before the reads, so the other thread has
// finished writing its text.
TEST(Handles, TheLastErrorBelongsToItsThread) {
    EXPECT_EQ(AdsGotoTop(0), AE_INVALID_HANDLE);
    std::string seenElsewhere;
    std::thread([&] {
        EXPECT_EQ(AdsDisconnect(0), AE_INVALID_HANDLE);
        seenElsewhere = LastError();
    }).join();
    EXPECT_EQ(seenElsewhere, "6001 Error 6001: The handle 0 is not an open connection.");
    EXPECT_EQ(LastError(), "6001 Error 6001: The handle 0 is not an open table or index.");
}

TEST(Handles, InvalidHandlesAndNullArgumentsFailCleanly) {
    UNSIGNED16 flag = 0;
    EXPECT_EQ(AdsAtEOF(0, &flag), AE_INVALID_HANDLE);
    EXPECT_EQ(AdsGotoTop(987654321), AE_INVALID_HANDLE);
    EXPECT_EQ(AdsDisconnect(42), AE_INVALID_HANDLE);
    // The place for the new handle is required, so a null there is refused. This error is the one
    // read back below.
    EXPECT_EQ(AdsConnect60("/", 0, "", "", 0, nullptr), AE_INVALID_ARGUMENT);
    UNSIGNED32 code = 0;
    char text[16];
    UNSIGNED16 length = sizeof text;
    EXPECT_EQ(AdsGetLastError(&code, text, &length), AE_BUFFER_TOO_SMALL);
    EXPECT_EQ(code, AE_INVALID_ARGUMENT);
    // The buffer is filled to its last byte with the start of the text and no terminating zero, so
    // the string is built from the size: "Error 6002: The " is exactly 16 characters.
    EXPECT_EQ(std::string(text, sizeof text), "Error 6002: The ");
    // The call that failed for want of room has not replaced the error it was asked for, so the
    // whole text can still be read.
    const std::string whole = LastError();
    EXPECT_EQ(length, whole.size() - 5); // the whole length, less the test's "6002 " lead
}

} // namespace
