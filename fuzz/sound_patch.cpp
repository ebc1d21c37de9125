// A track's sound text from arbitrary bytes, as a saved preset, a pasted
// sound or another song may hand it over. A text that is accepted gives a
// graph that passes the graph checks, brings bounded media into the song,
// and, stored and written again, reads back to the very same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/song/SoundJson.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "sound_patch: %s\n", what);
    std::abort();
}

// Stores the rows under their own ids; false when one is refused or an id is taken.
bool store(kv::Document* d, const kv::PatchNode* nodes, uint32_t n, const kv::PatchWire* wires, uint32_t w) {
    for (uint32_t i = 0; i < n; ++i)
        if (d->patchById(nodes[i].id) || d->trackById(nodes[i].id)) return false;
    for (uint32_t i = 0; i < n; ++i) d->put(kv::kRecordPatchNode, nodes[i].id, &nodes[i], nullptr, nullptr, UINT32_MAX);
    for (uint32_t i = 0; i < w; ++i) d->put(kv::kRecordPatchWire, wires[i].id, &wires[i], nullptr, nullptr, UINT32_MAX);
    return true;
}

std::string textOf(const kv::Document& d, uint32_t track) {
    kv::Array<char> out;
    out.init(nullptr);
    require(kv::trackSoundToJson(d, track, &out), "a stored graph wrote nothing");
    std::string s(out.data, out.count - 1);
    out.free();
    return s;
}

// A fresh song with one guitar; ids of rows and media far above small ones.
void freshSong(kv::Document* d, uint32_t* track) {
    d->init(nullptr);
    d->nextId = 900000;
    *track = d->addStringTrack("Guitar", 0);
    d->nextId = 1000000;
}

// A written sound read into a fresh song, stored and written again.
std::string again(const std::string& text) {
    static kv::PatchNode nodes[kv::kMaxPatchNodes];
    static kv::PatchWire wires[kv::kMaxPatchWires];
    kv::Document d;
    uint32_t track, n, w;
    freshSong(&d, &track);
    require(kv::trackSoundFromJson(text.data(), text.size(), nullptr, track, nodes, &n, wires, &w, &d),
            "a written sound does not read");
    require(store(&d, nodes, n, wires, w), "a written sound changed its ids");
    std::string out = textOf(d, track);
    d.free();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kv::PatchNode nodes[kv::kMaxPatchNodes];
    static kv::PatchWire wires[kv::kMaxPatchWires];
    const char* text = reinterpret_cast<const char*>(data);
    (void)kv::soundJsonHasKit(text, size, nullptr);
    (void)kv::soundJsonHasSynth(text, size, nullptr);

    uint32_t n = 0, w = 0;
    bool checked = kv::trackSoundFromJson(text, size, nullptr, 1, nodes, &n, wires, &w, nullptr);
    if (checked) {
        require(n >= 1 && n <= kv::kMaxPatchNodes && w <= kv::kMaxPatchWires, "accepted beyond the limits");
        require(kv::isValidPatch(nodes, n, wires, w), "accepted an invalid graph");
    }

    kv::Document d;
    uint32_t track;
    freshSong(&d, &track);
    bool taken = kv::trackSoundFromJson(text, size, nullptr, track, nodes, &n, wires, &w, &d);
    require(taken == checked, "the song changed the answer");
    require(d.impulses.records.count <= 64 && d.captures.records.count <= 64 && d.plugins.items.count <= 64,
            "media beyond the limits");
    if (taken) {
        for (uint32_t i = 0; i < n; ++i) require(kv::PatchNode::isValid(nodes[i]), "a media id broke a node");
        if (store(&d, nodes, n, wires, w)) {
            // Media found twice or kept by reference settle after one pass;
            // from then on the text reads back byte for byte.
            const std::string second = again(textOf(d, track));
            require(again(second) == second, "a written sound does not read back the same");
        }
    }
    d.free();
    return 0;
}
