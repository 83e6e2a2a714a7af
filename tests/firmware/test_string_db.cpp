// Display texts: the language tables and the choice among them.
#include "LogCapture.h"
#include "cnv.h"
#include "dsp.h"
#include "string_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Splits on '\n' and always returns at least one element. Newlines next to each other, or one at
// the end, give empty entries, so "a\n\nb\n" gives {"a", "", "b", ""}, and two texts can be
// compared line by line by position.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    return lines;
}

// Index 0 picks german with code 0, 1 picks english with code 1, and 2 picks spanish with code 3.
// Any other index (3, 5, 255) falls back to english. EXPECT_EQ on two const char* compares the
// pointers, so GetString must hand back the table entry itself.
TEST(StringDb, LanguageIndexChoosesTheTable) {
    struct Case {
        u8 sprache;
        const char* const* table;
        u8 code;
    };
    const Case cases[] = {{0, german, 0},  {1, english, 1}, {2, spanish, 3},
                          {3, english, 1}, {5, english, 1}, {255, english, 1}};
    for (const Case& c : cases) {
        sprache = c.sprache;
        EXPECT_EQ(GetCurrentLanguageCode(), c.code) << (int)c.sprache;
        for (u16 id : {0, 4, 179, 291})
            EXPECT_EQ(GetString(id), c.table[id]) << (int)c.sprache << " " << id;
    }
    sprache = 5;
    EXPECT_STREQ(GetString(8), "NEXT\nINSPECTION");
}

// For every language, ids from TEXT_COUNT up to four past TEXT_SLOTS give nullptr rather than a
// text.
TEST(StringDb, UnusedIdsHaveNoText) {
    for (u8 lang = 0; lang < 3; lang++) {
        sprache = lang;
        for (u16 id = TEXT_COUNT; id < TEXT_SLOTS + 4; id++)
            EXPECT_EQ(GetString(id), nullptr) << (int)lang << " " << id;
    }
}

TEST(StringDb, CodesAndIndexes) {
    struct Case {
        u8 value;
        u8 code_of_index;
        u8 index_of_code;
    };
    // Each value is tried both as an index and as a code. Index to code maps 0→0, 1→1, 2→3 and
    // anything else to 1. Code to index maps 0→0, 3→2 and anything else, including the unused code
    // 2, to 1.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 3, 1}, {3, 1, 2}, {4, 1, 1}, {255, 1, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(GetLanguageCodeFromIndex(c.value), c.code_of_index) << (int)c.value;
        EXPECT_EQ(GetLanguageIndexFromCode(c.value), c.index_of_code) << (int)c.value;
    }
    // Only index 2 answers 1; the out-of-range indexes 3 and 4 behave like English.
    const u8 prefix[] = {0, 0, 1, 0, 0};
    for (u8 i = 0; i < 5; i++) {
        sprache = i;
        EXPECT_EQ(MenuIsPrefix(), prefix[i]) << (int)i;
    }
    EXPECT_STREQ(LanguageCodes(), "DE EN ES");
}

TEST(StringDb, EnglishTextsKeepTheirExactSpelling) {
    struct Case {
        u16 id;
        const char* text;
    };
    // Spaces, marks and line breaks that screens rely on.
    const Case cases[] = {
        {0, "Self test"},
        {23, "One or more sensors\nmarked with {\nare defective!"},
        {39, "in "},
        {40, " at the latest\nneeded!"},
        {44, "15'STEL"},
        {51, "%LEL-RANGE"},
        {83, "Open  cover !"},
        {89, "O F F"},
        {119, "CalGas :"},
        {178, "No sensors\nenabled for\n"},
        {179, ""},
        {249, "Alarm function\nreduced!\nDevice may turn\noff soon!"},
        {268, "DS version:  "},
        {270, "upgrade to\nversion "},
        {291, "Sunday"},
    };
    // EXPECT_STREQ compares contents, so a change of even one blank in these texts fails.
    for (const Case& c : cases)
        EXPECT_STREQ(english[c.id], c.text) << c.id;
}

TEST(StringDb, TranslationsKeepTheGivenExamples) {
    struct Case {
        u16 id;
        const char* de;
        const char* es;
    };
    const Case cases[] = {{4, "Alarm 2/KZW/LZW", "Alarma 2/PUNTA/MEDIA"},
                          {44, "15'KZW", "15'PUNTA"},
                          {45, "8h LZW", "8h MEDIA"}};
    for (const Case& c : cases) {
        EXPECT_STREQ(german[c.id], c.de);
        EXPECT_STREQ(spanish[c.id], c.es);
    }
    // Id 179 is the empty string in every table, not a missing entry.
    EXPECT_STREQ(german[179], "");
    EXPECT_STREQ(spanish[179], "");
}

// The translations share the English layout: the same lines, the same
// leading and trailing blanks where texts are joined with values, only
// drawable characters, and lines no wider than the English ones allow.
TEST(StringDb, TranslationsFollowTheEnglishLayout) {
    // Collects log output for the whole check; the test ends by requiring that nothing was logged.
    LogCapture log;
    SetFont(17);
    for (const char* const* table : {german, spanish}) {
        for (u16 id = 0; id < TEXT_COUNT; id++) {
            ASSERT_NE(table[id], nullptr) << id;
            std::vector<std::string> en = Lines(english[id]);
            std::vector<std::string> tr = Lines(table[id]);
            // Each text needs the same number of lines, trailing empty line included, before the
            // lines are paired by position.
            ASSERT_EQ(tr.size(), en.size()) << id << ": " << table[id];
            for (size_t i = 0; i < en.size(); i++) {
                const std::string& e = en[i];
                const std::string& t = tr[i];
                EXPECT_EQ(e.empty(), t.empty()) << id;
                if (e.empty())
                    continue;
                // A line that starts or ends with a blank in English must do so in the
                // translation, and the reverse.
                EXPECT_EQ(e.front() == ' ', t.front() == ' ') << id << ": '" << t << "'";
                EXPECT_EQ(e.back() == ' ', t.back() == ' ') << id << ": '" << t << "'";
                // Every byte of the translation must lie between 0x20 and 0xA7, with 0x7D and 0x7E
                // also refused.
                for (unsigned char c : t)
                    EXPECT_TRUE(c >= 0x20 && c <= 0xA7 && c != 0x7D && c != 0x7E)
                        << id << ": " << (int)c;
                // 132 columns, or as wide as the English line where that is wider.
                u16 limit = std::max<u16>(132, Pixlen(e.c_str()));
                // The limit comes from the English line measured in font 17. An English line of
                // 140 pixels allows 140; one of 100 pixels still allows 132.
                EXPECT_LE(Pixlen(t.c_str()), limit) << id << ": '" << t << "'";
            }
        }
    }
    EXPECT_EQ(log.text, "");
}

} // namespace
