// The page's run: what it offers after a completed run and after a refused
// one. The test is the platform here: it keeps what is offered.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "page/page_run.h"
#include "image_support.h"
#include "platform/offer.h"

namespace {

struct Offered {
    std::string name, bytes;
};
std::vector<Offered> offered;

class PageRunTest : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string previous;
    void SetUp() override {
        offered.clear();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        previous = cwd;
        ASSERT_EQ(chdir(folder.path.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(previous.c_str()), 0); }
};

// The build names the source folder (__FILE__ is relative where the build
// maps its paths).
std::string source_root() {
    return SOURCE_DIR;
}

int lines(const std::string &text) {
    int count = 0;
    for (char c : text)
        count += c == '\n';
    return count;
}

TEST_F(PageRunTest, ACompletedRunOffersThePaletteFileAndTheOtherFormats) {
    const std::string copy = "cp '" + source_root() + "/examples/sunset.pcx' ROSE.PCX";
    ASSERT_EQ(system(copy.c_str()), 0);
    ASSERT_EQ(run_page("ROSE"), 0);
    std::vector<std::string> names;
    for (const Offered &o : offered)
        names.push_back(o.name);
    ASSERT_EQ(names, (std::vector<std::string>{"ROSE.PAL", "ROSE.gpl", "ROSE-jasc.pal", "ROSE.act",
                                               "ROSE.hex"}));
    EXPECT_EQ(offered[0].bytes, read_file(folder.file("ROSE.PAL")));
    const int count = lines(offered[0].bytes) - 3;
    ASSERT_GT(count, 1);
    EXPECT_EQ(lines(offered[1].bytes), count + 4);
    EXPECT_EQ(lines(offered[2].bytes), count + 3);
    ASSERT_EQ(offered[3].bytes.size(), 772u);
    EXPECT_EQ(static_cast<uint8_t>(offered[3].bytes[768]) << 8 |
                  static_cast<uint8_t>(offered[3].bytes[769]),
              count);
    EXPECT_EQ(lines(offered[4].bytes), count);
    // The result the page shows: names, size, saved, then each entry's
    // index, as many as the palette file lists.
    const std::string result = page_result();
    const std::string head = "ROSE.PCX\nROSE.PAL\n320\n200\n1\n0 ";
    ASSERT_EQ(result.substr(0, head.size()), head);
    EXPECT_EQ(std::count(result.begin(), result.end(), ' '), count - 1);
}

TEST_F(PageRunTest, ARefusedRunOffersNothing) {
    write_file(folder.file("SHORT.PCX"), std::vector<uint8_t>(100, 0x0A));
    EXPECT_NE(run_page("SHORT"), 0);
    EXPECT_TRUE(offered.empty());
    EXPECT_STREQ(page_result(), "");
}

// A picture of another format: a 16-entry table, entries 3 and 15 used and
// index 20, past the table, too (the file's error, counted all the same).
TEST_F(PageRunTest, APictureOfAnotherFormatGetsThePaletteFileOfTheSamePictureAsAPcx) {
    uint8_t table[16 * 3] = {};
    const uint8_t three[3] = {255, 128, 3}, fifteen[3] = {10, 250, 127};
    memcpy(table + 3 * 3, three, 3);
    memcpy(table + 15 * 3, fifteen, 3);
    table[0] = 7; // entry 0's red, as 6 bits 1
    uint8_t used[256] = {};
    used[3] = used[15] = used[20] = 1;
    ASSERT_TRUE(offer_picture("SKY", table, 16, used));
    std::vector<std::string> names;
    for (const Offered &o : offered)
        names.push_back(o.name);
    ASSERT_EQ(names, (std::vector<std::string>{"SKY.PAL", "SKY.gpl", "SKY-jasc.pal", "SKY.act",
                                               "SKY.hex"}));
    EXPECT_EQ(offered[0].bytes, "NeoPaint Palette File\r\n(C)1992-94 NeoSoft Corp.\r\n256\r\n"
                                "1 0 0\r\n63 32 0\r\n2 62 31\r\n0 0 0\r\n");
    EXPECT_EQ(offered[0].bytes, read_file(folder.file("SKY.PAL")));
    EXPECT_EQ(offered[4].bytes, "070000\nff8003\n0afa7f\n000000\n");
}

} // namespace

void offer_file(const char *name, const void *bytes, size_t size) {
    offered.push_back({name, std::string(static_cast<const char *>(bytes), size)});
}
