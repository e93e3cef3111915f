/*
 * Opens connections, and the two tables that go through them, against practice folders written
 * into a temporary home, and checks the states and messages that result. A typical test writes
 * table files or a dictionary, sets a login on a TPracticeForm, calls OpenBoth with a connect path
 * and then looks at the connection first and the tables after it. The fixture supplies one
 * appointment and one case of chart "A", so a test that writes nothing more still has tables to
 * open. The tests of the dictionary flag and of the table folder work on path strings alone.
 */
#include "AdsConnection.h"

#include "AdsClient.h"
#include "AdsError.h"
#include "AdsTable.h"
#include "PracticeFiles.h"
#include "PracticeForm.h"
#include "Sql.h"
#include "TempProfile.h"
#include "Text.h"

#include <functional>
#include <gtest/gtest.h>
#include <sodium.h>

using namespace test_support;
using namespace testing_practice;

namespace {

// Tests write through home.PracticeFolder() and open through this path, so the two must lead to
// the same folder.
const std::string kFolder = "D:\\DATA\\PRACTICE\\";

// The client library's own text for a refused connect of `path`.
std::string LibraryTextForConnect(const std::string& path, const std::string& user,
                                  const std::string& password) {
    ADSHANDLE handle = 0;
    // This connect has to fail, because the text read below is the library's last error. The error
    // is fetched at once, before another library call can replace it.
    EXPECT_NE(AdsConnect60(path.c_str(), 0, user.c_str(), password.c_str(), 0, &handle), AE_SUCCESS);
    UNSIGNED32 code = 0;
    char text[1024] = {};
    // The length goes in as the size of the buffer, 1024, and comes back as the length of the
    // text, to which the returned string is cut.
    UNSIGNED16 length = sizeof text;
    AdsGetLastError(&code, text, &length);
    return std::string(text, length);
}

// The test framework builds a new fixture for each test, so files that one test adds or changes in
// its home do not reach the next.
class AdsConnection : public ::testing::Test {
protected:
    void SetUp() override {
        WriteAppointments(home.PracticeFolder(), {{"A", 0}});
        WriteCases(home.PracticeFolder(), {{"A", 1, "F"}});
    }
    TempHome home;
};

} // namespace

// The rule is a plain search for ".ADD": "D:\OLD.ADDRESSES\" holds it and counts as a dictionary,
// while "D:\DATAADD\" lacks the dot and "D:\DATA.AD\" the last letter. The flag follows from
// setting the path, with no connect and no file behind it.
TEST_F(AdsConnection, DictionaryFlagByAddAnywhereInTheUpperCasedPath) {
    struct {
        const char* path;
        bool dictionary;
    } cases[] = {
        {"D:\\DATA\\PRACTICE\\mwddf.add", true},
        {"D:\\DATA\\PRACTICE\\", false},
        {"D:\\OLD.ADDRESSES\\", true},
        {"d:\\x.add\\y\\", true},
        {"mwddf.Add", true},
        {"D:\\DATA.AD\\", false},
        {"", false},
        {"D:\\DATAADD\\", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        TAdsConnection connection(nullptr);
        connection.SetConnectPath(c.path);
        EXPECT_EQ(connection.IsDictionaryConn(), c.dictionary);
        EXPECT_EQ(connection.ConnectPath(), c.path); // kept as given
    }
}

// A path ending in ".add" after at least one more character loses its file name and the separator
// before it; another path loses one closing separator. With nothing in front of the file name the
// folder is ".", but a file directly under the root gives an empty folder. A lone "\" stays as it
// is.
TEST_F(AdsConnection, TableFolderOfAConnectPath) {
    struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"D:\\DATA\\PRACTICE\\", "D:\\DATA\\PRACTICE"},
        {"D:\\DATA\\PRACTICE\\mwddf.add", "D:\\DATA\\PRACTICE"},
        {"mwddf.add", "."},
        {"", ""},
        {"/srv/practice/MWDDF.ADD", "/srv/practice"},
        // The file name goes from the last separator of either kind.
        {"/srv/practice\\mwddf.add", "/srv/practice"},
        {"/SRV/MEDISOFT/DATA\\mwddf.add", "/SRV/MEDISOFT/DATA"},
        {"D:/DATA/PRACTICE\\mwddf.add", "D:/DATA/PRACTICE"},
        {"D:\\DATA/PRACTICE/mwddf.add", "D:\\DATA/PRACTICE"},
        {"D:/DATA\\x.add", "D:/DATA"},
        {"/PRAC\\mwddf.add", "/PRAC"},
        {"/mwddf.add", ""},
        {"\\mwddf.add", ""},
        {"D:\\", "D:"},
        {"\\", "\\"},
        {".add", ".add"}, // four characters: not a file name to remove
        {"D:\\OLD.ADDRESSES\\", "D:\\OLD.ADDRESSES"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(AdsTableFolder(c.path), c.folder);
    }
}

