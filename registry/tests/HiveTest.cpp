/*
 * Checks that .reg text and the Hive built from it agree in both directions, first in memory and
 * then through a file. The in-memory tests parse a text, look at keys, values and error messages,
 * and often format the hive and compare the result byte for byte or parse it again. The HiveOnDisk
 * tests send changes through UpdateHive, whose callback edits the hive and returns true to have it
 * written, and then read the file back. Expected value data is spelled out as stored bytes, with
 * text in little-endian UTF-16.
 */
#include "Hive.h"

#include "Files.h"
#include "Registry.h"
#include "TempProfile.h"

#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using registry::Hive;
using registry::KeyAccess;
using registry::Value;
using Bytes = std::vector<std::uint8_t>;

using test_support::ReadFile;
using test_support::WriteFile;

namespace {

const std::string kHeader = "Windows Registry Editor Version 5.00\n";

// The fixed source name is what the expected messages start with, as in "t.reg:3: ...".
Hive Parse(const std::string& text) {
    return registry::ParseHive(text, "t.reg");
}

// The message ParseHive gives for `text`, or "" when it parses.
std::string ParseError(const std::string& text) {
    try {
        Parse(text);
    } catch (const ERegistryException& error) {
        return error.what();
    }
    // Cannot be mistaken for an expected error, since each expected message in the table of
    // malformed texts is non-empty.
    return "";
}

// Returns a reference into the hive, so the hive must outlive its use; a temporary lasts just to
// the end of the full expression. A missing key or another number of values throws, which fails
// the calling test.
const Value& OnlyValue(const Hive& hive) {
    const registry::Key* key = hive.Find({"S"});
    if (!key || key->Values().size() != 1)
        throw std::runtime_error("expected one value under HKEY_CURRENT_USER\\S");
    return key->Values().front();
}

} // namespace

// Each line is parsed, checked as name, type and bytes, formatted, and parsed again. Comparing the
// whole formatted text also pins the layout: header, blank line, key header, value line.
TEST(Hive, ParsesEveryValueFormAndFormatsItBack) {
    struct Case {
        std::string line;
        std::string name;
        std::uint32_t type;
        Bytes data;
        std::string formatted; // how FormatHive writes it back; "" = as given
    };
    // Quoted text is stored with a two-byte terminator, so "x" becomes 78 00 00 00 and "" becomes
    // 00 00. A dword is stored low byte first: 0000002a gives 2A 00 00 00. A last field is filled
    // in where the output differs from the input: digits become lower case, a dword is padded to
    // eight digits, and continued lines are joined.
    const Case cases[] = {
        {R"("a"="x")", "a", REG_SZ, {'x', 0, 0, 0}, ""},
        {R"("a"="C:\\Data \"q\"")",
         "a",
         REG_SZ,
         {'C', 0, ':', 0, '\\', 0, 'D', 0, 'a', 0, 't', 0, 'a', 0, ' ', 0, '"', 0, 'q', 0, '"', 0, 0, 0},
         ""},
        {R"("a"="")", "a", REG_SZ, {0, 0}, ""},
        {"\"a\"=\"\xC3\xA9\"", "a", REG_SZ, {0xE9, 0, 0, 0}, ""},
        {R"(@="d")", "", REG_SZ, {'d', 0, 0, 0}, ""},
        {R"("q\"uo\\te"="v")", "q\"uo\\te", REG_SZ, {'v', 0, 0, 0}, ""},
        {R"("a"=dword:0000002a)", "a", REG_DWORD, {0x2A, 0, 0, 0}, ""},
        {R"("a"=DWORD:FFFFFFFF)", "a", REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}, R"("a"=dword:ffffffff)"},
        {R"("a"=dword:1)", "a", REG_DWORD, {1, 0, 0, 0}, R"("a"=dword:00000001)"},
        {R"("a"=hex:)", "a", REG_BINARY, {}, ""},
        {R"("a"=hex:01,ff)", "a", REG_BINARY, {0x01, 0xFF}, ""},
        {"\"a\"=hex:01,\\\n  02", "a", REG_BINARY, {1, 2}, R"("a"=hex:01,02)"},
        {R"("a"=hex(2):25,00,41,00,25,00,00,00)", "a", REG_EXPAND_SZ, {'%', 0, 'A', 0, '%', 0, 0, 0}, ""},
        {R"("a"=hex(7):61,00,00,00,00,00)", "a", REG_MULTI_SZ, {'a', 0, 0, 0, 0, 0}, ""},
        {R"("a"=hex(b):01,00,00,00,00,00,00,00)", "a", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, ""},
        {R"("a"=hex(0):)", "a", REG_NONE, {}, ""},
        // Text that "..." cannot hold exactly stays in hex: a NUL inside, no terminator.
        {R"("a"=hex(1):61,00,00,00,62,00,00,00)", "a", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}, ""},
        {R"("a"=hex(1):61,00)", "a", REG_SZ, {'a', 0}, ""},
        {R"("a"=hex(4):01,02,03)", "a", REG_DWORD, {1, 2, 3}, ""},
        {R"("a"=hex(ffff0001):00)", "a", 0xFFFF0001u, {0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const Hive hive = Parse(kHeader + "\n[HKEY_CURRENT_USER\\S]\n" + c.line + "\n");
        const Value& value = OnlyValue(hive);
        EXPECT_EQ(value.name, c.name);
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.data, c.data);
        const std::string formatted = registry::FormatHive(hive);
        // An empty c.formatted means that the line must come back exactly as it was given.
        EXPECT_EQ(formatted, kHeader + "\n[HKEY_CURRENT_USER\\S]\n" +
                                 (c.formatted.empty() ? c.line : c.formatted) + "\n");
        EXPECT_EQ(Parse(formatted), hive);
    }
}

