// Strict option values, for every subcommand: the whole text must be the
// number (no sign on an unsigned range, no spaces, nothing after it), inside
// the given range; NaN and infinities never; each part of a fraction inside
// its own range. A refusal is a usage error naming the option
// (CLI::ValidationError, so quarn-tool exits 2).
//
// Two forms of each check: Parse* for text a command reads itself (an
// option's parts), and the validators for CLI11's ->check(), which refuse
// the text before CLI11 converts it.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>

struct Fraction {
    int64_t numerator;
    int64_t denominator;
};

int64_t ParseInteger(const std::string& option, const std::string& text, int64_t min, int64_t max);
// Decimal or exponent notation, finite.
double ParseReal(const std::string& option, const std::string& text, double min, double max);
// Digits 0-9, a-f or A-F only.
uint32_t ParseHexadecimal(const std::string& option, const std::string& text);
// "N" (denominator 1) or "N/D".
Fraction ParseFraction(const std::string& option, const std::string& text, int64_t maxNumerator,
                       int64_t maxDenominator);

// A length in decimal notation ("4.44", "107.52", "60") as the exact
// fraction it writes (444/100), at least 0 and at most `max`.
Fraction ParseDecimal(const std::string& option, const std::string& text, int64_t max);

// Also rewrites the text to plain decimal digits, so that CLI11's own
// conversion (which takes "010" for octal) sees only those: use it with
// ->transform() on an integer option.
CLI::Validator IntegerIn(int64_t min, int64_t max);
CLI::Validator RealIn(double min, double max);
// Above min and below max.
CLI::Validator RealInside(double min, double max);

// Options for tests and experiments, kept out of a command's --help so that
// it lists what a user wants; --help-all lists them too, in a group of their
// own. Call once the named options have been added.
void MarkTestOptions(CLI::App& command, std::initializer_list<const char*> names);
// From now on, the marked options are listed (main calls it for --help-all).
void ShowTestOptions();
