// Reads the input as a song text into a fresh Document and writes it back.
// What was written must read without a refusal, and from then on a write and
// a read change nothing: the second and third texts are the same, and the
// first is the second too unless the input left media sources unused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/io/song/SongJson.h"
#include "core/model/Document.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "song_json: %s\n", what);
    std::abort();
}

std::string write(const kv::Document& d) {
    kv::JsonWriter w;
    w.init(nullptr);
    kv::writeSongJson(d, &w, nullptr);
    std::string text(w.out.data, w.out.count);
    w.free();
    return text;
}

bool everySourceUsed(const kv::Document& d) {
    for (const kv::MediaSource* s : d.media.items) {
        bool used = false;
        for (const kv::StoredClip& c : d.contents) used = used || c.source == uint32_t(s->id);
        for (const kv::RecordingPlacement& r : d.recordings) used = used || r.source == uint32_t(s->id);
        if (!used) return false;
    }
    return true;
}

struct Song {
    kv::Document d;
    Song() { d.init(nullptr); }
    ~Song() { d.free(); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    // Files of format version 1 move their legato marks; let the size choose.
    kv::SongJsonReadOptions first{uint32_t(size % 3), size % 2 == 0, nullptr, nullptr};
    kv::SongJsonReadOptions later{2, true, nullptr, nullptr};

    Song a;
    uint32_t dropped = 0;
    if (kv::readSongJson(text, size, &a.d, first, &dropped) != kv::kSongJsonRead) return 0;
    std::string one = write(a.d);

    Song b;
    dropped = 0;
    require(kv::readSongJson(one.data(), one.size(), &b.d, later, &dropped) == kv::kSongJsonRead, "written text unread");
    require(dropped == 0, "written text refused in part");
    std::string two = write(b.d);
    if (everySourceUsed(a.d)) require(one == two, "second text differs");

    Song c;
    require(kv::readSongJson(two.data(), two.size(), &c.d, later, &dropped) == kv::kSongJsonRead, "third read");
    require(dropped == 0, "third read refused in part");
    require(write(c.d) == two, "third text differs");
    return 0;
}
