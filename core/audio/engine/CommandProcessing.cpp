#include <atomic>
#include <climits>
#include <cmath>
#include <limits>

#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/DeviceGraph.h"
#include "core/audio/input/LiveInput.h"
#include "core/audio/instruments/device/InstrumentDevice.h"
#include "core/audio/plugins/host/PluginOps.h"

// What the audio thread does with the commands and the performances of the
// UI thread: applied in posting order at the start of every block. Audio
// thread only; never allocates, locks or waits.

namespace kv {

void AudioEngine::processCommands() {
    EngineCommand c;
    while (commands.pop(&c)) {
        busy = 1;
        applyCommand(c);
        lastSerial = c.serial;
    }
}

void AudioEngine::pushRelease(uint32_t kind, void* object) {
    const ReleaseItem item{kind, object};
    if (releases.push(&item)) return;
    if (releaseOverflowCount < kReleaseOverflow) releaseOverflow[releaseOverflowCount++] = item;
    // Both full: the object is dropped (eight blocks of a UI thread that never updates).
}

void AudioEngine::applyStepState() {
    const Performance* p = performance;
    if (p && p->stepCount > 0) {
        if (step > p->stepCount - 1) step = p->stepCount - 1;
        const PlaylistStepPlay& s = p->steps[step];
        loopStart = s.startSeconds;
        loopEnd = s.endSeconds;
        loopOn = !followAnchor.on;
        // A step speed from a broken song that is not a positive number plays at the user's speed.
        playSpeed = userSpeed * (s.speed > 0.0 && s.speed < 1e6 ? s.speed : 1.0);
        stepMetronome = (s.flags & 0x2) ? 1 : (s.flags & 0x4) ? 0 : -1;
    } else if (p) {
        loopStart = p->loopStartSeconds;
        loopEnd = p->loopEndSeconds;
        loopOn = p->loopOn && !followAnchor.on;
        playSpeed = userSpeed;
        stepMetronome = -1;
    } else {
        loopStart = loopEnd = 0.0;
        loopOn = 0;
        playSpeed = userSpeed;
        stepMetronome = -1;
    }
}

// Playing from a place or stopping ends a hold and a follow of outside time.
void AudioEngine::dropHoldAndFollow() {
    resumePending = 0;
    held = 0;
    resumeTime = 0.0;
    if (followAnchor.on) {
        followAnchor.on = 0;
        applyStepState();
    }
}

void AudioEngine::playFrom(const EngineCommand& command) {
    EngineCommand c = command;
    if (!std::isfinite(c.a)) c.a = 0.0;  // no position to go to: the start
    const bool isPlay = c.kind == kCommandPlay;
    dropHoldAndFollow();
    releaseSounding();
    restartClips();
    playPosition = c.a;
    secondsPlayed = 0.0;
    framesRendered = 0;
    controlPhase = 0;
    controlPosition = c.a;

    const Performance* p = performance;
    if (p && p->stepCount > 0) {
        for (uint32_t k = 0; k < p->stepCount; ++k) {
            const uint32_t s = (step + k) % p->stepCount;
            if (p->steps[s].startSeconds - 1e-9 <= playPosition && playPosition < p->steps[s].endSeconds) {
                if (s != step) {
                    step = s;
                    stepPass = 0;
                }
                break;
            }
        }
        if (isPlay) stepPass = 0;
        applyStepState();
        if (startAnchor.on) startAnchor.resetWanted = 1;
    }
    startAnchor.on = 0;
    const bool wasPlaying = playing;
    if (playing) silenceMidiOut(blockHostTime, true);

    if (isPlay && c.c > 0.0) {
        playing = 0;
        pendingStartTime = c.c;
        pendingStartPosition = c.a;
        countInBars = c.i0 > 0 ? uint32_t(c.i0) : 0;
        countInClicks = countInClicksDone = 0;
    } else if (!isPlay && pendingStartTime > 0.0) {
        pendingStartPosition = c.a;
    } else {
        if (isPlay) playing = 1;
        pendingStartTime = 0.0;
        if (wasPlaying || isPlay) midiChaseWanted = 1;
    }
    nextEventIndex = p ? Performance::firstEventAt(p, playPosition) : 0;
    for (int32_t& v : automationSent) v = INT_MIN;  // every lane applies again at the new place
    ++transportInfo.generation;
    scheduleNextClick();
}

void AudioEngine::stopPlayback() {
    dropHoldAndFollow();
    if (playing || midiClockRunning) silenceMidiOut(blockHostTime, true);
    midiChaseWanted = 0;
    releaseSounding();
    restartClips();
    playing = 0;
    pendingStartTime = 0.0;
    startAnchor.on = 0;
    countInBars = countInClicks = countInClicksDone = 0;
    if (layerFadeFrames) {
        layerFadeElapsed = layerFadeFrames;  // a stop completes a running fade
        stepLayerFade();
    }
    resetControllers(true);
}

void AudioEngine::applyCommand(const EngineCommand& c) {
    switch (c.kind) {
        case kCommandPlay:
        case kCommandLocate:
            playFrom(c);
            break;
        case kCommandStop:
            stopPlayback();
            break;
        case kCommandInstrument: {
            const int32_t slot = int32_t(c.a);
            if (slot < 0 || slot >= int32_t(kInstrumentPlaces) || slot == kPlaceClips) {
                // Never posted so by our posters; handed back rather than lost.
                if (c.object) pushRelease(kReleaseInstrument, c.object);
                break;
            }
            releaseSounding();
            if (InstrumentDevice* old = instruments[slot]) {
                old->releaseAll(old->self);
                pushRelease(kReleaseInstrument, old);
            }
            instruments[slot] = static_cast<InstrumentDevice*>(c.object);
            forgetSentChannels(uint32_t(slot));
            syncChannels();
            outputsGiven = 0xFFFF;  // the new instrument is told its send buffers
            routeDrumParts();
            break;
        }
        case kCommandMetronome:
            metronomeSwitch = c.a > 0.5;
            scheduleNextClick();
            break;
        case kCommandSpeed:
            userSpeed = c.a;
            applyStepState();
            if (startAnchor.on) startAnchor.resetWanted = 1;
            break;
        case kCommandPlaylistStep: {
            step = c.i0 > 0 ? uint32_t(c.i0) : 0;
            stepPass = 0;
            applyStepState();
            if (startAnchor.on) startAnchor.resetWanted = 1;
            if (performance && playing && performance->stepCount > 0) {
                silenceMidiOut(blockHostTime, false);
                releaseSounding();
                restartClips();
                playPosition = loopStart;
                controlPhase = 0;
                midiChaseWanted = 1;
                nextEventIndex = Performance::firstEventAt(performance, playPosition);
                ++transportInfo.generation;
                scheduleNextClick();
            }
            break;
        }
        case kCommandStageRoute:
            if (c.i0 >= 0 && c.i0 < int32_t(kInputRoutes))
                stagedRoutes[c.i0] = InputRoute{c.i1, int16_t(c.a)};
            break;
        case kCommandRoutes: {
            const uint32_t n = c.i0 < 0 ? 0 : c.i0 > int32_t(kInputRoutes) ? kInputRoutes : uint32_t(c.i0);
            bool same = n == inputRouteCount;
            for (uint32_t i = 0; same && i < n; ++i)
                same = stagedRoutes[i].trackId == inputRoutes[i].trackId && stagedRoutes[i].port == inputRoutes[i].port;
            if (!same) {
                while (liveCount) releaseLiveAt(liveCount - 1);
            }
            if (c.i0 != 0) {
                for (uint32_t i = 0; i < n; ++i) inputRoutes[i] = stagedRoutes[i];
            }
            inputRouteCount = n;
            break;
        }
        case kCommandRunOn:
            runOn = c.a > 0.5;
            break;
        case kCommandLiveInputTrack:
            // The track hears the input from now on, not the history before it.
            if (uint16_t(c.i0) != 0 && liveInputTrack == 0)
                liveInputReadFrame = liveInput()->framesWritten.load(std::memory_order_acquire);
            liveInputTrack = uint16_t(c.i0);
            break;
        case kCommandHold:
            letRing = c.i0 != 0;
            if (held && (c.c > 0.0 || std::isinf(c.a) || c.a > playPosition + 1e-9)) {
                resumePending = 1;
                resumeTime = c.c;
            }
            holdTime = std::isnan(c.a) ? std::numeric_limits<double>::infinity() : c.a;
            break;
        case kCommandSilenced: {
            const uint64_t newly = c.mask & ~silencedTracks;
            silencedTracks = c.mask;
            if (newly) {
                for (uint32_t i = soundingCount; i-- > 0;) {
                    const uint8_t t = soundingNotes[i].track;
                    if (t < 64 && (newly >> t & 1)) releaseSoundingAt(i);
                }
            }
            break;
        }
        case kCommandNoteNow:
            noteNow(c);
            busy = 1;
            break;
        case kCommandFollow: {
            const bool on = c.d > 0.0;
            if (on && !followAnchor.on) startAnchor.on = 0;
            followAnchor.on = on;
            followAnchor.hostTime = c.c;
            followAnchor.songSeconds = c.a;
            followAnchor.rate = on ? c.d : 1.0;
            applyStepState();
            break;
        }
        case kCommandLayer:
            layerId = c.i0;
            if (performance) changeLayer(c.a, true);
            else layerPending = 1;  // applied without a fade by the first performance
            break;
        case kCommandGraph:
            installGraph(c.i0 < 0 ? kEngineGraphSlots : uint32_t(c.i0), static_cast<DeviceGraph*>(c.object));
            break;
        case kCommandDeviceParameter: {
            // The slot in the low byte (slot 0 for an impossible one), the node's run position above.
            const uint32_t packed = uint32_t(c.i0);
            const uint32_t slot = (packed & 0xFF) < kEngineGraphSlots ? packed & 0xFF : 0;
            if (c.i1 >= 0 && c.i1 < int32_t(kPatchParamSlots))
                setNodeParameter(graphs[slot], packed >> 8, uint32_t(c.i1), float(c.a));
            break;
        }
        case kCommandCompensation:
            installCompensation(static_cast<DelayCompensation*>(c.object));
            break;
        case kCommandPluginParameter:
            // Not owned: the instance lives in a graph this thread runs, and
            // no graph replacing it can have been applied before this command.
            // Plugin parameter ids are 32-bit patterns; the command carries them as i32.
            if (auto* ops = static_cast<PluginOps*>(c.object); ops && ops->setParameter)
                ops->setParameter(ops->user, uint32_t(c.i1), c.a);
            break;
        default:
            break;
    }
}

void AudioEngine::takePerformance() {
    Performance* fresh = mailbox.exchange(nullptr, std::memory_order_acq_rel);
    if (!fresh) return;
    busy = 1;
    Performance* old = performance;
    performance = fresh;
    nextMidiOutIndex = Performance::firstMidiOutAt(fresh, playPosition);
    const double speedBefore = playSpeed;
    applyStepState();
    if (startAnchor.on && playSpeed != speedBefore) startAnchor.resetWanted = 1;
    resetControllers(!playing);
    syncChannels();
    routeDrumParts();
    changeLayer(-1.0, false);

    // Carry the sounding notes over by their event identity.
    for (uint32_t i = soundingCount; i-- > 0;) {
        SoundingNote& n = soundingNotes[i];
        const int32_t found = Performance::findEvent(fresh, n.note, n.source, n.pass, n.part, n.copy);
        const PerfEvent* e = found >= 0 ? &fresh->events.data[found] : nullptr;
        if (!e || e->startSeconds > playPosition + 1e-9 || playPosition >= e->endSeconds) {
            releaseSoundingAt(i);
            continue;
        }
        if (e->pitch != n.pitch || e->channel != n.channel || e->instrumentClass != n.slot) {
            if (InstrumentDevice* d = instrumentFor(n.slot)) d->noteOff(d->self, n.channel, n.pitch, n.track, n.string);
            n.pitch = e->pitch;
            n.channel = e->channel;
            n.slot = e->instrumentClass;
            n.endSeconds = e->endSeconds;
            n.track = e->track;
            n.string = e->string;
            if (InstrumentDevice* d = instrumentFor(n.slot)) {
                NoteEvent start;
                makeNoteStart(&start, *e);
                d->noteOn(d->self, &start);
            }
            continue;
        }
        n.endSeconds = e->endSeconds;
        n.track = e->track;
        n.string = e->string;
    }
    nextEventIndex = Performance::firstEventAt(fresh, playPosition);
    scheduleNextClick();
    if (old) pushRelease(kReleasePerformance, old);
}

}  // namespace kv
