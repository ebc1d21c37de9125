#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/audio/instruments/kits/Sfz.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

// Kits far beyond any real one (a key range mapped many times over) stop here.
constexpr uint32_t kSfzRecordsMax = 1u << 19;

struct Alias {
    int64_t from, to;
};

int64_t resolve(const Array<Alias>& aliases, int64_t g) {
    for (uint32_t step = 0; step < aliases.count; ++step) {
        bool moved = false;
        for (const Alias& a : aliases)
            if (a.from == g) {
                g = a.to;
                moved = true;
                break;
            }
        if (!moved) break;
    }
    return g;
}

float builtinCurve(int32_t index, float x) {
    switch (index) {
        case 1: return 2 * x - 1;
        case 2: return 1 - x;
        case 3: return 1 - 2 * x;
        case 4: return x * x;
        case 5: return std::sqrt(std::max(0.0f, x));
        default: return x;
    }
}

int32_t roundRobinOf(const SfzRegion& r) {
    if (r.seqLength >= 2) return r.seqPosition;
    if (r.lorand > 0 || r.hirand < 1) return int32_t(std::lround(std::clamp(r.lorand, -1e6f, 1e6f) * 1000.0f));
    return 0;
}

bool regionLoops(const SfzRegion& r) {
    if (r.loopMode == 1 || r.loopMode == 2) return true;
    return r.loopMode < 0 && r.loopEnd > r.loopStart;
}

struct ZoneKey {
    int32_t lo, hi, centre, release, articulation, string;
    bool operator==(const ZoneKey&) const = default;
};

ZoneKey zoneKeyOf(const SfzRegion& r) {
    ZoneKey k;
    k.lo = std::clamp(r.lokey, 0, 127);
    k.hi = r.hikey >= 128 ? 127 : std::max(r.hikey, k.lo);
    k.centre = r.keycenter < 0 ? 60 : std::min(r.keycenter, 127);
    k.release = r.release;
    k.articulation = r.articulation;
    k.string = r.string;
    return k;
}

struct FinalZone {
    ZoneKey key;
    int32_t firstRegion;
};

struct LayerRecord {
    uint16_t piece;  // or zone
    uint8_t technique;
    uint8_t lovel, hivel;
    uint8_t reserved[3];
    int32_t roundRobin;
    int32_t region;
    int32_t record;
    int32_t mic;
};

bool sameHit(const LayerRecord& a, const LayerRecord& b) {
    return a.piece == b.piece && a.technique == b.technique && a.lovel == b.lovel && a.hivel == b.hivel &&
           a.roundRobin == b.roundRobin;
}

bool velocitiesOverlap(const SfzRegion& a, const SfzRegion& b) { return a.hivel >= b.lovel && b.hivel >= a.lovel; }

uint8_t clampVel(int32_t v) { return uint8_t(std::clamp(v, 1, 127)); }

const KitMicEntry* micEntryFor(const KitLoad* load, const char* path) {
    for (uint32_t i = 0; i < load->micCount; ++i)
        if (load->mics[i].match[0] && containsNoCase(path, load->mics[i].match)) return &load->mics[i];
    return nullptr;
}

// Choke numbers 1..32 for group and off_by values, in order of first use.
uint8_t chokeNumber(Array<int64_t>* seen, int64_t value) {
    if (value == 0) return 0;
    for (uint32_t i = 0; i < seen->count; ++i)
        if ((*seen)[i] == value) return uint8_t(i + 1);
    if (seen->count >= 32) return 0;
    seen->push(value);
    return uint8_t(seen->count);
}

