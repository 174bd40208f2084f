// The strict option values on any text, against a reading of their own:
// a whole number is an optional minus and digits, a real number adds one
// point and an exponent, a hexadecimal number is hex digits, a fraction is
// one of each on either side of the first slash; each is taken exactly
// when it is in range, with the value the text spells, and refused with
// CLI::ValidationError naming the option otherwise. The validators CLI11
// runs agree with the parsers. The first byte picks the parser and the
// bounds, the rest is the text.
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "tools/option_parsing.h"

namespace {

constexpr int64_t bounds[] = {
    std::numeric_limits<int64_t>::min(), -1, 0, 1, 60, 65535, std::numeric_limits<int32_t>::max(),
    std::numeric_limits<int64_t>::max()};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int HexValue(char c) { return IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }

// The value of an optional minus and one or more digits, or nothing (also
// when it does not fit in 64 bits).
std::optional<int64_t> WholeNumber(const std::string& text) {
    const bool negative = !text.empty() && text[0] == '-';
    const std::string digits = text.substr(negative ? 1 : 0);
    if (digits.empty()) return std::nullopt;
    __int128 value = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) return std::nullopt;
        value = value * 10 + (c - '0');
        if (value > (__int128{1} << 63)) return std::nullopt;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int64_t>::max()) return std::nullopt;
    return static_cast<int64_t>(value);
}

// Whether the text is -?(D+.?D*|.D+)([eE][+-]?D+)?, D a digit.
bool RealForm(const std::string& text) {
    size_t i = text.starts_with('-') ? 1 : 0;
    const size_t start = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    size_t digits = i - start;
    if (i < text.size() && text[i] == '.') {
        const size_t after = ++i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        digits += i - after;
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t exponent = i;
        while (i < text.size() && IsDigit(text[i])) ++i;
        if (i == exponent) return false;
    }
    return i == text.size();
}

template <typename Parse>
auto Taken(Parse parse) -> std::optional<decltype(parse())> {
    try {
        return parse();
    } catch (const CLI::ValidationError& e) {
        if (std::string(e.what()).find("--x") == std::string::npos) std::abort();
        return std::nullopt;
    }
}

void Check(bool holds) {
    if (!holds) std::abort();
}

void IntegerText(const std::string& text, int64_t min, int64_t max) {
    const auto value = Taken([&] { return ParseInteger("--x", text, min, max); });
    const auto expected = WholeNumber(text);
    Check(value.has_value() == (expected && *expected >= min && *expected <= max));
    if (value) Check(*value == *expected);
    std::string copy = text;
    Check(IntegerIn(min, max)(copy).empty() == value.has_value());
}

// A text whose value is too small for a double (strtod's ERANGE with a
// result near zero) may go either way; taken, it is in range.
void RealText(const std::string& text, double min, double max) {
    const auto value = Taken([&] { return ParseReal("--x", text, min, max); });
    errno = 0;
    const double expected = std::strtod(text.c_str(), nullptr);
    const bool underflow = errno == ERANGE && std::fabs(expected) <= 1;
    const bool form = RealForm(text) && text.find('\0') == std::string::npos;
    if (value) Check(form && std::isfinite(*value) && *value >= min && *value <= max);
    if (!underflow) {
        Check(value.has_value() ==
              (form && std::isfinite(expected) && expected >= min && expected <= max));
        if (value) Check(*value == expected);
    }
    std::string copy = text;
    Check(RealIn(min, max)(copy).empty() == value.has_value());
}

void HexadecimalText(const std::string& text) {
    const auto value = Taken([&] { return ParseHexadecimal("--x", text); });
    uint64_t expected = 0;
    bool form = !text.empty();
    for (const char c : text) {
        form = form && IsHexDigit(c) && expected <= std::numeric_limits<uint32_t>::max();
        if (form) expected = expected * 16 + static_cast<uint64_t>(HexValue(c));
    }
    form = form && expected <= std::numeric_limits<uint32_t>::max();
    Check(value.has_value() == form);
    if (value) Check(*value == expected);
}

void FractionText(const std::string& text, int64_t maxNumerator, int64_t maxDenominator) {
    const auto value =
        Taken([&] { return ParseFraction("--x", text, maxNumerator, maxDenominator); });
    const size_t slash = text.find('/');
    const auto numerator = WholeNumber(text.substr(0, slash));
    const auto denominator = slash == std::string::npos ? std::optional<int64_t>(1)
                                                        : WholeNumber(text.substr(slash + 1));
    const bool inRange = numerator && denominator && *numerator >= 1 &&
                         *numerator <= maxNumerator && *denominator >= 1 &&
                         *denominator <= maxDenominator;
    Check(value.has_value() == inRange);
    if (value) Check(value->numerator == *numerator && value->denominator == *denominator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const int64_t low = bounds[data[0] & 7], high = bounds[(data[0] >> 3) & 7];
    switch (data[0] >> 6) {
    case 0:
        IntegerText(text, low, high);
        break;
    case 1:
        RealText(text, static_cast<double>(low), static_cast<double>(high));
        break;
    case 2:
        HexadecimalText(text);
        break;
    default:
        FractionText(text, high, low < 1 ? 1 : low);
        break;
    }
    return 0;
}
