#include "core/smart/SmartStyles.h"

#include "core/l10n/LocalText.h"

namespace kv {

namespace {

constexpr const char* kStyleNames[kSmartStyleCount] = {
    "Rock",          "Pop",           "Jazz Swing",     "Bossa Nova", "Funk",       "Blues Shuffle",
    "Reggae",        "Country",       "Ballad",         "Metal",      "House",      "Hip Hop",
    "Disco",         "Punk",          "Soul",           "Samba",      "Reggaeton",  "Trap",
    "Drum and Bass", "Folk",          "Waltz",          "Jazz Waltz", "6/8 Ballad", "Phonk",
    "Funk Carioca",  "Fingerpicking", "Travis Picking", "String Section", "Chant",  "Ambient",
    "Drone",
};

}  // namespace

const char* smartStyleEnglishName(uint32_t style) { return isSmartStyle(style) ? kStyleNames[style - 1] : ""; }

const char* smartStyleName(uint32_t style) {
    if (!isSmartStyle(style)) return "";
    return trContext(kStyleNames[style - 1], "a Smart Track\u2019s style");
}

}  // namespace kv
