#include "core/io/gp/GpxContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/io/gp/GpifTesting.h"
#include "core/io/zip/ZipTestArchive.h"
#include "tests/support/PeakAllocator.h"

namespace kv {
namespace {

using gpiftest::Bytes;
using gpiftest::put32;
using gpiftest::sectorArea;
using gpiftest::stored;

// Bits written most significant first, as the compressed form reads them.
struct BitWriter {
    Bytes out;
    int used = 8;
    void bit(uint32_t b) {
        if (used == 8) {
            out.push_back(0);
            used = 0;
        }
        out.back() |= uint8_t((b & 1) << (7 - used++));
    }
    void highFirst(uint32_t v, int n) {
        for (int i = n - 1; i >= 0; --i) bit(v >> i);
    }
    void lowFirst(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) bit(v >> i);
    }
    void literals(const uint8_t* p, size_t n) {
        while (n) {
            const uint32_t run = n < 3 ? uint32_t(n) : 3;
            bit(0);
            lowFirst(run, 2);
            for (uint32_t i = 0; i < run; ++i) highFirst(p[i], 8);
            p += run;
            n -= run;
        }
    }
    void reference(uint32_t width, uint32_t distance, uint32_t length) {
        bit(1);
        highFirst(width, 4);
        lowFirst(distance, width);
        lowFirst(length, width);
    }
};

Bytes compressed(uint32_t declared, const Bytes& stream) {
    Bytes b = {'B', 'C', 'F', 'Z'};
    put32(b, 4, declared);
    b.insert(b.end(), stream.begin(), stream.end());
    return b;
}

// Plain data as a stream: runs of zeros as back-references, the rest literal.
Bytes compress(const Bytes& data) {
    BitWriter w;
    size_t i = 0;
    while (i < data.size()) {
        size_t run = 0;
        while (i + run < data.size() && data[i + run] == 0 && run < 4095) ++run;
        if (i > 0 && data[i - 1] == 0 && run >= 8) {
            // Copies the zero before: distance 1 gives one byte, so repeat doubling distances.
            size_t done = 0;
            while (done < run) {
                const size_t have = i + done;
                size_t zerosBehind = 0;
                while (zerosBehind < have && zerosBehind < 4095 && data[have - 1 - zerosBehind] == 0) ++zerosBehind;
                const size_t take = std::min(run - done, zerosBehind);
                w.reference(12, uint32_t(take), uint32_t(take));
                done += take;
            }
            i += run;
        } else {
            w.literals(&data[i], 1);
            ++i;
        }
    }
    return w.out;
}

struct Result {
    bool ok;
    int32_t version;
    std::string text;
};

Result extract(const Bytes& file, Allocator* allocator = nullptr) {
    Arena work;
    work.init(allocator, 4096);
    GpifText out{};
    Result r{false, -1, {}};
    r.ok = extractGpif(file.data(), file.size(), &work, &out, &r.version);
    r.text.assign(reinterpret_cast<const char*>(out.bytes), out.length);
    work.freeAll();
    return r;
}

const std::string kScore = "<GPIF><Score><Title>t</Title></Score></GPIF>";

TEST(GpxContainer, StoredAndCompressedFormsGiveTheScore) {
    std::string big(10000, 'x');
    for (size_t i = 0; i < big.size(); i += 7) big[i] = char('a' + i % 26);
    for (const std::string& content : {kScore, big, std::string()}) {
        const Bytes area = sectorArea("score.gpif", content);
        Result s = extract(stored(area));
        EXPECT_TRUE(s.ok);
        EXPECT_EQ(s.version, 600);
        EXPECT_EQ(s.text, content);
        Bytes plain = {'B', 'C', 'F', 'S'};
        plain.insert(plain.end(), area.begin(), area.end());
        Result z = extract(compressed(uint32_t(plain.size()), compress(plain)));
        EXPECT_TRUE(z.ok);
        EXPECT_EQ(z.version, 600);
        EXPECT_EQ(z.text, content);
    }
}

TEST(GpxContainer, RefusedContainersAnswerFalseAndSetTheVersionAsDue) {
    const Bytes good = stored(sectorArea("score.gpif", kScore));
    Bytes noScore = stored(sectorArea("score.gpifx", kScore));
    Bytes inSectorZero = stored(sectorArea("score.gpif", kScore, 0, {1}));
    Bytes blockPastEnd = stored(sectorArea("score.gpif", kScore));
    put32(blockPastEnd, 4 + 4096 + 152, 9);  // a second block slot naming a sector past the area
    Bytes sizeLies = stored(sectorArea("score.gpif", kScore, 1, {}, 5000));
    Bytes notBcfs = compressed(100, [] {
        BitWriter w;
        const uint8_t text[] = "NOPE and more";
        w.literals(text, sizeof text);
        return w.out;
    }());
    struct Case {
        const char* why;
        Bytes file;
        int32_t version;
    } cases[] = {
        {"three bytes", {'B', 'C', 'F'}, -1},
        {"no known magic", {'G', 'I', 'F', '8', '9', 'a'}, -1},
        {"PK but no zip", {'P', 'K', 3, 4, 0, 0, 0, 0, 0, 0}, -1},
        {"BCFZ of seven bytes", {'B', 'C', 'F', 'Z', 1, 0, 0}, 600},
        {"declared size 0", compressed(0, compress(good)), 600},
        {"declared size past the limit", compressed(0x10000001, compress(good)), 600},
        {"output not BCFS", notBcfs, 600},
        {"no entry named score.gpif", noScore, 600},
        {"entry in sector 0", inSectorZero, 600},
        {"block past the area", blockPastEnd, 600},
        {"file size beyond its blocks", sizeLies, 600},
        {"area below one sector and an entry head", Bytes(good.begin(), good.begin() + 4 + 4247), 600},
    };
    for (const Case& c : cases) {
        Result r = extract(c.file);
        EXPECT_FALSE(r.ok) << c.why;
        EXPECT_EQ(r.version, c.version) << c.why;
        EXPECT_TRUE(r.text.empty() || !r.ok) << c.why;
    }
}

TEST(GpxContainer, AnAreaOfExactlyOneEntryHeadHoldsAnEmptyScore) {
    Bytes area = sectorArea("score.gpif", "");
    area.resize(4248);
    Array<uint8_t> out;
    out.init(nullptr);
    EXPECT_TRUE(extractFromBcfs(area.data(), area.size(), &out));
    EXPECT_EQ(out.count, 0u);
    out.free();
}

TEST(GpxContainer, BackReferencesAreCheckedAndCut) {
    struct Case {
        const char* why;
        uint32_t width, distance, length;
        bool ok;
        std::string out;
    } cases[] = {
        {"copy within what was made", 4, 3, 3, true, "abcabc"},
        {"length beyond distance copies distance bytes", 4, 2, 9, true, "abcbc"},
        {"distance beyond what was made", 4, 4, 2, false, ""},
        {"distance 0", 4, 0, 2, false, ""},
        {"width 0", 0, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        BitWriter w;
        const uint8_t abc[] = {'a', 'b', 'c'};
        w.literals(abc, 3);
        w.reference(c.width, c.distance, c.length);
        Array<uint8_t> out;
        out.init(nullptr);
        const bool ok = decodeBcfz(w.out.data(), w.out.size(), 100, &out);
        EXPECT_EQ(ok, c.ok) << c.why;
        if (ok) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.data), out.count), c.out) << c.why;
        }
        out.free();
    }
    // The stream ran out while the width was read: decoding just stops.
    BitWriter w;
    const uint8_t a[] = {'a'};
    w.literals(a, 1);  // 11 bits
    w.bit(0);          // an empty literal run: 3 bits
    w.lowFirst(0, 2);
    w.bit(1);  // the flag as bit 15, one width bit, then the end
    w.bit(0);
    ASSERT_EQ(w.out.size(), 2u);
    Array<uint8_t> out;
    out.init(nullptr);
    EXPECT_TRUE(decodeBcfz(w.out.data(), w.out.size(), 100, &out));
    EXPECT_EQ(out.count, 1u);
    out.free();
}

