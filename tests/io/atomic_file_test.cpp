// The one way files are written: a header patched after the data, and the
// temporary a muxer writes by name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "io/atomic_file.h"
#include "tests/support/files.h"

namespace fs = std::filesystem;

namespace {

class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(work); }
    void TearDown() override { fs::remove_all(work); }

    // Reads the pipe to its end on a thread of its own, as the writer fills it.
    static std::thread ReadWhole(const fs::path& pipe, std::string& received) {
        return std::thread([pipe, &received] {
            std::ifstream in(pipe);
            received.assign(std::istreambuf_iterator<char>(in), {});
        });
    }

    bool OnlyFileIs(const fs::path& path) const {
        return std::distance(fs::directory_iterator(work), fs::directory_iterator()) == 1 &&
               fs::exists(path);
    }

    const fs::path work =
        fs::temp_directory_path() / ("quarn_atomic_file_" + std::to_string(getpid()));
};

}  // namespace

// Small pieces are buffered and large ones go to the file whole; either
// way the bytes keep their order and a patch lands where it is aimed, also
// in a file of mebibytes that replaces another as it is written.
TEST_F(AtomicFileTest, OverwritePatchesEarlierBytesAndWritingGoesOnAtTheEnd) {
    const struct {
        const char* what;
        std::string middle;
        bool replaces;
    } cases[] = {
        {"buffered pieces", "data", false},
        {"a piece written whole", std::string(AtomicFile::directBytes + 5, 'w'), false},
        {"mebibytes over a file that is there", std::string(size_t{3} << 20, 'm'), true},
    };
    const std::string target = (work / "patched").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(target);
        if (c.replaces) std::ofstream(target) << "old";
        AtomicFile file(target);
        file.Write("0000", 4);
        file.Write(c.middle.data(), c.middle.size());
        EXPECT_TRUE(file.Overwrite(1, "12", 2));
        file.Write("!", 1);
        file.Commit();
        EXPECT_TRUE(ReadText(target) == "0120" + c.middle + "!");
        EXPECT_TRUE(OnlyFileIs(target));
    }
}

TEST_F(AtomicFileTest, OverwriteOnAPipeIsRefusedAndTheBytesFlowOn) {
    const fs::path pipe = work / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    std::thread reader = ReadWhole(pipe, received);
    {
        AtomicFile file(pipe.string());
        file.Write("head", 4);
        EXPECT_FALSE(file.Overwrite(0, "HEAD", 4));
        file.Write("tail", 4);
        file.Commit();
    }
    reader.join();
    EXPECT_EQ(received, "headtail");
}

// The last parts go past the buffer: what was buffered before them comes
// first, and a pipe that takes less than a part at a time gets all of it.
TEST_F(AtomicFileTest, TheLastPartsFollowTheBufferedBytesWholeAndInOrder) {
    const std::vector<uint8_t> big(size_t{1} << 20, 'b'), small{'s', 't'};
    std::string expected = "head" + std::string(big.begin(), big.end()) + "st";
    const fs::path pipe = work / "pipe";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string received;
    std::thread reader = ReadWhole(pipe, received);
    for (const std::string& target : {pipe.string(), (work / "file").string()}) {
        AtomicFile file(target);
        file.Write("head", 4);
        file.WriteLast({big, {}, small});
        file.Commit();
    }
    reader.join();
    EXPECT_EQ(received, expected);
    EXPECT_EQ(ReadText((work / "file").string()), expected);
}

TEST_F(AtomicFileTest, ATemporaryPathAppearsUnderItsNameOnlyOnCommit) {
    const fs::path target = work / "video";
    {
        std::ofstream(target) << "old";
        fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
        TemporaryPath temporary(target.string());
        ASSERT_NE(temporary.Path(), target.string());
        const fs::path beside(temporary.Path());
        EXPECT_EQ(beside.parent_path(), work);
        EXPECT_TRUE(beside.filename().string().starts_with(".video."));
        std::FILE* file = std::fopen(temporary.Path().c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs("new", file);
        std::fclose(file);
        EXPECT_EQ(ReadText(target.string()), "old");
        if (!HasFailure()) temporary.Commit();
    }
    EXPECT_EQ(ReadText(target.string()), "new");
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(OnlyFileIs(target));

    { TemporaryPath abandoned(target.string()); }
    EXPECT_EQ(ReadText(target.string()), "new");
    EXPECT_TRUE(OnlyFileIs(target));
}