// Wrapping must change the layout alone: no line may pass 80 characters, and parsing must join the
// pieces into the same 70000 bytes.
TEST(Hive, LongHexValuesWrapAndComeBackWhole) {
    Hive hive;
    Bytes data(70000);
    // Since 7 is odd, the pattern runs through all 256 byte values before it repeats, so a lost or
    // swapped byte near a line break shows up.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7);
    hive.Create({"S"}).SetValue(Value{"big", REG_BINARY, data});
    const std::string text = registry::FormatHive(hive);
    std::size_t longest = 0;
    // Relies on the text ending in a newline. Without one, find returns npos, and npos + 1 wraps
    // start back to 0.
    for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
        end = text.find('\n', start);
        longest = std::max(longest, end - start);
    }
    EXPECT_LE(longest, 80u);
    EXPECT_EQ(Parse(text), hive);
}

// The second header differs from the first in case alone, so it reopens the same key. Its value
// replaces the data but not the name, leaving one value spelled "Current Practice" that holds "b".
TEST(Hive, NamesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling) {
    const Hive hive =
        Parse(kHeader + "[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"a\"\n"
                        "[hkey_current_user\\SOFTWARE\\medisoft]\n\"current PRACTICE\"=\"b\"\n");
    const registry::Key* key = hive.Find({"software", "MEDISOFT"});
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Name(), "Medisoft");
    ASSERT_EQ(key->Values().size(), 1u);
    EXPECT_EQ(key->Values().front().name, "Current Practice");
    EXPECT_EQ(key->Values().front().data, (Bytes{'b', 0, 0, 0}));
    // The path given is matched without regard to case, while the output has the stored spelling
    // and the full path from the root. Software gets no header of its own here, as the header of
    // its subkey implies it.
    EXPECT_EQ(registry::FormatKey(hive, {"SOFTWARE"}),
              kHeader + "\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n\"Current Practice\"=\"b\"\n");
}

TEST(Hive, AccessMarksUnderTheHeaderAreKeptAndWrittenBack) {
    // Already laid out as FormatHive writes it, so it can be compared byte for byte. Full access
    // is the default and carries no mark, as key F shows.
    const std::string text = kHeader + "\n[HKEY_CURRENT_USER\\R]\n; access=read\n\"v\"=\"x\"\n\n"
                                       "[HKEY_CURRENT_USER\\N]\n; access=none\n\n[HKEY_CURRENT_USER\\F]\n";
    const Hive hive = Parse(text);
    EXPECT_EQ(hive.Find({"R"})->Access(), KeyAccess::Read);
    EXPECT_EQ(hive.Find({"N"})->Access(), KeyAccess::None);
    EXPECT_EQ(hive.Find({"F"})->Access(), KeyAccess::Full);
    EXPECT_EQ(registry::FormatHive(hive), text);
    // A mark is read with extra blanks and in either case.
    EXPECT_EQ(Parse(kHeader + "[HKEY_CURRENT_USER\\R]\n;  Access = FULL\n").Find({"R"})->Access(),
              KeyAccess::Full);
}

