/*
 * Writes captured 16-bit frames as one raw file, one Y4M file or a numbered series of PNG files,
 * all behind CaptureWriter. A caller opens a writer, passes frames to WriteFrame in order and ends
 * with Finish; without Finish the raw and Y4M files are not committed, and the PNG files already
 * made are removed by the destructor. Y4M frames are converted on the caller's thread and written
 * by a second one, which hands a failure back at a later call. The enlarger wraps another writer
 * and passes it bigger frames.
 */
#include "capture/frame_writers.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "io/atomic_file.h"
#include "encode/png_writer.h"
#include "io/error.h"
#include "pixels/bt601.h"

namespace {

#ifdef __SSE2__
struct Rgb8 {
    __m128i r, g, b;  // eight pixels' fields widened to 8 bits, one a 16-bit lane
};

// Splits eight pixels of one layout into their widened fields. Widening a
// field of 5 bits is floor(f * 8.25) and of 6 bits floor(f * 4.0625): each
// is the high half of the field, in place, times a constant.
class ChannelLanes {
  public:
    // Each scale makes up for where its field sits. Red of 565 is f * 2048 in place, and f * 2048
    // * 264 / 65536 = f * 8.25, so 31 gives 255; red of 555 sits one bit lower and takes twice the
    // scale, 528.
    explicit ChannelLanes(bool rgb555)
        : redMask_(_mm_set1_epi16(static_cast<int16_t>(rgb555 ? 0x7C00 : 0xF800))),
          redScale_(_mm_set1_epi16(rgb555 ? 528 : 264)),
          greenMask_(_mm_set1_epi16(rgb555 ? 0x03E0 : 0x07E0)),
          greenScale_(_mm_set1_epi16(rgb555 ? 16896 : 8320)) {}

    Rgb8 Split(__m128i pixels) const {
        // The high multiply must be the unsigned one, since red in place can reach 0xF800,
        // negative as a signed lane. Blue is the low five bits in both layouts, so shifting left
        // by 11 drops the other fields and needs no mask.
        return Rgb8{_mm_mulhi_epu16(_mm_and_si128(pixels, redMask_), redScale_),
                    _mm_mulhi_epu16(_mm_and_si128(pixels, greenMask_), greenScale_),
                    _mm_mulhi_epu16(_mm_slli_epi16(pixels, 11), _mm_set1_epi16(264))};
    }

  private:
    __m128i redMask_, redScale_, greenMask_, greenScale_;
};

// Bt601Component in 16-bit lanes. With the offset added before the shift
// the sum is never negative and stays below 65536, so it is shifted as
// unsigned.
__m128i Weighted(const Rgb8& c, Bt601Weights w) {
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(c.r, _mm_set1_epi16(w.red)),
                                      _mm_mullo_epi16(c.g, _mm_set1_epi16(w.green)));
    // The 128 rounds the later division by 256 to nearest. An offset of 128 would make this
    // constant 32896, which the cast turns negative while keeping the same 16 bits, all that the
    // wrapping addition uses.
    const __m128i all = _mm_add_epi16(_mm_mullo_epi16(c.b, _mm_set1_epi16(w.blue)),
                                      _mm_set1_epi16(static_cast<int16_t>(128 + w.offset * 256)));
    return _mm_srli_epi16(_mm_add_epi16(sum, all), 8);
}

// Packs sixteen lanes into sixteen bytes, those of `first` in front. Lanes shifted right by 8 are
// at most 255, so the saturation never changes a value. `out` needs no alignment.
void Store(uint8_t* out, __m128i first, __m128i second) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(first, second));
}
#endif

size_t PixelCount(const CaptureFormat& format) {
    return static_cast<size_t>(format.width) * static_cast<size_t>(format.height);
}

// Frames follow one another with no header or mark, so a reader has to know the size and pixel
// layout beforehand.
class RawWriter final : public CaptureWriter {
  public:
    RawWriter(const std::string& path, const CaptureFormat& format)
        : file_(path), pixels_(PixelCount(format)) {}

    void WriteFrame(const uint16_t* pixels) override {
        static_assert(std::endian::native == std::endian::little, "pixels are written as stored");
        file_.Write(pixels, pixels_ * 2);
    }
    void Finish() override { file_.Commit(); }

  private:
    AtomicFile file_;
    size_t pixels_;
};

