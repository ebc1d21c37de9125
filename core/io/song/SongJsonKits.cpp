#include "core/io/json/JsonKeyed.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"

// The song's kits: where each sample kit or instrument comes from, by id.

namespace kv {

void writeKits(SongJsonOut& out) {
    const KitTable& kits = out.doc->kits;
    if (!kits.entries.count) return;
    JsonWriter* w = out.w;
    w->key("kits");
    w->beginArray();
    for (const KitRef& k : kits.entries) {
        w->beginObject(true);
        keyInteger(w, "id", k.id);
        keyField(w, "name", k.name);
        keyField(w, "key", k.source);
        keyTrueIf(w, "instrument", k.instrument != 0);
        w->endObject();
    }
    w->endArray();
}

void readKits(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) {
        int64_t id = e->integerOr("id", 0);
        bool instrument = e->booleanOr("instrument", false);
        const char* name = e->stringOr("name", "");
        const char* key = e->stringOr("key", "");
        if (!isRowId(id) || !r.doc->kits.add(key, name, int32_t(id), instrument ? 1 : 0)) {
            r.drop();
            continue;
        }
        r.raiseMaxId(uint32_t(id));
    }
}

}  // namespace kv