TEST_F(AdsConnection, ConnectPathCannotChangeWhileConnected) {
    TAdsConnection connection(nullptr);
    connection.SetConnectPath(kFolder);
    connection.Connect();
    ASSERT_TRUE(connection.IsConnected());
    try {
        connection.SetConnectPath("D:\\OTHER\\");
        FAIL() << "no failure";
    } catch (const AdsConnectionError& e) {
        EXPECT_EQ(e.Message(), "The TAdsConnection.ConnectPath may not be changed when IsConnected is TRUE");
    }
    // The refused call must leave the path as it was, since the open connection was made with it.
    EXPECT_EQ(connection.ConnectPath(), kFolder);
    EXPECT_FALSE(connection.IsDictionaryConn());
    connection.Disconnect();
    connection.SetConnectPath("D:\\OTHER\\");
    EXPECT_EQ(connection.ConnectPath(), "D:\\OTHER\\");
}

TEST_F(AdsConnection, RefusedConnectionGivesTheLibraryTextWithoutAName) {
    TPracticeForm form;
    const std::string missing = "D:\\DATA\\NOWHERE\\";
    try {
        form.OpenBoth(missing);
        FAIL() << "no failure";
    } catch (const EADSDatabaseError& e) {
        // A refused connect carries the library's text alone, without the "tblOHAPP: " lead that a
        // table's own failure has. The comparison repeats the connect with an empty user and
        // password, as this form has a folder path and no login set.
        EXPECT_EQ(e.Message(), LibraryTextForConnect(missing, "", ""));
        EXPECT_EQ(e.ACEErrorCode(), AE_PATH_NOT_FOUND);
    }
    EXPECT_FALSE(form.connMedisoft->IsConnected());
    EXPECT_FALSE(form.tblOHAPP->Active());
    EXPECT_FALSE(form.tblMWCAS->Active());
}

TEST_F(AdsConnection, DictionaryLoginSendsTheConfiguredUserAndPassword) {
    WriteDictionary(home.PracticeFolder() / "MWDDF.ADD", "user", "s3cret-pw");
    {
        TPracticeForm form;
        // The password is the one part of the login set here; the user "user" comes with the form
        // and has to match the one written into the dictionary.
        form.connMedisoft->SetPassword("s3cret-pw");
        EXPECT_EQ(form.connMedisoft->Password().View(), "s3cret-pw");
        form.OpenBoth(kFolder + "mwddf.add"); // found whatever the letter case of the file
        EXPECT_TRUE(form.connMedisoft->IsDictionaryConn());
        EXPECT_TRUE(form.tblOHAPP->Active());
        EXPECT_TRUE(form.tblMWCAS->Active());
        EXPECT_TRUE(form.connMedisoft->Password().Empty()); // wiped once connected
    }
    TPracticeForm form;
    form.connMedisoft->SetPassword("wrong-pw-123");
    try {
        form.OpenBoth(kFolder + "mwddf.add");
        FAIL() << "no failure";
    } catch (const EADSDatabaseError& e) {
        EXPECT_EQ(e.ACEErrorCode(), AE_LOGIN_FAILED);
        // The expected text comes from a direct connect with the same wrong password, so this
        // shows that the message is passed on unchanged. The next check shows that this text does
        // not repeat the password.
        EXPECT_EQ(e.Message(), LibraryTextForConnect(kFolder + "mwddf.add", "user", "wrong-pw-123"));
        EXPECT_EQ(e.Message().find("wrong-pw-123"), std::string::npos);
    }
    EXPECT_FALSE(form.connMedisoft->IsConnected());
    EXPECT_TRUE(form.connMedisoft->Password().Empty()); // wiped too: nothing tries again
}

