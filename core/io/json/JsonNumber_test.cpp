#include "core/io/json/JsonNumber.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// The plain search the fast formatting must match: the first precision whose
// printf text reads back through strtod.
std::string referenceNumber(double x) {
    if (!std::isfinite(x)) return "0";
    char text[128];
    double a = std::fabs(x);
    if (x == 0 || (a >= 1e-5 && a < 1e15)) {
        for (int p = 0; p <= 21; ++p) {
            std::snprintf(text, sizeof text, "%.*f", p, x);
            if (std::strtod(text, nullptr) == x) break;
        }
        if (std::strcmp(text, "-0") == 0) return "0";
    } else {
        for (int p = 1; p <= 17; ++p) {
            std::snprintf(text, sizeof text, "%.*g", p, x);
            if (std::strtod(text, nullptr) == x) break;
        }
    }
    return text;
}

std::string format(double x) {
    char text[kv::kJsonNumberMax + 8];
    std::memset(text, 'X', sizeof text);
    uint32_t length = kv::formatJsonNumber(x, text);
    EXPECT_LE(length, kv::kJsonNumberMax);
    return std::string(text, length);
}

double fromBits(uint64_t bits) {
    double x;
    std::memcpy(&x, &bits, 8);
    return x;
}

uint64_t bitsOf(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, 8);
    return bits;
}

// Values around every place where the printf forms change, plus powers of two
// (the values whose neighbours are not equally far) and short decimals.
std::vector<double> boundaryValues() {
    std::vector<double> values;
    auto around = [&](double x) {
        values.push_back(x);
        double up = x, down = x;
        for (int i = 0; i < 4; ++i) {
            up = std::nextafter(up, HUGE_VAL);
            down = std::nextafter(down, -HUGE_VAL);
            values.push_back(up);
            values.push_back(down);
        }
    };
    for (double x : {1e-5, 1e-4, 1e15, 1e16, 1e17, 0.5, 1.0, 9007199254740992.0, 1e15 - 0.5, 999999999999999.9,
                     DBL_MAX, DBL_MIN, DBL_TRUE_MIN, 1e-300, 1e300, 0.1, 0.3})
        around(x);
    for (int e = -1074; e <= 1023; ++e) around(std::ldexp(1.0, e));
    for (int e = -330; e <= 308; ++e) {
        values.push_back(std::pow(10.0, e));
        values.push_back(1.5 * std::pow(10.0, e));
        values.push_back(9.5 * std::pow(10.0, e));
    }
    for (int i = 1; i < 2000; ++i) values.push_back(i / 1000.0);
    size_t n = values.size();
    for (size_t i = 0; i < n; ++i) values.push_back(-values[i]);
    return values;
}

TEST(JsonNumber, HouseExamples) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.5, "0.5"},           {3, "3"},
        {0.1, "0.1"},           {1.0 / 3, "0.3333333333333333"},
        {-0.0, "0"},            {0.0, "0"},
        {1e20, "1e+20"},        {0.000001, "1e-06"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e15, "1e+15"},        {123456.5, "123456.5"},
        {NAN, "0"},             {INFINITY, "0"},
        {-INFINITY, "0"},       {-42, "-42"},
        {1e-5, "0.00001"},      {1.2345678901234568e17, "1.2345678901234568e+17"},
        {1234567890123456.8, "1234567890123456.8"},
        {DBL_TRUE_MIN, "5e-324"},
        {DBL_MAX, "1.7976931348623157e+308"},
        {-2.5e-7, "-2.5e-07"},  {999999999999999.9, "999999999999999.9"},
    };
    for (const auto& c : cases) EXPECT_EQ(format(c.value), c.text) << c.text;
}

TEST(JsonNumber, MatchesThePrintfSearchOnBoundaries) {
    for (double x : boundaryValues()) ASSERT_EQ(format(x), referenceNumber(x)) << std::hexfloat << x;
}

TEST(JsonNumber, MatchesThePrintfSearchOnRandomValues) {
    std::mt19937_64 random(1234);
    std::uniform_real_distribution<double> logScale(-9, 19);
    for (int i = 0; i < 300000; ++i) {
        double x;
        switch (i % 4) {
            case 0: x = fromBits(random()); break;                          // any bit pattern
            case 1: x = std::pow(10.0, logScale(random)); break;           // both branches
            case 2: x = std::round(std::pow(10.0, logScale(random)) * 1000) / 1000; break;  // short decimals
            default: x = fromBits(random() & 0x800FFFFFFFFFFFFFull); break;  // subnormals
        }
        if (!std::isfinite(x)) continue;
        ASSERT_EQ(format(x), referenceNumber(x)) << std::hexfloat << x;
    }
}

// The search stops at 20 decimals in its first form, which loses the last
// digit of some values just above 1e-5; one more place keeps them.
TEST(JsonNumber, SmallFixedValuesKeepEveryDigit) {
    double x = 1.2345678901234568e-05;
    std::string text = format(x);
    EXPECT_EQ(text, "0.000012345678901234568");
    EXPECT_EQ(bitsOf(std::strtod(text.c_str(), nullptr)), bitsOf(x));
}

TEST(JsonNumber, EveryDoubleReadsBackBitForBit) {
    std::mt19937_64 random(99);
    std::vector<double> values = boundaryValues();
    for (int i = 0; i < 200000; ++i) values.push_back(fromBits(random()));
    for (double x : values) {
        if (!std::isfinite(x)) continue;
        std::string text = format(x);
        double back = std::strtod(text.c_str(), nullptr);
        // Negative zero is written as 0 by design.
        uint64_t expected = x == 0 ? 0 : bitsOf(x);
        ASSERT_EQ(bitsOf(back), expected) << text;
    }
}

TEST(JsonNumber, IntegersAsPrintf) {
    std::mt19937_64 random(7);
    std::vector<int64_t> values = {0, 1, -1, 9, 10, 99, 100, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    for (int i = 0; i < 100000; ++i) values.push_back(int64_t(random()) >> (i % 64));
    for (int64_t v : values) {
        char expected[32];
        std::snprintf(expected, sizeof expected, "%" PRId64, v);
        char text[24];
        uint32_t length = kv::formatJsonInteger(v, text);
        ASSERT_EQ(std::string(text, length), expected);
    }
}

}  // namespace
