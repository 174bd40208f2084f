#include "effects/page_texts.h"

#include <gtest/gtest.h>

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

// What the page drawing relies on: a row of the file per row of a page,
// each exactly a page wide, of characters the font has a glyph for and the
// two the texts use as blank cells, ' ' and '=' (any other would be a hole
// where a letter was meant).
TEST(PageTexts, FileHoldsEveryPageRowAtThePageWidthInCharactersTheFontHas) {
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), size_t{pageCount * pageRows});
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "line " << i + 1 << ": \"" << lines[i] << "\"");
        EXPECT_EQ(lines[i].size(), size_t{pageColumns});
        for (const char c : lines[i])
            EXPECT_TRUE(c == ' ' || c == '=' || GlyphForCharacter(c) >= 0) << c;
    }
}

TEST(PageTexts, EachPageIsItsRowsOfTheFileInOrderAndTerminated) {
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), size_t{pageCount * pageRows});
    for (int page = 0; page < pageCount; ++page) {
        std::string expected;
        for (int r = 0; r < pageRows; ++r) expected += lines[page * pageRows + r];
        EXPECT_EQ(std::string(pageTexts[page], pageLength), expected) << "page " << page + 1;
        EXPECT_EQ(pageTexts[page][pageLength], '\0');
    }
}

// The shipped text names no real host: every address in it is under a
// reserved name.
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
