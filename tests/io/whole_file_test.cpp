// Whole-file reads: the mapped view against the plain read, and a file that
// shrinks under the view.
#include "io/whole_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "io/error.h"

namespace fs = std::filesystem;

namespace {

class WholeFileTest : public ::testing::Test {
  protected:
    void SetUp() override { fs::create_directories(work); }
    void TearDown() override { fs::remove_all(work); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        const fs::path path = work / name;
        // The stream is a temporary that dies at the end of this statement, so the bytes are
        // flushed and the file is closed before its path is returned.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path.string();
    }

    const fs::path work =
        fs::temp_directory_path() / ("quarn_whole_file_" + std::to_string(getpid()));
};

// The bytes, or the message of the refusal.
struct Outcome {
    std::optional<std::vector<uint8_t>> bytes;
    std::string error;
};

// Turns a refusal into a value, so two ways of reading can be compared whether they succeed or
// fail. An exception other than QuarnError passes through and fails the test.
template <typename Read>
Outcome Catch(Read read) {
    try {
        return {read(), {}};
    } catch (const QuarnError& e) {
        return {std::nullopt, e.what()};
    }
}

std::vector<uint8_t> Pattern(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The term i * 7 alone repeats every 256 bytes, which would make all 4096-byte pages alike.
    // Adding the page number tells them apart: byte 0 is 0, while byte 4096 is 28672 + 1, which is
    // 1 after the cast.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 4096);
    return bytes;
}

}  // namespace

TEST_F(WholeFileTest, TheViewHoldsWhatReadWholeFileReads) {
    // The second file ends 17 bytes into its fourth page. The empty one matters because mmap
    // refuses a length of zero.
    const std::vector<std::string> paths{
        Write("small", {1, 2, 3}),
        Write("pages", Pattern(3 * 4096 + 17)),
        Write("empty", {}),
        work.string(),  // a folder
        (work / "missing").string(),
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const Outcome read = Catch([&] { return ReadWholeFile(path); });
        const Outcome viewed = Catch([&] {
            const WholeFileView view(path);
            view.CheckUnchanged();
            return std::vector<uint8_t>(view.Bytes().begin(), view.Bytes().end());
        });
        EXPECT_EQ(viewed.bytes, read.bytes);
        EXPECT_EQ(viewed.error, read.error);
    }
}

TEST_F(WholeFileTest, ASecondViewAtOnceIsReadAndHoldsTheSameBytes) {
    const std::vector<uint8_t> bytes = Pattern(20000);
    const std::string path = Write("twice", bytes);
    const WholeFileView first(path);
    const WholeFileView second(path);
    EXPECT_EQ(std::vector<uint8_t>(first.Bytes().begin(), first.Bytes().end()), bytes);
    EXPECT_EQ(std::vector<uint8_t>(second.Bytes().begin(), second.Bytes().end()), bytes);
    EXPECT_NE(first.Bytes().data(), second.Bytes().data());
}

TEST_F(WholeFileTest, AFileThatShrinksUnderTheViewReadsZerosAndIsRefused) {
    const std::vector<uint8_t> bytes = Pattern(16 * 4096);
    const std::string path = Write("shrinking", bytes);
    const WholeFileView view(path);
    EXPECT_NO_THROW(view.CheckUnchanged());
    // With 4096-byte pages the new end lies inside the second page. The rest of that page reads as
    // zeros from the kernel, so byte 5000 needs no help, but the last byte is in a page wholly
    // past the end, where a read raises SIGBUS. Pattern has nonzero values at both places, so
    // stale bytes would show.
    ASSERT_EQ(truncate(path.c_str(), 5000), 0);
    const std::span<const uint8_t> seen = view.Bytes();
    ASSERT_EQ(seen.size(), bytes.size());
    EXPECT_EQ(seen[100], bytes[100]);
    EXPECT_EQ(seen[4999], bytes[4999]);
    EXPECT_EQ(seen[5000], 0);
    EXPECT_EQ(seen[seen.size() - 1], 0);
    try {
        view.CheckUnchanged();
        ADD_FAILURE() << "no refusal";
    } catch (const QuarnError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot read " + path + ": it shrank while read");
    }
}

// The handler takes only its own mapping's bus errors: any other still ends
// the process, while a view is open and after it closed.
TEST_F(WholeFileTest, OtherBusErrorsStillEndTheProcess) {
    const std::string viewed = Write("viewed", Pattern(8192));
    const std::string other = Write("other", Pattern(8192));
    // Whether the file still has 8192 bytes or an earlier call emptied it, the mapping is made and
    // its second page lies past the end, so the read raises SIGBUS. The volatile pointer keeps the
    // compiler from dropping a read whose result is unused.
    const auto touchShrunkMapping = [&] {
        const int descriptor = open(other.c_str(), O_RDONLY);
        auto* mapping = static_cast<volatile uint8_t*>(
            mmap(nullptr, 8192, PROT_READ, MAP_PRIVATE, descriptor, 0));
        truncate(other.c_str(), 0);
        return mapping[4096];
    };
    EXPECT_DEATH(
        {
            const WholeFileView view(viewed);
            touchShrunkMapping();
        },
        "");
    EXPECT_DEATH(
        {
            { const WholeFileView view(viewed); }
            touchShrunkMapping();
        },
        "");
    // A raised signal comes from no memory access, so it cannot belong to the view's mapping even
    // though the view is open.
    EXPECT_DEATH(
        {
            const WholeFileView view(viewed);
            std::raise(SIGBUS);
        },
        "");
}
