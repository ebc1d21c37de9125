#pragma once

#include <cstdint>

namespace kv {

// The person's and the installation's settings (as opposed to a song's): one
// flat record without pointers, copied whole between the core and the
// platform layer. Every field carries the name of its key in the stored text.
// Flags hold 0 or 1; texts are UTF-8, NUL-terminated and zero-filled after
// the end, so records with the same settings compare equal byte for byte.
struct Preferences {
    uint8_t appearance;       // 0 as the system, 1 light, 2 dark
    uint8_t newSongTemplate;  // 0..7 a built-in template, 255 the last one used
    uint8_t snap;
    uint8_t grid;  // position in the grid list, 0..12
    uint8_t follow;  // 0 off, 1 page by page, 2 continuous
    uint8_t step;    // 0 whole .. 6 64th
    uint8_t showBends;
    uint8_t showArticulations;
    uint8_t scoreTheme;  // 0..7
    uint8_t scoreFont;   // 0 Bravura, 1 Leland, 2 Petaluma
    uint8_t scorePages;
    uint8_t scoreTab;
    uint8_t scorePdfTheme;
    uint8_t pageSize;   // 0 A4, 1 Letter
    uint8_t partNames;  // 0 none, 1 first system, 2 every system, 3 full then short
    uint8_t countInBars;  // 1..4
    uint8_t clickVolume;  // percent
    uint8_t clickSound;   // 0 sine, 1 woodblock, 2 stick, 3 beep, 4 cowbell
    uint8_t clickSubdivide;  // clicks per beat, 1..4
    uint8_t clickAccent;
    uint8_t clickCompound;
    uint8_t countInClick;
    uint8_t recordCountIn;
    uint8_t recordQuantise;  // 255 off, 0 the step length, 2..12 a grid position
    uint8_t recordStrength;  // percent, 1..100
    uint8_t recordWindow;    // milliseconds, 0 off, at most 200
    uint8_t joinersRole;     // 0 editor, 1 player, 2 student, 3 reader
    uint8_t touchDrag;       // 0 as the device does, 1 pans, 2 selects
    uint8_t hearNotes;
    uint8_t flashBeat;
    uint8_t pinOnImport;  // 0 off, 1 every bar, 2 every beat
    uint8_t takesKept;    // 0 takes folder, 1 inside the song
    uint8_t midiClockIn;
    uint8_t readLayout;
    uint8_t readPieces;
    uint8_t readUnsure;   // 0 keep the best guess, 1 leave empty
    uint8_t readRepeats;  // 0 keep, 1 ignore
    uint8_t spare;        // keeps the next field aligned; always 0
    int16_t referenceOffsetMs;  // -500..500
    uint8_t developerTools;
    uint8_t joinLive;
    uint8_t newSongsInCloud;
    uint8_t exportGuitarProClean;  // 0 as played, 1 clean for reading
    uint8_t exportAudioFormat;     // 0 wav24, 1 wav16, 2 wav32, 3 aac
    uint8_t leftHanded;
    uint8_t noteNames;  // a note-name system, 0 automatic
    uint8_t chordNamesFollow;
    uint16_t idLane;       // 0 while none was drawn, else 1..2047
    uint16_t audioBuffer;  // frames, 0 automatic
    uint8_t guestsKeep;
    uint8_t peerColour;  // 0 automatic, 1..8
    char displayName[48];
    uint8_t entryAtPlayhead;
    uint8_t historyKeep;
    uint8_t historyDays;  // 1..30
    uint8_t usePlugins;
    uint8_t showAssistant;
    uint8_t connectAiApp;
    uint8_t paletteKeepOpen;
    uint8_t paletteUses;
    uint8_t language;  // locale index, 0 automatic
    char paletteHistory[512];
    char paletteRecent[160];
    uint8_t soundsUpdates;
    uint8_t soundsCellular;  // 0 ask above 50 MB, 1 always, 2 never
    uint8_t filesNam;
    uint8_t filesImpulses;
    uint8_t filesSfz;
    uint8_t improveAssistant;
    uint8_t improveSynced;      // 0 or 1, 2 none
    uint8_t assistantFirstRun;  // three bits
    char pluginCrashes[1024];  // the plugin guard's crash counts
    char pluginsOff[512];
    char pluginNotes[256];
    char deviceFavourites[512];
    char deviceRecent[96];
    uint8_t saveIn;
    uint8_t lastShelf;
    uint8_t trayPosition;  // 0 automatic, 1 bottom, 2 side
    uint8_t hearChords;
    uint8_t assistantAskFirst;
    uint8_t instrumentControls;  // 0 auto, 1 top, 2 sides
    uint8_t instrumentSides;     // 0 both, 1 left, 2 right
    char lastSetup[1024];  // the New Song sheet's last choices, a JSON text
    char newerNotes[256];

    // Every field to its default; the page size is Letter only for letterPaper.
    void setDefaults(bool letterPaper);
    // Brings every field into its range: a value outside it becomes the
    // field's fallback, a flag other than 0 becomes 1, texts are cut to their
    // size less one and zero-filled, and displayName is cut at its first
    // malformed UTF-8 sequence.
    void sanitize();
};

// The process-wide record, for reading; filled with the defaults (A4) on
// first use. Change it by handing a changed copy to setPreferences.
const Preferences* preferences();
void copyPreferences(Preferences* out);

// Copies the record in, sanitises it and hands the fields other modules keep
// (plugin switch, note names, language) to them; no revision change.
void applyPreferences(const Preferences* record);
// The platform's entry after loading its stored record: as applyPreferences.
void setPreferencesFromShell(const Preferences* record);
// applyPreferences, then one more revision, so that the platform stores it.
void setPreferences(const Preferences* record);
// Only grows; the platform stores the record whenever it moved.
uint32_t preferencesRevision();

// "Reset All Settings": defaults, except the person's identity, the id lane
// and the lists other modules own, which are kept. Works on the caller's
// record; the caller stores it with setPreferences.
void kv_preferences_reset(Preferences* record, bool letterPaper);

// Clears displayName, copies at most 47 bytes of name (null: empty) and
// sanitises the record.
void setDisplayName(Preferences* record, const char* name);

// This installation's id lane, 1..2047: drawn from a fresh random id on first
// use and stored (raising the revision).
uint32_t idLane();

}  // namespace kv
