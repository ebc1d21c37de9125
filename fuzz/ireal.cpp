// iReal Pro links: every song of any text is read, its chart parsed and
// played out; the records stay within their fields and the order within its room.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/io/ireal/IrealChart.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

constexpr uint32_t kRoom = 2048;
constexpr uint32_t kMaxSongs = 8;

void checkChart(const char* chords) {
    kv::Array<kv::IrealBar> bars;
    bars.init(nullptr);
    if (kv::parseIrealChart(chords, &bars)) {
        require(bars.count > 0);
        for (const kv::IrealBar& b : bars) {
            require(b.chordCount <= kv::kIrealChordsPerBar);
            require(b.chordCount <= b.slots);
            require(std::memchr(b.label, 0, sizeof b.label) != nullptr);
            for (uint32_t i = 0; i < b.chordCount; ++i) {
                require(std::memchr(b.chords[i], 0, kv::kIrealChordText) != nullptr);
                require(b.chordSlot[i] < b.slots);
                require(i == 0 || b.chordSlot[i] > b.chordSlot[i - 1]);
            }
        }
        static uint32_t order[kRoom + 1];
        order[kRoom] = 0xFFFFFFFFu;
        const uint32_t n = kv::irealPlayOrder(bars, order, kRoom);
        require(n <= kRoom && order[kRoom] == 0xFFFFFFFFu);
        for (uint32_t i = 0; i < n; ++i) require(order[i] < bars.count);
        kv::irealSmartStyle("", bars[0].numerator);
    }
    bars.free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    char* text = static_cast<char*>(std::malloc(size + 1));
    std::memcpy(text, data, size);
    text[size] = 0;
    // The text as a chart of its own, then as a link.
    checkChart(text);
    kv::Array<char> chords;
    chords.init(nullptr);
    for (uint32_t i = 0; i < kMaxSongs; ++i) {
        kv::IrealSong song;
        if (!kv::readIrealSong(text, i, &song, &chords)) break;
        require(chords.count > 0 && chords.data[chords.count - 1] == 0);
        require(std::memchr(song.title, 0, sizeof song.title) && std::memchr(song.key, 0, sizeof song.key));
        require(song.tempo >= 0 && song.tempo <= 400);
        int32_t fifths = 0;
        uint8_t minor = 0;
        if (kv::irealKeyFifths(song.key, &fifths, &minor)) require(fifths >= -7 && fifths <= 7);
        kv::irealSmartStyle(song.style, 4);
        checkChart(chords.data);
    }
    chords.free();
    char spelled[24];
    require(kv::irealChordText(text, spelled, sizeof spelled) < sizeof spelled);
    std::free(text);
    return 0;
}
