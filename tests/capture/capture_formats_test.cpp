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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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

// The raw frame as a 1080p capture shows it, made the plain way: blown up
// three times, nearest neighbour, to 1920 x 1440, and each pixel of the
// 1440 x 1080 picture the exact average of the area of that it covers
// (4/3 of a pixel each way; integers in units of 1/1440 of a large pixel,
// rounded half up), centred on black in 1920 x 1080. 8-bit RGB.
std::vector<uint8_t> FittedFrame(const std::string& raw, size_t frame) {
    const std::vector<uint8_t> small = WidenedFrame(raw, frame);
    const int factor = 3, large = 1440, step = 1920, left = 240;
    std::vector<uint8_t> out(size_t{1920} * 1080 * 3, 0);
    for (int y = 0; y < 1080; ++y)
        for (int x = 0; x < 1440; ++x)
            for (int c = 0; c < 3; ++c) {
                uint64_t sum = 0;
                for (int ly = y * step / large; ly * large < (y + 1) * step; ++ly)
                    for (int lx = x * step / large; lx * large < (x + 1) * step; ++lx) {
                        const int64_t wx = std::min((x + 1) * step, (lx + 1) * large) -
                                           std::max(x * step, lx * large);
                        const int64_t wy = std::min((y + 1) * step, (ly + 1) * large) -
                                           std::max(y * step, ly * large);
                        const size_t source =
                            (size_t(ly / factor) * screenWidth + size_t(lx / factor)) * 3 + c;
                        sum += uint64_t(wx * wy) * small[source];
                    }
                const uint64_t area = uint64_t{step} * step;
                out[(size_t(y) * 1920 + size_t(left + x)) * 3 + c] =
                    static_cast<uint8_t>((2 * sum + area) / (2 * area));
            }
    return out;
}

// BT.601 limited-range luma of 8-bit RGB, as a player would compare it.
std::vector<uint8_t> Luma(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> y(rgb.size() / 3);
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = static_cast<uint8_t>(std::lround(
            16 + (65.481 * rgb[3 * i] + 128.553 * rgb[3 * i + 1] + 24.966 * rgb[3 * i + 2]) / 255));
    return y;
}

