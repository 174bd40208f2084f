// quarn-tool's own words, before any subcommand runs: usage, help, version
// and the hints for a mistyped subcommand or option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/tool.h"

namespace {

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

struct Case {
    std::vector<std::string> arguments;
    int exitCode;
    std::string out;  // stdout's first line ("" for none)
    std::string err;  // stderr's first line ("" for none)
};

const Case cases[] = {
    // Bare: the usage, as wrong usage.
    {{}, 2, "", "quarn-tool: pictures, modules and captures of the quarn intro"},
    {{"--help"}, 0, "quarn-tool: pictures, modules and captures of the quarn intro", ""},
    {{"-h"}, 0, "quarn-tool: pictures, modules and captures of the quarn intro", ""},
    {{"--version"}, 0, "quarn-tool " QUARN_VERSION, ""},
    {{"-V"}, 0, "quarn-tool " QUARN_VERSION, ""},
    // help CMD is CMD --help; the usage line names the program, not its path.
    {{"help", "info"}, 0, "Describe a module: header, instruments, length of one pass", ""},
    {{"help"}, 0, "quarn-tool: pictures, modules and captures of the quarn intro", ""},
    {{"capure"}, 2, "", "quarn-tool: unknown subcommand 'capure'; did you mean 'capture'?"},
    {{"help", "rendr"}, 2, "", "quarn-tool: unknown subcommand 'rendr'; did you mean 'render'?"},
    {{"bogus"}, 2, "", "quarn-tool: unknown subcommand 'bogus' (quarn-tool --help lists them)"},
    {{"--verison"}, 2, "", "quarn-tool: unknown option '--verison'; did you mean '--version'?"},
    {{"info", "--jsn", "x"}, 2, "", "quarn-tool: unknown option '--jsn'; did you mean '--json'?"},
    {{"render", "x", "-o", "y.wav", "--gian", "2"},
     2,
     "",
     "quarn-tool: unknown option '--gian'; did you mean '--gain'?"},
    // play takes the rates the audio device does; the reason is the range.
    {{"play", "x", "--rate", "50"},
     2,
     "",
     "quarn-tool: --rate: '50' is not a number from 1000 to 192000 (--help explains)"},
    {{"help", "help"}, 0, "quarn-tool: pictures, modules and captures of the quarn intro", ""},
    {{"info", "--zzzzzz", "x"},
     2,
     "",
     "quarn-tool: unknown option '--zzzzzz' (quarn-tool info --help lists them)"},
};

TEST(CommandLine, UsageHelpVersionAndHints) {
    for (const Case& c : cases) {
        const ProcessResult run = RunTool(c.arguments);
        const std::string label = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(run.exitCode, c.exitCode) << label;
        EXPECT_EQ(FirstLine(run.output), c.out) << label;
        EXPECT_EQ(FirstLine(run.errorOutput), c.err) << label;
    }
}

TEST(CommandLine, UsageNamesTheProgramAndListsEverySubcommand) {
    const std::string usage = RunTool({}).errorOutput;
    EXPECT_NE(usage.find("Usage: quarn-tool [OPTIONS] SUBCOMMAND"), std::string::npos) << usage;
    for (const char* name : {"gif", "compile", "info", "capture", "render", "play"})
        EXPECT_NE(usage.find(std::string("\n  ") + name + " "), std::string::npos) << name;
}

// Options for tests stay out of --help and are listed by --help-all.
TEST(CommandLine, TestOptionsOnlyInHelpAll) {
    const std::string help = RunTool({"capture", "--help"}).output;
    const ProcessResult all = RunTool({"capture", "--help-all"});
    EXPECT_EQ(all.exitCode, 0);
    for (const char* option :
         {"--fail-display-step", "--fail-result", "--pitch-padding", "--report", "--input"}) {
        const std::string listed = std::string("\n  ") + option + " ";
        EXPECT_EQ(help.find(listed), std::string::npos) << option;
        EXPECT_NE(all.output.find(listed), std::string::npos) << option;
    }
    EXPECT_NE(help.find("--frames"), std::string::npos);
    EXPECT_NE(all.output.find("Options for tests:"), std::string::npos) << all.output;
}

}  // namespace