// A dictionary that anyone who may write the practice folder may have written: each of its bad
// inputs ends in a clear message, without stalling the opening, and leaves the states the
// failure table gives.
TEST_F(AdsConnection, ABadDictionaryEndsInAClearMessage) {
    const std::filesystem::path dictionary = home.PracticeFolder() / "mwddf.add";
    const auto setHash = [dictionary](const std::string& hash) {
        Sql(dictionary, "UPDATE dd_users SET password_hash = " + Quoted(hash));
    };
    char costly[crypto_pwhash_STRBYTES];
    // sodium_init gives 1 when the library was already initialised, so 0 and 1 both count as
    // success. It has to run before the hash is made.
    ASSERT_GE(sodium_init(), 0);
    ASSERT_EQ(crypto_pwhash_str_alg(costly, "pw", 2, crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN,
                                    crypto_pwhash_ALG_ARGON2ID13),
              0);
    std::string twoGiB = costly;
    // The hash is a real one made at the lowest costs, with its memory figure alone replaced. The
    // figure counts KiB, so 2097152 stands for 2 GiB. The comma is part of the search so that
    // "m=8" matches as a whole number and not as the start of a longer one.
    twoGiB.replace(twoGiB.find("m=8,"), 4, "m=2097152,");
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* what;
        std::function<void()> make;
        std::string lead; // of the message
        bool cut;         // the message ends in "…" at about 4 KiB
        bool connected;   // and so tblOHAPP open, tblMWCAS closed
    } const cases[] = {
        {"a hash naming 2 GiB of memory", [&] { setHash(twoGiB); },
         "Error 6011: The data dictionary " + dictionary.string() +
             " refused the login of the user \"user\": the stored password hash is not an "
             "Argon2id hash within the costs the practice tool writes.",
         false, false},
        {"a table file of a 70,000-byte name",
         [&] {
             // Just the MWCAS row changes, so the login and the opening of tblOHAPP succeed and
             // the failure comes at tblMWCAS. The expected lead stops after the first "n" because
             // the rest of the long name is cut.
             Sql(dictionary,
                 "UPDATE dd_tables SET file = " + Quoted(std::string(70000, 'n')) + " WHERE name = 'MWCAS'");
         },
         "tblMWCAS: Error 6012: The table file " + (home.PracticeFolder() / "n").string(), true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from a new dictionary keeps the hash spoilt by one case from refusing the login
        // of the next.
        std::filesystem::remove(dictionary);
        WriteDictionary(dictionary, "user", "pw");
        c.make();
        TPracticeForm form;
        form.connMedisoft->SetPassword("pw");
        try {
            form.OpenBoth(kFolder + "mwddf.add");
            ADD_FAILURE() << "no failure";
        } catch (const EADSDatabaseError& e) {
            const std::string message = e.Message();
            EXPECT_EQ(message.rfind(c.lead, 0), 0u) << message.substr(0, 300);
            // On a mismatch the last 40 bytes are printed. Taking the larger of the size and 40
            // before subtracting keeps the unsigned result from wrapping: a message of 30 bytes
            // starts at 0.
            EXPECT_EQ(message.ends_with(ellipsis), c.cut)
                << message.substr(std::max<std::size_t>(message.size(), 40) - 40);
            if (c.cut) {
                // The limit of 4096 bytes covers the text with its closing ellipsis, three bytes
                // in UTF-8; the component's name in front comes on top of it.
                EXPECT_LE(message.size(), std::string("tblMWCAS: ").size() + 4096);
            } else {
                EXPECT_EQ(message, c.lead);
            }
        }
        EXPECT_EQ(form.connMedisoft->IsConnected(), c.connected);
        EXPECT_EQ(form.tblOHAPP->Active(), c.connected);
        EXPECT_FALSE(form.tblMWCAS->Active());
    }
}

TEST_F(AdsConnection, LoginIsCutTo260Characters) {
    const std::string user(260, 'u');
    // The dictionary stores exactly 260 characters for the user and for the password, while the
    // form is given 267 of each. The login can succeed only if both are cut at 260, and the "q" in
    // the last place makes that character count.
    const std::string password = std::string(259, 'p') + "q";
    WriteDictionary(home.PracticeFolder() / "mwddf.add", user, password);
    TPracticeForm form;
    form.connMedisoft->SetUsername(user + "-beyond");
    form.connMedisoft->SetPassword(password + "-beyond");
    form.OpenBoth(kFolder + "mwddf.add");
    EXPECT_TRUE(form.connMedisoft->IsConnected());
    EXPECT_EQ(Chart(form.tblOHAPP), "A");
}

