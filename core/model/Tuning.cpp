#include "core/model/Tuning.h"

#include <cstring>

#include "core/base/Check.h"
#include "core/l10n/LocalText.h"

namespace kv {

namespace {

struct Preset {
    const char* name;
    uint8_t count;
    uint8_t pitches[8];
};

const Preset kPresets[kTuningPresetCount] = {
    {"Guitar \u2014 Standard", 6, {64, 59, 55, 50, 45, 40}},
    {"Guitar \u2014 Drop D", 6, {64, 59, 55, 50, 45, 38}},
    {"7-String Guitar \u2014 Standard", 7, {64, 59, 55, 50, 45, 40, 35}},
    {"Bass \u2014 Standard", 4, {43, 38, 33, 28}},
    {"5-String Bass \u2014 Standard", 5, {43, 38, 33, 28, 23}},
    {"Guitar \u2014 Half Step Down", 6, {63, 58, 54, 49, 44, 39}},
    {"Guitar \u2014 D Standard", 6, {62, 57, 53, 48, 43, 38}},
    {"Guitar \u2014 Drop C", 6, {62, 57, 53, 48, 43, 36}},
    {"7-String Guitar \u2014 Drop A", 7, {64, 59, 55, 50, 45, 40, 33}},
    {"8-String Guitar \u2014 Standard", 8, {64, 59, 55, 50, 45, 40, 35, 30}},
    {"8-String Guitar \u2014 Drop E", 8, {64, 59, 55, 50, 45, 40, 35, 28}},
    {"Baritone Guitar \u2014 B Standard", 6, {59, 54, 50, 45, 40, 35}},
    {"Baritone Guitar \u2014 Drop G", 6, {57, 52, 48, 43, 38, 31}},
};

}  // namespace

Tuning* tuningPreset(Tuning* out, uint32_t preset) {
    if (preset >= kTuningPresetCount) KV_CHECK(!"unknown tuning preset");
    std::memset(out, 0, sizeof *out);
    out->stringCount = kPresets[preset].count;
    std::memcpy(out->pitches, kPresets[preset].pitches, kPresets[preset].count);
    return out;
}

const char* tuningEnglishName(uint32_t preset) { return preset < kTuningPresetCount ? kPresets[preset].name : ""; }

const char* tuningName(uint32_t preset) {
    return preset < kTuningPresetCount ? trContext(kPresets[preset].name, "a tuning\u2019s name") : "";
}

}  // namespace kv
