/*
 * Encodes captured pictures and mono 16-bit sound with libavcodec and muxes them into one output
 * through libavformat. Open picks the muxer and encoders from a recipe, opens the codecs, adds
 * their streams and then writes the header, which describes those streams. A picture is converted
 * into one reused frame and sent to its encoder; sound goes through a resampler into a FIFO, from
 * which encoder-sized frames are cut. Both paths end in Encode, which hands packets to the muxer.
 * Finish drains these stages front to back, writes the trailer and commits the temporary file
 * last.
 */
#include "capture/video/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <vector>

#include "capture/row_bands.h"
#include "io/atomic_file.h"
#include "io/error.h"
#include "pixels/bt601.h"

namespace {

// The defaults of the lossy encoders, chosen by measuring the intro's
// frames (docs/architecture.md, "Capture").
constexpr const char* defaultX264Preset = "veryfast";
constexpr const char* defaultX264Crf = "18";
constexpr const char* defaultVp9Crf = "33";
constexpr const char* defaultVp9Speed = "8";

struct Recipe {
    const char* muxer;
    const char* video;  // null: the sound alone
    const char* audio;
    bool lossless;  // the picture stays RGB, the sound stays 16-bit
};

Recipe RecipeFor(VideoContainer container) {
    switch (container) {
    case VideoContainer::mkv:
        return {"matroska", "libx264rgb", "flac", true};
    case VideoContainer::mp4:
        return {"mp4", "libx264", "aac", false};
    case VideoContainer::webm:
        return {"webm", "libvpx-vp9", "libopus", false};
    case VideoContainer::flac:
        return {"flac", nullptr, "flac", true};
    case VideoContainer::ogg:
        return {"ogg", nullptr, "libopus", false};
    case VideoContainer::mp3:
        return {"mp3", nullptr, "libmp3lame", false};
    }
    return {};
}

// Looks up by encoder name, not codec id, because one codec can have several encoders and
// VideoOptions depends on the name.
const AVCodec* FindEncoder(const std::string& name) {
    const AVCodec* codec = avcodec_find_encoder_by_name(name.c_str());
    if (codec == nullptr) throw QuarnError("this machine's libavcodec has no " + name + " encoder");
    return codec;
}

// Searches one of libavcodec's capability lists, which stop at the sentinel `end`. A null list
// means that the encoder states no restriction, so the answer is yes.
template <typename T>
bool Offers(const T* list, T value, T end) {
    if (list == nullptr) return true;
    for (; *list != end; ++list)
        if (*list == value) return true;
    return false;
}

// The encoder's RGB format for a lossless picture, or yuv420p for sharing.
AVPixelFormat PictureFormat(const AVCodec* codec, bool lossless) {
    if (!lossless) {
        if (Offers(codec->pix_fmts, AV_PIX_FMT_YUV420P, AV_PIX_FMT_NONE)) return AV_PIX_FMT_YUV420P;
        throw QuarnError(std::string("the ") + codec->name + " encoder has no yuv420p mode");
    }
    // bgr0 comes first because FillRgb can store it a whole word at a time. A null list is refused
    // here, since Offers would take it as a yes.
    for (AVPixelFormat f : {AV_PIX_FMT_BGR0, AV_PIX_FMT_RGB24})
        if (codec->pix_fmts != nullptr && Offers(codec->pix_fmts, f, AV_PIX_FMT_NONE)) return f;
    throw QuarnError(std::string("the ") + codec->name + " encoder has no lossless RGB mode");
}

// A negative value stands for "not set"; 0 is a real setting and is passed on as "0".
std::string Chosen(int value, const char* otherwise) {
    return value >= 0 ? std::to_string(value) : otherwise;
}

// An empty string stands for "not set". The pointer is read at once, so it must not be null.
std::string Chosen(const char* value, const char* otherwise) {
    return *value != '\0' ? value : otherwise;
}

// Options depend on the encoder actually found, so one named by the caller gets its own set or, if
// not listed here, none (a null dictionary). The caller owns the result; Start frees it.
AVDictionary* VideoOptions(const AVCodec* codec, const CaptureFormat& format) {
    AVDictionary* options = nullptr;
    const std::string name = codec->name;
    if (name == "libx264rgb") {
        av_dict_set(&options, "preset", "ultrafast", 0);
        // A quantiser of 0 is x264's lossless mode.
        av_dict_set(&options, "qp", "0", 0);
    } else if (name == "libx264") {
        av_dict_set(&options, "preset", Chosen(format.preset, defaultX264Preset).c_str(), 0);
        av_dict_set(&options, "tune", "animation", 0);  // flat colours and hard edges
        av_dict_set(&options, "crf", Chosen(format.crf, defaultX264Crf).c_str(), 0);
    } else if (name == "libvpx-vp9") {
        av_dict_set(&options, "crf", Chosen(format.crf, defaultVp9Crf).c_str(), 0);
        // With a bit rate of 0, libvpx treats crf as constant quality instead of as a limit under
        // a target rate.
        av_dict_set(&options, "b", "0", 0);
        av_dict_set(&options, "deadline", "realtime", 0);
        // The same preset field that names an x264 preset is libvpx's speed number here.
        av_dict_set(&options, "cpu-used", Chosen(format.preset, defaultVp9Speed).c_str(), 0);
        av_dict_set(&options, "row-mt", "1", 0);
    } else if (name == "ffv1") {
        av_dict_set(&options, "level", "3", 0);
    }
    return options;
}

// BT.601 (pixels/bt601.h), each 2×2 block's chroma the average of its four
// pixels'. One table gives a pixel's luma, another its Cb and Cr sums side by
// side, each raised by 128 × 256 so that it is never negative and the four
// of a block add up in one sum without a carry between the halves.
class Yuv420Converter {
  public:
    // The tables cover all 65536 values of a 16-bit pixel, so lookups need no range check. `rgb`
    // is read here and not kept.
    explicit Yuv420Converter(const RgbTable& rgb)
        : luma_(65536), chroma_(65536), bands_(RowBands()) {
        for (uint32_t p = 0; p < 65536; ++p) {
            const uint32_t c = rgb[static_cast<uint16_t>(p)];
            luma_[p] = Luma(c);
            chroma_[p] = Chroma(c);
        }
    }

