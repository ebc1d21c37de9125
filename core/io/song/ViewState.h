#pragma once

#include <cstdint>

#include "core/base/Allocator.h"
#include "core/base/Array.h"
#include "core/io/json/Json.h"

namespace kv {

constexpr uint32_t kMaxExpanded = 64;
constexpr uint32_t kTrayToolCount = 16;
constexpr uint32_t kTraySelectionKinds = 7;

// How a song (or a pane of a window layout) was last looked at. Zeroed
// before it is filled; flags are bytes 0 or 1. The text form is view.json.
struct ViewState {
    double pixelsPerTick;
    double scrollTick;
    float scrollY;
    uint32_t caretTrack;
    int64_t caretTick;
    uint8_t caretString;
    uint8_t caretStep;  // step length index 0..6; 255 none
    uint8_t showBends;
    uint8_t showArticulations;
    uint8_t metronome;
    uint8_t videoVisible;
    uint8_t gridSnap;
    uint8_t gridResolution;  // 0..12, "step" ... "1/32T"
    double speed;
    float videoRight, videoTop, videoWidth;
    uint8_t follow;  // 0 off, 1 page, 2 continuous
    uint8_t caretDotted, caretTriplet;
    uint8_t expandedCount;  // at most 64
    uint32_t expanded[kMaxExpanded];
    uint8_t lens;  // note colouring 0..5
    uint8_t valueBars;
    uint8_t brushLens;    // 1..5
    uint8_t brushAction;  // 0 raise, 1 lower, 2 soften
    float brushSize;      // 8..160
    float brushStrength;  // 0.1..1
    uint8_t songRows;     // 1 markers, 2 signature, 4 key, 8 chords, 16 tempo, 32 lyrics, 64 rhythm
    uint8_t scoreFont;    // 0 bravura, 1 leland, 2 petaluma
    uint8_t scoreTab, scoreWritten, scoreAlign;
    uint8_t scoreTheme;  // score theme number; 255 not set
    uint8_t scorePages;  // 0 or 1; 255 not set
    uint8_t scoreFollowsPlaylistOff;
    uint32_t scorePresentation;
    uint8_t soundMode;         // 0 rack, 1 patch
    uint8_t soundOrientation;  // 0 auto, 1 vertical, 2 horizontal
    uint8_t soundAll;
    uint8_t songRowsGiven;
    uint8_t noteInspector;
    uint8_t entryAtPlayhead;
    uint8_t mixerFaceSends;
    uint8_t stepGrid;
    float scoreSpace;  // 3..16; 0 not set
    uint8_t displayShows;  // pane kind on an external display: 0, 1, 5, 10 or 15
    uint8_t displaySize;   // 0..2
    uint8_t displayBlank;
    uint8_t displayDelayAuto;
    uint16_t displayDelay;  // 0..500
    uint8_t stageLayout;    // 0 lines, 1 notation, 2 chart, 3 bigChord, 4 lyrics
    uint8_t stageBars;      // 1..4
    uint8_t stageTheme;     // 0 stage, 1 daylight
    uint8_t stageShows;     // 1 chords, 2 lyrics, 4 cues, 8 guessed, 16 tab
    uint8_t stageHeaderHidden;  // 1 section, 2 next, 4 bar, 8 beats, 16 tempo
    uint8_t stageSize;          // 75..200 percent
    uint8_t chartBars;          // 2, 4 or 8
    uint8_t chartPlayedOut;
    uint8_t chartPaletteOff, chartRepeatInsertsOff;
    uint8_t mixerFlags;  // 1 sends hidden, 2 buses hidden, 4 narrow strips
    uint8_t stageAllParts;
    uint32_t imageSheet;  // Read Music sheet id; 0 none
    float imageZoom;      // 0.1..16
    float imageX, imageY;
    uint8_t imageFollowOff;
    uint8_t setupSection;  // 0..8
    uint8_t imageOriginal;
    uint8_t imageStavesOff;
    uint16_t imageLayers;   // Read Music layer bits
    float imageThreshold;   // in (0, 1); 1 none
    uint8_t trayKeypad;
    uint8_t trayLast[kTraySelectionKinds];  // tool last used per selection kind; 0 none
    uint32_t trayPinned, trayUnpinned, trayExpanded;  // bit n = tool n (1..16)
    uint8_t trayLayout;  // 0 automatic, 1 on, 2 off
    uint8_t instrumentFace;         // 0 auto, 1 fretboard, 2 keyboard, 3 pads
    uint8_t instrumentOthers;       // 0 auto, 1 off, 2 dim
    uint8_t instrumentStyleFlat;
    uint8_t instrumentLabels;       // 0 auto, 1 names, 2 none, 3 degrees, 4 intervals
    uint8_t instrumentOrientation;  // 0 auto, 1 horizontal, 2 vertical
    uint8_t instrumentSpacing;      // 0 auto, 1 real, 2 even
    uint8_t instrumentWindow;       // 0 follow, 1 whole, 2 low, 3 high
    uint8_t instrumentCapoFretsOff;
    uint32_t instrumentTrack;
    uint8_t instrumentFalling;
    uint8_t instrumentLookahead;  // 0 4 beats, 1 2 beats, 2 8 beats, 3 1 bar, 4 2 bars
    uint8_t instrumentKeys;       // 0 auto, 1 small, 2 medium, 3 large
    uint8_t instrumentOverlay;    // 0 none, 1 key, 2 scale, 3 chord
    uint8_t instrumentScale;      // 0..18
    uint8_t instrumentRoot;       // 0 none, 1..12 C to B
    uint8_t instrumentPosition;   // 0 none, 1..7
    uint8_t instrumentVelocity;   // 0 position, 1 fixed, 2 pressure; 255 not set
    uint8_t instrumentLevel;      // 1..127
    uint8_t instrumentStrumSongsChord;
    uint8_t instrumentLetRing, instrumentSnapBends;
    uint8_t instrumentUpperRowGiven;
    float instrumentZoom;      // 0.25..4
    float instrumentUpperRow;  // 0..52
};

// The text (house JSON style); copies min(size - 1, length) bytes and a NUL
// into out when out is given and size > 0; answers the full length.
uint32_t viewStateToJson(const ViewState& view, Allocator* allocator, char* out, uint32_t size);
// Writes the object as the next value of a writer.
void writeViewState(const ViewState& view, JsonWriter* writer);
// Appends the text to out, with a NUL behind it that count leaves out.
void viewStateAppendJson(const ViewState& view, Allocator* allocator, Array<char>* out);

// Reads a text; false, out untouched, when it is not one JSON object.
bool viewStateFromJson(const char* text, uint64_t length, ViewState* out, Allocator* allocator);
// Clears the record, then fills it from a parsed object (any node: what is
// not an object reads as "{}"). Bad values fall back to their defaults.
void readViewState(JsonNode* object, ViewState* out);

// A new pane's state that carries the looks of a saved one (not its place):
// from the default state, or from base (null: "{}"). False when a text is
// null or not a JSON object; out is then unchanged.
bool viewStateFromWorkspace(const char* saved, Allocator* allocator, Array<char>* out);
bool viewStateMergeWorkspace(const char* base, const char* saved, Allocator* allocator, Array<char>* out);
// The same state without the keypad tray, when the text's state has it;
// false, out unchanged, otherwise.
bool viewStateDropKeypad(const char* text, Allocator* allocator, Array<char>* out);

// The tray tools both ways: a key and a one-line array of tool names (nothing
// for a mask without tools), and a tool number 1..16 (0 for null or unknown).
void trayToolsToJson(JsonWriter* writer, const char* key, uint32_t mask);
uint32_t trayToolFromName(const char* name);

}  // namespace kv
