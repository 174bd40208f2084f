// quarn-tool capture's files, read back with FFmpeg's own decoders and
// libpng: the lossless ones give back the raw capture exactly, the shared
// ones come close, and every one is the same bytes from run to run.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "intro_run.h"
#include "tests/support/files.h"
#include "tests/support/process.h"
#include "tests/support/tool.h"

namespace {

namespace fs = std::filesystem;

std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ProcessResult Capture(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "capture");
    return RunTool(arguments);
}

// 8-bit R, G, B of a 5-6-5 pixel, each field's top bits repeated below it.
std::array<uint8_t, 3> Widened(uint16_t p) {
    const uint32_t r = p >> 11, g = (p >> 5) & 63, b = p & 31;
    return {static_cast<uint8_t>(r << 3 | r >> 2), static_cast<uint8_t>(g << 2 | g >> 4),
            static_cast<uint8_t>(b << 3 | b >> 2)};
}

std::vector<uint8_t> WidenedFrame(const std::string& raw, size_t frame) {
    std::vector<uint8_t> rgb;
    const size_t pixels = screenWidth * screenHeight;
    for (size_t i = 0; i < pixels; ++i) {
        uint16_t p = 0;
        std::memcpy(&p, raw.data() + 2 * (frame * pixels + i), 2);
        const auto c = Widened(p);
        rgb.insert(rgb.end(), c.begin(), c.end());
    }
    return rgb;
}

struct Decoded {
    std::vector<std::vector<uint8_t>> frames;  // 8-bit RGB
    std::vector<std::vector<uint8_t>> luma;    // the Y plane of yuv420p frames
    std::vector<int16_t> samples;              // 16-bit sound only
    std::string videoCodec, audioCodec;
};

struct Decoder {
    AVCodecContext* context = nullptr;
    int stream = -1;
    ~Decoder() { avcodec_free_context(&context); }
    void Open(AVFormatContext* file, AVMediaType type) {
        stream = av_find_best_stream(file, type, -1, -1, nullptr, 0);
        ASSERT_GE(stream, 0);
        const AVCodecParameters* parameters = file->streams[stream]->codecpar;
        context = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
        avcodec_parameters_to_context(context, parameters);
        ASSERT_EQ(avcodec_open2(context, context->codec, nullptr), 0);
    }
};

void Take(const AVFrame* frame, AVMediaType type, Decoded& out) {
    if (type == AVMEDIA_TYPE_AUDIO) {
        if (frame->format != AV_SAMPLE_FMT_S16) return;
        const auto* s = reinterpret_cast<const int16_t*>(frame->data[0]);
        out.samples.insert(out.samples.end(), s, s + frame->nb_samples);
        return;
    }
    if (frame->format == AV_PIX_FMT_YUV420P) {
        std::vector<uint8_t> y;
        for (int row = 0; row < frame->height; ++row) {
            const uint8_t* line = frame->data[0] + static_cast<ptrdiff_t>(row) * frame->linesize[0];
            y.insert(y.end(), line, line + frame->width);
        }
        out.luma.push_back(std::move(y));
    }
    SwsContext* toRgb = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_RGB24, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
        nullptr, nullptr);
    std::vector<uint8_t> rgb(static_cast<size_t>(frame->width) * frame->height * 3);
    uint8_t* planes[1] = {rgb.data()};
    const int strides[1] = {frame->width * 3};
    sws_scale(toRgb, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(toRgb);
    out.frames.push_back(std::move(rgb));
}

void Drain(Decoder& decoder, AVMediaType type, const AVPacket* packet, Decoded& out) {
    avcodec_send_packet(decoder.context, packet);
    AVFrame* frame = av_frame_alloc();
    while (avcodec_receive_frame(decoder.context, frame) == 0) Take(frame, type, out);
    av_frame_free(&frame);
}

