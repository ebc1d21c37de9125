#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/audio/instruments/soundfont/SoundFont.h"
#include "core/audio/instruments/soundfont/SoundFontVorbis.h"
#include "core/base/File.h"

namespace kv {
namespace {

constexpr uint64_t kReadStep = 1u << 20;
constexpr uint64_t kPoolFirstStep = 65536;
constexpr uint64_t kPoolMaxStep = 1u << 20;
constexpr uint64_t kMaxPoolValues = 0x7FFFFFFFu;  // offsets are 32-bit
constexpr uint64_t kMaxRegions = 1u << 19;
constexpr uint64_t kMaxGeneratorVisits = 1u << 26;  // bounds the work of a crafted zone web

enum ListIndex { kPhdr, kPbag, kPmod, kPgen, kInst, kIbag, kImod, kIgen, kShdr, kListCount };
constexpr const char* kListIds[kListCount] = {"phdr", "pbag", "pmod", "pgen", "inst", "ibag", "imod", "igen", "shdr"};
constexpr uint32_t kRecordSizes[kListCount] = {38, 4, 10, 4, 22, 4, 10, 4, 46};

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24); }

struct Block {
    uint8_t* data;
    uint64_t size;       // bytes of the chunk
    uint64_t allocated;  // bytes of the block (at least 1)
};

struct Reader {
    const SoundFontStream* stream;
    Allocator* allocator;
    uint64_t maxPoolValues;
    Block lists[kListCount];
    Block sampleData;
    bool sampleDataIsPool;  // "smpo": one Ogg stream of the whole pool
};

void freeBlock(Allocator* a, Block* b) {
    if (b->data) a->free(a->user, b->data, b->allocated);
    *b = {};
}

bool readExact(Reader& r, void* buffer, uint64_t size) { return r.stream->read(r.stream->user, buffer, size) == size; }

// Reads size bytes into a block that grows with the data actually read, so a
// size field far beyond the end of the file never asks for a huge block.
bool readBlock(Reader& r, uint64_t size, Block* out) {
    Allocator* a = r.allocator;
    uint64_t capacity = std::min<uint64_t>(size ? size : 1, kReadStep);
    uint8_t* data = static_cast<uint8_t*>(a->alloc(a->user, capacity, 16));
    if (!data) return false;
    uint64_t got = 0;
    while (got < size) {
        if (got == capacity) {
            uint64_t grown = std::min(size, capacity * 2);
            uint8_t* bigger = static_cast<uint8_t*>(allocatorResize(a, data, capacity, &grown, 16));
            if (!bigger) {
                a->free(a->user, data, capacity);
                return false;
            }
            data = bigger;
            capacity = grown;
        }
        uint64_t want = std::min(capacity, size) - got;
        if (!readExact(r, data + got, want)) {
            a->free(a->user, data, capacity);
            return false;
        }
        got += want;
    }
    *out = {data, size, capacity};
    return true;
}

struct Chunk {
    char id[4];
    uint32_t size;
    char form[4];
};

bool idByteValid(char c) { return c >= '!' && c <= 'y'; }
bool idIs(const char* id, const char* name) { return std::memcmp(id, name, 4) == 0; }

// A chunk header inside a parent with *remaining bytes left (null at the top).
bool readChunk(Reader& r, Chunk* c, uint64_t* remaining) {
    uint8_t header[8];
    if (remaining && *remaining < 8) return false;
    if (!readExact(r, header, 8)) return false;
    std::memcpy(c->id, header, 4);
    c->size = le32(header + 4);
    if (!idByteValid(c->id[0])) return false;
    if (remaining) {
        if (uint64_t(c->size) + 8 > *remaining) return false;
        *remaining -= uint64_t(c->size) + 8;
    }
    bool riff = idIs(c->id, "RIFF");
    if (riff && remaining) return false;
    if (riff || idIs(c->id, "LIST")) {
        if (c->size < 4 || !readExact(r, c->form, 4) || !idByteValid(c->form[0])) return false;
        c->size -= 4;
    }
    return true;
}

bool skipBytes(Reader& r, uint64_t count) { return count == 0 || r.stream->skip(r.stream->user, count); }

