#include "core/audio/plugins/guard/PluginGuard.h"

#include <chrono>
#include <cstring>
#include <new>
#include <thread>

#include "core/base/File.h"

namespace kv {

namespace {

PluginGuard gGuard;

bool validSlot(uint32_t slot) { return slot >= 1 && slot <= kGuardSlots; }

// Appends to buf[0..size - 1), keeping room for the caller's NUL.
struct LineOut {
    char* buf;
    size_t size;
    size_t at;
    void put(char c) {
        if (buf && at + 1 < size) buf[at++] = c;
    }
    void text(const char* s) {
        for (; s && *s; ++s) put(*s);
    }
};

char plainChar(char c) { return c == '\t' || c == '\n' || c == '\r' ? ' ' : c; }

// One field followed by a TAB, with TAB, LF and CR as spaces.
void putField(LineOut& out, const char* s) {
    for (; s && *s; ++s) out.put(plainChar(*s));
    out.put('\t');
}

const char* kindWord(uint32_t kind) {
    switch (kind) {
        case kCallPlaying: return "playing";
        case kCallLoading: return "loading";
        case kCallEditor: return "editor";
        default: return "idle";
    }
}

uint64_t nowNs() {
    const auto t = std::chrono::steady_clock::now().time_since_epoch();
    return uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(t).count());
}

uint64_t secondsToNs(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= 1.8e10) return UINT64_MAX;
    return uint64_t(seconds * 1e9);
}

uint32_t secondsToMs(double seconds) {
    if (!(seconds > 0)) return 0;
    if (seconds >= 4.0e6) return UINT32_MAX;
    return uint32_t(seconds * 1000.0);
}

void startWatchdog() {
    if (gGuard.watchdogStarted.exchange(1)) return;
    // Without its watchdog the guard cannot do its job; std::thread aborts
    // the program when the thread cannot be made (no exceptions here).
    std::thread(&PluginGuard::watchdogLoop).detach();
}

void writeHangMarker(uint32_t value) {
    if (!gGuard.hangPath[0]) return;
    if (value == 0) {
        removeFile(gGuard.hangPath);
        return;
    }
    LineOut out{gGuard.hangText, sizeof gGuard.hangText, 0};
    out.text("zarn-hang\n");
    const size_t n = PluginGuard::markerLine(gGuard.hangText, sizeof gGuard.hangText, out.at, value % 256, value / 256);
    gGuard.hangText[n] = 0;
    writeFileAtomically(gGuard.hangPath, gGuard.hangText, n);
}

// The module's key: format TAB id TAB.
void moduleKey(const PluginRef* plugin, char* out, size_t size) {
    LineOut line{out, size, 0};
    putField(line, pluginFormatName(plugin->format));
    putField(line, plugin->id);
    out[line.at] = 0;
}

}  // namespace

PluginGuard* pluginGuard() { return &gGuard; }

double guardNowSeconds() { return double(nowNs()) / 1e9; }

void songIdHex(const SongId* id, char out[33]) {
    static const char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        const uint8_t b = id ? id->bytes[i] : 0;
        out[2 * i] = kHex[b >> 4];
        out[2 * i + 1] = kHex[b & 15];
    }
    out[32] = 0;
}

uint32_t PluginGuard::openSlot(const PluginRef* plugin, const SongId* song, const char* songPath, const char* track) {
    startWatchdog();
    for (uint32_t i = 0; i < kGuardSlots; ++i) {
        if (gGuard.inUse[i].load(std::memory_order_acquire) == 1) continue;
        gGuard.stopState[i].store(0);
        gGuard.overrunMs[i].store(0);
        char hex[33];
        songIdHex(song, hex);
        char* text = gGuard.slotText[i];
        LineOut out{text, kGuardSlotTextBytes, 0};
        putField(out, plugin ? pluginFormatName(plugin->format) : "");
        putField(out, plugin ? plugin->id : "");
        putField(out, plugin ? plugin->name : "");
        putField(out, plugin ? plugin->vendor : "");
        putField(out, plugin ? plugin->version : "");
        putField(out, hex);
        putField(out, track);
        text[out.at] = 0;
        gGuard.songPath[i].store(songPath);
        gGuard.inUse[i].store(1, std::memory_order_release);
        return i + 1;
    }
    return 0;
}

void PluginGuard::freeSlot(uint32_t slot) {
    if (!validSlot(slot)) return;
    uint32_t expected = slot;
    gGuard.audioSlot.compare_exchange_strong(expected, 0);
    expected = slot;
    gGuard.markSlot.compare_exchange_strong(expected, 0);
    const uint32_t i = slot - 1;
    gGuard.inUse[i].store(0, std::memory_order_release);
    gGuard.stopState[i].store(0);
    gGuard.songPath[i].store(nullptr);
    gGuard.slotText[i][0] = 0;
}

