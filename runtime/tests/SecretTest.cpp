/*
 * Checks that the buffers of secrets are left out of core dumps, end in a zero byte, are wiped
 * when cut and change hands when moved. The first test looks each buffer up in the kernel's list
 * of this process's mappings, so it needs Linux's /proc.
 */
#include "Secret.h"

#include "Exception.h"

#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// The "VmFlags" of the mapping of this process that holds `address`, "" when none does.
std::string VmFlagsAt(const void* address) {
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream range(line);
        // Only a mapping's first line has the form from-to in hex. A detail line such as
        // "AnonHugePages:" may begin with a hex digit but has no dash after it, so `inside` keeps
        // its value.
        if (range >> std::hex >> from >> dash >> to && dash == '-') {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line.substr(8);
        }
    }
    return "";
}

} // namespace

TEST(Secret, LivesInMemoryLeftOutOfCoreDumps) {
    const TSecret text("a password");
    TSecret room = TSecret::WithCapacity(100);
    for (const char* data : {text.CStr(), static_cast<const char*>(room.Data())}) {
        const std::string flags = VmFlagsAt(data);
        ASSERT_NE(flags, "");
        // "dd" marks a mapping as not dumped. The added space lets it match as the last flag too.
        EXPECT_NE((flags + " ").find(" dd "), std::string::npos) << flags;
    }
    EXPECT_EQ(text.View(), "a password");
    EXPECT_EQ(text.CStr()[text.Size()], '\0');
}

TEST(Secret, CutsAndMovesWithoutLeavingOrMakingCopies) {
    TSecret secret("abcdefgh");
    const char* data = secret.CStr();
    secret.Truncate(3);
    EXPECT_EQ(secret.View(), "abc");
    // Runs up to Capacity() inclusive, so the terminator's place after a full secret is checked
    // too.
    for (std::size_t i = 3; i <= secret.Capacity(); ++i)
        EXPECT_EQ(data[i], '\0') << i; // the cut bytes are wiped, not only hidden
    secret.Truncate(5);                // no longer than it is: nothing changes
    EXPECT_EQ(secret.View(), "abc");

    TSecret moved = std::move(secret);
    // The same address shows that the buffer itself was handed over.
    EXPECT_EQ(moved.CStr(), data);
    EXPECT_TRUE(secret.Empty()); // NOLINT(bugprone-use-after-move): a moved-from secret is empty
    EXPECT_STREQ(secret.CStr(), "");

    EXPECT_THROW(moved.Resize(moved.Capacity() + 1), Exception);
    moved.Clear();
    EXPECT_TRUE(moved.Empty());
    EXPECT_STREQ(moved.CStr(), "");
    EXPECT_TRUE(TSecret("").Empty());
}
