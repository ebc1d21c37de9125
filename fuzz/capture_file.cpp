// Takes the input as an amp capture file from the internet: kept in a song's
// bank under a licence, read into a model as the background job reads it,
// described from the model's metadata and played by a capture device (the
// model when it reads, else the stand-in amp). A refused file is refused with
// one of the bank's codes and leaves the bank as it was; the bank never asks
// for a block beyond the size limit; the record's bytes are held exactly when
// its licence lets them travel.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audio/effects/CaptureDevice.h"
#include "core/audio/effects/CaptureStore.h"
#include "core/audio/effects/CaptureSwitch.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/audio/nam/NamModel.h"
#include "core/base/Allocator.h"

namespace {

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "capture_file: %s\n", what);
    std::abort();
}

struct Capped {
    kv::Allocator record;
    Capped() { record = {alloc, release, this}; }
    static void* alloc(void*, uint64_t size, uint64_t alignment) {
        require(size <= kv::kMaxCaptureBytes, "a block beyond the size limit");
        return kv::defaultAlloc(nullptr, size, alignment);
    }
    static void release(void*, void* p, uint64_t size) { kv::defaultFree(nullptr, p, size); }
};

void checkRecord(const kv::CaptureRecord* r, uint64_t size) {
    require(r->licence <= kv::kLicenceRestricted && r->standIn <= 7 && r->origin <= kv::kOriginLibrary, "fields");
    require((r->data != nullptr) == kv::isShareableLicence(r->licence), "bytes held exactly when shareable");
    require(r->size == size && kv::isContentIdText(r->hash), "size and identity");
    require(std::memchr(r->name, 0, sizeof r->name) && std::memchr(r->author, 0, sizeof r->author) &&
                std::memchr(r->source, 0, sizeof r->source),
            "texts terminated");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Capped capped;
    kv::CaptureBank bank;
    kv::initSoundBank(&bank, &capped.record);
    const uint8_t licence = uint8_t(size % 8), origin = uint8_t(size / 8 % 3);
    int error = -1;
    const uint32_t id = kv::addCaptureFile(&bank, "Fuzzed", data, size, licence, 0, &error, origin);
    if (id == 0) {
        require(error >= kv::kCaptureNoBytes && error <= kv::kCaptureNoMemory, "error code");
        require(bank.records.count == 0, "a refused file changed the bank");
        kv::clearCaptureBank(&bank);
        return 0;
    }
    require(error == 0 && bank.records.count == 1, "kept file");
    kv::CaptureRecord* r = kv::MediaSources::byId(&bank, id);
    require(r != nullptr, "record");
    checkRecord(r, size);
    // The same bytes again find the same record.
    require(kv::addCaptureFile(&bank, "", data, size, licence, 0, &error, origin) == id, "found again");

    kv::NamModelInfo info;
    kv::NamModelError modelError = kv::kNamOk;
    kv::NamModel* model = kv::readNamModel(nullptr, data, size, &info, &modelError);
    require((model != nullptr) == (modelError == kv::kNamOk), "model or error");
    require(std::memchr(info.licence, 0, sizeof info.licence) && std::memchr(info.gearType, 0, sizeof info.gearType),
            "summary texts terminated");
    kv::describeCapture(&bank, id, info.licence, info.modeledBy, info.url, info.gearType, info.toneType, data, size);
    require(r->described, "described");
    checkRecord(r, size);

    // Play it: the model when it reads (captures let on for half the inputs),
    // else the stand-in amp of a few inputs (an amp is slow to make).
    kv::setCapturesOnForTesting(size % 2 == 0);
    if (model || size % 7 == 0) {
        kv::Processor* p = kv::CaptureDevice::create(&capped.record, size % 3 ? 48000.0 : 44100.0, nullptr, model,
                                                     model ? &info : nullptr, r->standIn, 1 + size % 2, 64,
                                                     size % 5 == 0);
        require(p != nullptr, "device");
        float left[100], right[100];
        for (int b = 0; b < 2; ++b) {
            for (int i = 0; i < 100; ++i) left[i] = right[i] = float((i * 37 + b * 11) % 19) / 19.0f - 0.5f;
            float* buffers[2] = {left, right};
            p->process(p->self, buffers, 2, 100);
        }
        p->destroy(p->self);
    }
    kv::setCapturesOnForTesting(false);
    if (model) kv::freeNamModel(model);
    kv::clearCaptureBank(&bank);
    return 0;
}
