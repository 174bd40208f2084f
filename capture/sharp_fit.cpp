#include "capture/sharp_fit.h"

#include <algorithm>
#include <array>

#include "capture/row_bands.h"
#include "capture/writer_thread.h"
#include "pixels/bt601.h"
#include "pixels/rgb_table.h"

SharpFitPlan PlanSharpFit(int width, int height, int frameWidth, int frameHeight) {
    SharpFitPlan plan{};
    plan.outputWidth = width;
    plan.outputHeight = height;
    // Heights in steps of 6 keep 4:3 pictures even in both directions.
    plan.height = std::min(height, width * frameHeight / frameWidth) / 6 * 6;
    plan.width = plan.height * frameWidth / frameHeight;
    plan.left = (width - plan.width) / 4 * 2;
    plan.top = (height - plan.height) / 4 * 2;
    plan.factor = (plan.height + frameHeight - 1) / frameHeight;
    return plan;
}

// In units where a frame pixel is factor x outputSize long, output pixel o
// covers [o * factor * frameSize, (o + 1) * factor * frameSize) and frame
// pixel i covers [i * factor * outputSize, (i + 1) * factor * outputSize):
// the overlaps are whole numbers and each output pixel's add up to
// factor x frameSize.
std::vector<AreaSpan> AreaSpans(int outputSize, int frameSize, int factor) {
    const int64_t outputLength = int64_t{factor} * frameSize;
    const int64_t frameLength = int64_t{factor} * outputSize;
    std::vector<AreaSpan> spans(static_cast<size_t>(outputSize));
    for (int o = 0; o < outputSize; ++o) {
        const int64_t begin = o * outputLength, end = begin + outputLength;
        AreaSpan& span = spans[static_cast<size_t>(o)];
        span.first = static_cast<int>(begin / frameLength);
        for (int64_t i = span.first; i * frameLength < end; ++i) {
            const int64_t overlap =
                std::min(end, (i + 1) * frameLength) - std::max(begin, i * frameLength);
            span.weights.push_back(static_cast<uint32_t>(overlap));
        }
    }
    return spans;
}

namespace {

// What a band keeps from row to row: the weighted frame rows, and the last
// picture row it fitted, which the next may be a copy of.
struct FitBand {
    std::vector<uint32_t> sums;  // R, G, B of every frame column
    std::vector<uint32_t> rows;  // two fitted rows, for the 4:2:0 planes
    const AreaSpan* lastSpan = nullptr;
    const uint32_t* lastRow = nullptr;
};

// A fitted picture in the form the writer takes, black around the picture.
struct FittedPicture {
    std::vector<uint32_t> rgb;       // FitOutput::rgb
    std::vector<uint8_t> y, cb, cr;  // FitOutput::yuv420
    uint64_t handedOn = 0;           // the writer thread's call that takes it
};

// The writer encodes on a thread of its own while the next frame is made and
// fitted (into the other of two pictures), so that the encoder's threads do
// not wait on the fit.
class SharpFit final : public CaptureWriter {
  public:
    SharpFit(std::unique_ptr<CaptureWriter> inner, const SharpFitPlan& plan, int frameWidth,
             int frameHeight, bool rgb555, FitOutput output)
        : inner_(std::move(inner)),
          plan_(plan),
          frameWidth_(frameWidth),
          rgb_(rgb555),
          output_(output),
          columns_(AreaSpans(plan.width, frameWidth, plan.factor)),
          rows_(AreaSpans(plan.height, frameHeight, plan.factor)),
          divisor_(uint64_t{static_cast<uint32_t>(plan.factor * frameWidth)} *
                   static_cast<uint32_t>(plan.factor * frameHeight)),
          reciprocal_(static_cast<uint64_t>(~uint64_t{0} / divisor_ + 1)),
          bands_(static_cast<size_t>(RowBands())) {
        for (FitBand& band : bands_) {
            band.sums.resize(static_cast<size_t>(frameWidth) * 3);
            if (output == FitOutput::yuv420) band.rows.resize(static_cast<size_t>(plan.width) * 2);
        }
        const size_t size = static_cast<size_t>(plan.outputWidth) * plan.outputHeight;
        for (FittedPicture& picture : pictures_) {
            if (output == FitOutput::rgb) {
                picture.rgb.assign(size, 0);
                continue;
            }
            picture.y.assign(size, Bt601Component(bt601Y, 0, 0, 0));
            picture.cb.assign(size / 4, Bt601Average4(bt601Cb, 0));
            picture.cr.assign(size / 4, Bt601Average4(bt601Cr, 0));
        }
    }