    // `width` and `height` even; in bands of rows side by side.
    void Convert(const uint16_t* pixels, int width, int height, AVFrame& picture) const {
        // ConvertRows takes rows in pairs, so a band must start on an even row. Bands without a
        // common row pair write separate bytes and share just the constant tables.
        ForRowBands(bands_, height, 2, [&](int, int first, int end) {
            ConvertRows(pixels, width, first, end, picture);
        });
    }

  private:
    // A sum of -1000 is stored as 31768; four of them add up to 127072, and Average takes off 4 ×
    // 32768 = 131072 to get back -4000.
    static constexpr int32_t chromaBias = 128 * 256;

    static uint8_t Luma(uint32_t c) {
        // The shift binds tighter than the mask, so 0x123456 splits into 0x12, 0x34 and 0x56.
        return Bt601Component(bt601Y, c >> 16, c >> 8 & 0xFF, c & 0xFF);
    }
    static uint64_t Chroma(uint32_t c) {
        const int32_t r = c >> 16, g = c >> 8 & 0xFF, b = c & 0xFF;
        // Cb goes into the low 32 bits and Cr into the high 32; ConvertRows takes them apart in
        // the same order.
        return static_cast<uint64_t>(Bt601Sum(bt601Cb, r, g, b) + chromaBias) |
               static_cast<uint64_t>(Bt601Sum(bt601Cr, r, g, b) + chromaBias) << 32;
    }
    static uint8_t Average(Bt601Weights w, uint64_t biasedSum) {
        return Bt601Average4(w, static_cast<int32_t>(biasedSum) - 4 * chromaBias);
    }

