#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

#include "core/app/Preferences.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/BeatGrid.h"

// The audio thread's entry into a song's engine: one block for a host time.
// Returns released objects, applies the commands, then decides what the
// block is (counting in, starting, held, playing, stopped) and publishes the
// status. Never allocates, locks or waits.

namespace kv {

namespace {

constexpr float kSilence = 0.00001f;

double writeF64(std::atomic<uint64_t>& cell, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    cell.store(bits, std::memory_order_release);
    return v;
}

}  // namespace

void AudioEngine::render(float* out, uint32_t frames, double hostTime) {
    const auto before = std::chrono::steady_clock::now();
    renderBlock(out, frames, hostTime);
    const auto after = std::chrono::steady_clock::now();
    if (frames == 0 || !(sampleRate > 0.0)) return;
    const double elapsed = std::chrono::duration<double>(after - before).count();
    const double load = std::max(0.0, elapsed) / (double(frames) / sampleRate);
    dspLoad += (float(load) - dspLoad) * 0.05f;
    dspLoadPeak = std::max(dspLoadPeak, float(load));
    if (load > 1.0000000596) lateBlocks.fetch_add(1, std::memory_order_relaxed);
}

void AudioEngine::renderBlock(float* out, uint32_t frames, double hostTime) {
    busy = 0;
    uint32_t pushed = 0;
    while (pushed < releaseOverflowCount && releases.push(&releaseOverflow[pushed])) ++pushed;
    if (pushed) {
        for (uint32_t i = pushed; i < releaseOverflowCount; ++i) releaseOverflow[i - pushed] = releaseOverflow[i];
        releaseOverflowCount -= pushed;
    }
    processCommands();
    const uint32_t latency = compensation ? compensation->totalLatency : 0;
    if (latency == 0) {
        renderBlockBody(out, frames, hostTime);
        return;
    }
    if (frames > blockSize) {
        // Commands are taken again before each piece.
        for (uint32_t at = 0; at < frames; at += blockSize)
            renderBlock(out + 2ull * at, std::min(blockSize, frames - at), hostTime + double(at) / sampleRate);
        return;
    }
    // The song runs ahead so that what leaves the latent chains is heard on
    // time; what bypasses them waits in the output ring instead.
    aheadOutput = out;
    std::memset(unlatentBuffer, 0, 2ull * frames * sizeof(float));
    renderBlockBody(out, frames, hostTime + double(latency) / sampleRate);
    aheadOutput = nullptr;
    delayThrough(&compensation->rings[kRingOutput], unlatentBuffer, 2 * frames);
    for (uint32_t i = 0; i < 2 * frames; ++i) out[i] += unlatentBuffer[i];
}

void AudioEngine::writeStatus(double blockTime) {
    const uint32_t s = statusSequence.load(std::memory_order_relaxed);
    // Each cell is a release store, so none of them can be seen before the odd sequence.
    statusSequence.store(s + 1, std::memory_order_relaxed);
    writeF64(statusCells[0], blockTime);
    writeF64(statusCells[1], playPosition);
    const uint32_t state = playing ? kPlaying : pendingStartTime > 0.0 ? kCountingIn : kStopped;
    statusCells[2].store(state, std::memory_order_release);
    statusCells[3].store(lastSerial, std::memory_order_release);
    statusCells[4].store(framesRendered, std::memory_order_release);
    writeF64(statusCells[5], secondsPlayed);
    writeF64(statusCells[6], followAnchor.on ? followAnchor.rate : playSpeed);
    const uint64_t stepCount = performance ? performance->stepCount & 0xFFFF : 0;
    const uint64_t bars = pendingStartTime > 0.0 ? countInBars : 0;
    statusCells[7].store(uint64_t(step & 0xFF) | uint64_t(stepPass & 0xFF) << 8 | stepCount << 16 | bars << 32,
                         std::memory_order_release);
    writeF64(statusCells[8], pendingStartTime);
    statusSequence.store(s + 2, std::memory_order_release);
}

void AudioEngine::renderBlockBody(float* out, uint32_t frames, double hostTime) {
    blockHostTime = hostTime;
    noteStartsLeft = std::max(kSoundingNotes, frames);
    takePerformance();
    if (midiChaseWanted && performance && playing) sendMidiChase(hostTime);
    midiChaseWanted = 0;
    // Rendering faster than real time, no streaming thread keeps up: the
    // samples the players asked for are read from disk now, which only an
    // offline render may do.
    if (offline) decodePendingKits();
    pumpMidiInput();
    countDownLiveNotes(frames);

    if (pendingStartTime > 0.0) {
        const Preferences* prefs = preferences();
        const double startFrame = std::floor((pendingStartTime - hostTime) * sampleRate + 0.5);
        const uint32_t start = uint32_t(std::clamp(startFrame, 0.0, double(frames)));
        if (countInBars != 0 && countInClicks == 0 && performance) {
            BeatGrid grid;
            beatGridAt(&grid, &performance->tempo, &performance->meters, pendingStartPosition, countInBars, playSpeed,
                       prefs->clickCompound != 0);
            countInClicks = grid.beats;
            countInClicksDone = 0;
            countInClicksPerBar = grid.beatsPerBar ? grid.beatsPerBar : 4;
            countInInterval = grid.beatSeconds;
            countInFirstClick = pendingStartTime - double(grid.beats) * grid.beatSeconds;
            countInSilent = !prefs->countInClick;
        }
        uint32_t rendered = 0;
        while (countInClicksDone < countInClicks) {
            const uint32_t index = countInClicksDone;
            const double f =
                std::floor((double(index) * countInInterval + countInFirstClick - hostTime) * sampleRate + 0.5);
            if (f >= double(start)) break;
            ++countInClicksDone;
            if (f < 0.0) continue;
            const uint32_t frame = uint32_t(f);
            mixChunk(out + 2 * uint64_t(rendered), frame - rendered);
            rendered = frame;
            if (!countInSilent)
                click.start(prefs->clickSound, index % countInClicksPerBar == 0 ? 0 : 1, true,
                            float(prefs->clickVolume) / 100.0f, float(sampleRate));
        }
        if (startFrame < double(frames) && performance) {
            mixChunk(out + 2 * uint64_t(rendered), start - rendered);
            const double lateness = startFrame < -0.5 ? -startFrame / sampleRate : 0.0;
            playPosition = pendingStartPosition + lateness * playSpeed;
            if (loopOn && loopStart < loopEnd && playPosition >= loopEnd && pendingStartPosition < loopEnd)
                playPosition = loopStart + std::fmod(playPosition - loopStart, loopEnd - loopStart);
            secondsPlayed = lateness * playSpeed;
            framesRendered = 0;
            nextEventIndex = Performance::firstEventAt(performance, playPosition);
            controlPhase = 0;
            playing = 1;
            ++transportInfo.generation;
            scheduleNextClick();
            startAnchor.on = 1;
            startAnchor.resetWanted = 0;
            startAnchor.hostTime = pendingStartTime;
            startAnchor.secondsPlayed = 0.0;
            startAnchor.rate = 1.0;
            pendingStartTime = 0.0;
            writeStatus(hostTime + double(start) / sampleRate);
            sendMidiChase(hostTime + double(start) / sampleRate);
            segmentFrameOffset = start;
            renderPlaying(out + 2 * uint64_t(start), frames - start);
        } else {
            writeStatus(hostTime);
            mixChunk(out + 2 * uint64_t(rendered), frames - rendered);
        }
        return;
    }

    writeStatus(hostTime);
    if (playing && performance) {
        silentFrames = 0;
        if (held) {
            uint32_t heldFrames = frames;
            double overdue = 0.0;
            if (resumePending) {
                double f = resumeTime > 0.0 ? std::floor((resumeTime - hostTime) * sampleRate + 0.5) : 0.0;
                if (f < 0.0) overdue = std::min(-f / sampleRate, 0.1);
                heldFrames = uint32_t(std::clamp(f, 0.0, double(frames)));
            }
            mixChunk(out, heldFrames);
            if (heldFrames < frames) {
                held = resumePending = 0;
                resumeTime = 0.0;
                playPosition += overdue * playSpeed;
                secondsPlayed += overdue * playSpeed;
            }
            writeStatus(hostTime + double(heldFrames) / sampleRate);
            if (heldFrames < frames) {
                scheduleNextClick();
                segmentFrameOffset = heldFrames;
                renderPlaying(out + 2 * uint64_t(heldFrames), frames - heldFrames);
            }
            return;
        }
        segmentFrameOffset = 0;
        const double saved = playSpeed;
        double corrected = playSpeed;
        if (followAnchor.on) {
            const double expected = followAnchor.songSeconds + (hostTime - followAnchor.hostTime) * followAnchor.rate;
            const double factor = std::clamp(1.0 - 3.0 * (playPosition - expected), 0.98, 1.02);
            playSpeed = corrected = factor * followAnchor.rate;
        } else if (startAnchor.on) {
            if (startAnchor.resetWanted) {
                startAnchor.hostTime = hostTime;
                startAnchor.secondsPlayed = secondsPlayed;
                startAnchor.rate = 1.0;
                startAnchor.resetWanted = 0;
            }
            const double error =
                secondsPlayed - (startAnchor.secondsPlayed + (hostTime - startAnchor.hostTime) * playSpeed);
            if (std::fabs(error) > 0.001) startAnchor.rate = error > 0.0 ? 0.999 : 1.001;
            else if (std::fabs(error) < 0.0002) startAnchor.rate = 1.0;
            playSpeed = corrected = playSpeed * startAnchor.rate;
        }
        renderPlaying(out, frames);
        // The corrected rate was for this block only; a step entered inside it keeps its own speed.
        if (playSpeed == corrected) playSpeed = saved;
        return;
    }

    transportInfo.playing = 0;
    if (busy || liveInputTrack) {
        silentFrames = 0;
        mixChunk(out, frames);
    } else if (silentFrames < uint32_t(sampleRate)) {
        mixChunk(out, frames);
        bool silent = true;
        for (uint64_t i = 0; i < 2 * uint64_t(frames) && silent; ++i) silent = std::fabs(out[i]) < kSilence;
        silentFrames = silent ? silentFrames + frames : 0;
    } else {
        std::memset(out, 0, 2 * uint64_t(frames) * sizeof(float));
        skippedFrames += frames;
    }
}

}  // namespace kv
