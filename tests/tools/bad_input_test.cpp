// Every subcommand handed what a careless or hostile user could hand it: it
// fails with the right exit status and exactly one line on stderr, and never
// leaves a file (or a temporary) under the name it was to write; a file it
// does write replaces the old one whole.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

// Defined ahead of `writers`, whose initialisers use it: objects of one source file are
// constructed in the order of their definitions.
const std::string source = QUARN_SOURCE_DIR;

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before a tool is started on it.
void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Takes its bytes by value, so the caller's copy stays whole for the next variant. A size beyond
// the input's would pad with zeros instead of cutting.
std::vector<uint8_t> Cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// Overwrites without inserting, so the length and everything after the patch stay as they were.
// `at` plus the patch must lie within the bytes.
std::vector<uint8_t> Patched(std::vector<uint8_t> bytes, size_t at, std::vector<uint8_t> with) {
    std::copy(with.begin(), with.end(), bytes.begin() + std::ptrdiff_t(at));
    return bytes;
}

// The seed is fixed, so a failure on these bytes comes back on the next run.
std::vector<uint8_t> RandomBytes(size_t size) {
    std::mt19937 random(1999);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    return bytes;
}

// Gives each test a folder of its own, `work`, with one broken input per kind of damage and an
// empty subfolder `out` for what the tool writes. SetUp derives most inputs from good resources
// with a single change, so a refusal can be laid to that change. Run fills the placeholders of a
// command and starts the tool; ExpectNothingLeft then looks at what it left behind.
class BadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // Clears what a run that ended before TearDown may have left under the same process
        // number.
        fs::remove_all(work);
        fs::create_directories(work / "out");
        const auto gif = ReadResource("sprite.gif");
        const auto module = ReadResource("song.qmod");
        const std::vector<uint8_t> song(ReadResource("song.txt"));
        WriteBytes(work / "empty", {});
        WriteBytes(work / "random", RandomBytes(4096));
        // The signature survives the cut, so this file gets further into a reader than magic.gif
        // does.
        WriteBytes(work / "cut.gif", Cut(gif, 40));
        WriteBytes(work / "magic.gif", Patched(gif, 0, {'X', 'I', 'F'}));
        // Screen and image 65535 x 65535: far above the decoder's pixel ceiling.
        WriteBytes(work / "huge.gif",
                   Patched(Patched(gif, 6, {0xFF, 0xFF, 0xFF, 0xFF}), FirstImageDescriptor(gif) + 5,
                           {0xFF, 0xFF, 0xFF, 0xFF}));
        WriteBytes(work / "cut.qmod", Cut(module, 100));
        WriteBytes(work / "magic.qmod", Patched(module, 0, {'X', 'Y', 'Z'}));
        // Every count of the header at its largest.
        WriteBytes(work / "huge.qmod", Patched(module, 4, std::vector<uint8_t>(10, 0xFF)));
        WriteBytes(work / "cut.txt", Cut(song, song.size() / 2));
        // ESC [2J is the terminal sequence that clears the screen. A message quoting this word as
        // it stands would carry the raw escape byte, which the reader test looks for.
        WriteBytes(work / "control.txt", {'s', 'o', 'n', 'g', ' ', '"', 0x1B, '[', '2', 'J', '"',
                                          '\n', 'b', 'o', 'g', 'u', 's', '\n'});
        // Code that treats the text as a C string would see only "so"; the reader test wants the
        // zero byte shown in the message.
        WriteBytes(work / "nul.txt", {'s', 'o', 0, 'n', 'g', ' ', 'x', '\n'});
    }
    void TearDown() override { fs::remove_all(work); }

    // Finds the descriptor by skipping the header and the global colour table. It holds only for a
    // GIF whose image follows the table directly, with no extension block in between.
    static size_t FirstImageDescriptor(const std::vector<uint8_t>& gif) {
        // Bit 0x80 of byte 10 says that there is a global table, and the low three bits n give
        // 2^(n+1) entries of three bytes. With n = 7 that is 3 << 8 = 768 bytes, which puts the
        // descriptor at 13 + 768 = 781; without a table it is at 13, after the 6-byte signature
        // and the 7-byte screen descriptor.
        const size_t table = (gif[10] & 0x80) ? 3u << ((gif[10] & 7) + 1) : 0;
        return 13 + table;
    }

    // {IN} and {OUT} in the arguments become the input and the target.
    ProcessResult Run(std::vector<std::string> arguments, const std::string& input,
                      const std::string& output) {
        // Only an argument that is a placeholder as a whole is replaced. The vector is a copy, so
        // the shared command tables keep their placeholders for the next input.
        for (std::string& argument : arguments) {
            if (argument == "{IN}") argument = input;
            if (argument == "{OUT}") argument = output;
        }
        return RunTool(arguments);
    }

    // No file under `target` and no temporary beside it.
    void ExpectNothingLeft(const fs::path& target) {
        EXPECT_FALSE(fs::exists(target)) << target;
        // A target in a folder that does not exist has no neighbours to look at, and iterating
        // over it would throw.
        if (!fs::is_directory(target.parent_path())) return;
        // rfind with position 0 can match only at the start, so this fails on any name that begins
        // with a dot. It finds a leftover temporary by that leading dot, so tests must not put dot
        // files of their own beside a target.
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            EXPECT_EQ(entry.path().filename().string().rfind('.', 0), std::string::npos)
                << entry.path();
    }

    // The process number and test name keep tests that run at the same time apart. The test name
    // can be asked for here because gtest constructs the fixture anew for each test, while that
    // test is the current one.
    const fs::path work = fs::path(::testing::TempDir()) /
                          ("quarn_bad_input_" + std::to_string(getpid()) + "_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
};