    void ConvertRows(const uint16_t* pixels, int width, int first, int end,
                     AVFrame& picture) const {
        // Two rows and two columns go at a time, giving four luma bytes and one Cb and Cr. An odd
        // width or row count would read and write past the end.
        for (int y = first; y < end; y += 2) {
            const uint16_t* top = pixels + static_cast<ptrdiff_t>(y) * width;
            const uint16_t* bottom = top + width;
            // The source rows follow each other without gaps, but the frame's rows are linesize
            // bytes apart, which may be more than the width.
            uint8_t* lumaTop = picture.data[0] + static_cast<ptrdiff_t>(y) * picture.linesize[0];
            uint8_t* lumaBottom = lumaTop + picture.linesize[0];
            uint8_t* cb = picture.data[1] + static_cast<ptrdiff_t>(y / 2) * picture.linesize[1];
            uint8_t* cr = picture.data[2] + static_cast<ptrdiff_t>(y / 2) * picture.linesize[2];
            for (int x = 0; x < width; x += 2) {
                lumaTop[x] = luma_[top[x]];
                lumaTop[x + 1] = luma_[top[x + 1]];
                lumaBottom[x] = luma_[bottom[x]];
                lumaBottom[x + 1] = luma_[bottom[x + 1]];
                const uint64_t sum = chroma_[top[x]] + chroma_[top[x + 1]] + chroma_[bottom[x]] +
                                     chroma_[bottom[x + 1]];
                cb[x / 2] = Average(bt601Cb, sum & 0xFFFFFFFF);
                cr[x / 2] = Average(bt601Cr, sum >> 32);
            }
        }
    }

    std::vector<uint8_t> luma_;
    std::vector<uint64_t> chroma_;
    int bands_;  // the CPUs this process may use, asked once
};

// The calls go in order: constructor, Open, pictures and sound, then Finish once. The FFmpeg
// pointers start null, so the destructor can tell how far Open came.
class VideoWriter final : public CaptureWriter {
  public:
    VideoWriter(const std::string& path, const CaptureFormat& format)
        : target_(path), format_(format), rgb_(format.rgb555) {}

    // Apart from the constructor, so that the destructor frees what a
    // failure half-way leaves.
    void Open(VideoContainer container, const std::string& codec) {
        // This setting holds for the whole process, not just for this writer.
        av_log_set_level(AV_LOG_QUIET);  // failures are reported in one line of our own
        const Recipe recipe = RecipeFor(container);
        // For a sound-only container `codec` is ignored.
        const AVCodec* video =
            recipe.video == nullptr ? nullptr : FindEncoder(codec.empty() ? recipe.video : codec);
        const AVCodec* audio = FindEncoder(recipe.audio);
        temporary_ = std::make_unique<TemporaryPath>(target_);
        // "pipe:1" is FFmpeg's name for standard output.
        const std::string url = target_ == "-" ? "pipe:1" : temporary_->Path();
        if (avformat_alloc_output_context2(&muxer_, nullptr, recipe.muxer, url.c_str()) < 0)
            Fail("cannot set up");
        muxer_->flags |= AVFMT_FLAG_BITEXACT;
        // Video is opened first, so it gets stream index 0 and the sound index 1; without a
        // picture the sound has index 0.
        if (video != nullptr) OpenVideo(video, PictureFormat(video, recipe.lossless));
        OpenAudio(audio, recipe.lossless);
        if (avio_open(&muxer_->pb, url.c_str(), AVIO_FLAG_WRITE) < 0)
            throw QuarnError("cannot create " + target_);
        AVDictionary* options = nullptr;
        // With faststart the trailer step moves the index in front of the media data. That means
        // rereading what was written, so it needs a seekable file.
        if (container == VideoContainer::mp4) av_dict_set(&options, "movflags", "+faststart", 0);
        // On a pipe the muxer cannot go back to fill in sizes and an index.
        if (target_ == "-" && std::string(recipe.muxer) != "ogg" && video != nullptr)
            av_dict_set(&options, "live", "1", 0);
        const int written = avformat_write_header(muxer_, &options);
        // The muxer leaves options it did not recognise in the dictionary, so it is freed before
        // the result is checked and a throw cannot leak it.
        av_dict_free(&options);
        if (written < 0) Fail("cannot write");
        packet_ = av_packet_alloc();
        if (packet_ == nullptr) Fail("cannot set up");
    }

