// The module subcommands as a user runs them: exit status, stdout, stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <thread>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "music/authoring/module_file.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tool.h"

namespace {

// Temporary files, unique per process and test (suites of several worktrees
// may run at once), removed after the test.
class ModuleCommands : public ::testing::Test {
  protected:
    void TearDown() override {
        for (const auto& path : files_) std::remove(path.c_str());
    }

    std::string TempPath(const std::string& name) {
        files_.push_back(::testing::TempDir() + "quarn_" + std::to_string(getpid()) + "_" +
                         ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                         name);
        return files_.back();
    }

    std::string WriteModule(const std::string& name, const ModuleFile& module) {
        const auto bytes = Serialize(module);
        const std::string path = TempPath(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }

  private:
    std::vector<std::string> files_;
};

const std::string songPath = std::string(QUARN_SOURCE_DIR) + "/resources/song.qmod";

// One instrument on channel 0: a 16-sample triangle, note A-3, full volume.
const ModuleFile toneModule{
    .name = "tone",
    .trackLength = 2,
    .positions = {{.track = {1, 0, 0, 0}}},
    .tracks = {{}, {{.note = 34, .instrument = 1}}},
    .instruments = {{.name = "tri", .waveLength = 2, .playlist = {{.note = 1, .waveform = 1}}}}};

TEST_F(ModuleCommands, TracePrintsOneLinePerTickInTheFixedFormat) {
    const ProcessResult run =
        RunTool({"trace", WriteModule("tone.qmod", toneModule), "--ticks", "13"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    // 641 zero bytes have CRC-32 b44fa351; the 16-sample triangle repeated
    // 40 times, then its first sample again, has 81dc3545.
    const std::string silent = R"({"volume":0,"period":0,"wave":"b44fa351"})";
    const std::string first =
        R"({"tick":0,"position":0,"row":0,"channels":[{"volume":64,"period":508,"wave":"81dc3545"},)" +
        silent + "," + silent + "," + silent + "]}\n";
    EXPECT_EQ(run.output.substr(0, first.size()), first);
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 13);
    // Two rows of six ticks: the thirteenth tick is back at the start.
    EXPECT_NE(run.output.find(R"({"tick":12,"position":0,"row":0,)"), std::string::npos);
    EXPECT_NE(run.output.find(R"({"tick":11,"position":0,"row":0,)"), std::string::npos);
    EXPECT_NE(run.output.find(R"({"tick":10,"position":0,"row":1,)"), std::string::npos);
}

TEST_F(ModuleCommands, InfoDescribesTheSong) {
    const ProcessResult text = RunTool({"info", songPath});
    ASSERT_EQ(text.exitCode, 0) << text.errorOutput;
    EXPECT_NE(text.output.find("one pass:        1:47.52 (5376 ticks)"), std::string::npos)
        << text.output;
    EXPECT_NE(text.output.find("   18 acd\n"), std::string::npos) << text.output;
    const ProcessResult json = RunTool({"info", "--json", songPath});
    ASSERT_EQ(json.exitCode, 0) << json.errorOutput;
    const std::string head =
        R"({"name":"Quarn","revision":1,"ticksPerFrame":1,"positions":28,"restartPosition":0,"trackLength":32,"tracks":21,"subsongs":[])";
    EXPECT_EQ(json.output.substr(0, head.size()), head);
    EXPECT_NE(json.output.find(R"("passTicks":5376,"passSeconds":107.52})"), std::string::npos)
        << json.output;
}

TEST_F(ModuleCommands, RefusedModulesAndMissingSubsongsFailWithTheReason) {
    ModuleFile broken = toneModule;
    broken.restartPosition = 1;
    const ProcessResult info = RunTool({"info", WriteModule("broken.qmod", broken)});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_NE(info.errorOutput.find("limit 'restartPosition' broken"), std::string::npos)
        << info.errorOutput;
    const ProcessResult trace =
        RunTool({"trace", WriteModule("tone.qmod", toneModule), "--ticks", "1", "--subsong", "1"});
    EXPECT_EQ(trace.exitCode, 1);
    EXPECT_NE(trace.errorOutput.find("sub-song 1 does not exist (the module has 0)"),
              std::string::npos)
        << trace.errorOutput;
    EXPECT_EQ(RunTool({"trace", songPath}).exitCode, 2);  // --ticks is required
}

uint32_t Le(const std::vector<uint8_t>& b, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | b[at + i];
    return value;
}

TEST_F(ModuleCommands, RenderWritesWholeBlocksOfMonoSixteenBitPcm) {
    const std::string tone = WriteModule("tone.qmod", toneModule);
    const std::string wav = TempPath("tone.wav");
    const struct {
        std::vector<std::string> options;
        uint32_t rate, samples;
    } cases[] = {
        {{"--blocks", "3"}, 44100, 3 * 1764},
        {{"--blocks", "200"}, 44100, 200 * 1764},  // written in three pieces
        {{"--seconds", "0.05"}, 44100, 2 * 1764},  // rounded up to whole blocks
        // Exact, where the product in binary floating point lands above a
        // whole number of blocks.
        {{"--seconds", "0.04"}, 44100, 1 * 1764},
        {{"--seconds", "0.28"}, 44100, 7 * 1764},
        {{"--seconds", "4.44"}, 44100, 111 * 1764},
        {{"--seconds", "107.52"}, 44100, 2688 * 1764},
        {{"--blocks", "1", "--rate", "22050"}, 22050, 882},
        {{}, 44100, 6 * 1764},  // one pass: 12 ticks, 2 ticks a block
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.empty() ? "" : c.options[0] + " " + c.options[1]);
        std::vector<std::string> arguments{"render", tone, "-o", wav};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const ProcessResult run = RunTool(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(run.errorOutput, "");  // no progress when stderr is not a terminal
        const auto b = ReadFile(wav);
        ASSERT_EQ(b.size(), 44 + 2 * c.samples);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(Le(b, 4, 4), 36 + 2 * c.samples);
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(Le(b, 20, 2), 1u);  // PCM
        EXPECT_EQ(Le(b, 22, 2), 1u);  // mono
        EXPECT_EQ(Le(b, 24, 4), c.rate);
        EXPECT_EQ(Le(b, 28, 4), 2 * c.rate);
        EXPECT_EQ(Le(b, 34, 2), 16u);
        EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
        EXPECT_EQ(Le(b, 40, 4), 2 * c.samples);
    }
}

TEST_F(ModuleCommands, RenderSamplesAreTheMixTimesSixtyFour) {
    // A full-volume triangle at gain 1 mixes to -128..127; the file holds
    // each mix entry times 64, so every sample is a multiple of 64 and the
    // peaks reach -8192 and 8128.
    const std::string wav = TempPath("tone.wav");
    ASSERT_EQ(RunTool({"render", WriteModule("tone.qmod", toneModule), "-o", wav, "--blocks", "1"})
                  .exitCode,
              0);
    const auto b = ReadFile(wav);
    int low = 0, high = 0;
    for (size_t at = 44; at < b.size(); at += 2) {
        const auto sample = static_cast<int16_t>(Le(b, at, 2));
        ASSERT_EQ(sample % 64, 0) << at;
        low = std::min<int>(low, sample);
        high = std::max<int>(high, sample);
    }
    EXPECT_EQ(low, -8192);
    EXPECT_EQ(high, 8128);
}

// "-" is stdout; a gain the 16-bit samples cannot hold says so once, with the
// count of clamped samples (the triangle's peaks clip above gain 4).
TEST_F(ModuleCommands, RenderToStdoutAndClippingGains) {
    const std::string tone = WriteModule("tone.qmod", toneModule);
    const std::string file = TempPath("file.wav");
    ASSERT_EQ(RunTool({"render", tone, "-o", file, "--gain", "4"}).errorOutput, "");
    const ProcessResult piped = RunTool({"render", tone, "-o", "-", "--gain", "4"});
    ASSERT_EQ(piped.exitCode, 0) << piped.errorOutput;
    const std::vector<uint8_t> written = ReadFile(file);
    EXPECT_EQ(std::vector<uint8_t>(piped.output.begin(), piped.output.end()), written);

    const ProcessResult loud =
        RunTool({"render", tone, "-o", file, "--gain", "255.99999", "--blocks", "1"});
    ASSERT_EQ(loud.exitCode, 0);
    EXPECT_TRUE(loud.errorOutput.starts_with("quarn-tool: gain 255.99999 clips "))
        << loud.errorOutput;
    EXPECT_TRUE(loud.errorOutput.ends_with(" samples\n")) << loud.errorOutput;
    EXPECT_EQ(std::count(loud.errorOutput.begin(), loud.errorOutput.end(), '\n'), 1);
}

// A file is rendered as the song plays, stdout after counting the pass on a
// probe: the intro's song comes out the same both ways.
TEST_F(ModuleCommands, RenderOfAPassToAFileMatchesTheCountedOne) {
    const std::string song = QUARN_SOURCE_DIR "/resources/song.qmod";
    const std::string file = TempPath("song.wav");
    ASSERT_EQ(RunTool({"render", song, "-o", file}).exitCode, 0);
    const ProcessResult piped = RunTool({"render", song, "-o", "-"});
    ASSERT_EQ(piped.exitCode, 0) << piped.errorOutput;
    EXPECT_EQ(std::vector<uint8_t>(piped.output.begin(), piped.output.end()), ReadFile(file));
    // A pipe by name cannot take the header back: it gets the counted length.
    std::string command;
    for (const std::string& word : ToolCommand({"render", song, "-o", "/dev/stdout"}))
        command += "'" + word + "' ";
    const ProcessResult named = RunProcess({"/bin/sh", "-c", command + "| cat"});
    ASSERT_EQ(named.exitCode, 0) << named.errorOutput;
    EXPECT_EQ(named.output, piped.output);
}

TEST_F(ModuleCommands, RenderRefusesContradictoryOrUnplayableSettings) {
    const std::string tone = WriteModule("tone.qmod", toneModule);
    const std::string wav = TempPath("tone.wav");
    const auto render = [&](std::vector<std::string> options) {
        options.insert(options.begin(), {"render", tone, "-o", wav});
        return RunTool(options);
    };
    EXPECT_EQ(render({"--blocks", "2", "--seconds", "1"}).exitCode, 2);
    for (const char* gain : {"300", "256", "-256"}) {
        const ProcessResult refused = render({"--gain", gain});
        EXPECT_EQ(refused.exitCode, 2) << gain;
        EXPECT_NE(refused.errorOutput.find("above -256 and below 256"), std::string::npos)
            << refused.errorOutput;
    }
    EXPECT_EQ(RunTool({"render", tone, "-o", wav + ".xyz"}).exitCode, 2);
    EXPECT_EQ(render({"--rate", "10"}).exitCode, 2);
    EXPECT_EQ(render({"--seconds", "1e30"}).exitCode, 2);
    const ProcessResult huge = render({"--seconds", "86400"});
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_NE(huge.errorOutput.find("would not fit in a WAV file"), std::string::npos)
        << huge.errorOutput;
    const ProcessResult subsong = render({"--subsong", "2"});
    EXPECT_EQ(subsong.exitCode, 1);
    EXPECT_NE(subsong.errorOutput.find("sub-song 2 does not exist"), std::string::npos)
        << subsong.errorOutput;
}

// The extension, in any case, picks the format: FLAC holds the WAV's samples
// exactly, Opus and MP3 decode (with the ffmpeg command line) to its length.
TEST_F(ModuleCommands, RenderWritesTheFormatItsExtensionNames) {
    const std::string tone = WriteModule("tone.thx", toneModule);
    const std::string wav = TempPath("tone.wav");
    ASSERT_EQ(RunTool({"render", tone, "-o", wav, "--blocks", "100"}).exitCode, 0);
    const std::vector<uint8_t> whole = ReadFile(wav);
    const std::vector<uint8_t> samples(whole.begin() + 44, whole.end());
    for (const char* extension : {"FLAC", "flac", "opus", "mp3"}) {
        SCOPED_TRACE(extension);
        const std::string file = TempPath(std::string("tone.") + extension);
        const ProcessResult run = RunTool({"render", tone, "-o", file, "--blocks", "100"});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const ProcessResult decoded = RunProcess(
            {"/usr/bin/ffmpeg", "-v", "error", "-i", file, "-f", "s16le", "-ar", "44100", "-"});
        ASSERT_EQ(decoded.exitCode, 0) << decoded.errorOutput;
        ASSERT_EQ(decoded.output.size(), samples.size());
        if (std::string(extension) == "flac" || std::string(extension) == "FLAC") {
            EXPECT_TRUE(std::equal(samples.begin(), samples.end(),
                                   reinterpret_cast<const uint8_t*>(decoded.output.data())));
        }
    }
}

// Song notation goes wherever a module does, recognised by its content: the
// same description, trace and sound as the module compiled from it.
TEST_F(ModuleCommands, NotationIsCompiledWhereverAModuleIsRead) {
    const std::string notation = TempPath("song.notes");
    const std::vector<uint8_t> text = ReadResource("song.txt");
    std::ofstream(notation, std::ios::binary)
        .write(reinterpret_cast<const char*>(text.data()), std::streamsize(text.size()));
    for (const std::vector<std::string>& command :
         std::vector<std::vector<std::string>>{{"info", "{}"},
                                               {"info", "{}", "--json"},
                                               {"trace", "{}", "--ticks", "40"},
                                               {"render", "{}", "--blocks", "300", "-o", "-"}}) {
        auto with = [&](const std::string& path) {
            std::vector<std::string> arguments = command;
            std::replace(arguments.begin(), arguments.end(), std::string("{}"), path);
            return RunTool(arguments);
        };
        const ProcessResult fromText = with(notation), fromModule = with(songPath);
        EXPECT_EQ(fromText.exitCode, 0) << command[0] << ": " << fromText.errorOutput;
        EXPECT_EQ(fromText.output, fromModule.output) << command[0];
    }
}

// Every error that points into a file reads FILE:LINE:COLUMN: as compilers
// write them, from whichever command read it; a file that is neither a
// module nor text is "not a module", its bytes unquoted.
TEST_F(ModuleCommands, ErrorsPointIntoTheFileTheWayEditorsReadThem) {
    const std::string bad = TempPath("bad.txt"), binary = TempPath("picture.qmod");
    std::ofstream(bad)
        << "track-length 4\npositions\n0 1+0 1+0 1+0 1+0\ntrack 0\ntrack 1\n 0 H-3 00 000\n";
    std::ofstream(binary, std::ios::binary) << std::string("GIF89a\0\1\2", 9);
    const std::string noteError =
        "quarn-tool: " + bad + ":6:4: note 'H-3' is not a note (expected e.g. C-3, F#2 or ---)\n";
    const std::string notAModule = "quarn-tool: " + binary + ": not a module\n";
    const std::string out = TempPath("out");
    const std::vector<std::string> commands[] = {{"compile", "{}", "-o", out},
                                                 {"info", "{}"},
                                                 {"trace", "{}", "--ticks", "1"},
                                                 {"render", "{}", "-o", out}};
    for (std::vector<std::string> command : commands) {
        for (const auto& [input, message] : {std::pair{bad, noteError}, {binary, notAModule}}) {
            if (command[0] == "compile" && input == binary) continue;
            std::replace(command.begin(), command.end(), std::string("{}"), input);
            const ProcessResult run = RunTool(command);
            EXPECT_EQ(run.exitCode, 1) << command[0];
            EXPECT_EQ(run.errorOutput, message) << command[0];
            std::replace(command.begin(), command.end(), input, std::string("{}"));
        }
    }
}

// compile without -o writes SONG's name with the module extension.
TEST_F(ModuleCommands, CompileWritesBesideTheSongByDefault) {
    const std::string song = TempPath("tune.txt"), module = TempPath("tune.qmod");
    const ProcessResult decompiled = RunTool({"decompile", songPath, "-o", song});
    ASSERT_EQ(decompiled.exitCode, 0) << decompiled.errorOutput;
    const ProcessResult compiled = RunTool({"compile", song});
    ASSERT_EQ(compiled.exitCode, 0) << compiled.errorOutput;
    EXPECT_TRUE(ReadFile(module) == ReadFile(songPath));
}

}  // namespace

namespace {

// A signal stops render at the next block: the WAV is kept, its header
// counts what was written, the samples are the start of the whole render,
// and the exit status is the shell's for the signal.
TEST_F(ModuleCommands, ASignalKeepsTheRenderedStartAsAWholeFile) {
    const std::string wav = TempPath("long.wav");
    ChildProcess run(ToolCommand({"render", songPath, "-o", wav, "--seconds", "20000"}));
    const std::string folder = wav.substr(0, wav.rfind('/'));
    const std::string name = wav.substr(wav.rfind('/') + 1);
    const auto written = [&] {
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("." + name + ".")) {
                std::error_code error;
                return std::filesystem::file_size(entry.path(), error) > (1u << 20);
            }
        return false;
    };
    while (!written() && run.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    run.Signal(SIGTERM);
    ASSERT_EQ(run.Wait(), 128 + SIGTERM) << run.ErrorOutput();
    EXPECT_NE(run.ErrorOutput().find("interrupted after "), std::string::npos);
    const std::vector<uint8_t> kept = ReadFile(wav);
    ASSERT_GT(kept.size(), 44u + (1u << 20));
    EXPECT_EQ(Le(kept, 40, 4), kept.size() - 44);
    EXPECT_EQ((kept.size() - 44) % (2 * 1764), 0u);
    const std::string whole = TempPath("whole.wav");
    ASSERT_EQ(RunTool({"render", songPath, "-o", whole, "--blocks",
                       std::to_string((kept.size() - 44) / (2 * 1764))})
                  .exitCode,
              0);
    const std::vector<uint8_t> expected = ReadFile(whole);
    EXPECT_TRUE(std::equal(kept.begin() + 44, kept.end(), expected.begin() + 44));
}

}  // namespace
