#include "core/model/DrumStems.h"

#include "core/l10n/LocalText.h"
#include "core/midi/HiHatPedal.h"
#include "core/model/TrackRecords.h"

namespace kv {

namespace {

constexpr const char* kGroupedNames[kGroupedStems] = {"Kick",       "Snare",     "Toms", "Hi-Hat",
                                                      "Cymbals",    "Percussion", "Overheads", "Room"};

constexpr const char* kDetailedNames[kDetailedStems] = {
    "Kick In", "Kick Out", "Snare Top", "Snare Bottom", "Hi-Hat",         "Tom 1",      "Tom 2",     "Tom 3",
    "Tom 4",   "Ride",     "Crashes",   "China & Splash", "Percussion", "Overheads", "Room", "Room 2"};

constexpr uint8_t kGroupOfDetailed[kDetailedStems] = {0, 0, 1, 1, 3, 2, 2, 2, 2, 4, 4, 4, 5, 6, 7, 7};

constexpr uint32_t kDetailedPercussion = 12;

// Detailed stem of the named kit pieces 0..16; the rest are percussion.
constexpr uint8_t kDetailedOfPiece[] = {
    10,  // crash
    9,   // ride
    4,   // hihat
    2,   // snare
    5,   // tom-high
    6,   // tom-mid
    7,   // floor-tom
    0,   // kick
    4,   // hihat-foot
    11,  // china
    11,  // splash
    10,  // crash-2
    9,   // ride-2
    5,   // tom-very-high
    8,   // floor-tom-low
    6,   // tom-low-mid
    10,  // reverse-cymbal
};

constexpr uint32_t kHiHatPiece = 2;
constexpr uint32_t kChannels = 16;
constexpr uint32_t kDrumChannel = 9;

}  // namespace

uint32_t stemCount(bool detailed) { return detailed ? kDetailedStems : kGroupedStems; }

const char* stemName(bool detailed, uint32_t stem) {
    if (stem >= stemCount(detailed)) return "";
    return detailed ? kDetailedNames[stem] : kGroupedNames[stem];
}

const char* stemLabel(bool detailed, uint32_t stem) {
    const char* name = stemName(detailed, stem);
    return *name ? trContext(name, "a drum stem") : name;
}

uint32_t groupedStemOf(uint32_t detailedStem) {
    return detailedStem < kDetailedStems ? kGroupOfDetailed[detailedStem] : kGroupOfDetailed[kDetailedPercussion];
}

uint32_t stemOfPiece(bool detailed, uint32_t piece) {
    uint32_t stem = piece < sizeof kDetailedOfPiece ? kDetailedOfPiece[piece] : kDetailedPercussion;
    return detailed ? stem : groupedStemOf(stem);
}

void LaneMix::defaults(LaneMix* out) { *out = LaneMix{100, 0, 0, 64, 0}; }

float velocityGain(uint32_t velocity) {
    float v = float(velocity) / 100.0f;
    return v * v;
}

uint32_t hiHatTechniqueForChannel(const PedalState* pedals, uint32_t channel, uint32_t piece, uint32_t technique) {
    if (!pedals || piece != kHiHatPiece || channel >= kChannels) return technique;
    if (!(pedals->pedalSeen & (1u << channel))) return technique;
    return hiHatTechniqueOfPedal(pedals->hihatPedal[channel]);
}

uint32_t midiChannelSkippingDrums(uint32_t part) {
    if (part < kDrumChannel) return part;
    return part < kChannels - 1 ? part + 1 : kChannels - 1;
}

}  // namespace kv
