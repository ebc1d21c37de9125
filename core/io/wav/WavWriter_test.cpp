#include "core/io/wav/WavWriter.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "core/base/File.h"
#include "core/io/json/Json.h"

namespace kv {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

uint32_t u32At(const WavWriter& w, uint32_t at) {
    const uint8_t* p = w.bytes.data + at;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t u16At(const WavWriter& w, uint32_t at) { return uint32_t(w.bytes.data[at]) | uint32_t(w.bytes.data[at + 1]) << 8; }

std::string textAt(const WavWriter& w, uint32_t at, uint32_t length) {
    return std::string(reinterpret_cast<const char*>(w.bytes.data) + at, length);
}

// Samples as signed integers (or float bits) in file order.
std::vector<int32_t> samplesOf(const WavWriter& w) {
    uint32_t start = w.bits == 32 ? 58 : 44;
    uint32_t width = w.bits / 8;
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < w.frames * 2; ++i) {
        const uint8_t* p = w.bytes.data + start + i * width;
        if (width == 2) {
            out.push_back(int16_t(uint16_t(p[0] | p[1] << 8)));
        } else if (width == 3) {
            int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
            out.push_back(v >> 8);
        } else {
            int32_t v;
            std::memcpy(&v, p, 4);
            out.push_back(v);
        }
    }
    return out;
}

std::vector<float> floatsOf(const WavWriter& w) {
    std::vector<int32_t> words = samplesOf(w);
    std::vector<float> out(words.size());
    std::memcpy(out.data(), words.data(), words.size() * 4);
    return out;
}

WavWriter encode(uint32_t bits, const std::vector<float>& samples) {
    WavWriter w;
    w.init(nullptr, 48000, bits);
    EXPECT_TRUE(w.writeFrames(samples.data(), uint32_t(samples.size() / 2)));
    w.finish();
    return w;
}

TEST(WavWriter, HeadersFollowTheChosenLayout) {
    struct Case {
        uint32_t askedBits, bits, rate, format, fmtSize, byteRate, blockAlign, dataAt;
    };
    const Case cases[] = {
        {16, 16, 44100, 1, 16, 176400, 4, 44},
        {24, 24, 48000, 1, 16, 288000, 6, 44},
        {20, 24, 48000, 1, 16, 288000, 6, 44},
        {0, 24, 96000, 1, 16, 576000, 6, 44},
        {32, 32, 48000, 3, 18, 384000, 8, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.askedBits);
        WavWriter w;
        w.init(nullptr, c.rate, c.askedBits);
        std::vector<float> samples(2 * 1000, 0.25f);
        ASSERT_TRUE(w.writeFrames(samples.data(), 1000));
        w.finish();
        EXPECT_EQ(w.bits, c.bits);
        ASSERT_EQ(w.bytes.count, c.dataAt + 1000 * c.blockAlign);
        EXPECT_EQ(textAt(w, 0, 4), "RIFF");
        EXPECT_EQ(u32At(w, 4), w.bytes.count - 8);
        EXPECT_EQ(textAt(w, 8, 8), "WAVEfmt ");
        EXPECT_EQ(u32At(w, 16), c.fmtSize);
        EXPECT_EQ(u16At(w, 20), c.format);
        EXPECT_EQ(u16At(w, 22), 2u);
        EXPECT_EQ(u32At(w, 24), c.rate);
        EXPECT_EQ(u32At(w, 28), c.byteRate);
        EXPECT_EQ(u16At(w, 32), c.blockAlign);
        EXPECT_EQ(u16At(w, 34), c.bits);
        if (c.bits == 32) {
            EXPECT_EQ(u16At(w, 36), 0u);
            EXPECT_EQ(textAt(w, 38, 4), "fact");
            EXPECT_EQ(u32At(w, 42), 4u);
            EXPECT_EQ(u32At(w, 46), 1000u);
        }
        EXPECT_EQ(textAt(w, c.dataAt - 8, 4), "data");
        EXPECT_EQ(u32At(w, c.dataAt - 4), 1000 * c.blockAlign);
        w.free();
    }
}

TEST(WavWriter, TwentyFourBitSamplesRoundHalfAwayFromZeroAndClip) {
    const std::vector<float> in = {0.0f,  -0.0f, 1.0f,   -1.0f, 1.5f, -1.5f, 0.5f, -0.5f,
                                   0.25f, -0.25f, 1e-9f, kNaN,  kInf, -kInf, -kNaN, 0.999999f};
    const std::vector<int32_t> expected = {0,       0,        8388607, -8388607, 8388607, -8388607, 4194304, -4194304,
                                           2097152, -2097152, 0,       0,        8388607, -8388607, 0,        8388599};
    WavWriter w = encode(24, in);
    EXPECT_EQ(samplesOf(w), expected);
    w.free();
}

TEST(WavWriter, SixteenBitDitherFollowsItsGenerator) {
    // Values worked out by hand from the generator seeded 0x2545F491.
    struct Case {
        std::vector<float> in;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, -1, 0, 0, 0, 0}},
        {{0.25f, -0.25f, 0.25f, -0.25f, 0.25f, -0.25f, 0.25f, -0.25f}, {8192, -8192, 8192, -8192, 8192, -8191, 8191, -8192}},
        {{1.5f, -1.5f, 1.5f, -1.5f, 1.5f, -1.5f, 1.5f, -1.5f}, {32767, -32767, 32767, -32768, 32767, -32767, 32767, -32767}},
        {{kInf, -kInf, kInf, -kInf, kInf, -kInf, kInf, -kInf}, {32767, -32767, 32767, -32768, 32767, -32767, 32767, -32767}},
        {{kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN}, {0, 0, 0, -1, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        WavWriter w = encode(16, c.in);
        EXPECT_EQ(samplesOf(w), c.expected);
        w.free();
    }
}

TEST(WavWriter, SixteenBitSilenceStaysWithinOneStepAndRepeats) {
    std::vector<float> silence(2 * 10000, 0.0f);
    WavWriter a = encode(16, silence);
    WavWriter b = encode(16, silence);
    int nonZero = 0;
    for (int32_t v : samplesOf(a)) {
        ASSERT_GE(v, -1);
        ASSERT_LE(v, 1);
        nonZero += v != 0;
    }
    EXPECT_GT(nonZero, 100);  // the dither is there
    ASSERT_EQ(a.bytes.count, b.bytes.count);
    EXPECT_EQ(std::memcmp(a.bytes.data, b.bytes.data, a.bytes.count), 0);
    a.free();
    b.free();
}

TEST(WavWriter, SixteenBitDitherLeavesNoBias) {
    // A level between two steps averages out to itself, not to the nearer step.
    const float level = float(100.3 / 32767.0);
    std::vector<float> in(2 * 50000, level);
    WavWriter w = encode(16, in);
    double sum = 0;
    for (int32_t v : samplesOf(w)) sum += v;
    EXPECT_NEAR(sum / double(in.size()), double(level) * 32767.0, 0.01);
    w.free();
}

TEST(WavWriter, DitherCarriesOnAcrossCalls) {
    std::vector<float> in(2 * 300, 0.0f);
    WavWriter whole = encode(16, in);
    WavWriter parts;
    parts.init(nullptr, 48000, 16);
    ASSERT_TRUE(parts.writeFrames(in.data(), 100));
    ASSERT_TRUE(parts.writeFrames(in.data(), 0));
    ASSERT_TRUE(parts.writeFrames(in.data(), 200));
    parts.finish();
    EXPECT_EQ(parts.frames, 300u);
    EXPECT_EQ(samplesOf(parts), samplesOf(whole));
    whole.free();
    parts.free();
}

TEST(WavWriter, FloatSamplesKeepTheirValueButNotNaNOrInfinity) {
    const std::vector<float> in = {1.5f, -2.25f, 0.125f, -0.0f, kNaN, kInf, -kInf, 1e-40f};
    const std::vector<float> expected = {1.5f, -2.25f, 0.125f, -0.0f, 0.0f, 1.0f, -1.0f, 1e-40f};
    WavWriter w = encode(32, in);
    std::vector<float> out = floatsOf(w);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(out[i], expected[i]) << i;
        EXPECT_EQ(std::signbit(out[i]), std::signbit(expected[i])) << i;
    }
    w.free();
}

