#include "core/audio/effects/SoundLicences.h"

#include <cstdio>
#include <cstring>

#include "core/base/Hash.h"

namespace kv {

namespace {

constexpr const char* kLicenceNames[] = {"unknown", "own", "cc0", "cc-by", "cc-by-sa", "t3k", "restricted"};

// ASCII letters and digits of a text, lower-cased, at most limit of them.
uint32_t normalise(const char* text, char* out, uint32_t limit) {
    uint32_t n = 0;
    if (!text) return 0;
    for (; *text && n < limit; ++text) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out[n++] = c;
    }
    out[n] = 0;
    return n;
}

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// What follows "cc-by" in a licence text decides between its variants.
uint8_t ccByVariant(const char* rest) {
    if (std::strstr(rest, "nc") || std::strstr(rest, "nd") || std::strstr(rest, "noncommercial") ||
        std::strstr(rest, "noderiv"))
        return kLicenceRestricted;
    if (startsWith(rest, "sa") || std::strstr(rest, "sharealike")) return kLicenceCcBySa;
    while (*rest >= '0' && *rest <= '9') ++rest;  // the version, as in "40"
    return *rest ? kLicenceRestricted : kLicenceCcBy;
}

}  // namespace

uint32_t contentId(const void* bytes, uint64_t length, char out[33]) {
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    uint64_t h1 = fnv1a64(bytes, length);
    // A second hash that mixes in each byte's position, so that blocks which
    // collide in the first rarely collide in both.
    uint64_t h2 = 0x84222325cbf29ce4ull ^ length;
    for (uint64_t i = 0; i < length; ++i) {
        h2 = (h2 ^ ((i % 256) * 158 + p[i])) * kFnvPrime;
        h2 ^= h2 >> 29;
    }
    std::snprintf(out, 33, "%016llx%016llx", static_cast<unsigned long long>(h1), static_cast<unsigned long long>(h2));
    return kContentIdLength;
}

bool isContentIdText(const char* text) { return text && std::strlen(text) == kContentIdLength; }

const char* licenceClassName(uint8_t licence) { return licence <= kLicenceRestricted ? kLicenceNames[licence] : "unknown"; }

uint8_t licenceClass(const char* text) {
    char s[64];
    if (normalise(text, s, 63) == 0) return kLicenceUnknown;
    if (std::strcmp(s, "unknown") == 0) return kLicenceUnknown;
    if (std::strcmp(s, "own") == 0 || std::strcmp(s, "mine") == 0) return kLicenceOwn;
    if (startsWith(s, "cc0") || std::strcmp(s, "publicdomain") == 0 || startsWith(s, "pdm")) return kLicenceCc0;
    if (startsWith(s, "t3k") || std::strstr(s, "tone3000")) return kLicenceT3k;
    if (startsWith(s, "ccby")) return ccByVariant(s + 4);
    if (startsWith(s, "creativecommonsattribution")) return ccByVariant(s + std::strlen("creativecommonsattribution"));
    return kLicenceRestricted;
}

uint8_t licenceFromTag(const char* text) {
    char s[512];
    if (normalise(text, s, 511) == 0) return kLicenceUnknown;
    // The first row that matches wins: the restricting words before the
    // licences they qualify ("ccbync" before "ccby").
    static constexpr struct {
        const char* words[5];
        uint8_t licence;
    } kRows[] = {
        {{"ccbync", "ccbynd", "licensesbync", "licensesbynd", "noncommercial"}, kLicenceRestricted},
        {{"noderiv"}, kLicenceRestricted},
        {{"ccbysa", "licensesbysa", "sharealike"}, kLicenceCcBySa},
        {{"cc0", "publicdomainzero", "creativecommonszero", "publicdomaindedication", "publicdomain"}, kLicenceCc0},
        {{"ccby", "licensesby", "creativecommonsattribution"}, kLicenceCcBy},
        {{"tone3000", "t3k"}, kLicenceT3k},
        {{"allrightsreserved"}, kLicenceRestricted},
    };
    for (const auto& row : kRows)
        for (const char* word : row.words)
            if (word && std::strstr(s, word)) return row.licence;
    return kLicenceUnknown;
}

const char* impulseOriginName(uint8_t origin) {
    return origin == kOriginLibrary ? "library" : origin == kOriginEarlier ? "earlier" : "user";
}

uint8_t parseImpulseOrigin(const char* name) {
    if (!name) return kOriginUser;
    if (std::strcmp(name, "library") == 0) return kOriginLibrary;
    if (std::strcmp(name, "earlier") == 0) return kOriginEarlier;
    return kOriginUser;
}

const char* captureOriginName(uint8_t origin) { return origin == kOriginLibrary ? "library" : "user"; }

bool isLibraryOrigin(const char* text) { return text && std::strcmp(text, "library") == 0; }

uint8_t admitLicence(bool fromLibrary, uint8_t licence) {
    if (licence > kLicenceRestricted) return kLicenceUnknown;
    if (licence == kLicenceOwn && !fromLibrary) return kLicenceUnknown;
    return licence;
}

bool mayShareImpulse(uint8_t origin, uint8_t licence) {
    return origin == kOriginLibrary || origin == kOriginEarlier || licence == kLicenceCc0 || licence == kLicenceCcBy;
}

bool isShareableLicence(uint8_t licence) {
    return licence == kLicenceOwn || licence == kLicenceCc0 || licence == kLicenceCcBy;
}

}  // namespace kv
