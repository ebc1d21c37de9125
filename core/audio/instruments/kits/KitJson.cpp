#include <cmath>
#include <cstring>
#include <strings.h>

#include "core/audio/instruments/kits/KitLoad.h"
#include "core/model/DrumPieces.h"

namespace kv {

namespace {

const char* const kStemNames[16] = {"Kick In", "Kick Out", "Snare Top", "Snare Bottom", "Hi-Hat",  "Tom 1",
                                    "Tom 2",   "Tom 3",    "Tom 4",     "Ride",         "Crashes", "China & Splash",
                                    "Percussion", "Overheads", "Room", "Room 2"};
const uint8_t kStemGroup[16] = {0, 0, 1, 1, 3, 2, 2, 2, 2, 4, 4, 4, 5, 6, 7, 7};
const char* const kGroupNames[8] = {"Kick", "Snare", "Toms", "Hi-Hat", "Cymbals", "Percussion", "Overheads", "Room"};

const char* textOf(JsonNode* object, const char* key) {
    JsonNode* n = object->member(key);
    return n && n->type == kJsonString ? n->string : nullptr;
}

JsonNode* objectOf(JsonNode* object, const char* key) {
    JsonNode* n = object->member(key);
    return n && n->type == kJsonObject ? n : nullptr;
}

void readStem(KitMicEntry* e, const char* stem) {
    if (!stem) return;
    if (strcasecmp(stem, "piece") == 0) {
        e->hasStem = 1, e->group = 255, e->stem = 255;
        return;
    }
    for (uint8_t s = 0; s < 16; ++s)
        if (strcasecmp(stem, kStemNames[s]) == 0) {
            e->hasStem = 1, e->stem = s, e->group = kStemGroup[s];
            return;
        }
    for (uint8_t g = 0; g < 8; ++g)
        if (strcasecmp(stem, kGroupNames[g]) == 0) {
            e->hasStem = 1, e->group = g;
            for (uint8_t s = 0; s < 16; ++s)
                if (kStemGroup[s] == g) {
                    e->stem = s;
                    break;
                }
            return;
        }
}

float dbGain(double db) { return float(std::pow(10.0, db / 20.0)); }

}  // namespace

bool parseKitMapping(const char* text, uint32_t* piece, uint32_t* technique) {
    if (!text) return false;
    const char* slash = std::strchr(text, '/');
    const size_t keyLength = slash ? size_t(slash - text) : std::strlen(text);
    if (keyLength >= 64) return false;
    char key[64];
    std::memcpy(key, text, keyLength);
    key[keyLength] = 0;
    int32_t number = -1;
    if (std::strncmp(key, "note-", 5) == 0) {
        const char* d = key + 5;
        int32_t n = 0;
        bool digits = *d != 0;
        for (; *d; ++d) {
            if (*d < '0' || *d > '9' || n > 127) {
                digits = false;
                break;
            }
            n = n * 10 + (*d - '0');
        }
        if (digits && n < 128) number = int32_t(kRawNotePieceBase) + n;
    } else {
        number = parseDrumPieceKey(key);
    }
    const DrumPiece* p = number >= 0 ? drumPiece(uint32_t(number)) : nullptr;
    if (!p) return false;
    *piece = uint32_t(number);
    *technique = 0;
    if (!slash) return true;
    for (uint32_t t = 0; t < p->techniqueCount; ++t)
        if (strcasecmp(slash + 1, p->techniques[t].name) == 0) {
            *technique = t;
            return true;
        }
    return false;
}

uint32_t kitMapPairs(const JsonNode* value, uint32_t* pieces, uint32_t* techniques) {
    uint32_t n = 0;
    if (!value) return 0;
    if (value->type == kJsonString) {
        if (parseKitMapping(value->string, &pieces[0], &techniques[0])) n = 1;
        return n;
    }
    if (value->type != kJsonArray) return 0;
    uint32_t used = 0;
    for (const JsonNode* c = value->firstChild; c && used < 8; c = c->next, ++used)
        if (c->type == kJsonString && parseKitMapping(c->string, &pieces[n], &techniques[n])) ++n;
    return n;
}

bool readKitJson(KitLoad* load, const char* text, uint64_t length) {
    JsonNode* root = jsonParse(text, length, &load->jsonArena);
    if (!root || root->type != kJsonObject) return false;
    // The kit.json's folder: up to and including its last '/'.
    const char* slash = std::strrchr(load->what, '/');
    const size_t folder = slash ? size_t(slash - load->what) + 1 : 0;
    if (folder < sizeof load->jsonFolder) {
        std::memcpy(load->jsonFolder, load->what, folder);
        load->jsonFolder[folder] = 0;
    }
    load->hasJson = true;
    copyText(load->format, sizeof load->format, textOf(root, "format"));
    // A format text too long for the field is no format this program knows.
    if (textOf(root, "format") && std::strlen(textOf(root, "format")) >= sizeof load->format)
        copyText(load->format, sizeof load->format, "?");
    copyText(load->midimap, sizeof load->midimap, textOf(root, "midimap"));
    copyText(load->name, sizeof load->name, textOf(root, "name"));
    load->level = dbGain(root->numberOr("level", 0.0));
    load->map = objectOf(root, "map");
    load->cc = objectOf(root, "cc");
    load->articulations = objectOf(root, "articulations");
    load->velocity = objectOf(root, "velocity");
    JsonNode* mics = root->member("mics");
    if (mics && mics->type == kJsonArray) {
        for (JsonNode* m = mics->firstChild; m && load->micCount < 32; m = m->next) {
            KitMicEntry& e = load->mics[load->micCount++];
            std::memset(&e, 0, sizeof e);
            e.group = e.stem = 255;
            e.gain = 1.0f;
            if (m->type != kJsonObject) continue;
            copyText(e.match, sizeof e.match, textOf(m, "match"));
            if (const char* name = textOf(m, "name")) {
                copyText(e.name, sizeof e.name, name);
                e.hasName = 1;
            }
            readStem(&e, textOf(m, "stem"));
            if (JsonNode* pan = m->member("pan")) {
                e.hasPan = 1;
                e.pan = pan->type == kJsonNumber && std::isfinite(pan->number)
                            ? float(std::fmax(-1.0, std::fmin(1.0, pan->number)))
                            : 0.0f;
            }
            e.gain = dbGain(m->numberOr("level", 0.0));
            e.skip = m->booleanOr("skip", false);
        }
    }
    copyText(load->info->credit, sizeof load->info->credit, textOf(root, "credit"));
    copyText(load->info->licence, sizeof load->info->licence, textOf(root, "licence"));
    SampleKit* kit = load->kit;
    if (load->name[0]) copyText(kit->name, sizeof kit->name, load->name);
    if (const char* kind = textOf(root, "kind")) kit->melodic = strcasecmp(kind, "instrument") == 0;
    kit->level = load->level;
    kit->guitar = root->booleanOr("guitar", false);
    const char* pickup = textOf(root, "pickup");
    kit->recorded = pickup && strcasecmp(pickup, "recorded") == 0;
    kit->amped = root->booleanOr("amped", false);
    const char* file = textOf(root, "file");
    if (!file) return false;
    copyText(load->file, sizeof load->file, file);
    return true;
}

}  // namespace kv