void ExpectOneLine(const std::string& error) {
    // Needed before the next check: for an empty string find gives npos, and size() - 1 wraps
    // round to the same value, so no output at all would pass as one line.
    ASSERT_FALSE(error.empty());
    // The first newline must also be the last character, which rules out both a second line and a
    // line without its end.
    EXPECT_EQ(error.find('\n'), error.size() - 1) << error;
}

struct Command {
    std::vector<std::string> arguments;
    std::vector<std::string> inputs;  // files of `work` it must refuse
};

// "missing" is never created, and "." names the work folder itself, a folder where most of these
// commands expect a file. For preview and build-assets {IN} is a folder, so "empty" is a file in a
// folder's place.
const Command readers[] = {
    {{"gif", "{IN}", "{OUT}"},
     {"missing", ".", "empty", "random", "cut.gif", "magic.gif", "huge.gif"}},
    {{"info", "{IN}"}, {"missing", ".", "empty", "random", "cut.qmod", "magic.qmod", "huge.qmod"}},
    {{"trace", "{IN}", "--ticks", "5"},
     {"missing", ".", "empty", "random", "cut.qmod", "magic.qmod", "huge.qmod"}},
    {{"render", "{IN}", "--blocks", "3", "-o", "{OUT}"},
     {"missing", ".", "empty", "random", "cut.qmod", "magic.qmod", "huge.qmod"}},
    {{"decompile", "{IN}", "-o", "{OUT}"},
     {"missing", ".", "empty", "random", "cut.qmod", "magic.qmod", "huge.qmod"}},
    {{"compile", "{IN}", "-o", "{OUT}"},
     {"missing", ".", "random", "cut.txt", "control.txt", "nul.txt", "word.txt"}},
    {{"preview", "--resources", "{IN}", "-o", "{OUT}"}, {"missing", "empty"}},
    {{"build-assets", "--art", "{IN}", "{OUT}"}, {"missing", "empty", "."}},
};