// Frames of a fixed size written to an AtomicFile by a thread of its own, so
// that the system's copying of one into the file overlaps making the next.
// Two buffers: the caller fills one while the other is written. A failed
// write is thrown at the next Send or at Drain; what follows it is dropped.
class FrameFileThread {
  public:
    FrameFileThread(AtomicFile& file, size_t frameBytes)
        : file_(file),
          buffers_{std::vector<uint8_t>(frameBytes), std::vector<uint8_t>(frameBytes)} {
        // Started in the body, once every member is initialised, because the thread uses them at
        // once. `file` must outlive this object.
        thread_ = std::thread([this] { WriteQueued(); });
    }
    // Destroying a joinable std::thread would end the process, so it is joined here too. Queued
    // buffers are still written first, but a failure is not reported.
    ~FrameFileThread() { Stop(); }

    // The buffer to fill next, once the thread is done with it.
    std::vector<uint8_t>& Free() {
        std::unique_lock lock(mutex_);
        // Blocks only while both buffers wait to be written. The reference can be used after the
        // lock is released, because the thread leaves a buffer alone until Send queues it.
        changed_.wait(lock, [&] { return !queued_[next_]; });
        return buffers_[next_];
    }

    // Queues the buffer Free gave.
    void Send() {
        std::lock_guard lock(mutex_);
        // The failure stays set, so each later Send throws as well, and the frame just filled is
        // not queued.
        if (failure_) std::rethrow_exception(failure_);
        queued_[next_] = true;
        // Alternates 0, 1, 0 in step with `turn` in WriteQueued, which keeps the frames in order.
        next_ ^= 1;
        changed_.notify_all();
    }

    // Returns once everything queued is written.
    void Drain() {
        // Once the thread is joined, failure_ can be read without the lock. Nothing may be sent
        // after this, as no thread is left to write it.
        Stop();
        if (failure_) std::rethrow_exception(failure_);
    }

  private:
    void Stop() {
        {
            // Set under the lock, so the thread cannot miss the notification between testing its
            // condition and going to sleep.
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        // Not joinable any more when the destructor runs after Drain.
        if (thread_.joinable()) thread_.join();
    }

    void WriteQueued() {
        std::unique_lock lock(mutex_);
        for (int turn = 0;; turn ^= 1) {
            changed_.wait(lock, [&] { return queued_[turn] || stopping_; });
            // Stopping alone does not end the loop: a queued buffer is written first. Buffers are
            // queued in turn, so if this one is empty the other is too.
            if (!queued_[turn]) return;
            // Unlocked while writing, so that the caller can fill and queue the other buffer.
            // queued_ stays true meanwhile, which keeps Free from giving this one out.
            lock.unlock();
            Write(buffers_[turn]);
            lock.lock();
            queued_[turn] = false;
            changed_.notify_all();
        }
    }

    void Write(const std::vector<uint8_t>& buffer) {
        // After a failure buffers are skipped, yet WriteQueued still marks them free, so Free does
        // not wait for ever.
        if (failed_) return;
        try {
            file_.Write(buffer.data(), buffer.size());
        } catch (...) {
            // An exception leaving the thread's function would end the process, so it is kept for
            // the caller. WriteQueued has released the lock by now, so taking it here cannot
            // deadlock.
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
            failed_ = true;
        }
    }

    AtomicFile& file_;
    std::array<std::vector<uint8_t>, 2> buffers_;
    std::mutex mutex_;  // guards queued_, next_, stopping_ and failure_
    std::condition_variable changed_;
    std::array<bool, 2> queued_{};
    int next_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    bool failed_ = false;  // the thread's own copy of failure_ != nullptr
    std::thread thread_;
};

class Y4mWriter final : public CaptureWriter {
  public:
    Y4mWriter(const std::string& path, const CaptureFormat& format)
        : file_(path), rgb555_(format.rgb555), pixels_(PixelCount(format)) {
        const std::string header =
            "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height) +
            " F" + std::to_string(format.fpsNumerator) + ":" +
            std::to_string(format.fpsDenominator) + " Ip A1:1 C444 XCOLORRANGE=LIMITED\n";
        file_.Write(header.data(), header.size());
        // From here on only the thread writes to file_. For 640 x 480 a buffer holds 6 + 3 *
        // 307200 = 921606 bytes.
        frames_.emplace(file_, frameMark.size() + 3 * pixels_);
    }

