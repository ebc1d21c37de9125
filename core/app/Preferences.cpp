#include "core/app/Preferences.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "core/app/SongIds.h"
#include "core/l10n/Locales.h"
#include "core/model/NoteNames.h"
#include "core/plugin/PluginGate.h"

namespace kv {

// Byte-for-byte comparison of records needs every byte to belong to a field.
static_assert(std::has_unique_object_representations_v<Preferences>);
static_assert(std::is_trivially_copyable_v<Preferences>);

namespace {

// A byte field with a plain range; anything outside it becomes the default.
struct ByteRange {
    uint16_t offset;
    uint8_t low, high, fallback;
};

#define KV_PREF_RANGE(field, low, high, fallback) {uint16_t(offsetof(Preferences, field)), low, high, fallback}
constexpr ByteRange kByteRanges[] = {
    KV_PREF_RANGE(appearance, 0, 2, 2),
    KV_PREF_RANGE(grid, 0, 12, 0),
    KV_PREF_RANGE(follow, 0, 2, 1),
    KV_PREF_RANGE(step, 0, 6, 3),
    KV_PREF_RANGE(scoreTheme, 0, 7, 1),
    KV_PREF_RANGE(scoreFont, 0, 2, 0),
    KV_PREF_RANGE(pageSize, 0, 1, 0),
    KV_PREF_RANGE(partNames, 0, 3, 1),
    KV_PREF_RANGE(countInBars, 1, 4, 1),
    KV_PREF_RANGE(clickVolume, 0, 100, 100),
    KV_PREF_RANGE(clickSound, 0, 4, 0),
    KV_PREF_RANGE(clickSubdivide, 1, 4, 1),
    KV_PREF_RANGE(recordStrength, 1, 100, 100),
    KV_PREF_RANGE(joinersRole, 0, 3, 0),
    KV_PREF_RANGE(touchDrag, 0, 2, 0),
    KV_PREF_RANGE(pinOnImport, 0, 2, 0),
    KV_PREF_RANGE(takesKept, 0, 1, 0),
    KV_PREF_RANGE(exportAudioFormat, 0, 3, 0),
    KV_PREF_RANGE(noteNames, 0, 4, 0),
    KV_PREF_RANGE(peerColour, 0, 8, 0),
    KV_PREF_RANGE(historyDays, 1, 30, 7),
    KV_PREF_RANGE(language, 0, kLocaleCount - 1, 0),
    KV_PREF_RANGE(soundsCellular, 0, 2, 0),
    KV_PREF_RANGE(improveSynced, 0, 2, 2),
    KV_PREF_RANGE(saveIn, 0, 2, 0),
    KV_PREF_RANGE(lastShelf, 0, 2, 0),
    KV_PREF_RANGE(trayPosition, 0, 2, 0),
    KV_PREF_RANGE(instrumentControls, 0, 2, 0),
    KV_PREF_RANGE(instrumentSides, 0, 2, 0),
};
#undef KV_PREF_RANGE

struct Flag {
    uint16_t offset;
    uint8_t fallback;
};

#define KV_PREF_FLAG(field, fallback) {uint16_t(offsetof(Preferences, field)), fallback}
constexpr Flag kFlags[] = {
    KV_PREF_FLAG(snap, 1),
    KV_PREF_FLAG(showBends, 1),
    KV_PREF_FLAG(showArticulations, 1),
    KV_PREF_FLAG(scorePages, 1),
    KV_PREF_FLAG(scoreTab, 0),
    KV_PREF_FLAG(scorePdfTheme, 0),
    KV_PREF_FLAG(clickAccent, 1),
    KV_PREF_FLAG(clickCompound, 1),
    KV_PREF_FLAG(countInClick, 1),
    KV_PREF_FLAG(recordCountIn, 1),
    KV_PREF_FLAG(hearNotes, 1),
    KV_PREF_FLAG(flashBeat, 0),
    KV_PREF_FLAG(midiClockIn, 0),
    KV_PREF_FLAG(readLayout, 1),
    KV_PREF_FLAG(readPieces, 0),
    KV_PREF_FLAG(readUnsure, 0),
    KV_PREF_FLAG(readRepeats, 0),
    KV_PREF_FLAG(developerTools, 0),
    KV_PREF_FLAG(joinLive, 1),
    KV_PREF_FLAG(newSongsInCloud, 1),
    KV_PREF_FLAG(exportGuitarProClean, 0),
    KV_PREF_FLAG(leftHanded, 0),
    KV_PREF_FLAG(chordNamesFollow, 0),
    KV_PREF_FLAG(guestsKeep, 0),
    KV_PREF_FLAG(entryAtPlayhead, 0),
    KV_PREF_FLAG(historyKeep, 1),
    KV_PREF_FLAG(usePlugins, 1),
    KV_PREF_FLAG(showAssistant, 1),
    KV_PREF_FLAG(connectAiApp, 0),
    KV_PREF_FLAG(paletteKeepOpen, 0),
    KV_PREF_FLAG(soundsUpdates, 1),
    KV_PREF_FLAG(filesNam, 1),
    KV_PREF_FLAG(filesImpulses, 1),
    KV_PREF_FLAG(filesSfz, 1),
    KV_PREF_FLAG(improveAssistant, 1),
    KV_PREF_FLAG(hearChords, 1),
    KV_PREF_FLAG(assistantAskFirst, 0),
};
#undef KV_PREF_FLAG

struct Text {
    uint16_t offset;
    uint16_t size;
};

#define KV_PREF_TEXT(field) {uint16_t(offsetof(Preferences, field)), uint16_t(sizeof(Preferences::field))}
constexpr Text kTexts[] = {
    KV_PREF_TEXT(displayName),    KV_PREF_TEXT(paletteHistory), KV_PREF_TEXT(paletteRecent),
    KV_PREF_TEXT(pluginCrashes),  KV_PREF_TEXT(pluginsOff),     KV_PREF_TEXT(pluginNotes),
    KV_PREF_TEXT(deviceFavourites), KV_PREF_TEXT(deviceRecent), KV_PREF_TEXT(lastSetup),
    KV_PREF_TEXT(newerNotes),
};
#undef KV_PREF_TEXT

uint8_t* byteAt(Preferences* p, uint32_t offset) { return reinterpret_cast<uint8_t*>(p) + offset; }

// Zero-fills from the first NUL, the last byte always being one.
void cutText(char* text, uint32_t size) {
    text[size - 1] = 0;
    uint32_t n = uint32_t(std::strlen(text));
    std::memset(text + n, 0, size - n);
}

// Length of the well-formed UTF-8 prefix of text.
uint32_t wellFormedLength(const char* text) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    uint32_t i = 0;
    while (s[i]) {
        uint32_t lead = s[i];
        uint32_t follow = lead < 0x80 ? 0 : lead < 0xC2 ? 4 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead <= 0xF4 ? 3 : 4;
        if (follow == 4) break;
        uint32_t k = 1;
        while (k <= follow && s[i + k] >= 0x80 && s[i + k] <= 0xBF) ++k;
        if (k <= follow) break;
        i += k;
    }
    return i;
}

bool validBuffer(uint16_t frames) {
    return frames == 0 || frames == 64 || frames == 128 || frames == 256 || frames == 512 || frames == 1024;
}

Preferences gRecord;
bool gFilled = false;
std::atomic<uint32_t> gRevision{0};

Preferences& record() {
    if (!gFilled) {
        gRecord.setDefaults(false);
        gFilled = true;
    }
    return gRecord;
}

}  // namespace

