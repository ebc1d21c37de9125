#include <cstring>

#include "core/audio/effects/CaptureStore.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/model/RowText.h"

namespace kv {

namespace {

constexpr uint32_t kTypeLetters = 31;

// ASCII letters and digits, lower-cased, at most 31.
void reduce(const char* text, char out[kTypeLetters + 1]) {
    uint32_t n = 0;
    for (; text && *text && n < kTypeLetters; ++text) {
        char c = *text;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out[n++] = c;
    }
    out[n] = 0;
}

bool is(const char* text, const char* word) { return std::strcmp(text, word) == 0; }
bool has(const char* text, const char* word) { return std::strstr(text, word) != nullptr; }

}  // namespace

const char* captureVoicingName(uint32_t standIn) {
    static constexpr const char* kNames[] = {"Clean", "Crunch", "Rock Rhythm", "Lead", "Hi-Gain Rhythm", "Metal",
                                             "Bass Drive"};
    return standIn >= 1 && standIn <= 7 ? kNames[standIn - 1] : nullptr;
}

uint8_t voicingFromMetadata(const char* gearType, const char* toneType) {
    char gear[kTypeLetters + 1], tone[kTypeLetters + 1];
    reduce(gearType, gear);
    reduce(toneType, tone);
    if (has(gear, "pedal") && !has(gear, "amp")) return 0;  // a pedal alone is no amp to stand in for
    if (has(gear, "bass") || has(tone, "bass")) return 7;
    if (is(tone, "clean")) return 1;
    if (is(tone, "crunch") || is(tone, "overdrive")) return 2;
    if (is(tone, "higain") || is(tone, "highgain")) return 5;
    if (is(tone, "fuzz") || is(tone, "distortion")) return 4;
    return 2;
}

void describeCapture(CaptureBank* bank, uint32_t id, const char* licenceText, const char* author, const char* source,
                     const char* gearType, const char* toneType, const void* bytes, uint64_t length) {
    CaptureRecord* r = MediaSources::byId(bank, id);
    if (!r || r->described) return;
    r->described = 1;
    if (author && *author && !r->author[0]) setRowText(r->author, sizeof r->author, author);
    if (source && *source && !r->source[0]) setRowText(r->source, sizeof r->source, source);
    r->standIn = voicingFromMetadata(gearType, toneType);
    if (licenceText && *licenceText && r->licence == kLicenceUnknown)
        setCaptureLicence(bank, id, licenceClass(licenceText), bytes, length);
    ++bank->revision;
}

bool refreshCaptureDescriptions(CaptureBank* bank) {
    bool any = false;
    // Describing may change a licence but never adds or removes records.
    for (uint32_t i = 0; i < bank->records.count; ++i) {
        CaptureRecord* r = bank->records[i];
        if (r->described) continue;
        const uint32_t state = captureLoadState(r);
        if (state != kCaptureLoadReady && state != kCaptureLoadFailed) continue;
        const LoadedCapture* e = findLoadedCapture(r->hash);
        const NamModelInfo& info = e->info;
        describeCapture(bank, r->id, info.licence, info.modeledBy, info.url, info.gearType, info.toneType, e->data,
                        e->size);
        any = true;
    }
    return any;
}

}  // namespace kv