    // The mark and the planes go out together, in one write.
    void WriteFrame(const uint16_t* pixels) override {
        std::vector<uint8_t>& frame = frames_->Free();
        std::ranges::copy(frameMark, frame.begin());
        uint8_t* y = frame.data() + frameMark.size();
        ToYuvPlanes(pixels, pixels_, rgb555_, YuvPlanes{y, y + pixels_, y + 2 * pixels_});
        frames_->Send();
    }
    void Finish() override {
        // Drain throws if a write failed, so an incomplete file never reaches Commit.
        frames_->Drain();
        file_.Commit();
    }

  private:
    static constexpr std::string_view frameMark = "FRAME\n";

    AtomicFile file_;
    bool rgb555_;
    size_t pixels_;
    // Declared after file_ and so destroyed before it: the thread is joined while the file still
    // exists.
    std::optional<FrameFileThread> frames_;  // started once the header is written
};

struct FrameFile {
    std::FILE* file;
    bool failed = false;
};

// The callback returns nothing, so a short write is noted in `failed` for WriteFrame to check;
// later data is then ignored.
void WriteToFrameFile(void* sink, const uint8_t* data, size_t size) {
    auto* out = static_cast<FrameFile*>(sink);
    if (!out->failed && std::fwrite(data, 1, size, out->file) != size) out->failed = true;
}

class PngWriter final : public CaptureWriter {
  public:
    PngWriter(const std::string& path, const CaptureFormat& format)
        : path_(path), format_(format), rgbTable_(format.rgb555), rgb_(3 * PixelCount(format)) {
        // The row pointers are made once and stay valid because rgb_ is never resized.
        for (int y = 0; y < format.height; ++y)
            rows_.push_back(rgb_.data() + static_cast<size_t>(y) * format.width * 3);
    }
    // A sequence that was not finished goes whole: no frames are left of it.
    ~PngWriter() override {
        if (finished_) return;
        for (const std::string& name : written_) std::remove(name.c_str());
    }
    // A copy's rows_ would point into the other object's rgb_, and both destructors would remove
    // the same files.
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    void WriteFrame(const uint16_t* pixels) override {
        for (size_t i = 0, n = PixelCount(format_); i < n; ++i) {
            const uint32_t c = rgbTable_[pixels[i]];
            rgb_[3 * i] = static_cast<uint8_t>(c >> 16);
            rgb_[3 * i + 1] = static_cast<uint8_t>(c >> 8);
            rgb_[3 * i + 2] = static_cast<uint8_t>(c);
        }
        // Counted up first, so the first frame is number 1.
        const std::string target = PngFrameName(path_, ++frames_);
        TemporaryPath temporary(target);
        std::FILE* file = std::fopen(temporary.Path().c_str(), "wb");
        if (file == nullptr) temporary.Fail("cannot create", errno);
        FrameFile out{file};
        const bool encoded = EncodePng(format_.width, format_.height, PngChannels::rgb,
                                       rows_.data(), 1, WriteToFrameFile, &out) == pngEncoded;
        // fclose comes first so that the file is closed whatever else failed; buffered data may
        // also fail only at that point.
        if (std::fclose(file) != 0 || !encoded || out.failed)
            throw QuarnError("cannot write " + target);
        // Listed before the commit, so that no committed frame can be missing from what the
        // destructor removes.
        written_.push_back(target);
        temporary.Commit();
    }
    void Finish() override { finished_ = true; }

  private:
    std::string path_;
    CaptureFormat format_;
    RgbTable rgbTable_;
    std::vector<uint8_t> rgb_;
    std::vector<const uint8_t*> rows_;
    uint64_t frames_ = 0;
    std::vector<std::string> written_;
    bool finished_ = false;
};

class Enlarger final : public CaptureWriter {
  public:
    // `inner` must have been opened for the enlarged size, width * factor by height * factor.
    Enlarger(std::unique_ptr<CaptureWriter> inner, int width, int height, int factor)
        : inner_(std::move(inner)),
          width_(width),
          height_(height),
          factor_(factor),
          large_(static_cast<size_t>(width) * factor * height * factor) {}

