#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/instruments/device/InstrumentDevice.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "core/app/Preferences.h"
#include "core/audio/input/LiveInput.h"
#include "core/audio/instruments/clip/ClipPlayer.h"
#include "core/audio/instruments/drumsynth/DrumSynth.h"
#include "core/audio/instruments/patchsynth/PatchSynth.h"
#include "core/audio/instruments/strings/StringSynth.h"
#include "core/net/EngineRegistry.h"

namespace kv {

namespace {

// Send buffers of 16 channels and 8 buses, the master scratch, 32 split
// buffers, the unlatent output and the live input block.
uint64_t mixBlockFloats(uint32_t blockSize) { return (2ull * 16 + 2ull * 8 + 2ull + 32ull + 2ull + 1ull) * blockSize; }

constexpr uint32_t kPatchSynthVoices = 64;

void destroyInstrument(InstrumentDevice* d) {
    if (d) d->destroy(d->self);
}

}  // namespace

bool AudioEngine::init(Document* doc, Allocator* alloc, double rate, uint32_t maxBlock) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    document = doc;
    allocator = allocatorOrDefault(alloc);
    sampleRate = rate;
    blockSize = maxBlock;

    speed = 1.0;
    userSpeed = 1.0;
    playSpeed = 1.0;
    mailbox.store(nullptr);
    statusSequence.store(0);
    for (auto& c : statusCells) c.store(0);
    for (auto& m : entryMeters) m[0].store(0.0f), m[1].store(0.0f);
    for (auto& m : busMeters) m[0].store(0.0f), m[1].store(0.0f);
    masterPeak[0].store(0.0f);
    masterPeak[1].store(0.0f);
    for (auto& slot : nodeMeters)
        for (auto& m : slot) m.store(0.0f);
    lateBlocks.store(0);
    playedWrite.store(0);

    commands.init(allocator, sizeof(EngineCommand), kEngineCommandSlots);
    releases.init(allocator, sizeof(ReleaseItem), kEngineReleaseSlots);

    instrumentScratch =
        static_cast<float*>(allocator->alloc(allocator->user, uint64_t(blockSize) * 2 * sizeof(float), 16));
    mixBlock = static_cast<float*>(allocator->alloc(allocator->user, mixBlockFloats(blockSize) * sizeof(float), 16));
    channelSplit = static_cast<ChannelSplit*>(allocator->alloc(allocator->user, sizeof(ChannelSplit), 16));
    if (mixBlock && channelSplit) {
        std::memset(mixBlock, 0, mixBlockFloats(blockSize) * sizeof(float));
        float* at = mixBlock;
        for (auto& b : channelBuffers) b = at, at += 2ull * blockSize;
        for (auto& b : busBuffers) b = at, at += 2ull * blockSize;
        masterScratch = at, at += 2ull * blockSize;
        for (auto& b : channelSplit->buffers) b = at, at += blockSize;
        unlatentBuffer = at, at += 2ull * blockSize;
        liveInputBuffer = at;
    }
    masterGainApplied = -1.0f;
    std::memset(mixSent, 0xFF, sizeof mixSent);
    std::memset(laneSent, 0xFF, sizeof laneSent);
    std::memset(laneSlot, 0xFF, sizeof laneSlot);
    for (uint32_t s = 0; s < kEngineInstruments; ++s) forgetSourceParameters(s);
    for (auto& v : automationSent) v = std::numeric_limits<int32_t>::min();
    for (auto& v : automatedVolume) v = std::numeric_limits<int32_t>::min() + 1;
    for (auto& v : automatedPan) v = std::numeric_limits<int32_t>::min() + 1;
    for (auto& o : graphOwners) o = -1;
    for (TrackSlot& t : trackSlots) t.ownerId = -1;
    for (float& l : channelLevel) l = 1.0f;
    for (float& l : layerFadeTo) l = 1.0f;
    for (float& l : layerFadeFrom) l = 1.0f;
    instruments[kPlaceStrings] = createStringSynth(allocator, rate, blockSize);
    instruments[kPlaceDrumSynth] = createDrumSynth(allocator, rate, blockSize);
    instruments[kPlacePatchSynth] = createPatchSynth(allocator, rate, blockSize, kPatchSynthVoices);
    clipPlayer = static_cast<ClipPlayer*>(allocator->alloc(allocator->user, sizeof(ClipPlayer), alignof(ClipPlayer)));
    if (clipPlayer) {
        initClipPlayer(clipPlayer);
        instruments[kPlaceClips] = &clipPlayer->header;
    }
    if (!instrumentScratch || !mixBlock || !channelSplit || !clipPlayer || !instruments[kPlaceStrings] || !instruments[kPlaceDrumSynth] ||
        !instruments[kPlacePatchSynth]) {
        destroy();  // the engine never runs with a missing buffer
        return false;
    }
    std::memset(instrumentScratch, 0, uint64_t(blockSize) * 2 * sizeof(float));
    recordingStretcherCount.store(0);

