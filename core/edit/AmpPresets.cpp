#include "core/edit/AmpPresets.h"

#include <cstring>

#include "core/l10n/LocalText.h"

namespace kv {

namespace {

// voicing, gain, bass, middle, treble, presence, master, boost, gate, cabinet,
// level, pickup, lowcut, highcut, tight, depth, gaterelease, gatehold,
// gatehysteresis, gatelookahead, ribbon, mic, micplace
const AmpPreset kAmpPresets[kAmpPresetCount] = {
    {"Clean", {0, 3, 5, 5, 6, 5, 5, 0, -100, 1, 0, 1, 60, 11000, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Jazz", {0, 2, 6.5f, 5, 3, 3, 4, 0, -100, 1, 3.5f, 0, 60, 7000, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Chime", {2, 4, 4.5f, 6, 6.5f, 6, 6, 0, -100, 2, 0, 1, 70, 10000, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Crunch", {1, 5, 5, 6, 6, 5, 6, 0, -100, 3, 0, 0, 70, 8500, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Blues Lead", {1, 6.5f, 5, 7, 5.5f, 5, 6, 1, -100, 3, 0, 1, 70, 8500, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Rock Rhythm", {1, 7.5f, 5.5f, 6, 6, 6, 6, 0, -100, 4, 1, 0, 80, 8000, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Lead", {3, 6.5f, 5, 6.5f, 6, 5.5f, 5, 0, -100, 4, 0, 0, 90, 7500, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Hi-Gain Rhythm", {3, 7, 6, 4, 6, 5.5f, 5, 0, -70, 4, 0, 0, 90, 7000, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Metal", {3, 7.5f, 5.5f, 4.5f, 6, 5.5f, 5, 0, -65, 4, 1.5f, 0, 100, 6800, 2, 8, 40, 30, 0, 0, 0, 0, 0}},
    {"Metal Tight", {3, 7.5f, 5.5f, 4.5f, 6, 5.5f, 5, 1, -65, 4, 0, 0, 100, 6800, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Metal Boosted", {3, 7.5f, 5.5f, 4.5f, 6, 5.5f, 5, 1, -65, 4, 0.5f, 0, 100, 6800, 2, 8, 40, 30, 0, 0, 0, 0, 0}},
    {"Djent", {3, 6.5f, 4, 6.5f, 6, 5.5f, 5, 1, -58, 4, 0, 0, 110, 6500, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Djent Open", {3, 6.5f, 4, 6.5f, 6, 5.5f, 5, 0, -58, 4, 1.5f, 0, 110, 6500, 3, 7, 40, 30, 0, 0, 0, 0, 0}},
    {"Metalcore", {3, 7.5f, 5.5f, 4.5f, 5.5f, 5, 5, 0, -26, 4, 3, 0, 90, 6500, 3, 8, 12, 8, 8, 1.5f, 35, 0, 0}},
    {"Metalcore Open", {3, 7.5f, 5.5f, 4.5f, 5.5f, 5, 5, 0, -32, 4, 3, 0, 90, 6500, 2, 8, 15, 10, 8, 1.5f, 40, 0, 0}},
    {"Bass Drive", {1, 3, 7, 6, 4, 4, 5, 0, -100, 0, 2.5f, 0, 30, 6000, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Clean, Miked", {0, 3, 5, 5, 6, 5, 5, 0, -100, 8, -4.2f, 1, 60, 11000, 10, 4, 40, 30, 0, 0, 0, 0, 1}},
    {"Chime, Miked", {2, 4, 4.5f, 6, 6.5f, 6, 6, 0, -100, 7, -2.5f, 1, 70, 10000, 10, 4, 40, 30, 0, 0, 0, 3, 2}},
    {"Crunch, Miked", {1, 5, 5, 6, 6, 5, 6, 0, -100, 6, 1.9f, 0, 70, 8500, 10, 4, 40, 30, 0, 0, 0, 0, 1}},
    {"Rock Rhythm, Miked", {1, 7.5f, 5.5f, 6, 6, 6, 6, 0, -100, 5, 0.5f, 0, 80, 8000, 10, 4, 40, 30, 0, 0, 0, 0, 0}},
    {"Metal, Miked", {3, 7.5f, 5.5f, 4.5f, 6, 5.5f, 5, 0, -65, 5, 0.7f, 0, 100, 6800, 2, 8, 40, 30, 0, 0, 0, 0, 1}},
    {"Metalcore, Miked", {3, 7.5f, 5.5f, 4.5f, 5.5f, 5, 5, 0, -26, 5, 0.9f, 0, 90, 6500, 3, 8, 12, 8, 8, 1.5f, 0, 1, 0}},
};

}  // namespace

uint32_t ampPresetCount() { return kAmpPresetCount; }

const AmpPreset& ampPreset(uint32_t index) { return kAmpPresets[index < kAmpPresetCount ? index : 0]; }

const char* ampPresetLabel(uint32_t index) { return trContext(ampPreset(index).name, "an amp preset"); }

int32_t ampPresetByName(const char* name) {
    if (!name) return -1;
    for (uint32_t i = 0; i < kAmpPresetCount; ++i)
        if (std::strcmp(kAmpPresets[i].name, name) == 0) return int32_t(i);
    return -1;
}

}  // namespace kv