bool readPdta(Reader& r, uint64_t size) {
    while (size >= 8) {
        Chunk c;
        if (!readChunk(r, &c, &size)) return false;
        int index = -1;
        for (int i = 0; i < kListCount; i++)
            if (idIs(c.id, kListIds[i])) index = i;
        if (index < 0 || c.size % kRecordSizes[index] != 0) {
            if (!skipBytes(r, c.size)) return false;
            continue;
        }
        freeBlock(r.allocator, &r.lists[index]);
        if (!readBlock(r, c.size, &r.lists[index])) return false;
    }
    return skipBytes(r, size);
}

bool readSdta(Reader& r, uint64_t size) {
    while (size >= 8) {
        Chunk c;
        if (!readChunk(r, &c, &size)) return false;
        bool pool = idIs(c.id, "smpo");
        if (!r.sampleData.data && c.size >= 2 && (pool || idIs(c.id, "smpl"))) {
            if (!readBlock(r, c.size, &r.sampleData)) return false;
            r.sampleDataIsPool = pool;
        } else if (!skipBytes(r, c.size)) {
            return false;
        }
    }
    return skipBytes(r, size);
}

// ---- the float sample pool ----

struct Pool {
    float* data;
    uint64_t count;
    uint64_t capacity;
    uint64_t dataBytes;
    uint64_t limit;
    Allocator* allocator;
};

bool poolReserve(Pool& p, uint64_t need) {
    if (need <= p.capacity) return true;
    if (need > p.limit) return false;
    uint64_t capacity = p.capacity;
    if (capacity == 0)
        capacity = p.dataBytes > kPoolMaxStep ? p.dataBytes - p.dataBytes % kPoolMaxStep : kPoolFirstStep;
    while (capacity < need) capacity += std::min(capacity, kPoolMaxStep);
    capacity = std::min(capacity, p.limit);
    uint64_t bytes = capacity * sizeof(float);
    void* grown = allocatorResize(p.allocator, p.data, p.capacity * sizeof(float), &bytes, 16);
    if (!grown) return false;
    p.data = static_cast<float*>(grown);
    p.capacity = bytes / sizeof(float);
    return true;
}

// Real Vorbis streams give about 10 values per byte even at their lowest
// qualities; a stream that claims far more (a crafted run of empty packets
// standing for hours of silence) is refused before it can take gigabytes.
constexpr uint64_t kMostValuesPerVorbisByte = 256;
constexpr uint64_t kLeastVorbisValues = 1 << 16;

bool poolAppendVorbis(Pool& p, const uint8_t* bytes, uint64_t size, uint64_t* decoded) {
    SoundFontVorbis* v = soundFontVorbisOpen(bytes, size);
    if (!v) return false;
    uint64_t start = p.count;
    const uint64_t most = size * kMostValuesPerVorbisByte + kLeastVorbisValues;
    float piece[4096];
    bool ok = true;
    for (;;) {
        int32_t n = soundFontVorbisRead(v, piece, 4096);
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (p.count - start + uint64_t(n) > most || !poolReserve(p, p.count + uint64_t(n))) {
            ok = false;
            break;
        }
        std::memcpy(p.data + p.count, piece, size_t(n) * sizeof(float));
        p.count += uint64_t(n);
    }
    soundFontVorbisClose(v);
    *decoded = p.count - start;
    return ok;
}

struct SampleInfo {
    int64_t start, end, loopStart, loopEnd;
    uint32_t sampleRate;
    uint8_t pitch;
    int8_t correction;
};