    std::memset(programSent, 0xFF, sizeof programSent);
    transportInfo.tempo = 120.0;
    stepMetronome = -1;
    holdTime = std::numeric_limits<double>::infinity();
    nextClickTime = std::numeric_limits<double>::infinity();
    // The MIDI registry is made on its first use; that must not be the audio thread's.
    engineTakesMidiInput(this);
    for (int32_t& v : midiControlSent) v = std::numeric_limits<int32_t>::min();
    nextAutomationSend = std::numeric_limits<double>::infinity();
    followAnchor.rate = 1.0;
    startAnchor.rate = 1.0;
    fadeFrames = uint32_t(rate * 0.008);
    (void)preferences();  // made now, so the audio thread only reads it
    (void)liveInput();    // the same for the process-wide live input
    return true;
}

void AudioEngine::destroy() {
    forgetLiveMidiEngine(this);

    if (releases.slots) {
        ReleaseItem item;
        while (releases.pop(&item)) disposeRelease(item);
    }
    for (uint32_t i = 0; i < releaseOverflowCount; ++i) disposeRelease(releaseOverflow[i]);
    releaseOverflowCount = 0;

    if (commands.slots) {
        EngineCommand c;
        while (commands.pop(&c)) {
            if (c.kind == kCommandInstrument) destroyInstrument(static_cast<InstrumentDevice*>(c.object));
            if (c.kind == kCommandGraph) destroyDeviceGraph(static_cast<DeviceGraph*>(c.object));
            if (c.kind == kCommandCompensation) releaseCompensation(static_cast<DelayCompensation*>(c.object));
        }
    }
    releaseCompensation(compensation);
    compensation = nullptr;

    for (auto*& g : graphs) {
        destroyDeviceGraph(g);
        g = nullptr;
    }
    for (auto*& g : postedGraphs) g = nullptr;  // destroyed above or with the commands
    if (mixBlock) allocator->free(allocator->user, mixBlock, mixBlockFloats(blockSize) * sizeof(float));
    mixBlock = nullptr;
    if (channelSplit) allocator->free(allocator->user, channelSplit, sizeof(ChannelSplit));
    channelSplit = nullptr;
    Performance::free(mailbox.exchange(nullptr));
    Performance::free(performance);
    performance = nullptr;

    for (auto*& d : instruments) {
        destroyInstrument(d);  // the clip player's destroy does nothing
        d = nullptr;
    }
    freeRecordingStretchers();
    while (kitCount) setKit(kits[kitCount - 1].kitId, nullptr);
    if (clipPlayer) allocator->free(allocator->user, clipPlayer, sizeof(ClipPlayer));
    clipPlayer = nullptr;
    if (instrumentScratch) allocator->free(allocator->user, instrumentScratch, uint64_t(blockSize) * 2 * sizeof(float));
    instrumentScratch = nullptr;
    if (commands.slots) commands.free();
    if (releases.slots) releases.free();
}

void AudioEngine::disposeRelease(const ReleaseItem& item) {
    switch (item.kind) {
        case kReleasePerformance:
            Performance::free(static_cast<Performance*>(item.object));
            break;
        case kReleaseInstrument:
            destroyInstrument(static_cast<InstrumentDevice*>(item.object));
            break;
        case kReleaseGraph:
            destroyDeviceGraph(static_cast<DeviceGraph*>(item.object));
            break;
        case kReleaseCompensation:
            releaseCompensation(static_cast<DelayCompensation*>(item.object));
            break;
        default:
            break;
    }
}

AudioEngine* engineCreate(Document* doc, double rate, uint32_t blockSize) {
    if (!(rate > 0.0) || blockSize == 0) return nullptr;
    Allocator* a = defaultAllocator();
    void* block = a->alloc(a->user, sizeof(AudioEngine), alignof(AudioEngine));
    if (!block) return nullptr;
    auto* engine = static_cast<AudioEngine*>(block);
    if (!engine->init(doc, a, rate, blockSize)) {
        a->free(a->user, block, sizeof(AudioEngine));
        return nullptr;
    }
    engine->update();
    registerEngine(engine);
    return engine;
}

void engineDestroy(AudioEngine* engine) {
    if (!engine) return;
    Allocator* a = defaultAllocator();
    unregisterEngine(engine);
    engine->destroy();
    a->free(a->user, engine, sizeof(AudioEngine));
}

uint8_t openPitchOf(const Performance* p, uint32_t track, uint8_t string) {
    if (string == kNoString) return 0;
    const uint32_t s = string % 128;
    if (s >= 16 || track >= p->layouts.count) return 0;
    const StringLayout& layout = p->layouts.data[track];
    if (layout.kind != kTrackStrings || layout.count <= s) return 0;
    return layout.openPitch[s];
}

}  // namespace kv
