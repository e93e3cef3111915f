#include "Text.h"

#include "SavedEnvironment.h"
#include "TempFolder.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace {

TEST(SameText, ComparesAsciiLettersWithoutRegardToCase) {
    struct Case {
        std::string a;
        std::string b;
        bool same;
    } const cases[] = {
        {"", "", true},
        {"Chart Number;Case Number", "CHART NUMBER;case number", true},
        {"tblOHAPP", "TBLohapp", true},
        {"end", "ends", false},
        {"a", "b", false},
        {"@", "`", false}, // 0x40 and 0x60 differ in the case bit but are no letters
        {"[", "{", false},
        {"\xE9", "\xC9", false},         // Latin-1 é and É
        {"\xC3\xA9", "\xC3\x89", false}, // UTF-8 é and É
        {std::string("a\0b", 3), std::string("A\0B", 3), true},
        {std::string("a\0b", 3), "A", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + " / " + c.b);
        EXPECT_EQ(SameText(c.a, c.b), c.same);
        EXPECT_EQ(SameText(c.b, c.a), c.same);
    }
}

bool IsAsciiLetter(int c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Every pair of bytes: equal, or the same ASCII letter in both cases.
void ExpectOnlyAsciiLettersFold() {
    for (int x = 0; x < 256; ++x) {
        for (int y = 0; y < 256; ++y) {
            const bool expected = x == y || (IsAsciiLetter(x) && IsAsciiLetter(y) && (x ^ y) == 0x20);
            const std::string a(1, static_cast<char>(x));
            const std::string b(1, static_cast<char>(y));
            if (SameText(a, b) != expected)
                ADD_FAILURE() << "bytes " << x << " and " << y << " under the locale "
                              << std::setlocale(LC_CTYPE, nullptr);
        }
    }
}

// A locale built into a temporary folder with localedef, as LOCPATH lets the C library find it.
class BuiltLocale {
public:
    BuiltLocale(const char* source, const char* charmap) {
        name_ = std::string(source) + "." + charmap;
        const std::string output = (folder_.Path() / name_).string();
        const char* argv[] = {"localedef", "-i", source, "-f", charmap, output.c_str(), nullptr};
        pid_t pid = 0;
        int status = 0;
        // localedef exits with 1 after mere warnings; whether the locale loads decides.
        if (posix_spawnp(&pid, "localedef", nullptr, nullptr, const_cast<char**>(argv), environ) == 0)
            waitpid(pid, &status, 0);
        setenv("LOCPATH", folder_.Path().c_str(), 1);
    }
    ~BuiltLocale() { std::setlocale(LC_CTYPE, "C"); }
    BuiltLocale(const BuiltLocale&) = delete;
    BuiltLocale& operator=(const BuiltLocale&) = delete;
    bool Use() const { return std::setlocale(LC_CTYPE, name_.c_str()) != nullptr; }

private:
    test_support::TempFolder folder_;
    test_support::SavedEnvironment saved_{"LOCPATH"}; // put back before the folder goes
    std::string name_;
};

TEST(SameText, FoldsOnlyAsciiLettersWhateverTheLocale) {
    ExpectOnlyAsciiLettersFold(); // the C locale
    // Latin-1, whose toupper takes é to É; Turkish, whose toupper takes i to İ, not to I.
    const std::pair<const char*, const char*> locales[] = {{"fr_FR", "ISO-8859-1"}, {"tr_TR", "ISO-8859-9"}};
    for (const auto& [source, charmap] : locales) {
        SCOPED_TRACE(std::string(source) + "." + charmap);
        const BuiltLocale locale(source, charmap);
        ASSERT_TRUE(locale.Use()) << "localedef cannot build the locale (is the package locales installed?)";
        ASSERT_NE(std::toupper(0xE9), 0xE9) << "the locale's toupper folds no more than ASCII";
        ExpectOnlyAsciiLettersFold();
    }
}

} // namespace
