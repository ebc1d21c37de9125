#pragma once

// Test support: a clean guard (no watchdog thread; tests tick it by hand),
// default preferences, an empty unsaved trouble log and a scratch folder.

#include <gtest/gtest.h>

#include <string>

#include "core/app/Preferences.h"
#include "core/audio/plugins/guard/PluginGuard.h"
#include "core/audio/plugins/guard/PluginTroubles.h"
#include "tests/support/TempFolder.h"

namespace kv {

inline PluginRef testPlugin(uint8_t format, const char* id, const char* name, const char* vendor = "Acme",
                            const char* version = "1.0") {
    PluginRef ref;
    makePluginRef(&ref, format, id, name, vendor, version);
    return ref;
}

inline SongId testSong(uint8_t first) {
    SongId id{};
    for (int i = 0; i < 16; ++i) id.bytes[i] = uint8_t(first + i);
    return id;
}

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        resetPluginGuardForTest(true);
        copyPreferences(&saved);
        Preferences p;
        p.setDefaults(false);
        applyPreferences(&p);
        loadPluginTroubles(nullptr);
    }
    void TearDown() override {
        resetPluginGuardForTest(true);
        applyPreferences(&saved);
        loadPluginTroubles(nullptr);
    }
    Preferences saved;
    TempFolder folder{"zarn-guard"};
};

}  // namespace kv
