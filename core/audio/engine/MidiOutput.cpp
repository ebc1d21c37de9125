#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include "core/audio/engine/AudioEngine.h"
#include "core/midi/MidiDevices.h"

// Tracks routed to MIDI outputs, played by the audio thread as messages
// stamped with the host time of the frame they fall on: notes with their
// bend curves, automation lanes as controllers, and the clock with its
// transport messages. Never allocates, locks or waits; a full queue drops.

namespace kv {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kResendSeconds = 0.01;
constexpr double kTicksPerClock = 40.0;  // 960 ticks a quarter, 24 clocks a quarter
constexpr uint16_t kCentre = 8192;

void queue(const AudioEngine *e, double time, uint16_t port, uint8_t length, uint8_t status, uint8_t d1 = 0,
           uint8_t d2 = 0) {
    if (e->offline) return;
    const MidiOutEvent m{time, port, length, status, d1, d2, 0};
    midiDevices()->queueOutput(&m);
}

CurvePoint pitchPoint(const Performance *p, uint32_t i) {
    CurvePoint c{0.0f, 0.0f};
    if (i < p->midiOutPitchPoints.count) std::memcpy(&c, &p->midiOutPitchPoints.data[i], sizeof c);
    return c;
}

// The 14-bit bend of a curve d seconds into its note (24 semitones a side).
uint16_t bendAt(const Performance *p, uint32_t first, uint32_t count, double d) {
    double cents = 0.0;
    if (count > 0) {
        const CurvePoint a = pitchPoint(p, first);
        cents = a.value;
        if (d > a.seconds) {
            uint32_t i = 0;
            while (i + 1 < count && !(d < pitchPoint(p, first + i + 1).seconds)) ++i;
            const CurvePoint lo = pitchPoint(p, first + i);
            if (i + 1 >= count) {
                cents = lo.value;
            } else {
                const CurvePoint hi = pitchPoint(p, first + i + 1);
                const double span = double(hi.seconds) - double(lo.seconds);
                cents = span > 0.0 ? lo.value + (hi.value - lo.value) * (d - lo.seconds) / span : hi.value;
            }
        }
    }
    const double v = std::round(cents / 2400.0 * 8192.0);  // halves away from zero
    return uint16_t(std::clamp(v, -8192.0, 8191.0) + kCentre);
}

double lastPointTime(const Performance *p, uint32_t first, uint32_t count) {
    return count ? pitchPoint(p, first + count - 1).seconds : 0.0;
}

}  // namespace

void AudioEngine::silenceMidiOut(double hostTime, bool stopClock) {
    for (uint32_t i = 0; i < midiOutNoteCount; ++i) {
        const MidiOutSounding &n = midiOutNotes[i];
        queue(this, hostTime, n.port, 3, uint8_t(0x80 | n.channel), n.pitch, 0);
        if (n.bend != kCentre) queue(this, hostTime, n.port, 3, uint8_t(0xE0 | n.channel), 0x00, 0x40);
    }
    midiOutNoteCount = 0;
    if (stopClock && midiClockRunning) {
        queue(this, hostTime, kEveryClockOutput, 1, 0xFC);
        midiClockRunning = 0;
    }
}

