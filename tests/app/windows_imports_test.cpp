// What the Windows builds ask of the system they start on: the 32-bit
// program imports only functions of tests/app/x86_imports.txt, each there
// since Windows XP SP3 at the latest, and both programs ship stripped.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "tests/support/process.h"

namespace {

const std::string objdump = "/usr/bin/objdump";

// Takes each character as unsigned char, because std::tolower is undefined for negative values.
std::string Lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// "dll function" of every import in `objdump -p` of the program: under
// each "DLL Name:" a line per function (address, hint, name) up to a blank.
std::set<std::string> Imports(const std::string& program) {
    // A failed run is recorded but does not stop here, since gtest's ASSERT macros cannot be used
    // in a function that returns a value.
    const ProcessResult dump = RunProcess({objdump, "-p", program});
    EXPECT_EQ(dump.exitCode, 0) << dump.errorOutput;
    std::set<std::string> imports;
    std::istringstream lines(dump.output);
    std::string line, dll;
    const std::string dllName = "\tDLL Name: ";
    while (std::getline(lines, line)) {
        if (line.starts_with(dllName)) {
            // DLL names are lowered because Windows ignores their case; function names keep
            // theirs, as exports are case-sensitive.
            dll = Lower(line.substr(dllName.size()));
        } else if (line.empty()) {
            // Leaves the import table, so that later lines of the dump are not taken for
            // functions.
            dll.clear();
        } else if (!dll.empty()) {
            std::istringstream words(line);
            std::string address, hint, name;
            words >> address >> hint >> name;
            // Drops column headings, whose second word is not a number, and lines with fewer than
            // three words.
            if (!name.empty() && std::ranges::all_of(hint, ::isdigit))
                imports.insert(dll + " " + name);
        }
    }
    return imports;
}

// Windows releases in order, as the list names them.
const std::map<std::string, int> releases = {{"NT3.1", 0}, {"NT3.5", 1}, {"NT4.0", 2},
                                             {"2000", 3},  {"XP", 4},    {"XPSP3", 5},
                                             {"Vista", 6}, {"7", 7},     {"8", 8}};

std::string Program(const char* build) {
    return std::string(QUARN_WINDOWS_BUILD_DIR) + "/" + build + "/quarn.exe";
}

}  // namespace

// Checks both directions, so the list has to match the imports exactly: an unlisted import fails,
// and so does an entry no longer imported.
TEST(WindowsImports, TheX86ProgramImportsOnlyWhatWindowsXpSp3Has) {
    const std::string program = Program("x86");
    if (access(program.c_str(), R_OK) != 0)
        GTEST_SKIP() << program << " is not built (make windows)";
    std::ifstream list(std::string(QUARN_SOURCE_DIR) + "/tests/app/x86_imports.txt");
    ASSERT_TRUE(list.is_open());
    std::set<std::string> allowed;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string dll, function, since;
        words >> dll >> function >> since;
        const auto release = releases.find(since);
        // An unknown release name ends the test before the iterator is dereferenced.
        ASSERT_NE(release, releases.end()) << line;
        // Releases compare by rank: "XP" (4) passes against "XPSP3" (5), "Vista" (6) does not.
        EXPECT_LE(release->second, releases.at("XPSP3")) << line;
        // Must have the same form as the entries of Imports: lower-case DLL, one space, function
        // name.
        allowed.insert(Lower(dll) + " " + function);
    }
    const std::set<std::string> imported = Imports(program);
    // With nothing parsed, the first loop below would have nothing to check.
    ASSERT_FALSE(imported.empty());
    for (const std::string& import : imported)
        EXPECT_TRUE(allowed.contains(import)) << "imported, not in the list: " << import;
    for (const std::string& entry : allowed)
        EXPECT_TRUE(imported.contains(entry)) << "in the list, no longer imported: " << entry;
}

TEST(WindowsImports, BothProgramsAreStripped) {
    for (const char* build : {"x86", "x64"}) {
        SCOPED_TRACE(build);
        const std::string program = Program(build);
        if (access(program.c_str(), R_OK) != 0) GTEST_SKIP() << program << " is not built";
        const ProcessResult sections = RunProcess({objdump, "-h", program});
        ASSERT_EQ(sections.exitCode, 0) << sections.errorOutput;
        // Matches by prefix, so sections such as .debug_info and .debug_line are caught as well.
        EXPECT_EQ(sections.output.find(".debug"), std::string::npos) << sections.output;
        // The exit code is not checked here; the words "no symbols", which objdump prints for an
        // empty symbol table, decide alone.
        const ProcessResult symbols = RunProcess({objdump, "-t", program});
        EXPECT_NE(symbols.output.find("no symbols"), std::string::npos) << symbols.output;
    }
}
