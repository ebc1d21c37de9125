// The spy instrument of the engine tests (no tests of its own here).

#include <cstring>
#include <new>

#include "core/audio/engine/EngineSpy.h"
#include "core/audio/instruments/device/InstrumentDevice.h"

namespace kv {

namespace {

SpyInstrument* spyOf(void* self) { return static_cast<SpyInstrument*>(self); }

}  // namespace

SpyInstrument::SpyInstrument() {
    device = new InstrumentDevice{};
    device->self = this;
    device->programChange = instrumentIgnoreProgram;
    device->noteOn = [](void* self, const NoteEvent* e) {
        SpyInstrument* s = spyOf(self);
        s->add({s->frames, 1, e->channel, e->pitch, e->track, e->string, e->duration, e->velocity, e->piece,
                e->technique, e->flags});
    };
    device->noteOff = [](void* self, uint8_t channel, uint8_t pitch, uint8_t track, uint8_t string) {
        SpyInstrument* s = spyOf(self);
        s->add({s->frames, 0, channel, pitch, track, string, 0.0f, 0, 0, 0, 0});
    };
    device->releaseAll = [](void* self) { spyOf(self)->allOff++; };
    device->render = [](void* self, float* out, uint32_t n) {
        std::memset(out, 0, 2 * uint64_t(n) * sizeof(float));
        spyOf(self)->frames += n;
    };
    device->destroy = [](void* self) { spyOf(self)->destroys++; };
    device->channelMessage = [](void* self, uint8_t channel, uint8_t kind, uint8_t number, int32_t value) {
        SpyInstrument* s = spyOf(self);
        if (s->messageCount < 1024) s->messages[s->messageCount++] = {s->frames, kind, channel, number, float(value)};
    };
    device->setStringBend = [](void* self, uint8_t track, uint8_t string, float cents) {
        SpyInstrument* s = spyOf(self);
        if (s->messageCount < 1024) s->messages[s->messageCount++] = {s->frames, 2, track, string, cents};
    };
}

SpyInstrument::~SpyInstrument() { delete device; }

}  // namespace kv
