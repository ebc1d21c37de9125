#pragma once

// The one process-wide way sound from an audio input reaches the program:
// the platform's capture thread pushes blocks, the engine, tuners, scoring
// and recorder read recent frames with their host times, and the settings
// panel keeps the user's choices here. One capture thread writes the frames;
// readers on any thread read without locks. Settings and the device list
// belong to the UI thread.

#include <atomic>
#include <cstdint>

namespace kv {

constexpr uint32_t kLiveHistory = 65536;
constexpr uint32_t kLiveReadWindow = 32768;  // half the ring: the writer keeps going during a copy
constexpr uint32_t kLiveDevices = 32;
constexpr uint32_t kLiveChannelMeters = 8;
constexpr uint32_t kLiveMaxLatencyMs = 500;

struct LiveInputDevice {
    char id[128];
    char name[64];
    int32_t channels;
    int32_t flags;
    double sampleRate;
    uint8_t seen;
};

struct LiveInput {
    float monoHistory[kLiveHistory];
    float leftHistory[kLiveHistory];
    float rightHistory[kLiveHistory];
    std::atomic<uint64_t> framesWritten;
    std::atomic<uint32_t> blockSequence;
    std::atomic<double> blockTime;
    std::atomic<uint64_t> blockStartFrame;
    std::atomic<double> rate;  // the field `sampleRate`; read through sampleRate()
    std::atomic<float> peak;   // the field `level`
    std::atomic<float> channelLevels[kLiveChannelMeters];
    std::atomic<uint32_t> blockChannels;
    uint32_t channel;  // counted from 1; 0 the mix of all channels
    uint32_t stereo;
    uint32_t inputLatency;  // milliseconds
    char openDevice[64];
    uint32_t openChannels;
    LiveInputDevice devices[kLiveDevices];
    uint32_t deviceCount;
    char inputDevice[128];
    char outputDevice[128];
    std::atomic<uint32_t> running;
    uint32_t users;
    uint8_t armed;
    uint8_t on;
    uint32_t changeCount;

    // Capture thread; nothing for 0 frames, null samples or 0 channels.
    void push(const float* samples, uint32_t frames, uint32_t channels, double hostTime, double sampleRate);

    // Any thread.
    double sampleRate() const;
    float level() const;
    float channelLevel(uint32_t index) const;
    uint32_t readLatest(float* out, uint32_t count, double* time) const;
    uint32_t readMonoSince(uint64_t from, float* out, uint32_t count, double* time) const;
    uint32_t readSince(uint64_t from, float* out, uint32_t count, double* time) const;  // interleaved pairs
    uint32_t stereoLeftChannel() const;

    // UI thread.
    void setStereo(bool on);
    void setChannel(uint32_t channel);
    void setOpenDevice(const char* name, uint32_t channels);
    void setRunning(bool on);
    uint32_t addUser(bool add);
    void markDevicesUnseen();
    int32_t putDevice(const char* id, const char* name, int32_t channels, int32_t flags, double sampleRate);
    void dropUnseenDevices();
    void setInputDevice(const char* name);
    void setOutputDevice(const char* name);
    void setArmed(bool on);
    void setOn(bool on);
    void setLatency(uint32_t milliseconds);
};

// Made and set up on first use from any thread; never freed.
LiveInput* liveInput();
// Back to the first state (tests only).
void resetLiveInput(LiveInput* input);

// The settings as JSON text: its length; up to size - 1 bytes and a NUL are
// copied when a buffer is given.
uint32_t writeLiveInputSettings(char* out, uint32_t size);
// Applies a settings text; a text that does not parse or whose root is not
// an object changes nothing.
void readLiveInputSettings(const char* text, uint32_t length);

}  // namespace kv
