#include <cstdint>

#include "core/io/song/SongJson.h"
#include "core/io/song/SongJsonNames.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/MeterMap.h"
#include "core/model/SongIdText.h"
#include "core/model/TimeRecords.h"

namespace kv {

namespace {

constexpr double kMinBpm = 1.0;
constexpr double kMaxBpm = 2000.0;
constexpr int64_t kMaxBar = 100000;

}  // namespace

uint8_t coverKindFromName(const char* name) {
    int32_t v = kCoverKindNames.valueOf(name);
    return v > 0 ? uint8_t(v) : 0;
}

uint8_t coverSourceFromName(const char* name) {
    int32_t v = kCoverSourceNames.valueOf(name);
    return v > 0 ? uint8_t(v) : 0;
}

void readSongIdMember(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonString) return;
    uint8_t id[16];
    if (parseSongId(node->string, id))
        for (uint32_t i = 0; i < 16; ++i) r.doc->songId[i] = id[i];
}

void readCover(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonObject) return;
    r.doc->cover = coverKindFromName(node->stringOr("kind", "auto"));
    r.doc->from = coverSourceFromName(node->stringOr("from", ""));
}

// Each row is keyed by its tick in 32 bits: a tick past that is refused, not cut.
void readTempo(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        int64_t tick = e->integerOr("tick", -1);
        double bpm = e->numberOr("bpm", 0.0);
        bool ramp = e->booleanOr("ramp", false);
        if (tick < 0 || tick > int64_t(UINT32_MAX) || !(bpm >= kMinBpm && bpm <= kMaxBpm)) {
            r.drop();
            continue;
        }
        TempoPointRow row{};
        row.tick = tick;
        row.bpm = bpm;
        row.ramp = ramp ? 1 : 0;
        r.doc->put(kRecordTempoPoint, uint32_t(tick), &row, nullptr, nullptr, UINT32_MAX);
    }
}

void readMeters(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        int64_t bar = e->integerOr("bar", -1);
        int64_t numerator = e->integerOr("numerator", 0);
        int64_t denominator = e->integerOr("denominator", 0);
        bool pickup = e->booleanOr("pickup", false);
        if (bar < 0 || bar > kMaxBar || numerator < 1 || numerator > 99 || denominator < 1 || denominator > 32 ||
            !isMeterValid(uint32_t(numerator), uint32_t(denominator))) {
            r.drop();
            continue;
        }
        Meter row{uint32_t(bar), uint8_t(numerator), uint8_t(denominator), uint8_t(pickup && bar == 0 ? 1 : 0), 0};
        r.doc->put(kRecordMeter, row.bar, &row, nullptr, nullptr, UINT32_MAX);
    }
}

void readKeys(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        int64_t bar = e->integerOr("bar", -1);
        int64_t fifths = e->integerOr("fifths", 99);
        bool minor = e->booleanOr("minor", false);
        if (bar < 0 || bar > kMaxBar || fifths < -7 || fifths > 7 || r.doc->keyAtBar(uint32_t(bar))) {
            // The first key of a bar wins.
            r.drop();
            continue;
        }
        KeySignature row{uint32_t(bar), int8_t(fifths), uint8_t(minor ? 1 : 0), {0, 0}};
        r.doc->put(kRecordKeySignature, row.bar, &row, nullptr, nullptr, UINT32_MAX);
    }
}

// An absent or empty loop costs nothing; a loop that ends but is refused counts.
void readLoop(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonObject) return;
    bool enabled = node->booleanOr("enabled", false);
    int64_t end = node->integerOr("end", 0);
    int64_t start = node->integerOr("start", 0);
    if (!r.doc->setLoop(start, end, enabled) && end > 0) r.drop();
}

}  // namespace kv
