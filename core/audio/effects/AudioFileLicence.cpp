#include <cstring>

#include "core/audio/effects/SoundLicences.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr uint32_t kTagValueBytes = 255;  // a tag's value is taken up to this many bytes
constexpr uint64_t kWavMinBytes = 20;
constexpr uint64_t kFlacMinBytes = 8;
constexpr uint8_t kFlacVorbisComment = 4;

uint32_t le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The two texts gathered while walking the tags; each is kept from the first
// tag that qualifies.
struct TagTexts {
    char licence[kTagValueBytes + 1];
    char author[64];
};

// A tag value cut to 255 bytes and terminated (it may end earlier at a NUL).
void takeValue(const uint8_t* bytes, uint64_t length, char out[kTagValueBytes + 1]) {
    const uint64_t n = length < kTagValueBytes ? length : kTagValueBytes;
    std::memcpy(out, bytes, n);
    out[n] = 0;
}

void offerLicence(TagTexts* t, const char* value) {
    if (!t->licence[0] && licenceFromTag(value) != kLicenceUnknown) setRowText(t->licence, sizeof t->licence, value);
}

void offerAuthor(TagTexts* t, const char* value) {
    if (!t->author[0]) setRowText(t->author, sizeof t->author, value);
}

// RIFF chunks within [at, end): id, 32-bit size, data, a pad byte after an
// odd size. A chunk that would end past `end` stops the walk.
template <typename Visit>
void walkChunks(const uint8_t* bytes, uint64_t at, uint64_t end, Visit visit) {
    while (end - at >= 8) {
        const uint8_t* id = bytes + at;
        const uint64_t size = le32(bytes + at + 4);
        if (size > end - at - 8) return;
        visit(id, bytes + at + 8, size);
        at += 8 + size + (size & 1);
        if (at > end) return;
    }
}

void readWavTags(const uint8_t* bytes, uint64_t length, TagTexts* t) {
    walkChunks(bytes, 12, length, [&](const uint8_t* id, const uint8_t* data, uint64_t size) {
        if (std::memcmp(id, "LIST", 4) != 0 || size < 4 || std::memcmp(data, "INFO", 4) != 0) return;
        const uint64_t listStart = uint64_t(data - bytes);
        walkChunks(bytes, listStart + 4, listStart + size, [&](const uint8_t* sub, const uint8_t* value, uint64_t n) {
            char text[kTagValueBytes + 1];
            takeValue(value, n, text);
            if (std::memcmp(sub, "ICOP", 4) == 0 || std::memcmp(sub, "ICMT", 4) == 0) offerLicence(t, text);
            if (std::memcmp(sub, "IART", 4) == 0 || std::memcmp(sub, "IENG", 4) == 0) offerAuthor(t, text);
        });
    });
}

// A Vorbis comment block: vendor string, count, then "KEY=value" comments,
// each with a 32-bit little-endian length. A comment cut short ends the block.
void readVorbisComments(const uint8_t* block, uint64_t size, TagTexts* t) {
    uint64_t at = 4 + uint64_t(le32(block));
    if (at > size || size - at < 4) return;
    const uint32_t count = le32(block + at);
    at += 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (size - at < 4) return;
        const uint64_t n = le32(block + at);
        at += 4;
        if (n > size - at) return;
        char text[kTagValueBytes + 1];
        takeValue(block + at, n, text);
        at += n;
        char* equals = std::strchr(text, '=');
        if (!equals) continue;
        *equals = 0;
        for (char* c = text; *c; ++c)
            if (*c >= 'A' && *c <= 'Z') *c = char(*c - 'A' + 'a');
        const char* value = equals + 1;
        if (!std::strcmp(text, "license") || !std::strcmp(text, "licence") || !std::strcmp(text, "copyright"))
            offerLicence(t, value);
        if (!std::strcmp(text, "artist") || !std::strcmp(text, "author")) offerAuthor(t, value);
    }
}

void readFlacTags(const uint8_t* bytes, uint64_t length, TagTexts* t) {
    uint64_t at = 4;
    while (length - at >= 4) {
        const bool last = bytes[at] & 0x80;
        const uint8_t type = bytes[at] & 0x7f;
        const uint64_t size = uint64_t(bytes[at + 1]) << 16 | uint64_t(bytes[at + 2]) << 8 | bytes[at + 3];
        at += 4;
        if (size > length - at) return;
        if (type == kFlacVorbisComment && size >= 8) readVorbisComments(bytes + at, size, t);
        at += size;
        if (last) return;
    }
}

}  // namespace

void readAudioFileLicence(const uint8_t* bytes, uint64_t length, AudioFileLicence* out) {
    std::memset(out, 0, sizeof *out);
    TagTexts t;
    std::memset(&t, 0, sizeof t);
    if (!bytes) return;
    if (length >= kWavMinBytes && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0)
        readWavTags(bytes, length, &t);
    else if (length >= kFlacMinBytes && std::memcmp(bytes, "fLaC", 4) == 0)
        readFlacTags(bytes, length, &t);
    out->licence = licenceFromTag(t.licence);
    std::memcpy(out->author, t.author, sizeof out->author);
}

}  // namespace kv
