#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/model/DrumStems.h"

// The UI thread's side of the engine: posters and read-outs. Nothing here
// blocks; a full ring is the only failure and costs no serial.

namespace kv {

namespace {

EngineCommand command(uint32_t kind) {
    EngineCommand c;
    std::memset(&c, 0, sizeof c);
    c.kind = kind;
    return c;
}

}  // namespace

uint32_t AudioEngine::post(EngineCommand* c) {
    // Serial 0 means "not posted", so the wrap skips it.
    uint32_t serial = commandSerial + 1;
    if (serial == 0) serial = 1;
    c->serial = serial;
    if (!commands.push(c)) return 0;
    commandSerial = serial;
    return serial;
}

uint32_t AudioEngine::seek(double seconds) {
    EngineCommand c = command(kCommandPlay);
    c.a = seconds;
    return post(&c);
}

uint32_t AudioEngine::play(double seconds, double hostStart, int32_t countIn) {
    EngineCommand c = command(kCommandPlay);
    c.a = seconds;
    c.i0 = countIn;
    c.c = hostStart > 0.0 ? hostStart : 1e-9;
    return post(&c);
}

uint32_t AudioEngine::stop() {
    EngineCommand c = command(kCommandStop);
    return post(&c);
}

uint32_t AudioEngine::locate(double seconds) {
    EngineCommand c = command(kCommandLocate);
    c.a = seconds;
    return post(&c);
}

bool AudioEngine::installInstrument(InstrumentDevice* instrument, int32_t slot) {
    if (!instrument) return false;
    if (slot < 0 || slot >= int32_t(kInstrumentPlaces) || slot == kPlaceClips) {
        instrument->destroy(instrument->self);
        return false;
    }
    EngineCommand c = command(kCommandInstrument);
    c.a = double(slot);
    c.object = instrument;
    if (post(&c)) return true;
    instrument->destroy(instrument->self);
    return false;
}

void AudioEngine::setMetronome(bool on) {
    metronomeOn = on;
    EngineCommand c = command(kCommandMetronome);
    c.a = on ? 1.0 : 0.0;
    post(&c);
}

uint32_t AudioEngine::setSpeed(double newSpeed) {
    if (!(newSpeed >= kMinSpeed)) newSpeed = kMinSpeed;  // NaN too
    if (newSpeed > kMaxSpeed) newSpeed = kMaxSpeed;
    speed = newSpeed;
    update();
    EngineCommand c = command(kCommandSpeed);
    c.a = newSpeed;
    return post(&c);
}

void AudioEngine::setKeyShift(int32_t semitones) {
    options.keyShift = int8_t(std::clamp(semitones, -12, 12));
    update();
}

uint32_t AudioEngine::setPlaylistStep(int32_t s) {
    EngineCommand c = command(kCommandPlaylistStep);
    c.i0 = s;
    return post(&c);
}

uint32_t AudioEngine::setInputRoutes(const InputRoute* routes, int32_t count) {
    const int32_t n = std::clamp(count, 0, int32_t(kInputRoutes));
    for (int32_t i = 0; i < n; ++i) {
        EngineCommand c = command(kCommandStageRoute);
        c.a = double(routes[i].port);
        c.i0 = i;
        c.i1 = routes[i].trackId;
        if (!post(&c)) return 0;
    }
    EngineCommand c = command(kCommandRoutes);
    c.i0 = n;
    return post(&c);
}

uint32_t AudioEngine::setRunOn(bool on) {
    EngineCommand c = command(kCommandRunOn);
    c.a = on ? 1.0 : 0.0;
    return post(&c);
}

uint32_t AudioEngine::setLiveInputTrack(uint16_t trackId) {
    EngineCommand c = command(kCommandLiveInputTrack);
    c.i0 = trackId;
    return post(&c);
}

uint32_t AudioEngine::holdAt(double seconds, double resumeHostTime, bool ring) {
    EngineCommand c = command(kCommandHold);
    c.a = seconds;
    c.i0 = ring ? 1 : 0;
    c.c = resumeHostTime;
    return post(&c);
}

uint32_t AudioEngine::setSilencedTracks(uint64_t mask) {
    EngineCommand c = command(kCommandSilenced);
    c.mask = mask;
    return post(&c);
}

uint32_t AudioEngine::playNote(int32_t trackId, uint8_t note, uint8_t velocity, uint8_t stringOrLane,
                               uint8_t kitElement, uint8_t articulation, double seconds) {
    EngineCommand c = command(kCommandNoteNow);
    c.a = velocity;
    c.i0 = int32_t(uint32_t(note & 0x7F) | uint32_t(stringOrLane) << 8 | uint32_t(kitElement) << 16 |
                   uint32_t(articulation) << 24);
    c.i1 = trackId;
    c.c = seconds > 0.0 ? seconds : 0.0;
    return post(&c);
}

uint32_t AudioEngine::setFollowAnchor(double hostSeconds, double songSeconds, double rate) {
    EngineCommand c = command(kCommandFollow);
    c.c = hostSeconds;
    c.a = songSeconds;
    c.d = rate;
    return post(&c);
}

uint32_t AudioEngine::setLayer(int32_t layer, double fadeSeconds) {
    EngineCommand c = command(kCommandLayer);
    c.a = fadeSeconds;
    c.i0 = layer;
    return post(&c);
}

void AudioEngine::setFocusTracks(const int32_t* ids, int32_t count) {
    std::memset(options.focusTracks, 0, sizeof options.focusTracks);
    const int32_t n = std::clamp(count, 0, 8);
    for (int32_t i = 0; i < n; ++i) options.focusTracks[i] = ids[i];
}

bool AudioEngine::status(PlaybackStatus* out) const {
    for (uint32_t attempt = 0; attempt < kStatusAttempts; ++attempt) {
        const uint32_t before = statusSequence.load(std::memory_order_acquire);
        if (before & 1) continue;
        uint64_t cells[kStatusCells];
        // Acquire loads: the second read of the sequence cannot move before them.
        for (uint32_t i = 0; i < kStatusCells; ++i) cells[i] = statusCells[i].load(std::memory_order_acquire);
        auto real = [&](uint32_t i) {
            double v;
            std::memcpy(&v, &cells[i], sizeof v);
            return v;
        };
        out->blockTime = real(0);
        out->songSeconds = real(1);
        out->state = uint32_t(cells[2]);
        out->lastSerial = uint32_t(cells[3]);
        out->framesRendered = cells[4];
        out->secondsPlayed = real(5);
        out->speed = real(6);
        out->stepByte = uint32_t(cells[7] & 0xFF);
        out->pass = uint32_t(cells[7] >> 8 & 0xFF);
        out->stepCount = uint32_t(cells[7] >> 16 & 0xFFFF);
        out->countInBars = uint32_t(cells[7] >> 32);
        out->pendingStartTime = real(8);
        if (statusSequence.load(std::memory_order_relaxed) == before) return true;
    }
    return false;
}

uint32_t AudioEngine::takePlayedEvents(PlayedEvent* out, uint32_t max) {
    const uint32_t write = playedWrite.load(std::memory_order_acquire);
    uint32_t read = playedRead;
    if (read == write || max == 0) return 0;
    uint32_t n = 0;
    while (n < max && read != write) out[n++] = playedEvents[read++ & (kPlayedEvents - 1)];
    std::atomic_ref<uint32_t>(playedRead).store(read, std::memory_order_release);
    return n;
}

namespace {

void takePair(std::atomic<float>* cells, float* left, float* right) {
    *left = cells[0].exchange(0.0f);
    *right = cells[1].exchange(0.0f);
}

}  // namespace

void AudioEngine::trackPeak(uint32_t index, float* left, float* right) {
    if (index >= kEntryMeters) {
        *left = *right = 0.0f;
        return;
    }
    takePair(entryMeters[index], left, right);
}

void AudioEngine::busPeak(uint32_t index, float* left, float* right) {
    if (index >= kBusMeters) {
        *left = *right = 0.0f;
        return;
    }
    takePair(busMeters[index], left, right);
}

void AudioEngine::takeMasterPeak(float* left, float* right) { takePair(masterPeak, left, right); }

bool AudioEngine::synthState(int32_t track, float out[9]) const {
    if (track < 0) return false;
    const uint32_t c = midiChannelSkippingDrums(uint32_t(track));
    if (c >= kEngineChannels || channelInfo[c][9].load(std::memory_order_acquire) == 0) return false;
    for (uint32_t k = 0; k < 9; ++k) {
        const uint32_t bits = channelInfo[c][k].load(std::memory_order_relaxed);
        std::memcpy(&out[k], &bits, sizeof bits);
    }
    return true;
}

}  // namespace kv