// Builds the pool and each sample's place in it; false when a compressed
// sample does not decode or memory runs out.
bool buildPool(Reader& r, Pool& pool, SampleInfo* infos, uint32_t sampleTotal) {
    pool.dataBytes = r.sampleData.size;
    const uint8_t* headers = r.lists[kShdr].data;
    for (uint32_t i = 0; i < sampleTotal; i++) {
        const uint8_t* h = headers + uint64_t(i) * 46;
        SampleInfo& s = infos[i];
        s = {le32(h + 20), le32(h + 24), le32(h + 28), le32(h + 32), le32(h + 36), h[40], int8_t(h[41])};
    }
    const uint8_t* data = r.sampleData.data;
    uint64_t bytes = r.sampleData.size;
    if (r.sampleDataIsPool) {
        uint64_t decoded;
        return poolAppendVorbis(pool, data, bytes, &decoded);
    }
    uint64_t values = bytes / 2;
    bool moved = false;
    for (uint32_t i = 0; i < sampleTotal; i++) {
        SampleInfo& s = infos[i];
        uint16_t type = le16(headers + uint64_t(i) * 46 + 44);
        if (type & 0x30) {
            uint64_t from = uint64_t(s.start), to = uint64_t(s.end);
            if (to <= from || to > bytes || to - from < 4 || std::memcmp(data + from, "OggS", 4) != 0) {
                s.start = s.end = s.loopStart = s.loopEnd = 0;
                continue;
            }
            int64_t at = int64_t(pool.count);
            uint64_t decoded;
            if (!poolAppendVorbis(pool, data + from, to - from, &decoded)) return false;
            moved = true;  // later 16-bit samples follow at the pool's end
            s.start = at;
            s.end = at + int64_t(decoded);
            s.loopStart += at;
            s.loopEnd += at;
            continue;
        }
        uint64_t last = i + 1 == sampleTotal ? values : std::min<uint64_t>(uint64_t(std::max(s.end, s.loopEnd)), values);
        if (!moved) {
            if (last > pool.count) {
                if (!poolReserve(pool, last)) return false;
                for (uint64_t k = pool.count; k < last; k++) pool.data[k] = float(int16_t(le16(data + 2 * k))) / 32767.0f;
                pool.count = last;
            }
            continue;
        }
        uint64_t from = std::min<uint64_t>(uint64_t(s.start), values);
        int64_t shift = int64_t(pool.count) - int64_t(from);
        if (last > from) {
            if (!poolReserve(pool, pool.count + (last - from))) return false;
            for (uint64_t k = from; k < last; k++) pool.data[pool.count++] = float(int16_t(le16(data + 2 * k))) / 32767.0f;
        }
        s.start += shift;
        s.end += shift;
        s.loopStart += shift;
        s.loopEnd += shift;
    }
    return true;
}

// ---- generators ----

enum GenKind : uint8_t { kGenNone, kGenA, kGenC, kGenI, kGenF, kGenKeys, kGenVels, kGenModes, kGenSet, kGenInstrument, kGenSample };

struct GenInfo {
    uint8_t kind;
    uint8_t field;
    float scale;
    float low, high;  // clamp of the combined value; low > high: none
};