    void WriteFrame(const uint16_t* pixels) override {
        const size_t largeWidth = static_cast<size_t>(width_) * factor_;
        uint16_t* out = large_.data();
        for (int y = 0; y < height_; ++y) {
            const uint16_t* row = pixels + static_cast<size_t>(y) * width_;
            uint16_t* first = out;
            // With factor 2 a row a b becomes a a b b, and the loop below then repeats that whole
            // row once. Factor 1 repeats nothing.
            for (int x = 0; x < width_; ++x) out = std::fill_n(out, factor_, row[x]);
            for (int copy = 1; copy < factor_; ++copy) out = std::copy_n(first, largeWidth, out);
        }
        inner_->WriteFrame(large_.data());
    }
    void WriteSound(std::span<const int16_t> samples) override { inner_->WriteSound(samples); }
    void Finish() override { inner_->Finish(); }

  private:
    std::unique_ptr<CaptureWriter> inner_;
    int width_, height_, factor_;
    std::vector<uint16_t> large_;
};

}  // namespace

void scalar::ToYuvPlanes(const uint16_t* pixels, size_t count, bool rgb555, YuvPlanes planes) {
    for (size_t i = 0; i < count; ++i) {
        const uint32_t rgb = PixelRgb(pixels[i], rgb555);
        const int r = static_cast<int>(rgb >> 16), g = static_cast<int>(rgb >> 8 & 0xFF),
                  b = static_cast<int>(rgb & 0xFF);
        planes.y[i] = Bt601Component(bt601Y, r, g, b);
        planes.u[i] = Bt601Component(bt601Cb, r, g, b);
        planes.v[i] = Bt601Component(bt601Cr, r, g, b);
    }
}

#ifdef __SSE2__
// In 16-bit lanes: a product may wrap, but every sum with its offset lies
// in 0..65535, so the lanes give the integer form's results exactly.
void ToYuvPlanes(const uint16_t* pixels, size_t count, bool rgb555, YuvPlanes planes) {
    // Sixteen pixels fill one 16-byte store in each plane. A count of 100 gives 96 here and leaves
    // 4 to the scalar form, which yields the same values.
    const size_t whole = count - count % 16;
    const ChannelLanes lanes(rgb555);
    for (size_t i = 0; i < whole; i += 16) {
        const Rgb8 first =
            lanes.Split(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i)));
        const Rgb8 second =
            lanes.Split(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + i + 8)));
        Store(planes.y + i, Weighted(first, bt601Y), Weighted(second, bt601Y));
        Store(planes.u + i, Weighted(first, bt601Cb), Weighted(second, bt601Cb));
        Store(planes.v + i, Weighted(first, bt601Cr), Weighted(second, bt601Cr));
    }
    scalar::ToYuvPlanes(pixels + whole, count - whole, rgb555,
                        YuvPlanes{planes.y + whole, planes.u + whole, planes.v + whole});
}
#else
void ToYuvPlanes(const uint16_t* pixels, size_t count, bool rgb555, YuvPlanes planes) {
    scalar::ToYuvPlanes(pixels, count, rgb555, planes);
}
#endif

std::unique_ptr<CaptureWriter> OpenRawWriter(const std::string& path, const CaptureFormat& format) {
    return std::make_unique<RawWriter>(path, format);
}

std::unique_ptr<CaptureWriter> OpenY4mWriter(const std::string& path, const CaptureFormat& format) {
    return std::make_unique<Y4mWriter>(path, format);
}

std::unique_ptr<CaptureWriter> OpenPngWriter(const std::string& path, const CaptureFormat& format) {
    return std::make_unique<PngWriter>(path, format);
}

// Frame 12 of "out.png" or of "out" is "out-000012.png". The ending matches in either case, and a
// path of just ".png" is kept whole as the stem.
std::string PngFrameName(const std::string& path, uint64_t frame) {
    const bool png = path.size() > 4 &&
                     std::ranges::equal(path.substr(path.size() - 4), std::string_view(".png"),
                                        [](char a, char b) {
                                            // std::tolower is undefined for negative values other
                                            // than EOF, which a plain char may hold.
                                            return std::tolower(static_cast<unsigned char>(a)) == b;
                                        });
    char number[32];
    // Six digits is a minimum: frame 1000000 gets seven. The longest 64-bit number takes 26 bytes
    // with the terminator, within the 32.
    std::snprintf(number, sizeof number, "-%06llu.png", static_cast<unsigned long long>(frame));
    return (png ? path.substr(0, path.size() - 4) : path) + number;
}

std::unique_ptr<CaptureWriter> OpenEnlarger(std::unique_ptr<CaptureWriter> inner, int width,
                                            int height, int factor) {
    return std::make_unique<Enlarger>(std::move(inner), width, height, factor);
}