TEST_F(AdsConnection, FolderConnectionOpensTheFolderTablesWhateverTheLogin) {
    TPracticeForm form;
    form.connMedisoft->SetUsername("nobody");
    form.connMedisoft->SetPassword("whatever");
    form.OpenBoth(kFolder);
    EXPECT_FALSE(form.connMedisoft->IsDictionaryConn());
    EXPECT_EQ(Chart(form.tblOHAPP), "A");
}

TEST_F(AdsConnection, ConnectPathIsCutTo254CharactersForTheConnectOnly) {
    // A folder whose path with its "/" is exactly 254 characters; the connect path goes
    // on beyond it into a folder that does not exist.
    const std::filesystem::path base = home.Root() / "long";
    // The 2 stands for the separator between base and name and the one after the name. With a base
    // of 30 characters the name gets 222, and 30 + 1 + 222 + 1 is 254. A base longer than 252
    // would wrap the unsigned subtraction.
    const std::size_t nameLength = 254 - base.string().size() - 2;
    const std::filesystem::path folder = base / std::string(nameLength, 'f');
    std::filesystem::create_directories(folder);
    const std::string connectPath = folder.string() + "/MISSING/";
    ASSERT_GT(connectPath.size(), 254u);
    ASSERT_EQ(connectPath.substr(0, 254), folder.string() + "/");

    TPracticeForm form;
    try {
        form.OpenBoth(connectPath);
        FAIL() << "no failure";
    } catch (const EADSDatabaseError& e) {
        // The connect succeeded on the cut path; the table is sought under the whole one.
        EXPECT_EQ(e.ACEErrorCode(), AE_FILE_NOT_FOUND);
        EXPECT_EQ(e.Message().rfind("tblOHAPP: ", 0), 0u) << e.Message();
        EXPECT_NE(e.Message().find("MISSING"), std::string::npos) << e.Message();
    }
    EXPECT_TRUE(form.connMedisoft->IsConnected());
    EXPECT_FALSE(form.tblOHAPP->Active());
}

TEST_F(AdsConnection, DefaultIndexesOfTheDictionaryAreRecordedNotUsed) {
    // The dictionary names a default index for the cases that would order them by chart
    // alone; the case table still takes the index of its index fields.
    Sql(home.PracticeFolder() / "MWCAS.ADT", "CREATE INDEX BY_CHART ON MWCAS (\"Chart Number\" DESC); INSERT "
                                             "INTO ads_index_order VALUES ('BY_CHART', 2);");
    WriteDictionary(home.PracticeFolder() / "mwddf.add", "user", "pw", "BY_CHART");
    TPracticeForm form;
    form.connMedisoft->SetPassword("pw");
    form.OpenBoth(kFolder + "mwddf.add");
    EXPECT_EQ(form.tblMWCAS->DictionaryDefaultIndex(), "BY_CHART");
    EXPECT_EQ(form.tblOHAPP->DictionaryDefaultIndex(), "");
    // CHART_CASE fits the case table's index fields in full, whereas BY_CHART has the chart alone
    // and runs downwards. The appointments stay in record order, which shows as an empty name.
    EXPECT_EQ(form.tblMWCAS->ActiveIndexName(), "CHART_CASE");
    EXPECT_EQ(form.tblOHAPP->ActiveIndexName(), "");
}

TEST_F(AdsConnection, AddInAFolderNameMakesADictionaryConnectionThatFallsBackToFreeTables) {
    // No dictionary: the bare names fail with 5132 and the free tables are opened instead.
    const std::filesystem::path folder = home.Root() / "D" / "OLD.ADDRESSES";
    std::filesystem::create_directories(folder);
    // Chart "Z" and case 4 differ from the fixture's "A" and 1, so reading them back proves that
    // the tables came from this folder.
    WriteAppointments(folder, {{"Z", -1}});
    WriteCases(folder, {{"Z", 4, "N"}});
    TPracticeForm form;
    form.connMedisoft->SetPassword("unused");
    form.OpenBoth("D:\\OLD.ADDRESSES\\");
    EXPECT_TRUE(form.connMedisoft->IsDictionaryConn());
    EXPECT_EQ(Chart(form.tblOHAPP), "Z");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 4);
}

