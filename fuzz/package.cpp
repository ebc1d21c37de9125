// Opens the input as a song file into a fresh Document and package. A song
// that opens is saved again; the save must open without a refusal, and from
// then on a save and an open change nothing: the second and third files are
// the same bytes. Mutations inside stored entries would nearly always fail
// their CRC-32, so the input is also opened with the CRCs of its stored
// entries made right, which lets the texts inside be explored.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/io/song/PackageReader.h"
#include "core/io/song/PackageWriter.h"
#include "core/io/song/SongPackage.h"
#include "core/io/zip/ZipCodec.h"
#include "core/io/zip/ZipFormat.h"
#include "core/io/zip/ZipReader.h"
#include "core/model/Document.h"

namespace {

constexpr int64_t kTime = 1741370649;
constexpr uint64_t kLargestResave = 64ull << 20;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "package: %s\n", what);
    std::abort();
}

struct Opened {
    kv::Document doc;
    kv::SongPackage package;
    int result;
    Opened(const void* data, uint64_t size) {
        doc.init(nullptr);
        package.init(nullptr);
        result = kv::readSong(data, size, &doc, &package);
    }
    ~Opened() {
        package.clear();
        doc.free();
    }
    std::string save() const {
        uint8_t* bytes;
        uint64_t length;
        const kv::ViewState* view = package.hasView ? &package.view : nullptr;
        require(kv::writeSong(doc, view, &package, nullptr, 0, nullptr, &bytes, &length, kTime) == 1, "save failed");
        std::string s(reinterpret_cast<const char*>(bytes), length);
        kv::freeSized(nullptr, bytes);
        return s;
    }
};

void put32(std::string& s, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

// The bytes with the CRC-32 of every stored entry set to its data's, in the
// local header and the directory record; empty when nothing changed.
std::string withStoredCrcsRight(const uint8_t* data, size_t size) {
    std::string out(reinterpret_cast<const char*>(data), size);
    kv::Archive a{};
    if (!a.openMemory(out.data(), out.size(), nullptr)) return {};
    bool changed = false;
    uint64_t record = a.central.directoryOffset;
    for (uint32_t i = 0; i < a.count(); ++i) {
        const kv::ZipItem* item = a.item(i);
        auto* r = reinterpret_cast<const uint8_t*>(out.data()) + record;
        uint64_t next = record + kv::kZipCentralRecordSize + (r[28] | r[29] << 8) + (r[30] | r[31] << 8) +
                        (r[32] | r[33] << 8);
        if (item->method == 0) {
            uint32_t crc = kv::zipCrc32(out.data() + item->dataOffset, item->compressedSize);
            if (crc != item->crc32) {
                put32(out, item->localHeaderOffset + 14, crc);
                put32(out, record + 16, crc);
                changed = true;
            }
        }
        record = next;
    }
    a.close();
    return changed ? out : std::string();
}

// One song is open at a time: a song may hold as much as a read allows.
void openAndSave(const void* data, uint64_t size) {
    std::string one;
    {
        Opened a(data, size);
        require(a.result >= kv::kSongFileRead && a.result <= kv::kSongFileDamaged, "result out of range");
        if (a.result != kv::kSongFileRead) return;
        // Saving deflates every kept entry again: a song holding hundreds of
        // megabytes (zeros that inflate a thousandfold) is only read.
        uint64_t kept = 0;
        for (const kv::PackageEntry& e : a.package.entries) kept += e.length;
        if (kept > kLargestResave) return;
        one = a.save();
    }
    std::string two;
    {
        Opened b(one.data(), one.size());
        require(b.result == kv::kSongFileRead, "saved song does not open");
        require(b.package.droppedCount == 0, "saved song refused in part");
        two = b.save();
    }
    Opened c(two.data(), two.size());
    require(c.result == kv::kSongFileRead && c.package.droppedCount == 0, "third open");
    require(c.save() == two, "third save differs");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    openAndSave(data, size);
    std::string repaired = withStoredCrcsRight(data, size);
    if (!repaired.empty()) openAndSave(repaired.data(), repaired.size());
    return 0;
}
