#pragma once

#include <cstdint>

namespace kv {

struct Document;

// The sound library's defaults for new and imported songs (process-wide,
// on the thread that runs edits): a drum kit and an instrument for each
// sound family (0 guitar, 1 bass, 2 piano).

// choice 0 drum synth, 1 SoundFont kit, 2 a library kit by source; any
// other choice clears the default.
void setDefaultDrumKit(uint32_t choice, const char* source, const char* name);
// The choice (255 when none is set); source gets a library kit's source
// (else "") when given; it has room for 512 bytes.
uint32_t defaultDrumKit(char* source);
// A "sound:" source, or "soundfont" for guitar and bass; anything else
// clears the family's default.
void setDefaultInstrument(uint32_t family, const char* source, const char* name, bool bypassAmps);

// The amp preset a General MIDI program implies (-1 none).
int32_t ampPresetOfProgram(uint32_t program);

// The set-up that gives an imported song (not yet on screen, no undo) its
// amps, a room bus, the default kit and instruments.
void giveTracksDefaultAmps(Document* doc);
void giveTracksDefaultRooms(Document* doc);
void applyDefaultDrumKit(Document* doc, uint32_t track);
void applyDefaultInstruments(Document* doc);
void setUpImportedSounds(Document* doc);

}  // namespace kv