Decoded Decode(const std::string& path) {
    Decoded out;
    AVFormatContext* file = nullptr;
    EXPECT_EQ(avformat_open_input(&file, path.c_str(), nullptr, nullptr), 0) << path;
    if (file == nullptr) return out;
    avformat_find_stream_info(file, nullptr);
    Decoder video, audio;
    video.Open(file, AVMEDIA_TYPE_VIDEO);
    audio.Open(file, AVMEDIA_TYPE_AUDIO);
    out.videoCodec = video.context->codec->name;
    out.audioCodec = audio.context->codec->name;
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(file, packet) == 0) {
        if (packet->stream_index == video.stream) Drain(video, AVMEDIA_TYPE_VIDEO, packet, out);
        if (packet->stream_index == audio.stream) Drain(audio, AVMEDIA_TYPE_AUDIO, packet, out);
        av_packet_unref(packet);
    }
    Drain(video, AVMEDIA_TYPE_VIDEO, nullptr, out);
    Drain(audio, AVMEDIA_TYPE_AUDIO, nullptr, out);
    av_packet_free(&packet);
    avformat_close_input(&file);
    return out;
}

double SquaredError(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double squares = 0;
    for (size_t i = 0; i < a.size(); ++i) squares += (a[i] - b[i]) * double(a[i] - b[i]);
    return squares;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    const double mse = SquaredError(a, b) / static_cast<double>(a.size());
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

bool HasEncoder(const char* name) { return avcodec_find_encoder_by_name(name) != nullptr; }

// The files a capture made in a folder of its own, by name.
std::map<std::string, std::string> FolderBytes(const fs::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(folder))
        files[entry.path().filename()] = Bytes(entry.path());
    return files;
}

class CaptureFormats : public ::testing::Test {
  protected:
    void SetUp() override {
        folder_ = ScratchPath("files");
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    std::string In(const std::string& name) const { return (folder_ / name).string(); }

    // A raw capture and its sound, the reference the other formats answer to.
    void CaptureRaw(int frames) {
        const ProcessResult run = Capture(
            {"--frames", std::to_string(frames), "-o", In("ref.raw"), "--audio", In("ref.wav")});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        raw_ = Bytes(In("ref.raw"));
        wav_ = ReadWavSamples(In("ref.wav"));
    }

    fs::path folder_;
    std::string raw_;
    std::vector<int16_t> wav_;
};

TEST_F(CaptureFormats, EveryFormatIsTheSameBytesFromRunToRun) {
    std::vector<std::vector<std::string>> cases = {
        {"a.raw"}, {"a.y4m"}, {"a.png"}, {"a.mkv"}, {"a.mkv", "--codec", "ffv1"}, {"a.mp4"}};
    if (HasEncoder("libvpx-vp9") && HasEncoder("libopus")) cases.push_back({"a.webm"});
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c));
        std::map<std::string, std::string> runs[2];
        for (auto& files : runs) {
            std::vector<std::string> arguments{"--frames", "40", "--scale", "2", "-o", In(c[0])};
            arguments.insert(arguments.end(), c.begin() + 1, c.end());
            const ProcessResult run = Capture(arguments);
            ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
            files = FolderBytes(folder_);
            fs::remove_all(folder_);
            fs::create_directories(folder_);
        }
        EXPECT_EQ(runs[0].size(), c[0] == "a.png" ? 40u : 1u);  // nothing else left beside
        EXPECT_TRUE(runs[0] == runs[1]);
    }
}

TEST_F(CaptureFormats, LosslessMkvDecodesToTheRawFramesAndSound) {
    ASSERT_NO_FATAL_FAILURE(CaptureRaw(90));
    for (const char* codec : {"", "ffv1"}) {
        SCOPED_TRACE(codec);
        std::vector<std::string> arguments{"--frames", "90", "-o", In("a.mkv")};
        if (*codec != '\0') arguments.insert(arguments.end(), {"--codec", codec});
        const ProcessResult run = Capture(arguments);
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        const Decoded mkv = Decode(In("a.mkv"));
        EXPECT_EQ(mkv.videoCodec, *codec != '\0' ? "ffv1" : "h264");
        EXPECT_EQ(mkv.audioCodec, "flac");
        ASSERT_EQ(mkv.frames.size(), 90u);
        for (size_t f = 0; f < mkv.frames.size(); ++f)
            ASSERT_TRUE(mkv.frames[f] == WidenedFrame(raw_, f)) << "frame " << f + 1;
        EXPECT_TRUE(mkv.samples == wav_);
    }
}

