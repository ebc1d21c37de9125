#include <cstdio>
#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/l10n/TextCut.h"
#include "core/model/Components.h"

namespace kv {

namespace {

struct CurveShape {
    uint8_t count;
    ModPoint points[4];
};

constexpr CurveShape kWhammy[] = {
    {3, {{0, 0}, {500, -100}, {1000, 0}}},              // Dip
    {3, {{0, 0}, {600, -200}, {1000, -200}}},           // Dive
    {4, {{0, 0}, {250, -400}, {750, -400}, {1000, 0}}}, // Dive+R
    {3, {{0, -200}, {700, 0}, {1000, 0}}},              // Pre
};

constexpr CurveShape kLevel[] = {
    {2, {{0, 0}, {1000, 100}}},                // In
    {2, {{0, 100}, {1000, 0}}},                // Out
    {3, {{0, 10}, {600, 100}, {1000, 100}}},   // Swell
};

constexpr uint8_t kFootController = 4;

void fill(ModCurve& c, uint8_t target, uint8_t number, uint8_t flags, const CurveShape& shape) {
    std::memset(static_cast<void*>(&c), 0, sizeof c);
    c.target = target;
    c.number = number;
    c.flags = flags;
    c.pointCount = shape.count;
    for (uint32_t i = 0; i < shape.count; ++i) c.points[i] = shape.points[i];
}

uint32_t pointsOf(const ModCurve& c) { return c.pointCount < 6 ? c.pointCount : 6; }


}  // namespace

ModCurve& ModCurve::whammyPreset(uint32_t number) {
    // Numbers past the menu fall on its last entry, "Pre".
    fill(*this, ModTarget::kPitch, 0, ModFlag::kWhammy, kWhammy[number < 3 ? number : 3]);
    return *this;
}

ModCurve& ModCurve::levelPreset(uint32_t number) {
    fill(*this, ModTarget::kLevel, 0, 0, kLevel[number < 2 ? number : 2]);
    return *this;
}

ModCurve& ModCurve::pedalPreset(uint8_t value) {
    CurveShape shape = {1, {{0, int16_t(value < 127 ? value : 127)}}};
    fill(*this, ModTarget::kCc, kFootController, 0, shape);
    return *this;
}

uint32_t ModCurve::presetMenuCount(uint8_t target) {
    return target == ModTarget::kPitch ? 5 : target == ModTarget::kLevel ? 4 : 1;
}

const char* ModCurve::presetMenuLabel(uint8_t target, uint32_t entry) {
    // The last entry of every menu takes the curve away.
    if (entry + 1 == presetMenuCount(target)) return tr<"Remove">();
    if (target == ModTarget::kPitch) {
        switch (entry) {
            case 0: return tr<"Dip">();
            case 1: return tr<"Dive">();
            case 2: return tr<"Dive+R">();
            case 3: return tr<"Pre">();
            default: return "";
        }
    }
    if (target == ModTarget::kLevel) {
        switch (entry) {
            case 0: return tr<"In">();
            case 1: return tr<"Out">();
            case 2: return tr<"Swell">();
            default: return "";
        }
    }
    return "";
}

bool ModCurve::equals(const ModCurve& a, const ModCurve& b) {
    if (a.target != b.target || a.number != b.number || a.flags != b.flags || a.pointCount != b.pointCount)
        return false;
    for (uint32_t i = 0; i < pointsOf(a); ++i)
        if (a.points[i].position != b.points[i].position || a.points[i].value != b.points[i].value) return false;
    return true;
}

uint32_t ModCurve::label(char* out, uint32_t size) const {
    if (!out || size == 0) return 0;
    char text[32];
    uint32_t n = pointsOf(*this);
    int32_t first = n ? points[0].value : 0;
    int32_t last = n ? points[n - 1].value : 0;
    int r = 0;
    switch (target) {
        case ModTarget::kPitch:
            r = std::snprintf(text, sizeof text, "%s", (flags & ModFlag::kWhammy) ? "w/bar" : "pitch");
            break;
        case ModTarget::kLevel:
            r = std::snprintf(text, sizeof text, "%s", first > last ? "dim." : first < last ? "cresc." : "swell");
            break;
        case ModTarget::kCc:
            if (number == kFootController) {
                static constexpr const char* kOpenness[] = {"closed", "¼", "½", "¾", "open"};
                int32_t step = first > 142 ? 4 : (4 * first + 63) / 127;
                if (step < 0) step = 0;  // values below the controller's range read as closed
                r = std::snprintf(text, sizeof text, "HH %s", kOpenness[step]);
            } else {
                r = std::snprintf(text, sizeof text, "CC %u: %d", unsigned(number), int(first));
            }
            break;
        case ModTarget::kPressure:
            r = std::snprintf(text, sizeof text, "AT %d", int(first));
            break;
        default:
            r = -1;
            break;
    }
    if (r < 0) text[0] = 0;
    // A short buffer keeps whole characters only.
    copyCut(out, size, text, false);
    return uint32_t(std::strlen(out));
}

}  // namespace kv
