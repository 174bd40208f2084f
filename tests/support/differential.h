// A kernel's fast form (SSE2 where the build has it) against its plain one
// in `namespace scalar`, on the same inputs: what both leave must be equal.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <cstdint>
#include <random>
#include <type_traits>

// `trials` inputs from make(random, trial), random being one std::mt19937
// seeded with `seed` for the whole run. Each form gets a copy of the input,
// which it may change in place (form(Input&)); what each returns, if
// anything, and what each leaves of its copy, where the input can be
// compared, must be equal. Stops at the first trial where they differ,
// naming it.
template <typename Make, typename Fast, typename Plain>
void ExpectSameAsScalar(uint32_t seed, int trials, Make make, Fast fast, Plain plain) {
    std::mt19937 random(seed);
    for (int trial = 0; trial < trials; ++trial) {
        SCOPED_TRACE(testing::Message() << "trial " << trial);
        const auto input = make(random, trial);
        auto fastInput = input;
        auto plainInput = input;
        if constexpr (std::is_void_v<decltype(fast(fastInput))>) {
            fast(fastInput);
            plain(plainInput);
        } else {
            const auto fastResult = fast(fastInput);
            const auto plainResult = plain(plainInput);
            ASSERT_EQ(fastResult, plainResult);
        }
        if constexpr (std::equality_comparable<decltype(input)>) {
            ASSERT_EQ(fastInput, plainInput) << "what the forms left of the input";
        }
    }
}