TEST(WavWriter, InfoChunkLayout) {
    std::vector<float> frame = {0.1f, 0.2f};
    WavWriter w = encode(24, frame);
    uint32_t end = w.bytes.count;
    ASSERT_TRUE(w.addInfo("Zarn1", nullptr));
    w.finish();
    const uint8_t expected[] = {'L', 'I', 'S', 'T', 18, 0, 0, 0, 'I', 'N', 'F', 'O', 'I', 'S', 'F',
                                'T', 6,   0,   0,   0,  'Z', 'a', 'r', 'n', '1', 0};
    ASSERT_EQ(w.bytes.count, end + sizeof expected);
    EXPECT_EQ(std::memcmp(w.bytes.data + end, expected, sizeof expected), 0);
    EXPECT_EQ(u32At(w, 4), w.bytes.count - 8);
    EXPECT_EQ(u32At(w, 40), 6u);  // the data size counts samples only
    w.free();

    // An even text length gives an odd size and one pad byte; the comment follows.
    w = encode(16, frame);
    end = w.bytes.count;
    ASSERT_TRUE(w.addInfo("", "abcd"));
    ASSERT_TRUE(w.addInfo(nullptr, nullptr));
    const uint8_t comment[] = {'L', 'I', 'S', 'T', 18,  0,   0,   0, 'I', 'N', 'F', 'O', 'I', 'C',
                               'M', 'T', 5,   0,   0,   0,   'a', 'b', 'c', 'd', 0,   0};
    ASSERT_EQ(w.bytes.count, end + sizeof comment);
    EXPECT_EQ(std::memcmp(w.bytes.data + end, comment, sizeof comment), 0);
    w.free();

    w = encode(16, frame);
    end = w.bytes.count;
    ASSERT_TRUE(w.addInfo("ab", "c"));
    EXPECT_EQ(u32At(w, end + 4), 4u + (8 + 4) + (8 + 2));
    EXPECT_EQ(textAt(w, end + 12, 4), "ISFT");
    EXPECT_EQ(textAt(w, end + 24, 4), "ICMT");
    w.free();
}

