// Feeds the input as raw bytes from a MIDI device, in pieces whose sizes the
// first byte chooses, and drains both queues. Every event must be a status the
// parser makes, with 7-bit data, and no queue may hold more than it can.
#include <cstdint>
#include <cstdlib>

#include "core/midi/MidiDevices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static kv::MidiDevices* m = [] {
        auto* r = static_cast<kv::MidiDevices*>(std::malloc(sizeof(kv::MidiDevices)));
        return r;
    }();
    kv::resetMidiDevices(m);
    auto* engine = reinterpret_cast<kv::AudioEngine*>(0x1000);  // only compared
    m->targetEngine = engine;
    const int32_t device = m->connectInput("fuzz", "Fuzz");
    if (size == 0) return 0;
    const uint32_t piece = data[0] % 17 + 1;
    for (size_t at = 1; at < size; at += piece) {
        const uint32_t n = uint32_t(size - at < piece ? size - at : piece);
        m->input(uint32_t(device), double(at), data + at, n);
    }
    kv::MidiEvent e;
    uint32_t live = 0;
    while (m->takeLiveEvent(engine, &e)) {
        if (e.status < 0x80 || e.status >= 0xF0 || e.data1 > 127 || e.data2 > 127) std::abort();
        if (++live > kv::kMidiQueue) std::abort();
    }
    kv::MidiEvent ui[64];
    uint32_t total = 0, n;
    while ((n = m->takeEvents(ui, 64)) > 0) {
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t s = ui[i].status;
            const bool realTime = s == 0xF8 || s == 0xFA || s == 0xFB || s == 0xFC;
            if (s < 0x80 || (s >= 0xF0 && s != 0xF2 && !realTime) || ui[i].data1 > 127 || ui[i].data2 > 127) std::abort();
            if ((s & 0xF0) == 0x90 && ui[i].data2 == 0) std::abort();  // became a note off
        }
        total += n;
        if (total > kv::kMidiQueue) std::abort();
    }
    return 0;
}
