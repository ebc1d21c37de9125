#pragma once

#include <cstdint>

#include "core/base/Array.h"
#include "core/io/json/Json.h"

namespace kv {

constexpr uint32_t kExportMaxTracks = 64;
constexpr uint32_t kExportMaxScores = 32;

// How a song was last exported: the choices the export dialog opens with and
// that "export again" repeats. A plain record, copied and compared whole.
struct ExportOptions {
    uint8_t format;       // 0 audio, 1 guitarPro, 2 musicXml, 3 midi, 4 song, 5 pdf
    uint8_t range;        // 0..2, 0 the whole song
    uint8_t files;        // 0..2, the audio file layout
    uint8_t audioFormat;  // 0 wav24, 1 wav16, 2 wav32, 3 aac
    uint8_t rate48k;      // 1: 48000 Hz, 0: 44100 Hz
    uint8_t ringOut;
    uint8_t gp5;  // 1: Guitar Pro 5, 0: "gp"
    uint8_t clean;
    uint8_t perString;
    uint8_t each;
    uint8_t spare[2];  // always 0
    uint32_t trackCount;
    uint32_t tracks[kExportMaxTracks];
    uint32_t scoreCount;
    uint32_t scores[kExportMaxScores];  // each the JSON value plus one (0..1000)

    // The defaults, with the audio format and the Guitar Pro clean choice
    // taken from the preferences (a format above 3 counts as 0).
    void initDefaults(uint32_t preferredAudioFormat, bool preferredClean);
    // The same, with both taken from the process-wide preferences.
    void initDefaults();
};

// Appends the options as a pretty JSON object (no terminating zero).
void exportOptionsToJson(const ExportOptions& options, Array<char>* out);

// Updates options from an options object: missing members keep or reset
// their fields as each member's rule says, values out of range are replaced,
// never refused. False, with options unchanged, when node is not an object.
bool exportOptionsFromJson(JsonNode* node, ExportOptions* options);

}  // namespace kv