// BT.601 limited-range luma of the raw frame, as a player would compare it.
std::vector<uint8_t> RawLuma(const std::string& raw, size_t frame) {
    const std::vector<uint8_t> rgb = WidenedFrame(raw, frame);
    std::vector<uint8_t> y(rgb.size() / 3);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<uint8_t>(std::lround(
            16 + (65.481 * rgb[3 * i] + 128.553 * rgb[3 * i + 1] + 24.966 * rgb[3 * i + 2]) / 255));
    return y;
}

// Luma PSNR against the raw frames: 40 dB over the run; the frames where
// the warp turns to a new spin may dip, never below 30 dB. The colours,
// halved in resolution, still come close: a chroma plane swapped, shifted
// or misscaled would take the RGB figure far down.
TEST_F(CaptureFormats, Mp4FramesComeClose) {
    ASSERT_NO_FATAL_FAILURE(CaptureRaw(150));
    const ProcessResult run = Capture({"--frames", "150", "-o", In("a.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const Decoded mp4 = Decode(In("a.mp4"));
    EXPECT_EQ(mp4.audioCodec, "aac");
    ASSERT_EQ(mp4.luma.size(), 150u);
    ASSERT_EQ(mp4.frames.size(), 150u);
    double lumaSquares = 0, rgbSquares = 0;
    for (size_t f = 0; f < mp4.luma.size(); ++f) {
        const std::vector<uint8_t> expected = RawLuma(raw_, f);
        EXPECT_GE(Psnr(mp4.luma[f], expected), 30.0) << "frame " << f + 1;
        lumaSquares += SquaredError(mp4.luma[f], expected);
        rgbSquares += SquaredError(mp4.frames[f], WidenedFrame(raw_, f));
    }
    const double pixels = 150.0 * screenWidth * screenHeight;
    EXPECT_GE(10 * std::log10(255.0 * 255.0 * pixels / lumaSquares), 40.0);
    EXPECT_GE(10 * std::log10(255.0 * 255.0 * 3 * pixels / rgbSquares), 27.0);
}

std::vector<uint8_t> ReadPngRgb(const std::string& path, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr);
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return rgb;
}

TEST_F(CaptureFormats, Y4mAndPngShowTheRawFrames) {
    ASSERT_NO_FATAL_FAILURE(CaptureRaw(3));
    ASSERT_EQ(Capture({"--frames", "3", "-o", In("a.y4m")}).exitCode, 0);
    ASSERT_EQ(Capture({"--frames", "3", "-o", In("shot.png")}).exitCode, 0);

    const std::string y4m = Bytes(In("a.y4m"));
    const std::string header = "YUV4MPEG2 W640 H480 F60:1 Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
    ASSERT_EQ(y4m.substr(0, header.size()), header);
    const size_t plane = screenWidth * screenHeight, frameBytes = 6 + 3 * plane;
    ASSERT_EQ(y4m.size(), header.size() + 3 * frameBytes);
    const std::vector<uint8_t> rgb = WidenedFrame(raw_, 0);
    const char* frame = y4m.data() + header.size();
    ASSERT_EQ(std::string(frame, 6), "FRAME\n");
    int worst = 0;
    for (size_t i = 0; i < plane; ++i) {
        const double r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
        const double expected[3] = {16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255,
                                    128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255,
                                    128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255};
        for (int p = 0; p < 3; ++p) {
            const auto got = static_cast<uint8_t>(frame[6 + p * plane + i]);
            worst = std::max(worst, static_cast<int>(std::lround(std::abs(got - expected[p]))));
        }
    }
    EXPECT_LE(worst, 1);

    for (int f = 1; f <= 3; ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "shot-%06d.png", f);
        int width = 0, height = 0;
        EXPECT_TRUE(ReadPngRgb(In(name), width, height) == WidenedFrame(raw_, f - 1)) << name;
        EXPECT_EQ(width, screenWidth);
        EXPECT_EQ(height, screenHeight);
    }
}

// Frames come from virtual time, not from presents: a deactivated intro
// shows its last frame still while the music plays on, and the run ends.
TEST_F(CaptureFormats, DeactivatedIntroEndsAtTheFrameCountWithTheMusicGoingOn) {
    const ProcessResult run = Capture(
        {"--frames", "300", "-o", In("a.raw"), "--audio", In("a.wav"), "--input", "60:deactivate"});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    const std::string raw = Bytes(In("a.raw"));
    const size_t frameBytes = 2 * screenWidth * screenHeight;
    ASSERT_EQ(raw.size(), 300 * frameBytes);
    for (size_t f = 60; f < 300; ++f)
        ASSERT_EQ(raw.compare(f * frameBytes, frameBytes, raw, 59 * frameBytes, frameBytes), 0)
            << "frame " << f + 1;
    const std::vector<int16_t> sound = ReadWavSamples(In("a.wav"));
    ASSERT_EQ(sound.size(), 300u * 735);
    // The device starts dry for one block of 1764 samples.
    const std::vector<int16_t> rendered = RenderModule(125);
    EXPECT_TRUE(std::all_of(sound.begin(), sound.begin() + 1764, [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(std::equal(sound.begin() + 1764, sound.end(), rendered.begin()));
}

// frames x 44100 / fps samples, rounded down, whatever the rate.
TEST_F(CaptureFormats, SoundIsExactlyThePicturesLength) {
    const struct {
        const char* fps;
        int frames;
        size_t samples;
    } cases[] = {{"60", 123, 123 * 735}, {"50", 123, 123 * 882}, {"60000/1001", 123, 90495}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fps);
        const ProcessResult run = Capture({"--frames", std::to_string(c.frames), "--fps", c.fps,
                                           "-o", "/dev/null", "--audio", In("a.wav")});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_EQ(ReadWavSamples(In("a.wav")).size(), c.samples);
    }
}

// Failures: one line, the promised file never appears; usage errors exit 2.
TEST_F(CaptureFormats, FailuresLeaveNoFileAndBadOptionsAreUsageErrors) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
    } cases[] = {
        {{"--frames", "5", "-o", In("a.avi")}, 2},
        {{"--frames", "5", "-o", In("missing/a.mkv")}, 1},
        {{"--frames", "5", "-o", In("a.mp4"), "--input", "2:lbuttonup"}, 1},
        {{"--frames", "5", "-o", "/dev/full", "--format", "raw"}, 1},
        {{"--frames", "5", "-o", "/dev/full", "--format", "y4m"}, 1},
        {{"--frames", "5", "-o", In("a.raw"), "--audio", In("a.wav"), "--input", "2:escape"}, 1},
        {{"--frames", "5", "-o", In("a.raw"), "--fps", "60abc"}, 2},
        {{"--frames", "5", "-o", In("a.raw"), "--fps", "-1"}, 2},
        {{"--frames", "5", "-o", In("a.raw"), "--fps", "0"}, 2},
        {{"--frames", "5", "-o", In("a.raw"), "--input", "-3:escape"}, 2},
        {{"--frames", "5", "-o", In("a.raw"), "--input", "bogus"}, 2},
        {{"--frames", "5", "-o", In("a.raw"), "--scale", "0"}, 2},
        {{"--seconds", "nan", "-o", In("a.raw")}, 2},
        {{"--frames", "5", "-o", In("a.mp4"), "--codec", "ffv1"}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.arguments));
        const ProcessResult run = Capture(c.arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.errorOutput;
        if (c.exitCode == 1) {
            EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1);
        }
        EXPECT_TRUE(fs::is_empty(folder_));
    }
}

}  // namespace
