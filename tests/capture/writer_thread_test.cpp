// The writer thread: calls made in the order posted, a failure coming back
// to the poster, and nothing written after it.
#include "capture/writer_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes each call; the sound fails when it is `failing` samples long.
class LoggingWriter final : public CaptureWriter {
  public:
    // With the default of 0 only an empty run of sound fails; the tests post counts from 1 up, so
    // a default writer logs them all.
    explicit LoggingWriter(size_t failing = 0) : failing_(failing) {}
    void WriteFrame(const uint16_t* pixels) override {
        log.push_back("frame " + std::to_string(*pixels));
    }
    void WriteSound(std::span<const int16_t> samples) override {
        if (samples.size() == failing_) throw QuarnError("disk full");
        log.push_back("sound " + std::to_string(samples.size()));
    }
    void Finish() override {}
    std::vector<std::string> log;

  private:
    size_t failing_;
};

void PostFrame(WriterThread& thread, uint16_t pixel) {
    // The call may run after this function has returned, so the pixel is captured by value and the
    // writer gets the address of the lambda's own copy.
    thread.Post([pixel](CaptureWriter& w) { w.WriteFrame(&pixel); });
}

void PostSound(WriterThread& thread, size_t count) {
    thread.Post([count](CaptureWriter& w) { w.WriteSound(std::vector<int16_t>(count)); });
}

TEST(WriterThread, MakesTheCallsInTheOrderPosted) {
    LoggingWriter writer;
    {
        WriterThread thread(writer);
        for (uint16_t f = 1; f <= 50; ++f) {
            PostFrame(thread, f);
            PostSound(thread, f);
        }
        // The log has no lock of its own, so it may be read only once the posted calls are done.
        thread.Drain();
        ASSERT_EQ(writer.log.size(), 100u);
    }
    for (size_t f = 1; f <= 50; ++f) {
        EXPECT_EQ(writer.log[2 * f - 2], "frame " + std::to_string(f));
        EXPECT_EQ(writer.log[2 * f - 1], "sound " + std::to_string(f));
    }
}

TEST(WriterThread, AFailureComesBackAndNothingIsWrittenAfterIt) {
    LoggingWriter writer(3);
    WriterThread thread(writer);
    PostFrame(thread, 1);
    // This sound throws before it is logged, so the log must end at "frame 1" although frame 2 is
    // posted as well.
    PostSound(thread, 3);
    PostFrame(thread, 2);
    EXPECT_THROW(thread.Drain(), QuarnError);
    // The failure is kept: Drain has already thrown it, yet later posts and waits must throw too.
    EXPECT_THROW(PostFrame(thread, 3), QuarnError);
    EXPECT_THROW(thread.Await(1), QuarnError);
    EXPECT_EQ(writer.log, std::vector<std::string>{"frame 1"});
}

}  // namespace
