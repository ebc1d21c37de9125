#include <cstring>

#include "core/base/Arena.h"
#include "core/base/Narrow.h"
#include "core/io/song/PageReadingEntries.h"
#include "core/io/song/ViewState.h"
#include "core/io/song/ViewStateNames.h"
#include "core/ui/score/ScoreThemes.h"

// Reading view.json never fails on a value: each one that is missing, of the
// wrong type or out of range falls back to its default.

namespace kv {

namespace {

using namespace viewnames;

// Getters over a node that may be null or no object (then every answer is the default).
double numberOf(JsonNode* o, const char* key, double fallback) { return o ? o->numberOr(key, fallback) : fallback; }
float floatOf(JsonNode* o, const char* key, float fallback) { return narrowFloat(numberOf(o, key, fallback)); }
int64_t integerOf(JsonNode* o, const char* key, int64_t fallback) { return o ? o->integerOr(key, fallback) : fallback; }
bool flagOf(JsonNode* o, const char* key, bool fallback) { return o ? o->booleanOr(key, fallback) : fallback; }
const char* textOf(JsonNode* o, const char* key) { return o ? o->stringOr(key, nullptr) : nullptr; }
bool textIs(JsonNode* o, const char* key, const char* word) {
    const char* t = textOf(o, key);
    return t && std::strcmp(t, word) == 0;
}

// The member when it is an object, else null.
JsonNode* objectOf(JsonNode* o, const char* key) {
    JsonNode* m = o ? o->member(key) : nullptr;
    return m && m->type == kJsonObject ? m : nullptr;
}
JsonNode* arrayOf(JsonNode* o, const char* key) {
    JsonNode* m = o ? o->member(key) : nullptr;
    return m && m->type == kJsonArray ? m : nullptr;
}

// An integer member inside low..high, else fallback (negatives are always out).
int64_t integerIn(JsonNode* o, const char* key, int64_t low, int64_t high, int64_t fallback) {
    int64_t v = integerOf(o, key, -1);
    return v >= 0 && v >= low && v <= high ? v : fallback;
}

uint8_t choiceOf(JsonNode* o, const char* key, const NameTable& t, uint32_t fallback) {
    return uint8_t(indexOfName(t, textOf(o, key), fallback));
}

void readCaret(JsonNode* root, ViewState* v) {
    JsonNode* c = root->member("caret");
    v->caretTrack = uint32_t(integerIn(c, "track", 0, 1000, 0));
    int64_t tick = integerOf(c, "tick", 0);
    v->caretTick = tick > 0 ? tick : 0;
    v->caretString = uint8_t(integerIn(c, "string", 0, 15, 0));
    v->caretStep = uint8_t(integerIn(c, "step", 0, 6, 255));
    v->caretDotted = flagOf(c, "dotted", false);
    v->caretTriplet = flagOf(c, "triplet", false);
}

void readStage(JsonNode* root, ViewState* v) {
    v->stageBars = 2;
    v->stageShows = 0x0F;
    v->stageSize = 100;
    JsonNode* s = objectOf(root, "stage");
    if (!s) return;
    v->stageLayout = choiceOf(s, "layout", nameTable(kStageLayout), 0);
    v->stageBars = uint8_t(integerIn(s, "bars", 1, 4, 2));
    v->stageTheme = textIs(s, "theme", "daylight") ? 1 : 0;
    v->stageShows = 0;
    for (uint32_t i = 0; i < 5; ++i)
        if (flagOf(s, kStageShows[i], i < 4)) v->stageShows |= uint8_t(1u << i);
    v->stageSize = uint8_t(integerIn(s, "size", 75, 200, 100));
    v->stageAllParts = flagOf(s, "allParts", false);
    if (JsonNode* header = objectOf(s, "header"))
        for (uint32_t i = 0; i < 5; ++i)
            if (!flagOf(header, kStageHeader[i], true)) v->stageHeaderHidden |= uint8_t(1u << i);
}

void readInstrument(JsonNode* root, ViewState* v) {
    v->instrumentVelocity = 255;
    v->instrumentLevel = 96;
    v->instrumentZoom = 1.0f;
    JsonNode* i = objectOf(root, "instrument");
    if (!i) return;
    v->instrumentFace = choiceOf(i, "face", nameTable(kFace), 0);
    v->instrumentOthers = choiceOf(i, "others", nameTable(kOthers), 0);
    v->instrumentStyleFlat = textIs(i, "style", "flat");
    v->instrumentLabels = choiceOf(i, "labels", nameTable(kLabels), 0);
    v->instrumentOrientation = choiceOf(i, "orientation", nameTable(kInstrumentOrientation), 0);
    v->instrumentSpacing = choiceOf(i, "spacing", nameTable(kSpacing), 0);
    v->instrumentWindow = choiceOf(i, "window", nameTable(kWindow), 0);
    v->instrumentCapoFretsOff = !flagOf(i, "capoFrets", true);
    v->instrumentTrack = uint32_t(integerIn(i, "track", 1, 2147483646, 0));
    v->instrumentFalling = flagOf(i, "falling", false);
    v->instrumentLookahead = choiceOf(i, "lookahead", nameTable(kLookahead), 0);
    v->instrumentKeys = choiceOf(i, "keys", nameTable(kKeys), 0);
    v->instrumentOverlay = choiceOf(i, "overlay", nameTable(kOverlay), 0);
    v->instrumentScale = choiceOf(i, "scale", nameTable(kScale), 0);
    v->instrumentRoot = choiceOf(i, "root", nameTable(kRoot), 0);
    v->instrumentPosition = uint8_t(integerIn(i, "position", 1, 7, 0));
    v->instrumentVelocity = choiceOf(i, "velocity", nameTable(kVelocity), 255);
    v->instrumentLevel = uint8_t(integerIn(i, "level", 1, 127, 96));
    v->instrumentStrumSongsChord = textIs(i, "strum", "songsChord");
    v->instrumentLetRing = flagOf(i, "letRing", false);
    v->instrumentSnapBends = flagOf(i, "snapBends", false);
    double zoom = numberOf(i, "zoom", 1.0);
    v->instrumentZoom = zoom >= 0.25 && zoom <= 4.0 ? float(zoom) : 1.0f;
    double upperRow = numberOf(i, "upperRow", -1.0);
    if (upperRow >= 0.0 && upperRow <= 52.0) {
        v->instrumentUpperRowGiven = 1;
        v->instrumentUpperRow = float(upperRow);
    }
}

uint32_t trayMask(JsonNode* tray, const char* key) {
    uint32_t mask = 0;
    if (JsonNode* a = arrayOf(tray, key))
        for (JsonNode* e = a->firstChild; e; e = e->next)
            if (e->type == kJsonString) mask |= 1u << trayToolFromName(e->string);
    return mask & ~1u;  // unknown names set bit 0
}

void readTray(JsonNode* root, ViewState* v) {
    JsonNode* t = objectOf(root, "tray");
    if (!t) return;
    v->trayKeypad = flagOf(t, "keypad", false);
    v->trayPinned = trayMask(t, "pinned");
    v->trayUnpinned = trayMask(t, "unpinned");
    v->trayExpanded = trayMask(t, "expanded");
    v->trayLayout = textIs(t, "layout", "on") ? 1 : textIs(t, "layout", "off") ? 2 : 0;
    if (JsonNode* last = objectOf(t, "last"))
        for (uint32_t i = 0; i < kTraySelectionKinds; ++i)
            v->trayLast[i] = uint8_t(trayToolFromName(textOf(last, kTraySelection[i])));
}

void readImage(JsonNode* root, ViewState* v) {
    v->imageZoom = 1.0f;
    v->imageLayers = 1;
    v->imageThreshold = 1.0f;
    JsonNode* im = objectOf(root, "image");
    if (!im) return;
    v->imageSheet = uint32_t(integerIn(im, "sheet", 1, 2147483646, 0));
    double zoom = numberOf(im, "zoom", 1.0);
    v->imageZoom = zoom >= 0.1 && zoom <= 16.0 ? float(zoom) : 1.0f;
    v->imageX = floatOf(im, "x", 0.0f);
    v->imageY = floatOf(im, "y", 0.0f);
    v->imageFollowOff = !flagOf(im, "follow", true);
    v->imageStavesOff = !flagOf(im, "staves", true);
    v->imageOriginal = flagOf(im, "original", false);
    if (JsonNode* layers = arrayOf(im, "layers")) {
        uint32_t bits = 0;
        for (JsonNode* e = layers->firstChild; e; e = e->next)
            if (e->type == kJsonString) bits |= readingLayersFromText(e->string);
        v->imageLayers = uint16_t(bits);
    }
    double threshold = numberOf(im, "threshold", 1.0);
    v->imageThreshold = threshold > 0.0 && threshold < 1.0 ? float(threshold) : 1.0f;
}

void readDisplay(JsonNode* root, ViewState* v) {
    v->displayShows = 5;
    v->displayDelayAuto = 1;
    v->displayDelay = 150;
    JsonNode* d = objectOf(root, "display");
    if (!d) return;
    const char* shows = textOf(d, "shows");
    if (shows) {
        if (std::strcmp(shows, "tracks") == 0) v->displayShows = 0;
        if (std::strcmp(shows, "arrangement") == 0) v->displayShows = 1;
        if (std::strcmp(shows, "stage") == 0) v->displayShows = 10;
        if (std::strcmp(shows, "chart") == 0) v->displayShows = 15;
    }
    v->displaySize = uint8_t(integerIn(d, "size", 0, 2, 0));
    v->displayBlank = flagOf(d, "blank", false);
    v->displayDelayAuto = flagOf(d, "delayAuto", true);
    v->displayDelay = uint16_t(integerIn(d, "delay", 0, 500, 150));
}

void readScore(JsonNode* root, ViewState* v) {
    v->scoreTheme = 255;
    v->scorePages = 255;
    JsonNode* s = root->member("score");
    if (!s) return;
    const char* font = textOf(s, "font");
    v->scoreFont = font && std::strcmp(font, "leland") == 0 ? 1 : font && std::strcmp(font, "petaluma") == 0 ? 2 : 0;
    double space = numberOf(s, "space", 7.0);
    v->scoreSpace = space >= 3.0 && space <= 16.0 ? float(space) : 0.0f;
    v->scoreTab = flagOf(s, "tab", false);
    v->scoreWritten = flagOf(s, "written", false);
    v->scoreAlign = flagOf(s, "align", false);
    int32_t theme = scoreThemeFromId(textOf(s, "theme"));
    v->scoreTheme = theme >= 0 ? uint8_t(theme) : 255;
    JsonNode* pages = s->member("pages");
    if (pages && pages->type == kJsonBool) v->scorePages = pages->boolValue ? 1 : 0;
    v->scoreFollowsPlaylistOff = !flagOf(s, "followsPlaylist", true);
    v->scorePresentation = uint32_t(integerIn(s, "presentation", 1, 2147483647, 0));
}

void readBrush(JsonNode* root, ViewState* v) {
    JsonNode* b = root->member("brush");
    double strength = numberOf(b, "strength", 0.6);
    v->brushStrength = strength >= 0.1 && strength <= 1.0 ? float(strength) : 0.6f;
    uint32_t lens = indexOfName(nameTable(kLens), textOf(b, "lens"), 1);
    v->brushLens = uint8_t(lens >= 1 ? lens : 1);
    v->brushAction = choiceOf(b, "action", nameTable(kBrushAction), 0);
    double size = numberOf(b, "size", 32.0);
    v->brushSize = size >= 8.0 && size <= 160.0 ? float(size) : 32.0f;
}

void readRest(JsonNode* root, ViewState* v) {
    v->gridSnap = 1;
    if (JsonNode* grid = root->member("grid")) {
        v->gridSnap = flagOf(grid, "snap", true);
        v->gridResolution = choiceOf(grid, "resolution", nameTable(kGrid), 0);
    }
    v->follow = uint8_t(indexOfName(nameTable(kFollow), root->stringOr("follow", nullptr), 1));
    v->speed = root->numberOr("speed", 1.0);
    v->showBends = root->booleanOr("showBends", true);
    v->showArticulations = root->booleanOr("showArticulations", true);
    v->lens = uint8_t(indexOfName(nameTable(kLens), root->stringOr("lens", nullptr), 0));
    v->valueBars = root->booleanOr("valueBars", false);
    v->noteInspector = root->booleanOr("noteInspector", true);
    v->entryAtPlayhead = textIs(root, "entry", "playhead");
    v->mixerFaceSends = textIs(root, "mixerFace", "sends");
    v->stepGrid = root->booleanOr("stepGrid", false);
    v->metronome = root->booleanOr("metronome", false);

    if (JsonNode* mixer = objectOf(root, "mixer")) {
        if (!flagOf(mixer, "sends", true)) v->mixerFlags |= 1;
        if (!flagOf(mixer, "buses", true)) v->mixerFlags |= 2;
        if (textIs(mixer, "strips", "narrow")) v->mixerFlags |= 4;
    }
    v->chartBars = 4;
    if (JsonNode* chart = objectOf(root, "chart")) {
        v->chartPaletteOff = !flagOf(chart, "palette", true);
        v->chartRepeatInsertsOff = !flagOf(chart, "repeatInserts", true);
        int64_t bars = integerOf(chart, "bars", 4);
        v->chartBars = bars == 2 || bars == 8 ? uint8_t(bars) : 4;
        v->chartPlayedOut = flagOf(chart, "playedOut", false);
    }
    v->setupSection = uint8_t(indexOfName(nameTable(kSetupSection), root->stringOr("setupSection", nullptr), 0));

    if (JsonNode* rows = root->member("songRows")) {
        v->songRowsGiven = 1;
        if (rows->type == kJsonArray)
            for (JsonNode* e = rows->firstChild; e; e = e->next)
                if (e->type == kJsonString) {
                    uint32_t bit = indexOfName(nameTable(kSongRows), e->string, 7);
                    if (bit < 7) v->songRows |= uint8_t(1u << bit);
                }
    }
    JsonNode* sound = root->member("sound");
    v->soundAll = flagOf(sound, "all", false);
    v->soundMode = textIs(sound, "mode", "patch") ? 1 : 0;
    v->soundOrientation = textIs(sound, "orientation", "vertical") ? 1 : textIs(sound, "orientation", "horizontal") ? 2 : 0;

    if (JsonNode* expanded = arrayOf(root, "expanded"))
        for (JsonNode* e = expanded->firstChild; e && v->expandedCount < kMaxExpanded; e = e->next)
            if (e->type == kJsonNumber && e->number >= 1.0 && e->number <= 4294967295.0)
                v->expanded[v->expandedCount++] = uint32_t(e->number);

    JsonNode* video = root->member("video");
    v->videoVisible = flagOf(video, "visible", true);
    v->videoRight = floatOf(video, "right", 16.0f);
    v->videoTop = floatOf(video, "top", 42.0f);
    v->videoWidth = floatOf(video, "width", 320.0f);
}

}  // namespace

void readViewState(JsonNode* object, ViewState* out) {
    std::memset(static_cast<void*>(out), 0, sizeof *out);
    // Anything but an object reads as "{}".
    JsonNode empty{};
    empty.type = kJsonObject;
    JsonNode* root = object && object->type == kJsonObject ? object : &empty;
    out->pixelsPerTick = root->numberOr("pixelsPerTick", 0.0);
    out->scrollTick = root->numberOr("scrollTick", 0.0);
    out->scrollY = narrowFloat(root->numberOr("scrollY", 0.0));
    readCaret(root, out);
    readStage(root, out);
    readInstrument(root, out);
    readTray(root, out);
    readImage(root, out);
    readDisplay(root, out);
    readScore(root, out);
    readBrush(root, out);
    readRest(root, out);
}

bool viewStateFromJson(const char* text, uint64_t length, ViewState* out, Allocator* allocator) {
    if (!text) return false;
    Arena arena;
    arena.init(allocator, 16 * 1024);
    JsonNode* root = jsonParse(text, length, &arena);
    bool object = root && root->type == kJsonObject;
    if (object) readViewState(root, out);
    arena.freeAll();
    return object;
}

}  // namespace kv
