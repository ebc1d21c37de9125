#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/base/Check.h"
#include "core/midi/MidiDevices.h"

// Note bookkeeping of the audio thread: starting performance events, the
// notes waiting for their end, notes played now, and releasing them all
// through their own instruments. Fixed lists; never allocates, locks or waits.

namespace kv {

namespace {

// Classes 3 and 5 play on the drum synth while their own slot is empty.
int32_t slotFor(InstrumentDevice* const* instruments, uint8_t cls) {
    if (cls >= kInstrumentPlaces) return -1;
    if (instruments[cls]) return cls;
    if ((cls == kPlaceSoundFontKit || cls == kPlaceDrumKit) && instruments[kPlaceDrumSynth]) return kPlaceDrumSynth;
    return -1;
}

}  // namespace

int32_t AudioEngine::playingSlot(uint32_t cls) const {
    return cls >= kInstrumentPlaces ? -1 : slotFor(instruments, uint8_t(cls));
}

InstrumentDevice* AudioEngine::instrumentFor(uint8_t slot) const {
    const int32_t s = slotFor(instruments, slot);
    return s < 0 ? nullptr : instruments[s];
}

void AudioEngine::makeNoteStart(NoteEvent* out, const PerfEvent& e) const {
    std::memset(out, 0, sizeof *out);
    out->channel = e.channel;
    out->pitch = e.pitch;
    out->velocity = e.velocity;
    out->track = e.track;
    out->string = e.string;
    out->technique = e.technique;
    out->piece = e.kitElement;
    out->flags = e.articulations;
    out->openPitch = performance ? openPitchOf(performance, e.track, e.string) : 0;
    const double rate = playSpeed > 0.0 ? playSpeed : 1.0;
    out->duration = float((e.endSeconds - e.startSeconds) / rate);
    out->bendCount = uint8_t(std::min<uint32_t>(e.pitchPointCount, kNoteBendPoints));
    for (uint32_t i = 0; i < out->bendCount; ++i)
        out->bends[i] = NotePoint{float(e.pitchPoints[i].seconds / rate), e.pitchPoints[i].value};
    out->gainCount = uint8_t(std::min<uint32_t>(e.levelPointCount, kNoteGainPoints));
    for (uint32_t i = 0; i < out->gainCount; ++i)
        out->gains[i] = NotePoint{float(e.levelPoints[i].seconds / rate), e.levelPoints[i].value};
}

void AudioEngine::releaseSoundingAt(uint32_t i) {
    const SoundingNote n = soundingNotes[i];
    if (InstrumentDevice* d = instrumentFor(n.slot)) d->noteOff(d->self, n.channel, n.pitch, n.track, n.string);
    soundingNotes[i] = soundingNotes[--soundingCount];
}

void AudioEngine::releaseLiveAt(uint32_t i) {
    const LiveNote n = liveNotes[i];
    if (InstrumentDevice* d = instrumentFor(n.slot)) d->noteOff(d->self, n.channel, n.pitch, n.track, n.string);
    liveNotes[i] = liveNotes[--liveCount];
}

void AudioEngine::releaseSounding() {
    while (soundingCount) releaseSoundingAt(soundingCount - 1);
}

void AudioEngine::startEvent(uint32_t index) {
    const Performance* p = performance;
    const PerfEvent& e = p->events[index];
    const uint8_t t = e.track;
    bool played = !e.muted;
    if (t < 64 && (silencedTracks >> t & 1)) played = false;
    if (p->stepCount > 0 && step < p->stepCount && t < 64 && (p->steps[step].mutedTracks >> t & 1)) played = false;
    if (!played) return;  // note-listening nodes come with the graph runtime
    if (noteStartsLeft == 0) return;
    --noteStartsLeft;

    if (e.string != kNoString) {
        for (uint32_t i = soundingCount; i-- > 0;)
            if (soundingNotes[i].track == t && soundingNotes[i].string == e.string) releaseSoundingAt(i);
    }
    if (soundingCount == kSoundingNotes) releaseSoundingAt(0);
    SoundingNote& n = soundingNotes[soundingCount++];
    n.note = e.note;
    n.source = e.source;
    n.channel = e.channel;
    n.pitch = e.pitch;
    n.track = t;
    n.string = e.string;
    n.pass = e.pass;
    n.slot = e.instrumentClass;
    n.part = e.part;
    n.copy = e.copy;
    n.endSeconds = e.endSeconds;
    if (InstrumentDevice* d = instrumentFor(e.instrumentClass)) {
        NoteEvent start;
        makeNoteStart(&start, e);
        d->noteOn(d->self, &start);
    }
}

void AudioEngine::noteNow(const EngineCommand& c) {
    const uint8_t note = uint8_t(c.i0 & 0x7F);
    const uint8_t string = uint8_t(c.i0 >> 8 & 0xFF);
    const uint8_t element = uint8_t(c.i0 >> 16 & 0xFF);
    const uint8_t fret = uint8_t(uint32_t(c.i0) >> 24);
    const double v = c.a;
    const uint8_t velocity = v >= 127.0 ? 127 : v > 0.0 ? uint8_t(v) : 0;

    int32_t track = -1;
    if (const Performance* p = performance) {
        for (uint32_t i = 0; i < p->tracks.count; ++i) {
            if (p->tracks.data[i].trackId == c.i1) {
                if (i < p->layouts.count) track = int32_t(i);
                break;
            }
        }
    }
    for (uint32_t i = liveCount; i-- > 0;) {
        const LiveNote& n = liveNotes[i];
        if (n.port != -1) continue;
        const bool sameString = string != kNoString && element == 255 && track >= 0 && n.track == uint8_t(track) &&
                                n.string == string;
        if (n.key == note || sameString) releaseLiveAt(i);
    }
    if (velocity != 0 && track >= 0) {
        // A note without a string plays as a MIDI input would, on a string the layout picks.
        if (string == kNoString) {
            const MidiEvent m{blockHostTime, 0xFFFF, 0x90, note, velocity, {}};
            playMidiInput(&m, uint32_t(track));
        } else {
            startNowNote(uint32_t(track), note, velocity, string, element, fret, float(c.c));
        }
    }
    if (c.c > 0.0 && liveCount > 0) {
        LiveNote& last = liveNotes[liveCount - 1];
        if (last.port == -1 && last.key == note && last.countdown == 0)
            last.countdown = uint32_t(c.c * sampleRate) + 1;
    }
    busy = 1;
}

void AudioEngine::notePlayed(const PlayedEvent& event) {
    const uint32_t write = playedWrite.load(std::memory_order_relaxed);
    const uint32_t read = std::atomic_ref<uint32_t>(playedRead).load(std::memory_order_acquire);
    if (write - read > kPlayedEvents - 1) return;  // the UI has not taken the ring for a while: dropped
    playedEvents[write & (kPlayedEvents - 1)] = event;
    playedWrite.store(write + 1, std::memory_order_release);
}

void AudioEngine::startNowNote(uint32_t track, uint8_t note, uint8_t velocity, uint8_t string, uint8_t element,
                               uint8_t fret, float seconds) {
    const Performance* p = performance;
    if (!p || track >= p->tracks.count) return;
    const TrackPlay& tp = p->tracks.data[track];
    InstrumentDevice* d = instrumentFor(tp.instrumentClass);
    if (!d || tp.silenced) return;
    NoteEvent start;
    std::memset(&start, 0, sizeof start);
    start.channel = tp.channel;
    start.pitch = note;
    start.velocity = velocity;
    start.track = uint8_t(track);
    start.string = string;
    (void)fret;  // the instruments take no fret byte for a note played now
    start.piece = element == 255 ? 0 : element;
    start.openPitch = tp.kind == kTrackStrings ? openPitchOf(p, track, string) : 0;
    start.duration = seconds > 0.0f ? seconds : 1.0f;
    if (liveCount == kLiveNotes) releaseLiveAt(0);
    liveNotes[liveCount++] = LiveNote{-1, 0, note, uint8_t(track), tp.instrumentClass, tp.channel, string, note, 0};
    d->noteOn(d->self, &start);
}

void AudioEngine::countDownLiveNotes(uint32_t frames) {
    for (uint32_t i = liveCount; i-- > 0;) {
        LiveNote& n = liveNotes[i];
        if (n.port != -1 || n.countdown == 0) continue;
        if (n.countdown > frames) {
            n.countdown -= frames;
            busy = 1;
        } else {
            releaseLiveAt(i);
        }
    }
}

// The channel set-up the instruments need to play the performance: each
// track's program on its channel, sent only when it changed.
void AudioEngine::syncChannels() {
    const Performance* p = performance;
    if (!p) return;
    // Drum lanes, then the channel mix, each only when it changed.
    for (uint32_t i = 0; i < p->tracks.count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        const int32_t s = slotFor(instruments, t.instrumentClass);
        if (s < 0 || t.channel >= kInstrumentChannels) continue;
        if (t.kind == kTrackDrums && instruments[s]->setLaneMix) {
            if (laneSlot[t.channel] != s) {
                laneSlot[t.channel] = uint8_t(s);
                std::memset(laneSent[t.channel], 0xFF, sizeof laneSent[t.channel]);
            }
            for (uint32_t l = 0; l < 16; ++l) {
                const LaneMix& lane = t.lanes[l];
                const uint8_t record[5] = {lane.volume, uint8_t(lane.pan), uint8_t(lane.tune), lane.decay, lane.flags};
                if (std::memcmp(record, laneSent[t.channel][l], 5) == 0) continue;
                std::memcpy(laneSent[t.channel][l], record, 5);
                sendLane(uint32_t(s), t, l);
            }
        }
        const uint32_t key = uint32_t(t.silenced) << 16 | uint32_t(uint8_t(t.pan)) << 8 | t.volume;
        if (instruments[s]->setChannelMix && mixSent[s][t.channel] != key) {
            mixSent[s][t.channel] = key;
            sendChannelMix(uint32_t(s), t);
        }
    }
    // Which slot plays each channel: the first track on it decides; slot 0
    // takes every channel none of the others with their own channels plays.
    uint16_t seen = 0;
    uint16_t masks[kEngineInstruments] = {};
    for (uint32_t i = 0; i < p->tracks.count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        if (t.channel >= kInstrumentChannels || (seen >> t.channel & 1)) continue;
        seen = uint16_t(seen | 1u << t.channel);
        if (t.instrumentClass < kEngineInstruments) masks[t.instrumentClass] |= uint16_t(1u << t.channel);
    }
    uint16_t others = 0;
    for (uint32_t s : {1u, 4u, 6u, 7u, 8u}) {
        instrumentChannels[s] = masks[s];
        others = uint16_t(others | masks[s]);
    }
    instrumentChannels[0] = uint16_t(~others);
    uint8_t firstTrack[kEngineChannels];
    std::memset(firstTrack, 0xFF, sizeof firstTrack);
    for (uint32_t i = 0; i < p->tracks.count && i < 255; ++i) {
        const uint8_t c = p->tracks.data[i].channel;
        if (c < kEngineChannels && firstTrack[c] == 0xFF) firstTrack[c] = uint8_t(i);
    }
    syncSourceParameters(firstTrack);
    for (uint32_t i = 0; i < p->tracks.count; ++i) {
        const TrackPlay& t = p->tracks.data[i];
        const int32_t s = slotFor(instruments, t.instrumentClass);
        if (s < 0 || t.channel >= kInstrumentChannels) continue;
        if (programSent[s][t.channel] == t.program) continue;
        programSent[s][t.channel] = t.program;
        instruments[s]->programChange(instruments[s]->self, t.channel, t.program);
    }
}

void AudioEngine::forgetSentChannels(uint32_t slot) {
    if (slot >= kInstrumentPlaces) return;
    std::memset(programSent[slot], 0xFF, sizeof programSent[slot]);
    std::memset(mixSent[slot], 0xFF, sizeof mixSent[slot]);
    forgetSourceParameters(slot);
    for (uint32_t c = 0; c < kInstrumentChannels; ++c)
        if (laneSlot[c] == slot) laneSlot[c] = 0xFF;
}

}  // namespace kv
