// Reads the input as the text of a crash report or hang marker and as a
// plugin trouble log: whatever is found is valid, and the log written back
// from what was read reads again to the same entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/audio/plugins/guard/PluginMarker.h"
#include "core/audio/plugins/guard/PluginTroubles.h"
#include "core/io/json/Json.h"

namespace {

void require(bool ok) {
    if (!ok) std::abort();
}

bool terminated(const char* text, size_t size) { return std::memchr(text, 0, size) != nullptr; }

void checkMarker(const char* text, size_t size) {
    kv::PluginMarker m;
    if (!kv::parsePluginMarker(text, size, &m)) {
        for (size_t i = 0; i < sizeof m; ++i) require(reinterpret_cast<const uint8_t*>(&m)[i] == 0);
        return;
    }
    require(kv::PluginRef::isValid(m.plugin));
    require(m.kind >= 1 && m.kind <= 3 && m.hung <= 1);
    require(terminated(m.songPath, sizeof m.songPath) && terminated(m.songName, sizeof m.songName) &&
            terminated(m.track, sizeof m.track));
    require(std::strchr(m.track, '\t') == nullptr && std::strchr(m.track, '\n') == nullptr);
    char line[600];
    const int n = kv::PluginMarker::describe(&m, line, sizeof line);
    require(n >= 0 && size_t(n) < sizeof line);
    kv::CrashNotice notice;
    kv::pluginCrashNotice(&m, true, &notice);
    require(terminated(notice.body, sizeof notice.body));
}

void checkTroubles(const char* text, size_t size) {
    static kv::PluginTrouble first[kv::kMaxPluginTroubles], second[kv::kMaxPluginTroubles];
    const uint32_t n = kv::readPluginTroubles(text, size, first, kv::kMaxPluginTroubles);
    require(n <= kv::kMaxPluginTroubles);
    for (uint32_t i = 0; i < n; ++i) {
        require(kv::PluginRef::isValid(first[i].plugin));
        require(first[i].kind >= 1 && first[i].kind <= 3);
        require(first[i].count >= 1 && first[i].count <= kv::kMaxTroubleCount);
        require(terminated(first[i].day, sizeof first[i].day) && terminated(first[i].report, sizeof first[i].report));
    }
    if (n == 0) return;
    kv::JsonWriter w;
    w.init(nullptr);
    kv::writePluginTroubles(first, n, &w);
    const uint32_t again = kv::readPluginTroubles(w.out.data, w.out.count, second, kv::kMaxPluginTroubles);
    require(again == n);
    require(std::memcmp(first, second, n * sizeof first[0]) == 0);
    w.free();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    checkMarker(text, size);
    checkTroubles(text, size);
    return 0;
}
