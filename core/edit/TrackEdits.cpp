#include <cstring>

#include "core/edit/ClipUses.h"
#include "core/edit/Editor.h"
#include "core/edit/RowStep.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Making and deleting tracks and voices, and the song's key signatures.
// A new track comes with its first voice, in one step; deleting a track
// takes everything that belongs to it along, in the same step.

namespace kv {

namespace {

constexpr uint32_t kMaxKeyBar = 100000;

// Writes the new track row and its first voice and ends the step the caller began.
EditResult addTrackWithVoice(Editor& e, const Track& row, uint32_t* outTrack) {
    e.history.setRow(e.doc, kRecordTrack, int32_t(row.id), &row);
    const Voice voice{e.doc->takeNextId(), row.id};
    e.history.setRow(e.doc, kRecordVoice, int32_t(voice.id), &voice);
    e.history.end();
    if (!e.doc->trackById(row.id)) return kEditRefused;
    if (outTrack) *outTrack = row.id;
    return kEditDone;
}

// Deletes, from the last row to the first, the rows of a table that pass the test.
template <class T, class Test>
void deleteRows(Editor& e, uint32_t kind, const Array<T>& table, const Test& test) {
    for (uint32_t i = table.count; i-- > 0;)
        if (i < table.count && test(table[i])) e.history.setRow(e.doc, kind, int32_t(table[i].id), nullptr);
}

}  // namespace

EditResult Editor::addTrack(const char* name, uint32_t tuningPreset, uint32_t* outTrack) {
    if (outTrack) *outTrack = 0;
    if (tuningPreset > 12) return kEditBadArgument;
    history.begin(tr<"Add Track">());
    Track t;
    doc->makeStringTrack(&t, name, tuningPreset);
    const bool bass = tuningPreset == 3 || tuningPreset == 4;
    t.volume = bass ? 90 : 100;
    return addTrackWithVoice(*this, t, outTrack);
}

EditResult Editor::addDrumTrack(const char* name, uint32_t kit, uint32_t* outTrack) {
    if (outTrack) *outTrack = 0;
    if (kit > 1) return kEditBadArgument;
    history.begin(tr<"Add Drum Track">());
    Track t;
    doc->makeDrumTrack(&t, name, kit);
    return addTrackWithVoice(*this, t, outTrack);
}

EditResult Editor::addAudioTrack(const char* name, uint32_t* outTrack) {
    if (outTrack) *outTrack = 0;
    history.begin(tr<"Add Audio Track">());
    Track t;
    doc->makeAudioTrack(&t, name);
    return addTrackWithVoice(*this, t, outTrack);
}

EditResult Editor::addKeysTrack(const char* name, uint32_t program, uint32_t low, uint32_t high, uint32_t* outTrack) {
    if (outTrack) *outTrack = 0;
    if (program > 127 || low > 127 || high > 127) return kEditBadArgument;
    history.begin(tr<"Add Keys Track">());
    Track t;
    doc->makeKeysTrack(&t, name, program, low, high);
    return addTrackWithVoice(*this, t, outTrack);
}

EditResult Editor::addVoice(uint32_t track, uint32_t* outVoice) {
    if (outVoice) *outVoice = 0;
    if (!doc->trackById(track)) return kEditBadArgument;
    history.begin(tr<"Add Voice">());
    const Voice v{doc->takeNextId(), track};
    history.setRow(doc, kRecordVoice, int32_t(v.id), &v);
    history.end();
    if (!doc->voiceById(v.id)) return kEditRefused;
    if (outVoice) *outVoice = v.id;
    return kEditDone;
}

EditResult Editor::removeVoice(uint32_t voice) {
    const Voice* v = doc->voiceById(voice);
    if (!v) return kEditBadArgument;
    uint32_t voices = 0;
    for (const Voice& o : doc->voices) voices += o.trackId == v->trackId ? 1 : 0;
    if (voices <= 1) return kEditBadArgument;
    for (const Placement& p : doc->placements)
        if (p.voice == voice) return kEditBadArgument;
    rowStep(*this, tr<"Remove Voice">(), kRecordVoice, voice, nullptr);
    return kEditDone;
}

EditResult Editor::deleteTrack(uint32_t track) {
    if (!doc->trackById(track)) return kEditBadArgument;
    history.begin(tr<"Delete Track">());

    for (uint32_t i = doc->lanes.count; i-- > 0;)
        if (i < doc->lanes.count && doc->lanes[i].trackId == track) eraseAutomationLane(doc->lanes[i].id);
    deleteRows(*this, kRecordSend, doc->sends, [track](const Send& s) { return s.track == track; });
    deleteRows(*this, kRecordSmartPart, doc->smartParts, [track](const SmartPart& p) { return p.track == track; });
    deleteRows(*this, kRecordClef, doc->clefs, [track](const Clef& c) { return c.track == track; });
    removeLayerTrack(track);
    deleteRows(*this, kRecordPatchWire, doc->wires, [track](const PatchWire& w) { return w.owner == track; });
    deleteRows(*this, kRecordPatchNode, doc->patches, [track](const PatchNode& n) { return n.owner == track; });

    for (uint32_t i = doc->placements.count; i-- > 0;) {
        if (i >= doc->placements.count) continue;
        const Voice* v = doc->voiceById(doc->placements[i].voice);
        if (v && v->trackId == track) deletePlacement(doc->placements[i].id);
    }
    deleteRows(*this, kRecordVoice, doc->voices, [track](const Voice& v) { return v.trackId == track; });
    // One erase may take further clips along (those its read bars linked to).
    for (uint32_t i = doc->contents.count; i-- > 0;)
        if (i < doc->contents.count && doc->contents[i].trackId == track) eraseClipContent(doc->contents[i].id);

    history.setRow(doc, kRecordTrack, int32_t(track), nullptr);
    history.end();
    return kEditDone;
}

EditResult Editor::setKeySignature(uint32_t bar, int32_t fifths, bool minor) {
    if (bar > kMaxKeyBar || fifths < -7 || fifths > 7) return kEditBadArgument;
    const KeySignature* at = doc->keyAtBar(bar);
    if (at && at->fifths == fifths && (at->minor != 0) == minor) return kEditDone;
    const KeySignature row{bar, int8_t(fifths), uint8_t(minor ? 1 : 0), {0, 0}};
    rowStep(*this, tr<"Key Signature">(), kRecordKeySignature, bar, &row);
    return kEditDone;
}

EditResult Editor::removeKeySignature(uint32_t bar) {
    if (!doc->keyAtBar(bar)) return kEditBadArgument;
    rowStep(*this, tr<"Remove Key Signature">(), kRecordKeySignature, bar, nullptr);
    return kEditDone;
}

}  // namespace kv