    void WriteFrame(const uint16_t* pixels) override {
        FittedPicture& picture = pictures_[next_];
        next_ ^= 1;
        thread_.Await(picture.handedOn);
        const int step = output_ == FitOutput::rgb ? 1 : 2;
        ForRowBands(static_cast<int>(bands_.size()), plan_.height, step,
                    [&](int band, int first, int end) {
                        FitBand& b = bands_[static_cast<size_t>(band)];
                        b.lastSpan = nullptr;
                        if (output_ == FitOutput::rgb)
                            FitRgbRows(pixels, b, first, end, picture);
                        else
                            FitYuvRows(pixels, b, first, end, picture);
                    });
        picture.handedOn = thread_.Post([&picture](CaptureWriter& writer) {
            if (!picture.rgb.empty()) return writer.WriteRgbFrame(picture.rgb.data());
            writer.WriteYuv420Frame({picture.y.data(), picture.cb.data(), picture.cr.data()});
        });
    }
    void WriteSound(std::span<const int16_t> samples) override {
        thread_.Post([copy = std::vector(samples.begin(), samples.end())](CaptureWriter& writer) {
            writer.WriteSound(copy);
        });
    }
    void Finish() override {
        thread_.Drain();
        inner_->Finish();
    }

  private:
    void FitRgbRows(const uint16_t* pixels, FitBand& band, int first, int end,
                    FittedPicture& picture) {
        for (int y = first; y < end; ++y)
            FitRow(pixels, band, y,
                   picture.rgb.data() + static_cast<size_t>(plan_.top + y) * plan_.outputWidth +
                       plan_.left);
    }

    // Each pair of rows fitted and turned into YCbCr at once, while it is
    // still in the cache, straight into the planes; the black around the
    // picture is there from the start.
    void FitYuvRows(const uint16_t* pixels, FitBand& band, int first, int end,
                    FittedPicture& picture) {
        uint32_t* top = band.rows.data();
        uint32_t* bottom = top + plan_.width;
        for (int y = first; y < end; y += 2) {
            FitRow(pixels, band, y, top);
            FitRow(pixels, band, y + 1, bottom);
            ToYuv420(top, bottom, plan_.top + y, picture);
        }
    }

    // Picture row y, frame rows first, then columns. A row that takes the
    // same frame rows with the same weights as the one before it is that row
    // again (four in nine at 1080p).
    void FitRow(const uint16_t* pixels, FitBand& band, int y, uint32_t* out) {
        const AreaSpan& row = rows_[static_cast<size_t>(y)];
        if (band.lastSpan != nullptr && row.first == band.lastSpan->first &&
            row.weights == band.lastSpan->weights) {
            std::copy_n(band.lastRow, plan_.width, out);
        } else {
            SumRows(pixels, row, band.sums);
            SumColumns(band.sums, out);
            band.lastSpan = &row;
        }
        band.lastRow = out;
    }

    void SumColumns(const std::vector<uint32_t>& sums, uint32_t* out) const {
        for (int x = 0; x < plan_.width; ++x) {
            const AreaSpan& column = columns_[static_cast<size_t>(x)];
            uint32_t r = 0, g = 0, b = 0;
            for (size_t c = 0; c < column.weights.size(); ++c) {
                const uint32_t* sum = &sums[static_cast<size_t>(column.first + c) * 3];
                r += column.weights[c] * sum[0];
                g += column.weights[c] * sum[1];
                b += column.weights[c] * sum[2];
            }
            out[x] = Rounded(r) << 16 | Rounded(g) << 8 | Rounded(b);
        }
    }

