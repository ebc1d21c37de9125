#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audio/instruments/kits/KitLoad.h"
#include "core/io/xml/Xml.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

struct DgChannel {
    const char* name;
    int32_t mic;
};

struct DgInstrument {
    const char* name;
    const char* file;
    const char* group;
    const XmlNode* element;
    bool loaded;
    int32_t firstLayer;
    int32_t layerCount;
};

struct DgHit {
    uint8_t piece, technique;
    int32_t instrument;
};

struct DgSample {
    const XmlNode* node;
    double power;
    uint32_t order;
};

struct DgRead {
    KitLoad* load;
    Arena arena;
    char folder[1024];
    DgChannel channels[64];
    uint32_t channelCount;
    DgInstrument instruments[128];
    uint32_t instrumentCount;
    DgHit hits[256];
    uint32_t hitCount;
    const char* groups[16];
    uint32_t groupCount;
};

double numberAttr(const XmlNode* n, const char* name, double fallback) {
    const char* v = n->attribute(name, nullptr);
    if (!v) return fallback;
    char* end = nullptr;
    const double d = std::strtod(v, &end);
    return end == v || !std::isfinite(d) ? 0.0 : d;
}

void addHit(DgRead* r, uint32_t piece, uint32_t technique, int32_t instrument) {
    for (uint32_t i = 0; i < r->hitCount; ++i)
        if (r->hits[i].piece == piece && r->hits[i].technique == technique) return;
    if (r->hitCount >= 256) return;
    r->hits[r->hitCount++] = DgHit{uint8_t(piece), uint8_t(technique), instrument};
}

// Folder part of a path, up to and including its last '/'.
void folderOf(const char* path, char* out, size_t size) {
    const char* slash = std::strrchr(path, '/');
    size_t n = slash ? size_t(slash - path) + 1 : 0;
    if (n >= size) n = 0;
    std::memcpy(out, path, n);
    out[n] = 0;
}

XmlNode* readXml(DgRead* r, const char* path, bool* readOk) {
    KitLoad* load = r->load;
    load->bytes.clear();
    *readOk = load->source.read(load->source.user, path, &load->bytes);
    if (!*readOk) return nullptr;
    return parseXml(reinterpret_cast<const char*>(load->bytes.data), load->bytes.count, &r->arena);
}

void loadHit(DgRead* r, const DgInstrument& ins, const char* folder, const XmlNode* sample) {
    KitLoad* load = r->load;
    SampleKit* kit = load->kit;
    SampleKit::addLayerHit(kit);
    const uint32_t row = kit->hitSamples.count - kit->micCount;
    for (const XmlNode* a = sample->firstChild; a; a = a->next) {
        if (std::strcmp(a->name, "audiofile") != 0) continue;
        const char* channel = a->attribute("channel", "");
        for (const XmlNode* m = ins.element->firstChild; m; m = m->next)
            if (std::strcmp(m->name, "channelmap") == 0 && std::strcmp(m->attribute("in", ""), channel) == 0)
                channel = m->attribute("out", "");
        int32_t mic = -1;
        for (uint32_t c = 0; c < r->channelCount; ++c)
            if (std::strcmp(r->channels[c].name, channel) == 0) mic = r->channels[c].mic;
        if (mic < 0) continue;
        char path[2100];
        std::snprintf(path, sizeof path, "%s%s", folder, a->attribute("file", ""));
        normalizeKitPath(path);
        uint32_t count = 0;
        const int32_t first = KitLoad::loadSample(load, path, false, &count, false);
        const double fc = numberAttr(a, "filechannel", 1.0);
        if (first >= 0 && fc >= 1 && fc <= double(count)) kit->hitSamples[row + uint32_t(mic)] = uint32_t(first) + uint32_t(fc) - 1;
    }
}