TEST(WavWriter, InfoChunkStartsOnAnEvenOffset) {
    WavWriter w;
    w.init(nullptr, 48000, 16);
    w.bytes.push(7);  // an odd length, as a chunk of odd size would leave
    ASSERT_TRUE(w.addInfo("x", nullptr));
    EXPECT_EQ(w.bytes.data[44], 7);
    EXPECT_EQ(w.bytes.data[45], 0);
    EXPECT_EQ(textAt(w, 46, 4), "LIST");
    w.free();
}

TEST(WavWriter, SizesPastTheLimitAreRefused) {
    EXPECT_TRUE(wavHasRoom(44, kWavMaxBytes - 44));
    EXPECT_FALSE(wavHasRoom(44, kWavMaxBytes - 43));
    EXPECT_FALSE(wavHasRoom(kWavMaxBytes + 1, 0));
    EXPECT_FALSE(wavHasRoom(8, UINT64_MAX));

    // The refusal comes before any sample is read, so a short buffer is safe.
    struct Case {
        uint32_t bits, frames;
    };
    const Case cases[] = {{16, 0x20000000}, {24, 0x15555555}, {32, 0x10000000}, {32, UINT32_MAX}};
    float frame[2] = {0.5f, 0.5f};
    for (const Case& c : cases) {
        WavWriter w;
        w.init(nullptr, 48000, c.bits);
        ASSERT_TRUE(w.writeFrames(frame, 1));
        uint32_t count = w.bytes.count;
        EXPECT_FALSE(w.writeFrames(frame, c.frames)) << c.bits;
        EXPECT_EQ(w.bytes.count, count);
        EXPECT_EQ(w.frames, 1u);
        w.finish();
        EXPECT_EQ(u32At(w, 4), count - 8);
        w.free();
    }
}

TEST(WavWriter, PatchOutsideTheBytesStops) {
    WavWriter w;
    w.init(nullptr, 48000, 24);
    w.patchU32(40, 1);  // the last four bytes of the header
    EXPECT_DEATH(w.patchU32(41, 1), "assertion failed: i < count");
    EXPECT_DEATH(w.patchU32(UINT32_MAX - 1, 1), "assertion failed: i < count");
    w.free();
}

TEST(WavWriter, UsesTheGivenAllocator) {
    struct Counts {
        int allocs = 0, frees = 0;
    } counts;
    Allocator counting = {
        [](void* user, uint64_t size, uint64_t alignment) {
            ++static_cast<Counts*>(user)->allocs;
            return defaultAlloc(nullptr, size, alignment);
        },
        [](void* user, void* pointer, uint64_t size) {
            ++static_cast<Counts*>(user)->frees;
            defaultFree(nullptr, pointer, size);
        },
        &counts,
    };
    WavWriter w;
    w.init(&counting, 44100, 16);
    std::vector<float> in(2 * 4096, 0.5f);
    ASSERT_TRUE(w.writeFrames(in.data(), 4096));
    w.finish();
    EXPECT_GT(counts.allocs, 0);
    w.free();
    EXPECT_EQ(counts.allocs, counts.frees);
}

// Reading the files back with sox and ffprobe.

bool haveTool(const char* name) {
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

std::string run(const std::string& command) {
    std::string out;
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// The text after "<label>" up to the end of its line, spaces trimmed.
std::string field(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return "<none>";
    at += label.size();
    size_t end = text.find('\n', at);
    std::string value = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    while (!value.empty() && (value.front() == ' ' || value.front() == ':')) value.erase(value.begin());
    while (!value.empty() && value.back() == ' ') value.pop_back();
    return value;
}

class WavFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(folder.path.empty()); }

    // A sweep of frames with the tags, written to disk the durable way.
    std::string writeFile(const char* name, uint32_t bits, uint32_t rate, uint32_t frameCount) {
        WavWriter w;
        w.init(nullptr, rate, bits);
        std::vector<float> in(2 * size_t(frameCount));
        for (uint32_t i = 0; i < frameCount; ++i) {
            in[2 * i] = 0.5f * std::sin(float(i) * 0.01f);
            in[2 * i + 1] = -0.25f;
        }
        EXPECT_TRUE(w.writeFrames(in.data(), frameCount));
        EXPECT_TRUE(w.addInfo("Zarn 1.0", "Take \"one\", bar 5"));
        w.finish();
        std::string path = dir + "/" + name;
        EXPECT_TRUE(writeFileAtomically(path.c_str(), w.bytes.data, w.bytes.count));
        w.free();
        return path;
    }

    TempFolder folder{"zarn-wav"};
    const std::string& dir = folder.path;
};

