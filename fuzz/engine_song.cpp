// Reads the input as a song text, makes an engine for it and plays a bounded
// stretch of it offline in 128-frame blocks: from the start (with clicks and
// a count-in for some inputs), then after a speed change, a seek, a layer and
// a playlist step, then inside a loop set mid-playback, then stopped while
// the tails ring. Whatever
// the song holds, every block must return with finite samples the master
// clip keeps in range, the transport must move while it plays, the render
// call must never allocate or free, and everything must be freed at the end.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "core/audio/effects/SyntheticCabinets.h"
#include "core/audio/engine/AudioEngine.h"
#include "core/audio/engine/EngineSoundFont.h"
#include "core/audio/instruments/soundfont/SoundFontRef.h"
#include "core/audio/performance/PerformanceBuild.h"
#include "core/base/Hash.h"
#include "core/io/song/SongJson.h"
#include "core/model/Document.h"
#include "tests/support/GuardAllocator.h"

namespace {

constexpr double kRate = 48000.0;
constexpr uint32_t kBlock = 128;
// A quarter of a second of output per stage, one second in all: enough for
// notes, clicks, a wrap and tails, and little enough to keep an input quick.
constexpr uint32_t kStageBlocks = 94;
// The UI thread's frame: it updates the engine (and takes back what the
// audio thread released) every few blocks.
constexpr uint32_t kBlocksPerUpdate = 6;
// The master clip keeps the mix below 1; the click, added after it, stays
// far under another 1.
constexpr float kSampleLimit = 2.0f;
// Songs of more events take the UI thread's performance build seconds under
// the sanitizers (that build has its own target); these are left out so that
// one input stays quick.
constexpr uint32_t kMaxEvents = 20000;

void require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "engine_song: %s\n", what);
    std::abort();
}

// A small font of a looped sine, loaded once, so SoundFont tracks sound.
const kv::SoundFontRef* sineFont() {
    static kv::SoundFontRef* font =
        kv::SoundFontRef::load(ZARN_SOURCE_DIR "/core/audio/instruments/soundfont/testdata/sine.sf2");
    return font;
}

struct Song {
    kv::Document d;
    Song() { d.init(nullptr); }
    ~Song() { d.free(); }
};

struct Player {
    kv::AudioEngine engine{};
    kv::GuardAllocator guard;
    float out[2 * kBlock];
    uint64_t frame = 0;
    uint32_t blocks = 0;

    ~Player() {
        if (engine.commands.slots) engine.destroy();
    }

    // One block as the audio callback renders it, with the allocators armed.
    void block() {
        // Single-threaded here, so the audio thread's fields can be read between blocks.
        const bool quiet = engine.commands.read == engine.commands.write && !engine.mailbox.load();
        const bool wasPlaying = quiet && engine.playing && !engine.held;
        const uint64_t before = engine.framesRendered;
        guard.arm();
        engine.render(out, kBlock, double(frame) / kRate);
        require(guard.disarm() == 0, "the render call allocated or freed");
        frame += kBlock;
        for (float x : out) require(std::isfinite(x) && std::fabs(x) <= kSampleLimit, "sample out of range");
        require(!std::isnan(engine.playPosition), "position is not a number");
        kv::PlaybackStatus status;
        require(engine.status(&status) && !std::isnan(status.songSeconds), "the status cannot be read");
        if (wasPlaying && engine.playing && !engine.held)
            require(engine.framesRendered == before + kBlock, "the transport did not advance");
        if (++blocks % kBlocksPerUpdate == 0) engine.update();
    }
    void run(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) block();
    }
};

}  // namespace

// The amp's cabinet impulses are built once per process, on first use; built
// here, that one-time cost is not charged to whichever input meets an amp first.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    kv::prewarmSyntheticImpulses();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Song s;
    uint32_t dropped = 0;
    kv::SongJsonReadOptions read{2, true, nullptr, nullptr};
    if (kv::readSongJson(reinterpret_cast<const char*>(data), size, &s.d, read, &dropped) != kv::kSongJsonRead)
        return 0;
    kv::Performance* probe = kv::buildPerformanceLimited(&s.d, nullptr, 1, nullptr, kMaxEvents);
    const bool tooLong = !probe || probe->truncated;
    kv::Performance::free(probe);
    if (tooLong) return 0;
    const uint64_t h = kv::fnv1a64(data, size);  // picks the commands' values

    Player p;
    if (!p.engine.init(&s.d, p.guard.get(), kRate, kBlock)) return 0;
    if (h & 1 && sineFont()) require(kv::installSoundFont(&p.engine, sineFont()), "the font was not installed");
    p.engine.update();

    p.engine.setMetronome(h >> 1 & 1);
    p.engine.play(0.0, 0.01, int32_t(h >> 2 & 1));
    p.run(kStageBlocks);

    const double speeds[] = {0.25, 0.5, 0.73, 1.0, 1.5, 2.0};
    const double seeks[] = {0.0, 0.25, 1.0, 2.5, 7.0, 60.0, 1e9};
    const double fades[] = {0.0, 0.3, 5.0};
    p.engine.setSpeed(speeds[(h >> 3) % 6]);
    p.engine.seek(seeks[(h >> 6) % 7]);
    const uint32_t layers = s.d.layers.count;
    p.engine.setLayer(layers ? int32_t(s.d.layers[uint32_t(h >> 24) % layers].id) : 0, fades[(h >> 27) % 3]);
    p.engine.setPlaylistStep(int32_t(h >> 30 & 3));
    p.run(kStageBlocks);

    // A loop set while playing: the engine takes over the new performance.
    const int64_t lengths[] = {1, 7, 240, 960, 3840};
    const int64_t loopStart = int64_t(h >> 9 & 0xFFF) * 4;
    const int64_t loopEnd = loopStart + lengths[(h >> 21) % 5];
    if (s.d.setLoop(loopStart, loopEnd, true)) {
        p.engine.update();
        p.engine.locate(s.d.effectiveTempo().secondsAt(double(loopStart)));
    }
    p.run(kStageBlocks);

    p.engine.stop();
    p.run(kStageBlocks);
    p.engine.update();
    return 0;
}
