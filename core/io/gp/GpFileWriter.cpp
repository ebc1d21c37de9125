#include "core/io/export/ExportNotes.h"
#include "core/io/gp/GpifWriter.h"
#include "core/io/zip/ZipWriter.h"
#include "core/model/Document.h"

namespace kv {

namespace {

// 2000-01-01 12:00:00 UTC: one song always gives the same bytes.
constexpr int64_t kPackageTime = 946728000;

void put32(Array<uint8_t>* b, uint32_t v) {
    const uint8_t bytes[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    b->pushMany(bytes, 4);
}

// The score views: the whole score, then one view per track.
void partConfiguration(const Document& doc, const Array<int32_t>& tracks, Array<uint8_t>* out) {
    const uint32_t n = tracks.count;
    put32(out, n + 1);
    out->push(0);
    put32(out, n);
    for (int32_t t : tracks) out->push(doc.tracks[uint32_t(t)].kind == kTrackStrings ? 3 : 1);
    for (int32_t t : tracks) {
        out->push(0);
        put32(out, 1);
        out->push(doc.tracks[uint32_t(t)].kind == kTrackStrings ? 3 : 1);
    }
    put32(out, 1);
}

void freeWriter(GpifWriter* w) {
    for (VoiceExport& v : w->voiceExports) freeVoiceExport(&v);
    w->voiceExports.free();
    for (GpifTrackLists& l : w->trackLists) {
        l.drumNotes.free();
        l.diagrams.free();
    }
    w->trackLists.free();
    w->masterBars.free();
    w->bars.free();
    w->voices.free();
    w->beats.free();
    w->notes.free();
    w->rhythms.free();
}

}  // namespace

bool writeGuitarPro7(const Document& doc, const char* title, Allocator* allocator, Array<uint8_t>* out,
                     ExportReport* report, uint32_t cleanRhythm) {
    if (report) *report = ExportReport{};
    Allocator* a = allocatorOrDefault(allocator);
    Array<uint8_t> gpif;
    gpif.init(a);
    ExportContext ctx{};
    initExportContext(&ctx, &doc, &gpif, report, a, (cleanRhythm & 1u) != 0);

    Array<char> documentText;
    documentText.init(a);
    GpifWriter w{};
    w.ctx = &ctx;
    w.doc = &doc;
    w.report = report;
    w.allocator = a;
    w.cleanRhythm = uint8_t(cleanRhythm & 1u);
    w.documentText = &documentText;
    w.masterBars.init(a);
    w.bars.init(a);
    w.voices.init(a);
    w.beats.init(a);
    w.notes.init(a);
    w.rhythms.init(a);
    w.voiceExports.init(a);
    w.trackLists.init(a);

    Array<uint8_t> parts;
    parts.init(a);
    bool ok = writeGpif(&w, title ? title : "", &gpif);
    if (ok) {
        partConfiguration(doc, ctx.trackIndices, &parts);
        static const uint8_t kVersion[3] = {'7', '.', '0'};
        const EntryRef entries[3] = {
            {"VERSION", kVersion, sizeof kVersion},
            {"Content/PartConfiguration", parts.data, parts.count},
            {"Content/score.gpif", gpif.data, gpif.count},
        };
        uint8_t* zip = nullptr;
        uint64_t length = 0;
        ok = zipToMemory(entries, 3, a, &zip, &length, kPackageTime);
        if (ok && length > UINT32_MAX - uint64_t(out->count)) ok = false;
        if (ok) out->pushMany(zip, uint32_t(length));
        if (zip) freeSized(a, zip);
    }
    parts.free();
    gpif.free();
    documentText.free();
    freeWriter(&w);
    freeExportContext(&ctx);
    return ok;
}

}  // namespace kv