    ~VideoWriter() override {
        // The guard is for reading muxer_->pb. After Finish that pointer is already null and
        // closing it again does nothing; the free functions below accept null as well.
        if (muxer_ != nullptr) avio_closep(&muxer_->pb);
        avformat_free_context(muxer_);
        avcodec_free_context(&videoCodec_);
        avcodec_free_context(&audioCodec_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        av_packet_free(&packet_);
        swr_free(&resampler_);
        if (fifo_ != nullptr) av_audio_fifo_free(fifo_);
        // The sample buffer and the array of plane pointers are separate allocations; the buffer's
        // address is in the array, so it has to go first.
        if (converted_ != nullptr) av_freep(&converted_[0]);
        av_freep(&converted_);
    }

    void WriteFrame(const uint16_t* pixels) override {
        // The encoder may still hold a reference to the previous picture's buffer, for example for
        // lookahead. This call then gives picture_ a buffer of its own; without it, queued
        // pictures would be overwritten.
        if (av_frame_make_writable(picture_) < 0) Fail("cannot encode");
        if (yuv_ != nullptr) {
            yuv_->Convert(pixels, format_.width, format_.height, *picture_);
        } else {
            FillRgb(pixels, [&](uint16_t p) { return rgb_[p]; });
        }
        EncodePicture();
    }

    void WriteRgbFrame(const uint32_t* pixels) override {
        if (yuv_ != nullptr) CaptureWriter::WriteRgbFrame(pixels);
        if (av_frame_make_writable(picture_) < 0) Fail("cannot encode");
        // These pixels already have the layout that rgb_ would give, so the colour function
        // returns them unchanged.
        FillRgb(pixels, [](uint32_t c) { return c; });
        EncodePicture();
    }

    void WriteYuv420Frame(const YuvPlanes& planes) override {
        if (yuv_ == nullptr) CaptureWriter::WriteYuv420Frame(planes);
        if (av_frame_make_writable(picture_) < 0) Fail("cannot encode");
        const int w = format_.width, h = format_.height;
        // The source planes have no padding. At 640 × 480, Y is 640 × 480 bytes and U and V are
        // 320 × 240 each.
        av_image_copy_plane(picture_->data[0], picture_->linesize[0], planes.y, w, w, h);
        av_image_copy_plane(picture_->data[1], picture_->linesize[1], planes.u, w / 2, w / 2,
                            h / 2);
        av_image_copy_plane(picture_->data[2], picture_->linesize[2], planes.v, w / 2, w / 2,
                            h / 2);
        EncodePicture();
    }

    void WriteSound(std::span<const int16_t> samples) override {
        // The sound is mono, so the address of this one pointer serves as the resampler's array of
        // channel planes.
        const auto* in = reinterpret_cast<const uint8_t*>(samples.data());
        Resample(&in, static_cast<int>(samples.size()));
        EncodeSound(false);
    }

    // The order matters: the resampler's tail must reach the FIFO before the last, possibly short,
    // frame is cut, and both encoders must be drained before the trailer. The encoders take no
    // more frames after this.
    void Finish() override {
        Resample(nullptr, 0);
        EncodeSound(true);
        Encode(audioCodec_, audioStream_, nullptr);
        if (videoCodec_ != nullptr) Encode(videoCodec_, videoStream_, nullptr);
        // Closing flushes buffered output, so its result counts too: a full disk may show up only
        // here. If the trailer fails, the destructor closes the output.
        if (av_write_trailer(muxer_) < 0 || avio_closep(&muxer_->pb) < 0) Fail("cannot write");
        temporary_->Commit();
    }

  private:
    void EncodePicture() {
        // One tick of the encoder's time base is one picture, so the timestamp is the picture's
        // number: at 60 pictures a second, number 90 is shown at 1.5 s.
        picture_->pts = pictures_++;
        Encode(videoCodec_, videoStream_, picture_);
    }

    [[noreturn]] void Fail(const char* what) const {
        throw QuarnError(std::string(what) + " " + target_);
    }

    // A failed avcodec_open2 leaves the context without its codec.
    void Start(AVCodecContext* context, const AVCodec* codec, AVDictionary* options,
               AVStream*& stream) {
        context->flags |= AV_CODEC_FLAG_BITEXACT;
        // Such containers keep the encoder's setup data once in their header. The flag must be set
        // before opening so that the data lands in the context, from where it is copied to the
        // stream below.
        if (muxer_->oformat->flags & AVFMT_GLOBALHEADER)
            context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int opened = avcodec_open2(context, codec, &options);
        av_dict_free(&options);
        if (opened == AVERROR(ENOMEM))
            throw QuarnError(std::string("the ") + codec->name + " encoder ran out of memory for " +
                             target_);
        if (opened < 0)
            throw QuarnError(std::string("the ") + codec->name + " encoder refuses " + target_);
        // The stream is made after opening because its parameters include values that the encoder
        // fills in while opening.
        stream = avformat_new_stream(muxer_, nullptr);
        if (stream == nullptr || avcodec_parameters_from_context(stream->codecpar, context) < 0)
            Fail("cannot set up");
        // This is a request: writing the header may change the stream's time base, so Encode
        // rescales the timestamps.
        stream->time_base = context->time_base;
        stream->avg_frame_rate = context->framerate;
    }

    void OpenVideo(const AVCodec* codec, AVPixelFormat pictureFormat) {
        videoCodec_ = avcodec_alloc_context3(codec);
        if (videoCodec_ == nullptr) Fail("cannot set up");
        AVCodecContext& c = *videoCodec_;
        c.width = format_.width;
        c.height = format_.height;
        // The inverse of the frame rate: 30000/1001 pictures a second give a tick of 1001/30000 s.
        c.time_base = {static_cast<int>(format_.fpsDenominator),
                       static_cast<int>(format_.fpsNumerator)};
        c.framerate = {static_cast<int>(format_.fpsNumerator),
                       static_cast<int>(format_.fpsDenominator)};
        c.sample_aspect_ratio = {1, 1};
        c.pix_fmt = pictureFormat;
        c.thread_count = 0;  // as many as the encoder likes
        if (pictureFormat == AV_PIX_FMT_YUV420P) {
            // These tags tell a player how to undo Yuv420Converter's BT.601 conversion. They must
            // match it, or the colours shift.
            c.color_range = AVCOL_RANGE_MPEG;
            c.colorspace = AVCOL_SPC_SMPTE170M;
            c.color_primaries = AVCOL_PRI_SMPTE170M;
            c.color_trc = AVCOL_TRC_SMPTE170M;
            // Averaging a 2 × 2 block places its chroma sample in the middle of the block.
            c.chroma_sample_location = AVCHROMA_LOC_CENTER;
            // The chroma planes have half the width and height, and the converter reads whole 2 ×
            // 2 blocks.
            if (format_.width % 2 != 0 || format_.height % 2 != 0) Fail("cannot set up");
            yuv_ = std::make_unique<Yuv420Converter>(rgb_);
        } else {
            c.color_range = AVCOL_RANGE_JPEG;
            c.colorspace = AVCOL_SPC_RGB;
        }
        Start(videoCodec_, codec, VideoOptions(codec, format_), videoStream_);
        picture_ = av_frame_alloc();
        picture_->format = pictureFormat;
        picture_->width = format_.width;
        picture_->height = format_.height;
        // An alignment of 0 lets libavutil choose, so rows may be padded.
        if (av_frame_get_buffer(picture_, 0) < 0) Fail("cannot set up");
    }

    void OpenAudio(const AVCodec* codec, bool lossless) {
        audioCodec_ = avcodec_alloc_context3(codec);
        if (audioCodec_ == nullptr) Fail("cannot set up");
        AVCodecContext& c = *audioCodec_;
        // The input is already S16, so that is preferred; FFmpeg's AAC encoder, for one, takes
        // planar float. The list cannot be null in the fallback, since Offers says yes to a null
        // one.
        c.sample_fmt = Offers(codec->sample_fmts, AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_NONE)
                           ? AV_SAMPLE_FMT_S16
                           : codec->sample_fmts[0];
        const int rate = static_cast<int>(format_.sampleRate);
        // Opus, for example, has no 44100 Hz mode: its encoder's first listed rate is taken and
        // the resampler bridges the difference.
        c.sample_rate =
            Offers(codec->supported_samplerates, rate, 0) ? rate : codec->supported_samplerates[0];
        av_channel_layout_default(&c.ch_layout, 1);
        c.time_base = {1, c.sample_rate};
        if (!lossless) c.bit_rate = 128000;
        AVDictionary* options = nullptr;
        // The default coder's search for each band's quantiser takes twice the
        // time of the fast one, a tenth of a whole MP4 capture's.
        if (std::string(codec->name) == "aac") av_dict_set(&options, "aac_coder", "fast", 0);
        Start(audioCodec_, codec, options, audioStream_);
        // Read after Start, because frame_size is set by opening the encoder. Encoders with a
        // fixed size need exactly that many samples in each frame but the last.
        frameSize_ = (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE) || c.frame_size == 0
                         ? 4096
                         : c.frame_size;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&resampler_, &c.ch_layout, c.sample_fmt, c.sample_rate, &mono,
                                AV_SAMPLE_FMT_S16, rate, 0, nullptr) < 0 ||
            swr_init(resampler_) < 0)
            Fail("cannot set up");
        // The FIFO starts with room for one frame and grows when more is written.
        fifo_ = av_audio_fifo_alloc(c.sample_fmt, 1, frameSize_);
        sound_ = av_frame_alloc();
        if (fifo_ == nullptr || sound_ == nullptr) Fail("cannot set up");
    }