TEST_F(AdsConnection, DictionaryWithoutTheTableFallsBackToTheFreeTable) {
    // The cases stay listed in the dictionary, so one opening uses both ways: the appointments as
    // a free table, the cases by their bare name.
    WriteDictionary(home.PracticeFolder() / "mwddf.add", "user", "pw", "", /*holdsAppointments=*/false);
    TPracticeForm form;
    form.connMedisoft->SetPassword("pw");
    form.OpenBoth(kFolder + "mwddf.add");
    EXPECT_EQ(Chart(form.tblOHAPP), "A");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 1);
}

// A practice named by a host path, nested in another practice: its normal form joins the
// dictionary with a "\\", and the free table is its own folder's, not the outer practice's.
TEST_F(AdsConnection, ADictionaryNamedByAHostPathFallsBackToItsOwnFolder) {
    const std::filesystem::path outer = home.Root() / "outer";
    const std::filesystem::path inner = outer / "inner";
    std::filesystem::create_directories(inner);
    WriteAppointments(outer, {{"OUTER", 0}});
    WriteCases(outer, {{"OUTER", 3, "F"}});
    WriteAppointments(inner, {{"INNER", 0}});
    WriteCases(inner, {{"INNER", 7, "F"}});
    WriteDictionary(inner / "mwddf.add", "user", "pw", "", /*holdsAppointments=*/false);
    // This gives a path such as "/TMP/OUTER/INNER\mwddf.add", with both kinds of separator.
    // Cutting the file name at the last "/" would leave "/TMP/OUTER" and open the appointments of
    // "OUTER"; cutting at the "\" keeps the inner folder. The upper case also requires the folders
    // to be found whatever their letter case.
    const std::string normal = UpperCase(inner.string() + "\\");
    TPracticeForm form;
    form.connMedisoft->SetPassword("pw");
    form.OpenBoth(normal + "mwddf.add");
    EXPECT_EQ(Chart(form.tblOHAPP), "INNER");
    EXPECT_EQ(CaseNumber(form.tblMWCAS), 7);
}

TEST_F(AdsConnection, StoredDescriptionRejectsUnknownProperties) {
    struct {
        const char* text;
        const char* fragment;
    } cases[] = {
        {"object Form1: TForm1\n  object connMedisoft: TAdsConnection\n    ReadOnly = True\n  end\nend\n",
         "Property ReadOnly does not exist on connMedisoft"},
        {"object Form1: TForm1\n  object tblOHAPP: TAdsTable\n    IndexName = 'X'\n  end\nend\n",
         "Property IndexName does not exist on tblOHAPP"},
        {"object Form1: TForm1\n  object tblOHAPP: TAdsTable\n    AdsTableOptions.AdsLockType = Compatible\n "
         " end\nend\n",
         "Property AdsTableOptions.AdsLockType does not exist on tblOHAPP"},
        {"object Form1: TForm1\n  object tblOHAPP: TAdsTable\n    AdsTableOptions.AdsFilterOptions = "
         "SOMETIMES\n  end\nend\n",
         "AdsFilterOptions has no value SOMETIMES"},
        {"object Form1: TForm1\n  object connMedisoft: TAdsConnection\n    AdsServerTypes = "
         "[stADS_NOWHERE]\n  end\nend\n",
         "AdsServerTypes has no member stADS_NOWHERE"},
        {"object Form1: TForm1\n  object dsOHApp: TDataSource\n    AutoEdit = False\n  end\nend\n",
         "Property AutoEdit does not exist on dsOHApp"},
        {"object Form1: TForm1\n  object tblMWCAS: TAdsTable\n    MasterSource = connMedisoft\n  end\n"
         "  object connMedisoft: TAdsConnection\n  end\nend\n",
         "tblMWCAS.MasterSource: connMedisoft is not a TDataSource"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // The description is read while the form is constructed, so the failure comes from
            // here and no table has to be opened. The last case refers to a component declared
            // further down, so the wrong type is reported for a forward reference too.
            TPracticeForm form(c.text);
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_NE(e.Message().find(c.fragment), std::string::npos) << e.Message();
        }
    }
}
