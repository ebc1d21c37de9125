// The one Guitar Pro entry over any bytes. The first byte chooses how the
// rest arrives: as they are (any road), as the score text of a stored .gpx
// container, or as the score text of a .gp package; so the fuzzer reaches
// the GPIF reader and the assembly through both containers. The answer is
// one of the five, a refused file leaves the song empty, and a song that was
// built saves to a song file that reopens to the same content hash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/io/gp/GuitarProImport.h"
#include "core/io/song/PackageReader.h"
#include "core/io/song/PackageWriter.h"
#include "core/io/song/SongPackage.h"
#include "core/io/zip/ZipWriter.h"
#include "core/model/Document.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// "BCFS", an empty sector 0, the score's entry in sector 1, data from sector 2.
std::vector<uint8_t> storedGpx(const uint8_t* text, size_t size) {
    const size_t sectors = (size + 4095) / 4096;
    std::vector<uint8_t> b(4 + (2 + sectors) * 4096, 0);
    std::memcpy(b.data(), "BCFS", 4);
    uint8_t* entry = b.data() + 4 + 4096;
    put32(b, 4 + 4096, 2);
    std::memcpy(entry + 4, "score.gpif", 11);
    put32(b, 4 + 4096 + 140, uint32_t(size));
    for (size_t i = 0; i < sectors && 148 + 4 * i + 4 <= 4096; ++i) put32(b, 4 + 4096 + 148 + 4 * i, uint32_t(2 + i));
    if (size) std::memcpy(b.data() + 4 + 2 * 4096, text, size);
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 20)) return 0;
    const uint8_t road = data[0] % 3;
    const uint8_t* rest = data + 1;
    const size_t restSize = size - 1;
    std::vector<uint8_t> bytes;
    if (road == 0) {
        bytes.assign(rest, rest + restSize);
    } else if (road == 1) {
        bytes = storedGpx(rest, restSize);
    } else {
        const kv::EntryRef entry{"Content/score.gpif", rest, restSize};
        uint8_t* zip = nullptr;
        uint64_t length = 0;
        require(kv::zipToMemory(&entry, 1, nullptr, &zip, &length, 0));
        bytes.assign(zip, zip + length);
        kv::freeSized(nullptr, zip);
    }
    kv::Document doc;
    doc.init(nullptr);
    kv::ImportReport report{};
    const int32_t result = kv::readGuitarPro(bytes.data(), bytes.size(), &doc, &report);
    require(result >= 0 && result <= 4);
    if (road == 1) require(report.version == 600);
    if (road == 2) require(report.version == 700);
    // The assembly may have made tracks before it found that no note could
    // be put (all in bars the play order never reaches, say); then it answers
    // nothing to build, and the caller drops the song.
    if (result != kv::kGuitarProImported) require(doc.tracks.count == 0 || result == kv::kGuitarProNothingToBuild);
    if (result == kv::kGuitarProImported) {
        require(report.notesPut > 0);
        require(doc.firstBrokenReference() == nullptr);
        uint8_t* saved = nullptr;
        uint64_t length = 0;
        require(kv::writeSong(doc, nullptr, nullptr, nullptr, 0, nullptr, &saved, &length, 0) == 1);
        kv::Document back;
        back.init(nullptr);
        kv::SongPackage package;
        package.init(nullptr);
        require(kv::readSong(saved, length, &back, &package) == kv::kSongFileRead);
        require(back.contentHash() == doc.contentHash());
        package.clear();
        back.free();
        kv::freeSized(nullptr, saved);
    }
    doc.free();
    return 0;
}