// The line is short and shows what it quotes of the input whole, a NUL
// too: a word of 30 MB is cut, and none of the input's bytes reach the
// terminal as they are.
TEST_F(BadInput, EveryReaderRefusesBrokenFilesWithOneLineAndWritesNothing) {
    // 31,457,280 bytes without a space or newline. It is written here and not in SetUp, so the
    // other tests do not pay for it.
    WriteBytes(work / "word.txt", std::vector<uint8_t>(30 << 20, 'a'));
    // The message must spell the zero byte as the four characters \x00 and go on with "ng" after
    // it.
    const std::map<std::string, std::string> quoted = {{"nul.txt", "'so\\x00ng'"}};
    for (const Command& command : readers) {
        for (const std::string& name : command.inputs) {
            SCOPED_TRACE(command.arguments[0] + " " + name);
            const fs::path target = work / "out" / "target";
            const std::vector<std::string>& arguments = command.arguments;
            // build-assets writes into a folder that is already there, so its target is made
            // first; for the other commands the target must not exist.
            if (arguments[0] == "build-assets") fs::create_directories(target);
            const ProcessResult run = Run(arguments, (work / name).string(), target.string());
            // Status 1 stands for a run that failed on its input or output; errors in the command
            // line itself end with 2, as the test of absurd numbers expects.
            EXPECT_EQ(run.exitCode, 1);
            ExpectOneLine(run.errorOutput);
            EXPECT_EQ(run.errorOutput.find('\x1b'), std::string::npos) << run.errorOutput;
            EXPECT_LT(run.errorOutput.size(), 400u);
            if (const auto it = quoted.find(name); it != quoted.end()) {
                EXPECT_NE(run.errorOutput.find(it->second), std::string::npos) << run.errorOutput;
            }
            if (arguments[0] == "build-assets") {
                EXPECT_TRUE(fs::is_empty(target));
                // The folder was made by the test, so it has to go before the check below that
                // nothing is under that name.
                fs::remove(target);
            }
            ExpectNothingLeft(target);
        }
    }
}

// The writers, each with an input it accepts.
const std::vector<std::string> writers[] = {
    {"gif", source + "/resources/sprite.gif", "{OUT}"},
    {"compile", source + "/resources/song.txt", "-o", "{OUT}"},
    {"decompile", source + "/resources/song.qmod", "-o", "{OUT}"},
    {"render", source + "/resources/song.qmod", "--blocks", "200", "-o", "{OUT}"},
    {"preview", "--resources", source + "/resources", "-o", "{OUT}"},
};

// Drives each writer into three failures: a folder that does not exist, a device that is full, and
// a file-size limit hit on the way. In the last case a file is already there and must keep its
// content, so a writer cannot simply truncate its target and start.
TEST_F(BadInput, AFailedWriteLeavesTheTargetAsItWas) {
    for (const auto& writer : writers) {
        SCOPED_TRACE(writer[0]);
        // /dev/full opens like any file and then refuses each write with ENOSPC, so here the
        // failure comes after the open.
        for (const std::string& target :
             {(work / "none" / "file").string(), std::string("/dev/full")}) {
            // The input is empty because these commands name their real input and hold no {IN}.
            const ProcessResult run = Run(writer, "", target);
            EXPECT_EQ(run.exitCode, 1) << target;
            ExpectOneLine(run.errorOutput);
        }
        ExpectNothingLeft(work / "none" / "file");

        // A file-size limit makes the write fail half-way (EFBIG).
        const fs::path target = work / "out" / "kept";
        WriteBytes(target, {'o', 'l', 'd'});
        // The shell counts the limit in blocks of 512 bytes, so 2 allows 1024. An ignored signal
        // stays ignored across exec, so the tool gets EFBIG from its write instead of being killed
        // by SIGXFSZ. With exec the tool takes the shell's place, and the exit code seen is its
        // own.
        std::string line = "ulimit -f 2; trap '' XFSZ; exec";
        for (std::string argument : ToolCommand(writer)) {
            if (argument == "{OUT}") argument = target.string();
            // The single quotes keep spaces in paths from splitting an argument; an argument with
            // a single quote in it would break the line.
            line += " '" + argument + "'";
        }
        const ProcessResult limited = RunProcess({"/bin/sh", "-c", line});
        EXPECT_EQ(limited.exitCode, 1);
        ExpectOneLine(limited.errorOutput);
        EXPECT_EQ(ReadText(target.string()), "old");
        // With the old file out of the way, the check that follows is about temporaries beside it.
        fs::remove(target);
        ExpectNothingLeft(target);
    }
}