constexpr float kNo = 1, kNoHigh = 0;
constexpr GenInfo kGenerators[61] = {
    {kGenA, 4, 1, kNo, kNoHigh},  {kGenA, 5, 1, kNo, kNoHigh},  {kGenA, 6, 1, kNo, kNoHigh},  {kGenA, 7, 1, kNo, kNoHigh},
    {kGenC, 4, 1, kNo, kNoHigh},                                                                                         // 4
    {kGenI, 38, 1, -12000, 12000}, {kGenI, 41, 1, -12000, 12000}, {kGenI, 32, 1, -12000, 12000},                       // 5-7
    {kGenI, 31, 1, 1500, 13500},   {kGenI, 30, 1, 0, 960},        {kGenI, 34, 1, -12000, 12000}, {kGenI, 33, 1, -12000, 12000},  // 8-11
    {kGenC, 5, 1, kNo, kNoHigh},   {kGenI, 35, 1, -960, 960},                                                          // 12-13
    {}, {}, {},                                                                                                         // 14-16
    {kGenF, 13, 0.001f, -0.5f, 0.5f},                                                                                  // 17
    {}, {}, {},                                                                                                         // 18-20
    {kGenF, 36, 1, -12000, 5000},  {kGenI, 37, 1, -16000, 4500}, {kGenF, 39, 1, -12000, 5000}, {kGenI, 40, 1, -16000, 4500},  // 21-24
    {kGenF, 22, 1, -12000, 5000},  {kGenF, 23, 1, -12000, 8000}, {kGenF, 24, 1, -12000, 5000}, {kGenF, 25, 1, -12000, 8000},   // 25-28
    {kGenF, 26, 1, 0, 1000},       {kGenF, 27, 1, -12000, 8000}, {kGenF, 28, 1, -1200, 1200},  {kGenF, 29, 1, -1200, 1200},    // 29-32
    {kGenF, 14, 1, -12000, 5000},  {kGenF, 15, 1, -12000, 8000}, {kGenF, 16, 1, -12000, 5000}, {kGenF, 17, 1, -12000, 8000},   // 33-36
    {kGenF, 18, 1, 0, 1440},       {kGenF, 19, 1, -12000, 8000}, {kGenF, 20, 1, -1200, 1200},  {kGenF, 21, 1, -1200, 1200},    // 37-40
    {kGenInstrument, 0, 1, kNo, kNoHigh}, {},                                                                          // 41-42
    {kGenKeys, 2, 1, kNo, kNoHigh}, {kGenVels, 2, 1, kNo, kNoHigh},                                                    // 43-44
    {kGenC, 6, 1, kNo, kNoHigh},   {}, {},                                                                              // 45-47
    {kGenF, 12, 0.01f, 0, 14.4f},  {},                                                                                  // 48-49
    {kGenC, 7, 1, kNo, kNoHigh},   {kGenI, 8, 1, kNo, kNoHigh},  {kGenI, 9, 1, kNo, kNoHigh},                           // 50-52
    {kGenSample, 0, 1, kNo, kNoHigh}, {kGenModes, 0, 1, kNo, kNoHigh}, {},                                             // 53-55
    {kGenI, 11, 1, kNo, kNoHigh},  {kGenSet, 3, 1, kNo, kNoHigh}, {kGenSet, 10, 1, kNo, kNoHigh},                       // 56-58
    {}, {},
};

// Generator values of one zone, unscaled, by region word.
struct Zone {
    int32_t v[42];
    uint8_t keyLow, keyHigh, velLow, velHigh;
};

Zone presetStart() {
    Zone z{};
    z.keyHigh = z.velHigh = 127;
    return z;
}

Zone instrumentDefaults() {
    Zone z = presetStart();
    for (int f : {14, 15, 16, 17, 19, 22, 23, 24, 25, 27, 36, 39}) z.v[f] = -12000;
    z.v[10] = -1;
    z.v[11] = 100;
    z.v[31] = 13500;
    return z;
}

void applyGenerator(Zone& z, uint16_t id, uint16_t raw) {
    if (id > 60) return;
    const GenInfo& g = kGenerators[id];
    int32_t amount = int16_t(raw);
    switch (g.kind) {
        case kGenA: z.v[g.field] += amount; break;
        case kGenC: z.v[g.field] += amount * 32768; break;
        case kGenI:
        case kGenF: z.v[g.field] = amount; break;
        case kGenKeys: z.keyLow = uint8_t(raw & 0xFF), z.keyHigh = uint8_t(raw >> 8); break;
        case kGenVels: z.velLow = uint8_t(raw & 0xFF), z.velHigh = uint8_t(raw >> 8); break;
        case kGenModes: z.v[0] = (raw & 3) == 1 ? 1 : (raw & 3) == 3 ? 2 : 0; break;
        case kGenSet: z.v[g.field] = g.field == 3 ? int32_t(raw) : amount; break;
        default: break;
    }
}

double timecentsToSeconds(double t) { return t < -11950 ? 0.0 : std::exp2(t / 1200.0); }

int64_t clampPool(int64_t v, uint64_t pool) { return v < 0 ? 0 : v > int64_t(pool) ? int64_t(pool) : v; }

