/*
 * Checks the four text pages built into the program, first against pages.txt and then for the
 * layout each page must have. Lines() cuts the file into lines, while PageRows() cuts a page of
 * pageTexts into twenty rows of twenty characters. Because one test proves that file and pageTexts
 * agree, the layout tests, which read pageTexts, also hold for the file. The address test goes the
 * other way, taking words from the file through Split, HostIn and Reserved.
 */
#include "effects/page_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "effects/text_pages.h"
#include "tests/support/files.h"

namespace {

// The source file, as committed.
std::vector<std::string> Lines() {
    // The text is cut at newlines only, so a carriage return would stay in its line and make it 21
    // characters long.
    const std::vector<uint8_t> bytes = ReadResource("pages.txt");
    const std::string text(bytes.begin(), bytes.end());
    std::vector<std::string> lines;
    size_t start = 0;
    // When the text ends in a newline, start ends up equal to its size and no empty last line is
    // added. "AB\nCD\n" and "AB\nCD" both give two lines.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    if (start != text.size()) lines.push_back(text.substr(start));  // unterminated last line
    return lines;
}

using Page = std::vector<std::string>;

// Pages count from 0 here. A page has no separators between rows, so row r starts at character r *
// 20, and the explicit length copies exactly 20 characters even if one is a NUL.
Page PageRows(int page) {
    const char* text = pageTexts[page];
    Page rows;
    for (int r = 0; r < 20; ++r) rows.emplace_back(text + r * 20, 20);
    return rows;
}

std::string Trimmed(const std::string& row) {
    const size_t first = row.find_first_not_of(' ');
    // A row of spaces has no first character to cut from, so it returns early. Only spaces are
    // trimmed.
    if (first == std::string::npos) return "";
    return row.substr(first, row.find_last_not_of(' ') - first + 1);
}

bool Blank(const std::string& row) { return Trimmed(row).empty(); }
// Blank comes first because back() must not be called on an empty string.
bool LabelRow(const std::string& row) { return !Blank(row) && Trimmed(row).back() == ':'; }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// Finds four characters from 1900 to 1999 anywhere in the row, with no regard to what stands on
// either side of them.
bool HasYear(const std::string& row) {
    for (size_t i = 0; i + 4 <= row.size(); ++i) {
        if (row.compare(i, 2, "19") == 0 && Digit(row[i + 2]) && Digit(row[i + 3])) return true;
    }
    return false;
}

std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, separator);) parts.push_back(part);
    // getline gives no part after a final separator, so the empty one is added by hand. "A."
    // becomes "A" and "", which lets HostIn refuse a trailing dot. Empty text gives no parts at
    // all.
    if (!text.empty() && text.back() == separator) parts.emplace_back();
    return parts;
}

// The host part of a word if it looks like an address ("NAME@HOST",
// "HOST/PATH", dotted labels ending in letters); empty otherwise.
std::string HostIn(std::string word) {
    if (const size_t at = word.find('@'); at != std::string::npos) word.erase(0, at + 1);
    word = word.substr(0, word.find('/'));
    while (!word.empty() && std::string(",:!?").find(word.back()) != std::string::npos)
        word.pop_back();
    const std::vector<std::string> labels = Split(word, '.');
    // Words without a dot stop here, and so does an empty word. Reserved relies on this when it
    // reads the last two labels.
    if (labels.size() < 2) return "";
    for (const std::string& label : labels) {
        if (label.empty()) return "";
    }
    // Capital letters only in the last label, so a number such as "1.5" is not taken for a host.
    for (char c : labels.back()) {
        if (c < 'A' || c > 'Z') return "";
    }
    return word;
}

bool Reserved(const std::string& host) {
    const std::vector<std::string> labels = Split(host, '.');
    const std::string& top = labels.back();
    const std::string& second = labels[labels.size() - 2];
    if (top == "EXAMPLE" || top == "TEST" || top == "INVALID") return true;
    return second == "EXAMPLE" && (top == "ORG" || top == "COM" || top == "NET");
}

TEST(PageTexts, FileIsEightyLinesOfTwentyDrawableCharacters) {
    const std::vector<std::string> lines = Lines();
    // Four pages of twenty lines.
    ASSERT_EQ(lines.size(), 80u);
    // Space and '=' belong to the set although both are drawn as empty cells. Lower case is left
    // out, though RenderPage would draw it as capitals.
    const std::string drawable = " =ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,.?!()~^*/-+:'&@";
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i + 1 << ": \"" << lines[i] << "\"");
        EXPECT_EQ(lines[i].size(), 20u);
        EXPECT_EQ(lines[i].find_first_not_of(drawable), std::string::npos);
    }
}

TEST(PageTexts, EachPageIsTwentyLinesInOrderAndTerminated) {
    const std::vector<std::string> lines = Lines();
    // Fatal, because the loop below indexes lines up to 79 without checking.
    ASSERT_EQ(lines.size(), 80u);
    for (int page = 0; page < pageCount; ++page) {
        std::string expected;
        for (int r = 0; r < 20; ++r) expected += lines[page * 20 + r];
        EXPECT_EQ(std::string(pageTexts[page], 400), expected) << "page " << page + 1;
        EXPECT_EQ(pageTexts[page][400], '\0');
    }
}