void PluginGuard::enterAudioCall(uint32_t slot, double startSeconds) {
    if (slot == 0) {
        gGuard.audioSlot.store(0, std::memory_order_release);
        return;
    }
    gGuard.audioStartNs.store(secondsToNs(startSeconds), std::memory_order_release);
    gGuard.audioSlot.store(slot, std::memory_order_release);
}

void PluginGuard::mark(uint32_t slot, uint8_t kind) {
    if (kind == 0) {
        gGuard.markSlot.exchange(0);
        gGuard.markKind.exchange(0);
        gGuard.markStartNs.exchange(0);
        return;
    }
    if (kind > 3) return;
    gGuard.markStartNs.exchange(nowNs());
    gGuard.markKind.exchange(kind);
    gGuard.markSlot.exchange(slot);
}

bool PluginGuard::isStopped(uint32_t slot) {
    return validSlot(slot) && gGuard.stopState[slot - 1].load(std::memory_order_acquire) != 0;
}

void PluginGuard::stopSlot(uint32_t slot, double seconds) {
    if (!validSlot(slot)) return;
    gGuard.overrunMs[slot - 1].store(secondsToMs(seconds));
    uint32_t expected = 0;
    gGuard.stopState[slot - 1].compare_exchange_strong(expected, 1);
}

size_t PluginGuard::markerLine(char* buf, size_t size, size_t at, uint32_t slot, uint32_t kind) {
    if (!buf || !validSlot(slot) || gGuard.inUse[slot - 1].load(std::memory_order_acquire) != 1) return at;
    LineOut out{buf, size, at};
    out.text("zarn-plugin\t");
    out.text(kindWord(kind));
    out.put('\t');
    out.text(gGuard.slotText[slot - 1]);
    if (const char* path = gGuard.songPath[slot - 1].load()) {
        for (size_t n = 0; n < 1023 && path[n]; ++n)
            if (path[n] != '\t' && path[n] != '\n' && path[n] != '\r') out.put(path[n]);
    }
    out.put('\n');
    return out.at;
}

void PluginGuard::setHangPath(const char* path) {
    size_t n = path ? std::strlen(path) : 0;
    if (n > kGuardHangPathBytes - 1) {
        n = kGuardHangPathBytes - 1;
        while (n > 0 && (static_cast<unsigned char>(path[n]) & 0xC0) == 0x80) --n;
    }
    if (n) std::memcpy(gGuard.hangPath, path, n);
    gGuard.hangPath[n] = 0;
}

void PluginGuard::watchdogTick(double now) {
    uint32_t stuck = 0;
    const uint32_t audio = gGuard.audioSlot.load(std::memory_order_acquire);
    const uint64_t audioStart = gGuard.audioStartNs.load(std::memory_order_acquire);
    const uint32_t marked = gGuard.markSlot.load();
    const uint32_t markedKind = gGuard.markKind.load();
    const uint64_t markStart = gGuard.markStartNs.load();
    if (validSlot(audio) && audioStart != 0 && now - double(audioStart) / 1e9 > 0.25) {
        const double elapsed = now - double(audioStart) / 1e9;
        gGuard.overrunMs[audio - 1].store(secondsToMs(elapsed));
        uint32_t expected = 0;
        gGuard.stopState[audio - 1].compare_exchange_strong(expected, 1);
        stuck = audio + 256 * kCallPlaying;
    } else if (validSlot(marked) && markStart != 0 && now - double(markStart) / 1e9 > 10.0) {
        stuck = marked + 256 * markedKind;
    }
    if (stuck != gGuard.lastHang) {
        gGuard.lastHang = stuck;
        writeHangMarker(stuck);
    }
    for (uint32_t i = 0; i < kGuardSlots; ++i) {
        if (gGuard.inUse[i].load(std::memory_order_acquire) != 1) continue;
        uint32_t expected = 1;
        if (!gGuard.stopState[i].compare_exchange_strong(expected, 2)) continue;
        const uint32_t written = gGuard.reportsWritten.load(std::memory_order_relaxed);
        if (written - gGuard.reportsRead.load(std::memory_order_acquire) > kGuardReports - 1) continue;
        PendingReport& r = gGuard.reports[written % kGuardReports];
        const size_t n = markerLine(r.text, sizeof r.text, 0, i + 1, kCallPlaying);
        r.text[n] = 0;
        r.overrunMs = gGuard.overrunMs[i].load();
        gGuard.reportsWritten.store(written + 1, std::memory_order_release);
    }
}

