#include "capture/sharp_fit.h"

#include <algorithm>

#include "capture/row_bands.h"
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

class SharpFit final : public CaptureWriter {
  public:
    SharpFit(std::unique_ptr<CaptureWriter> inner, const SharpFitPlan& plan, int frameWidth,
             int frameHeight, bool rgb555)
        : inner_(std::move(inner)),
          plan_(plan),
          frameWidth_(frameWidth),
          rgb_(rgb555),
          columns_(AreaSpans(plan.width, frameWidth, plan.factor)),
          rows_(AreaSpans(plan.height, frameHeight, plan.factor)),
          divisor_(uint64_t{static_cast<uint32_t>(plan.factor * frameWidth)} *
                   static_cast<uint32_t>(plan.factor * frameHeight)),
          reciprocal_(static_cast<uint64_t>(~uint64_t{0} / divisor_ + 1)),
          output_(static_cast<size_t>(plan.outputWidth) * plan.outputHeight, 0),
          sums_(static_cast<size_t>(RowBands()),
                std::vector<uint32_t>(static_cast<size_t>(frameWidth) * 3)) {}

    void WriteFrame(const uint16_t* pixels) override {
        ForRowBands(static_cast<int>(sums_.size()), plan_.height, 1,
                    [&](int band, int first, int end) { FitRows(pixels, band, first, end); });
        inner_->WriteRgbFrame(output_.data());
    }
    void WriteSound(std::span<const int16_t> samples) override { inner_->WriteSound(samples); }
    void Finish() override { inner_->Finish(); }

  private:
    // Picture rows first to end: frame rows first, then columns. A picture
    // row that takes the same frame rows with the same weights as the one
    // before it is that row again (four in nine at 1080p).
    void FitRows(const uint16_t* pixels, int band, int first, int end) {
        std::vector<uint32_t>& sums = sums_[static_cast<size_t>(band)];
        const AreaSpan* previous = nullptr;
        for (int y = first; y < end; ++y) {
            const AreaSpan& row = rows_[static_cast<size_t>(y)];
            uint32_t* out = output_.data() +
                            static_cast<size_t>(plan_.top + y) * plan_.outputWidth + plan_.left;
            if (previous != nullptr && row.first == previous->first &&
                row.weights == previous->weights) {
                std::copy_n(out - plan_.outputWidth, plan_.width, out);
                continue;
            }
            previous = &row;
            SumRows(pixels, row, sums);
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
    std::vector<AreaSpan> columns_, rows_;
    uint64_t divisor_;
    uint64_t reciprocal_;
    std::vector<uint32_t> output_;  // black around the picture
    // Each band's R, G, B of every frame column, its rows weighted.
    std::vector<std::vector<uint32_t>> sums_;
};

}  // namespace

std::unique_ptr<CaptureWriter> OpenSharpFit(std::unique_ptr<CaptureWriter> inner,
                                            const SharpFitPlan& plan, int frameWidth,
                                            int frameHeight, bool rgb555) {
    return std::make_unique<SharpFit>(std::move(inner), plan, frameWidth, frameHeight, rgb555);
}
