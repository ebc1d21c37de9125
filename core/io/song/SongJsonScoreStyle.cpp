#include <cstring>

#include "core/io/song/SongJsonNames.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonReader.h"
#include "core/io/song/SongJsonScore.h"

// The score style object: the song's own style, and the overrides of each
// presentation (only the groups its mask selects).

namespace kv {

namespace {

constexpr const char* kTextGroupKeys[kStyleTextGroups] = {"titles", "chords", "lyrics",
                                                           "staffText", "techniques", "marks"};
constexpr const char* kFonts[] = {"serif", "sans", "classic", "hand", "jazz", "custom1", "custom2", "custom3", "custom4"};
constexpr const char* kFaces[] = {"auto", "regular", "bold", "italic"};
constexpr const char* kRepeats[] = {"barlines", "endings", "simile", "codas"};
constexpr const char* kPedals[] = {"lines", "signs", "none"};
constexpr const char* kFills[] = {"beat", "none", "bar"};
constexpr NameTable kFontNames = {kFonts, 9};
constexpr NameTable kFaceNames = {kFaces, 4};
constexpr NameTable kRepeatNames = {kRepeats, 4};
constexpr NameTable kPedalNames = {kPedals, 3};
constexpr NameTable kFillNames = {kFills, 3};
constexpr uint8_t kFirstCustomFont = 5;
constexpr uint32_t kCustomFonts = 4;

bool has(uint32_t mask, ScoreStyleGroup g) { return (mask >> g) & 1; }

// A name of a two-valued member: the first name for 0, the second for 1.
void keyChoice(JsonWriter* w, const char* key, uint8_t value, const char* zero, const char* one) {
    keyString(w, key, value == 1 ? one : zero);
}

const char* nameOr(const NameTable& table, uint32_t value) {
    const char* name = table.nameOf(value);
    return name ? name : table.names[0];
}

void writeFonts(JsonWriter* w, const ScoreStyle& s) {
    w->key("fonts");
    w->beginObject(true);
    for (uint32_t g = 0; g < kStyleTextGroups; ++g)
        if (s.fonts[g] >= 1 && s.fonts[g] <= 8) keyString(w, kTextGroupKeys[g], kFonts[s.fonts[g]]);
    w->endObject();
    bool anyCustom = false, anySize = false, anyFace = false;
    for (uint32_t i = 0; i < kCustomFonts; ++i) anyCustom = anyCustom || s.customFonts[i];
    for (uint32_t g = 0; g < kStyleTextGroups; ++g) {
        anySize = anySize || s.textSizes[g];
        anyFace = anyFace || s.textFaces[g];
    }
    if (anyCustom) {
        w->key("customFonts");
        w->beginArray(true);
        for (uint32_t id : s.customFonts) w->integer(id);
        w->endArray();
    }
    if (anySize) {
        w->key("textSizes");
        w->beginObject(true);
        for (uint32_t g = 0; g < kStyleTextGroups; ++g)
            if (s.textSizes[g]) keyInteger(w, kTextGroupKeys[g], s.textSizes[g]);
        w->endObject();
    }
    if (anyFace) {
        w->key("textFaces");
        w->beginObject(true);
        for (uint32_t g = 0; g < kStyleTextGroups; ++g)
            if (s.textFaces[g] >= 1 && s.textFaces[g] <= 3) keyString(w, kTextGroupKeys[g], kFaces[s.textFaces[g]]);
        w->endObject();
    }
}

// 1 when the member is exactly the second name, else 0.
uint8_t secondName(JsonNode* o, const char* key, const char* second) {
    return std::strcmp(o->stringOr(key, ""), second) == 0 ? 1 : 0;
}

uint8_t nameIn(JsonNode* o, const char* key, const NameTable& table) {
    int32_t v = table.valueOf(o->stringOr(key, ""));
    return v > 0 ? uint8_t(v) : 0;
}

void readRepeats(JsonNode* repeats, ScoreStyle* s) {
    s->repeats = 0;
    if (repeats->type != kJsonArray) return;
    for (JsonNode* e = repeats->firstChild; e; e = e->next) {
        int32_t bit = e->type == kJsonString ? kRepeatNames.valueOf(e->string) : -1;
        if (bit >= 0) s->repeats |= uint8_t(1u << bit);
    }
}

void readFonts(JsonNode* o, ScoreStyle* s) {
    JsonNode* fonts = o->member("fonts");
    if (fonts)
        for (uint32_t g = 0; g < kStyleTextGroups; ++g) {
            int32_t v = fonts->type == kJsonObject ? kFontNames.valueOf(fonts->stringOr(kTextGroupKeys[g], "")) : -1;
            s->fonts[g] = uint8_t(v > 0 ? v : 0);
        }
    JsonNode* custom = o->member("customFonts");
    if (custom && custom->type == kJsonArray) {
        uint32_t i = 0;
        for (JsonNode* e = custom->firstChild; e && i < kCustomFonts; e = e->next, ++i) {
            int64_t id;
            if (truncatedIn(e, 0, kMaxRowId, &id)) s->customFonts[i] = uint32_t(id);
        }
    }
    for (uint8_t& f : s->fonts)
        if (f >= kFirstCustomFont && s->customFonts[f - kFirstCustomFont] == 0) f = 0;
    JsonNode* sizes = o->member("textSizes");
    if (sizes && sizes->type == kJsonObject)
        for (uint32_t g = 0; g < kStyleTextGroups; ++g) {
            int64_t size = sizes->integerOr(kTextGroupKeys[g], 0);
            s->textSizes[g] = uint8_t(size >= 50 && size <= 200 ? size : 0);
        }
    JsonNode* faces = o->member("textFaces");
    if (faces && faces->type == kJsonObject)
        for (uint32_t g = 0; g < kStyleTextGroups; ++g) {
            int32_t v = kFaceNames.valueOf(faces->stringOr(kTextGroupKeys[g], ""));
            if (v >= 0) s->textFaces[g] = uint8_t(v);
        }
}

// Margins given must all be in range; those left out keep their defaults.
bool readMargins(JsonNode* margins, ScoreStyle* s) {
    if (!margins || margins->type != kJsonArray) return true;
    uint32_t i = 0;
    for (JsonNode* e = margins->firstChild; e && i < 4; e = e->next, ++i) {
        int64_t v;
        if (!truncatedIn(e, 0, 2000, &v)) return false;
        s->margins[i] = uint16_t(v);
    }
    return true;
}

// The groups whose keys the object holds.
uint32_t maskOf(const JsonNode* o) {
    static const struct {
        const char* key;
        ScoreStyleGroup group;
    } kKeys[] = {
        {"page", kStylePage},           {"landscape", kStyleLandscape},   {"margins", kStyleMargins},
        {"staffSize", kStyleStaffSize}, {"minStaffSize", kStyleMinStaffSize}, {"fit", kStyleFit},
        {"spacing", kStyleSpacing},     {"systemGap", kStyleSystemGap},   {"hideEmpty", kStyleHideEmpty},
        {"partNames", kStylePartNames}, {"barNumbers", kStyleBarNumbers}, {"tabBlanks", kStyleTabBlanks},
        {"multiRests", kStyleMultiRests}, {"barsPerSystem", kStyleBarsPerSystem}, {"playedShortest", kStylePlayed},
        {"playedFill", kStylePlayed},   {"playedHold", kStylePlayed},     {"drumBeams", kStyleDrumBeams},
        {"swing", kStyleSwing},         {"dynamics", kStyleDynamics},     {"chordDiagrams", kStyleChordDiagrams},
        {"hairpins", kStyleHairpins},   {"repeats", kStyleRepeats},       {"fonts", kStyleFonts},
        {"pedals", kStylePedals},       {"tabStaves", kStyleTabStaves},   {"fingers", kStyleFingers},
    };
    uint32_t mask = 0;
    for (const auto& k : kKeys)
        if (peekMember(o, k.key)) mask |= 1u << k.group;
    return mask;
}

}  // namespace

void scoreStyleToJson(JsonWriter* w, const ScoreStyle& s, uint32_t mask, bool songStyle) {
    // The song's own style leaves out the two choices at their defaults; a
    // presentation's mask is rebuilt from the keys present, so it keeps them.
    bool full = songStyle && mask == kStyleAllGroups;
    if (has(mask, kStylePage)) keyChoice(w, "page", s.page, "a4", "letter");
    if (has(mask, kStyleLandscape)) keyBoolean(w, "landscape", s.landscape);
    if (has(mask, kStyleFit)) keyBoolean(w, "fit", s.fit);
    if (has(mask, kStyleHideEmpty)) keyBoolean(w, "hideEmpty", s.hideEmpty);
    if (has(mask, kStylePartNames)) keyInteger(w, "partNames", s.partNames);
    if (has(mask, kStyleBarNumbers)) keyInteger(w, "barNumbers", s.barNumbers);
    if (has(mask, kStyleTabBlanks)) keyBoolean(w, "tabBlanks", s.tabBlanks);
    if (has(mask, kStyleMultiRests)) keyBoolean(w, "multiRests", s.multiRests);
    if (has(mask, kStyleDrumBeams)) keyChoice(w, "drumBeams", s.drumBeams, "flat", "sloped");
    if (has(mask, kStyleSwing)) keyChoice(w, "swing", s.swing, "straight", "triplets");
    if (has(mask, kStyleDynamics)) keyChoice(w, "dynamics", s.dynamics, "velocities", "none");
    if (has(mask, kStyleChordDiagrams)) keyBoolean(w, "chordDiagrams", s.chordDiagrams == 1);
    if (has(mask, kStyleHairpins)) keyBoolean(w, "hairpins", !s.hairpins);
    if (has(mask, kStyleRepeats)) {
        w->key("repeats");
        w->beginArray(true);
        for (uint32_t bit = 0; bit < 4; ++bit)
            if ((s.repeats >> bit) & 1) w->string(kRepeats[bit]);
        w->endArray();
    }
    if (has(mask, kStyleFonts)) writeFonts(w, s);
    if (has(mask, kStylePedals)) keyString(w, "pedals", nameOr(kPedalNames, s.pedals));
    if (has(mask, kStyleTabStaves) && (!full || s.tabStaves)) keyChoice(w, "tabStaves", s.tabStaves, "notation", "alone");
    if (has(mask, kStyleFingers) && (!full || s.fingers)) keyChoice(w, "fingers", s.fingers, "text", "music");
    if (has(mask, kStyleStaffSize)) keyInteger(w, "staffSize", s.staffSize);
    if (has(mask, kStyleMinStaffSize)) keyInteger(w, "minStaffSize", s.minStaffSize);
    if (has(mask, kStyleMargins)) {
        w->key("margins");
        w->beginArray(true);
        for (uint16_t m : s.margins) w->integer(m);
        w->endArray();
    }
    if (has(mask, kStyleSpacing)) keyInteger(w, "spacing", s.spacing);
    if (has(mask, kStyleSystemGap)) keyInteger(w, "systemGap", s.systemGap);
    if (has(mask, kStyleBarsPerSystem)) keyInteger(w, "barsPerSystem", s.barsPerSystem);
    if (has(mask, kStylePlayed)) {
        keyInteger(w, "playedShortest", int64_t(1) << (s.playedShortest & 7));
        keyString(w, "playedFill", nameOr(kFillNames, s.playedFill));
        keyBoolean(w, "playedHold", s.playedHold);
    }
}

bool scoreStyleFromJson(JsonNode* o, ScoreStyle* style, uint32_t* mask) {
    if (!o || o->type != kJsonObject) return false;
    ScoreStyle def;
    ScoreStyle::initDefaults(def);
    ScoreStyle s = def;
    s.page = secondName(o, "page", "letter");
    s.landscape = o->booleanOr("landscape", false);
    s.fit = o->booleanOr("fit", true);
    s.hideEmpty = o->booleanOr("hideEmpty", true);
    s.tabBlanks = o->booleanOr("tabBlanks", true);
    s.multiRests = o->booleanOr("multiRests", false);
    s.drumBeams = secondName(o, "drumBeams", "sloped");
    s.swing = secondName(o, "swing", "triplets");
    s.dynamics = secondName(o, "dynamics", "none");
    s.chordDiagrams = o->booleanOr("chordDiagrams", false);
    s.hairpins = o->booleanOr("hairpins", true) ? 0 : 1;
    s.pedals = nameIn(o, "pedals", kPedalNames);
    s.tabStaves = secondName(o, "tabStaves", "alone");
    s.fingers = secondName(o, "fingers", "music");
    if (JsonNode* repeats = o->member("repeats")) readRepeats(repeats, &s);
    readFonts(o, &s);

    int64_t partNames = o->integerOr("partNames", def.partNames);
    int64_t barNumbers = o->integerOr("barNumbers", def.barNumbers);
    // Either size given alone sets the other where the default would not
    // fit: a style overriding only one of them reads back as written.
    bool hasMin = peekMember(o, "minStaffSize") != nullptr;
    int64_t minStaffSize = o->integerOr("minStaffSize", def.minStaffSize);
    int64_t staffSize = o->integerOr("staffSize", minStaffSize > def.staffSize ? minStaffSize : def.staffSize);
    if (!hasMin && staffSize < minStaffSize && staffSize >= 150) minStaffSize = staffSize;
    int64_t spacing = o->integerOr("spacing", def.spacing);
    int64_t systemGap = o->integerOr("systemGap", def.systemGap);
    int64_t barsPerSystem = o->integerOr("barsPerSystem", 0);
    int64_t shortest = o->integerOr("playedShortest", 16);
    s.playedFill = nameIn(o, "playedFill", kFillNames);
    s.playedHold = o->booleanOr("playedHold", false);
    if (barsPerSystem < 0 || barsPerSystem > 32 || (shortest != 8 && shortest != 16 && shortest != 32) ||
        partNames < 0 || partNames > 3 || barNumbers < 0 || barNumbers > 2 || staffSize < 150 || staffSize > 1200 ||
        minStaffSize < 150 || minStaffSize > staffSize || spacing < 50 || spacing > 300 || systemGap < 0 ||
        systemGap > 400 || !readMargins(o->member("margins"), &s))
        return false;
    s.partNames = uint8_t(partNames);
    s.barNumbers = uint8_t(barNumbers);
    s.staffSize = uint16_t(staffSize);
    s.minStaffSize = uint16_t(minStaffSize);
    s.spacing = uint16_t(spacing);
    s.systemGap = uint16_t(systemGap);
    s.barsPerSystem = uint8_t(barsPerSystem);
    s.playedShortest = uint8_t(shortest == 8 ? 3 : shortest == 16 ? 4 : 5);
    if (!ScoreStyle::isValid(s)) return false;
    *style = s;
    *mask = maskOf(o);
    return true;
}

}  // namespace kv
