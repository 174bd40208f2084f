/*
 * Turns option text into numbers and refuses whatever is not wholly a number in range. The Parse
 * functions do the work and throw through Refuse; the validators wrap them, and Validator turns
 * the exception into the message string CLI11 expects. A separate flag decides whether test
 * options appear in the help, and it must be set before the commands mark theirs.
 */
#include "tools/option_parsing.h"

#include <charconv>
#include <cmath>

namespace {

[[noreturn]] void Refuse(const std::string& option, const std::string& text,
                         const std::string& what) {
    throw CLI::ValidationError(option, "'" + text + "' is not " + what);
}

std::string Between(const std::string& low, const std::string& high) {
    return "a number from " + low + " to " + high;
}

std::string Real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A validator's check as CLI11 wants it: the message, empty when accepted.
template <typename Check>
CLI::Validator Validator(Check check, const std::string& description) {
    return CLI::Validator(
        [check](std::string& text) -> std::string {
            try {
                check(text);
            } catch (const CLI::ValidationError& e) {
                // CLI11 adds the option's name itself.
                const std::string message = e.what();
                // The exception's text is the name, ": " and the message. The search stops at the
                // first ": ", so one inside the quoted value survives.
                return message.substr(message.find(": ") + 2);
            }
            return {};
        },
        description);
}

}  // namespace

int64_t ParseInteger(const std::string& option, const std::string& text, int64_t min, int64_t max) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars skips no spaces and takes no plus sign; comparing stop with end catches trailing
    // text such as "12x". The test for '-' is there for "-0", whose value would pass a range
    // starting at 0.
    if (text.empty() || error != std::errc() || stop != end || value < min || value > max ||
        (min >= 0 && text[0] == '-'))
        Refuse(option, text, Between(std::to_string(min), std::to_string(max)));
    return value;
}

Fraction ParseDecimal(const std::string& option, const std::string& text, int64_t max) {
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    const std::string tenths = point == std::string::npos ? "" : text.substr(point + 1);
    // 18 digits keep every product of the callers inside 128 bits.
    const bool digits = !whole.empty() && whole.size() + tenths.size() <= 18 &&
                        (point == std::string::npos || !tenths.empty()) &&
                        (whole + tenths).find_first_not_of("0123456789") == std::string::npos;
    // Both sides of a point need digits, so ".5" and "5." are refused. At most 18 digits also keep
    // the numerator within int64_t.
    if (!digits) Refuse(option, text, "a decimal number such as 4.44");
    // "4.44" becomes 444 over 100: the digits are read as one integer, and each one after the
    // point multiplies the denominator by 10. The fraction is not reduced.
    Fraction f{0, 1};
    for (const char c : whole + tenths) f.numerator = f.numerator * 10 + (c - '0');
    for (size_t i = 0; i < tenths.size(); ++i) f.denominator *= 10;
    // Cross-multiplying compares exactly, without rounding: for a maximum of 60, "60.01" gives
    // 6001 > 60 * 100 and is refused, while "60.00" passes.
    if (static_cast<__int128>(f.numerator) > static_cast<__int128>(max) * f.denominator)
        Refuse(option, text, Between("0", std::to_string(max)));
    return f;
}

double ParseReal(const std::string& option, const std::string& text, double min, double max) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars accepts "nan" and "inf". NaN compares false with both bounds, so the range test
    // alone would let it through.
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(value) ||
        value < min || value > max)
        Refuse(option, text, Between(Real(min), Real(max)));
    return value;
}

uint32_t ParseHexadecimal(const std::string& option, const std::string& text) {
    uint32_t value = 0;
    const char* end = text.data() + text.size();
    // Base 16 takes no "0x" prefix: "0x10" stops at the x and is refused. A value too large for
    // uint32_t comes back as an error.
    const auto [stop, error] = std::from_chars(text.data(), end, value, 16);
    if (text.empty() || error != std::errc() || stop != end)
        Refuse(option, text, "a hexadecimal number of at most 8 digits");
    return value;
}

Fraction ParseFraction(const std::string& option, const std::string& text, int64_t maxNumerator,
                       int64_t maxDenominator) {
    const size_t slash = text.find('/');
    if (slash == std::string::npos) return {ParseInteger(option, text, 1, maxNumerator), 1};
    // Each part starts at 1, so the denominator cannot be zero. In "3/4/5" the second part is
    // "4/5", which ParseInteger refuses.
    return {ParseInteger(option, text.substr(0, slash), 1, maxNumerator),
            ParseInteger(option, text.substr(slash + 1), 1, maxDenominator)};
}

CLI::Validator IntegerIn(int64_t min, int64_t max) {
    return Validator(
        [=](std::string& text) { text = std::to_string(ParseInteger("", text, min, max)); },
        "INT in [" + std::to_string(min) + " - " + std::to_string(max) + "]");
}

CLI::Validator RealIn(double min, double max) {
    return Validator([=](const std::string& text) { ParseReal("", text, min, max); },
                     "NUMBER in [" + Real(min) + " - " + Real(max) + "]");
}

CLI::Validator RealInside(double min, double max) {
    return Validator(
        [=](const std::string& text) {
            const std::string range = "a number above " + Real(min) + " and below " + Real(max);
            double value = 0;
            try {
                // ParseReal accepts the bounds themselves, so they are refused separately below.
                // Its own message names a closed range and is replaced by one for the open range.
                value = ParseReal("", text, min, max);
            } catch (const CLI::ValidationError&) {
                Refuse("", text, range);
            }
            if (value == min || value == max) Refuse("", text, range);
        },
        "NUMBER in (" + Real(min) + " - " + Real(max) + ")");
}

namespace {

// Read when a command marks its options, so setting it later does not change those already marked.
bool testOptionsShown = false;

}  // namespace

void MarkTestOptions(CLI::App& command, std::initializer_list<const char*> names) {
    // CLI11 leaves an option with an empty group name out of the help but still parses it.
    // get_option throws for a name not yet added.
    for (const char* name : names)
        command.get_option(name)->group(testOptionsShown ? "Options for tests" : "");
    command.add_flag("--help-all")->description("this help with the options for tests too");
}

void ShowTestOptions() { testOptionsShown = true; }