void AudioEngine::sendMidiOut(double start, double end, uint32_t frameOffset) {
    const Performance *p = performance;
    if (!p) return;
    const bool routes = p->midiControlRoutes.count > 0;
    if (p->midiOutNotes.count == 0 && !routes && midiOutNoteCount == 0 && !midiClockRunning) return;
    auto hostOf = [&](double u) {
        const double frames =
            double(frameOffset) + double(segmentFrameOffset) + (std::max(u, start) - start) * sampleRate / playSpeed;
        return std::max(0.0, frames) / sampleRate + blockHostTime;
    };
    for (;;) {
        uint32_t ending = 0, bending = 0;
        double endTime = kInfinity, bendTime = kInfinity;
        for (uint32_t i = 0; i < midiOutNoteCount; ++i) {
            const MidiOutSounding &n = midiOutNotes[i];
            if (n.end < endTime) endTime = n.end, ending = i;
            if (n.pointCount && n.nextBend < bendTime) bendTime = n.nextBend, bending = i;
        }
        const double startTime =
            nextMidiOutIndex < p->midiOutNotes.count ? p->midiOutNotes.data[nextMidiOutIndex].startSeconds : kInfinity;
        const double clockTime = midiClockRunning ? nextClockTime : kInfinity;
        const double autoTime = routes ? nextAutomationSend : kInfinity;
        const double t = std::min({endTime, startTime, clockTime, bendTime, autoTime});
        if (!(t < end)) return;
        const double host = hostOf(t);
        if (endTime == t) {
            const MidiOutSounding n = midiOutNotes[ending];
            queue(this, host, n.port, 3, uint8_t(0x80 | n.channel), n.pitch, 0);
            if (n.bend != kCentre) queue(this, host, n.port, 3, uint8_t(0xE0 | n.channel), 0x00, 0x40);
            midiOutNotes[ending] = midiOutNotes[--midiOutNoteCount];
        } else if (autoTime == t) {
            sendAutomationToMidi(t, host);
            nextAutomationSend = t + kResendSeconds;
        } else if (bendTime == t) {
            MidiOutSounding &n = midiOutNotes[bending];
            const double d = t - n.start;
            const uint16_t v = bendAt(p, n.firstPoint, n.pointCount, d);
            if (v != n.bend) {
                queue(this, host, n.port, 3, uint8_t(0xE0 | n.channel), uint8_t(v & 0x7F), uint8_t(v >> 7));
                n.bend = v;
            }
            n.nextBend = d >= lastPointTime(p, n.firstPoint, n.pointCount) ? kInfinity : t + kResendSeconds;
        } else if (clockTime == t) {
            queue(this, host, kEveryClockOutput, 1, 0xF8);
            nextClockTick += kTicksPerClock;
            nextClockTime = p->tempo.secondsAt(nextClockTick);
            // A tempo so high that clocks no longer advance in time ends them rather
            // than looping.
            if (!(nextClockTime > t)) nextClockTime = kInfinity;
        } else {
            const MidiOutNote &m = p->midiOutNotes.data[nextMidiOutIndex++];
            if (midiOutNoteCount >= kMidiOutSounding || m.startSeconds < start - 1e-6) continue;
            bool alone = true;
            if (!m.perString) {
                for (uint32_t i = 0; i < midiOutNoteCount && alone; ++i)
                    alone = !(midiOutNotes[i].port == m.port && midiOutNotes[i].channel == m.channel);
                for (uint32_t i = nextMidiOutIndex; i < p->midiOutNotes.count && alone; ++i) {
                    const MidiOutNote &o = p->midiOutNotes.data[i];
                    if (!(o.startSeconds < m.endSeconds)) break;
                    alone = !(o.port == m.port && o.channel == m.channel);
                }
            }
            MidiOutSounding n{m.endSeconds, m.port, m.channel, m.pitch, 0, m.startSeconds, kInfinity, 0, 0, kCentre};
            if (alone && m.pitchPointCount) {
                n.firstPoint = m.firstPitchPoint;
                n.pointCount = m.pitchPointCount;
                n.bend = bendAt(p, n.firstPoint, n.pointCount, 0.0);
                if (n.bend != kCentre)
                    queue(this, host, m.port, 3, uint8_t(0xE0 | m.channel), uint8_t(n.bend & 0x7F),
                          uint8_t(n.bend >> 7));
                n.nextBend = m.startSeconds + kResendSeconds;
            }
            queue(this, host, m.port, 3, uint8_t(0x90 | m.channel), m.pitch, m.velocity);
            midiOutNotes[midiOutNoteCount++] = n;
        }
    }
}

