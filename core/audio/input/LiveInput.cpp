#include "core/audio/input/LiveInput.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/app/FeatureSwitches.h"
#include "core/base/Allocator.h"
#include "core/io/json/Json.h"

namespace kv {

namespace {

constexpr uint32_t kStampAttempts = 8;
constexpr uint32_t kMaxChannelSetting = 64;

// The history is written and read at once by design (a reader never reads
// within half a ring of the writer), so its cells are relaxed atomics.
void put(float* cell, float v) { std::atomic_ref<float>(*cell).store(v, std::memory_order_relaxed); }
float get(const float* cell) {
    return std::atomic_ref<float>(*const_cast<float*>(cell)).load(std::memory_order_relaxed);
}

void copyText(char* to, uint32_t size, const char* from) {
    std::memset(to, 0, size);
    if (from) std::strncpy(to, from, size - 1);
}

}  // namespace

LiveInput* liveInput() {
    // A few hundred KB: on the heap, made once under the runtime's static set-up.
    static LiveInput* input = [] {
        void* memory = defaultAlloc(nullptr, sizeof(LiveInput), alignof(LiveInput));
        auto* l = new (memory) LiveInput{};
        resetLiveInput(l);
        return l;
    }();
    return input;
}

void resetLiveInput(LiveInput* l) {
    std::memset(l->monoHistory, 0, sizeof l->monoHistory);
    std::memset(l->leftHistory, 0, sizeof l->leftHistory);
    std::memset(l->rightHistory, 0, sizeof l->rightHistory);
    l->framesWritten.store(0);
    l->blockSequence.store(0);
    l->blockTime.store(0.0);
    l->blockStartFrame.store(0);
    l->rate.store(48000.0);
    l->peak.store(0.0f);
    for (auto& c : l->channelLevels) c.store(0.0f);
    l->blockChannels.store(0);
    l->channel = l->stereo = l->inputLatency = 0;
    std::memset(l->openDevice, 0, sizeof l->openDevice);
    l->openChannels = 0;
    std::memset(l->devices, 0, sizeof l->devices);
    l->deviceCount = 0;
    std::memset(l->inputDevice, 0, sizeof l->inputDevice);
    std::memset(l->outputDevice, 0, sizeof l->outputDevice);
    l->running.store(0);
    l->users = 0;
    l->armed = 0;
    l->on = 1;
    l->changeCount = 0;
}

void LiveInput::push(const float* samples, uint32_t frames, uint32_t channels, double hostTime, double sampleRate) {
    if (!samples || frames == 0 || channels == 0) return;
    const uint32_t ch = channel > channels ? 0 : channel;
    uint32_t left = 0, right = 0;
    if (stereo) {
        left = ch ? ch - 1 : 0;
        right = left + 1 < channels ? left + 1 : left;
    }
    const uint64_t start = framesWritten.load(std::memory_order_relaxed);
    float peakMono = 0.0f;
    float peaks[kLiveChannelMeters] = {};
    for (uint32_t f = 0; f < frames; ++f) {
        const float* frame = samples + uint64_t(f) * channels;
        float l, r, m;
        if (stereo) {
            l = frame[left];
            r = frame[right];
            m = (l + r) * 0.5f;
        } else if (ch) {
            l = r = m = frame[ch - 1];
        } else {
            float sum = 0.0f;
            for (uint32_t c = 0; c < channels; ++c) sum += frame[c];
            l = r = m = sum / float(channels);
        }
        const uint32_t slot = uint32_t((start + f) % kLiveHistory);
        put(&monoHistory[slot], m);
        put(&leftHistory[slot], l);
        put(&rightHistory[slot], r);
        peakMono = std::max(peakMono, std::fabs(m));
        for (uint32_t c = 0; c < channels && c < kLiveChannelMeters; ++c)
            peaks[c] = std::max(peaks[c], std::fabs(frame[c]));
    }
    const uint32_t s = blockSequence.load(std::memory_order_relaxed);
    blockSequence.store(s + 1, std::memory_order_relaxed);
    blockTime.store(hostTime, std::memory_order_release);
    blockStartFrame.store(start, std::memory_order_release);
    blockSequence.store(s + 2, std::memory_order_release);
    rate.store(sampleRate, std::memory_order_relaxed);
    peak.store(peakMono, std::memory_order_relaxed);
    for (uint32_t c = 0; c < kLiveChannelMeters; ++c) channelLevels[c].store(peaks[c], std::memory_order_relaxed);
    blockChannels.store(channels, std::memory_order_relaxed);
    framesWritten.store(start + frames, std::memory_order_release);
}

double LiveInput::sampleRate() const {
    const double r = rate.load(std::memory_order_relaxed);
    return r > 0.0 ? r : 48000.0;
}

float LiveInput::level() const { return peak.load(std::memory_order_relaxed); }

float LiveInput::channelLevel(uint32_t index) const {
    return index < kLiveChannelMeters ? channelLevels[index].load(std::memory_order_relaxed) : 0.0f;
}

namespace {

// The host time of frame f from a consistent block stamp.
double timeOfFrame(const LiveInput* l, uint64_t f) {
    double time = 0.0;
    uint64_t startFrame = 0;
    for (uint32_t i = 0; i < kStampAttempts; ++i) {
        const uint32_t s = l->blockSequence.load(std::memory_order_acquire);
        if (s & 1) continue;
        time = l->blockTime.load(std::memory_order_acquire);
        startFrame = l->blockStartFrame.load(std::memory_order_acquire);
        if (l->blockSequence.load(std::memory_order_acquire) == s) break;
    }
    return time + (double(f) - double(startFrame)) / l->sampleRate() - double(l->inputLatency) / 1000.0;
}

// The first frame a read from `from` may copy and how many, at most count.
uint32_t window(const LiveInput* l, uint64_t from, uint32_t count, uint64_t* first) {
    const uint64_t written = l->framesWritten.load(std::memory_order_acquire);
    const uint64_t oldest = written > kLiveReadWindow ? written - kLiveReadWindow : 0;
    *first = std::max(from, oldest);
    if (*first >= written) return 0;
    return uint32_t(std::min<uint64_t>(count, written - *first));
}

}  // namespace

uint32_t LiveInput::readLatest(float* out, uint32_t count, double* time) const {
    const uint64_t written = framesWritten.load(std::memory_order_acquire);
    const uint32_t n = uint32_t(std::min<uint64_t>({count, kLiveReadWindow, written}));
    for (uint32_t i = 0; i < n; ++i) out[i] = get(&monoHistory[(written - n + i) % kLiveHistory]);
    if (time) *time = n ? timeOfFrame(this, written - 1) : 0.0;
    return n;
}

uint32_t LiveInput::readMonoSince(uint64_t from, float* out, uint32_t count, double* time) const {
    uint64_t first;
    const uint32_t n = window(this, from, count, &first);
    for (uint32_t i = 0; i < n; ++i) out[i] = get(&monoHistory[(first + i) % kLiveHistory]);
    if (time && n) *time = timeOfFrame(this, first);
    return n;
}

uint32_t LiveInput::readSince(uint64_t from, float* out, uint32_t count, double* time) const {
    uint64_t first;
    const uint32_t n = window(this, from, count, &first);
    for (uint32_t i = 0; i < n; ++i) {
        out[2 * i] = get(&leftHistory[(first + i) % kLiveHistory]);
        out[2 * i + 1] = get(&rightHistory[(first + i) % kLiveHistory]);
    }
    if (time && n) *time = timeOfFrame(this, first);
    return n;
}

uint32_t LiveInput::stereoLeftChannel() const { return stereo ? std::max(channel, 1u) : 0; }

void LiveInput::setStereo(bool value) {
    stereo = value;
    ++changeCount;
}

void LiveInput::setChannel(uint32_t value) {
    channel = value;
    ++changeCount;
}

void LiveInput::setOpenDevice(const char* name, uint32_t channels) {
    copyText(openDevice, sizeof openDevice, name);
    openChannels = channels;
    if (channel > channels) channel = 0;
    ++changeCount;
}

void LiveInput::setRunning(bool value) {
    if (running.exchange(value ? 1 : 0) != uint32_t(value)) ++changeCount;
}

uint32_t LiveInput::addUser(bool add) {
    if (add)
        ++users;
    else if (users > 0)
        --users;
    ++changeCount;
    return users;
}

void LiveInput::markDevicesUnseen() {
    for (uint32_t i = 0; i < deviceCount; ++i) devices[i].seen = 0;
}

int32_t LiveInput::putDevice(const char* id, const char* name, int32_t channels, int32_t flags, double sampleRate) {
    if (!id || !id[0]) return -1;
    char key[sizeof devices[0].id];
    copyText(key, sizeof key, id);
    uint32_t i = 0;
    while (i < deviceCount && std::memcmp(devices[i].id, key, sizeof key) != 0) ++i;
    if (i == deviceCount) {
        if (deviceCount == kLiveDevices) return -1;
        std::memset(&devices[i], 0, sizeof devices[i]);
        std::memcpy(devices[i].id, key, sizeof key);
        ++deviceCount;
    }
    LiveInputDevice& d = devices[i];
    copyText(d.name, sizeof d.name, name);
    d.channels = channels;
    d.flags = flags;
    d.sampleRate = sampleRate;
    d.seen = 1;
    return int32_t(i);
}

void LiveInput::dropUnseenDevices() {
    uint32_t kept = 0;
    for (uint32_t i = 0; i < deviceCount; ++i)
        if (devices[i].seen) devices[kept++] = devices[i];
    deviceCount = kept;
    ++changeCount;
}

void LiveInput::setInputDevice(const char* name) {
    copyText(inputDevice, sizeof inputDevice, name);
    channel = 0;
    ++changeCount;
}

void LiveInput::setOutputDevice(const char* name) {
    copyText(outputDevice, sizeof outputDevice, name);
    ++changeCount;
}

void LiveInput::setArmed(bool value) {
    armed = value && isFeatureEnabled(kFeatureRecording);
    if (armed) on = 1;
    ++changeCount;
}

void LiveInput::setOn(bool value) {
    on = value;
    if (!on) armed = 0;
    ++changeCount;
}

void LiveInput::setLatency(uint32_t milliseconds) {
    inputLatency = std::min(milliseconds, kLiveMaxLatencyMs);
    ++changeCount;
}

uint32_t writeLiveInputSettings(char* out, uint32_t size) {
    const LiveInput* l = liveInput();
    JsonWriter w;
    w.init(nullptr);
    w.beginObject();
    w.key("version");
    w.integer(1);
    if (l->inputDevice[0]) w.key("input"), w.string(l->inputDevice);
    if (l->channel) w.key("channel"), w.integer(l->channel);
    if (l->stereo) w.key("stereo"), w.boolean(true);
    if (l->inputLatency) w.key("inputLatency"), w.integer(l->inputLatency);
    if (l->outputDevice[0]) w.key("output"), w.string(l->outputDevice);
    if (l->armed) w.key("armed"), w.boolean(true);
    if (!l->on) w.key("on"), w.boolean(false);
    w.endObject();
    const uint32_t length = w.out.count;
    if (out && size > 0) {
        const uint32_t n = std::min(length, size - 1);
        std::memcpy(out, w.out.data, n);
        out[n] = 0;
    }
    w.free();
    return length;
}

void readLiveInputSettings(const char* text, uint32_t length) {
    if (!text) return;
    Arena arena;
    arena.init(nullptr, 4096);
    JsonNode* root = jsonParse(text, length, &arena);
    if (root && root->type == kJsonObject) {
        LiveInput* l = liveInput();
        copyText(l->inputDevice, sizeof l->inputDevice, root->stringOr("input", ""));
        l->channel = 0;
        ++l->changeCount;
        const JsonNode* c = root->member("channel");
        const bool whole = c && c->type == kJsonNumber && c->number == std::floor(c->number);
        l->channel = whole && c->number >= 1 && c->number <= kMaxChannelSetting ? uint32_t(c->number) : 0;
        l->stereo = root->booleanOr("stereo", false);
        l->inputLatency = uint32_t(std::clamp<int64_t>(root->integerOr("inputLatency", 0), 0, kLiveMaxLatencyMs));
        ++l->changeCount;
        copyText(l->outputDevice, sizeof l->outputDevice, root->stringOr("output", ""));
        ++l->changeCount;
        l->on = root->booleanOr("on", true);
        if (!l->on) l->armed = 0;
        ++l->changeCount;
        l->armed = root->booleanOr("armed", false) && isFeatureEnabled(kFeatureRecording);
        if (l->armed) l->on = 1;
        ++l->changeCount;
    }
    arena.freeAll();
}

}  // namespace kv
