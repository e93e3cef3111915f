#include "DesktopRules.h"

#include <gtest/gtest.h>

TEST(DesktopRules, ApplicationTitleFromTheExecutablesFileName) {
    struct Case {
        const char* fileName;
        const char* title;
    } cases[] = {
        {"C:\\Program Files\\Dorvina\\DORVINA.EXE", "Dorvina"},
        {"C:\\Tools\\dorvina.exe", "dorvina"},
        {"C:\\Tools\\Case.Repair.exe", "Case"},
        {"C:\\Tools\\CASE.REPAIR.EXE", "Case"},
        {"/opt/dorvina/bin/Dorvina", "Dorvina"},       // no dot
        {"/opt/dor.vina/bin/REPAIR", "Repair"},        // dots in a folder's name only
        {"C:\\Med.Tools\\v1.2\\REPAIR.EXE", "Repair"}, // the same with "\"
        {"D:/mixed\\sep/ARAB.exe", "Arab"},            // the last of either separator
        {"/x/\xC3\x89"
         "COLE.exe",
         "\xC3\x89"
         "cole"}, // ÉCOLE.exe -> École
        {"/x/\xC3\xA9"
         "COLE.exe",
         "\xC3\xA9"
         "cole"}, // the first keeps its case: éCOLE -> école
        {"/x/\xC3\x9C"
         "BER\xC3\x9C"
         "NG.exe",
         "\xC3\x9c"
         "ber\xC3\xBC"
         "ng"}, // ÜBERÜNG -> Überüng
        {"/x/\xF0\x9D\x90\x80"
         "BC",
         "\xF0\x9D\x90\x80"
         "bc"}, // a first character outside the BMP
        {"/x/DORVINA 2.EXE", "Dorvina 2"},
        {"/x/.hidden", ""},
        {"/x/", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileName);
        EXPECT_EQ(ApplicationTitleFor(c.fileName), c.title);
    }
}

TEST(DesktopRules, FailureTextGetsAFullStopAfterACharacterAboveTheDot) {
    struct Case {
        const char* message;
        const char* text;
    } cases[] = {
        {"Table not found", "Table not found."}, // letter
        {"Error 7008", "Error 7008."},           // digit
        {"Are you sure?", "Are you sure?."},     // '?' is above '.'
        {"Path:", "Path:."},
        {"C:/DATA/", "C:/DATA/."},
        {"Done.", "Done."},
        {"Stop!", "Stop!"},
        {"(closed)", "(closed)"},
        {"Name 'x'", "Name 'x'"},
        {"one, two,", "one, two,"},
        {"a - b -", "a - b -"},
        {"trailing blank ", "trailing blank "},
        {"", ""},
        {"Invalid data type for 'Current Practice'", "Invalid data type for 'Current Practice'"},
        {"Caf\xC3\xA9", "Caf\xC3\xA9."}, // a multi-byte last character counts as above
        {"#", "#"},                      // code 35
        {"\x2F", "/."},                  // 47, the first code above 46
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(FailureText(c.message), c.text);
    }
}

TEST(DesktopRules, CentredOriginTruncatesAndStopsAtTheScreenEdge) {
    struct Case {
        int screenWidth, screenHeight, width, height;
        TPoint origin;
    } cases[] = {
        {1024, 768, 470, 115, {277, 326}}, {800, 800, 470, 115, {165, 342}},
        {1025, 769, 470, 115, {277, 327}}, // odd differences: the fraction is dropped
        {471, 116, 470, 115, {0, 0}},      {470, 115, 470, 115, {0, 0}},
        {300, 600, 470, 115, {0, 242}},  // narrower than the window
        {1024, 100, 470, 115, {277, 0}}, // lower than the window
        {200, 50, 470, 115, {0, 0}},       {1920, 1080, 470, 115, {725, 482}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenWidth << "x" << c.screenHeight);
        EXPECT_EQ(CentredOrigin(c.screenWidth, c.screenHeight, c.width, c.height), c.origin);
    }
}