// The region's sample adjusted for its level, pitch, range, loop and pan.
uint32_t adjustSample(KitLoad* load, uint32_t index, const SfzRegion& r) {
    SampleKit* kit = load->kit;
    const KitSample loaded = kit->samples[index];
    KitSample s = loaded;
    const float g = float(std::pow(10.0, double(r.volume + r.headerVolume) / 20.0)) * r.amplitude;
    s.scale *= g;
    s.peak *= g;
    s.rate *= float(std::pow(2.0, (100.0 * r.transpose + r.tune) / 1200.0));
    if (!std::isfinite(s.rate) || s.rate <= 0) s.rate = loaded.rate;
    if (r.end != 0) {
        s.frames = uint32_t(std::min<uint64_t>(s.frames, uint64_t(r.end) + 1));
        s.headFrames = std::min(s.headFrames, s.frames);
    }
    if (r.offset > 0 && r.offset < s.frames) {
        const uint32_t inMemory = std::min(r.offset, s.headFrames);
        s.start += s.channels * inMemory;
        s.frames -= r.offset;
        s.headFrames -= inMemory;
        s.fileOffsetFrames += r.offset;
    }
    if (kit->melodic) {
        const int64_t ls = int64_t(r.loopStart) - int64_t(r.offset), le = int64_t(r.loopEnd) - int64_t(r.offset);
        s.loopStart = uint32_t(std::clamp<int64_t>(ls, 0, UINT32_MAX));
        s.loopEnd = uint32_t(std::clamp<int64_t>(le, 0, s.frames));
        const int32_t mode = r.loopMode >= 0 ? r.loopMode : (r.loopEnd > r.loopStart ? 1 : 0);
        s.mode = uint8_t(mode);
        if ((mode == 1 || mode == 2) && !(s.loopEnd > s.loopStart + 1)) s.mode = 0;
    }
    if (r.pan != 0) {
        const KitMicEntry* e = micEntryFor(load, r.sample);
        if (!(e && e->hasPan)) {
            s.hasPan = 1;
            s.pan = std::clamp(r.pan / 100.0f, -1.0f, 1.0f);
        }
    }
    if (std::memcmp(&s, &loaded, sizeof s) == 0) return index;
    kit->samples.push(s);
    return kit->samples.count - 1;
}

}  // namespace

void postprocessSfzFile(SfzParser* p, uint32_t firstRegion) {
    for (SfzCurve& c : p->curves) {
        int32_t first = -1;
        for (int32_t i = 0; i < 128; ++i)
            if (c.set[i]) {
                first = i;
                break;
            }
        if (first < 0) continue;
        for (int32_t i = 0; i < first; ++i) c.values[i] = c.values[first];
        int32_t last = first;
        for (int32_t i = first + 1; i < 128; ++i) {
            if (!c.set[i]) continue;
            for (int32_t j = last + 1; j < i; ++j)
                c.values[j] = c.values[last] + (c.values[i] - c.values[last]) * float(j - last) / float(i - last);
            last = i;
        }
        for (int32_t i = last + 1; i < 128; ++i) c.values[i] = c.values[last];
    }
    Array<Alias> aliases;
    aliases.init(p->load->allocator);
    uint32_t keep = firstRegion;
    for (uint32_t i = firstRegion; i < p->regions.count; ++i) {
        SfzRegion& r = p->regions[i];
        for (uint32_t m = 0; m < r.modulationCount; ++m) {
            const SfzModulation& mod = r.modulations[m];
            int32_t curve = 0;
            for (uint32_t c = 0; c < r.curveChoiceCount; ++c)
                if (r.curveChoices[c].parameter == mod.parameter && r.curveChoices[c].controller == mod.controller)
                    curve = r.curveChoices[c].curve;
            const float v = p->controllers[mod.controller];
            float x = v / 127.0f;
            bool fromTable = false;
            for (const SfzCurve& c : p->curves)
                if (c.index == curve) {
                    x = c.values[int32_t(std::lround(std::clamp(v, 0.0f, 127.0f)))];
                    fromTable = true;
                    break;
                }
            if (!fromTable) x = builtinCurve(curve, x);
            const float add = x * mod.amount;
            switch (mod.parameter) {
                case 0: r.amplitude *= x * mod.amount / 100.0f; break;
                case 1: r.tune += add; break;
                case 2: r.volume += add; break;
                case 3: r.pan += add; break;
                case 4: r.attack += add; break;
                case 5: r.hold += add; break;
                case 6: r.decay += add; break;
                case 7: r.sustain += add; break;
                default: r.releaseTime += add; break;
            }
        }
        if (r.amplitude <= 0 || r.volume + r.headerVolume <= -144.0f) {
            if (r.group) p->silent.push(SfzSilent{r.lokey, r.hikey, r.group});
            continue;
        }
        if (keep != i) p->regions[keep] = r;
        ++keep;
    }
    p->regions.count = keep;
    for (uint32_t i = 0; i < p->silent.count; ++i)
        for (uint32_t j = i + 1; j < p->silent.count; ++j) {
            const SfzSilent &a = p->silent[i], &b = p->silent[j];
            if (a.hi < b.lo || b.hi < a.lo) continue;
            const int64_t ga = resolve(aliases, a.group), gb = resolve(aliases, b.group);
            if (ga != gb) aliases.push(Alias{gb, ga});
        }
    for (uint32_t i = firstRegion; i < p->regions.count; ++i) {
        SfzRegion& r = p->regions[i];
        for (const SfzSilent& s : p->silent)
            if (r.lokey >= s.lo && r.hikey <= s.hi) {
                r.group = resolve(aliases, s.group);
                break;
            }
        if (r.offBy) r.offBy = resolve(aliases, r.offBy);
    }
    aliases.free();
}

