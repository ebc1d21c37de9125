#include "core/edit/PatchEdit.h"
#include "core/io/song/SongJsonMix.h"
#include "core/io/song/SongJsonRowRead.h"
#include "core/io/song/SongJsonSections.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

// Older files listed each owner's devices as "inserts", one element a device
// placed in front of the owner's output. Each becomes a node of the owner's
// graph, which is made first when the owner has none.

namespace kv {

namespace {

// New rows take ids above every id in the file.
uint32_t takeFreshId(void* reader) { return static_cast<SongJsonReader*>(reader)->freshId(); }

void store(SongJsonReader& r, const PatchGraph& g) {
    if (g.removedWire) r.doc->put(kRecordPatchWire, g.removedWire, nullptr, nullptr, nullptr, UINT32_MAX);
    for (uint32_t i = 0; i < g.nodeCount; ++i) storeRow(r, kRecordPatchNode, g.nodes[i]);
    for (uint32_t i = 0; i < g.wireCount; ++i) storeRow(r, kRecordPatchWire, g.wires[i]);
}

void readInsert(SongJsonReader& r, JsonNode* e) {
    int64_t owner = e->integerOr("track", -1);
    if (isRowId(owner) && r.hasKeptElement(kKeptTracks, uint32_t(owner))) {
        r.keepElement(kKeptInserts, e, uint32_t(owner), uint32_t(owner));
        return;
    }
    PatchNode device;
    PatchGraph g;
    PatchEdit edit{r.doc, nullptr, takeFreshId, &r};
    // The graph is changed on a copy and stored as a whole or not at all.
    if ((owner != 0 && !isRowId(owner)) || !r.doc->isTrackOrBus(uint32_t(owner)) || !readInsertNode(e, &device) ||
        !Patch::loadGraph(edit, uint32_t(owner), &g) || !Patch::insertBeforeOutput(edit, uint32_t(owner), device, &g) ||
        !isValidPatch(g.nodes, g.nodeCount, g.wires, g.wireCount)) {
        r.drop();
        return;
    }
    store(r, g);
}

}  // namespace

void readInsertRows(SongJsonReader& r, JsonNode* node) {
    if (!node || node->type != kJsonArray) return;
    for (JsonNode* e = node->firstChild; e; e = e->next) readInsert(r, e);
}

}  // namespace kv