TEST(GpxContainer, AStreamThatEndsEarlyStillGivesAWholeScore) {
    Bytes plain = stored(sectorArea("score.gpif", kScore));
    // Declared far larger than what the stream holds; the output is cut where
    // the score's sectors end, and the stream stops there.
    Result r = extract(compressed(uint32_t(plain.size()) * 4, compress(plain)));
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.text, kScore);
}


TEST(GpxContainer, MemoryFollowsTheDeclaredSizeUpToItsLimitAndIsGivenBack) {
    PeakAllocator a;
    // A lying declared size past the limit takes nothing.
    extract(compressed(0xFFFFFFFF, Bytes(64, 0xFF)), &a.record);
    EXPECT_EQ(a.peak, 0u);
    Bytes plain = stored(sectorArea("score.gpif", kScore));
    Result r = extract(compressed(uint32_t(plain.size()), compress(plain)), &a.record);
    EXPECT_TRUE(r.ok);
    EXPECT_LT(a.peak, plain.size() * 2 + 4096);
    EXPECT_EQ(a.live, 0u);
}

TEST(GpxContainer, PackagesFindTheScoreWhateverItsLetterCase) {
    using ziptest::buildZip;
    using ziptest::RawEntry;
    struct Case {
        const char* why;
        std::vector<RawEntry> entries;
        bool ok;
        std::string text;
    } cases[] = {
        {"stored entry", {{"Content/score.gpif", kScore}}, true, kScore},
        {"deflated entry in another case", {{"content/SCORE.GPIF", kScore, 8}}, true, kScore},
        {"no score entry", {{"Content/other.xml", kScore}}, false, ""},
        {"empty score entry", {{"Content/score.gpif", ""}}, false, ""},
    };
    for (const Case& c : cases) {
        const std::string zip = buildZip(c.entries).bytes;
        Result r = extract(Bytes(zip.begin(), zip.end()));
        EXPECT_EQ(r.ok, c.ok) << c.why;
        EXPECT_EQ(r.version, 700) << c.why;
        EXPECT_EQ(r.text, c.text) << c.why;
    }
}

}  // namespace
}  // namespace kv