    // bgr0 is the table's 0x00RRGGBB stored little-endian.
    template <typename Pixel, typename ColourOf>
    void FillRgb(const Pixel* pixels, ColourOf colour) {
        // PictureFormat allows two RGB layouts, so whatever is not bgr0 is rgb24, with three bytes
        // a pixel: 0x123456 is stored as 12 34 56.
        const bool packed = picture_->format == AV_PIX_FMT_BGR0;
        for (int y = 0; y < format_.height; ++y) {
            uint8_t* out = picture_->data[0] + static_cast<ptrdiff_t>(y) * picture_->linesize[0];
            const Pixel* row = pixels + static_cast<size_t>(y) * format_.width;
            if (packed) {
                auto* words = reinterpret_cast<uint32_t*>(out);
                for (int x = 0; x < format_.width; ++x) words[x] = colour(row[x]);
                continue;
            }
            for (int x = 0; x < format_.width; ++x, out += 3) {
                const uint32_t c = colour(row[x]);
                out[0] = static_cast<uint8_t>(c >> 16);
                out[1] = static_cast<uint8_t>(c >> 8);
                out[2] = static_cast<uint8_t>(c);
            }
        }
    }

    // Converts to the encoder's samples and keeps them until a frame is full.
    void Resample(const uint8_t** in, int count) {
        // The flush also has a count of 0, so it is the null `in` that tells it from an empty
        // block of sound.
        if (in != nullptr && count == 0) return;
        // An upper limit that includes samples still held in the resampler; swr_convert may return
        // fewer.
        const int most = swr_get_out_samples(resampler_, count);
        if (most < 0) Fail("cannot encode");
        // The buffer is replaced only by a larger one and otherwise reused from call to call.
        if (most > convertedCapacity_) {
            if (converted_ != nullptr) av_freep(&converted_[0]);
            av_freep(&converted_);
            if (av_samples_alloc_array_and_samples(&converted_, nullptr, 1, most,
                                                   audioCodec_->sample_fmt, 0) < 0)
                Fail("cannot encode");
            convertedCapacity_ = most;
        }
        if (most == 0) return;
        const int made = swr_convert(resampler_, converted_, most, in, count);
        if (made < 0 ||
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted_), made) < made)
            Fail("cannot encode");
    }

    void EncodeSound(bool last) {
        // With frames of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for
        // the next call; when `last` is set they go out as a short third frame.
        while (av_audio_fifo_size(fifo_) >= frameSize_ || (last && av_audio_fifo_size(fifo_) > 0)) {
            // Unreferencing also clears the format fields, so they are set again below. The new
            // buffer leaves the previous one intact for an encoder that still refers to it.
            av_frame_unref(sound_);
            sound_->nb_samples = std::min(frameSize_, av_audio_fifo_size(fifo_));
            sound_->format = audioCodec_->sample_fmt;
            sound_->sample_rate = audioCodec_->sample_rate;
            av_channel_layout_copy(&sound_->ch_layout, &audioCodec_->ch_layout);
            if (av_frame_get_buffer(sound_, 0) < 0 ||
                av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data),
                                   sound_->nb_samples) < sound_->nb_samples)
                Fail("cannot encode");
            // Counted in samples, as the time base is one over the sample rate: 0, 1024, 2048 and
            // so on.
            sound_->pts = soundSamples_;
            soundSamples_ += sound_->nb_samples;
            Encode(audioCodec_, audioStream_, sound_);
        }
    }

    // Takes out every packet that is ready after each frame, so the encoder has room for the next
    // one. A frame may yield no packet yet, or several. A null frame starts the final drain, which
    // ends with AVERROR_EOF.
    void Encode(AVCodecContext* codec, AVStream* stream, const AVFrame* frame) {
        if (avcodec_send_frame(codec, frame) < 0) Fail("cannot encode");
        for (;;) {
            const int received = avcodec_receive_packet(codec, packet_);
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) return;
            if (received < 0) Fail("cannot encode");
            // For example, picture 3 at 50 pictures a second becomes 60 in a stream that counts
            // milliseconds.
            av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
            packet_->stream_index = stream->index;
            // The muxer holds packets back to order the two streams by time. It takes over the
            // packet's data and leaves packet_ blank for the next round.
            if (av_interleaved_write_frame(muxer_, packet_) < 0) Fail("cannot write");
        }
    }

    std::string target_;
    CaptureFormat format_;
    RgbTable rgb_;
    // Members are destroyed after the destructor's body, so the output is closed by then.
    std::unique_ptr<TemporaryPath> temporary_;
    AVFormatContext* muxer_ = nullptr;
    AVCodecContext* videoCodec_ = nullptr;
    AVCodecContext* audioCodec_ = nullptr;
    // Both streams belong to muxer_ and are freed with it.
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    // Set exactly when the picture is yuv420p; WriteFrame chooses its conversion by it.
    std::unique_ptr<Yuv420Converter> yuv_;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    uint8_t** converted_ = nullptr;
    int convertedCapacity_ = 0;
    int frameSize_ = 0;
    int64_t pictures_ = 0;
    int64_t soundSamples_ = 0;
};

}  // namespace

// C linkage gives the plugin's entry point a plain symbol name to look up. The caller owns the
// returned writer; if Open throws, the unique_ptr destroys the half-opened one.
extern "C" CaptureWriter* QuarnOpenVideoWriter(const std::string& path, VideoContainer container,
                                               const std::string& codec,
                                               const CaptureFormat& format) {
    auto writer = std::make_unique<VideoWriter>(path, format);
    writer->Open(container, codec);
    return writer.release();
}
