#include <cmath>
#include <cstring>

#include "core/io/json/JsonKeyed.h"
#include "core/io/song/PageReadingEntries.h"
#include "core/io/song/ViewState.h"
#include "core/io/song/ViewStateNames.h"
#include "core/ui/score/ScoreThemes.h"

// view.json: blocks whose every value is at its default are left out, so a
// fresh state writes twelve keys.

namespace kv {

namespace {

using namespace viewnames;

constexpr uint32_t kTrayToolMask = 0x1FFFEu;  // bits 1..16

bool inside(uint32_t v, uint32_t low, uint32_t high) { return v >= low && v <= high; }

const char* displayShowsName(uint8_t shows) {
    switch (shows) {
        case 0: return "tracks";
        case 1: return "arrangement";
        case 10: return "stage";
        case 15: return "chart";
        default: return "score";
    }
}

uint8_t stageSizeOf(const ViewState& v) { return inside(v.stageSize, 75, 200) ? v.stageSize : 100; }

void writeDisplay(const ViewState& v, JsonWriter* w) {
    if (v.displayShows == 5 && v.displaySize == 0 && !v.displayBlank && v.displayDelayAuto && v.displayDelay == 150)
        return;
    w->key("display");
    w->beginObject();
    keyString(w, "shows", displayShowsName(v.displayShows));
    keyInteger(w, "size", v.displaySize);
    if (v.displayBlank) keyBoolean(w, "blank", true);
    keyBoolean(w, "delayAuto", v.displayDelayAuto != 0);
    keyInteger(w, "delay", v.displayDelay);
    w->endObject();
}

void writeStage(const ViewState& v, JsonWriter* w) {
    if (v.stageLayout == 0 && v.stageBars == 2 && v.stageTheme == 0 && v.stageShows == 0x0F &&
        stageSizeOf(v) == 100 && v.stageHeaderHidden == 0 && !v.stageAllParts)
        return;
    w->key("stage");
    w->beginObject();
    keyString(w, "layout", nameOfIndex(nameTable(kStageLayout), v.stageLayout, 0));
    keyInteger(w, "bars", v.stageBars);
    keyString(w, "theme", nameOfIndex(nameTable(kStageTheme), v.stageTheme, 0));
    for (uint32_t i = 0; i < 5; ++i) keyBoolean(w, kStageShows[i], (v.stageShows >> i) & 1);
    keyInteger(w, "size", int64_t(stageSizeOf(v)));
    if (v.stageAllParts) keyBoolean(w, "allParts", true);
    w->key("header");
    w->beginObject();
    for (uint32_t i = 0; i < 5; ++i) keyBoolean(w, kStageHeader[i], !((v.stageHeaderHidden >> i) & 1));
    w->endObject();
    w->endObject();
}

void writeChart(const ViewState& v, JsonWriter* w) {
    if ((v.chartBars == 0 || v.chartBars == 4) && !v.chartPlayedOut && !v.chartPaletteOff && !v.chartRepeatInsertsOff)
        return;
    w->key("chart");
    w->beginObject();
    keyInteger(w, "bars", int64_t(v.chartBars ? v.chartBars : 4));
    if (v.chartPlayedOut) keyBoolean(w, "playedOut", true);
    if (v.chartPaletteOff) keyBoolean(w, "palette", false);
    if (v.chartRepeatInsertsOff) keyBoolean(w, "repeatInserts", false);
    w->endObject();
}

void writeMixer(const ViewState& v, JsonWriter* w) {
    if (!v.mixerFlags) return;
    w->key("mixer");
    w->beginObject(true);
    if (v.mixerFlags & 1) keyBoolean(w, "sends", false);
    if (v.mixerFlags & 2) keyBoolean(w, "buses", false);
    if (v.mixerFlags & 4) keyString(w, "strips", "narrow");
    w->endObject();
}

bool instrumentZoomSet(const ViewState& v) { return v.instrumentZoom > 0.0f && v.instrumentZoom != 1.0f; }

bool instrumentAtDefaults(const ViewState& v) {
    return !v.instrumentFace && !v.instrumentOthers && !v.instrumentStyleFlat && !v.instrumentLabels &&
           !v.instrumentOrientation && !v.instrumentSpacing && !v.instrumentWindow && !v.instrumentCapoFretsOff &&
           !v.instrumentTrack && !v.instrumentFalling && !v.instrumentLookahead && !v.instrumentKeys &&
           !v.instrumentOverlay && !v.instrumentScale && !v.instrumentRoot && !v.instrumentPosition &&
           v.instrumentVelocity >= 3 && (v.instrumentLevel == 0 || v.instrumentLevel == 96) &&
           !v.instrumentStrumSongsChord && !v.instrumentLetRing && !v.instrumentSnapBends && !instrumentZoomSet(v) &&
           !v.instrumentUpperRowGiven;
}

// A choice written by name when it lies in low..high.
void choice(JsonWriter* w, const char* name, const NameTable& t, uint32_t value, uint32_t low, uint32_t high) {
    if (inside(value, low, high) && value < t.count) keyString(w, name, t.names[value]);
}

void writeInstrument(const ViewState& v, JsonWriter* w) {
    if (instrumentAtDefaults(v)) return;
    w->key("instrument");
    w->beginObject();
    choice(w, "face", nameTable(kFace), v.instrumentFace, 1, 3);
    choice(w, "others", nameTable(kOthers), v.instrumentOthers, 1, 2);
    if (v.instrumentStyleFlat) keyString(w, "style", "flat");
    choice(w, "labels", nameTable(kLabels), v.instrumentLabels, 1, 4);
    choice(w, "orientation", nameTable(kInstrumentOrientation), v.instrumentOrientation, 1, 2);
    choice(w, "spacing", nameTable(kSpacing), v.instrumentSpacing, 1, 2);
    choice(w, "window", nameTable(kWindow), v.instrumentWindow, 1, 3);
    if (v.instrumentCapoFretsOff) keyBoolean(w, "capoFrets", false);
    if (v.instrumentTrack) keyInteger(w, "track", v.instrumentTrack);
    if (v.instrumentFalling) keyBoolean(w, "falling", true);
    choice(w, "lookahead", nameTable(kLookahead), v.instrumentLookahead, 1, 4);
    choice(w, "keys", nameTable(kKeys), v.instrumentKeys, 1, 3);
    choice(w, "overlay", nameTable(kOverlay), v.instrumentOverlay, 1, 3);
    choice(w, "scale", nameTable(kScale), v.instrumentScale, 1, 18);
    choice(w, "root", nameTable(kRoot), v.instrumentRoot, 1, 12);
    if (inside(v.instrumentPosition, 1, 7)) keyInteger(w, "position", v.instrumentPosition);
    choice(w, "velocity", nameTable(kVelocity), v.instrumentVelocity, 0, 2);
    if (v.instrumentLevel != 0 && v.instrumentLevel != 96) keyInteger(w, "level", v.instrumentLevel);
    if (v.instrumentStrumSongsChord) keyString(w, "strum", "songsChord");
    if (v.instrumentLetRing) keyBoolean(w, "letRing", true);
    if (v.instrumentSnapBends) keyBoolean(w, "snapBends", true);
    if (instrumentZoomSet(v)) keyNumber(w, "zoom", v.instrumentZoom);
    if (v.instrumentUpperRowGiven) keyNumber(w, "upperRow", v.instrumentUpperRow);
    w->endObject();
}

void writeTray(const ViewState& v, JsonWriter* w) {
    bool anyLast = false;
    for (uint8_t t : v.trayLast) anyLast |= inside(t, 1, kTrayToolCount);
    if (!v.trayKeypad && !v.trayPinned && !v.trayUnpinned && !v.trayExpanded && !anyLast &&
        !inside(v.trayLayout, 1, 2))
        return;
    w->key("tray");
    w->beginObject();
    if (v.trayKeypad) keyBoolean(w, "keypad", true);
    if (inside(v.trayLayout, 1, 2)) keyString(w, "layout", v.trayLayout == 1 ? "on" : "off");
    trayToolsToJson(w, "pinned", v.trayPinned);
    trayToolsToJson(w, "unpinned", v.trayUnpinned);
    trayToolsToJson(w, "expanded", v.trayExpanded);
    if (anyLast) {
        w->key("last");
        w->beginObject(true);
        for (uint32_t i = 0; i < kTraySelectionKinds; ++i)
            if (inside(v.trayLast[i], 1, kTrayToolCount)) keyString(w, kTraySelection[i], kTrayTool[v.trayLast[i]]);
        w->endObject();
    }
    w->endObject();
}

bool imageThresholdSet(const ViewState& v) { return v.imageThreshold > 0.0f && v.imageThreshold < 1.0f; }

void writeImage(const ViewState& v, JsonWriter* w) {
    bool zoomSet = v.imageZoom > 0.0f && v.imageZoom != 1.0f;
    if (!v.imageSheet && !zoomSet && v.imageX == 0.0f && v.imageY == 0.0f && !v.imageFollowOff && !v.imageOriginal &&
        !v.imageStavesOff && v.imageLayers == 1 && !imageThresholdSet(v))
        return;
    w->key("image");
    w->beginObject(true);
    keyInteger(w, "sheet", v.imageSheet);
    keyNumber(w, "zoom", v.imageZoom > 0.0f ? double(v.imageZoom) : 1.0);
    keyNumber(w, "x", v.imageX);
    keyNumber(w, "y", v.imageY);
    if (v.imageFollowOff) keyBoolean(w, "follow", false);
    if (v.imageOriginal) keyBoolean(w, "original", true);
    if (v.imageStavesOff) keyBoolean(w, "staves", false);
    if (v.imageLayers != 1) {
        w->key("layers");
        w->beginArray(true);
        for (uint32_t bit = 1; bit <= kLayerCleanup; bit <<= 1)
            if (v.imageLayers & bit) w->string(readingLayerName(bit));
        w->endArray();
    }
    if (imageThresholdSet(v)) keyNumber(w, "threshold", std::floor(double(v.imageThreshold) * 100.0 + 0.5) / 100.0);
    w->endObject();
}

void writeSongRows(const ViewState& v, JsonWriter* w) {
    if (!v.songRowsGiven && !v.songRows) return;
    w->key("songRows");
    w->beginArray(true);
    for (uint32_t i = 0; i < 7; ++i)
        if ((v.songRows >> i) & 1) w->string(kSongRows[i]);
    w->endArray();
}

void writeScore(const ViewState& v, JsonWriter* w) {
    bool spaceSet = v.scoreSpace > 0.0f && v.scoreSpace != 7.0f;
    if (!v.scoreFont && !v.scoreTab && !v.scoreWritten && !v.scoreAlign && v.scoreTheme == 255 &&
        v.scorePages == 255 && !v.scoreFollowsPlaylistOff && !v.scorePresentation && !spaceSet)
        return;
    w->key("score");
    w->beginObject(true);
    keyString(w, "font", nameOfIndex(nameTable(kScoreFont), v.scoreFont, 0));
    keyNumber(w, "space", v.scoreSpace);
    if (v.scoreTab) keyBoolean(w, "tab", true);
    if (v.scoreWritten) keyBoolean(w, "written", true);
    if (v.scoreAlign) keyBoolean(w, "align", true);
    if (v.scoreTheme != 255) keyString(w, "theme", scoreTheme(v.scoreTheme).id);
    if (v.scorePages != 255) keyBoolean(w, "pages", v.scorePages != 0);
    if (v.scoreFollowsPlaylistOff) keyBoolean(w, "followsPlaylist", false);
    if (v.scorePresentation) keyInteger(w, "presentation", v.scorePresentation);
    w->endObject();
}

void writeSound(const ViewState& v, JsonWriter* w) {
    if (!v.soundMode && !v.soundOrientation && !v.soundAll) return;
    w->key("sound");
    w->beginObject(true);
    keyString(w, "mode", nameOfIndex(nameTable(kSoundMode), v.soundMode, 0));
    keyString(w, "orientation", nameOfIndex(nameTable(kSoundOrientation), v.soundOrientation, 0));
    if (v.soundAll) keyBoolean(w, "all", true);
    w->endObject();
}

}  // namespace

void trayToolsToJson(JsonWriter* writer, const char* key, uint32_t mask) {
    mask &= kTrayToolMask;
    if (!mask) return;
    writer->key(key);
    writer->beginArray(true);
    for (uint32_t tool = 1; tool <= kTrayToolCount; ++tool)
        if (mask & (1u << tool)) writer->string(viewnames::kTrayTool[tool]);
    writer->endArray();
}

uint32_t trayToolFromName(const char* name) {
    if (!name || !*name) return 0;
    return indexOfName(nameTable(viewnames::kTrayTool), name, 0);
}

void writeViewState(const ViewState& v, JsonWriter* w) {
    w->beginObject();
    keyNumber(w, "pixelsPerTick", v.pixelsPerTick);
    keyNumber(w, "scrollTick", v.scrollTick);
    keyNumber(w, "scrollY", v.scrollY);

    w->key("caret");
    w->beginObject(true);
    keyInteger(w, "track", v.caretTrack);
    keyInteger(w, "tick", v.caretTick);
    keyInteger(w, "string", v.caretString);
    keyInteger(w, "step", v.caretStep);
    keyBoolean(w, "dotted", v.caretDotted != 0);
    keyBoolean(w, "triplet", v.caretTriplet != 0);
    w->endObject();

    w->key("grid");
    w->beginObject(true);
    keyString(w, "resolution", nameOfIndex(nameTable(kGrid), v.gridResolution, 0));
    keyBoolean(w, "snap", v.gridSnap != 0);
    w->endObject();

    keyString(w, "follow", nameOfIndex(nameTable(kFollow), v.follow, 1));
    keyNumber(w, "speed", v.speed);
    keyBoolean(w, "showBends", v.showBends != 0);
    keyBoolean(w, "showArticulations", v.showArticulations != 0);

    if (v.lens) keyString(w, "lens", nameOfIndex(nameTable(kLens), v.lens, 0));
    if (v.valueBars) keyBoolean(w, "valueBars", true);
    if (!v.noteInspector) keyBoolean(w, "noteInspector", false);
    if (v.entryAtPlayhead) keyString(w, "entry", "playhead");
    if (v.mixerFaceSends) keyString(w, "mixerFace", "sends");

    writeDisplay(v, w);
    writeStage(v, w);
    writeChart(v, w);
    writeMixer(v, w);
    if (v.stepGrid) keyBoolean(w, "stepGrid", true);
    writeInstrument(v, w);
    writeTray(v, w);
    if (inside(v.setupSection, 1, 8)) keyString(w, "setupSection", kSetupSection[v.setupSection]);
    writeImage(v, w);
    writeSongRows(v, w);
    writeScore(v, w);
    writeSound(v, w);

    w->key("brush");
    w->beginObject(true);
    keyString(w, "lens", nameOfIndex(nameTable(kLens), inside(v.brushLens, 1, 5) ? v.brushLens : 1, 1));
    keyString(w, "action", nameOfIndex(nameTable(kBrushAction), v.brushAction, 0));
    keyNumber(w, "size", v.brushSize);
    keyNumber(w, "strength", v.brushStrength);
    w->endObject();

    keyBoolean(w, "metronome", v.metronome != 0);

    if (v.expandedCount) {
        w->key("expanded");
        w->beginArray(true);
        uint32_t count = v.expandedCount < kMaxExpanded ? v.expandedCount : kMaxExpanded;
        for (uint32_t i = 0; i < count; ++i) w->integer(v.expanded[i]);
        w->endArray();
    }

    w->key("video");
    w->beginObject(true);
    keyBoolean(w, "visible", v.videoVisible != 0);
    keyNumber(w, "right", v.videoRight);
    keyNumber(w, "top", v.videoTop);
    keyNumber(w, "width", v.videoWidth);
    w->endObject();
    w->endObject();
}

uint32_t viewStateToJson(const ViewState& view, Allocator* allocator, char* out, uint32_t size) {
    JsonWriter w;
    w.init(allocator);
    writeViewState(view, &w);
    uint32_t length = w.out.count;
    if (out && size > 0) {
        uint32_t n = length < size - 1 ? length : size - 1;
        if (n) std::memcpy(out, w.out.data, n);
        out[n] = 0;
    }
    w.free();
    return length;
}

void viewStateAppendJson(const ViewState& view, Allocator* allocator, Array<char>* out) {
    JsonWriter w;
    w.init(allocator);
    writeViewState(view, &w);
    out->grow(uint64_t(out->count) + w.out.count + 1);
    out->pushMany(w.out.data, w.out.count);
    out->data[out->count] = 0;
    w.free();
}

}  // namespace kv
