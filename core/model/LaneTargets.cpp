#include "core/model/LaneTargets.h"

#include <cmath>
#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"
#include "core/model/SoundRecords.h"

namespace kv {

namespace {

constexpr const char* kKeys[kLaneTargetCount] = {"cc",         "pitchBend", "pressure", "program",
                                                 "volume",     "pan",       "laneVolume", "lanePan",
                                                 "laneTune",   "laneDecay", "node"};

struct Controller {
    uint8_t number;
    LocalText name;
};

constinit Controller gControllers[] = {
    {0, LocalText("Bank Select")},   {1, LocalText("Modulation")},       {2, LocalText("Breath")},
    {4, LocalText("Foot Controller")}, {5, LocalText("Portamento Time")}, {7, LocalText("Volume")},
    {8, LocalText("Balance")},       {10, LocalText("Pan")},             {11, LocalText("Expression")},
    {64, LocalText("Sustain")},      {65, LocalText("Portamento")},      {66, LocalText("Sostenuto")},
    {67, LocalText("Soft Pedal")},   {71, LocalText("Resonance")},       {72, LocalText("Release")},
    {73, LocalText("Attack")},       {74, LocalText("Brightness")},      {91, LocalText("Reverb")},
    {93, LocalText("Chorus")},
};

void putNumber(TextSink& sink, uint32_t n) {
    char digits[10];
    uint32_t count = 0;
    do {
        digits[count++] = char('0' + n % 10);
        n /= 10;
    } while (n);
    while (count) sink.put(&digits[--count], 1);
}

// Fills the "%u" and "%s" of a controller title. The template may come from a
// catalogue, so nothing else in it is taken as a conversion.
uint32_t controllerTitle(const char* templ, uint32_t controller, const char* name, char* out, uint32_t size) {
    char text[256];
    TextSink sink{nullptr, text, sizeof text, 0};
    for (const char* p = templ; *p; ++p) {
        if (p[0] == '%' && p[1] == 'u') {
            putNumber(sink, controller);
            ++p;
        } else if (p[0] == '%' && p[1] == 's') {
            sink.put(name, std::strlen(name));
            ++p;
        } else if (p[0] == '%' && p[1] == '%') {
            sink.put(p, 1);
            ++p;
        } else {
            sink.put(p, 1);
        }
    }
    uint32_t end = sink.length < sizeof text ? uint32_t(sink.length) : utf8CutLength(text, sizeof text - 1);
    text[end] = 0;
    return copyCut(out, size, text, true);
}

}  // namespace

LaneRange LaneRange::of(uint32_t target, uint8_t laneFlags) {
    static const LaneRange kRanges[kLaneTargetCount] = {
        {0, 127, 0},    {-8192, 8191, 0}, {0, 127, 0},  {0, 127, 0},  {0, 127, 100}, {-64, 63, 0},
        {0, 127, 100},  {-64, 63, 0},     {-12, 12, 0}, {0, 127, 64}, {0, 1000, 500},
    };
    if (target >= kLaneTargetCount) return {0, 0, 0};
    if (target == kTargetCc && (laneFlags & kLaneWide)) return {0, 16383, 0};
    return kRanges[target];
}

const char* laneTargetKey(uint32_t target) { return target < kLaneTargetCount ? kKeys[target] : ""; }

int32_t parseLaneTarget(const char* key) {
    if (!key) return -1;
    for (uint32_t i = 0; i < kLaneTargetCount; ++i)
        if (std::strcmp(kKeys[i], key) == 0) return int32_t(i);
    return -1;
}

const char* ccName(uint32_t controller) {
    for (Controller& c : gControllers)
        if (c.number == controller) return c.name.get();
    return "";
}

uint32_t laneTitle(uint32_t target, uint32_t controller, const char* name, char* out, uint32_t size) {
    if (!name) name = "";
    const FormatArg lane[] = {argText("lane", name)};
    switch (target) {
        case kTargetCc: {
            const char* known = ccName(controller);
            if (*known) return controllerTitle(tr<"CC %u %s">(), controller, known, out, size);
            return controllerTitle(tr<"CC %u">(), controller, "", out, size);
        }
        case kTargetPitchBend: return copyCut(out, size, tr<"Pitch Bend">(), true);
        case kTargetPressure: return copyCut(out, size, tr<"Pressure">(), true);
        case kTargetProgram: return copyCut(out, size, tr<"Program">(), true);
        case kTargetVolume: return copyCut(out, size, tr<"Volume">(), true);
        case kTargetPan: return copyCut(out, size, tr<"Pan">(), true);
        case kTargetLaneVolume: return formatCut(out, size, tr<"{lane} Volume">(), lane, 1);
        case kTargetLanePan: return formatCut(out, size, tr<"{lane} Pan">(), lane, 1);
        case kTargetLaneTune: return formatCut(out, size, tr<"{lane} Tune">(), lane, 1);
        case kTargetLaneDecay: return formatCut(out, size, tr<"{lane} Decay">(), lane, 1);
        case kTargetNode: return copyCut(out, size, name, true);
        default: return copyCut(out, size, "?", true);
    }
}

double automationCurve(uint32_t shape, int32_t curvature, double x) {
    if (!(x > 0.0)) return 0.0;  // NaN too
    if (x >= 1.0) return shape == kShapeHold ? 0.0 : 1.0;
    switch (shape) {
        case kShapeHold: return 0.0;
        case kShapeSmooth: return (3.0 - 2.0 * x) * x * x;
        case kShapeCurve: {
            int32_t clamped = curvature < -100 ? -100 : curvature > 100 ? 100 : curvature;
            double c = clamped / 100.0;
            double k = 4.0 * std::fabs(c) + 1.0;
            return c >= 0.0 ? std::pow(x, k) : 1.0 - std::pow(1.0 - x, k);
        }
        default: return x;
    }
}

float lerpPermille(float a, float b, bool round, int32_t permille) {
    int32_t p = permille < 0 ? 0 : permille > 1000 ? 1000 : permille;
    double v = double(a) + (double(b) - double(a)) * p / 1000.0;
    if (round) v = std::floor(v + 0.5);
    return float(v);
}

int32_t fractionPermille(float a, float b, float c) {
    if (!(b > a)) return 0;
    double f = (double(c) - double(a)) / (double(b) - double(a));
    if (!(f > 0.0)) f = 0.0;  // NaN too
    if (f > 1.0) f = 1.0;
    return int32_t(std::round(f * 1000.0));
}

}  // namespace kv