TEST_F(BadInput, BuildAssetsIntoAMissingFolderOrAFile) {
    // One target does not exist, the other is a plain file where a folder is needed.
    for (const fs::path& target : {work / "none", work / "empty"}) {
        const ProcessResult run =
            RunTool({"build-assets", "--art", source + "/resources/art", target.string()});
        EXPECT_EQ(run.exitCode, 1) << target;
        ExpectOneLine(run.errorOutput);
    }
    // The tool must not create the folder it was given.
    EXPECT_FALSE(fs::exists(work / "none"));
}

// A disk that fills half-way through the set (here a file-size limit that
// the fourth file, texture.tga, exceeds) leaves the old set whole.
TEST_F(BadInput, BuildAssetsReplacesTheWholeSetOrNothing) {
    const fs::path folder = work / "out";
    const char* const names[] = {"background.gif", "sprite.gif", "font.tga", "texture.tga",
                                 "icon.ico"};
    // Old content under each name lets the checks tell an untouched file from a replaced one.
    for (const char* name : names) WriteBytes(folder / name, {'o', 'l', 'd'});
    std::string line = "ulimit -f 112; trap '' XFSZ; exec";  // 57344 bytes
    for (const std::string& argument :
         ToolCommand({"build-assets", "--art", source + "/resources/art", folder.string()}))
        line += " '" + argument + "'";
    const ProcessResult limited = RunProcess({"/bin/sh", "-c", line});
    EXPECT_EQ(limited.exitCode, 1);
    ExpectOneLine(limited.errorOutput);
    // Nothing may be reported on stdout for a set that was not put in place.
    EXPECT_EQ(limited.output, "");
    for (const char* name : names) EXPECT_EQ(ReadText((folder / name).string()), "old") << name;
    // Exactly the five old files: a temporary left under whatever name would make it six.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 5);

    // The same command into the same folder, now without the limit, shows that the limit alone
    // made the first run fail and that old files do get replaced.
    const ProcessResult run =
        RunTool({"build-assets", "--art", source + "/resources/art", folder.string()});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // The built files must match the resources byte for byte. EXPECT_TRUE on the comparison keeps
    // a mismatch from printing whole files.
    for (const char* name : names)
        EXPECT_TRUE(ReadFile((folder / name).string()) == ReadResource(name)) << name;
}

// Covers output that goes to stdout, where there is no file to put back and the exit status and
// the line on stderr are all that tells of the loss. A short output can sit in a buffer until the
// program ends, so the error may first show when that buffer is flushed.
TEST_F(BadInput, OutputToStdoutThatCannotBeWrittenFails) {
    const std::string module = source + "/resources/song.qmod";
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"info", module},
                                               {"info", module, "--json"},
                                               {"trace", module, "--ticks", "3"},
                                               {"gif", source + "/resources/sprite.gif", "-"},
                                               {"decompile", module, "-o", "-"}}) {
        SCOPED_TRACE(arguments[0]);
        std::string line = "exec";
        for (const std::string& argument : ToolCommand(arguments)) line += " '" + argument + "'";
        // The redirection belongs to the exec and replaces the stdout file that RunProcess set up;
        // stderr still reaches its own file.
        const ProcessResult run = RunProcess({"/bin/sh", "-c", line + " > /dev/full"});
        EXPECT_EQ(run.exitCode, 1);
        ExpectOneLine(run.errorOutput);
    }
}