// The sharing size by default: a lossless 1080p capture is the plain
// fitted frame exactly, and the mp4 comes close to it. Luma PSNR 40 dB over
// the run; the frames where the warp turns to a new spin may dip, never
// below 30 dB. The colours, halved in resolution, still come close: a
// chroma plane swapped, shifted or misscaled would take the RGB figure far
// down.
TEST_F(CaptureFormats, SharedSizeIsTheSharpFitAndTheMp4ComesClose) {
    const int frames = 60;
    ASSERT_NO_FATAL_FAILURE(CaptureRaw(frames));
    const ProcessResult lossless =
        Capture({"--frames", "3", "--size", "1080p", "-o", In("a.mkv"), "-q"});
    ASSERT_EQ(lossless.exitCode, 0) << lossless.errorOutput;
    const Decoded mkv = Decode(In("a.mkv"));
    ASSERT_EQ(mkv.frames.size(), 3u);
    for (size_t f = 0; f < 3; ++f) ASSERT_TRUE(mkv.frames[f] == FittedFrame(raw_, f)) << f;

    const ProcessResult run = Capture({"--frames", std::to_string(frames), "-o", In("a.mp4")});
    ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
    EXPECT_NE(run.errorOutput.find("of 1920x1080 at 60 fps"), std::string::npos) << run.errorOutput;
    const Decoded mp4 = Decode(In("a.mp4"));
    EXPECT_EQ(mp4.audioCodec, "aac");
    ASSERT_EQ(mp4.luma.size(), size_t(frames));
    ASSERT_EQ(mp4.frames.size(), size_t(frames));
    double lumaSquares = 0, rgbSquares = 0;
    for (size_t f = 0; f < mp4.luma.size(); ++f) {
        const std::vector<uint8_t> fitted = FittedFrame(raw_, f);
        const std::vector<uint8_t> expected = Luma(fitted);
        EXPECT_GE(Psnr(mp4.luma[f], expected), 30.0) << "frame " << f + 1;
        lumaSquares += SquaredError(mp4.luma[f], expected);
        rgbSquares += SquaredError(mp4.frames[f], fitted);
    }
    const double pixels = frames * 1920.0 * 1080;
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

namespace {

// What the ffmpeg command line decodes from a file: its frames and its sound
// as 16-bit mono at 44100 Hz.
struct CommandLineDecode {
    size_t frames = 0, samples = 0;
};

CommandLineDecode DecodeWithFfmpeg(const std::string& path) {
    CommandLineDecode out;
    const ProcessResult frames =
        RunProcess({"/usr/bin/ffprobe", "-v", "error", "-count_frames", "-select_streams", "v",
                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", path});
    out.frames = std::stoul(frames.output);
    const ProcessResult sound = RunProcess({"/usr/bin/ffmpeg", "-v", "error", "-i", path, "-f",
                                            "s16le", "-ac", "1", "-ar", "44100", "-"});
    out.samples = sound.output.size() / 2;
    return out;
}

// Temporaries (".NAME.XXXXXX") in a folder.
size_t Temporaries(const fs::path& folder) {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        count += entry.path().filename().string().starts_with(".");
    return count;
}

// The size of the temporary that will become `name`, 0 while there is none.
uintmax_t TemporarySize(const fs::path& folder, const std::string& name) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("." + name + ".")) {
            std::error_code error;
            const uintmax_t size = fs::file_size(entry.path(), error);
            return error ? 0 : size;
        }
    return 0;
}

size_t InterruptedFrames(const std::string& errors) {
    const std::string mark = "interrupted after ";
    const size_t at = errors.find(mark);
    return at == std::string::npos ? 0 : std::stoul(errors.substr(at + mark.size()));
}

}  // namespace

// A shorter capture is the start of a longer one, picture and sound, for any
// length: the sound is what the device played from the start, dry at first.
TEST_F(CaptureFormats, AShorterCaptureIsTheStartOfALongerOne) {
    ASSERT_NO_FATAL_FAILURE(CaptureRaw(700));
    for (const int n : {1, 2, 3, 59, 600}) {
        SCOPED_TRACE(n);
        const ProcessResult run = Capture(
            {"--frames", std::to_string(n), "-o", In("n.raw"), "--audio", In("n.wav"), "-q"});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_TRUE(run.errorOutput.empty()) << run.errorOutput;
        const std::string raw = Bytes(In("n.raw"));
        const std::vector<int16_t> wav = ReadWavSamples(In("n.wav"));
        ASSERT_EQ(raw.size(), size_t(n) * 2 * screenWidth * screenHeight);
        EXPECT_TRUE(raw == raw_.substr(0, raw.size()));
        ASSERT_EQ(wav.size(), size_t(n) * 735);
        EXPECT_TRUE(std::equal(wav.begin(), wav.end(), wav_.begin()));
    }
}

// A signal stops the capture at the next frame: the file plays, is kept
// under its name and holds exactly the frames and the sound made before it;
// the exit status is the shell's for the signal and no temporary is left.
TEST_F(CaptureFormats, ASignalCompletesEveryFormatWithWhatWasMade) {
    ASSERT_NO_FATAL_FAILURE(CaptureRaw(700));
    struct Case {
        const char* file;
        int signal;
    };
    std::vector<Case> cases = {{"a.mkv", SIGINT},
                               {"a.mp4", SIGTERM},
                               {"a.raw", SIGHUP},
                               {"a.y4m", SIGINT},
                               {"a.png", SIGTERM}};
    if (HasEncoder("libvpx-vp9") && HasEncoder("libopus")) cases.push_back({"a.webm", SIGHUP});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ChildProcess run(ToolCommand(
            {"capture", "--frames", "100000", "-o", In(c.file), "--audio", In("a.wav")}));
        // About 100 frames' sound written, the picture goes before it.
        while (TemporarySize(folder_, "a.wav") < 100 * 735 * 2 && run.Running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        run.Signal(c.signal);
        EXPECT_EQ(run.Wait(), 128 + c.signal) << run.ErrorOutput();
        const size_t frames = InterruptedFrames(run.ErrorOutput());
        ASSERT_GT(frames, 0u) << run.ErrorOutput();
        ASSERT_LT(frames, 700u);
        EXPECT_EQ(Temporaries(folder_), 0u);
        EXPECT_EQ(ReadWavSamples(In("a.wav")).size(), frames * 735);
        EXPECT_TRUE(std::equal(wav_.begin(), wav_.begin() + frames * 735,
                               ReadWavSamples(In("a.wav")).begin()));
        const std::string file = c.file;
        if (file == "a.png") {
            char last[32], next[32];
            std::snprintf(last, sizeof last, "a-%06zu.png", frames);
            std::snprintf(next, sizeof next, "a-%06zu.png", frames + 1);
            int width = 0, height = 0;
            EXPECT_TRUE(ReadPngRgb(In(last), width, height) == WidenedFrame(raw_, frames - 1));
            EXPECT_FALSE(fs::exists(In(next)));
        } else if (file == "a.raw") {
            EXPECT_TRUE(Bytes(In(file)) == raw_.substr(0, frames * 2 * screenWidth * screenHeight));
        } else {
            const CommandLineDecode decoded = DecodeWithFfmpeg(In(file));
            EXPECT_EQ(decoded.frames, frames);
            // AAC decodes to whole frames of 1024 samples: the last one is
            // padded, as an MP4 marks only the start for the decoder to drop.
            if (file == "a.mkv" || file == "a.webm") {
                EXPECT_EQ(decoded.samples, frames * 735);
            }
            if (file == "a.mp4") {
                EXPECT_GE(decoded.samples, frames * 735);
                EXPECT_LT(decoded.samples, frames * 735 + 1024);
            }
        }
        if (file == "a.mkv") {  // lossless: the raw frames and sound exactly
            const Decoded mkv = Decode(In(file));
            ASSERT_EQ(mkv.frames.size(), frames);
            EXPECT_TRUE(mkv.frames.back() == WidenedFrame(raw_, frames - 1));
            EXPECT_TRUE(std::equal(mkv.samples.begin(), mkv.samples.end(), wav_.begin()));
        }
        for (const auto& entry : fs::directory_iterator(folder_))
            if (!entry.path().filename().string().starts_with("ref.")) fs::remove(entry.path());
    }
}

// A failure leaves nothing, in any format: no file under the target's name,
// no temporary beside it or in $TMPDIR, no frames of a PNG sequence. The
// intro ending early (Escape at frame 50 of 100) and a file that cannot
// grow (a file-size limit part of the way) both exit 1 with one line.
TEST_F(CaptureFormats, AFailureLeavesNothingInEveryFormat) {
    const fs::path temporary = folder_ / "tmp";
    std::vector<std::string> files = {"a.raw", "a.y4m", "a.png", "a.mkv", "a.mp4"};
    if (HasEncoder("libvpx-vp9") && HasEncoder("libopus")) files.push_back("a.webm");
    const std::string output = (folder_ / "out").string();
    for (const std::string& file : files) {
        for (const bool early : {true, false}) {
            SCOPED_TRACE(file + (early ? " ended early" : " at the file-size limit"));
            fs::create_directories(temporary);
            fs::create_directories(output);
            const std::string target = output + "/" + file;
            std::string line = early ? "exec" : "ulimit -f 300; trap '' XFSZ; exec";
            for (const std::string& argument :
                 ToolCommand({"capture", "--frames", "100", "-o", target, "--audio",
                              output + "/a.wav", "--input", early ? "50:escape" : "200:escape"}))
                line += " '" + argument + "'";
            const ProcessResult run =
                RunProcess({"/bin/sh", "-c", line}, {"TMPDIR=" + temporary.string()});
            EXPECT_EQ(run.exitCode, 1) << run.errorOutput;
            EXPECT_EQ(std::count(run.errorOutput.begin(), run.errorOutput.end(), '\n'), 1)
                << run.errorOutput;
            EXPECT_TRUE(fs::is_empty(output)) << file;
            EXPECT_TRUE(fs::is_empty(temporary)) << file;
            fs::remove_all(output);
        }
    }
}

// With no length the capture is one pass of the song, 107.52 s, rounded up
// to whole frames at any rate.
TEST_F(CaptureFormats, WithNoLengthACaptureIsOnePassOfTheSong) {
    for (const auto& [fps, frames] : {std::pair{"60", 6452}, std::pair{"50", 5376}}) {
        SCOPED_TRACE(fps);
        const ProcessResult run =
            Capture({"-o", "/dev/null", "--fps", fps, "--audio", In("a.wav")});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        EXPECT_NE(run.errorOutput.find(std::to_string(frames) + " frames (1:47)"),
                  std::string::npos)
            << run.errorOutput;
        EXPECT_EQ(ReadWavSamples(In("a.wav")).size(), size_t(frames) * 44100 / std::stoi(fps));
    }
}

// Matroska and WebM are written front to back, so they stream to stdout:
// the lossless one still gives back every frame and sample.
TEST_F(CaptureFormats, MkvAndWebmStreamToStdout) {
    ASSERT_NO_FATAL_FAILURE(CaptureRaw(30));
    std::vector<std::string> formats = {"mkv"};
    if (HasEncoder("libvpx-vp9") && HasEncoder("libopus")) formats.push_back("webm");
    for (const std::string& format : formats) {
        SCOPED_TRACE(format);
        const ProcessResult run = Capture({"--frames", "30", "-o", "-", "--format", format});
        ASSERT_EQ(run.exitCode, 0) << run.errorOutput;
        std::ofstream(In("piped." + format), std::ios::binary) << run.output;
        const Decoded decoded = Decode(In("piped." + format));
        ASSERT_EQ(decoded.frames.size(), 30u);
        if (format == "mkv") {
            EXPECT_TRUE(decoded.frames.back() == WidenedFrame(raw_, 29));
            EXPECT_TRUE(decoded.samples == wav_);
        }
    }
}
