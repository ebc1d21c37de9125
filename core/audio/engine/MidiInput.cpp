#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/instruments/device/NoString.h"
#include "core/midi/DrumChoke.h"
#include "core/midi/HiHatPedal.h"
#include "core/midi/MidiDevices.h"

// MIDI instruments played through the song's tracks: the registry's waiting
// messages are taken at the start of each block and played on the tracks of
// the input routes with the song's own instruments. Audio thread only; the
// work per message is bounded by the routes and the live notes.

namespace kv {

namespace {

constexpr double kStaleNoteOn = 0.5;
constexpr uint8_t kHiHatPiece = 2;
constexpr uint8_t kPedalController = 4;
constexpr uint8_t kSustainController = 64;

}  // namespace

void AudioEngine::pumpMidiInput() {
    if (engineTakesMidiInput(this)) {
        MidiEvent m;
        while (midiDevices()->takeLiveEvent(this, &m)) {
            if ((m.status & 0xF0) == 0x90 && m.time < blockHostTime - kStaleNoteOn) continue;
            busy = 1;
            handleMidiInput(&m);
        }
        return;
    }
    for (uint32_t i = liveCount; i-- > 0;)
        if (liveNotes[i].port != -1) releaseLiveAt(i);
}

void AudioEngine::handleMidiInput(const MidiEvent *m) {
    const Performance *p = performance;
    if (!p || inputRouteCount == 0) return;
    const uint8_t kind = m->status & 0xF0;
    const uint8_t channel = m->status & 0x0F;
    if (kind == 0x80 || kind == 0x90) {
        for (uint32_t i = liveCount; i-- > 0;) {
            const LiveNote &n = liveNotes[i];
            if (n.port == int16_t(m->device) && n.inputChannel == channel && n.key == m->data1) releaseLiveAt(i);
        }
        if (kind == 0x80) return;
    }
    if (kind == 0xB0 && m->data1 == kPedalController) {
        if (m->device < 16) {
            pedal[m->device] = m->data2;
            pedalMask = uint16_t(pedalMask | 1u << m->device);
        }
        return;
    }
    const bool drumDevice = midiInputIsDrumKit(m->device);
    uint32_t tracks[kInputRoutes];
    bool drums[kInputRoutes];
    int16_t ports[kInputRoutes];
    uint32_t collected = 0;
    bool anyNonDrums = false;
    for (uint32_t r = 0; r < inputRouteCount && r < kInputRoutes; ++r) {
        for (uint32_t t = 0; t < p->tracks.count; ++t) {
            if (p->tracks.data[t].trackId != inputRoutes[r].trackId) continue;
            if (t < p->layouts.count && t < kMaxEventTracks) {
                tracks[collected] = t;
                drums[collected] = p->layouts.data[t].kind == kTrackDrums;
                ports[collected] = inputRoutes[r].port;
                anyNonDrums = anyNonDrums || !drums[collected];
                ++collected;
            }
            break;
        }
    }
    for (uint32_t r = 0; r < collected; ++r) {
        if (ports[r] >= 0) {
            if (uint16_t(ports[r]) != m->device) continue;
        } else if (drumDevice ? !drums[r] : drums[r] && anyNonDrums) {
            continue;
        }
        playMidiInput(m, tracks[r]);
    }
}

void AudioEngine::playMidiInput(const MidiEvent *m, uint32_t t) {
    const Performance *p = performance;
    if (!p || t >= p->tracks.count || t >= p->layouts.count) return;
    const TrackPlay &tp = p->tracks.data[t];
    const StringLayout &layout = p->layouts.data[t];
    InstrumentDevice *d = tp.instrumentClass < kEngineInstruments ? instrumentFor(tp.instrumentClass) : nullptr;
    const uint8_t kind = m->status & 0xF0;
    const uint8_t channel = m->status & 0x0F;
    const uint32_t port = m->device;

    if (kind == 0x90) {
        if (!d || tp.silenced) return;
        NoteEvent start;
        std::memset(&start, 0, sizeof start);
        start.channel = tp.channel;
        start.pitch = m->data1;
        start.velocity = m->data2;
        start.track = uint8_t(t);
        start.string = kNoString;
        start.duration = 1.0f;
        uint8_t legato = 0;
        bool guitarString = false;
        if (layout.kind == kTrackDrums) {
            uint8_t piece = 0, technique = 0;
            midiDevices()->drumNote(port, m->data1, &piece, &technique);
            const uint8_t lane = layout.laneOfElement[piece];
            if (lane == kNoLane) return;
            start.string = lane;
            start.piece = piece;
            start.technique = technique;
            if (piece == kHiHatPiece && port < 16 && (pedalMask >> port & 1))
                start.technique = uint8_t(hiHatTechniqueOfPedal(pedal[port]));
        } else if (layout.kind == kTrackStrings) {
            const int32_t s = midiDevices()->stringForChannel(port, channel, layout.count);
            const bool counts = s >= 0 && s < 16 && m->data1 >= layout.openPitch[s] &&
                                m->data1 - layout.openPitch[s] <= layout.fretCount;
            if (counts) {
                guitarString = true;
                start.string = uint8_t(s);
                const bool legatoOn = midiInputLegato(port);
                for (uint32_t i = liveCount; i-- > 0;) {
                    LiveNote &n = liveNotes[i];
                    if (n.port != int16_t(port) || n.inputChannel != channel || n.track != t || n.string != s) continue;
                    if (d->setStringBend) {
                        if (legatoOn && n.pitch != m->data1) legato |= n.pitch < m->data1 ? 1 : 2;
                        liveNotes[i] = liveNotes[--liveCount];  // the instrument replaces
                                                                // the note itself
                    } else {
                        releaseLiveAt(i);
                    }
                }
                start.flags |= legato;  // kNoteHammerOn, kNotePullOff
            } else {
                uint32_t used = 0;
                for (uint32_t i = 0; i < liveCount; ++i)
                    if (liveNotes[i].track == t && liveNotes[i].string < 16) used |= 1u << liveNotes[i].string;
                const int32_t pick = StringLayout::pickString(&layout, m->data1, used, int32_t(lastFret));
                if (pick < 0) return;
                start.string = uint8_t(pick);
                const int32_t fret = int32_t(m->data1) - layout.openPitch[pick];
                if (fret > 0) lastFret = uint32_t(fret);
            }
        }
        if (layout.kind == kTrackStrings && start.string < layout.count)
            start.openPitch = layout.openPitch[start.string];
        if (liveCount == kLiveNotes) releaseLiveAt(0);
        liveNotes[liveCount++] = LiveNote{int16_t(port), channel,      m->data1, uint8_t(t), tp.instrumentClass,
                                          tp.channel,    start.string, m->data1, 0};
        d->noteOn(d->self, &start);
        notePlayed(PlayedEvent{m->time, blockHostTime, uint16_t(port), m->data1, start.string,
                               uint8_t(legato == 3 ? 1 : legato), m->data2});
        if (port < 16 && guitarString && channelBend[port][channel] != 0.0f && d->setStringBend)
            d->setStringBend(d->self, uint8_t(t), start.string, channelBend[port][channel]);
        return;
    }
    if (kind == 0xE0) {
        const int32_t s = midiDevices()->stringForChannel(port, channel, layout.count);
        const float cents = midiDevices()->bendCents(port, m->data1, m->data2);
        if (d && d->setStringBend && s >= 0) {
            if (port < 16) channelBend[port][channel] = cents;
            for (uint32_t i = 0; i < liveCount; ++i) {
                const LiveNote &n = liveNotes[i];
                if (n.port == int16_t(port) && n.inputChannel == channel && n.track == t && n.string != kNoString)
                    d->setStringBend(d->self, uint8_t(t), n.string, cents);
            }
        } else if (d && d->channelMessage) {
            int32_t value;
            if (midiDevices()->stringForChannel(port, channel, 16) < 0) {
                value = int32_t(m->data2) * 128 + m->data1 - 8192;
            } else {
                value = std::clamp(int32_t(std::lrintf(cents / 200.0f * 8192.0f)), -8192, 8191);
            }
            d->channelMessage(d->self, tp.channel, kMessagePitchWheel, 0, value);
        }
        return;
    }
    if (kind == 0xA0) {
        if (m->data2 == 0 || layout.kind != kTrackDrums || !d || tp.silenced) return;
        uint8_t piece = 0, technique = 0;
        midiDevices()->drumNote(port, m->data1, &piece, &technique);
        const uint8_t choke = chokeTechniqueOf(piece);
        const uint8_t lane = layout.laneOfElement[piece];
        if (choke == kNoChoke || lane == kNoLane) return;
        NoteEvent start;
        std::memset(&start, 0, sizeof start);
        start.channel = tp.channel;
        start.pitch = m->data1;
        start.velocity = 1;
        start.track = uint8_t(t);
        start.string = lane;
        start.piece = piece;
        start.technique = choke;
        start.duration = 0.05f;
        d->noteOn(d->self, &start);
        return;
    }
    if (kind == 0xB0 && m->data1 == kSustainController && d && d->channelMessage)
        d->channelMessage(d->self, tp.channel, kMessageController, kSustainController, m->data2);
}

}  // namespace kv