    // The frame rows of `row`, each channel of each column weighted and added.
    void SumRows(const uint16_t* pixels, const AreaSpan& row, std::vector<uint32_t>& sums) const {
        std::ranges::fill(sums, 0);
        for (size_t r = 0; r < row.weights.size(); ++r) {
            const uint16_t* line = pixels + static_cast<size_t>(row.first + r) * frameWidth_;
            const uint32_t weight = row.weights[r];
            for (int x = 0; x < frameWidth_; ++x) {
                const uint32_t rgb = rgb_[line[x]];
                uint32_t* sum = &sums[static_cast<size_t>(x) * 3];
                sum[0] += weight * (rgb >> 16);
                sum[1] += weight * (rgb >> 8 & 0xFF);
                sum[2] += weight * (rgb & 0xFF);
            }
        }
    }

    // Output rows y and y + 1 (y even) from two fitted rows: each pixel's
    // luma, and each 2x2 block's chroma from the sums of its pixels'
    // channels, which is the sum of their weighted sums (pixels/bt601.h).
    void ToYuv420(const uint32_t* top, const uint32_t* bottom, int y, FittedPicture& picture) {
        const size_t width = static_cast<size_t>(plan_.outputWidth);
        uint8_t* lumaTop = picture.y.data() + static_cast<size_t>(y) * width + plan_.left;
        uint8_t* lumaBottom = lumaTop + width;
        const size_t chroma = static_cast<size_t>(y / 2) * (width / 2) + plan_.left / 2;
        uint8_t* cb = picture.cb.data() + chroma;
        uint8_t* cr = picture.cr.data() + chroma;
        const auto r = [](uint32_t c) { return static_cast<int32_t>(c >> 16); };
        const auto g = [](uint32_t c) { return static_cast<int32_t>(c >> 8 & 0xFF); };
        const auto b = [](uint32_t c) { return static_cast<int32_t>(c & 0xFF); };
        const auto luma = [&](uint32_t c) { return Bt601Component(bt601Y, r(c), g(c), b(c)); };
        for (int x = 0; x < plan_.width; x += 2) {
            const uint32_t a = top[x], e = top[x + 1], c = bottom[x], d = bottom[x + 1];
            lumaTop[x] = luma(a);
            lumaTop[x + 1] = luma(e);
            lumaBottom[x] = luma(c);
            lumaBottom[x + 1] = luma(d);
            const int32_t red = r(a) + r(e) + r(c) + r(d);
            const int32_t green = g(a) + g(e) + g(c) + g(d);
            const int32_t blue = b(a) + b(e) + b(c) + b(d);
            cb[x / 2] = Bt601Average4(bt601Cb, Bt601Sum(bt601Cb, red, green, blue));
            cr[x / 2] = Bt601Average4(bt601Cr, Bt601Sum(bt601Cr, red, green, blue));
        }
    }

    // sum / divisor, rounded, as a product with 2^64 / divisor rounded up:
    // its error, below sum / 2^64 < 2^-31, never reaches the 1 / divisor
    // (above 2^-23) by which a quotient short of a whole number falls short.
    uint32_t Rounded(uint32_t sum) const {
        const uint64_t s = uint64_t{sum} + divisor_ / 2;
        return static_cast<uint32_t>((static_cast<unsigned __int128>(s) * reciprocal_) >> 64);
    }

    std::unique_ptr<CaptureWriter> inner_;
    SharpFitPlan plan_;
    int frameWidth_;
    RgbTable rgb_;
    FitOutput output_;
    std::vector<AreaSpan> columns_, rows_;
    uint64_t divisor_;
    uint64_t reciprocal_;
    std::vector<FitBand> bands_;
    std::array<FittedPicture, 2> pictures_;
    size_t next_ = 0;
    WriterThread thread_{*inner_};  // after what its calls use, so that it ends first
};

}  // namespace

std::unique_ptr<CaptureWriter> OpenSharpFit(std::unique_ptr<CaptureWriter> inner,
                                            const SharpFitPlan& plan, int frameWidth,
                                            int frameHeight, bool rgb555, FitOutput output) {
    return std::make_unique<SharpFit>(std::move(inner), plan, frameWidth, frameHeight, rgb555,
                                      output);
}