void Preferences::setDefaults(bool letterPaper) {
    std::memset(this, 0, sizeof *this);
    for (const ByteRange& r : kByteRanges) *byteAt(this, r.offset) = r.fallback;
    for (const Flag& f : kFlags) *byteAt(this, f.offset) = f.fallback;
    newSongTemplate = 255;
    recordQuantise = 255;
    recordWindow = 40;
    pageSize = letterPaper ? 1 : 0;
}

void Preferences::sanitize() {
    for (const ByteRange& r : kByteRanges) {
        uint8_t* v = byteAt(this, r.offset);
        if (*v < r.low || *v > r.high) *v = r.fallback;
    }
    for (const Flag& f : kFlags) {
        uint8_t* v = byteAt(this, f.offset);
        *v = *v ? 1 : 0;
    }
    if (newSongTemplate > 7) newSongTemplate = 255;
    if (recordQuantise == 1 || (recordQuantise > 12 && recordQuantise != 255)) recordQuantise = 255;
    if (recordWindow > 200) recordWindow = 200;
    if (referenceOffsetMs < -500 || referenceOffsetMs > 500) referenceOffsetMs = 0;
    if (idLane > 2047) idLane = 0;
    if (!validBuffer(audioBuffer)) audioBuffer = 0;
    assistantFirstRun &= 7;
    spare = 0;
    for (const Text& t : kTexts) cutText(reinterpret_cast<char*>(byteAt(this, t.offset)), t.size);
    uint32_t name = wellFormedLength(displayName);
    std::memset(displayName + name, 0, sizeof displayName - name);
}