TEST(Hive, Regedit4TextIsEightBitAndUtf16FilesAreRead) {
    const Hive v4 = Parse("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"a\"=hex(2):25,41,25,c3,a9,00\r\n");
    EXPECT_EQ(OnlyValue(v4).type, REG_EXPAND_SZ);
    // In a REGEDIT4 text the hex bytes of a string type are 8-bit text, read as UTF-8 and widened
    // when stored: c3,a9 is one character and becomes E9 00, and the single 00 becomes a two-byte
    // terminator.
    EXPECT_EQ(OnlyValue(v4).data, (Bytes{'%', 0, 'A', 0, '%', 0, 0xE9, 0, 0, 0}));

    const std::string utf8 = kHeader + "\r\n[HKEY_CURRENT_USER\\S]\r\n\"a\"=\"D:\\\\Donn\xC3\xA9"
                                       "es\"\r\n";
    std::string utf16 = "\xFF\xFE";
    // Yields bare little-endian code units with no terminator, so they can follow the FF FE mark
    // directly as file content.
    const Bytes units = registry::Utf16FromUtf8(utf8, "test");
    utf16.append(units.begin(), units.end());
    EXPECT_EQ(Parse(utf16), Parse(utf8));
    // The conversion goes back to UTF-8, so the two-byte terminator shrinks to a single 0.
    EXPECT_EQ(registry::AnsiData(OnlyValue(Parse(utf16))),
              (Bytes{'D', ':', '\\', 'D', 'o', 'n', 'n', 0xC3, 0xA9, 'e', 's', 0}));
}

