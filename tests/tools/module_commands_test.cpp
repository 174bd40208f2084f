// The module subcommands as a user runs them: exit status, stdout, stderr.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

#include "tools/module_file.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

// Runs quarn-tool with `arguments`; stderr is folded into the output.
ToolRun Tool(const std::string& arguments) {
    const std::string command = std::string(QUARN_TOOL) + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return {-1, ""};
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::string TempPath(const std::string& name) { return ::testing::TempDir() + "quarn_" + name; }

std::string WriteModule(const std::string& name, const ModuleFile& module) {
    const auto bytes = Serialize(module);
    const std::string path = TempPath(name);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
}

const std::string kSong = std::string(QUARN_SOURCE_DIR) + "/resources/song.thx";

// One instrument on channel 0: a 16-sample triangle, note A-3, full volume.
const ModuleFile kTone{.name = "tone",
                       .trackLength = 2,
                       .positions = {{.track = {1, 0, 0, 0}}},
                       .tracks = {{}, {{.note = 34, .instrument = 1}}},
                       .instruments = {{.name = "tri", .waveLength = 2, .playlist = {{.note = 1, .waveform = 1}}}}};

TEST(ModuleCommands, TracePrintsOneLinePerTickInTheFixedFormat) {
    const ToolRun run = Tool("trace " + WriteModule("tone.thx", kTone) + " --ticks 13");
    ASSERT_EQ(run.status, 0) << run.out;
    // 641 zero bytes have CRC-32 b44fa351; the 16-sample triangle repeated
    // 40 times, then its first sample again, has 81dc3545.
    const std::string silent = R"({"volume":0,"period":0,"wave":"b44fa351"})";
    const std::string first = R"({"tick":0,"position":0,"row":0,"channels":[{"volume":64,"period":508,"wave":"81dc3545"},)" +
                              silent + "," + silent + "," + silent + "]}\n";
    EXPECT_EQ(run.out.substr(0, first.size()), first);
    EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 13);
    // Two rows of six ticks: the thirteenth tick is back at the start.
    EXPECT_NE(run.out.find(R"({"tick":12,"position":0,"row":0,)"), std::string::npos);
    EXPECT_NE(run.out.find(R"({"tick":11,"position":0,"row":0,)"), std::string::npos);
    EXPECT_NE(run.out.find(R"({"tick":10,"position":0,"row":1,)"), std::string::npos);
}

TEST(ModuleCommands, InfoDescribesTheSong) {
    const ToolRun text = Tool("info " + kSong);
    ASSERT_EQ(text.status, 0) << text.out;
    EXPECT_NE(text.out.find("one pass:        1:47.52 (5376 ticks)"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("   18 acd\n"), std::string::npos) << text.out;
    const ToolRun json = Tool("info --json " + kSong);
    ASSERT_EQ(json.status, 0) << json.out;
    const std::string head =
        R"({"name":"Quarn","revision":1,"ticksPerFrame":1,"positions":28,"restartPosition":0,"trackLength":32,"tracks":21,"subsongs":[])";
    EXPECT_EQ(json.out.substr(0, head.size()), head);
    EXPECT_NE(json.out.find(R"("passTicks":5376,"passSeconds":107.52})"), std::string::npos) << json.out;
}

TEST(ModuleCommands, RefusedModulesAndMissingSubsongsFailWithTheReason) {
    ModuleFile broken = kTone;
    broken.restartPosition = 1;
    const ToolRun info = Tool("info " + WriteModule("broken.thx", broken));
    EXPECT_EQ(info.status, 1);
    EXPECT_NE(info.out.find("limit 'restartPosition' broken"), std::string::npos) << info.out;
    const ToolRun trace = Tool("trace " + WriteModule("tone.thx", kTone) + " --ticks 1 --subsong 1");
    EXPECT_EQ(trace.status, 1);
    EXPECT_NE(trace.out.find("sub-song 1 does not exist (the module has 0)"), std::string::npos) << trace.out;
    EXPECT_EQ(Tool("trace " + kSong).status, 2);  // --ticks is required
}

TEST(ModuleCommands, CompileReportsWhereTheSourceIsWrong) {
    const std::string path = TempPath("bad.txt");
    std::ofstream(path) << "track-length 4\npositions\n0 1+0 1+0 1+0 1+0\ntrack 0\ntrack 1\n 0 H-3 00 000\n";
    const ToolRun run = Tool("compile " + path + " -o " + TempPath("bad.thx"));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.out.find("bad.txt: line 6, column 4: note 'H-3' is not a note"), std::string::npos) << run.out;
}

}  // namespace