const Preferences* preferences() { return &record(); }

void copyPreferences(Preferences* out) { *out = record(); }

void applyPreferences(const Preferences* incoming) {
    Preferences& p = record();
    uint8_t usePlugins = p.usePlugins;
    p = *incoming;
    p.sanitize();
    if (p.usePlugins != usePlugins) bumpPluginHostGeneration();
    setNoteNames(p.noteNames, p.chordNamesFollow != 0);
    setPreferredLocaleIndex(p.language);
}

void setPreferencesFromShell(const Preferences* incoming) { applyPreferences(incoming); }

void setPreferences(const Preferences* incoming) {
    applyPreferences(incoming);
    gRevision.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t preferencesRevision() { return gRevision.load(std::memory_order_acquire); }

void kv_preferences_reset(Preferences* p, bool letterPaper) {
    Preferences kept = *p;
    p->setDefaults(letterPaper);
    std::memcpy(p->displayName, kept.displayName, sizeof p->displayName);
    p->peerColour = kept.peerColour;
    p->idLane = kept.idLane;
    std::memcpy(p->pluginCrashes, kept.pluginCrashes, sizeof p->pluginCrashes);
    std::memcpy(p->pluginsOff, kept.pluginsOff, sizeof p->pluginsOff);
    std::memcpy(p->pluginNotes, kept.pluginNotes, sizeof p->pluginNotes);
    std::memcpy(p->deviceFavourites, kept.deviceFavourites, sizeof p->deviceFavourites);
    std::memcpy(p->deviceRecent, kept.deviceRecent, sizeof p->deviceRecent);
    p->saveIn = kept.saveIn;
    p->lastShelf = kept.lastShelf;
    std::memcpy(p->lastSetup, kept.lastSetup, sizeof p->lastSetup);
    std::memcpy(p->newerNotes, kept.newerNotes, sizeof p->newerNotes);
    p->sanitize();
}

void setDisplayName(Preferences* p, const char* name) {
    std::memset(p->displayName, 0, sizeof p->displayName);
    if (name) std::memcpy(p->displayName, name, strnlen(name, sizeof p->displayName - 1));
    p->sanitize();
}

uint32_t idLane() {
    const Preferences& p = record();
    if (p.idLane) return p.idLane;
    SongId id;
    newSongId(&id);
    uint32_t x = uint32_t(id.bytes[0]) | uint32_t(id.bytes[1]) << 8 | uint32_t(id.bytes[2]) << 16 |
                 uint32_t(id.bytes[3]) << 24;
    Preferences copy = p;
    copy.idLane = uint16_t(x % 2047 + 1);
    setPreferences(&copy);
    return copy.idLane;
}

}  // namespace kv
