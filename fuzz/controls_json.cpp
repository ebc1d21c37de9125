// Reads the input as a song's controls.json: what the song holds afterwards
// is valid and within its limits, and what is written reads back to the same
// text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/song/ControlsJson.h"
#include "core/io/song/SongJsonReader.h"
#include "core/model/Document.h"
#include "core/model/Patch.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

// Two tracks 1 and 3 with device nodes 2 and 4, a kept track 800 and a kept
// sound graph 850 holding node 900.
void makeSong(kv::Document* doc) {
    doc->init(nullptr);
    for (int i = 0; i < 2; ++i) {
        uint32_t track = doc->addStringTrack("T", 0);
        kv::PatchNode n;
        kv::initPatchNode(&n, 1);
        n.id = doc->takeNextId();
        n.owner = track;
        doc->put(kv::kRecordPatchNode, n.id, &n, nullptr, nullptr, UINT32_MAX);
    }
    const char* track = "{\"id\": 800}";
    doc->kept.addElement(kv::kKeptTracks, 800, 800, track, uint32_t(std::strlen(track)));
    const char* graph = "{\"id\": 850, \"nodes\": [{\"id\": 900}]}";
    doc->kept.addElement(kv::kKeptPatches, 850, 850, graph, uint32_t(std::strlen(graph)));
}

void checkSong(const kv::Document& doc) {
    require(doc.controls.count <= kv::kMaxControlMappings && doc.practice.count <= kv::kMaxPracticeResults);
    for (const kv::ControlMapping& m : doc.controls) {
        require(kv::ControlMapping::isValid(m) && m.target == kv::kControlToSetting && m.param < 256);
        require(doc.patchById(m.targetId) != nullptr);
    }
    for (uint32_t i = 0; i < doc.outputs.count; ++i) {
        const kv::MidiOutputRoute& r = doc.outputs[i];
        require(kv::MidiOutputRoute::isValid(r) && doc.trackById(r.track));
        for (uint32_t j = 0; j < i; ++j) require(doc.outputs[j].track != r.track);
    }
    for (const kv::PracticeResult& p : doc.practice) {
        require(p.from >= 0 && p.to >= p.from && p.percent >= 0 && p.percent <= 100);
        require(p.speed >= 250 && p.speed <= 2000 && p.mode >= 1 && p.mode <= 3 && p.passed <= 1);
    }
}

std::string written(const kv::Document& doc) {
    kv::Array<char> out;
    out.init(nullptr);
    bool any = kv::writeControlsJson(doc, &out);
    require(any == kv::hasControlsEntry(doc));
    std::string text = any ? std::string(out.data, out.count) : std::string();
    out.free();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);

    kv::Document first;
    makeSong(&first);
    kv::readControlsJson(&first, text, size);
    checkSong(first);
    std::string firstText = written(first);

    kv::Document second;
    makeSong(&second);
    kv::readControlsJson(&second, firstText.data(), firstText.size());
    checkSong(second);
    require(written(second) == firstText);

    first.free();
    second.free();
    std::free(text);
    return 0;
}
