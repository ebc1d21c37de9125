// Reads the input as an export.json text and as a bare options object: every
// field comes out in its range, the name is safe as a file name, and what is
// read is written back and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/song/ExportChoices.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void checkRanges(const kv::ExportOptions& o) {
    require(o.format <= 5 && o.range <= 2 && o.files <= 2 && o.audioFormat <= 3);
    require(o.rate48k <= 1 && o.ringOut <= 1 && o.gp5 <= 1 && o.clean <= 1 && o.perString <= 1 && o.each <= 1);
    require(o.spare[0] == 0 && o.spare[1] == 0);
    require(o.trackCount <= kv::kExportMaxTracks && o.scoreCount <= kv::kExportMaxScores);
    for (uint32_t i = 0; i < o.trackCount; ++i) require(o.tracks[i] >= 1 && o.tracks[i] <= 2147483647u);
    for (uint32_t i = 0; i < o.scoreCount; ++i) require(o.scores[i] <= 1000);
}

bool same(const kv::ExportOptions& a, const kv::ExportOptions& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

kv::ExportOptions defaults(uint32_t seed) {
    kv::ExportOptions o;
    o.initDefaults(seed % 5, (seed & 8) != 0);
    return o;
}

// The options written and read back onto the same defaults come out alike.
void roundTrip(const kv::ExportOptions& o, const kv::ExportOptions& start) {
    kv::Array<char> out;
    out.init(nullptr);
    kv::exportOptionsToJson(o, &out);
    kv::Arena arena;
    arena.init(nullptr, 4096);
    kv::JsonNode* node = kv::jsonParse(out.data, out.count, &arena);
    require(node != nullptr);
    kv::ExportOptions back = start;
    require(kv::exportOptionsFromJson(node, &back));
    require(same(back, o));
    arena.freeAll();
    out.free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that reads past the end are caught.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);
    const kv::ExportOptions start = defaults(size ? data[0] : 0);

    kv::ExportChoicesRead r;
    bool read = kv::exportChoicesRead(text, size, start, nullptr, &r);
    checkRanges(r.choices);
    checkRanges(r.lastChoices);
    require(r.hasLast <= 1 && r.lastCustom <= 1 && r.lastFiles >= 1 && r.lastFiles <= 999);
    size_t nameLength = strnlen(r.lastName, sizeof r.lastName);
    require(nameLength < sizeof r.lastName);
    require(!std::strpbrk(r.lastName, "/:\\"));
    if (!read) require(same(r.choices, start) && !r.hasLast);
    roundTrip(r.choices, start);

    // A text never replaces itself: either it does not parse or its time is not newer.
    int64_t at = 0;
    bool parses = kv::parseExportJson(text, size, &at, nullptr);
    require(parses == read);
    require(!kv::exportChoicesTakeOver(text, size, text, size, nullptr));

    // Writing what was read gives an entry that reads back the same.
    kv::Array<char> entry;
    entry.init(nullptr);
    kv::exportChoicesWrite(r.choices, r.lastName, r.lastCustom != 0, r.lastFiles, at, &entry);
    kv::ExportChoicesRead again;
    require(kv::exportChoicesRead(entry.data, entry.count, start, nullptr, &again));
    require(same(again.choices, r.choices) && same(again.lastChoices, r.choices) && again.hasLast == 1);
    std::string kept;
    for (const char* p = r.lastName; *p; ++p)
        if (uint8_t(*p) >= 32) kept += *p;
    require(kept == again.lastName);
    require(again.lastCustom == (r.lastCustom && !kept.empty() ? 1 : 0));
    require(again.lastFiles == r.lastFiles);
    int64_t atAgain = -1;
    require(kv::parseExportJson(entry.data, entry.count, &atAgain, nullptr) && atAgain == at);
    entry.free();

    // The bare options object.
    kv::Arena arena;
    arena.init(nullptr, 4096);
    if (kv::JsonNode* node = kv::jsonParse(text, size, &arena)) {
        kv::ExportOptions o = start;
        bool object = kv::exportOptionsFromJson(node, &o);
        require(object == (node->type == kv::kJsonObject));
        if (!object) require(same(o, start));
        checkRanges(o);
        roundTrip(o, start);
    }
    arena.freeAll();
    std::free(text);
    return 0;
}
