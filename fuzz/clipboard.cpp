// Takes the input as clipboard content from another program: recognising it,
// pasting it into a small song and writing it as text tab must never crash,
// and a refused paste must leave the song as it was. Input that reads as
// text tab is also turned into content first, so that the paste sees many
// well-formed songs and not only damaged archives.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/edit/Editor.h"
#include "core/edit/clipboard/Clipboard.h"
#include "core/edit/clipboard/Paste.h"
#include "core/model/Document.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

const kv::Placement* firstPlacement(void* user, uint32_t, int64_t) {
    const kv::Document& d = *static_cast<const kv::Document*>(user);
    return d.placements.count ? &d.placements[0] : nullptr;
}

uint32_t firstVoice(void* user, uint32_t trackIndex) {
    const kv::Document& d = *static_cast<const kv::Document*>(user);
    for (const kv::Voice& v : d.voices)
        if (v.trackId == d.tracks[trackIndex].id) return v.id;
    return 0;
}

}  // namespace

static void pasteAndWrite(const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    kv::clipboardKindOfBytes(data, size, nullptr);
    pasteAndWrite(data, size);
    uint8_t* content = nullptr;
    uint64_t length = 0;
    if (kv::clipboardFromTextTab(reinterpret_cast<const char*>(data), size, nullptr, &content, &length)) {
        require(kv::clipboardKindOfBytes(content, length, nullptr) == kv::kClipboardClips);
        pasteAndWrite(content, length);
        kv::freeSized(nullptr, content);
    }
    return 0;
}

static void pasteAndWrite(const uint8_t* data, size_t size) {
    kv::Document doc;
    doc.init(nullptr);
    const uint32_t guitar = doc.addStringTrack("Guitar", 0);
    const uint32_t voice = doc.addVoice(guitar);
    doc.addPlacement(voice, doc.addClip(guitar, 3840 * 4), 0);
    const uint32_t drums = doc.addDrumTrack("Drums", 0);
    doc.addPlacement(doc.addVoice(drums), doc.addClip(drums, 3840), 0);
    kv::Editor editor;
    editor.init(&doc);
    const uint64_t before = doc.contentHash();
    kv::PasteTarget target{0, 480, 2, firstPlacement, firstVoice, &doc};
    kv::PasteResult result;
    if (kv::pasteClipboard(&editor, data, size, target, nullptr, nullptr, &result) == kv::kEditDone) {
        require(doc.firstBrokenReference() == nullptr);
        require(editor.history.undo(&doc));
    }
    require(doc.contentHash() == before);

    kv::Array<char> text;
    text.init(nullptr);
    kv::writeTextTab(data, size, nullptr, &text);
    text.free();
    editor.free();
    doc.free();
}
