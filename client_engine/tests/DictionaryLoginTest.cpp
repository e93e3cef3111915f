// The dictionary login against password hashes that anyone who may write the practice folder
// may have written, and the last error text when the failure names something huge.

#include "AdsClient.h"
#include "Dictionary.h"
#include "EngineTestSupport.h"
#include "Files.h"
#include "Process.h"
#include "Sqlite.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <string>

namespace fs = std::filesystem;
using namespace engine_test;
using test_support::ReadFile;

namespace {

// The result of a dictionary login made in a child process, which is ended when it takes
// more than a minute: the code and last error text, or a text beginning with "child:".
std::string LoginInAChild(const fs::path& dictionary, const char* user, const char* password) {
    // The last error is read inside the lambda, in the process whose call failed, because the
    // parent's copy of the library made no such call. Only the finished text comes back, so a
    // failure arrives as "6011 Error 6011: ..." and can be compared as a whole.
    return test_support::InChild([&] {
        ADSHANDLE connection = 0;
        const UNSIGNED32 rc = AdsConnect60(dictionary.c_str(), 0, user, password, 0, &connection);
        return rc == AE_SUCCESS ? std::string("0") : LastError();
    });
}

std::string Repeated(const std::string& text, std::size_t times) {
    std::string result;
    for (std::size_t i = 0; i < times; ++i)
        result += text;
    return result;
}

// A libsodium hash string of "pw" made with these costs and algorithm.
std::string Hash(unsigned long long passes, std::size_t memory,
                 int algorithm = crypto_pwhash_ALG_ARGON2ID13) {
    // crypto_pwhash_STRBYTES counts the closing NUL, so the return may turn the array into a
    // string without a length.
    char hash[crypto_pwhash_STRBYTES];
    // sodium_init gives 0 the first time, 1 when the library is already set up and -1 on failure,
    // hence the test for 0 or more.
    EXPECT_GE(sodium_init(), 0);
    EXPECT_EQ(crypto_pwhash_str_alg(hash, "pw", 2, passes, memory, algorithm), 0);
    return hash;
}

// `hash` with the text between `from` and the next "," or "$" put as `to`.
std::string WithCost(std::string hash, const std::string& from, const std::string& to) {
    // `from` must occur in the hash, as nothing here handles a failed search. With "m=" and
    // "2097152", "$m=8,t=1,p=1$" becomes "$m=2097152,t=1,p=1$". The search for the end also stops
    // at "$" because the last cost, "p=", has no comma after it.
    const std::size_t at = hash.find(from) + from.size();
    hash.replace(at, hash.find_first_of(",$", at) - at, to);
    return hash;
}

} // namespace