struct ToolCase {
    uint32_t bits, rate, frames;
    const char* soxEncoding;
    const char* codec;
};
const ToolCase kToolCases[] = {
    {16, 44100, 44100 * 2 + 17, "16-bit Signed Integer PCM", "pcm_s16le"},
    {24, 48000, 12345, "24-bit Signed Integer PCM", "pcm_s24le"},
    {32, 96000, 96001, "32-bit Floating Point PCM", "pcm_f32le"},
};

TEST_F(WavFileTest, SoxReadsFormatLengthAndSamples) {
    if (!haveTool("sox")) GTEST_SKIP() << "sox is not installed";
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(c.bits);
        std::string path = writeFile(("sox" + std::to_string(c.bits) + ".wav").c_str(), c.bits, c.rate, c.frames);
        std::string info = run("sox --i '" + path + "'");
        EXPECT_EQ(field(info, "Channels"), "2");
        EXPECT_EQ(field(info, "Sample Rate"), std::to_string(c.rate));
        EXPECT_EQ(field(info, "Precision"), c.bits == 32 ? "25-bit" : std::to_string(c.bits) + "-bit");
        EXPECT_EQ(field(info, "Sample Encoding"), c.soxEncoding);
        EXPECT_NE(field(info, "Duration").find("= " + std::to_string(c.frames) + " samples"), std::string::npos)
            << info;
        EXPECT_EQ(run("sox --i -s '" + path + "'"), std::to_string(c.frames) + "\n");
    }

    // The 24-bit samples decode to what went in, channel by channel.
    std::string path = writeFile("decode.wav", 24, 48000, 64);
    std::string raw = run("sox '" + path + "' -t s32 -");
    ASSERT_EQ(raw.size(), 64u * 2 * 4);
    for (uint32_t i = 0; i < 64; ++i) {
        int32_t left, right;
        std::memcpy(&left, raw.data() + 8 * i, 4);
        std::memcpy(&right, raw.data() + 8 * i + 4, 4);
        double x = double(0.5f * std::sin(float(i) * 0.01f)) * 8388607.0;
        EXPECT_EQ(left >> 8, int32_t(std::lround(x))) << i;
        EXPECT_EQ(right >> 8, -2097152) << i;
    }
}

TEST_F(WavFileTest, FfprobeReadsFormatLengthAndTags) {
    if (!haveTool("ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(c.bits);
        std::string path = writeFile(("ff" + std::to_string(c.bits) + ".wav").c_str(), c.bits, c.rate, c.frames);
        std::string text = run("ffprobe -v error -show_streams -show_format -of json '" + path + "'");
        Arena arena;
        arena.init(nullptr, 1 << 14);
        JsonNode* root = jsonParse(text.data(), text.size(), &arena);
        ASSERT_NE(root, nullptr) << text;
        JsonNode* streams = root->member("streams");
        ASSERT_TRUE(streams && streams->count == 1) << text;
        JsonNode* s = streams->firstChild;
        EXPECT_STREQ(s->stringOr("codec_name", ""), c.codec);
        EXPECT_EQ(s->integerOr("channels", 0), 2);
        EXPECT_STREQ(s->stringOr("sample_rate", ""), std::to_string(c.rate).c_str());
        EXPECT_EQ(s->integerOr("bits_per_sample", 0), int64_t(c.bits));
        EXPECT_EQ(s->integerOr("duration_ts", 0), int64_t(c.frames));
        JsonNode* format = root->member("format");
        ASSERT_NE(format, nullptr);
        EXPECT_STREQ(format->stringOr("format_name", ""), "wav");
        EXPECT_NEAR(std::atof(format->stringOr("duration", "0")), double(c.frames) / c.rate, 1e-5);
        JsonNode* tags = format->member("tags");
        ASSERT_NE(tags, nullptr) << text;
        EXPECT_STREQ(tags->stringOr("encoder", ""), "Zarn 1.0");
        EXPECT_STREQ(tags->stringOr("comment", ""), "Take \"one\", bar 5");
        arena.freeAll();
    }
}

}  // namespace
}  // namespace kv
