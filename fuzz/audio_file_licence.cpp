// Reads the licence and author from the tags of the input taken as a WAV or
// FLAC file: any bytes give a licence class and a terminated author, and the
// reader stays inside the input.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/audio/effects/SoundLicences.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::AudioFileLicence tags;
    kv::readAudioFileLicence(data, size, &tags);
    if (tags.licence > kv::kLicenceRestricted || !std::memchr(tags.author, 0, sizeof tags.author)) {
        std::fprintf(stderr, "audio_file_licence: licence %u\n", tags.licence);
        std::abort();
    }
    return 0;
}
