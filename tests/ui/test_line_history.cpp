// The inspector's command history on the up and down keys.
#include "LineHistory.h"

#include <gtest/gtest.h>

// The first up saves the text being typed as a draft; walking down past the newest line returns
// that draft, and after that down reports false.
TEST(LineHistory, UpWalksBackDownForwardAndBackToTheDraft) {
    LineHistory h;
    for (const char* l : {"get sec", "env", "gt 1"})
        h.add(l);
    std::string line;
    ASSERT_TRUE(h.up("half typed", line));
    EXPECT_EQ(line, "gt 1");
    ASSERT_TRUE(h.up(line, line));
    EXPECT_EQ(line, "env");
    ASSERT_TRUE(h.up(line, line));
    EXPECT_EQ(line, "get sec");
    EXPECT_FALSE(h.up(line, line)) << "the oldest line is the end";
    EXPECT_EQ(line, "get sec");
    ASSERT_TRUE(h.down(line));
    EXPECT_EQ(line, "env");
    ASSERT_TRUE(h.down(line));
    EXPECT_EQ(line, "gt 1");
    ASSERT_TRUE(h.down(line));
    EXPECT_EQ(line, "half typed");
    EXPECT_FALSE(h.down(line)) << "not walking any more";
}

// Blank and whitespace-only lines are dropped, and a line equal to the newest is not stored again,
// but env may come back after get sec, so three entries are kept.
TEST(LineHistory, BlankLinesAndRepeatsAreNotKept) {
    LineHistory h;
    for (const char* l : {"env", "", "  ", "env", "get sec", "env"})
        h.add(l);
    EXPECT_EQ(h.size(), 3u);
    std::string line;
    h.up("", line);
    EXPECT_EQ(line, "env");
    h.up(line, line);
    EXPECT_EQ(line, "get sec");
}

// Adding a line taken from the history makes it the newest and restarts the walk, so up gives a
// and then b.
TEST(LineHistory, RunningALineStartsAgainFromTheNewest) {
    LineHistory h;
    h.add("a");
    h.add("b");
    std::string line;
    h.up("", line);
    h.up(line, line);
    EXPECT_EQ(line, "a");
    h.add(line); // run again from the history
    h.up("", line);
    EXPECT_EQ(line, "a");
    h.up(line, line);
    EXPECT_EQ(line, "b");
}

// With room for three lines, 1 is dropped; walking up until false leaves the oldest kept line, 2.
TEST(LineHistory, KeepsOnlyTheNewestLines) {
    LineHistory h(3);
    for (const char* l : {"1", "2", "3", "4"})
        h.add(l);
    EXPECT_EQ(h.size(), 3u);
    std::string line;
    while (h.up(line, line)) {
    }
    EXPECT_EQ(line, "2");
}

// Both walks fail on an empty history and leave the line as it was.
TEST(LineHistory, EmptyHistoryHasNothingToGive) {
    LineHistory h;
    std::string line = "x";
    EXPECT_FALSE(h.up("x", line));
    EXPECT_FALSE(h.down(line));
    EXPECT_EQ(line, "x");
}