TEST_F(BadInput, AbsurdNumbersAreUsageErrorsNamingTheOption) {
    const std::string module = source + "/resources/song.qmod";
    const std::string out = (work / "out" / "x").string();
    // Each row is one bad value and the option the message has to name. Among them are values too
    // large for their type (1e999 is beyond a double's 1.8e308, and the twenty nines of --ticks
    // are beyond 2^64, about 1.8e19), numbers with something before or after them (" 44100",
    // "10abc"), and values that are well formed but out of range (60/0). A parser that stops at
    // the first odd character would take "10abc" as 10.
    const struct {
        std::vector<std::string> arguments;
        std::string option;
    } cases[] = {
        {{"render", module, "-o", out, "--gain", "nan"}, "--gain"},
        {{"render", module, "-o", out, "--gain", "1e999"}, "--gain"},
        {{"render", module, "-o", out, "--seconds", "nan"}, "--seconds"},
        {{"render", module, "-o", out, "--seconds", "-1"}, "--seconds"},
        {{"render", module, "-o", out, "--seconds", "1e30"}, "--seconds"},
        {{"render", module, "-o", out, "--blocks", "10abc"}, "--blocks"},
        {{"render", module, "-o", out, "--rate", "44100.5"}, "--rate"},
        {{"render", module, "-o", out, "--rate", " 44100"}, "--rate"},
        {{"render", module, "-o", out, "--subsong", "-1"}, "--subsong"},
        {{"trace", module, "--ticks", "-1"}, "--ticks"},
        {{"trace", module, "--ticks", "99999999999999999999"}, "--ticks"},
        {{"preview", "-o", out, "--page", "5"}, "--page"},
        {{"preview", "-o", out, "--page", "0x1"}, "--page"},
        {{"capture", "--frames", "1", "-o", out, "--fps", "0"}, "--fps"},
        {{"capture", "--frames", "1", "-o", out, "--fps", "-1"}, "--fps"},
        {{"capture", "--frames", "1", "-o", out, "--fps", "1e9"}, "--fps"},
        {{"capture", "--frames", "1", "-o", out, "--fps", "60abc"}, "--fps"},
        {{"capture", "--frames", "1", "-o", out, "--fps", "nan"}, "--fps"},
        {{"capture", "--frames", "1", "-o", out, "--fps", "1/4294967295"}, "--fps"},
        {{"capture", "--frames", "1", "-o", out, "--fps", "60/0"}, "--fps"},
        {{"capture", "--frames", "0", "-o", out}, "--frames"},
        {{"capture", "--frames", "-1", "-o", out}, "--frames"},
        {{"capture", "--frames", "1", "-o", out, "--input", "bogus"}, "--input"},
        {{"capture", "--frames", "1", "-o", out, "--input", "-3:escape"}, "--input"},
        {{"capture", "--frames", "1", "-o", out, "--input", "3:jump"}, "--input"},
        {{"capture", "--frames", "1", "-o", out, "--fail-result", "xyz"}, "--fail-result"},
        // Decimal digits only, through the strict parser, for every number.
        {{"capture", "--frames", "0x5", "-o", out}, "--frames"},
        {{"capture", "--frames", "+5", "-o", out}, "--frames"},
        {{"capture", "--frames", " 5", "-o", out}, "--frames"},
        {{"capture", "--frames", "1", "-o", out, "--scale", "0x2"}, "--scale"},
        {{"capture", "--frames", "1", "-o", out, "--fail-display-step", " 1"},
         "--fail-display-step"},
        {{"capture", "--frames", "1", "-o", out, "--pitch-padding", "+4"}, "--pitch-padding"},
        {{"capture", "--frames", "1", "-o", out, "--pitch-padding", "3"}, "--pitch-padding"},
        {{"capture", "--frames", "1", "-o", out, "--input", "-0:escape"}, "--input"},
        // A frame whose sound would have to be held whole.
        {{"capture", "--frames", "2", "-o", out, "--fps", "1/1000000"}, "--fps"},
        {{"capture", "--seconds", "1e9", "-o", out}, "--seconds"},
        {{"capture", "--seconds", "100000000", "-o", out}, "--seconds"},
        {{"capture", "--frames", "1", "-o", out + ".mp4", "--crf", "60"}, "--crf"},
        {{"capture", "--frames", "1", "-o", out + ".mkv", "--crf", "20"}, "--crf"},
        {{"capture", "--frames", "1", "-o", out + ".mp4", "--preset", "warp"}, "--preset"},
        {{"capture", "--frames", "1", "-o", out + ".mp4", "--size", "1081p"}, "--size"},
        {{"capture", "--frames", "1", "-o", out + ".mp4", "--size", "1921x1080"}, "--size"},
        {{"capture", "--frames", "1", "-o", out + ".raw", "--size", "1080p"}, "--size"},
        {{"capture", "--frames", "1", "-o", out + ".avi"}, "-o"},
        {{"capture", "--frames", "1", "-o", "-", "--format", "png"}, "-o"},
        {{"capture", "--frames", "1", "-o", "-", "--format", "mp4"}, "-o"},
        {{"capture", "--frames", "1", "-o", out, "--format", "raw", "--audio", out}, "--audio"},
        {{"render", module, "-o", out, "--seconds", "1e9"}, "--seconds"},
        {{"render", module, "-o", out, "--blocks", "010x"}, "--blocks"},
        {{"render", module, "-o", out, "--gain", "256"}, "--gain"},
        {{"render", module, "-o", out + ".aiff"}, "-o"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        const ProcessResult run = RunTool(c.arguments);
        // A usage error, so status 2 and not the 1 of a failed run.
        EXPECT_EQ(run.exitCode, 2);
        ExpectOneLine(run.errorOutput);
        // Finding the option's name shows that the run was refused for the value under test and
        // not for something else on the line.
        EXPECT_NE(run.errorOutput.find(c.option), std::string::npos) << run.errorOutput;
        ExpectNothingLeft(out);
    }
}

// Runs that once crashed or wrote half: each ends with its status and one
// line, and leaves nothing where it failed.
TEST_F(BadInput, CaptureEdgesEndCleanly) {
    const std::string out = (work / "out").string();
    // In the fifo row a background `head` opens the pipe, takes 100 bytes and leaves. The
    // capture's open waits for that reader, and its 300 frames are far more than a pipe holds, so
    // a later write meets a pipe without a reader. The tool has to turn that into status 1; death
    // by SIGPIPE would show as -1.
    const struct {
        // Runs in the same shell that then becomes the tool, so a limit set here holds for the
        // tool. `ulimit -v` counts in KiB: 1048576 is 1 GiB of address space. AddressSanitizer
        // reserves far more than that for itself, which is why those rows are left out under it.
        std::string shell;  // before the command
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        // No sound at all in a frame.
        {"", {"capture", "--frames", "1", "--fps", "44101", "-o", out + "/a.mkv", "-q"}, 0},
        {"", {"capture", "--frames", "1", "--fps", "44101", "-o", out + "/a.mp4", "-q"}, 0},
        // "010" is ten frames, not eight.
        {"", {"capture", "--frames", "010", "-o", out + "/h.raw", "-q"}, 0},
        // A report that cannot be written fails the run before its files are kept.
        {"", {"capture", "--frames", "3", "-o", out + "/r.raw", "--report", out}, 1},
        {"", {"capture", "--frames", "3", "-o", out + "/r.raw", "--report", "/dev/full"}, 1},
        // A reader that goes away: a failed write, not a silent death.
        {"mkfifo '" + out + "/fifo' && (head -c 100 '" + out + "/fifo' > /dev/null &) &&",
         {"capture", "--frames", "300", "-o", out + "/fifo", "--format", "raw"},
         1},
#ifndef __SANITIZE_ADDRESS__
        // An encoder that cannot open for want of memory.
        {"ulimit -v 1048576;",
         {"capture", "--frames", "3", "--scale", "8", "-o", out + "/b.mp4"},
         1},
        {"ulimit -v 1048576;",
         {"capture", "--frames", "3", "--scale", "8", "-o", out + "/b.webm"},
         1},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shell + " " + c.arguments.back());
        // Each prefix ends in `&&` or `;`, or is empty, so that exec can follow it directly.
        std::string line = c.shell + " exec";
        for (const std::string& argument : ToolCommand(c.arguments)) line += " '" + argument + "'";
        const ProcessResult run = RunProcess({"/bin/sh", "-c", line});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errorOutput;
        if (c.exitCode == 0) {
            EXPECT_EQ(run.errorOutput, "");
            // A successful run keeps its file, so the checks for leftovers below do not apply.
            continue;
        }
        EXPECT_NE(run.errorOutput.find("quarn-tool: "), std::string::npos) << run.errorOutput;
        // The target is the argument after "-o", which each row must therefore have.
        const std::string target =
            c.arguments[std::ranges::find(c.arguments, "-o") - c.arguments.begin() + 1];
        // The fifo was made by the shell and not by the tool, so it is still there afterwards.
        if (!target.ends_with("fifo")) ExpectNothingLeft(target);
    }
    // Ten frames of 640 x 480 pixels at two bytes each are 6,144,000 bytes. Reading "010" as octal
    // would give eight frames, 4,915,200 bytes.
    EXPECT_EQ(fs::file_size(work / "out" / "h.raw"), 10u * 640 * 480 * 2);
}

