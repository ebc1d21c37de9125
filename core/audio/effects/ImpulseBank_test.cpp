// The impulse bank and the impulse cache: responses are kept and found again
// by content identity, through cache files whose bytes the tests write and
// read by the file layout, and impulse files built byte by byte as RIFF WAVE.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/audio/effects/ImpulseCache.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/base/File.h"
#include "core/io/song/PackageTesting.h"
#include "core/model/DocumentTesting.h"
#include "tests/support/TempFolder.h"

namespace kv {
namespace {

using namespace packagetest;
using Bytes = std::vector<uint8_t>;

struct Bank {
    ImpulseBank b{};
    explicit Bank(Allocator* a = nullptr) { initSoundBank(&b, a); }
    ~Bank() { clearImpulseBank(&b); }
};

// The cache folder for one test, unset again at its end.
struct CacheFolder {
    TempFolder dir{"zarn-ir"};
    CacheFolder() { setImpulseCacheFolder(dir.path.c_str()); }
    ~CacheFolder() { setImpulseCacheFolder(nullptr); }
    std::string fileOf(const char* hash) const { return dir.path + "/" + hash + ".f32"; }
};

std::string hashOf(const std::string& text) {
    char h[33];
    contentId(text.data(), text.size(), h);
    return h;
}

std::vector<float> noise(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

void put32(Bytes* b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b->push_back(uint8_t(v >> (8 * i)));
}
void put16(Bytes* b, uint32_t v) {
    for (int i = 0; i < 2; ++i) b->push_back(uint8_t(v >> (8 * i)));
}

// A cache file by its layout: "KVIR", version, rate, frames, reserved, samples.
Bytes cacheFile(uint32_t version, double rate, uint32_t frames, const std::vector<float>& samples) {
    Bytes b = {'K', 'V', 'I', 'R'};
    put32(&b, version);
    uint64_t bits;
    std::memcpy(&bits, &rate, 8);
    put32(&b, uint32_t(bits));
    put32(&b, uint32_t(bits >> 32));
    put32(&b, frames);
    put32(&b, 0);
    for (float s : samples) {
        uint32_t u;
        std::memcpy(&u, &s, 4);
        put32(&b, u);
    }
    return b;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const Bytes& b) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

TEST(ImpulseCache, WritesTheFileLayoutOnceAndKeepsTheFirstSamples) {
    CacheFolder folder;
    const std::string hash = hashOf("layout");
    const std::vector<float> samples = noise(300, 1), other = noise(300, 2);
    const uint32_t generation = impulseCacheGeneration();
    ASSERT_TRUE(writeImpulseCache(hash.c_str(), samples.data(), 300, 44100));
    EXPECT_NE(impulseCacheGeneration(), generation) << "samples entered the cache";
    EXPECT_EQ(readFile(folder.fileOf(hash.c_str())), cacheFile(1, 44100, 300, samples));
    EXPECT_FALSE(isFile((folder.fileOf(hash.c_str()) + ".part").c_str()));

    // A file named by its content is never rewritten; the first samples stay.
    EXPECT_TRUE(writeImpulseCache(hash.c_str(), other.data(), 300, 48000));
    EXPECT_EQ(readFile(folder.fileOf(hash.c_str())), cacheFile(1, 44100, 300, samples));
    uint32_t frames = 9;
    double rate = 9;
    const float* got = readImpulseCache(hash.c_str(), &frames, &rate);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::vector<float>(got, got + frames), samples);
    EXPECT_EQ(rate, 44100.0);

    EXPECT_FALSE(writeImpulseCache("short", samples.data(), 300, 44100));
    EXPECT_FALSE(writeImpulseCache(hash.c_str(), nullptr, 300, 44100));
    EXPECT_FALSE(writeImpulseCache(hash.c_str(), samples.data(), 0, 44100));
    EXPECT_EQ(readImpulseCache(nullptr, &frames, &rate), nullptr);
    EXPECT_EQ(frames, 0u);
    EXPECT_EQ(rate, 0.0);
}

TEST(ImpulseCache, OnlyWholeValidFilesAreRead) {
    const std::vector<float> s = noise(100, 3);
    std::vector<float> big(kImpulseFileMaxFrames + 1, 0.5f);
    Bytes extra = cacheFile(1, 48000, 100, s);
    extra.push_back(0);
    Bytes cutShort = cacheFile(1, 48000, 100, s);
    cutShort.resize(cutShort.size() - 1);
    Bytes magic = cacheFile(1, 48000, 100, s);
    magic[3] = 'X';
    Bytes huge = cacheFile(1, 48000, 100, s);
    huge.resize(64 << 20, 0);  // a stray file far beyond any valid size
    struct Case {
        const char* what;
        Bytes bytes;
        bool valid;
    };
    const Case cases[] = {
        {"valid", cacheFile(1, 48000, 100, s), true},
        {"the most frames", cacheFile(1, 384000, kImpulseFileMaxFrames, std::vector<float>(big.begin(), big.end() - 1)),
         true},
        {"the lowest rate", cacheFile(1, 8000, 100, s), true},
        {"one byte more", extra, false},
        {"one byte less", cutShort, false},
        {"version 2", cacheFile(2, 48000, 100, s), false},
        {"another magic", magic, false},
        {"no frames", cacheFile(1, 48000, 0, {}), false},
        {"one frame too many", cacheFile(1, 384000, kImpulseFileMaxFrames + 1, big), false},
        {"rate below 8 kHz", cacheFile(1, 7999.5, 100, s), false},
        {"rate above 384 kHz", cacheFile(1, 384001, 100, s), false},
        {"rate not a number", cacheFile(1, std::nan(""), 100, s), false},
        {"header only, cut", Bytes(extra.begin(), extra.begin() + 23), false},
        {"huge", huge, false},
    };
    // Through the parser and through the cache's folder.
    CacheFolder folder;
    for (const Case& c : cases) {
        uint32_t frames = 0;
        double rate = 0;
        EXPECT_EQ(parseImpulseCacheFile(c.bytes.data(), c.bytes.size(), &frames, &rate), c.valid) << c.what;
        writeFile(folder.fileOf(hashOf(c.what).c_str()), c.bytes);
    }
    setImpulseCacheFolder(folder.dir.path.c_str());  // look again
    for (const Case& c : cases) {
        uint32_t frames = 0;
        double rate = 0;
        const float* got = readImpulseCache(hashOf(c.what).c_str(), &frames, &rate);
        EXPECT_EQ(got != nullptr, c.valid) << c.what;
        if (got && c.bytes.size() == 24 + 400) {
            EXPECT_EQ(std::vector<float>(got, got + frames), s) << c.what;
        }
    }
}

TEST(ImpulseBank, RecordsByReferenceTakeTheirSamplesFromTheCacheOnce) {
    CacheFolder folder;
    const std::vector<float> s = noise(2000, 4);
    const std::string hash = hashOf("room by reference");
    Bank bank;
    const uint32_t id =
        addImpulseFromCache(&bank.b, "Room", hash.c_str(), 2000, 48000, kOriginUser, kLicenceRestricted, 0);
    ASSERT_NE(id, 0u);
    ImpulseRecord* r = MediaSources::byId(&bank.b, id);
    EXPECT_EQ(r->samples, nullptr);
    // 2,000 frames at 48 kHz are shorter than a quarter second: a cabinet.
    EXPECT_EQ(r->standIn, 1);
    EXPECT_STREQ(impulseNote(r), " · not on this device (Miked 4x12 Modern in its place)");
    r->standIn = 0;
    EXPECT_STREQ(impulseNote(r), " · not on this device");

    refreshImpulsesFromCache(&bank.b);
    // The file arrives, but a missing file is looked for once per folder setting.
    writeFile(folder.fileOf(hash.c_str()), cacheFile(1, 48000, 2000, s));
    EXPECT_FALSE(refreshImpulsesFromCache(&bank.b));
    EXPECT_EQ(r->samples, nullptr);
    setImpulseCacheFolder(folder.dir.path.c_str());
    EXPECT_TRUE(refreshImpulsesFromCache(&bank.b));
    ASSERT_NE(r->samples, nullptr);
    EXPECT_EQ(std::vector<float>(r->samples, r->samples + r->frames), s);
    EXPECT_EQ(r->mayShare, 0) << "known by reference, never carried inside a song";
    EXPECT_STREQ(impulseNote(r), "");
    EXPECT_FALSE(refreshImpulsesFromCache(&bank.b)) << "nothing new arrived";

    // A record added while the cache holds its samples has them at once.
    Bank other;
    const uint32_t again = addImpulseFromCache(&other.b, "Room", hash.c_str(), 10, 96000, kOriginUser, kLicenceCc0, 0);
    const ImpulseRecord* o = MediaSources::byId(&other.b, again);
    ASSERT_NE(o->samples, nullptr);
    EXPECT_EQ(o->frames, 2000u);
    EXPECT_EQ(o->rate, 48000.0);
    EXPECT_EQ(o->mayShare, 0);
}

// A user's response under a licence that may not travel: the song holds only
// its identity, the cache its samples, and the reopened song finds them.
TEST(ImpulseBank, ASongKeepsAResponseThatMayNotTravelByItsIdentity) {
    CacheFolder folder;
    std::vector<float> s = noise(4800, 5);
    TestDocument doc;
    int error = 0;
    const uint32_t id = addImpulseResponse(&doc.d.impulses, "Borrowed cab", s.data(), 4800, 1, 48000, 0, &error,
                                           kOriginUser, kLicenceRestricted, nullptr);
    ASSERT_NE(id, 0u) << error;
    const ImpulseRecord* r = MediaSources::byId(&doc.d.impulses, id);
    ASSERT_EQ(r->mayShare, 0);
    ASSERT_TRUE(writeImpulseCache(r->hash, r->samples, r->frames, r->rate));

    const std::string bytes = songFile(doc.d);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("impulses/"), std::string::npos) << "the samples stay out of the song";
    ReadSong read(bytes);
    ASSERT_EQ(read.result, kSongFileRead);
    const uint32_t found = findImpulseByHash(&read.doc.impulses, r->hash);
    ASSERT_NE(found, 0u);
    const ImpulseRecord* back = MediaSources::byId(&read.doc.impulses, found);
    ASSERT_NE(back->samples, nullptr);
    EXPECT_EQ(std::vector<float>(back->samples, back->samples + back->frames),
              std::vector<float>(r->samples, r->samples + r->frames));
    EXPECT_EQ(findImpulseBySamples(&read.doc.impulses, r->samples, r->frames, 48000), found);
    EXPECT_EQ(findImpulseBySamples(&read.doc.impulses, r->samples, r->frames, 44100), 0u) << "another rate";
}

TEST(ImpulseBank, FindOrFillGivesAMissingRecordTheSamplesItIs) {
    const std::vector<float> s = noise(1000, 6);
    Bank source;
    const uint32_t made = addImpulseResponse(&source.b, "Cab", s.data(), 1000, 1, 48000, 0, nullptr, kOriginUser,
                                             kLicenceCc0, nullptr);
    const std::string sampleHash = MediaSources::byId(&source.b, made)->hash;
    const std::string fileHash = hashOf("the file as chosen");

    Bank bank;
    const uint32_t bySamples =
        addImpulseFromCache(&bank.b, "Cab", sampleHash.c_str(), 1000, 48000, kOriginUser, kLicenceCc0, 0);
    const uint32_t byFile =
        addImpulseFromCache(&bank.b, "File", fileHash.c_str(), 1000, 48000, kOriginUser, kLicenceCc0, 0);
    const std::vector<float> unknown = noise(1000, 7);
    EXPECT_EQ(findOrFillImpulse(&bank.b, unknown.data(), 1000, 1, 48000, nullptr), 0u);
    EXPECT_EQ(findOrFillImpulse(&bank.b, s.data(), 1000, 1, 44100, nullptr), 0u) << "another rate, another response";
    EXPECT_EQ(findOrFillImpulse(&bank.b, s.data(), 1000, 1, 48000, nullptr), bySamples);
    ASSERT_NE(MediaSources::byId(&bank.b, bySamples)->samples, nullptr);
    EXPECT_EQ(findOrFillImpulse(&bank.b, unknown.data(), 1000, 1, 48000, fileHash.c_str()), byFile);
    const ImpulseRecord* f = MediaSources::byId(&bank.b, byFile);
    ASSERT_NE(f->samples, nullptr);
    EXPECT_EQ(f->hash, fileHash) << "the record keeps its identity";
    EXPECT_EQ(findOrFillImpulse(&bank.b, s.data(), 1000, 1, 48000, hashOf("no such file").c_str()), 0u);
}

// RIFF WAVE bytes: a format chunk and a data chunk whose stated size may lie.
Bytes wav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& data,
          uint32_t statedSize = UINT32_MAX) {
    Bytes b = {'R', 'I', 'F', 'F'};
    put32(&b, uint32_t(36 + data.size()));
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    put32(&b, 16);
    put16(&b, format);
    put16(&b, channels);
    put32(&b, rate);
    put32(&b, rate * channels * bits / 8);
    put16(&b, channels * bits / 8);
    put16(&b, bits);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    put32(&b, statedSize == UINT32_MAX ? uint32_t(data.size()) : statedSize);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

Bytes floats(const std::vector<float>& v) {
    Bytes b;
    for (float s : v) {
        uint32_t u;
        std::memcpy(&u, &s, 4);
        put32(&b, u);
    }
    return b;
}

// Fails any block above a limit and remembers the largest asked for.
struct CappedAllocator {
    Allocator record;
    uint64_t largest = 0;
    static constexpr uint64_t kLimit = 128ull << 20;
    static void* alloc(void* user, uint64_t size, uint64_t alignment) {
        auto* self = static_cast<CappedAllocator*>(user);
        if (size > self->largest) self->largest = size;
        return size > kLimit ? nullptr : defaultAlloc(nullptr, size, alignment);
    }
    static void release(void*, void* p, uint64_t size) { defaultFree(nullptr, p, size); }
    CappedAllocator() { record = {alloc, release, this}; }
};

TEST(ImpulseBank, ImpulseFilesGiveTheResultCodesWithBoundedMemory) {
    const std::vector<float> sound = noise(4800, 8);  // 0.1 s at 48 kHz
    std::vector<float> withNan = sound;
    withNan[100] = std::numeric_limits<float>::quiet_NaN();
    const Bytes good = wav(3, 1, 48000, 32, floats(sound));
    Bytes pcm;
    for (int i = 0; i < 960; ++i) put16(&pcm, uint16_t(int16_t(i % 2 ? 12000 : -9000)));
    struct Case {
        const char* what;
        Bytes bytes;
        int error;
    };
    const Case cases[] = {
        {"float mono", good, 0},
        {"16-bit stereo", wav(1, 2, 44100, 16, pcm), 0},
        {"nothing", {}, kImpulseNoSamples},
        {"not audio", Bytes(good.begin() + 8, good.end()), kImpulseNoSamples},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 30), kImpulseNoSamples},
        {"cut inside the samples", Bytes(good.begin(), good.begin() + 44 + 4 * 1000 + 3), 0},
        {"data stated as 4 GB", wav(3, 1, 48000, 32, floats(sound), 0xFFFFFFF0u), 0},
        {"8 channels at 384 kHz stated as 4 GB of nothing", wav(3, 8, 384000, 32, {}, 0xFFFFFFF0u), kImpulseNoSamples},
        {"4 kHz", wav(3, 1, 4000, 32, floats(sound)), kImpulseBadFormat},
        {"nine channels", wav(3, 9, 48000, 32, floats(sound)), kImpulseBadFormat},
        {"silence", wav(3, 1, 48000, 32, floats(std::vector<float>(500, 0.0f))), kImpulseSilent},
        {"a sample not a number", wav(3, 1, 48000, 32, floats(withNan)), kImpulseDamaged},
    };
    for (const Case& c : cases) {
        CappedAllocator capped;
        Bank bank(&capped.record);
        int error = -1;
        const uint32_t id = addImpulseFile(&bank.b, "File", c.bytes.data(), c.bytes.size(), 0, &error, kOriginUser,
                                           kLicenceOwn);
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(id != 0, c.error == 0) << c.what;
        EXPECT_EQ(bank.b.records.count, c.error == 0 ? 1u : 0u) << c.what;
        EXPECT_LE(capped.largest, 64ull << 20) << c.what;
        if (id) {
            const ImpulseRecord* r = MediaSources::byId(&bank.b, id);
            EXPECT_GT(r->frames, 0u) << c.what;
            EXPECT_LE(double(r->frames), 2 * r->rate) << c.what;
        }
    }
    Bank bank;
    const uint32_t id = addImpulseFile(&bank.b, "A", good.data(), good.size(), 7, nullptr, kOriginUser, kLicenceOwn);
    ASSERT_EQ(id, 7u);
    int error = 0;
    EXPECT_EQ(addImpulseFile(&bank.b, "B", good.data(), good.size(), 7, &error, kOriginUser, kLicenceOwn), 0u);
    EXPECT_EQ(error, kImpulseIdUsed);
    // The float file's samples are kept exactly, trimmed where they end.
    const ImpulseRecord* r = MediaSources::byId(&bank.b, id);
    EXPECT_EQ(std::vector<float>(r->samples, r->samples + r->frames),
              std::vector<float>(sound.begin(), sound.begin() + r->frames));
}

}  // namespace
}  // namespace kv