void makeRegion(const Zone& preset, const Zone& inst, const SampleInfo& s, uint64_t pool, SoundFontRegion* out) {
    double sum[42];
    for (int f = 0; f < 42; f++) sum[f] = double(inst.v[f]);
    for (int id = 0; id <= 60; id++) {
        const GenInfo& g = kGenerators[id];
        if (g.kind != kGenA && g.kind != kGenC && g.kind != kGenI && g.kind != kGenF) continue;
        if (g.kind == kGenC) continue;  // the A generator of the same word adds the preset value once
        double v = double(inst.v[g.field]) + double(preset.v[g.field]);
        if (g.kind == kGenF) v *= g.scale;
        if (g.low <= g.high) v = std::clamp(v, double(g.low), double(g.high));
        sum[g.field] = v;
    }
    SoundFontRegion& r = *out;
    std::memset(&r, 0, sizeof r);
    r.loopMode = uint32_t(inst.v[0]);
    r.keyLow = std::max(preset.keyLow, inst.keyLow);
    r.keyHigh = std::min(preset.keyHigh, inst.keyHigh);
    r.velocityLow = std::max(preset.velLow, inst.velLow);
    r.velocityHigh = std::min(preset.velHigh, inst.velHigh);
    r.group = uint32_t(inst.v[3]);
    r.transpose = int32_t(sum[8]);
    r.tune = int32_t(sum[9]) + s.correction;
    r.pitchKeyCenter = inst.v[10] == -1 ? int32_t(s.pitch) : inst.v[10];
    r.pitchKeyTrack = int32_t(sum[11]);
    r.attenuation = float(sum[12]);
    r.pan = float(sum[13]);
    for (int k = 0; k < 8; k++) {
        r.ampEnv[k] = float(sum[14 + k]);
        r.modEnv[k] = float(sum[22 + k]);
    }
    r.initialFilterQ = int32_t(sum[30]);
    r.initialFilterFc = int32_t(sum[31]);
    r.modEnvToPitch = int32_t(sum[32]);
    r.modEnvToFilterFc = int32_t(sum[33]);
    r.modLfoToFilterFc = int32_t(sum[34]);
    r.modLfoToVolume = int32_t(sum[35]);
    r.delayModLfo = float(timecentsToSeconds(sum[36]));
    r.freqModLfo = int32_t(sum[37]);
    r.modLfoToPitch = int32_t(sum[38]);
    r.delayVibLfo = float(timecentsToSeconds(sum[39]));
    r.freqVibLfo = int32_t(sum[40]);
    r.vibLfoToPitch = int32_t(sum[41]);
    for (float* env : {r.ampEnv, r.modEnv}) {
        env[kEnvDelay] = float(timecentsToSeconds(env[kEnvDelay]));
        env[kEnvAttack] = float(timecentsToSeconds(env[kEnvAttack]));
        env[kEnvRelease] = float(timecentsToSeconds(env[kEnvRelease]));
        if (env[kEnvKeyToHold] == 0) env[kEnvHold] = float(timecentsToSeconds(env[kEnvHold]));
        if (env[kEnvKeyToDecay] == 0) env[kEnvDecay] = float(timecentsToSeconds(env[kEnvDecay]));
    }
    float ampSustain = r.ampEnv[kEnvSustain];
    r.ampEnv[kEnvSustain] = ampSustain / -10.0f > -100.0f ? float(std::pow(10.0, -ampSustain / 200.0)) : 0.0f;
    r.modEnv[kEnvSustain] = std::max(0.0f, 1.0f - r.modEnv[kEnvSustain] / 1000.0f);
    // The sample's place; every offset stays inside the pool.
    int64_t end = s.end + int64_t(sum[5]) + 1;
    r.end = uint32_t(end == 0 ? int64_t(pool) : clampPool(end, pool));
    r.offset = uint32_t(std::min<int64_t>(clampPool(s.start + int64_t(sum[4]), pool), r.end));
    r.loopStart = uint32_t(clampPool(s.loopStart + int64_t(sum[6]), pool));
    r.loopEnd = uint32_t(clampPool(int64_t(sum[7]) + s.loopEnd - (s.loopEnd != 0 ? 1 : 0), pool));
    r.sampleRate = s.sampleRate;
}

struct Lists {
    const uint8_t *phdr, *pbag, *pgen, *inst, *ibag, *igen;
    uint32_t phdrCount, pbagCount, pgenCount, instCount, ibagCount, igenCount;
    const SampleInfo* samples;
    uint32_t sampleTotal;
    uint64_t pool;
    uint64_t visits;
};

// Zones [first, next) of a list, clipped to the bags that have a successor.
void zoneRange(uint32_t first, uint32_t next, uint32_t bagCount, uint32_t* from, uint32_t* to) {
    uint32_t limit = bagCount ? bagCount - 1 : 0;
    *from = std::min(first, limit);
    *to = std::max(*from, std::min(next, limit));
}