void AudioEngine::sendAutomationToMidi(double seconds, double hostTime) {
    const Performance *p = performance;
    if (!p) return;
    const uint32_t count = std::min<uint32_t>(p->midiControlRoutes.count, kMidiControlMemory);
    for (uint32_t r = 0; r < count; ++r) {
        const MidiControlRoute &route = p->midiControlRoutes.data[r];
        if (route.lane >= p->automationLanes.count) continue;
        const AutomationLanePlay &lane = p->automationLanes.data[route.lane];
        if (uint64_t(lane.firstPoint) + lane.pointCount > p->automationPoints.count) continue;
        double value;
        if (!automationValueAt(p->automationPoints.data + lane.firstPoint, lane.pointCount, seconds, &value)) continue;
        const double rounded = std::round(std::clamp(value, -2147483647.0, 2147483647.0));
        const int32_t g = int32_t(rounded);
        if (g == midiControlSent[r]) continue;
        midiControlSent[r] = g;
        auto clamp = [&](int32_t lo, int32_t hi) { return std::clamp(g, lo, hi); };
        for (uint32_t c = 0; c < route.channelCount; ++c) {
            const uint8_t ch = uint8_t((route.firstChannel + c) & 0x0F);
            const uint16_t port = route.port;
            switch (lane.target) {
                case 0:
                    if (!route.wide) {
                        queue(this, hostTime, port, 3, uint8_t(0xB0 | ch), lane.number, uint8_t(clamp(0, 127)));
                    } else {
                        const int32_t v = clamp(0, 16383);
                        queue(this, hostTime, port, 3, uint8_t(0xB0 | ch), lane.number, uint8_t(v >> 7));
                        if (lane.number < 32)
                            queue(this, hostTime, port, 3, uint8_t(0xB0 | ch), uint8_t(lane.number + 32),
                                  uint8_t(v & 0x7F));
                    }
                    break;
                case 1: {
                    const int32_t v = clamp(-8192, 8191) + 8192;
                    queue(this, hostTime, port, 3, uint8_t(0xE0 | ch), uint8_t(v & 0x7F), uint8_t(v >> 7));
                    break;
                }
                case 2:
                    queue(this, hostTime, port, 2, uint8_t(0xD0 | ch), uint8_t(clamp(0, 127)));
                    break;
                case 3:
                    queue(this, hostTime, port, 2, uint8_t(0xC0 | ch), uint8_t(clamp(0, 127)));
                    break;
                case 4:
                    queue(this, hostTime, port, 3, uint8_t(0xB0 | ch), 7, uint8_t(clamp(0, 127)));
                    break;
                case 5:
                    queue(this, hostTime, port, 3, uint8_t(0xB0 | ch), 10, uint8_t(std::clamp(g + 64, 0, 127)));
                    break;
                default:
                    break;
            }
        }
    }
}

void AudioEngine::sendMidiChase(double hostTime) {
    const Performance *p = performance;
    if (!p) return;
    nextMidiOutIndex = Performance::firstMidiOutAt(p, playPosition);
    for (uint64_t setup : p->midiOutSetups) {
        const uint16_t port = uint16_t(setup & 0xFFFF);
        const uint8_t ch = uint8_t(setup >> 16 & 0x0F);
        const uint8_t program = uint8_t(setup >> 24);
        const uint8_t cc = uint8_t(0xB0 | ch);
        if (program != 255) queue(this, hostTime, port, 2, uint8_t(0xC0 | ch), program & 0x7F);
        queue(this, hostTime, port, 3, cc, 7, uint8_t(setup >> 32 & 0x7F));
        queue(this, hostTime, port, 3, cc, 10, uint8_t(setup >> 40 & 0x7F));
        // Pitch-bend range of 24 semitones through registered parameter 0, then
        // deselected.
        queue(this, hostTime, port, 3, cc, 101, 0);
        queue(this, hostTime, port, 3, cc, 100, 0);
        queue(this, hostTime, port, 3, cc, 6, 24);
        queue(this, hostTime, port, 3, cc, 38, 0);
        queue(this, hostTime, port, 3, cc, 101, 127);
        queue(this, hostTime, port, 3, cc, 100, 127);
        queue(this, hostTime, port, 3, uint8_t(0xE0 | ch), 0x00, 0x40);
    }
    for (int32_t &v : midiControlSent) v = std::numeric_limits<int32_t>::min();
    sendAutomationToMidi(playPosition, hostTime);
    nextAutomationSend = playPosition + kResendSeconds;

    MidiDevices *devices = midiDevices();
    const bool active = std::atomic_ref<AudioEngine *>(devices->targetEngine).load(std::memory_order_acquire) == this;
    if (!active || offline) {
        midiClockRunning = 0;
        return;
    }
    midiClockRunning = devices->clockWanted();
    if (!midiClockRunning) return;
    const double tick = p->tempo.tickAt(playPosition);
    if (tick < 0.5) {
        queue(this, hostTime, kEveryClockOutput, 1, 0xFA);
        nextClockTick = 0.0;
    } else {
        const double sixteenths = std::min(std::trunc(tick / 240.0), 16383.0);
        const uint32_t s = uint32_t(sixteenths);
        queue(this, hostTime, kEveryClockOutput, 3, 0xF2, uint8_t(s & 0x7F), uint8_t(s >> 7));
        queue(this, hostTime, kEveryClockOutput, 1, 0xFB);
        const double steps = std::max(0.0, std::ceil((tick - 1e-6 - sixteenths * 240.0) / kTicksPerClock));
        nextClockTick = sixteenths * 240.0 + steps * kTicksPerClock;
    }
    nextClockTime = p->tempo.secondsAt(nextClockTick);
}

}  // namespace kv