void runGuardWatchdog(const std::atomic<bool>* stop) {
    while (!stop || !stop->load(std::memory_order_acquire)) {
        const uint64_t start = nowNs();
        const uint64_t deadline = start > UINT64_MAX - 25000000 ? UINT64_MAX : start + 25000000;
        for (uint64_t t = nowNs(); t < deadline; t = nowNs()) {
            uint64_t ms = (deadline - t + 999999) / 1000000;
            if (ms > 86400000) ms = 86400000;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        }
        PluginGuard::watchdogTick(double(nowNs()) / 1e9);
    }
}

void PluginGuard::watchdogLoop() { runGuardWatchdog(nullptr); }

void PluginGuard::addModule(const PluginRef* plugin, uint64_t base, uint64_t size) {
    if (!plugin || base == 0 || size == 0) return;
    char key[200];
    moduleKey(plugin, key, sizeof key);
    const uint32_t count = gGuard.moduleCount.load(std::memory_order_acquire);
    PluginModule* entry = nullptr;
    for (uint32_t i = 0; i < count; ++i)
        if (std::strcmp(gGuard.modules[i].key, key) == 0) entry = &gGuard.modules[i];
    const bool added = !entry;
    if (added) {
        if (count >= kGuardModules) return;
        entry = &gGuard.modules[count];
    } else if (entry->base.load() == base && entry->size.load() == size) {
        return;
    }
    entry->base.store(0);
    entry->size.store(0);
    std::memcpy(&entry->plugin, plugin, sizeof *plugin);
    std::memcpy(entry->key, key, sizeof key);
    LineOut out{entry->description, sizeof entry->description, 0};
    putField(out, pluginFormatName(plugin->format));
    putField(out, plugin->id);
    putField(out, plugin->name);
    putField(out, plugin->vendor);
    putField(out, plugin->version);
    out.put('\t');
    entry->description[out.at] = 0;
    entry->size.store(size);
    entry->base.store(base);
    if (added) gGuard.moduleCount.store(count + 1, std::memory_order_release);
}

size_t PluginGuard::attributeCrash(char* out, size_t size, const uint64_t* addresses, uint32_t count) {
    if (!out || size == 0) return 0;
    const uint32_t marked = gGuard.markSlot.load();
    const uint32_t markedKind = gGuard.markKind.load();
    const uint32_t audio = gGuard.audioSlot.load();
    const PluginModule* hit = nullptr;
    const uint32_t modules = gGuard.moduleCount.load(std::memory_order_acquire);
    for (uint32_t a = 0; addresses && a < count && !hit && modules; ++a) {
        const uint64_t address = addresses[a];
        if (address == 0) continue;
        for (uint32_t m = 0; m < modules && m < kGuardModules; ++m) {
            const uint64_t base = gGuard.modules[m].base.load();
            const uint64_t length = gGuard.modules[m].size.load();
            if (base && length && address >= base && address - base < length) {
                hit = &gGuard.modules[m];
                break;
            }
        }
    }
    size_t at = 0;
    uint32_t written = 0;
    if (hit) {
        const size_t keyLength = std::strlen(hit->key);
        uint32_t chosen = 0;
        for (uint32_t s = 1; s <= kGuardSlots; ++s) {
            if (gGuard.inUse[s - 1].load(std::memory_order_acquire) != 1) continue;
            if (std::strncmp(gGuard.slotText[s - 1], hit->key, keyLength) != 0) continue;
            if (chosen == 0 || s == marked || s == audio) chosen = s;
        }
        if (chosen) {
            at = markerLine(out, size, at, chosen, chosen == marked ? markedKind : kCallPlaying);
            written = chosen;
        } else {
            LineOut line{out, size, at};
            line.text("zarn-plugin\tplaying\t");
            line.text(hit->description);
            line.put('\n');
            at = line.at;
        }
    }
    if (marked != written) at = markerLine(out, size, at, marked, markedKind);
    if (audio != marked && audio != written) at = markerLine(out, size, at, audio, kCallPlaying);
    out[at] = 0;
    return at;
}

void resetPluginGuardForTest(bool noWatchdog) {
    const uint8_t started = gGuard.watchdogStarted.load();
    gGuard.~PluginGuard();
    std::memset(static_cast<void*>(&gGuard), 0, sizeof gGuard);
    new (&gGuard) PluginGuard();
    gGuard.watchdogStarted.store(started || noWatchdog ? 1 : 0);
}

}  // namespace kv