void genRange(const uint8_t* bags, uint32_t zone, uint32_t genCount, uint32_t* from, uint32_t* to) {
    uint32_t a = le16(bags + uint64_t(zone) * 4), b = le16(bags + uint64_t(zone + 1) * 4);
    *from = std::min(a, genCount);
    *to = std::max(*from, std::min(b, genCount));
}

bool rangesMeet(const Zone& a, const Zone& b) {
    return std::max(a.keyLow, b.keyLow) <= std::min(a.keyHigh, b.keyHigh) &&
           std::max(a.velLow, b.velLow) <= std::min(a.velHigh, b.velHigh);
}

// Regions of one instrument under a preset zone; counts when out is null.
// False when the work budget runs out.
bool walkInstrument(Lists& l, uint32_t index, const Zone& preset, SoundFontRegion* out, uint64_t* count) {
    const uint8_t* rec = l.inst + uint64_t(index) * 22;
    uint32_t from, to;
    zoneRange(le16(rec + 20), le16(rec + 22 + 20), l.ibagCount, &from, &to);
    Zone global = instrumentDefaults();
    for (uint32_t z = from; z < to; z++) {
        Zone zone = global;
        bool hasSample = false;
        uint32_t g0, g1;
        genRange(l.ibag, z, l.igenCount, &g0, &g1);
        l.visits += g1 - g0 + 1;
        if (l.visits > kMaxGeneratorVisits) return false;
        for (uint32_t g = g0; g < g1; g++) {
            uint16_t id = le16(l.igen + uint64_t(g) * 4), amount = le16(l.igen + uint64_t(g) * 4 + 2);
            if (id != 53) {
                applyGenerator(zone, id, amount);
                continue;
            }
            hasSample = true;
            if (amount >= l.sampleTotal || !rangesMeet(preset, zone)) continue;
            if (*count >= kMaxRegions) return false;
            if (out) makeRegion(preset, zone, l.samples[amount], l.pool, out + *count);
            ++*count;
        }
        if (z == from && !hasSample) global = zone;
    }
    return true;
}

bool walkPreset(Lists& l, uint32_t index, SoundFontRegion* out, uint64_t* count) {
    const uint8_t* rec = l.phdr + uint64_t(index) * 38;
    uint32_t from, to;
    zoneRange(le16(rec + 24), le16(rec + 38 + 24), l.pbagCount, &from, &to);
    Zone global = presetStart();
    uint32_t instruments = l.instCount ? l.instCount - 1 : 0;
    for (uint32_t z = from; z < to; z++) {
        Zone zone = global;
        bool hasInstrument = false;
        uint32_t g0, g1;
        genRange(l.pbag, z, l.pgenCount, &g0, &g1);
        l.visits += g1 - g0 + 1;
        if (l.visits > kMaxGeneratorVisits) return false;
        for (uint32_t g = g0; g < g1; g++) {
            uint16_t id = le16(l.pgen + uint64_t(g) * 4), amount = le16(l.pgen + uint64_t(g) * 4 + 2);
            if (id != 41) {
                applyGenerator(zone, id, amount);
                continue;
            }
            hasInstrument = true;
            if (amount < instruments && !walkInstrument(l, amount, zone, out, count)) return false;
        }
        if (z == from && !hasInstrument) global = zone;
    }
    return true;
}

void freeFontParts(Allocator* a, SoundFontPreset* presets, int32_t presetCount, float* samples, uint64_t sampleCapacity) {
    if (presets) {
        for (int32_t i = 0; i < presetCount; i++)
            if (presets[i].regions) a->free(a->user, presets[i].regions, uint64_t(presets[i].regionCount) * sizeof(SoundFontRegion));
        a->free(a->user, presets, uint64_t(presetCount) * sizeof(SoundFontPreset));
    }
    if (samples) a->free(a->user, samples, sampleCapacity * sizeof(float));
}

