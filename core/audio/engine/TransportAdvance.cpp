#include <algorithm>
#include <cmath>
#include <limits>

#include "core/app/Preferences.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatGrid.h"

// Moves the song position through one block while playing: segments that end
// at the loop end, the hold point or the block's end; every release, click and
// event on its exact frame; the frames between rendered in pieces that end on
// the 64-frame control period. Audio thread; never allocates, locks or waits.

namespace kv {

namespace {

constexpr uint32_t kControlPeriod = 64;
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// Frames from the anchor to the first frame at or after song time t.
double framesTo(double t, double anchor, double secondsPerFrame) {
    return std::ceil((t - anchor) / secondsPerFrame - 1e-9);
}

}  // namespace

void AudioEngine::endTransport() {
    silenceMidiOut(blockHostTime, true);
    releaseSounding();
    playing = 0;
    transportInfo.playing = 0;
}

void AudioEngine::holdNow() {
    held = 1;
    restartClips();
    if (!letRing) {
        releaseSounding();
        silenceMidiOut(blockHostTime, false);
    }
}

void AudioEngine::renderPlaying(float* out, uint32_t frames) {
    uint32_t done = 0;
    while (done < frames || frames == 0) {
        if (playPosition != lastSegmentEnd || playSpeed / sampleRate != secondsPerFrame) {
            anchorPosition = lastSegmentEnd = playPosition;
            anchorFrames = 0;
            secondsPerFrame = playSpeed / sampleRate;
        }
        // A loop shorter than one frame could never advance: it does not loop.
        const bool looping = loopOn && playPosition < loopEnd && loopEnd - loopStart >= secondsPerFrame;
        const uint32_t left = frames - done;
        uint32_t segment = left;
        bool reachesLoopEnd = false;
        bool reachesHold = false;
        bool holdIgnored = false;
        if (looping) {
            const double toLoopEnd =
                std::max(0.0, framesTo(loopEnd, anchorPosition, secondsPerFrame) - double(anchorFrames));
            reachesLoopEnd = double(left) >= toLoopEnd;
            if (reachesLoopEnd) segment = uint32_t(toLoopEnd);
            holdIgnored = holdTime < playPosition - 1e-9 && holdTime >= loopStart - 1e-9;
        } else if (playPosition >= performance->songEndSeconds && !runOn) {
            endTransport();
            mixChunk(out + 2 * uint64_t(done), left);
            return;
        }
        if (holdTime != kInfinity && !holdIgnored) {
            if (holdTime <= playPosition + 1e-9) {
                holdNow();
                mixChunk(out + 2 * uint64_t(done), left);
                return;
            }
            const double toHold =
                std::max(0.0, framesTo(holdTime, anchorPosition, secondsPerFrame) - double(anchorFrames));
            if (toHold <= double(segment) && !(reachesLoopEnd && toHold == double(segment))) {
                segment = uint32_t(toHold);
                reachesHold = true;
                reachesLoopEnd = false;
            }
        }
        const double segmentStart = playPosition;
        const double segmentEnd =
            reachesHold ? holdTime : anchorPosition + double(anchorFrames + segment) * secondsPerFrame;
        sendMidiOut(segmentStart, looping ? std::min(segmentEnd, loopEnd) : segmentEnd, done);

        uint32_t rendered = 0;
        for (;;) {
            uint32_t release = 0;
            double releaseTime = kInfinity;
            for (uint32_t i = 0; i < soundingCount; ++i) {
                if (soundingNotes[i].endSeconds < releaseTime) {
                    releaseTime = soundingNotes[i].endSeconds;
                    release = i;
                }
            }
            const double eventTime = nextEventIndex < performance->events.count
                                         ? performance->events.data[nextEventIndex].startSeconds
                                         : kInfinity;
            const double clickTime = metronomeActive() ? nextClickTime : kInfinity;
            const double t = std::min(releaseTime, std::min(eventTime, clickTime));
            if (!(t < segmentEnd)) break;
            double f = framesTo(t, anchorPosition, secondsPerFrame) - double(anchorFrames);
            f = std::clamp(f, double(rendered), double(segment));
            const uint32_t frame = uint32_t(f);
            if (frame > rendered) {
                renderControlPeriods(out + 2 * uint64_t(done + rendered), frame - rendered, anchorFrames + rendered);
                rendered = frame;
            }
            if (releaseTime <= clickTime && releaseTime <= eventTime) {
                releaseSoundingAt(release);
            } else if (clickTime <= eventTime) {
                startClick(nextClickLevel);
                const ClickSettings s = clickSettingsFromPreferences();
                const double previous = nextClickTick;
                const double next = snapToBeat(&performance->meters, previous + 0.5, &s, &nextClickLevel);
                nextClickTick = next;
                // A meter table that yields no later click ends the clicks rather than repeating one.
                nextClickTime = next > previous ? performance->tempo.secondsAt(next) : kInfinity;
                if (nextClickTime < clickTime + secondsPerFrame) {
                    // Absurd tempos: at most one click a frame, so a block stays bounded.
                    const double later = performance->tempo.tickAt(clickTime + secondsPerFrame);
                    nextClickTick = snapToBeat(&performance->meters, later, &s, &nextClickLevel);
                    nextClickTime = performance->tempo.secondsAt(nextClickTick);
                    if (!(nextClickTime > clickTime)) nextClickTime = kInfinity;
                }
            } else {
                startEvent(nextEventIndex++);
            }
        }
        if (segment > rendered)
            renderControlPeriods(out + 2 * uint64_t(done + rendered), segment - rendered, anchorFrames + rendered);

        playPosition = lastSegmentEnd = segmentEnd;
        anchorFrames += segment;
        done += segment;
        framesRendered += segment;
        if (reachesHold) {
            secondsPlayed += segmentEnd - segmentStart;
            holdNow();
            mixChunk(out + 2 * uint64_t(done), frames - done);
            return;
        }
        secondsPlayed += double(segment) * playSpeed / sampleRate;
        if (reachesLoopEnd) {
            bool stopped = false;
            const double hostAfter = double(done + segmentFrameOffset) / sampleRate + blockHostTime;
            handleLoopEnd(segmentEnd, loopEnd, hostAfter, &stopped);
            if (stopped) {
                mixChunk(out + 2 * uint64_t(done), frames - done);
                return;
            }
        }
        if (frames == 0) return;
    }
}

void AudioEngine::handleLoopEnd(double segmentEnd, double oldLoopEnd, double hostNow, bool* stopped) {
    const Performance* p = performance;
    bool playlistEnded = false;
    bool newStep = false;
    if (p->stepCount > 0) {
        ++stepPass;
        const uint32_t limit = p->steps[step].repeats;
        if (limit - 1 < stepPass) {
            stepPass = 0;
            newStep = true;
            if (step + 1 < p->stepCount) {
                ++step;
            } else if (p->playlistRepeats) {
                step = 0;
            } else {
                playlistEnded = true;
            }
        }
        if (newStep && !playlistEnded) {
            const double before = playSpeed;
            applyStepState();
            if (startAnchor.on && playSpeed != before) startAnchor.resetWanted = 1;
        }
    }
    for (uint32_t i = soundingCount; i-- > 0;)
        if (soundingNotes[i].endSeconds > oldLoopEnd - 1e-9) releaseSoundingAt(i);

    if (playlistEnded) {
        endTransport();
        playPosition = loopEnd;
        *stopped = true;
        return;
    }
    const uint32_t flags = p->stepCount > 0 ? p->steps[step].flags : 0;
    if (p->stepCount > 0 && ((newStep && (flags & 0x1)) || (!newStep && (flags & 0x8)))) {
        BeatGrid grid;
        beatGridAt(&grid, &p->tempo, &p->meters, loopStart, 1, playSpeed, preferences()->clickCompound != 0);
        silenceMidiOut(hostNow, true);
        releaseSounding();
        restartClips();
        playPosition = pendingStartPosition = loopStart;
        pendingStartTime = hostNow + double(grid.beats) * grid.beatSeconds;
        countInBars = 1;
        countInClicks = countInClicksDone = 0;
        playing = 0;
        startAnchor.on = 0;
        *stopped = true;
        return;
    }
    const double wrapped = loopStart + std::max(0.0, segmentEnd - oldLoopEnd);
    controlPhase = 0;
    nextEventIndex = Performance::firstEventAt(p, loopStart);
    playPosition = loopStart;
    silenceMidiOut(hostNow, true);  // the clock stops with a Stop; the chase starts it again
    sendMidiChase(hostNow);
    clipLoopFade(wrapped, segmentEnd);
    ++transportInfo.generation;
    scheduleNextClick();
    playPosition = wrapped;
}

void AudioEngine::renderControlPeriods(float* out, uint32_t frames, uint64_t firstFrame) {
    uint32_t done = 0;
    while (done < frames) {
        const uint32_t piece = std::min(frames - done, kControlPeriod - controlPhase);
        if (controlPhase == 0) {
            const double t = anchorPosition + double(firstFrame + done) * secondsPerFrame;
            controlPosition = t;
            if (const Performance* p = performance) {
                const double tick = p->tempo.tickAt(t);
                transportInfo.positionBeats = tick / 960.0;
                transportInfo.tempo = p->tempo.bpmAt(tick) * playSpeed;
                transportInfo.playing = 1;
            }
            applyAutomation(t);
        }
        if (performance) transportInfo.playing = 1;
        const double pieceStart = anchorPosition + double(firstFrame + done) * secondsPerFrame;
        setClipTime(pieceStart, true);
        mixChunk(out + 2 * uint64_t(done), piece);
        renderRecordings(out + 2 * uint64_t(done), piece, pieceStart, pieceStart + double(piece) * secondsPerFrame,
                         loopOn && loopEnd > loopStart);
        setClipTime(0.0, false);
        controlPhase = (controlPhase + piece) % kControlPeriod;
        if (layerFadeFrames) {
            layerFadeElapsed += piece;
            stepLayerFade();
        }
        done += piece;
    }
}

}  // namespace kv
