// Any Guitar Pro file our reader builds a song from is written back as a
// .gp5 file, as played and cleaned for reading: the writer answers true
// whenever there is a track with strings or drums, and our own reader takes every
// file it writes, reading it to its last byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

#include "core/io/gp/Gp5Writer.h"
#include "core/io/gp/GpReader.h"
#include "core/io/gp/GuitarProImport.h"
#include "core/model/Document.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void readsToTheEnd(const kv::Array<uint8_t>& file) {
    kv::GuitarProReader* r = static_cast<kv::GuitarProReader*>(::operator new(sizeof(kv::GuitarProReader)));
    std::memset(static_cast<void*>(r), 0, sizeof *r);
    r->cursor = file.data;
    r->end = file.data + file.count;
    r->ok = 1;
    kv::initImportScore(&r->score, nullptr);
    require(kv::readGuitarProBinary(r));
    require(r->cursor == r->end);
    require(r->score.version == 510);
    kv::freeImportScore(&r->score);
    ::operator delete(r);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    kv::Document doc;
    doc.init(nullptr);
    kv::ImportReport report{};
    if (kv::readGuitarPro(data, size, &doc, &report) == kv::kGuitarProImported) {
        bool writable = false;
        for (const kv::Track& t : doc.tracks) writable = writable || t.kind != kv::kTrackKeys;
        for (bool clean : {false, true}) {
            kv::Array<uint8_t> file;
            file.init(nullptr);
            kv::ExportReport written{};
            require(kv::writeGuitarPro5(doc, "fuzz", nullptr, &file, &written, clean) == writable);
            if (!writable) {
                require(file.count == 0);
                continue;
            }
            readsToTheEnd(file);
            kv::Document back;
            back.init(nullptr);
            kv::ImportReport again{};
            const int32_t result = kv::readGuitarPro(file.data, file.count, &back, &again);
            require(result == kv::kGuitarProImported || result == kv::kGuitarProNothingToBuild);
            require(result == kv::kGuitarProNothingToBuild || written.notesWritten > 0);
            back.free();
            file.free();
        }
    }
    doc.free();
    return 0;
}