// Each hash is written straight into the dictionary's table, past the tool, and then a login is
// tried with the right password. A refusal therefore speaks about the form or costs of the hash
// and not about the password.
TEST(PasswordHash, OnlyAnArgon2idHashWithinTheToolsCostsIsVerified) {
    TempFolder folder;
    const fs::path dictionary = folder.Path() / "mwddf.add";
    engine::CreateDictionary(dictionary, {}, {{"user", "pw", {}}});
    // The least libsodium accepts, one pass over 8 KiB, which the cases below alter one cost at a
    // time. The salt and digest stay as they were.
    const std::string small = Hash(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
    // This text differs from `wrong`, so a case shows whether the hash was turned down for its
    // form or was computed and did not match.
    const std::string refused = "6011 Error 6011: The data dictionary " + dictionary.string() +
                                " refused the login of the user \"user\": the stored password hash is not an "
                                "Argon2id hash within the costs the practice tool writes.";
    const std::string wrong =
        "6011 Error 6011: The data dictionary " + dictionary.string() +
        " refused the login of the user \"user\": the user name or the password is wrong.";
    // The costs stand in the hash as KiB and passes. The memory limit is 65536 KiB (64 MiB) and
    // the pass limit is 2, so 65537 and 3 are the first values beyond them, and 2097152 KiB are 2
    // GiB. A check that let 2^32-1 passes through would show as a child that ran out of time, not
    // as a hanging test.
    struct Case {
        const char* what;
        std::string hash;
        std::string answer; // "0" for a login made
    } const cases[] = {
        {"the tool's own costs", engine::HashPassword("pw"), "0"},
        {"the lowest costs", small, "0"},
        {"the tool's memory, one pass", Hash(1, crypto_pwhash_MEMLIMIT_INTERACTIVE), "0"},
        {"2^32-1 passes", WithCost(Hash(2, crypto_pwhash_MEMLIMIT_INTERACTIVE), "t=", "4294967295"), refused},
        {"2 GiB of memory", WithCost(small, "m=", "2097152"), refused},
        {"one KiB beyond the tool's memory", WithCost(small, "m=", "65537"), refused},
        {"one pass beyond the tool's", WithCost(small, "t=", "3"), refused},
        {"two lanes", WithCost(small, "p=", "2"), refused},
        {"Argon2i",
         Hash(crypto_pwhash_argon2i_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN, crypto_pwhash_ALG_ARGON2I13),
         refused},
        {"a bcrypt hash", "$2y$10$abcdefghijklmnopqrstuuF0rS8yl1q8T1lSvu3lSdT4c6LsaVbGK", refused},
        {"no hash", "", refused},
        {"a number that is no number", WithCost(small, "m=", "8x"), refused},
        {"a hash too long to be one", small + std::string(200, 'A'), refused},
        {"plain text", "pw", refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // The inner block closes the statement and the database before the file's bytes are
            // read and the child opens it.
            engine::Database db(dictionary, engine::Database::Mode::ReadWrite);
            // No WHERE is needed, as the dictionary was made with one user.
            engine::Statement update = db.Prepare("UPDATE dd_users SET password_hash = ?1");
            update.BindText(1, c.hash);
            update.Step();
        }
        // Taken after the update and compared after the logins: neither a login made nor one
        // refused may change the dictionary file.
        const std::string bytes = ReadFile(dictionary);
        EXPECT_EQ(LoginInAChild(dictionary, "user", "pw"), c.answer);
        if (c.answer == "0") {
            // An accepted hash must still be compared with the password, here one that differs in
            // letter case alone.
            EXPECT_EQ(LoginInAChild(dictionary, "user", "pW"), wrong);
        }
        EXPECT_EQ(ReadFile(dictionary), bytes);
    }
}

// Both ways of naming something huge are tried: a folder path given to the connection, and a table
// file named by the dictionary.
TEST(LastError, ATextBeyondFourKiBIsCutAtACharacterWithAnEllipsis) {
    TempFolder folder;
    struct Case {
        const char* what;
        std::string name; // of a folder to connect to, then of a table file in a dictionary
        bool cut;
    } const cases[] = {
        {"a name of 3,000 bytes", std::string(3000, 'n'), false},
        {"a name of 70,000 bytes", std::string(70000, 'n'), true},
        // Two-byte characters after a lead of one or two bytes: the cut falls after either byte.
        {"a name of two-byte characters after one byte", "x" + Repeated("\xC3\xA9", 35000), true},
        {"a name of two-byte characters after two bytes", "xy" + Repeated("\xC3\xA9", 35000), true},
    };
    const std::string ellipsis = "\xE2\x80\xA6";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The table MWCAS is entered with the long name as its file, so opening it by its short
        // name fails with the long name in the text.
        engine::CreateDictionary(folder.Path() / "mwddf.add", {{"MWCAS", c.name, ""}}, {{"user", "pw", {}}});
        const ADSHANDLE connection = Connect((folder.Path() / "mwddf.add").string(), "user", "pw");
        // The failing call is written as the argument, so it has finished before the body asks for
        // the last error.
        const auto expectText = [&](UNSIGNED32 code) {
            EXPECT_NE(code, AE_SUCCESS);
            UNSIGNED32 lastCode = 0;
            // The largest length an UNSIGNED16 can hold. The buffer is far bigger than 4096 bytes,
            // so a shortened text was cut by the library and not by this buffer.
            std::string text(65535, '\0');
            UNSIGNED16 length = static_cast<UNSIGNED16>(text.size());
            ASSERT_EQ(AdsGetLastError(&lastCode, text.data(), &length), AE_SUCCESS);
            text.resize(length);
            EXPECT_EQ(lastCode, code);
            EXPECT_EQ(text.rfind("Error " + std::to_string(code) + ": The ", 0), 0u) << text.substr(0, 80);
            if (c.cut) {
                EXPECT_LE(text.size(), 4096u);
                // The lower bound keeps the cut close to the limit: the text, ellipsis included,
                // must have 4091 to 4096 bytes.
                EXPECT_GT(text.size(), 4090u);
                // In a lambda ASSERT_TRUE leaves the lambda alone. It guards the next step, which
                // takes the ellipsis off by its size.
                ASSERT_TRUE(text.ends_with(ellipsis)) << text.substr(text.size() - 20);
                const std::string kept = text.substr(0, text.size() - ellipsis.size());
                // Both bytes of the last character must be there; an ending in a lone \xC3 would
                // mean that the cut had split it.
                EXPECT_TRUE(kept.ends_with("n") || kept.ends_with("\xC3\xA9"))
                    << kept.substr(kept.size() - 8);
            } else {
                EXPECT_NE(text.find(c.name), std::string::npos);
                EXPECT_TRUE(text.ends_with(" does not exist.")) << text.substr(text.size() - 20);
            }
        };
        ADSHANDLE refused = 0;
        expectText(AdsConnect60((folder.Path() / c.name).c_str(), 0, "", "", 0, &refused));
        ADSHANDLE table = 0;
        expectText(Open(connection, "MWCAS", &table));
        AdsDisconnect(connection);
        // The next case makes its own dictionary at this path.
        fs::remove(folder.Path() / "mwddf.add");
    }
}
