// Reads the input as a view state text: every field comes out in its range,
// what is written reads back to a state that writes the same text again, and
// the carrying functions take any text without harm.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/io/song/ViewState.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

void checkRanges(const kv::ViewState& v) {
    require(v.caretTrack <= 1000 && v.caretTick >= 0 && v.caretString <= 15);
    require(v.caretStep <= 6 || v.caretStep == 255);
    require(v.gridResolution <= 12 && v.follow <= 2 && v.lens <= 5 && v.setupSection <= 8);
    require(v.expandedCount <= kv::kMaxExpanded);
    for (uint32_t i = 0; i < v.expandedCount; ++i) require(v.expanded[i] >= 1);
    require(v.stageLayout <= 4 && v.stageBars >= 1 && v.stageBars <= 4 && v.stageTheme <= 1);
    require(v.stageShows <= 31 && v.stageHeaderHidden <= 31 && v.stageSize >= 75 && v.stageSize <= 200);
    require(v.chartBars == 2 || v.chartBars == 4 || v.chartBars == 8);
    require(v.displaySize <= 2 && v.displayDelay <= 500 && v.mixerFlags <= 7);
    require(v.displayShows == 0 || v.displayShows == 1 || v.displayShows == 5 || v.displayShows == 10 ||
            v.displayShows == 15);
    require(v.brushLens >= 1 && v.brushLens <= 5 && v.brushAction <= 2);
    require(v.brushSize >= 8 && v.brushSize <= 160 && v.brushStrength >= 0.1f && v.brushStrength <= 1);
    require(v.scoreFont <= 2 && (v.scoreTheme <= 7 || v.scoreTheme == 255));
    require(v.scorePages <= 1 || v.scorePages == 255);
    require(v.scoreSpace == 0 || (v.scoreSpace >= 3 && v.scoreSpace <= 16));
    require(v.soundMode <= 1 && v.soundOrientation <= 2 && v.songRows <= 127);
    require(v.imageZoom >= 0.1f && v.imageZoom <= 16 && v.imageLayers <= 127);
    require(v.imageThreshold > 0 && v.imageThreshold <= 1 && v.imageSheet <= 2147483646u);
    require(v.trayLayout <= 2 && (v.trayPinned & 1) == 0 && v.trayPinned <= 0x1FFFE);
    require((v.trayUnpinned & 1) == 0 && (v.trayExpanded & 1) == 0);
    for (uint8_t t : v.trayLast) require(t <= kv::kTrayToolCount);
    require(v.instrumentFace <= 3 && v.instrumentOthers <= 2 && v.instrumentLabels <= 4);
    require(v.instrumentOrientation <= 2 && v.instrumentSpacing <= 2 && v.instrumentWindow <= 3);
    require(v.instrumentLookahead <= 4 && v.instrumentKeys <= 3 && v.instrumentOverlay <= 3);
    require(v.instrumentScale <= 18 && v.instrumentRoot <= 12 && v.instrumentPosition <= 7);
    require(v.instrumentVelocity <= 2 || v.instrumentVelocity == 255);
    require(v.instrumentLevel >= 1 && v.instrumentLevel <= 127 && v.instrumentTrack <= 2147483646u);
    require(v.instrumentZoom >= 0.25f && v.instrumentZoom <= 4);
    require(v.instrumentUpperRow >= 0 && v.instrumentUpperRow <= 52);
}

std::string written(const kv::ViewState& v) {
    uint32_t length = kv::viewStateToJson(v, nullptr, nullptr, 0);
    std::string text(length, '\0');
    require(kv::viewStateToJson(v, nullptr, text.data(), length + 1) == length);
    return text;
}

kv::ViewState readBack(const std::string& text) {
    kv::ViewState v;
    require(kv::viewStateFromJson(text.data(), text.size(), &v, nullptr));
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // An exact copy, so that reads past the end are caught, and a NUL-terminated one.
    char* text = static_cast<char*>(std::malloc(size ? size : 1));
    if (size) std::memcpy(text, data, size);
    std::string terminated(reinterpret_cast<const char*>(data), size);

    kv::ViewState v;
    std::memset(&v, 0x5A, sizeof v);
    kv::ViewState untouched = v;
    if (kv::viewStateFromJson(text, size, &v, nullptr)) {
        checkRanges(v);
        kv::ViewState again = readBack(written(v));
        checkRanges(again);
        std::string second = written(again);
        kv::ViewState third = readBack(second);
        require(std::memcmp(&again, &third, sizeof again) == 0);
        require(written(third) == second);
    } else {
        require(std::memcmp(&v, &untouched, sizeof v) == 0);
    }

    kv::Array<char> out;
    out.init(nullptr);
    if (kv::viewStateFromWorkspace(terminated.c_str(), nullptr, &out)) {
        checkRanges(readBack(std::string(out.data, out.count)));
        require(out.data[out.count] == 0);
    }
    out.clear();
    kv::viewStateMergeWorkspace(terminated.c_str(), "{\"tray\": {\"keypad\": true}}", nullptr, &out);
    out.clear();
    if (kv::viewStateDropKeypad(terminated.c_str(), nullptr, &out))
        require(!readBack(std::string(out.data, out.count)).trayKeypad);
    out.free();
    std::free(text);
    return 0;
}
