#include "core/audio/effects/Amp.h"
#include "core/audio/effects/CaptureDevice.h"
#include "core/audio/effects/Clipper.h"
#include "core/audio/effects/Crusher.h"
#include "core/audio/effects/Delay.h"
#include "core/audio/effects/Drive.h"
#include "core/audio/effects/Dynamics.h"
#include "core/audio/effects/Equalizer.h"
#include "core/audio/effects/HallReverb.h"
#include "core/audio/effects/ImpulseDevice.h"
#include "core/audio/effects/Modulation.h"
#include "core/audio/effects/Processor.h"
#include "core/audio/effects/RoomReverb.h"
#include "core/audio/effects/Tape.h"
#include "core/audio/effects/Wah.h"
#include "core/audio/effects/Widener.h"
#include "core/model/DeviceKinds.h"
#include "core/model/SoundRecords.h"

namespace kv {
namespace {

using CreateFn = Processor* (*)(Allocator*, double, const float*);

// The plain factory knows no bank: the device passes its input through.
Processor* createImpulseWithoutResponse(Allocator* allocator, double sampleRate, const float* params) {
    return ImpulseDevice::create(allocator, sampleRate, params, nullptr);
}

// Without its bank record the capture device has no model and no stand-in:
// it passes its input through.
Processor* createCaptureWithoutRecord(Allocator* allocator, double sampleRate, const float* params) {
    return CaptureDevice::create(allocator, sampleRate, params, nullptr, nullptr, 0, 1, 0, false);
}

// Create function per kind; null where the engine handles the node itself or
// no processor is available yet, which the factory answers with null (the
// compile then leaves no processor on the node).
CreateFn createFunction(uint32_t kind) {
    switch (kind) {
        case kDeviceDrive: return Drive::create;
        case kDeviceAmp: return Amp::create;
        case kDeviceDelay: return Delay::create;
        case kDeviceChorus: return Chorus::create;
        case kDeviceEq: return Equalizer::create;
        case kDeviceClipper: return Clipper::create;
        case kDeviceReverb: return RoomReverb::create;
        case kDeviceCompressor: return BusCompressor::create;
        case kDeviceWah: return Wah::create;
        case kDevicePhaser: return Phaser::create;
        case kDeviceFlanger: return Flanger::create;
        case kDeviceCrusher: return Crusher::create;
        case kDeviceTremolo: return Tremolo::create;
        case kDeviceAutoFilter: return AutoFilter::create;
        case kDeviceWidener: return Widener::create;
        case kDeviceHall: return HallReverb::create;
        case kDeviceDuck: return Duck::create;
        case kDeviceDynEq: return DynamicEq::create;
        case kDeviceTape: return Tape::create;
        case kDeviceVinyl: return Vinyl::create;
        case kDeviceImpulse: return createImpulseWithoutResponse;
        case kDeviceCapture: return createCaptureWithoutRecord;
        default: return nullptr;
    }
}

}  // namespace

bool hasBuiltInProcessor(uint32_t kind) { return createFunction(kind) != nullptr; }

Processor* createProcessor(Allocator* allocator, double sampleRate, const PatchNode& node) {
    CreateFn create = createFunction(node.kind);
    if (!create) return nullptr;
    float params[kPatchParamSlots];
    for (uint32_t i = 0; i < kPatchParamSlots; ++i) params[i] = node.params[i];
    return create(allocator, sampleRate, params);
}

}  // namespace kv
