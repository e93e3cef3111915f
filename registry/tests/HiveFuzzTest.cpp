// A bounded, deterministic run of mutated .reg texts through the parser: every input either
// parses, and then formats to text that parses back to the same hive, or raises
// ERegistryException naming the source. The open-ended search is the hive_fuzzer target.

#include "Hive.h"

#include <gtest/gtest.h>

namespace {

// Draws every choice from one generator state, so the same seed gives the same edits in the same
// order. The state runs on from call to call: repeating a given round means replaying the rounds
// before it.
class Mutator {
public:
    // The seed must not be zero: shifts and XORs map a zero state to zero, and Next would then
    // return 0 for good.
    explicit Mutator(std::uint64_t seed) : state_(seed) {}

    std::uint64_t Next() { // xorshift64*
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Gives 0 to n - 1. With n == 0 it returns 0 without dividing by zero and without advancing
    // the generator.
    std::size_t Below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(Next() % n); }

    void Mutate(std::string& text) {
        // Pieces of .reg syntax, plus bytes that upset the decoding, such as a lone UTF-8 lead
        // byte. The string_view entry points at a NUL, so read as a C string it looks empty.
        static const char* const tokens[] = {"[",
                                             "]",
                                             "\\",
                                             "\"",
                                             "=",
                                             "@=",
                                             "hex(",
                                             "):",
                                             "hex:",
                                             ",",
                                             ",\\\n  ",
                                             "dword:",
                                             "-",
                                             "[-",
                                             "; access=read\n",
                                             "; access=",
                                             "\xFF\xFE",
                                             "\r\n",
                                             "\n",
                                             "\r",
                                             "HKEY_CURRENT_USER\\",
                                             "\\\\",
                                             "\\\"",
                                             "00",
                                             "ff",
                                             "\xC3",
                                             "\xED\xA0\x80",
                                             std::string_view("\0", 1).data(),
                                             "REGEDIT4\n"};
        // May equal text.size(), a value that insert, erase and resize all accept.
        const std::size_t at = Below(text.size() + 1);
        switch (Below(6)) {
        case 0: // flip a byte
            // An empty string has no byte to flip; writing text[0] would hit its terminator.
            if (!text.empty())
                text[Below(text.size())] = static_cast<char>(Next());
            break;
        case 1: { // insert a token
            const char* token = tokens[Below(std::size(tokens))];
            // An empty C string here can be nothing but the NUL entry, so one zero byte is
            // inserted by length; otherwise the edit would add nothing.
            text.insert(at, *token ? std::string(token) : std::string(1, '\0'));
            break;
        }
        case 2: // remove a stretch
            text.erase(at, Below(16));
            break;
        case 3: // repeat a stretch
            // substr copies the stretch before insert moves the bytes. Up to 39 bytes are
            // repeated, which in the chain of DeepSeed can add as many as 19 levels.
            if (at < text.size())
                text.insert(at, text.substr(at, Below(40)));
            break;
        case 4: // cut the end
            text.resize(at);
            break;
        default: // a random byte
            text.insert(at, 1, static_cast<char>(Next()));
            break;
        }
    }

private:
    std::uint64_t state_;
};

const char* const kSeeds[] = {
    "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Medisoft]\n; access=read\n"
    "\"Current Practice\"=\"C:\\\\Medisoft\\\\Data \\\"x\\\"\"\n@=dword:0000002a\n",
    "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n\"b\"=hex:01,02,03,\\\r\n"
    "  04,05\r\n\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n\"m\"=hex(7):61,00,00,00,00,00\r\n"
    "[-HKEY_CURRENT_USER\\Old]\r\n\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n",
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n\"t\"=hex(1):61,62,00\n\"u\"=-\n[HKEY_CURRENT_USER\\A\\B]\n; "
    "access=none\n",
};

// A key a few levels short of the deepest allowed, so that mutations cross the limit.
std::string DeepSeed() {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER";
    for (int i = 0; i < 505; ++i)
        text += "\\k";
    return text + "]\n\"v\"=\"deep\"\n[HKEY_CURRENT_USER\\k\\k]\n@=dword:00000001\n";
}

} // namespace

TEST(HiveFuzz, MutatedTextsParseOrFailCleanly) {
    std::vector<std::string> seeds(std::begin(kSeeds), std::end(kSeeds));
    seeds.push_back(DeepSeed());
    Mutator mutator(0x5EED5EEDULL);
    int parsed = 0;
    int refused = 0;
    int tooDeep = 0;
    for (int round = 0; round < 4000; ++round) {
        // 4000 rounds over four seeds give each seed 1000 turns.
        std::string text = seeds[static_cast<std::size_t>(round) % seeds.size()];
        const std::size_t mutations = 1 + mutator.Below(8);
        for (std::size_t m = 0; m < mutations; ++m)
            mutator.Mutate(text);
        try {
            const registry::Hive hive = registry::ParseHive(text, "fuzz.reg");
            // Counted before formatting. If the formatted text were then refused, the exception
            // would reach the handler below with a message naming formatted.reg and fail the
            // prefix check there.
            ++parsed;
            const std::string formatted = registry::FormatHive(hive);
            ASSERT_EQ(registry::ParseHive(formatted, "formatted.reg"), hive) << "round " << round;
        } catch (const ERegistryException& error) {
            ++refused;
            tooDeep += std::string(error.what()).find("levels below HKEY_CURRENT_USER") != std::string::npos;
            // rfind with position 0 can match just at the start, so this is a starts-with test.
            ASSERT_EQ(std::string(error.what()).rfind("fuzz.reg:", 0), 0u) << error.what();
        } catch (const std::exception& error) {
            FAIL() << "round " << round << " raised " << typeid(error).name() << ": " << error.what();
        }
    }
    // Both outcomes must have been reached, or the mutations did not exercise the parser.
    EXPECT_GT(parsed, 100);
    EXPECT_GT(refused, 100);
    // These are counted in refused as well, so a check of their own is needed to show that the
    // depth limit was reached.
    EXPECT_GT(tooDeep, 0);
}
