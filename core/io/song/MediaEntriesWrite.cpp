#include <cstring>

#include "core/audio/effects/SoundLicences.h"
#include "core/io/json/JsonKeyed.h"
#include "core/io/song/MediaEntryNames.h"
#include "core/io/song/MediaSections.h"
#include "core/model/DeviceKinds.h"
#include "core/model/Document.h"

namespace kv {

void writeImpulseMembers(JsonWriter* w, const ImpulseRecord& r) {
    keyInteger(w, "id", r.id);
    keyString(w, "name", r.name);
    keyNumber(w, "rate", r.rate);
    keyInteger(w, "frames", r.frames);
    keyString(w, "origin", impulseOriginName(r.origin));
    keyString(w, "licence", licenceClassName(r.licence));
    keyString(w, "hash", r.hash);
    if (r.author[0]) keyString(w, "author", r.author);
    keyInteger(w, "standIn", r.standIn);
}

void writeCaptureMembers(JsonWriter* w, const CaptureRecord& r) {
    keyInteger(w, "id", r.id);
    keyString(w, "name", r.name);
    keyString(w, "licence", licenceClassName(r.licence));
    keyString(w, "origin", captureOriginName(r.origin));
    keyString(w, "hash", r.hash);
    keyNumber(w, "size", double(r.size));
    if (r.author[0]) keyString(w, "author", r.author);
    if (r.source[0]) keyString(w, "source", r.source);
    keyInteger(w, "standIn", r.standIn);
}

namespace {

bool impulseInside(const ImpulseRecord& r) { return r.mayShare && r.samples && r.frames; }

// Plugin records that a device of the song plays; the others are not saved.
bool pluginInUse(const Document& doc, uint32_t id) {
    for (const PatchNode& n : doc.patches)
        if (n.kind == kDevicePlugin && PatchNode::pluginId(n) == id) return true;
    return false;
}

void writeImpulses(const Document& doc, JsonWriter* w) {
    if (!doc.impulses.records.count) return;
    w->key("impulses");
    w->beginArray();
    for (const ImpulseRecord* r : doc.impulses.records) {
        w->beginObject();
        writeImpulseMembers(w, *r);
        keyBoolean(w, "inside", impulseInside(*r));
        w->endObject();
    }
    w->endArray();
}

void writePlugins(const Document& doc, JsonWriter* w) {
    bool any = false;
    for (const PluginInstance* p : doc.plugins.items) {
        if (!pluginInUse(doc, p->id)) continue;
        if (!any) {
            w->key("plugins");
            w->beginArray();
            any = true;
        }
        w->beginObject();
        keyInteger(w, "id", p->id);
        keyString(w, "format", pluginFormatName(p->ref.format));
        keyString(w, "plugin", p->ref.id);
        keyString(w, "name", p->ref.name);
        if (p->ref.vendor[0]) keyString(w, "vendor", p->ref.vendor);
        if (p->ref.version[0]) keyString(w, "version", p->ref.version);
        keyInteger(w, "stateVersion", p->stateRevision);
        if (p->stateLen) keyInteger(w, "stateBytes", p->stateLen);
        if (p->controllerLen) keyInteger(w, "controllerBytes", p->controllerLen);
        if (p->presetName[0]) {
            keyString(w, "preset", p->presetName);
            keyInteger(w, "presetKind", p->presetKind);
            if (p->presetKind == 1) keyInteger(w, "presetIndex", p->programIndex);
            if (p->presetRevision != p->stateRevision) keyBoolean(w, "presetEdited", true);
        }
        if (p->faceOn) {
            w->key("face");
            w->beginArray(true);
            for (uint32_t i = 0; i < p->faceCount && i < 8; ++i) w->integer(p->faceParams[i]);
            w->endArray();
        }
        w->endObject();
    }
    if (any) w->endArray();
}

void writeCaptures(const Document& doc, JsonWriter* w) {
    if (!doc.captures.records.count) return;
    w->key("captures");
    w->beginArray();
    for (const CaptureRecord* r : doc.captures.records) {
        w->beginObject();
        writeCaptureMembers(w, *r);
        if (r->described) keyBoolean(w, "described", true);
        keyBoolean(w, "inside", r->data != nullptr);
        w->endObject();
    }
    w->endArray();
}

void writeFonts(const Document& doc, JsonWriter* w) {
    if (!doc.fonts.items.count) return;
    w->key("fonts");
    w->beginArray();
    for (const SongFont* f : doc.fonts.items) {
        w->beginObject();
        keyInteger(w, "id", f->id);
        keyString(w, "family", f->family);
        if (f->fontFile) keyBoolean(w, "file", true);
        w->endObject();
    }
    w->endArray();
}

}  // namespace

void MediaEntries::init(Allocator* allocator) {
    entries.init(allocator);
    store.init(allocator, 16 * 1024);
}

void MediaEntries::free() {
    entries.free();
    store.freeAll();
}

void addMediaEntry(MediaEntries* out, const char* name, const void* data, uint64_t size) {
    size_t length = std::strlen(name);
    char* copy = static_cast<char*>(out->store.alloc(length + 1, 1));
    std::memcpy(copy, name, length + 1);
    out->entries.push({copy, data, size});
}

void writeMediaSections(const Document& doc, JsonWriter* writer) {
    writeSheetsSection(doc, writer);
    writeImpulses(doc, writer);
    writePlugins(doc, writer);
    writeCaptures(doc, writer);
    writeFonts(doc, writer);
}

void collectMediaEntries(const Document& doc, MediaEntries* out) {
    char name[kMediaNameBytes];
    for (const ImpulseRecord* r : doc.impulses.records) {
        if (!impulseInside(*r)) continue;
        impulseEntryName(name, r->id);
        addMediaEntry(out, name, r->samples, uint64_t(r->frames) * sizeof(float));
    }
    for (const SongFont* f : doc.fonts.items) {
        fontEntryName(name, f->id, true);
        addMediaEntry(out, name, f->glyphData, f->glyphDataSize);
        if (!f->fontFile) continue;
        fontEntryName(name, f->id, false);
        addMediaEntry(out, name, f->fontFile, f->fontFileSize);
    }
    for (const CaptureRecord* r : doc.captures.records) {
        if (!r->data) continue;
        captureEntryName(name, r->id);
        addMediaEntry(out, name, r->data, r->size);
    }
    addSheetEntries(doc, out);
    for (const PluginInstance* p : doc.plugins.items) {
        if (!pluginInUse(doc, p->id)) continue;
        if (p->stateLen) {
            pluginEntryName(name, p->id, false);
            addMediaEntry(out, name, p->state, p->stateLen);
        }
        if (p->controllerLen) {
            pluginEntryName(name, p->id, true);
            addMediaEntry(out, name, p->controllerState, p->controllerLen);
        }
    }
}

}  // namespace kv
