#pragma once

#include <cstdint>

namespace kv {

// Where a sound came from.
constexpr uint8_t kOriginUser = 0;
constexpr uint8_t kOriginLibrary = 1;
constexpr uint8_t kOriginEarlier = 2;  // impulse responses of songs older than origins

// Licence classes, as stored.
constexpr uint8_t kLicenceUnknown = 0;
constexpr uint8_t kLicenceOwn = 1;
constexpr uint8_t kLicenceCc0 = 2;
constexpr uint8_t kLicenceCcBy = 3;
constexpr uint8_t kLicenceCcBySa = 4;
constexpr uint8_t kLicenceT3k = 5;
constexpr uint8_t kLicenceRestricted = 6;

constexpr uint32_t kContentIdLength = 32;

// The content identity of bytes: two 64-bit hashes as 32 lower-case hex
// digits and a NUL in out. Answers 32.
uint32_t contentId(const void* bytes, uint64_t length, char out[33]);

// A text of exactly 32 characters (what every identity has).
bool isContentIdText(const char* text);

// "unknown" ... "restricted"; values above 6 give "unknown".
const char* licenceClassName(uint8_t licence);
// A stored name or a free licence text as a class; unrecognised texts are
// restricted, empty ones unknown.
uint8_t licenceClass(const char* text);

// A file tag, comment or licence link as a class; a text that names no
// licence is unknown, not restricted.
uint8_t licenceFromTag(const char* text);

// What the tags of a WAV (RIFF INFO) or FLAC (Vorbis comment) file say.
struct AudioFileLicence {
    uint8_t licence;
    char author[64];
};

// Reads the tags of a whole file held in memory; anything that is neither
// kind gives no tags. The record is cleared first. Never reads past length.
void readAudioFileLicence(const uint8_t* bytes, uint64_t length, AudioFileLicence* out);

// "library" 1, "earlier" 2, else "user"; the reverse gives 0 for anything else.
const char* impulseOriginName(uint8_t origin);
uint8_t parseImpulseOrigin(const char* name);
// "library" 1, else "user".
const char* captureOriginName(uint8_t origin);
bool isLibraryOrigin(const char* text);

// The licence as recorded: above 6 becomes unknown, and "own" is believed
// only for a sound from the library.
uint8_t admitLicence(bool fromLibrary, uint8_t licence);

// Whether an impulse response's samples may travel inside a song.
bool mayShareImpulse(uint8_t origin, uint8_t licence);
// Whether an amp capture's file may travel inside a song: own, cc0 or cc-by.
bool isShareableLicence(uint8_t licence);

}  // namespace kv