TEST(Hive, MalformedTextNamesTheFileAndLine) {
    struct Case {
        std::string text;
        // Just the beginning of the message; the rest may be left out where the wording does not
        // matter.
        std::string error;
    };
    const std::string key = kHeader + "[HKEY_CURRENT_USER\\S]\n"; // values from line 3
    const Case cases[] = {
        {"hello\n", "t.reg:1: not a registry file"},
        {"\n\nREGEDIT5\n", "t.reg:3: not a registry file"},
        {kHeader + "\"a\"=\"x\"\n", "t.reg:2: a value must follow a [key] header"},
        {kHeader + "\n[HKEY_CURRENT_USER\\S\n", "t.reg:3: a key header must end in ']'"},
        {kHeader + "[HKEY_LOCAL_MACHINE\\S]\n", "t.reg:2: only keys under HKEY_CURRENT_USER"},
        {kHeader + "[Software\\S]\n", "t.reg:2: a key name must begin with HKEY_CURRENT_USER"},
        {kHeader + "[HKEY_CURRENT_USER\\\\S]\n",
         "t.reg:2: the key name 'HKEY_CURRENT_USER\\\\S' has an empty part"},
        {kHeader + "[HKEY_CURRENT_USER\\S\\]\n", "t.reg:2: the key name"},
        {kHeader + "[HKEY_CURRENT_USER\\S\rT]\n", "t.reg:2: a key name cannot hold a line break"},
        {kHeader + "[HKEY_CURRENT_USER\\S]\n\"a\rb\"=\"x\"\n",
         "t.reg:3: a value name cannot hold a line break"},
        {key + "\"a\"=hex:0g\n", "t.reg:3: bad hex byte '0g'"},
        {key + "\"a\"=hex:1\n", "t.reg:3: bad hex byte '1'"},
        {key + "\"a\"=hex:01 02\n", "t.reg:3: hex bytes must be separated by ','"},
        {key + "\"a\"=hex:01,\n", "t.reg:3: a hex byte must follow the last ','"},
        {key + "\"a\"=hex:01,\\\n  02,\\\n", "t.reg:4: the value continues past the end of the file"},
        {key + "\"a\"=hex:01,\\\n  zz\n", "t.reg:4: bad hex byte 'zz'"},
        {key + "\"a\"=qword:1\n", "t.reg:3: unknown value type 'qword'"},
        {key + "\"a\"=123\n", "t.reg:3: unknown value type '123'"},
        {key + "\"a\"=dword:123456789\n", "t.reg:3: dword: must be followed by 1 to 8 hex digits"},
        {key + "\"a\"=dword:\n", "t.reg:3: dword: must be followed by 1 to 8 hex digits"},
        {key + "\"a\"=dword:12x4\n", "t.reg:3: dword: must be followed by 1 to 8 hex digits, not '12x4'"},
        {key + "\"a\"=hex(zz):00\n", "t.reg:3: the value type in hex(zz) is not a hex number"},
        {key + "\"a\"=hex(2:00\n", "t.reg:3: hex( must give the value type"},
        {key + "\"a\"=hex(2)00\n", "t.reg:3: ':' must follow hex(2)"},
        {key + "\"a\"=\"C:\\path\"\n", "t.reg:3: a backslash in quotes must be doubled"},
        {key + "\"a\"=\"open\n", "t.reg:3: a quoted text has no closing"},
        {key + "\"a\"=\"x\" y\n", "t.reg:3: nothing may follow the closing"},
        {key + "\"a\" \"x\"\n", "t.reg:3: '=' must follow the value name"},
        {key + "a=\"x\"\n", "t.reg:3: a line must be a [key] header"},
        {key + "\"a\"=\"\xFF\"\n", "t.reg:3: the text is not valid UTF-8"},
        {"REGEDIT4\n[HKEY_CURRENT_USER\\S]\n\"a\"=hex(1):ff,00\n", "t.reg:3: the text is not valid UTF-8"},
        {key + "\"a\"=\"x\"\n; access=read\n",
         "t.reg:4: an access mark must stand directly under the header"},
        {key + "; access=maybe\n", "t.reg:3: unknown access 'maybe' (full, read or none)"},
        {kHeader + "[HKEY_CURRENT_USER]\n; access=read\n", "t.reg:3: the access of HKEY_CURRENT_USER cannot"},
        {kHeader + "[-HKEY_CURRENT_USER\\S]\n\"a\"=\"x\"\n",
         "t.reg:3: a value cannot stand under a removed key"},
        {kHeader + "[-HKEY_CURRENT_USER]\n", "t.reg:2: the root key cannot be removed"},
        {std::string("\xFF\xFE"
                     "R\0E\0\n\0G\0X",
                     11),
         "t.reg:2: the file ends inside a UTF-16 character"},
        {std::string("\xFF\xFE\x00\xD8", 4), "t.reg:1: the file holds an unpaired UTF-16 surrogate"},
        {"\xFE\xFF", "t.reg:1: the file is UTF-16 big-endian"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Cutting the message to the expected length makes this a prefix test. A text that parses
        // yields "" and so fails.
        EXPECT_EQ(ParseError(c.text).substr(0, c.error.size()), c.error);
    }
}

// Parsing accepts empty or blank text without a header line, even after a UTF-8 byte order mark,
// whereas an import of empty text must throw.
TEST(Hive, BlankTextIsAnEmptyHiveButNotAnImport) {
    EXPECT_EQ(Parse(""), Hive{});
    EXPECT_EQ(Parse("\xEF\xBB\xBF \n\t\n"), Hive{});
    Hive hive;
    EXPECT_THROW(registry::ImportRegText(hive, "", "in.reg"), ERegistryException);
}

TEST(Hive, ImportAddsReplacesAndRemovesAndChangesNothingOnAnError) {
    Hive hive = Parse(kHeader + "[HKEY_CURRENT_USER\\Keep]\n\"k\"=\"1\"\n[HKEY_CURRENT_USER\\Gone\\Deep]\n"
                                "[HKEY_CURRENT_USER\\S]\n\"old\"=\"1\"\n\"drop\"=\"1\"\n");
    // Names match regardless of case here too: "gone" takes the key Gone with its subkey Deep, and
    // "OLD" replaces the data of "old", which keeps its spelling. "drop"=- removes that one value.
    registry::ImportRegText(hive,
                            kHeader + "[-HKEY_CURRENT_USER\\gone]\n[HKEY_CURRENT_USER\\S]\n\"OLD\"=\"2\"\n"
                                      "\"drop\"=-\n\"new\"=dword:00000003\n",
                            "in.reg");
    const Hive expected = Parse(kHeader + "[HKEY_CURRENT_USER\\Keep]\n\"k\"=\"1\"\n[HKEY_CURRENT_USER\\S]\n"
                                          "\"old\"=\"2\"\n\"new\"=dword:00000003\n");
    EXPECT_EQ(hive, expected);

    try {
        registry::ImportRegText(
            hive, kHeader + "[-HKEY_CURRENT_USER\\Keep]\n[HKEY_CURRENT_USER\\S]\n\"x\"=hex:zz\n", "in.reg");
        ADD_FAILURE() << "a bad import was taken";
    } catch (const ERegistryException& error) {
        EXPECT_STREQ(error.what(), "in.reg:4: bad hex byte 'zz': two hex digits expected");
    }
    EXPECT_EQ(hive, expected);
}

TEST(Hive, FormattingRefusesNamesTheFileCannotHold) {
    Hive hive;
    // SetValue takes the name as it is; the refusal comes from FormatHive. Written out, the line
    // break would split the value over two lines that could not be parsed back.
    hive.Create({"S"}).SetValue(Value{"two\nlines", REG_SZ, {0, 0}});
    EXPECT_THROW(registry::FormatHive(hive), ERegistryException);
}

// The count the key budget is held to follows every change, removals of whole subtrees too.
TEST(Hive, KeyCountFollowsCreatesAndDeletes) {
    Hive hive;
    hive.Create({"A", "B", "C"});
    hive.Create({"a", "D"});
    // A, B, C and D: parents created on the way count, the root does not, and "a" finds the
    // existing A.
    EXPECT_EQ(hive.KeyCount(), 4u);
    // Removes B together with C, leaving A and D. The second call finds nothing and returns false.
    EXPECT_TRUE(hive.Delete({"A", "b"}));
    EXPECT_FALSE(hive.Delete({"A", "B"}));
    EXPECT_EQ(hive.KeyCount(), 2u);
    Hive copy = hive;
    registry::ImportRegText(copy, kHeader + "[-HKEY_CURRENT_USER\\A]\n[HKEY_CURRENT_USER\\E]\n", "in.reg");
    // The import removes A with D and adds E. The count belongs to each hive, so the original
    // still has 2.
    EXPECT_EQ(copy.KeyCount(), 1u);
    EXPECT_EQ(hive.KeyCount(), 2u);
}

TEST(Hive, TextConversions) {
    // Unpaired surrogates read as U+FFFD; an odd last byte is a code unit of its own.
    EXPECT_EQ(registry::Utf8FromUtf16({0x3D, 0xD8, 'a', 0}), "\xEF\xBF\xBD"
                                                             "a");
    // The units D83D and DE00 form one pair: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, which takes
    // four bytes in UTF-8.
    EXPECT_EQ(registry::Utf8FromUtf16({0x3D, 0xD8, 0x00, 0xDE}), "\xF0\x9F\x98\x80");
    EXPECT_EQ(registry::Utf8FromUtf16({'a', 0, 'b'}), "ab");
    EXPECT_EQ(registry::Utf16FromUtf8("\xF0\x9F\x98\x80", "t"), (Bytes{0x3D, 0xD8, 0x00, 0xDE}));
    // In order: an overlong form, an encoded surrogate, a code point above 10FFFF, a sequence cut
    // short, and a continuation byte with no lead byte.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(registry::Utf16FromUtf8(bad, "t"), ERegistryException);
    }
    // Every UTF-16 NUL in the list becomes one byte, so separators and the final terminator
    // survive, and E9 00 becomes C3 A9.
    EXPECT_EQ(registry::AnsiData(Value{"", REG_MULTI_SZ, {'a', 0, 0, 0, 0xE9, 0, 0, 0, 0, 0}}),
              (Bytes{'a', 0, 0xC3, 0xA9, 0, 0}));
    // Binary data is not text, so its zero byte must stay.
    EXPECT_EQ(registry::AnsiData(Value{"", REG_BINARY, {'a', 0}}), (Bytes{'a', 0}));
}

