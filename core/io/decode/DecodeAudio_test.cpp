#include "core/io/decode/DecodeAudio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace kv {
namespace {

bool shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::vector<uint8_t> bytesOf(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

struct Decoded {
    bool ok;
    DecodedAudio audio;
    Decoded(const std::vector<uint8_t>& bytes) {
        audio.init(nullptr);
        audio.sampleRate = 12345;
        ok = decodeAudio(bytes.data(), bytes.size(), &audio);
    }
    ~Decoded() { audio.free(); }
};

// Raw little-endian f32 samples as sox writes them.
std::vector<float> floatsOf(const std::string& raw) {
    std::vector<float> v(raw.size() / 4);
    std::memcpy(v.data(), raw.data(), v.size() * 4);
    return v;
}

// Signed little-endian integers of `bytes` bytes as flac writes them, scaled to full scale 1.0.
std::vector<float> integersOf(const std::string& raw, uint32_t bytes) {
    std::vector<float> v(raw.size() / bytes);
    for (size_t i = 0; i < v.size(); ++i) {
        int32_t word = 0;
        for (uint32_t b = 0; b < bytes; ++b) word |= int32_t(uint8_t(raw[i * bytes + b])) << (8 * (4 - bytes + b));
        v[i] = float(double(word) / 2147483648.0);
    }
    return v;
}

// Counts samples that differ by more than `tolerance` (0 = bit for bit).
size_t mismatches(const DecodedAudio& got, const std::vector<float>& want, double tolerance) {
    if (got.samples.count != want.size()) return want.size() + 1;
    size_t bad = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (std::fabs(double(got.samples.data[i]) - want[i]) > tolerance) ++bad;
    return bad;
}

// A few seconds of two tones and some noise, loud enough to reach full scale.
std::string synth(uint32_t channels, uint32_t rate, const char* seconds = "0.4") {
    return "sox -R -D -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) + " %s synth " + seconds +
           " sine 441 sine 1733 whitenoise remix - " + (channels > 1 ? std::string(" channels ") + std::to_string(channels) : "") +
           " vol 0.99";
}

std::string format(const std::string& pattern, const std::string& path) {
    std::string out = pattern;
    out.replace(out.find("%s"), 2, path);
    return out;
}

struct WavCase {
    const char* what;
    const char* options;  // sox output options
    uint32_t channels;
    uint32_t rate;
    double tolerance;     // sox passes floats through 32-bit integers (one step of 2^-31) and
                          // keeps only 24 bits when it writes f32 (one step of 2^-23)
};

// sox makes the files and decodes them to f32; we must agree sample for sample.
TEST(DecodeAudio, WavMatchesSox) {
    if (!shell("command -v sox")) GTEST_SKIP() << "sox missing";
    TempFolder tmp;
    const double step = 1.0 / 2147483648.0, step24 = 1.0 / 8388608.0;
    const WavCase cases[] = {
        {"16-bit stereo", "-t wavpcm -b 16 -e signed-integer", 2, 44100, 0},
        {"16-bit mono", "-t wavpcm -b 16 -e signed-integer", 1, 48000, 0},
        {"24-bit stereo extensible", "-t wav -b 24 -e signed-integer", 2, 48000, 0},
        {"24-bit mono plain", "-t wavpcm -b 24 -e signed-integer", 1, 96000, 0},
        {"32-bit integer", "-t wav -b 32 -e signed-integer", 2, 44100, step24},
        {"8-bit unsigned", "-t wavpcm -b 8 -e unsigned-integer", 1, 22050, 0},
        {"32-bit float", "-t wav -b 32 -e floating-point", 2, 48000, step},
        {"64-bit float", "-t wav -b 64 -e floating-point", 1, 44100, step24},
        {"6 channels 24-bit", "-t wav -b 24 -e signed-integer", 6, 48000, 0},
    };
    for (const WavCase& c : cases) {
        std::string wav = tmp.at("in.wav"), ref = tmp.at("ref.f32");
        ASSERT_TRUE(shell(format(synth(c.channels, c.rate), std::string(c.options) + " " + wav))) << c.what;
        ASSERT_TRUE(shell("sox -D " + wav + " -t f32 " + ref)) << c.what;
        Decoded d(bytesOf(readAll(wav)));
        ASSERT_TRUE(d.ok) << c.what;
        EXPECT_EQ(d.audio.channels, c.channels) << c.what;
        EXPECT_EQ(d.audio.sampleRate, c.rate) << c.what;
        std::vector<float> want = floatsOf(readAll(ref));
        EXPECT_EQ(uint64_t(d.audio.frames) * c.channels, want.size()) << c.what;
        EXPECT_EQ(mismatches(d.audio, want, c.tolerance), 0u) << c.what;
    }
}

// The chunks of a RIFF file, for rearranging them.
struct Chunk {
    std::string id;
    std::string body;
};

std::vector<Chunk> chunksOf(const std::string& file) {
    std::vector<Chunk> out;
    size_t at = 12;
    while (at + 8 <= file.size()) {
        uint32_t size;
        std::memcpy(&size, file.data() + at + 4, 4);
        out.push_back({file.substr(at, 4), file.substr(at + 8, size)});
        at += 8 + size + (size & 1);
    }
    return out;
}

std::string chunk(const std::string& id, const std::string& body, bool pad = true) {
    std::string out = id;
    uint32_t size = uint32_t(body.size());
    out.append(reinterpret_cast<const char*>(&size), 4);
    out += body;
    if (pad && (size & 1)) out.push_back('\0');
    return out;
}

std::string riff(const std::string& chunks) {
    std::string out = "RIFF";
    uint32_t size = uint32_t(chunks.size() + 4);
    out.append(reinterpret_cast<const char*>(&size), 4);
    return out + "WAVE" + chunks;
}

// Odd layouts made from a sox file; sox reads each rearranged file as the reference.
TEST(DecodeAudio, WavChunkLayoutsMatchSox) {
    if (!shell("command -v sox")) GTEST_SKIP() << "sox missing";
    TempFolder tmp;
    std::string wav = tmp.at("in.wav");
    ASSERT_TRUE(shell(format(synth(2, 44100, "0.05"), "-t wavpcm -b 16 " + wav)));
    std::vector<Chunk> chunks = chunksOf(readAll(wav));
    std::string fmt, data;
    for (const Chunk& c : chunks) {
        if (c.id == "fmt ") fmt = chunk(c.id, c.body);
        if (c.id == "data") data = chunk(c.id, c.body);
    }
    ASSERT_FALSE(fmt.empty());
    ASSERT_FALSE(data.empty());
    const std::string list = chunk("LIST", std::string("INFOISFT\x05\0\0\0zarn!", 17));  // odd size, padded
    const std::string junk = chunk("JUNK", std::string(27, 'j'));
    const std::string fact = chunk("fact", std::string("\x10\0\0\0", 4));
    struct Layout {
        const char* what;
        std::string file;
    } layouts[] = {
        {"odd chunk first", riff(list + fmt + data)},
        {"chunks between fmt and data", riff(fmt + junk + fact + list + data)},
        {"chunks after data", riff(fmt + data + list + junk)},
    };
    for (const Layout& l : layouts) {
        std::string path = tmp.at("layout.wav"), ref = tmp.at("layout.f32");
        ASSERT_TRUE(writeAll(path, l.file));
        ASSERT_TRUE(shell("sox -D " + path + " -t f32 " + ref)) << l.what;
        std::vector<float> want = floatsOf(readAll(ref));
        Decoded d(bytesOf(l.file));
        ASSERT_TRUE(d.ok) << l.what;
        EXPECT_EQ(mismatches(d.audio, want, 0), 0u) << l.what;
    }
}

struct FlacCase {
    const char* what;
    uint32_t bits;
    uint32_t channels;
    uint32_t rate;
    const char* encoder;  // flac options
};

// flac encodes sox-made files and decodes them to raw integers: our samples must be those integers.
TEST(DecodeAudio, FlacMatchesFlacDecoder) {
    if (!shell("command -v flac") || !shell("command -v sox")) GTEST_SKIP() << "flac or sox missing";
    TempFolder tmp;
    const FlacCase cases[] = {
        {"16-bit mono", 16, 1, 44100, "-5"},
        {"16-bit stereo", 16, 2, 44100, "-8"},
        {"24-bit mono", 24, 1, 48000, "-5"},
        {"24-bit stereo", 24, 2, 96000, "-0"},
        {"24-bit stereo small blocks", 24, 2, 48000, "-5 --blocksize=192"},
        {"16-bit six channels", 16, 6, 48000, "-5"},
    };
    for (const FlacCase& c : cases) {
        std::string wav = tmp.at("in.wav"), flac = tmp.at("in.flac"), raw = tmp.at("ref.raw");
        ASSERT_TRUE(shell(format(synth(c.channels, c.rate), "-b " + std::to_string(c.bits) + " " + wav))) << c.what;
        ASSERT_TRUE(shell("flac -s -f " + std::string(c.encoder) + " -o " + flac + " " + wav)) << c.what;
        ASSERT_TRUE(shell("flac -s -f -d --force-raw-format --endian=little --sign=signed -o " + raw + " " + flac)) << c.what;
        Decoded d(bytesOf(readAll(flac)));
        ASSERT_TRUE(d.ok) << c.what;
        EXPECT_EQ(d.audio.channels, c.channels) << c.what;
        EXPECT_EQ(d.audio.sampleRate, c.rate) << c.what;
        std::vector<float> want = integersOf(readAll(raw), c.bits / 8);
        EXPECT_EQ(uint64_t(d.audio.frames) * c.channels, want.size()) << c.what;
        EXPECT_EQ(mismatches(d.audio, want, 0), 0u) << c.what;
    }
}

// Hand-made WAV headers with one field changed at a time.
std::vector<uint8_t> wavWith(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits,
                             const std::string& data, uint32_t dataSize) {
    std::string fmt(16, '\0');
    std::memcpy(&fmt[0], &tag, 2);
    std::memcpy(&fmt[2], &channels, 2);
    std::memcpy(&fmt[4], &rate, 4);
    uint32_t byteRate = rate * blockAlign;
    std::memcpy(&fmt[8], &byteRate, 4);
    std::memcpy(&fmt[12], &blockAlign, 2);
    std::memcpy(&fmt[14], &bits, 2);
    std::string d = "data";
    d.append(reinterpret_cast<const char*>(&dataSize), 4);
    d += data;
    return bytesOf(riff(chunk("fmt ", fmt) + d));
}

TEST(DecodeAudio, WavSampleValues) {
    // 24-bit: 0x800000 is -1, 0x7FFFFF just below 1; 8-bit 0x80 is 0.
    Decoded low(wavWith(1, 1, 48000, 3, 24, std::string("\x00\x00\x80\xff\xff\x7f", 6), 6));
    ASSERT_TRUE(low.ok);
    ASSERT_EQ(low.audio.frames, 2u);
    EXPECT_EQ(low.audio.samples[0], -1.0f);
    EXPECT_EQ(low.audio.samples[1], float(8388607.0 / 8388608.0));
    Decoded byte(wavWith(1, 1, 8000, 1, 8, std::string("\x80\x00\xff", 3), 3));
    ASSERT_TRUE(byte.ok);
    EXPECT_EQ(byte.audio.samples[0], 0.0f);
    EXPECT_EQ(byte.audio.samples[1], -1.0f);
    EXPECT_EQ(byte.audio.samples[2], 127.0f / 128.0f);
    // Spare bytes in every frame: the block alignment is the stride.
    Decoded spare(wavWith(1, 1, 8000, 4, 16, std::string("\x00\x40\xee\xee\x00\xc0\xee\xee", 8), 8));
    ASSERT_TRUE(spare.ok);
    ASSERT_EQ(spare.audio.frames, 2u);
    EXPECT_EQ(spare.audio.samples[0], 0.5f);
    EXPECT_EQ(spare.audio.samples[1], -0.5f);
    // 7 bytes of stereo 16-bit: one whole frame.
    Decoded partial(wavWith(1, 2, 8000, 4, 16, std::string("\x00\x40\x00\xc0\x01\x02\x03", 7), 7));
    ASSERT_TRUE(partial.ok);
    EXPECT_EQ(partial.audio.frames, 1u);
    // A data chunk claiming far more than the file holds is cut to the file.
    Decoded lying(wavWith(1, 1, 8000, 2, 16, std::string("\x00\x40\x00\xc0", 4), 0xFFFFFFF0u));
    ASSERT_TRUE(lying.ok);
    EXPECT_EQ(lying.audio.frames, 2u);
    std::vector<float> left(2), right(2), none(2, 9.0f);
    partial.audio.channel(0, left.data());
    EXPECT_EQ(left[0], 0.5f);
    lying.audio.channel(3, none.data());
    EXPECT_EQ(none[0], 0.0f);
}

TEST(DecodeAudio, RefusesWhatItCannotRead) {
    const std::string frame("\x00\x40\x00\xc0", 4);
    struct Bad {
        const char* what;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"no channels", wavWith(1, 0, 8000, 2, 16, frame, 4)},
        {"65 channels", wavWith(1, 65, 8000, 130, 16, frame, 4)},
        {"12 bits", wavWith(1, 1, 8000, 2, 12, frame, 4)},
        {"rate 0", wavWith(1, 1, 0, 2, 16, frame, 4)},
        {"ADPCM", wavWith(2, 1, 8000, 2, 16, frame, 4)},
        {"float of 16 bits", wavWith(3, 1, 8000, 2, 16, frame, 4)},
        {"no data chunk", bytesOf(riff(chunk("fmt ", std::string(16, '\x01'))))},
        {"no fmt chunk", bytesOf(riff(chunk("data", frame)))},
        {"eleven bytes", bytesOf("RIFF\0\0\0\0WAV")},
        {"neither signature", bytesOf("OggS and then some more bytes")},
        {"FLAC signature only", bytesOf("fLaC\0\0\0\0\0\0\0\0\0\0\0\0")},
    };
    for (const Bad& b : cases) {
        Decoded d(b.bytes);
        EXPECT_FALSE(d.ok) << b.what;
        EXPECT_EQ(d.audio.frames, 0u) << b.what;
        EXPECT_EQ(d.audio.channels, 0u) << b.what;
        EXPECT_EQ(d.audio.samples.count, 0u) << b.what;
        EXPECT_EQ(d.audio.sampleRate, 12345u) << b.what << ": the rate is left as it was";
    }
    DecodedAudio a;
    a.init(nullptr);
    EXPECT_FALSE(decodeAudio(nullptr, 100, &a));
    a.free();
}

// Cut, lying and scrambled files: a clear answer and no crash; a cut FLAC file
// gives the whole frames before the cut.
TEST(DecodeAudio, DamagedFlacFiles) {
    if (!shell("command -v flac") || !shell("command -v sox")) GTEST_SKIP() << "flac or sox missing";
    TempFolder tmp;
    std::string wav = tmp.at("in.wav"), flac = tmp.at("in.flac");
    ASSERT_TRUE(shell(format(synth(2, 44100, "0.5"), "-b 16 " + wav)));
    ASSERT_TRUE(shell("flac -s -f -5 -o " + flac + " " + wav));
    std::vector<uint8_t> whole = bytesOf(readAll(flac));
    Decoded full(whole);
    ASSERT_TRUE(full.ok);
    for (size_t cut : {size_t(20), size_t(42), whole.size() / 3, whole.size() - 100}) {
        std::vector<uint8_t> part(whole.begin(), whole.begin() + cut);
        Decoded d(part);
        if (!d.ok) continue;
        EXPECT_LT(d.audio.frames, full.audio.frames) << cut;
        EXPECT_EQ(std::memcmp(d.audio.samples.data, full.audio.samples.data, d.audio.samples.count * 4), 0) << cut;
    }
    // A stream header claiming 2^36 frames reserves nothing absurd and still decodes what is there.
    std::vector<uint8_t> lying = whole;
    // STREAMINFO body starts at 8; total samples are the low 36 bits ending at body byte 17.
    lying[8 + 13] |= 0x0F;
    for (int i = 14; i < 18; ++i) lying[8 + i] = 0xFF;
    Decoded big(lying);
    ASSERT_TRUE(big.ok);
    EXPECT_EQ(big.audio.frames, full.audio.frames);
    // A small ceiling refuses a stream that would pass it.
    DecodedAudio capped;
    capped.init(nullptr);
    EXPECT_FALSE(decodeAudioWithin(whole.data(), whole.size(), &capped, 1000));
    EXPECT_EQ(capped.samples.count, 0u);
    capped.free();
    // Scrambled bytes: any answer, but never a crash (the sanitizer builds watch memory).
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> damaged = whole;
        for (int k = 0; k < 8; ++k) damaged[4 + rng() % (damaged.size() - 4)] = uint8_t(rng());
        Decoded d(damaged);
        if (d.ok) {
            EXPECT_LE(d.audio.samples.count, full.audio.samples.count * 2);
        }
    }
}

}  // namespace
}  // namespace kv

namespace kv {
namespace {

// sox keeps only 24 bits when it writes f32, so 32-bit integers are checked
// against the file's own data chunk instead, as value / 2^31 rounded to f32.
TEST(DecodeAudio, ThirtyTwoBitIntegersFromTheFileItself) {
    if (!shell("command -v sox")) GTEST_SKIP() << "sox missing";
    TempFolder tmp;
    std::string wav = tmp.at("in.wav");
    ASSERT_TRUE(shell(format(synth(2, 48000, "0.1"), "-t wav -b 32 -e signed-integer " + wav)));
    std::string file = readAll(wav);
    std::string data;
    for (const Chunk& c : chunksOf(file))
        if (c.id == "data") data = c.body;
    ASSERT_FALSE(data.empty());
    std::vector<float> want = integersOf(data, 4);
    Decoded d(bytesOf(file));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(mismatches(d.audio, want, 0), 0u);
}

}  // namespace
}  // namespace kv