uint8_t buildSfzKit(SfzParser* p) {
    KitLoad* load = p->load;
    SampleKit* kit = load->kit;
    Allocator* al = load->allocator;
    const uint32_t regionCount = p->regions.count;
    Array<int32_t> zoneOf;
    Array<FinalZone> zones;
    Array<LayerRecord> records;
    Array<int64_t> chokes;
    zoneOf.init(al), zones.init(al), records.init(al), chokes.init(al);
    auto done = [&](uint8_t code) {
        zoneOf.free(), zones.free(), records.free(), chokes.free();
        return code;
    };
    if (kit->melodic) {
        int32_t* placed = zoneOf.pushZeroed(regionCount);
        for (uint32_t i = 0; i < regionCount; ++i) placed[i] = -1;
        // Regions of one key and file form a set; sorting brings each set together.
        Array<uint32_t> order;
        order.init(al);
        for (uint32_t i = 0; i < regionCount; ++i) order.push(i);
        auto keyLess = [&](uint32_t x, uint32_t y) {
            const ZoneKey a = zoneKeyOf(p->regions[x]), b = zoneKeyOf(p->regions[y]);
            const int32_t ka[6] = {a.lo, a.hi, a.centre, a.release, a.articulation, a.string};
            const int32_t kb[6] = {b.lo, b.hi, b.centre, b.release, b.articulation, b.string};
            for (int k = 0; k < 6; ++k)
                if (ka[k] != kb[k]) return ka[k] < kb[k];
            if (p->regions[x].fileFirstRegion != p->regions[y].fileFirstRegion)
                return p->regions[x].fileFirstRegion < p->regions[y].fileFirstRegion;
            return x < y;
        };
        std::sort(order.begin(), order.end(), keyLess);
        // Where each region's set starts and ends in order.
        Array<uint32_t> setOf;
        setOf.init(al);
        setOf.pushZeroed(regionCount);
        Array<uint32_t> setStart;
        setStart.init(al);
        for (uint32_t k = 0; k < regionCount; ++k) {
            const uint32_t r = order[k];
            if (k == 0 || !(zoneKeyOf(p->regions[order[k - 1]]) == zoneKeyOf(p->regions[r])) ||
                p->regions[order[k - 1]].fileFirstRegion != p->regions[r].fileFirstRegion)
                setStart.push(k);
            setOf[r] = setStart.count - 1;
        }
        setStart.push(regionCount);
        for (uint32_t i = 0; i < regionCount; ++i) {
            if (zoneOf[i] >= 0) continue;
            const uint32_t set = setOf[i];
            const ZoneKey key = zoneKeyOf(p->regions[i]);
            int32_t target = -1;
            for (uint32_t z = 0; z < zones.count && target < 0; ++z) {
                if (!(zones[z].key == key)) continue;
                bool conflict = false;
                // Members of zone z share its key, so they lie in the sets of that key.
                for (uint32_t k = 0; k < regionCount && !conflict; ++k) {
                    const uint32_t a = order[k];
                    if (zoneOf[a] != int32_t(z)) continue;
                    for (uint32_t m = setStart[set]; m < setStart[set + 1] && !conflict; ++m) {
                        const uint32_t b = order[m];
                        if (roundRobinOf(p->regions[a]) == roundRobinOf(p->regions[b]) &&
                            velocitiesOverlap(p->regions[a], p->regions[b]))
                            conflict = true;
                    }
                }
                if (!conflict) target = int32_t(z);
            }
            if (target < 0) {
                zones.push(FinalZone{key, int32_t(i)});
                target = int32_t(zones.count - 1);
            }
            for (uint32_t m = setStart[set]; m < setStart[set + 1]; ++m) zoneOf[order[m]] = target;
        }
        order.free(), setOf.free(), setStart.free();
        for (uint32_t i = 0; i < regionCount; ++i) {
            const SfzRegion& r = p->regions[i];
            records.push(LayerRecord{uint16_t(zoneOf[i]), 0, clampVel(r.lovel), clampVel(r.hivel), {}, roundRobinOf(r),
                                     int32_t(i), int32_t(records.count), -1});
        }
    } else {
        // The pieces of each key, worked out once.
        uint32_t keyPieces[128][8], keyTechniques[128][8], keyPairs[128];
        for (int32_t key = 0; key < 128; ++key) {
            if (load->map) {
                char name[8];
                std::snprintf(name, sizeof name, "%d", key);
                keyPairs[key] = kitMapPairs(load->map->member(name), keyPieces[key], keyTechniques[key]);
            } else {
                drumPieceOfNote(uint32_t(key), &keyPieces[key][0], &keyTechniques[key][0]);
                keyPairs[key] = 1;
            }
        }
        for (uint32_t i = 0; i < regionCount; ++i) {
            const SfzRegion& r = p->regions[i];
            for (int32_t key = std::max(r.lokey, 0); key <= std::min(r.hikey, 127); ++key)
                for (uint32_t k = 0; k < keyPairs[key] && records.count < kSfzRecordsMax; ++k)
                    records.push(LayerRecord{uint16_t(keyPieces[key][k]), uint8_t(keyTechniques[key][k]),
                                             clampVel(r.lovel), clampVel(r.hivel), {}, roundRobinOf(r), int32_t(i),
                                             int32_t(records.count), -1});
        }
    }
    std::sort(records.begin(), records.end(), [](const LayerRecord& a, const LayerRecord& b) {
        if (a.piece != b.piece) return a.piece < b.piece;
        if (a.technique != b.technique) return a.technique < b.technique;
        if (a.lovel != b.lovel) return a.lovel < b.lovel;
        if (a.hivel != b.hivel) return a.hivel < b.hivel;
        if (a.roundRobin != b.roundRobin) return a.roundRobin < b.roundRobin;
        return a.record < b.record;
    });
    // Microphones: kit.json entries, else positions within each hit named by folder.
    int32_t micOf[32];
    for (int32_t& m : micOf) m = -1;
    if (load->micCount) {
        bool used[32] = {};
        for (LayerRecord& rec : records) {
            const char* path = p->regions[uint32_t(rec.region)].sample;
            for (uint32_t e = 0; e < load->micCount; ++e)
                if (load->mics[e].match[0] && containsNoCase(path, load->mics[e].match)) {
                    if (!load->mics[e].skip) rec.mic = int32_t(e), used[e] = true;
                    break;
                }
        }
        for (uint32_t e = 0; e < load->micCount; ++e) {
            if (!used[e]) continue;
            const KitMicEntry& entry = load->mics[e];
            micOf[e] = KitLoad::addMic(load, entry.hasName ? entry.name : entry.match, &entry);
        }
    } else {
        char names[16][64] = {};
        uint32_t positions = 0;
        for (uint32_t i = 0; i < records.count;) {
            uint32_t j = i;
            for (int32_t pos = 0; j < records.count && sameHit(records[i], records[j]); ++j, ++pos) {
                if (pos > 15) continue;
                records[j].mic = pos;
                if (uint32_t(pos) < positions) continue;
                positions = uint32_t(pos) + 1;
                const SfzRegion& r = p->regions[uint32_t(records[j].region)];
                const char* own = r.sample + r.sampleNameStart;
                const char* last = std::strrchr(own, '/');
                if (!last) {
                    copyText(names[pos], 64, "Close");
                } else {
                    const char* from = last;
                    while (from > own && from[-1] != '/') --from;
                    const size_t k = std::min<size_t>(size_t(last - from), 63);
                    std::memcpy(names[pos], from, k);
                    names[pos][k] = 0;
                }
            }
            i = j;
        }
        if (positions == 1) {
            micOf[0] = int32_t(SampleKit::addMic(kit, "Close", 255, 255, 1.0f, 0.0f));
        } else {
            for (uint32_t pos = 0; pos < positions; ++pos) micOf[pos] = KitLoad::addMic(load, names[pos], nullptr);
        }
    }
    if (kit->micCount == 0) return done(0);
    int32_t lastOwner = -1, lastTechnique = -1, lastLo = -1, lastHi = -1;
    for (uint32_t i = 0; i < records.count;) {
        const LayerRecord& head = records[i];
        const SfzRegion& first = p->regions[uint32_t(head.region)];
        bool newOwner = int32_t(head.piece) != lastOwner || int32_t(head.technique) != lastTechnique;
        if (newOwner) {
            if (kit->melodic) {
                const FinalZone& fz = zones[head.piece];
                const SfzRegion& zr = p->regions[uint32_t(fz.firstRegion)];
                KitZone* z = SampleKit::addZone(kit, uint8_t(fz.key.lo), uint8_t(fz.key.hi), uint8_t(fz.key.centre),
                                                uint8_t(fz.key.release));
                z->articulation = uint8_t(fz.key.articulation);
                z->string = uint8_t(fz.key.string);
                z->keytrack = zr.keytrack;
                z->attack = std::max(zr.attack, 0.0f);
                z->hold = std::max(zr.hold, 0.0f);
                z->decay = std::max(zr.decay, 0.0f);
                z->sustain = std::clamp(zr.sustain / 100.0f, 0.0f, 1.0f);
                z->releaseTime = std::max(zr.releaseTime, 0.001f);
                z->releaseDecay = std::max(zr.rtDecay, 0.0f);
                z->velTrack = std::clamp(zr.ampVeltrack / 100.0f, 0.0f, 1.0f);
            } else {
                KitArticulation* a = SampleKit::addArticulation(kit, uint8_t(head.piece), head.technique);
                a->velTrack = std::clamp(first.ampVeltrack / 100.0f, 0.0f, 1.0f);
                a->group = chokeNumber(&chokes, first.group);
                a->offBy = chokeNumber(&chokes, first.offBy);
            }
            lastOwner = head.piece, lastTechnique = head.technique;
        }
        if (newOwner || head.lovel != lastLo || head.hivel != lastHi) {
            KitLayer* l = SampleKit::addLayer(kit, head.lovel, head.hivel);
            l->sequential = first.seqLength > 1;
            l->fullVelocity = first.fullVelocity;
            lastLo = head.lovel, lastHi = head.hivel;
        }
        SampleKit::addLayerHit(kit);
        const uint32_t row = kit->hitSamples.count - kit->micCount;
        uint32_t j = i;
        for (; j < records.count && sameHit(records[i], records[j]); ++j) {
            const LayerRecord& rec = records[j];
            const int32_t mic = rec.mic >= 0 && rec.mic < 32 ? micOf[rec.mic] : -1;
            if (mic < 0) {
                load->info->ignoredMics++;
                continue;
            }
            const SfzRegion& r = p->regions[uint32_t(rec.region)];
            uint32_t count = 0;
            const int32_t index = KitLoad::loadSample(load, r.sample, true, &count, !regionLoops(r));
            if (index < 0) continue;
            kit->hitSamples[row + uint32_t(mic)] = adjustSample(load, uint32_t(index), r);
        }
        i = j;
        if (load->overBudget) return done(kKitOverMemory);
    }
    if (!kit->name[0]) {
        const char* slash = std::strrchr(p->mainPath, '/');
        const char* base = slash ? slash + 1 : p->mainPath;
        copyText(kit->name, sizeof kit->name, base);
        if (char* dot = std::strrchr(kit->name, '.')) *dot = 0;
    }
    return done(0);
}