TEST_F(BadInput, DashIsStandardInputAndOutput) {
    // What the tool writes when both names are real files; the run through stdin and stdout has to
    // give the same bytes.
    std::string expected;
    {
        const ProcessResult run =
            RunTool({"gif", source + "/resources/sprite.gif", (work / "out" / "dump").string()});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        expected = ReadText((work / "out" / "dump").string());
    }
    std::vector<std::string> command = ToolCommand({"gif", "-", "-"});
    std::string shell = "exec";
    for (const std::string& argument : command) shell += " '" + argument + "'";
    // RunProcess has no setting for stdin, so the shell redirects it.
    const ProcessResult run =
        RunProcess({"/bin/sh", "-c", shell + " < '" + source + "/resources/sprite.gif'"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_EQ(run.output, expected);
    // Taking "-" for a file name would leave such a file in the current folder, which the tool
    // shares with this test.
    EXPECT_FALSE(fs::exists("-"));
}

}  // namespace

// What the rewritten file is and who holds it: through links to the end
// of their chain (a link to nothing yet names the file to create), the old
// file's mode, owner and group kept where the writer may keep them, and a
// set-id bit never left on a file of a different owner or group.
TEST_F(BadInput, ARewriteKeepsTheFileItsLinksAndItsOwnerAndNoSetIdOfAnother) {
    const fs::path out = work / "out";
    // The same number as in the setpriv arguments below; the two must stay in step.
    const uid_t nobody = 65534;  // and group 65534
    // umask can be read only by setting it, so it is set to 0 for a moment and put straight back.
    const mode_t mask = umask(0);
    umask(mask);
    // The mode a newly created file gets: with a mask of 022, 0666 becomes 0644.
    const mode_t fresh = 0666 & ~mask;
    // Root can give a rewritten file back to its old owner, so 04755 survives there. User 65534
    // cannot give a file to root, so the result belongs to 65534 and 06755 has to drop to 0755, or
    // the new owner would gain set-id bits meant for root. In the last row the group is already
    // 65534, so its set-group-id bit in 02755 stays.
    const struct {
        const char* what;
        std::string target;   // named on the command line
        std::string written;  // where the file lands
        mode_t mode;          // of the file there before (0: none)
        uid_t owner;          // its owner and group
        gid_t group;
        bool asNobody;  // the tool runs as user and group 65534, else as this test
        mode_t expectedMode;
        uid_t expectedOwner;
        gid_t expectedGroup;
    } cases[] = {
        {"a file", "song.qmod", "song.qmod", 0640, 0, 0, false, 0640, 0, 0},
        {"a link", "link.qmod", "song.qmod", 0640, 0, 0, false, 0640, 0, 0},
        {"a dangling link", "dangling.qmod", "new.qmod", 0, 0, 0, false, fresh, 0, 0},
        {"a chain of relative links", "chain.qmod", "sub/../far.qmod", 0, 0, 0, false, fresh, 0, 0},
        {"root over another's set-user-id file", "song.qmod", "song.qmod", 04755, nobody, nobody,
         false, 04755, nobody, nobody},
        {"another over root's set-id file", "song.qmod", "song.qmod", 06755, 0, 0, true, 0755,
         nobody, nobody},
        {"another over root's set-group-id file of its group", "song.qmod", "song.qmod", 02755, 0,
         nobody, true, 02755, nobody, nobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows that change owners or switch users need root; the others run as whoever started the
        // test.
        const bool asRoot = c.owner != 0 || c.group != 0 || c.asNobody;
        if (asRoot && geteuid() != 0) {
            std::printf("skipped, as it needs root: %s\n", c.what);
            continue;
        }
        fs::remove_all(out);
        fs::create_directories(out / "sub");
        // User 65534 must be able to create and replace files in this folder. Setting permissions
        // this way is not narrowed by the umask.
        fs::permissions(out, fs::perms::all);
        fs::create_symlink("song.qmod", out / "link.qmod");
        fs::create_symlink("new.qmod", out / "dangling.qmod");
        // A relative link is resolved from the folder it lies in. chain.qmod leads to
        // far-link.qmod, then to sub/../far.qmod, which is far.qmod in `out`; `sub` has to exist
        // for that path to resolve.
        fs::create_symlink("sub/../far.qmod", out / "far-link.qmod");
        fs::create_symlink("far-link.qmod", out / "chain.qmod");
        const fs::path written = out / c.written;
        if (c.mode != 0) {
            WriteBytes(written, {'o', 'l', 'd'});
            if (asRoot) {
                ASSERT_EQ(chown(written.c_str(), c.owner, c.group), 0);
            }
            // After the chown, because a change of owner can clear the set-id bits.
            ASSERT_EQ(chmod(written.c_str(), c.mode), 0);
        }
        // The song is read from beside the output: another user may not reach
        // the source tree.
        fs::copy_file(source + "/resources/song.txt", out / "song.txt");
        // The copy may have come with a narrower mode, and user 65534 has to be able to read it.
        fs::permissions(out / "song.txt", fs::perms::owner_read | fs::perms::group_read |
                                              fs::perms::others_read);
        std::vector<std::string> command =
            ToolCommand({"compile", (out / "song.txt").string(), "-o", (out / c.target).string()});
        // setpriv changes user and group and then runs the tool in its place. Without
        // --clear-groups the tool would keep the supplementary groups of root and with them rights
        // that user 65534 should not have.
        if (c.asNobody)
            command.insert(command.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                             "--clear-groups"});
        const ProcessResult run = RunProcess(command);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_TRUE(ReadFile(written.string()) == ReadResource("song.qmod"));
        struct stat status {};
        // lstat does not follow links, so the mode checked is that of the file at this very path.
        // The mask 07777 drops the file type and keeps the set-id and sticky bits with the
        // permissions.
        ASSERT_EQ(lstat(written.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, c.expectedMode) << std::oct << status.st_mode;
        // Otherwise the file belongs to whoever runs the test, and the zeros in the table say
        // nothing about that.
        if (asRoot) {
            EXPECT_EQ(status.st_uid, c.expectedOwner);
            EXPECT_EQ(status.st_gid, c.expectedGroup);
        }
        if (c.target != c.written) {
            // The write must go through the link; a rename onto the link's own name would have put
            // a plain file there.
            EXPECT_TRUE(fs::is_symlink(out / c.target));
        }
    }
}
