#include <cstring>

#include "core/l10n/LocalText.h"
#include "core/model/Components.h"

namespace kv {

namespace {

struct BendShape {
    uint8_t count;
    BendPoint points[4];
};

constexpr BendShape kBendPresets[] = {
    {2, {{0, 0}, {300, 50}}},
    {2, {{0, 0}, {300, 100}}},
    {2, {{0, 0}, {300, 200}}},
    {2, {{0, 0}, {300, 300}}},
    {4, {{0, 0}, {250, 200}, {500, 200}, {750, 0}}},
    {1, {{0, 200}}},
    {3, {{0, 200}, {300, 200}, {600, 0}}},
};

constexpr uint32_t kBendPresetCount = sizeof kBendPresets / sizeof kBendPresets[0];

// Stored counts are trusted only as far as the arrays reach.
uint32_t pointsOf(const Bend& b) { return b.count < 8 ? b.count : 8; }

}  // namespace

Bend& Bend::preset(uint32_t number) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    if (number >= kBendPresetCount) return *this;
    const BendShape& shape = kBendPresets[number];
    count = shape.count;
    for (uint32_t i = 0; i < shape.count; ++i) points[i] = shape.points[i];
    return *this;
}

const char* Bend::presetLabel(uint32_t number) {
    switch (number) {
        case 0: return tr<"¼ (Curl)">();
        case 1: return "½";
        case 2: return tr<"Full">();
        case 3: return "1½";
        case 4: return tr<"Bend and Release">();
        case 5: return tr<"Pre-bend">();
        case 6: return tr<"Pre-bend and Release">();
        default: return "";
    }
}

bool Bend::equals(const Bend& a, const Bend& b) {
    if (a.count != b.count) return false;
    for (uint32_t i = 0; i < pointsOf(a); ++i)
        if (a.points[i].position != b.points[i].position || a.points[i].cents != b.points[i].cents) return false;
    return true;
}

const char* Bend::amountLabel() const {
    static constexpr const char* kQuarters[] = {"", "¼", "½", "¾", "full", "1¼", "1½", "1¾"};
    uint32_t n = pointsOf(*this);
    if (n == 0) return "";
    int32_t most = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (points[i].cents > most) most = points[i].cents;
    uint32_t quarters = uint32_t(most + 25) / 50;
    return quarters < 8 ? kQuarters[quarters] : "2";
}

}  // namespace kv