SoundFont* buildFont(Reader& r) {
    Allocator* a = r.allocator;
    for (int i = 0; i < kListCount; i++)
        if (!r.lists[i].data) return nullptr;
    if (!r.sampleData.data) return nullptr;
    auto records = [&](int i) { return uint32_t(std::min<uint64_t>(r.lists[i].size / kRecordSizes[i], 0xFFFFFFFFu)); };
    Lists l{};
    l.phdr = r.lists[kPhdr].data, l.phdrCount = records(kPhdr);
    l.pbag = r.lists[kPbag].data, l.pbagCount = records(kPbag);
    l.pgen = r.lists[kPgen].data, l.pgenCount = records(kPgen);
    l.inst = r.lists[kInst].data, l.instCount = records(kInst);
    l.ibag = r.lists[kIbag].data, l.ibagCount = records(kIbag);
    l.igen = r.lists[kIgen].data, l.igenCount = records(kIgen);
    uint32_t sampleTotal = records(kShdr) ? records(kShdr) - 1 : 0;
    l.sampleTotal = sampleTotal;

    Pool pool{nullptr, 0, 0, 0, r.maxPoolValues, a};
    uint64_t infoBytes = (uint64_t(sampleTotal) + 1) * sizeof(SampleInfo);
    SampleInfo* infos = static_cast<SampleInfo*>(a->alloc(a->user, infoBytes, 8));
    if (!infos) return nullptr;
    bool ok = buildPool(r, pool, infos, sampleTotal);
    // Trimmed to the used length plus one zero, so that interpolation may
    // read one value past the last without a test.
    if (ok) {
        uint64_t keep = pool.count + 1;
        uint64_t bytes = keep * sizeof(float);
        void* trimmed = allocatorResize(a, pool.data, pool.capacity * sizeof(float), &bytes, 16);
        ok = trimmed != nullptr;
        if (ok) pool.data = static_cast<float*>(trimmed), pool.capacity = bytes / sizeof(float), pool.data[pool.count] = 0.0f;
    }
    l.samples = infos;
    l.pool = pool.count;

    int32_t presetCount = int32_t(l.phdrCount ? std::min<uint32_t>(l.phdrCount - 1, 0xFFFF) : 0);
    SoundFontPreset* presets = nullptr;
    if (ok && presetCount > 0) {
        presets = static_cast<SoundFontPreset*>(a->alloc(a->user, uint64_t(presetCount) * sizeof(SoundFontPreset), 8));
        ok = presets != nullptr;
        if (ok) std::memset(presets, 0, uint64_t(presetCount) * sizeof(SoundFontPreset));
    }
    // Sorted by bank then number, file order kept among equals.
    uint32_t* order = nullptr;
    if (ok && presetCount > 0) {
        order = static_cast<uint32_t*>(a->alloc(a->user, uint64_t(presetCount) * 4, 4));
        ok = order != nullptr;
    }
    if (ok && presetCount > 0) {
        for (int32_t i = 0; i < presetCount; i++) order[i] = uint32_t(i);
        auto key = [&](uint32_t i) {
            const uint8_t* rec = l.phdr + uint64_t(i) * 38;
            return (uint32_t(le16(rec + 22)) << 16) | le16(rec + 20);
        };
        std::stable_sort(order, order + presetCount, [&](uint32_t x, uint32_t y) { return key(x) < key(y); });
        uint64_t total = 0;
        for (int32_t k = 0; ok && k < presetCount; k++) {
            uint32_t i = order[k];
            const uint8_t* rec = l.phdr + uint64_t(i) * 38;
            SoundFontPreset& p = presets[k];
            std::memcpy(p.name, rec, 20);
            p.name[19] = 0;
            p.preset = le16(rec + 20);
            p.bank = le16(rec + 22);
            uint64_t count = 0;
            ok = walkPreset(l, i, nullptr, &count);
            total += count;
            if (ok && total > kMaxRegions) ok = false;
            if (ok && count) {
                p.regions = static_cast<SoundFontRegion*>(a->alloc(a->user, count * sizeof(SoundFontRegion), 8));
                ok = p.regions != nullptr;
                if (ok) {
                    p.regionCount = int32_t(count);
                    uint64_t filled = 0;
                    ok = walkPreset(l, i, p.regions, &filled) && filled == count;
                }
            }
        }
    }
    if (order) a->free(a->user, order, uint64_t(presetCount) * 4);
    a->free(a->user, infos, infoBytes);
    SoundFont* font = nullptr;
    if (ok) {
        font = static_cast<SoundFont*>(a->alloc(a->user, sizeof(SoundFont), 8));
        ok = font != nullptr;
    }
    if (!ok) {
        freeFontParts(a, presets, presetCount, pool.data, pool.capacity);
        return nullptr;
    }
    std::memset(font, 0, sizeof *font);
    font->presets = presets;
    font->presetCount = presets ? presetCount : 0;
    font->samples = pool.data;
    font->sampleCount = uint32_t(pool.count);
    font->sampleCapacity = pool.capacity;
    font->outputRate = 44100.0f;
    font->allocator = a;
    return font;
}

}  // namespace

