/*
 * Calls make_names on each argument in a table and compares the two shared strings it leaves
 * behind, pcx_name and pal_name, before the next call overwrites them.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "driver/run.h"

namespace {

struct NameCase {
    const char *arg, *pcx, *pal;
};

TEST(MakeNames, StemIsCutAtTheFirstDotAndCaseIsKept) {
    // A dot in the folder part counts too, so "..\\x" leaves an empty stem.
    const NameCase cases[] = {
        {"example", "example.PCX", "example.PAL"},
        {"example.pcx", "example.PCX", "example.PAL"},
        {"pic.bmp", "pic.PCX", "pic.PAL"},
        {"a.b.c", "a.PCX", "a.PAL"},
        {"..\\x", ".PCX", ".PAL"},
        {"abcdefghijkl", "abcdefghijkl.PCX", "abcdefghijkl.PAL"},
        {"dir/pic", "dir/pic.PCX", "dir/pic.PAL"},
        {"", ".PCX", ".PAL"},
    };
    for (const NameCase &c : cases) {
        make_names(c.arg);
        EXPECT_STREQ(pcx_name, c.pcx) << c.arg;
        EXPECT_STREQ(pal_name, c.pal) << c.arg;
    }
}

} // namespace
