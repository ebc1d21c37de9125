#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonScore.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/ui/score/ScoreThemes.h"

namespace kv {

namespace {

constexpr int64_t kMaxTicks = int64_t(1) << 40;
constexpr int64_t kMaxClefBar = 0xFFFFF;
constexpr int64_t kMaxFirstTag = 1048576;

void setBit(uint8_t (&bits)[64], uint32_t bar, bool on) {
    if (on)
        bits[bar / 8] |= uint8_t(1u << (bar % 8));
    else
        bits[bar / 8] &= uint8_t(~(1u << (bar % 8)));
}

// Each bar 1..511 listed gets the break; a page break wins over a system break.
void readBreaks(JsonNode* list, Presentation* p, bool page) {
    if (!list || list->type != kJsonArray) return;
    for (JsonNode* e = list->firstChild; e; e = e->next) {
        int64_t bar;
        if (!roundedIn(e, 1, kPresentationBreakBars - 1, &bar)) continue;
        if (page) setBit(p->pageBreaks, uint32_t(bar), true);
        setBit(p->systemBreaks, uint32_t(bar), !page);
    }
}

void readPresentation(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    Presentation p{};
    p.id = uint32_t(id);
    setRowText(p.name, e->stringOr("name", ""));
    JsonNode* tracks = e->member("tracks");
    if (tracks && tracks->type == kJsonArray)
        for (JsonNode* t = tracks->firstChild; t && p.count < kPresentationTracks; t = t->next) {
            int64_t track;
            if (truncatedIn(t, 1, int64_t(UINT32_MAX), &track)) p.tracks[p.count++] = uint32_t(track);
        }
    p.flags = uint8_t((e->booleanOr("tab", false) ? kPresentationTab : 0) |
                      (e->booleanOr("concert", false) ? kPresentationConcert : 0) |
                      (e->booleanOr("printed", false) ? kPresentationPrinted : 0));
    readBreaks(e->member("systemBreaks"), &p, false);
    readBreaks(e->member("pageBreaks"), &p, true);
    int32_t theme = scoreThemeFromId(e->stringOr("theme", "workspace"));
    p.theme = uint8_t(theme > 0 ? theme : 0);
    ScoreStyle::initDefaults(p.style);
    JsonNode* style = e->member("style");
    bool styleRefused = style && !scoreStyleFromJson(style, &p.style, &p.styleMask);
    if (!isRowId(id) || !p.name[0] || styleRefused || !Presentation::isValid(p) || d.presentationById(p.id)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordPresentation, p, e);
}

void readSmartPart(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t track = e->integerOr("track", 0);
    int64_t start = e->integerOr("start", 0);
    int64_t end = e->integerOr("end", 0);
    int64_t style = e->integerOr("style", 0);
    int64_t intensity = e->integerOr("intensity", 3);
    int64_t complexity = e->integerOr("complexity", 3);
    int64_t seed = e->integerOr("seed", 1);
    int64_t fills = e->integerOr("fills", 1);
    int64_t feel = e->integerOr("feel", 0);
    int64_t pitchRegister = e->integerOr("register", 0);
    int64_t density = e->integerOr("density", 0);
    int64_t lowest = e->integerOr("lowest", 0);
    int64_t highest = e->integerOr("highest", 0);
    bool wholeSong = e->booleanOr("wholeSong", false);
    bool intro = e->booleanOr("intro", false);
    bool ending = e->booleanOr("ending", false);
    bool drone = e->booleanOr("drone", false);
    if (lowest < 0 || lowest > 127 || highest < 0 || highest > 127 || density < 0 || density > 5 ||
        pitchRegister < 0 || pitchRegister > 4 || feel < 0 || feel > 2 || fills < 0 || fills > 3 || seed < 0 ||
        seed > int64_t(UINT32_MAX) || !isRowId(id) || d.smartPartById(uint32_t(id)) || !isRowId(track) ||
        style < 0 || style > 255 || intensity < 0 || intensity > 5 || complexity < 1 || complexity > 5) {
        r.drop();
        return;
    }
    SmartPart p{};
    p.id = uint32_t(id);
    p.track = uint32_t(track);
    p.start = wholeSong ? 0 : start;
    p.end = wholeSong ? 0 : end;
    p.style = uint8_t(style);
    p.intensity = uint8_t(intensity);
    p.complexity = uint8_t(complexity);
    p.flags = uint8_t((wholeSong ? kSmartWholeSong : 0) | (intro ? kSmartIntro : 0) | (ending ? kSmartEnding : 0) |
                      (drone ? kSmartDrone : 0));
    p.fills = uint8_t(fills);
    p.feel = uint8_t(feel);
    p.pitchRegister = uint8_t(pitchRegister);
    p.density = uint8_t(density);
    p.seed = uint32_t(seed);
    if (pitchRegister == 4) {
        p.lowest = uint8_t(lowest);
        p.highest = uint8_t(highest);
    }
    if (!d.isSmartPartValid(p)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordSmartPart, p, e);
}

void readClef(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t track = e->integerOr("track", 0);
    int64_t staff = e->integerOr("staff", 0);
    int64_t bar = e->integerOr("bar", 0);
    int32_t clef = clefFromName(e->stringOr("clef", ""));
    if (clef < -1 || staff < 0 || staff > 1 || !isRowId(id) || d.clefById(uint32_t(id)) || !isRowId(track) ||
        bar < 0 || bar > kMaxClefBar) {
        r.drop();
        return;
    }
    Clef c{uint32_t(id), uint32_t(track), uint32_t(bar), uint8_t(staff), int8_t(clef), {0, 0}};
    if (!d.isClefValid(c)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordClef, c);
}

// Exactly the hexadecimal digits of a 64-bit value; "" is 0.
bool parseHash(const char* text, uint64_t* out) {
    uint64_t v = 0;
    uint32_t n = 0;
    for (; text[n]; ++n) {
        char c = text[n];
        uint32_t digit = c >= '0' && c <= '9'   ? uint32_t(c - '0')
                         : c >= 'a' && c <= 'f' ? uint32_t(c - 'a' + 10)
                         : c >= 'A' && c <= 'F' ? uint32_t(c - 'A' + 10)
                                                : 16;
        if (digit == 16 || n == 16) return false;
        v = v << 4 | digit;
    }
    *out = v;
    return true;
}

void readReadBar(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    // [id, clip, start, length, first tag, second tag, hash, linked clip]
    static const int64_t kLow[8] = {1, 1, 0, 1, 0, 1, 0, 0};
    static const int64_t kHigh[8] = {kMaxRowId, kMaxRowId, kMaxTicks, kMaxTicks, kMaxFirstTag, kMaxRowId, 0, kMaxRowId};
    int64_t v[8] = {};
    uint64_t hash = 0;
    bool ok = e->type == kJsonArray && e->count >= 8;
    JsonNode* item = ok ? e->firstChild : nullptr;
    for (uint32_t i = 0; ok && i < 8; ++i, item = item->next)
        ok = i == 6 ? item->type == kJsonString && parseHash(item->string, &hash)
                    : truncatedIn(item, kLow[i], kHigh[i], &v[i]);
    ReadBar b{};
    if (ok) {
        b.id = uint32_t(v[0]);
        b.clip = uint32_t(v[1]);
        b.start = v[2];
        b.length = v[3];
        b.bar = uint32_t(v[4]);
        b.tag = uint32_t(v[5]);
        b.hash = hash;
        b.linkedClip = uint32_t(v[7]);
    }
    if (!ok || d.readBarById(b.id) || !d.isReadBarValid(b)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordReadBar, b);
}

void readIgnoreZone(SongJsonReader& r, JsonNode* e) {
    const Document& d = *r.doc;
    int64_t id = e->integerOr("id", 0);
    int64_t sheet = e->integerOr("sheet", 0);
    int64_t page = e->integerOr("page", 0);
    JsonNode* box = e->member("box");
    IgnoreZone z{};
    float* corners[4] = {&z.x0, &z.y0, &z.x1, &z.y1};
    bool boxOk = box && box->type == kJsonArray && box->count >= 4;
    JsonNode* item = boxOk ? box->firstChild : nullptr;
    for (uint32_t i = 0; boxOk && i < 4; ++i, item = item->next)
        *corners[i] = item->type == kJsonNumber ? narrowFloat(item->number) : -1.0f;
    z.id = uint32_t(id);
    z.sheet = uint32_t(sheet);
    z.page = uint16_t(page);
    if (!boxOk || !isRowId(id) || d.ignoreZoneById(z.id) || !isRowId(sheet) || page < 0 || page > 65535 ||
        !IgnoreZone::isValid(z)) {
        r.drop();
        return;
    }
    storeRow(r, kRecordIgnoreZone, z);
}

template <void (*Read)(SongJsonReader&, JsonNode*)>
void eachElement(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) Read(r, e);
}

}  // namespace

void readStyleRow(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonObject) return;
    ScoreStyle s;
    uint32_t mask;
    if (!scoreStyleFromJson(node, &s, &mask)) {
        r.drop();
        return;
    }
    r.doc->put(kRecordScoreStyle, 1, &s, nullptr, nullptr, UINT32_MAX);
}

void readPresentationRows(SongJsonReader& r, JsonNode* node) { eachElement<readPresentation>(r, node); }
void readSmartPartRows(SongJsonReader& r, JsonNode* node) { eachElement<readSmartPart>(r, node); }
void readClefRows(SongJsonReader& r, JsonNode* node) { eachElement<readClef>(r, node); }
void readReadBarRows(SongJsonReader& r, JsonNode* node) { eachElement<readReadBar>(r, node); }
void readIgnoreZoneRows(SongJsonReader& r, JsonNode* node) { eachElement<readIgnoreZone>(r, node); }

}  // namespace kv