void freeSoundFontShared(SoundFont* font) {
    freeFontParts(font->allocator, font->presets, font->presetCount, font->samples, font->sampleCapacity);
    font->presets = nullptr;
    font->samples = nullptr;
}

SoundFont* loadSoundFontStream(const SoundFontStream* stream, uint64_t maxPoolValues) {
    if (!stream || !stream->read || !stream->skip) return nullptr;
    Reader r{};
    r.stream = stream;
    r.maxPoolValues = maxPoolValues && maxPoolValues < kMaxPoolValues ? maxPoolValues : kMaxPoolValues;
    r.allocator = defaultAllocator();
    SoundFont* font = nullptr;
    Chunk top;
    if (readChunk(r, &top, nullptr) && idIs(top.id, "RIFF") && idIs(top.form, "sfbk")) {
        uint64_t size = top.size;
        bool ok = true;
        while (ok && size >= 8) {
            Chunk c;
            if (!readChunk(r, &c, &size)) {
                ok = false;
                break;
            }
            if (idIs(c.id, "LIST") && idIs(c.form, "pdta"))
                ok = readPdta(r, c.size);
            else if (idIs(c.id, "LIST") && idIs(c.form, "sdta"))
                ok = readSdta(r, c.size);
            else
                ok = skipBytes(r, c.size);
        }
        if (ok) font = buildFont(r);
    }
    for (int i = 0; i < kListCount; i++) freeBlock(r.allocator, &r.lists[i]);
    freeBlock(r.allocator, &r.sampleData);
    return font;
}

namespace {

struct MemoryStream {
    const uint8_t* bytes;
    uint64_t size, at;
};

uint64_t memoryRead(void* user, void* buffer, uint64_t size) {
    auto* m = static_cast<MemoryStream*>(user);
    uint64_t n = std::min(size, m->size - m->at);
    std::memcpy(buffer, m->bytes + m->at, n);
    m->at += n;
    return n;
}

bool memorySkip(void* user, uint64_t count) {
    auto* m = static_cast<MemoryStream*>(user);
    if (count > m->size - m->at) return false;
    m->at += count;
    return true;
}

uint64_t fileRead(void* user, void* buffer, uint64_t size) { return std::fread(buffer, 1, size, static_cast<FILE*>(user)); }

bool fileSkip(void* user, uint64_t count) {
    FILE* f = static_cast<FILE*>(user);
    if (count > 0x7FFFFFFF) return false;
    char probe;
    // Reading the last byte proves the file really is that long.
    if (count == 0) return true;
    if (std::fseek(f, long(count - 1), SEEK_CUR) != 0) return false;
    return std::fread(&probe, 1, 1, f) == 1;
}

}  // namespace

SoundFont* loadSoundFontMemory(const void* bytes, uint64_t size, uint64_t maxPoolValues) {
    MemoryStream m{static_cast<const uint8_t*>(bytes), bytes ? size : 0, 0};
    SoundFontStream stream{memoryRead, memorySkip, &m};
    return loadSoundFontStream(&stream, maxPoolValues);
}

SoundFont* loadSoundFont(const char* path) {
    FILE* f = openFile(path, "rb");
    if (!f) return nullptr;
    SoundFontStream stream{fileRead, fileSkip, f};
    SoundFont* font = loadSoundFontStream(&stream);
    std::fclose(f);
    return font;
}

}  // namespace kv
