#include <cstring>

#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Mix layers: named groups of tracks with a level each, set as a whole list.

namespace kv {

namespace {

constexpr uint32_t kMaxLayers = 8;
constexpr uint32_t kMaxFade = 60000;
constexpr uint32_t kMaxLevel = 2000;

unsigned char foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; }

bool sameNameIgnoringCase(const char (&a)[32], const char (&b)[32]) {
    for (uint32_t i = 0; i < 32; ++i) {
        const unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (foldAscii(x) != foldAscii(y)) return false;
        if (!x) return true;
    }
    return true;
}

// Builds the row a LayerSpec asks for (id 0), or false when it is refused.
bool layerRow(const Document& d, const LayerSpec& spec, uint32_t position, Layer* out) {
    std::memset(out, 0, sizeof *out);
    if (!spec.name || !spec.name[0] || spec.count > kLayerTracks || spec.fade > kMaxFade) return false;
    Layer::setName(*out, spec.name);
    if (!out->name[0]) return false;
    out->order = uint16_t(position + 1);
    out->count = uint16_t(spec.count);
    out->fade = spec.fade;
    for (uint32_t i = 0; i < spec.count; ++i) {
        const Track* t = d.trackById(spec.tracks[i]);
        if (!t || t->kind == kTrackChords || spec.levels[i] > kMaxLevel) return false;
        out->tracks[i] = spec.tracks[i];
        out->levels[i] = uint16_t(spec.levels[i]);
    }
    return true;
}

}  // namespace

uint32_t layersInOrder(const Document& doc, const Layer** out, uint32_t capacity) {
    uint32_t n = 0;
    for (const Layer& l : doc.layers) {
        // After every row of a lower or equal order; only the first capacity stay.
        uint32_t at = n;
        while (at > 0 && out[at - 1]->order > l.order) --at;
        if (at >= capacity) continue;
        if (n < capacity) ++n;
        for (uint32_t i = n - 1; i > at; --i) out[i] = out[i - 1];
        out[at] = &l;
    }
    return n;
}

EditResult Editor::setLayers(const LayerSpec* specs, uint32_t count) {
    if (count > kMaxLayers || (!specs && count > 0)) return kEditBadArgument;
    if (count == 0) {
        if (doc->layers.count == 0) return kEditDone;
        history.begin(tr<"Remove Layers">());
        for (uint32_t i = doc->layers.count; i-- > 0;)
            history.setRow(doc, kRecordLayer, int32_t(doc->layers[i].id), nullptr);
        history.end();
        return kEditDone;
    }

    Layer rows[kMaxLayers];
    for (uint32_t i = 0; i < count; ++i) {
        if (!layerRow(*doc, specs[i], i, &rows[i])) return kEditBadArgument;
        for (uint32_t j = 0; j < i; ++j)
            if (sameNameIgnoringCase(rows[i].name, rows[j].name)) return kEditBadArgument;
        if (const Layer* stored = doc->layerByName(rows[i].name)) rows[i].id = stored->id;
    }

    bool same = count == doc->layers.count;
    for (uint32_t i = 0; i < count && same; ++i) {
        const Layer* stored = rows[i].id ? doc->layerById(rows[i].id) : nullptr;
        same = stored && std::memcmp(stored, &rows[i], sizeof rows[i]) == 0;
    }
    if (same) return kEditDone;

    for (uint32_t i = 0; i < count; ++i) {
        if (!rows[i].id) rows[i].id = doc->takeNextId();
        if (!Layer::isValid(rows[i])) return kEditBadArgument;
    }

    history.begin(tr<"Set Layers">());
    for (uint32_t i = doc->layers.count; i-- > 0;) {
        const uint32_t id = doc->layers[i].id;
        bool kept = false;
        for (uint32_t j = 0; j < count && !kept; ++j) kept = rows[j].id == id;
        if (!kept) history.setRow(doc, kRecordLayer, int32_t(id), nullptr);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const Layer* stored = doc->layerById(rows[i].id);
        if (stored && std::memcmp(stored, &rows[i], sizeof rows[i]) == 0) continue;
        history.setRow(doc, kRecordLayer, int32_t(rows[i].id), &rows[i]);
    }
    history.end();
    return kEditDone;
}

void Editor::removeLayerTrack(uint32_t track) {
    for (uint32_t i = doc->layers.count; i-- > 0;) {
        Layer l = doc->layers[i];
        const uint32_t n = l.count < kLayerTracks ? l.count : kLayerTracks;
        uint32_t kept = 0;
        for (uint32_t k = 0; k < n; ++k) {
            if (l.tracks[k] == track) continue;
            l.tracks[kept] = l.tracks[k];
            l.levels[kept] = l.levels[k];
            ++kept;
        }
        if (kept == n) continue;
        for (uint32_t k = kept; k < n; ++k) {
            l.tracks[k] = 0;
            l.levels[k] = 0;
        }
        l.count = uint16_t(kept);
        history.setRow(doc, kRecordLayer, int32_t(l.id), &l);
    }
}

}  // namespace kv
