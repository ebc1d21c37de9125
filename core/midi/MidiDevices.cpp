#include "core/midi/MidiDevices.h"

#include <atomic>
#include <cstring>

#include "core/base/Allocator.h"
#include "core/base/Hash.h"
#include "core/midi/KitMaps.h"

namespace kv {

namespace {

constexpr uint32_t kTextLimit = kMidiTextBytes - 1;
constexpr uint8_t kDefaultBendRange = 24;
constexpr uint8_t kNotMapped = 255;
constexpr float kOtherBendSemitones = 2.0f;

// Cleared, then the text cut to the limit without splitting a UTF-8 sequence.
void copyText(char* field, const char* text, uint32_t limit) {
    std::memset(field, 0, limit + 1);
    if (!text) return;
    uint32_t n = uint32_t(strnlen(text, limit + 1));
    if (n > limit) {
        n = limit;
        // End before the last byte at or below the limit that is not a continuation byte.
        while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
    }
    std::memcpy(field, text, n);
}

bool sameKey(const char* slot, const char* key) { return slot[0] && std::strncmp(slot, key, kTextLimit) == 0; }

void defaultProfile(MidiInputDevice* d) {
    std::memset(d, 0, sizeof *d);
    d->on = 1;
    d->armed = 1;
    d->firstStringHighest = 1;
    d->bendRange = kDefaultBendRange;
    std::memset(d->kitPiece, kNotMapped, sizeof d->kitPiece);
}

constexpr uint32_t kBatch = 64;

// One producer (the platform's MIDI thread) and one consumer per queue.
bool pushEvent(MidiEventQueue* q, const MidiEvent& e) {
    const uint32_t w = q->write;
    const uint32_t r = std::atomic_ref<uint32_t>(q->read).load(std::memory_order_acquire);
    if (w - r >= kMidiQueue) return false;  // full: dropped for this queue alone
    q->events[w % kMidiQueue] = e;
    std::atomic_ref<uint32_t>(q->write).store(w + 1, std::memory_order_release);
    return true;
}

bool popEvent(MidiEventQueue* q, MidiEvent* out) {
    const uint32_t r = q->read;
    const uint32_t w = std::atomic_ref<uint32_t>(q->write).load(std::memory_order_acquire);
    if (r == w) return false;
    *out = q->events[r % kMidiQueue];
    std::atomic_ref<uint32_t>(q->read).store(r + 1, std::memory_order_release);
    return true;
}

bool inMask(const uint64_t* mask, uint8_t n) { return (mask[n >> 6] >> (n & 63)) & 1u; }

}  // namespace

uint32_t parseMidiBytes(MidiParser* p, const uint8_t* bytes, uint32_t length, double time, uint16_t device,
                        MidiEvent* out, uint32_t capacity) {
    uint32_t count = 0;
    auto emit = [&](uint8_t status, uint8_t d1, uint8_t d2) {
        if (count >= capacity) return;
        if ((status & 0xF0) == 0x90 && d2 == 0) {
            status = uint8_t(0x80 | (status & 0x0F));
            d2 = 64;
        }
        out[count++] = {time, device, status, d1, d2, {0, 0, 0}};
    };
    for (uint32_t i = 0; i < length; ++i) {
        const uint8_t b = bytes[i];
        if (b >= 0xF8) {  // real time: anywhere, changes nothing else
            ++p->realTimeCount;
            if (b == 0xF8 || b == 0xFA || b == 0xFB || b == 0xFC) emit(b, 0, 0);
            continue;
        }
        if (b >= 0x80) {
            p->inSysex = 0;
            if (b == 0xF7) continue;
            if (b == 0xF0) {
                p->inSysex = 1;
                p->status = 0;
            } else if (b == 0xF2) {
                p->status = 0;
                p->count = 0;
                p->inSongPosition = 1;
            } else if (b == 0xF1 || b == 0xF3) {
                p->status = 0;
                p->inSongPosition = 0;
                p->skip = 1;
            } else if (b >= 0xF4) {
                p->status = 0;
                p->inSongPosition = 0;
                p->skip = 0;
            } else {
                p->status = b;
                p->count = 0;
                p->skip = 0;
                p->inSongPosition = 0;
            }
            continue;
        }
        if (p->inSysex) continue;
        if (p->inSongPosition) {
            p->data[p->count++] = b;
            if (p->count == 2) {
                emit(0xF2, p->data[0], p->data[1]);
                p->inSongPosition = 0;
                p->count = 0;
            }
            continue;
        }
        if (p->skip > 0) {
            --p->skip;
            continue;
        }
        if (p->status == 0) continue;
        p->data[p->count++] = b;
        const uint8_t need = p->status >= 0xC0 && p->status <= 0xDF ? 1 : 2;
        if (p->count >= need) {
            p->count = 0;
            emit(p->status, p->data[0], need == 2 ? p->data[1] : 0);
        }
    }
    return count;
}

void resetMidiDevices(MidiDevices* devices) {
    std::memset(static_cast<void*>(devices), 0, sizeof *devices);
    for (MidiInputDevice& d : devices->inputs) defaultProfile(&d);
    devices->revision = 1;
}

MidiDevices* midiDevices() {
    // Constructed once under the runtime's thread-safe static set-up; a few hundred KB, so on the heap.
    static MidiDevices* registry = [] {
        auto* r = static_cast<MidiDevices*>(defaultAlloc(nullptr, sizeof(MidiDevices), alignof(MidiDevices)));
        resetMidiDevices(r);
        return r;
    }();
    return registry;
}

int32_t MidiDevices::connectInput(const char* key, const char* name) {
    if (!key || !key[0]) return -1;
    int32_t index = -1;
    for (uint32_t i = 0; i < inputCount; ++i)
        if (sameKey(inputs[i].key, key)) index = int32_t(i);
    if (index < 0) {
        if (inputCount < kMidiInputs) {
            index = int32_t(inputCount++);
        } else {
            for (uint32_t i = 0; i < kMidiInputs && index < 0; ++i)
                if (!inputs[i].key[0] && !inputs[i].present) index = int32_t(i);
            for (int32_t i = int32_t(kMidiInputs) - 1; i >= 0 && index < 0; --i) {
                if (inputs[i].present) continue;
                defaultProfile(&inputs[i]);  // its old profile is lost
                ++revision;
                index = i;
            }
            if (index < 0) return -1;
        }
        MidiInputDevice& d = inputs[index];
        copyText(d.key, key, kTextLimit);
        d.on = 1;
        d.armed = 1;
    }
    MidiInputDevice& d = inputs[index];
    if (name && name[0]) copyText(d.name, name, kTextLimit);
    std::memset(&d.parser, 0, sizeof d.parser);
    d.present = 1;
    ++revision;
    return index;
}

void MidiDevices::disconnectInput(uint32_t index) {
    if (index >= inputCount) return;
    inputs[index].present = 0;
    ++revision;
}

void MidiDevices::setKind(uint32_t index, uint32_t kind) {
    if (index >= inputCount || kind > kMidiController) return;
    inputs[index].kind = uint8_t(kind);
    ++revision;
}

void MidiDevices::setKitMap(uint32_t index, uint32_t map) {
    if (index >= inputCount || map >= kKitMaps) return;
    inputs[index].kitMap = uint8_t(map);
    ++revision;
}

void MidiDevices::setGuitar(uint32_t index, uint32_t firstChannel, bool highestFirst, uint32_t bendRange) {
    if (index >= inputCount) return;
    MidiInputDevice& d = inputs[index];
    d.firstChannel = uint8_t(firstChannel >= 16 ? 0 : firstChannel);
    d.firstStringHighest = highestFirst ? 1 : 0;
    d.bendRange = uint8_t(bendRange >= 1 && bendRange <= 96 ? bendRange : kDefaultBendRange);
    ++revision;
}

void MidiDevices::setLegato(uint32_t index, bool on) {
    if (index >= inputCount) return;
    inputs[index].legato = on ? 1 : 0;
    ++revision;
}

int32_t MidiDevices::connectOutput(const char* key, const char* name) {
    if (!key || !key[0]) return -1;
    int32_t index = -1;
    for (uint32_t i = 0; i < outputCount && index < 0; ++i)
        if (sameKey(outputs[i].key, key)) index = int32_t(i);
    if (index < 0) {
        if (outputCount >= kMidiOutputs) return -1;
        index = int32_t(outputCount++);
        copyText(outputs[index].key, key, kTextLimit);
    }
    if (name && name[0]) copyText(outputs[index].name, name, kTextLimit);
    outputs[index].present = 1;
    ++revision;
    return index;
}

void MidiDevices::disconnectOutput(uint32_t index) {
    if (index >= outputCount) return;
    outputs[index].present = 0;
    ++revision;
}

void MidiDevices::setOutputClock(uint32_t index, bool on) {
    if (index >= outputCount) return;
    outputs[index].clock = on ? 1 : 0;
    ++revision;
}

int32_t MidiDevices::outputByHash(uint32_t hash) const {
    for (uint32_t i = 0; i < outputCount; ++i)
        if (outputs[i].present && fnv1a32(outputs[i].key) == hash) return int32_t(i);
    return -1;
}

bool MidiDevices::clockWanted() const {
    for (uint32_t i = 0; i < outputCount; ++i)
        if (outputs[i].present && outputs[i].clock) return true;
    return false;
}

// One producer (the audio thread of the engine that plays) and one consumer
// (the platform's MIDI output thread): the record is written before the new
// write index is published.
bool MidiDevices::queueOutput(const MidiOutEvent* event) {
    const uint32_t w = sendWrite;
    const uint32_t r = std::atomic_ref<uint32_t>(sendRead).load(std::memory_order_acquire);
    if (w - r >= kMidiSendQueue) return false;
    sendQueue[w % kMidiSendQueue] = *event;
    std::atomic_ref<uint32_t>(sendWrite).store(w + 1, std::memory_order_release);
    return true;
}

void MidiDevices::input(uint32_t index, double time, const uint8_t* bytes, uint32_t length) {
    if (!bytes || length == 0 || index >= inputCount) return;
    MidiInputDevice& d = inputs[index];
    MidiEvent events[kBatch];
    for (uint32_t at = 0; at < length; at += kBatch) {
        const uint32_t n = length - at < kBatch ? length - at : kBatch;
        const uint32_t count = parseMidiBytes(&d.parser, bytes + at, n, time, uint16_t(index), events, kBatch);
        if (count == 0 || !d.on) continue;  // a device that is off still advances its parser
        d.lastEventTime = time;
        const bool live = std::atomic_ref<AudioEngine*>(targetEngine).load(std::memory_order_acquire) != nullptr &&
                          d.kind != kMidiController;
        for (uint32_t i = 0; i < count; ++i) {
            const MidiEvent& e = events[i];
            const uint8_t kind = e.status & 0xF0;
            const bool claimed = (kind == 0xB0 && inMask(d.ccMask, e.data1)) ||
                                 ((kind == 0x80 || kind == 0x90) && inMask(d.noteMask, e.data1));
            if (!claimed && e.status < 0xF0 && live) pushEvent(&d.liveQueue, e);
            pushEvent(&d.uiQueue, e);
        }
    }
}

uint32_t MidiDevices::takeEvents(MidiEvent* out, uint32_t capacity) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < inputCount && count < capacity; ++i) {
        const double latency = inputs[i].latencyMs / 1000.0;
        while (count < capacity && popEvent(&inputs[i].uiQueue, &out[count])) out[count++].time -= latency;
    }
    return count;
}