void loadInstrument(DgRead* r, DgInstrument* ins) {
    KitLoad* load = r->load;
    SampleKit* kit = load->kit;
    char path[2100];
    std::snprintf(path, sizeof path, "%s%s", r->folder, ins->file ? ins->file : "");
    normalizeKitPath(path);
    char folder[1024];
    folderOf(path, folder, sizeof folder);
    ins->firstLayer = int32_t(kit->layers.count);
    bool readOk = false;
    XmlNode* root = readXml(r, path, &readOk);
    if (!readOk) {
        load->info->filesFailed++;
        setKitMessage(load->info, "An instrument couldn’t be read: {what}", path);
        return;
    }
    if (!root) return;
    const XmlNode* samplesNode = root->child("samples");
    Array<DgSample> samples;
    samples.init(load->allocator);
    if (samplesNode)
        for (const XmlNode* s = samplesNode->firstChild; s; s = s->next)
            if (std::strcmp(s->name, "sample") == 0) samples.push(DgSample{s, numberAttr(s, "power", 0.0), samples.count});
    if (samples.count == 0) {
        samples.free();
        return;
    }
    const XmlNode* velocities = root->child("velocities");
    if (velocities && velocities->firstChild) {
        for (const XmlNode* v = velocities->firstChild; v && !load->overBudget; v = v->next) {
            if (std::strcmp(v->name, "velocity") != 0) continue;
            const double lower = numberAttr(v, "lower", 0.0), upper = numberAttr(v, "upper", 1.0);
            const int32_t low = int32_t(std::clamp(std::floor(lower * 127.0), 0.0, 126.0));
            int32_t high = int32_t(std::min(std::nearbyint(std::clamp(upper * 127.0, -1.0, 1000.0)), 127.0));
            if (high <= low) high = low + 1;
            SampleKit::addLayer(kit, uint8_t(low + 1), uint8_t(high));
            for (const XmlNode* ref = v->firstChild; ref; ref = ref->next) {
                if (std::strcmp(ref->name, "sampleref") != 0) continue;
                const char* name = ref->attribute("name", "");
                for (const DgSample& s : samples)
                    if (std::strcmp(s.node->attribute("name", ""), name) == 0) {
                        loadHit(r, *ins, folder, s.node);
                        break;
                    }
            }
        }
    } else {
        std::stable_sort(samples.begin(), samples.end(),
                         [](const DgSample& a, const DgSample& b) { return a.power < b.power; });
        int64_t hits = 4;
        if (load->velocity) hits = load->velocity->integerOr("hits", 4);
        if (hits < 2) hits = 1;
        const uint64_t n = samples.count;
        const uint32_t layers = uint32_t(std::min<uint64_t>((n + uint64_t(hits) - 1) / uint64_t(hits), 32));
        const double pmin = samples[0].power, pmax = samples[samples.count - 1].power;
        const bool logarithmic = pmin > 0 && pmin < pmax;
        int32_t previousUpper = 0;
        for (uint32_t k = 0; k < layers && !load->overBudget; ++k) {
            const uint64_t start = k * n / layers, end = (k + 1) * n / layers;
            int32_t upper = 127;
            if (k + 1 < layers) {
                const uint64_t nextEnd = (k + 2) * n / layers;
                const double a = samples[uint32_t((start + end - 1) / 2)].power;
                const double b = samples[uint32_t((end - 1 + nextEnd) / 2)].power;
                double t = 1.0;
                if (logarithmic)
                    t = std::log(std::sqrt(a * b) / pmin) / std::log(pmax / pmin);
                else if (pmin < pmax)
                    t = ((a + b) / 2 - pmin) / (pmax - pmin);
                if (!std::isfinite(t)) t = 1.0;
                upper = int32_t(std::nearbyint(std::clamp(126.0 * t + 1.0, -1000.0, 1000.0)));
                upper = std::min(std::max(upper, previousUpper + 1), 127);
            }
            const int32_t lower = k == 0 ? 1 : std::min(previousUpper, 126) + 1;
            SampleKit::addLayer(kit, uint8_t(lower), uint8_t(upper));
            for (uint64_t i = start; i < end; ++i) loadHit(r, *ins, folder, samples[uint32_t(i)].node);
            previousUpper = upper;
        }
    }
    samples.free();
}

uint8_t groupNumber(DgRead* r, const char* group) {
    if (!group || !*group) return 0;
    for (uint32_t i = 0; i < r->groupCount; ++i)
        if (std::strcmp(r->groups[i], group) == 0) return uint8_t(i + 1);
    if (r->groupCount >= 16) return 0;
    r->groups[r->groupCount++] = group;
    return uint8_t(r->groupCount);
}