TEST(PageTexts, AnnouncementIsFramedIntoFourPanels) {
    const Page rows = PageRows(0);
    for (int r = 0; r < 20; ++r) {
        SCOPED_TRACE(testing::Message() << "row " << r << ": \"" << rows[r] << "\"");
        // These full rows leave the panels at rows 1 to 3, 5 to 7, 9 to 11 and 13 to 18.
        if (r == 0 || r == 4 || r == 8 || r == 12 || r == 19) {
            EXPECT_EQ(rows[r], std::string(20, '^'));
        } else {
            EXPECT_EQ(rows[r].front(), '^');
            EXPECT_EQ(rows[r].back(), '^');
            // The next '^' after the left edge is the right edge, so none stands inside a panel.
            EXPECT_EQ(rows[r].find('^', 1), 19u);
        }
    }
    EXPECT_EQ(Trimmed(rows[5].substr(1, 18)), "ZORVAN 1999");
    EXPECT_NE(rows[7].find('~'), std::string::npos);
    EXPECT_TRUE(HasYear(rows[7]));
    // Labels and their values alternate, filling rows 13 to 18. The substr drops the frame
    // characters, which would otherwise hide both the colon and a blank value.
    for (int label : {13, 15, 17}) {
        EXPECT_TRUE(LabelRow(rows[label].substr(1, 18))) << rows[label];
        EXPECT_FALSE(Blank(rows[label + 1].substr(1, 18)));
    }
}

TEST(PageTexts, ContactHasHeadingThreeSectionsAndANote) {
    const Page rows = PageRows(1);
    EXPECT_EQ(rows[0], std::string(20, '&'));
    EXPECT_FALSE(Blank(rows[1]));
    EXPECT_EQ(rows[2], std::string(20, '&'));
    int sections = 0;
    // A section takes three rows, label, rule and address, and must end above the closing note at
    // row 16, so the last label can be at row 13.
    for (int r = 3; r + 2 < 16; ++r) {
        if (!LabelRow(rows[r])) continue;
        SCOPED_TRACE(rows[r]);
        ++sections;
        EXPECT_EQ(Trimmed(rows[r + 1]), std::string(15, '-'));
        EXPECT_NE(Trimmed(rows[r + 2]).find('.'), std::string::npos);  // an address
    }
    EXPECT_EQ(sections, 3);
    for (int r = 16; r < 20; ++r) EXPECT_FALSE(Blank(rows[r])) << "closing note row " << r;
}

TEST(PageTexts, GreetingsAreTwoHeadedLists) {
    const Page rows = PageRows(2);
    int lists = 0;
    for (int r = 0; r + 1 < 20; ++r) {
        // A list is recognised by its full-width rule, with the heading on the row above and names
        // on the row below.
        if (rows[r + 1] != std::string(20, '-')) continue;
        ++lists;
        EXPECT_FALSE(Blank(rows[r])) << "heading above row " << r + 1;
        EXPECT_FALSE(Blank(rows[r + 2])) << "names below row " << r + 1;
    }
    EXPECT_EQ(lists, 2);
}

TEST(PageTexts, CreditsHaveFourLabelledMakersYearAndAddress) {
    const Page rows = PageRows(3);
    int labels = 0, rules = 0;
    bool year = false, web = false;
    for (int r = 0; r < 20; ++r) {
        rules += rows[r] == std::string(20, '-');
        // The '~' and the year have to be on the same row to count.
        year |= rows[r].find('~') != std::string::npos && HasYear(rows[r]);
        web |= rows[r].find("WWW.") != std::string::npos;
        if (!LabelRow(rows[r])) continue;
        ++labels;
        ASSERT_LT(r + 1, 20);
        // Two labels in a row would mean that the first has no name.
        EXPECT_FALSE(Blank(rows[r + 1]) || LabelRow(rows[r + 1])) << "name after " << rows[r];
        EXPECT_EQ(rows[r - 1], std::string(20, '-')) << "rule above " << rows[r];
    }
    EXPECT_EQ(labels, 4);
    EXPECT_GE(rules, 4);
    EXPECT_TRUE(year);
    EXPECT_TRUE(web);
}

TEST(PageTexts, AddressesUseOnlyReservedDomains) {
    int found = 0;
    for (const std::string& line : Lines()) {
        for (const std::string& word : Split(line, ' ')) {
            const std::string host = HostIn(word);
            // Runs of spaces split into empty words, which also end here.
            if (host.empty()) continue;
            ++found;
            EXPECT_TRUE(Reserved(host)) << host << " in \"" << line << "\"";
        }
    }
    // Keeps the test from passing because HostIn recognised nothing.
    EXPECT_GE(found, 4);
}

}  // namespace