bool MidiDevices::hasNewEvents() const {
    for (uint32_t i = 0; i < inputCount; ++i) {
        const MidiEventQueue& q = inputs[i].uiQueue;
        if (__atomic_load_n(&q.write, __ATOMIC_ACQUIRE) != __atomic_load_n(&q.read, __ATOMIC_ACQUIRE)) return true;
    }
    return false;
}

bool MidiDevices::takeLiveEvent(const AudioEngine* engine, MidiEvent* out) {
    if (!engine || std::atomic_ref<AudioEngine*>(targetEngine).load(std::memory_order_acquire) != engine) return false;
    for (uint32_t i = 0; i < inputCount; ++i)
        if (popEvent(&inputs[i].liveQueue, out)) return true;
    return false;
}

uint32_t MidiDevices::takeOutput(MidiOutEvent* out, uint32_t capacity) {
    uint32_t r = sendRead;  // only this thread writes it
    const uint32_t w = std::atomic_ref<uint32_t>(sendWrite).load(std::memory_order_acquire);
    uint32_t count = 0;
    if (outputCount == 0) {
        std::atomic_ref<uint32_t>(sendRead).store(w, std::memory_order_release);
        return 0;
    }
    while (count < capacity && r != w) {
        const MidiOutEvent e = sendQueue[r % kMidiSendQueue];
        const bool everyClock = e.output == kEveryClockOutput;
        if (everyClock) {
            uint32_t destinations = 0;
            for (uint32_t j = 0; j < outputCount; ++j) destinations += outputs[j].present && outputs[j].clock;
            if (count + destinations > capacity) break;  // waits for the next call
        }
        ++r;
        for (uint32_t j = 0; j < outputCount; ++j) {
            const MidiOutputDevice& o = outputs[j];
            if (!o.present || !(everyClock ? o.clock : e.output == j)) continue;
            out[count] = e;
            out[count].output = uint16_t(j);
            out[count].time = e.time - o.latencyMs / 1000.0;
            ++count;
        }
    }
    std::atomic_ref<uint32_t>(sendRead).store(r, std::memory_order_release);
    return count;
}