// Adds nothing to the base fixture; it gives the tests that work on a file a suite name of their
// own.
class HiveOnDisk : public test_support::TempProfileTest {};

TEST_F(HiveOnDisk, EveryTypeRoundTripsThroughTheFile) {
    registry::UpdateHive(HiveFile(), [](Hive& hive) {
        registry::Key& key = hive.Create({"Software", "Types"});
        key.SetValue(Value{"sz", REG_SZ,
                           registry::TextData("D:\\Donn\xC3\xA9"
                                              "es \"x\"")});
        key.SetValue(Value{"expand", REG_EXPAND_SZ, registry::TextData("%HOME%\\x")});
        key.SetValue(Value{"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}});
        key.SetValue(Value{"dword", REG_DWORD, {1, 2, 3, 4}});
        key.SetValue(Value{"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 8}});
        key.SetValue(Value{"binary", REG_BINARY, {0, 0xFF, 0x10}});
        key.SetValue(Value{"empty", REG_BINARY, {}});
        key.SetValue(Value{"none", REG_NONE, {7}});
        // Has a NUL inside and no terminator, which a quoted text cannot express, so the bytes
        // survive just if the hex form is used.
        key.SetValue(Value{"nul inside", REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}});
        key.SetValue(Value{"", REG_SZ, registry::TextData("default")});
        key.SetValue(Value{"big", REG_SZ, registry::TextData(std::string(100000, 'x'))});
        hive.Create({"Software", "Read only"}).SetAccess(KeyAccess::Read);
        return true;
    });
    const Hive loaded = registry::LoadHive(HiveFile());
    Hive expected;
    // Copies out the hive that UpdateHive hands to its callback, so the comparison below sets the
    // two ways of reading the file against each other. The checks after it compare with known
    // values.
    registry::UpdateHive(HiveFile(), [&](Hive& hive) {
        expected = hive;
        return false;
    });
    EXPECT_EQ(loaded, expected);
    const registry::Key* key = loaded.Find({"software", "types"});
    ASSERT_NE(key, nullptr);
    // Counts the default value too, the one with the empty name.
    EXPECT_EQ(key->Values().size(), 11u);
    EXPECT_EQ(key->FindValue("multi")->data, (Bytes{'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}));
    // 100000 characters and the terminator at two bytes each: 100001 * 2 = 200002.
    EXPECT_EQ(key->FindValue("big")->data.size(), 200002u);
    EXPECT_EQ(loaded.Find({"Software", "Read only"})->Access(), KeyAccess::Read);
}

TEST_F(HiveOnDisk, MissingFileIsAnEmptyHive) {
    EXPECT_EQ(registry::LoadHive(HiveFile()), Hive{});
    // Loading must not create the file as a side effect.
    EXPECT_FALSE(std::filesystem::exists(HiveFile()));
}

TEST_F(HiveOnDisk, UpdatesKeepEveryOtherKeyAndLeaveNoTemporaryFiles) {
    // Written in the layout FormatHive produces; otherwise the rewrite would change the old part
    // and the byte comparison below would fail.
    const std::string original = kHeader + "\n[HKEY_CURRENT_USER\\A]\n\"v\"=hex(2):25,00,00,00\n\n"
                                           "[HKEY_CURRENT_USER\\A\\B]\n; access=read\n@=dword:00000001\n";
    WriteHive(original);
    registry::UpdateHive(HiveFile(), [](Hive& hive) {
        hive.Create({"Software"});
        return true;
    });
    EXPECT_EQ(ReadHive(), original + "\n[HKEY_CURRENT_USER\\Software]\n");
    // The hive itself must be the single entry left in its folder, so a leftover temporary file
    // would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(HiveFile().parent_path()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST_F(HiveOnDisk, AFailedChangeOrABadFileLeavesTheFileAsItWas) {
    // Lacks the blank line FormatHive puts before a key header, so even writing the same hive back
    // would alter the bytes and be noticed.
    const std::string good = kHeader + "[HKEY_CURRENT_USER\\A]\n\"v\"=\"1\"\n";
    WriteHive(good);
    EXPECT_THROW(registry::UpdateHive(HiveFile(),
                                      [](Hive& hive) -> bool {
                                          // The hive is changed before the throw, so a write of
                                          // the half-made change would show as key B in the file.
                                          hive.Create({"B"});
                                          throw ERegistryException("change refused");
                                      }),
                 ERegistryException);
    EXPECT_EQ(ReadHive(), good);

    const std::string bad = good + "\"w\"=hex:1,2\n";
    WriteHive(bad);
    bool changed = false;
    try {
        // The assignment both records that the callback ran and returns true. It must not run, as
        // the file fails to parse first.
        registry::UpdateHive(HiveFile(), [&](Hive&) { return changed = true; });
        ADD_FAILURE() << "a malformed hive was taken";
    } catch (const ERegistryException& error) {
        EXPECT_EQ(std::string(error.what()),
                  HiveFile().string() + ":4: bad hex byte '1,': two hex digits expected");
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(ReadHive(), bad);
}

TEST_F(HiveOnDisk, OversizedOrUnreadableFilesAreClearErrors) {
    std::filesystem::create_directories(HiveFile().parent_path());
    { std::ofstream out(HiveFile()); }
    // One byte above the limit. The stream in the block before has to be closed first, so that the
    // file exists when it is extended.
    std::filesystem::resize_file(HiveFile(), registry::kMaxHiveFileSize + 1);
    try {
        registry::LoadHive(HiveFile());
        ADD_FAILURE() << "an oversized hive was read";
    } catch (const ERegistryException& error) {
        EXPECT_EQ(std::string(error.what()),
                  "cannot read " + HiveFile().string() + ": larger than the 64 MiB a registry file may hold");
    }
    EXPECT_EQ(std::filesystem::file_size(HiveFile()), registry::kMaxHiveFileSize + 1);

    struct Case {
        const char* what;
        std::function<void()> make;
        std::string error;
    };
    // Each entry puts something other than a regular file at the hive's path. A plain blocking
    // open of the fifo would wait for a writer and hang the test, and the link points at itself,
    // so resolving it fails.
    const Case cases[] = {
        {"folder", [&] { std::filesystem::create_directory(HiveFile()); }, "not a regular file"},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(HiveFile().c_str(), 0600), 0); }, "not a regular file"},
        {"link loop", [&] { std::filesystem::create_symlink(HiveFile(), HiveFile()); },
         "Too many levels of symbolic links"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the case before left, first of all the oversized file. A symbolic link is
        // removed itself, not followed.
        std::filesystem::remove_all(HiveFile());
        c.make();
        // The unary plus turns both lambdas into function pointers of one type, which the braced
        // list needs for its elements.
        for (auto attempt : {+[](const std::filesystem::path& f) { registry::LoadHive(f); },
                             +[](const std::filesystem::path& f) {
                                 registry::UpdateHive(f, [](Hive&) { return true; });
                             }}) {
            try {
                attempt(HiveFile());
                ADD_FAILURE() << "read";
            } catch (const ERegistryException& error) {
                EXPECT_EQ(std::string(error.what()), "cannot read " + HiveFile().string() + ": " + c.error);
            }
        }
        // Resolving the looping link reports an error; with this overload it goes into the
        // variable instead of being thrown. A regular file here would mean that the update had
        // overwritten the obstacle.
        std::error_code loop;
        EXPECT_FALSE(std::filesystem::is_regular_file(HiveFile(), loop)) << "replaced";
    }
}

TEST_F(HiveOnDisk, AHiveBehindASymbolicLinkIsWrittenWhereItLies) {
    const auto elsewhere = Config() / "kept" / "my.reg";
    WriteFile(elsewhere, kHeader + "[HKEY_CURRENT_USER\\A]\n");
    // create_symlink does not make missing parent folders.
    std::filesystem::create_directories(HiveFile().parent_path());
    std::filesystem::create_symlink(elsewhere, HiveFile());
    registry::UpdateHive(HiveFile(), [](Hive& hive) {
        hive.Create({"Software"});
        return true;
    });
    // Renaming a new file over the link's own path would leave a regular file here and the old
    // text at the target.
    EXPECT_TRUE(std::filesystem::is_symlink(HiveFile()));
    EXPECT_EQ(ReadFile(elsewhere), kHeader + "\n[HKEY_CURRENT_USER\\A]\n\n[HKEY_CURRENT_USER\\Software]\n");
}

// Each update reads, changes and writes the whole hive. If two could overlap, both might start
// from the same text and the later write would drop the other's key. All 80 keys must therefore be
// there at the end.
TEST_F(HiveOnDisk, ConcurrentUpdatesLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kEach = 10;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([this, t] {
            // The thread has its own copy of t, because the outer loop goes on changing its
            // variable while the threads run.
            for (int i = 0; i < kEach; ++i)
                registry::UpdateHive(HiveFile(), [&](Hive& hive) {
                    hive.Create({"T" + std::to_string(t), std::to_string(i)});
                    return true;
                });
        });
    for (auto& thread : threads)
        thread.join();
    // Loaded after all joins, so no update is still under way.
    const Hive hive = registry::LoadHive(HiveFile());
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kEach; ++i)
            EXPECT_NE(hive.Find({"T" + std::to_string(t), std::to_string(i)}), nullptr) << t << " " << i;
}
