#pragma once

#include <cstdint>

namespace kv {

// What a pane shows. The numbers are stored in songs: never renumber.
enum PaneKind : uint8_t {
    kPaneTracks = 0,
    kPaneArrangement = 1,
    kPaneMixer = 2,
    kPaneVideo = 3,
    kPaneSound = 4,
    kPaneScore = 5,
    kPaneScoreSetup = 6,
    kPaneTransport = 7,
    kPanePlaylist = 8,
    kPaneDisplay = 9,
    kPaneStage = 10,
    kPaneMidi = 11,
    kPaneCloud = 12,
    kPaneImage = 13,
    kPaneInspector = 14,
    kPaneChart = 15,
    kPaneInstrument = 16,
    kPaneSession = 17,
    kPaneChanges = 18,
    kPaneShare = 19,
    kPaneAssistant = 20,
};
constexpr uint32_t kPaneKindCount = 21;

// The layout.json key of a kind; "" above 20.
const char* paneKindKey(uint32_t kind);
// The kind whose key equals text exactly; -1 for anything else or null.
int32_t paneKindFromKey(const char* text);
// Whether a pane of the kind may carry a link colour.
bool paneKindLinkable(uint32_t kind);
// Whether linked panes of the kind show one shared track list.
bool paneKindSharesTracks(uint32_t kind);

}  // namespace kv