int32_t MidiDevices::stringForChannel(uint32_t index, uint32_t channel, uint32_t stringCount) const {
    if (index >= inputCount || stringCount == 0) return -1;
    const MidiInputDevice& d = inputs[index];
    if (d.kind != kMidiGuitar) return -1;
    const int64_t offset = int64_t(channel) - d.firstChannel;
    if (offset < 0 || offset >= int64_t(stringCount)) return -1;
    return d.firstStringHighest ? int32_t(offset) : int32_t(stringCount - 1 - offset);
}

float MidiDevices::bendCents(uint32_t index, uint8_t lsb, uint8_t msb) const {
    float range = kOtherBendSemitones;
    if (index < inputCount && inputs[index].kind == kMidiGuitar) range = inputs[index].bendRange;
    return (float(int32_t(msb) * 128 + lsb) - 8192.0f) / 8192.0f * range * 100.0f;
}

void MidiDevices::drumNote(uint32_t index, uint8_t note, uint8_t* piece, uint8_t* technique) const {
    note &= 127;
    uint32_t map = 0;
    if (index < inputCount && inputs[index].kind == kMidiDrumKit) {
        const MidiInputDevice& d = inputs[index];
        if (d.kitPiece[note] != kNotMapped) {
            *piece = d.kitPiece[note];
            *technique = d.kitTechnique[note];
            return;
        }
        map = d.kitMap;
    }
    kitMapNote(map, note, piece, technique);
}

}  // namespace kv
