#include <cstring>

#include "core/base/Hash.h"
#include "core/io/song/SongJsonReader.h"
#include "core/l10n/TextCut.h"
#include "core/model/Document.h"

// Pieces of song.json that this build does not understand are kept with their
// source text, so that a song saved by a newer build keeps what it added when
// it passes through this one.

namespace kv {

namespace {

// The row sections whose elements may carry members of their own.
constexpr const char* kRowSections[] = {"tracks", "clips",   "placements", "markers", "buses",
                                        "presentations", "smart", "playlists", "sends"};

// A member that repeats the name of an earlier one: the first of a name is
// the one that counts, so a repeat is never kept (written back, it would come
// first where the writer leaves its own key out, and be read as the value).
bool repeatsName(const JsonNode* object, const JsonNode* member) {
    for (const JsonNode* m = object->firstChild; m != member; m = m->next)
        if (std::strcmp(m->name, member->name) == 0) return true;
    return false;
}

// Keeps the members of an object that no reader asked for. In a large object
// the names met so far are hashed, so that only a likely repeat is looked
// for by name.
void keepUnread(SongJsonReader& r, uint8_t kind, uint32_t owner, const JsonNode* object) {
    constexpr uint32_t kSmallObject = 32;
    if (object->count <= kSmallObject) {
        for (const JsonNode* m = object->firstChild; m; m = m->next)
            if (!m->read && !repeatsName(object, m)) r.keepMember(kind, owner, m);
        return;
    }
    KeySet names;
    names.init(r.doc->allocator);
    for (const JsonNode* m = object->firstChild; m; m = m->next) {
        uint64_t hash = fnv1a64(m->name, std::strlen(m->name)) | 1;
        bool maybeRepeat = !names.add(hash);
        if (!m->read && !(maybeRepeat && repeatsName(object, m))) r.keepMember(kind, owner, m);
    }
    names.free();
}

}  // namespace

void SongJsonReader::keepElement(uint8_t kind, JsonNode* element, uint32_t id, uint32_t anchor) {
    KeptJson& kept = doc->kept;
    KeptJsonEntry e{};
    e.kind = kind;
    e.isElement = 1;
    e.id = id;
    e.anchor = anchor;
    e.valueLength = element->sourceLength;
    e.valueOffset = kept.addText(element->source, element->sourceLength);
    if (kind == kKeptTracks) {
        const JsonNode* label = peekMember(element, "label");
        if (label && label->type == kJsonString && label->string[0]) {
            uint32_t length = uint32_t(std::strlen(label->string));
            if (length > kKeptLabelBytes) length = utf8CutLength(label->string, kKeptLabelBytes);
            e.labelLength = length;
            e.labelOffset = kept.addText(label->string, length);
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
    e.keyOffset = kept.addText(name, e.keyLength);
    e.valueLength = member->sourceLength;
    e.valueOffset = kept.addText(member->source, member->sourceLength);
    kept.entries.push(e);
}

void SongJsonReader::keepUnreadMembers(JsonNode* root) {
    if (!root || root->type != kJsonObject) return;
    keepUnread(*this, kKeptTopLevel, 0, root);

    KeySet seen;
    seen.init(doc->allocator);
    for (uint8_t kind = kKeptTracks; kind <= kKeptSends; ++kind) {
        const JsonNode* section = peekMember(root, kRowSections[kind - 1]);
        if (!section || section->type != kJsonArray) continue;
        // A section whose reader marks the elements it stored: only those own
        // their ids. Otherwise the first element of an id owns it.
        bool marked = false;
        for (const JsonNode* element = section->firstChild; element && !marked; element = element->next)
            marked = element->read != 0;
        seen.free();
        for (const JsonNode* element = section->firstChild; element; element = element->next) {
            uint32_t id = nodeRowId(peekMember(element, "id"));
            if (element->type != kJsonObject || !id) continue;
            if (marked ? !element->read : (hasKeptElement(kind, id) || !seen.add(id))) continue;
            keepUnread(*this, kind, id, element);
            raiseMaxId(id);
        }
    }
    seen.free();
}

}  // namespace kv