uint8_t readKit(DgRead* r, const char* path) {
    KitLoad* load = r->load;
    SampleKit* kit = load->kit;
    // Drum articulations cannot live in a melodic kit; such a kit is read as drums.
    kit->melodic = 0;
    folderOf(path, r->folder, sizeof r->folder);
    bool readOk = false;
    XmlNode* root = readXml(r, path, &readOk);
    if (!readOk) return kKitUnreadable;
    if (!root) return kKitNotAKit;
    const bool isKit = std::strcmp(root->name, "drumkit") == 0;
    if (const XmlNode* channels = root->child("channels"))
        for (const XmlNode* c = channels->firstChild; c && r->channelCount < 64 && isKit; c = c->next) {
            if (std::strcmp(c->name, "channel") != 0) continue;
            const char* name = c->attribute("name", "");
            r->channels[r->channelCount++] = DgChannel{name, KitLoad::addMic(load, name, nullptr)};
        }
    if (!isKit || kit->micCount == 0) return kKitNotAKit;
    if (!kit->name[0]) {
        const XmlNode* meta = root->child("metadata");
        const char* title = meta ? meta->childText("title", "") : "";
        copyText(kit->name, sizeof kit->name, *title ? title : root->attribute("name", "Kit"));
        const XmlNode* licence = meta ? meta->child("license") : nullptr;
        if (licence && !load->info->licence[0]) copyText(load->info->licence, sizeof load->info->licence, licence->text);
    }
    if (const XmlNode* instruments = root->child("instruments"))
        for (const XmlNode* i = instruments->firstChild; i && r->instrumentCount < 128; i = i->next) {
            if (std::strcmp(i->name, "instrument") != 0) continue;
            r->instruments[r->instrumentCount++] =
                DgInstrument{i->attribute("name", ""), i->attribute("file", ""), i->attribute("group", ""), i, false, 0, 0};
        }
    uint32_t pieces[8], techniques[8];
    if (load->map)
        for (uint32_t i = 0; i < r->instrumentCount; ++i) {
            const uint32_t n = kitMapPairs(load->map->member(r->instruments[i].name), pieces, techniques);
            for (uint32_t k = 0; k < n; ++k) addHit(r, pieces[k], techniques[k], int32_t(i));
        }
    if (load->info->filesFailed == 0) {
        const char* names[4];
        uint32_t tries = 0;
        if (load->midimap[0]) names[tries++] = load->midimap;
        for (const char* n : {"midimap.xml", "Midimap.xml", "MidiMap.xml"}) names[tries++] = n;
        for (uint32_t t = 0; t < tries; ++t) {
            char full[2400];
            std::snprintf(full, sizeof full, "%s%s", r->folder, names[t]);
            normalizeKitPath(full);
            bool ok = false;
            XmlNode* map = readXml(r, full, &ok);
            if (!ok) continue;
            for (const XmlNode* m = map ? map->firstChild : nullptr; m; m = m->next) {
                if (std::strcmp(m->name, "map") != 0) continue;
                const double note = numberAttr(m, "note", -1.0);
                if (!(note >= 0 && note <= 127) || note != std::floor(note)) continue;
                const char* instr = m->attribute("instr", "");
                int32_t instrument = -1;
                for (uint32_t i = 0; i < r->instrumentCount; ++i)
                    if (std::strcmp(r->instruments[i].name, instr) == 0) instrument = int32_t(i);
                if (instrument < 0) continue;
                uint32_t n = 0;
                if (load->map) {
                    char key[8];
                    std::snprintf(key, sizeof key, "%d", int32_t(note));
                    n = kitMapPairs(load->map->member(key), pieces, techniques);
                } else {
                    drumPieceOfNote(uint32_t(note), &pieces[0], &techniques[0]);
                    n = 1;
                }
                for (uint32_t k = 0; k < n; ++k) addHit(r, pieces[k], techniques[k], instrument);
            }
            break;
        }
    }
    if (r->hitCount == 0) {
        setKitMessage(load->info, "The kit has no MIDI map, and kit.json maps none of its instruments.", nullptr);
        return kKitNothingToPlay;
    }
    for (uint32_t h = 0; h < r->hitCount && !load->overBudget; ++h) {
        KitArticulation* a = SampleKit::addArticulation(kit, r->hits[h].piece, r->hits[h].technique);
        const uint32_t articulation = kit->articulations.count - 1;
        DgInstrument& ins = r->instruments[r->hits[h].instrument];
        if (!ins.loaded) {
            ins.loaded = true;
            loadInstrument(r, &ins);
            ins.layerCount = int32_t(kit->layers.count) - ins.firstLayer;
        }
        a = &kit->articulations[articulation];
        a->firstLayer = uint32_t(ins.firstLayer);
        a->layerCount = uint32_t(ins.layerCount);
        a->group = a->offBy = groupNumber(r, ins.group);
    }
    return load->overBudget ? kKitOverMemory : kKitLoaded;
}

}  // namespace

uint8_t readDrumGizmoKit(KitLoad* load, const char* path) {
    Allocator* al = load->allocator;
    DgRead* r = static_cast<DgRead*>(al->alloc(al->user, sizeof(DgRead), alignof(DgRead)));
    KV_CHECK_MSG(r, "grown");
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->load = load;
    r->arena.init(al, 256 << 10);
    const uint8_t code = readKit(r, path);
    r->arena.freeAll();
    al->free(al->user, r, sizeof(DgRead));
    return code;
}

}  // namespace kv
