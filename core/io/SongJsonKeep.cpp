#include <cstring>

#include "core/io/SongJsonReader.h"
#include "core/l10n/TextCut.h"
#include "core/model/Document.h"

// Pieces of song.json that this build does not understand are kept with their
// source text, so that a song saved by a newer build keeps what it added when
// it passes through this one.

namespace kv {

namespace {

// Appends a text and a NUL to the kept texts; answers its offset.
uint32_t appendText(KeptJson& kept, const char* text, uint32_t length) {
    uint32_t at = kept.text.count;
    kept.text.grow(uint64_t(at) + length + 1);
    if (length) std::memcpy(kept.text.data + at, text, length);
    kept.text.data[at + length] = 0;
    kept.text.count = at + length + 1;
    return at;
}

// The row sections whose elements may carry members of their own.
constexpr const char* kRowSections[] = {"tracks", "clips",   "placements", "markers", "buses",
                                        "presentations", "smart", "playlists", "sends"};

}  // namespace

void SongJsonReader::keepElement(uint8_t kind, JsonNode* element, uint32_t id, uint32_t anchor) {
    KeptJson& kept = doc->kept;
    KeptJsonEntry e{};
    e.kind = kind;
    e.isElement = 1;
    e.id = id;
    e.anchor = anchor;
    e.valueLength = element->sourceLength;
    e.valueOffset = appendText(kept, element->source, element->sourceLength);
    if (kind == kKeptTracks) {
        const JsonNode* label = peekMember(element, "label");
        if (label && label->type == kJsonString && label->string[0]) {
            uint32_t length = uint32_t(std::strlen(label->string));
            if (length > kKeptLabelBytes) length = utf8CutLength(label->string, kKeptLabelBytes);
            e.labelLength = length;
            e.labelOffset = appendText(kept, label->string, length);
        }
    }
    kept.entries.push(e);
    keptElements.add(uint64_t(kind) << 32 | id);
    raiseMaxIdFrom(element);
}

void SongJsonReader::keepMember(uint8_t kind, uint32_t owner, const JsonNode* member) {
    KeptJson& kept = doc->kept;
    KeptJsonEntry e{};
    e.kind = kind;
    e.id = owner;
    const char* name = member->name ? member->name : "";
    e.keyLength = uint32_t(std::strlen(name));
    e.keyOffset = appendText(kept, name, e.keyLength);
    e.valueLength = member->sourceLength;
    e.valueOffset = appendText(kept, member->source, member->sourceLength);
    kept.entries.push(e);
}

void SongJsonReader::keepUnreadMembers(JsonNode* root) {
    if (!root || root->type != kJsonObject) return;
    for (const JsonNode* m = root->firstChild; m; m = m->next)
        if (!m->read) keepMember(kKeptTopLevel, 0, m);

    KeySet seen;
    seen.init(doc->allocator);
    for (uint8_t kind = kKeptTracks; kind <= kKeptSends; ++kind) {
        const JsonNode* section = peekMember(root, kRowSections[kind - 1]);
        if (!section || section->type != kJsonArray) continue;
        seen.free();
        for (const JsonNode* element = section->firstChild; element; element = element->next) {
            if (element->type != kJsonObject) continue;
            uint32_t id = nodeRowId(peekMember(element, "id"));
            if (!id || hasKeptElement(kind, id) || !seen.add(id)) continue;
            for (const JsonNode* m = element->firstChild; m; m = m->next)
                if (!m->read) keepMember(kind, id, m);
            raiseMaxId(id);
        }
    }
    seen.free();
}

}  // namespace kv
