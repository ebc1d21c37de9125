#include "core/base/Arena.h"
#include "core/io/song/ViewState.h"

// A pane made from a saved one (a workspace, a split) takes over how the
// saved one looked, never where it was: not its scroll, caret, video or tray.

namespace kv {

namespace {

// Reads a NUL-terminated text as a view state; false when it is no JSON object.
bool readText(const char* text, Allocator* allocator, ViewState* out) {
    if (!text) return false;
    uint64_t length = 0;
    while (text[length]) ++length;
    return viewStateFromJson(text, length, out, allocator);
}

void carryLooks(const ViewState& from, ViewState* to) {
    to->showBends = from.showBends;
    to->showArticulations = from.showArticulations;
    to->gridSnap = from.gridSnap;
    to->gridResolution = from.gridResolution;
    to->follow = from.follow;
    to->lens = from.lens;
    to->valueBars = from.valueBars;
    to->displayShows = from.displayShows;
    to->displaySize = from.displaySize;
    to->displayDelayAuto = from.displayDelayAuto;
    to->displayDelay = from.displayDelay;
    to->displayBlank = 0;  // a blanked screen is never carried into a new pane
    to->stageLayout = from.stageLayout;
    to->stageBars = from.stageBars;
    to->stageTheme = from.stageTheme;
    to->stageShows = from.stageShows;
    to->stageHeaderHidden = from.stageHeaderHidden;
    to->stageSize = from.stageSize;
    to->chartBars = from.chartBars;
    to->chartPlayedOut = from.chartPlayedOut;
    to->chartPaletteOff = from.chartPaletteOff;
    to->chartRepeatInsertsOff = from.chartRepeatInsertsOff;
    to->mixerFlags = from.mixerFlags;
    to->stageAllParts = from.stageAllParts;
    to->stepGrid = from.stepGrid;
    to->songRows = from.songRows;
    to->songRowsGiven = from.songRowsGiven;
    to->noteInspector = from.noteInspector;
    to->entryAtPlayhead = from.entryAtPlayhead;
    to->mixerFaceSends = from.mixerFaceSends;
    to->scoreFont = from.scoreFont;
    to->scoreTab = from.scoreTab;
    to->scoreAlign = from.scoreAlign;
    to->scoreTheme = from.scoreTheme;
    to->scorePages = from.scorePages;
    to->scoreFollowsPlaylistOff = from.scoreFollowsPlaylistOff;
    to->soundMode = from.soundMode;
    to->soundOrientation = from.soundOrientation;
    to->instrumentFace = from.instrumentFace;
    to->instrumentOthers = from.instrumentOthers;
    to->instrumentStyleFlat = from.instrumentStyleFlat;
    to->instrumentLabels = from.instrumentLabels;
    to->instrumentOrientation = from.instrumentOrientation;
    to->instrumentSpacing = from.instrumentSpacing;
    to->instrumentWindow = from.instrumentWindow;
    to->instrumentCapoFretsOff = from.instrumentCapoFretsOff;
    to->instrumentFalling = from.instrumentFalling;
    to->instrumentLookahead = from.instrumentLookahead;
    to->instrumentKeys = from.instrumentKeys;
    to->instrumentOverlay = from.instrumentOverlay;
    to->instrumentScale = from.instrumentScale;
    to->instrumentRoot = from.instrumentRoot;
    to->instrumentPosition = from.instrumentPosition;
    to->instrumentVelocity = from.instrumentVelocity;
    to->instrumentLevel = from.instrumentLevel;
    to->instrumentStrumSongsChord = from.instrumentStrumSongsChord;
    to->instrumentLetRing = from.instrumentLetRing;
    to->instrumentSnapBends = from.instrumentSnapBends;
    to->instrumentZoom = from.instrumentZoom;
}

}  // namespace

bool viewStateMergeWorkspace(const char* base, const char* saved, Allocator* allocator, Array<char>* out) {
    ViewState target, source;
    if (!readText(base ? base : "{}", allocator, &target) || !readText(saved, allocator, &source)) return false;
    carryLooks(source, &target);
    viewStateAppendJson(target, allocator, out);
    return true;
}

bool viewStateFromWorkspace(const char* saved, Allocator* allocator, Array<char>* out) {
    return viewStateMergeWorkspace(nullptr, saved, allocator, out);
}

bool viewStateDropKeypad(const char* text, Allocator* allocator, Array<char>* out) {
    ViewState v;
    if (!readText(text, allocator, &v) || !v.trayKeypad) return false;
    v.trayKeypad = 0;
    viewStateAppendJson(v, allocator, out);
    return true;
}

}  // namespace kv
