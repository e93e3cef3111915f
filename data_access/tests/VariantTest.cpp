/*
 * Checks the text form of each kind, blanks and the lowest 32-bit integer included, and that
 * equality also compares kinds, so integer 3 differs from real 3.0.
 */
#include "Variant.h"

#include <gtest/gtest.h>

TEST(Variant, KindsAndTextForms) {
    EXPECT_TRUE(Variant().IsNull());
    EXPECT_EQ(Variant().ToString(), "");
    EXPECT_EQ(Variant(-2147483647 - 1).ToString(), "-2147483648");
    EXPECT_EQ(Variant(2.5).ToString(), "2.5");
    EXPECT_EQ(Variant(1e10).ToString(), "10000000000");
    EXPECT_EQ(Variant(true).ToString(), "True");
    EXPECT_EQ(Variant("  x ").ToString(), "  x ");
    EXPECT_EQ(Variant(3).VarType(), TVarType::varInteger);
    EXPECT_EQ(Variant("3").VarType(), TVarType::varString);
    EXPECT_NE(Variant(3), Variant(3.0));
}