uint8_t readSfzKit(KitLoad* load, const char* path) {
    Allocator* al = load->allocator;
    SfzParser* p = static_cast<SfzParser*>(al->alloc(al->user, sizeof(SfzParser), alignof(SfzParser)));
    KV_CHECK_MSG(p, "grown");
    std::memset(static_cast<void*>(p), 0, sizeof *p);
    p->load = load;
    p->text.init(al), p->defines.init(al), p->curves.init(al), p->silent.init(al), p->regions.init(al);
    for (auto& l : p->lists) l.init(al);
    p->keyswitch = -1;
    copyText(p->mainPath, sizeof p->mainPath, path);
    if (load->cc) {
        for (JsonNode* m = load->cc->firstChild; m; m = m->next) {
            if (m->type != kJsonNumber || !std::isfinite(m->number) || !m->name) continue;
            char* end = nullptr;
            const long n = std::strtol(m->name, &end, 10);
            if (end == m->name || *end || n < 0 || n > 511) continue;
            p->controllers[n] = float(std::clamp(m->number, -1e6, 1e6));
            p->controllerFixed[n] = 1;
        }
    }
    char files[8][1024];
    uint8_t articulationOf[8] = {};
    uint32_t fileCount = 1;
    copyText(files[0], 1024, path);
    if (load->kit->melodic && load->articulations) {
        for (JsonNode* m = load->articulations->firstChild; m && fileCount < 8; m = m->next) {
            const int32_t a = SampleKit::articulationOfName(m->name);
            if (a <= 0 || m->type != kJsonString) continue;
            char full[1600];
            std::snprintf(full, sizeof full, "%s%s", load->jsonFolder, m->string);
            normalizeKitPath(full);
            copyText(files[fileCount], 1024, full);
            articulationOf[fileCount++] = uint8_t(a);
        }
    }
    uint8_t code = 0;
    for (uint32_t f = 0; f < fileCount && code == 0; ++f) {
        const char* slash = std::strrchr(files[f], '/');
        const size_t folder = slash ? size_t(slash - files[f]) + 1 : 0;
        std::memcpy(p->baseFolder, files[f], folder);
        p->baseFolder[folder] = 0;
        p->defaultPath[0] = 0;
        p->keyOffset = 0;
        p->text.clear();
        p->state = -2;
        p->silent.clear();
        p->articulation = articulationOf[f];
        p->fileFirstRegion = p->regions.count;
        const int32_t failedBefore = load->info->filesFailed;
        sfzPreprocess(p, files[f], 0);
        if (p->text.count == 0 && load->info->filesFailed > failedBefore) {
            copyText(load->what, sizeof load->what, files[f]);
            code = kKitUnreadable;
            break;
        }
        sfzParseText(p);
        postprocessSfzFile(p, p->fileFirstRegion);
    }
    if (code == 0) code = buildSfzKit(p);
    p->text.free(), p->defines.free(), p->curves.free(), p->silent.free(), p->regions.free();
    for (auto& l : p->lists) l.free();
    al->free(al->user, p, sizeof(SfzParser));
    return code;
}

}  // namespace kv
