#include <gtest/gtest.h>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

// Every record pool of the song answers the one by-id lookup.
TEST(PoolLookup, OneLookupForEveryPool) {
    TestDocument doc;
    int32_t media = MediaSources::addNamed(&doc.d.media, "Take", "take.wav");
    float samples[64];
    for (uint32_t i = 0; i < 64; ++i) samples[i] = i == 0 ? 1.0f : 0.5f / float(i + 1);
    uint32_t impulse = addImpulseResponse(&doc.d.impulses, "Room", samples, 64, 1, 48000.0, 0, nullptr, 0, 0, nullptr);
    PluginRef ref;
    makePluginRef(&ref, kPluginClap, "com.example.verb", "Verb", "Example", "1.0");
    uint32_t plugin = addPluginInstance(&doc.d.plugins, ref, nullptr, 0, nullptr, 0, 0, 0);
    const char pdf[] = "%PDF-1.4";
    uint32_t sheet = addPdfSheet(&doc.d.sheets, "Part", pdf, sizeof pdf, 1, 0, 0);
    const uint8_t glyphs[] = {1, 2, 3};
    uint32_t font = addSongFont(&doc.d.fonts, "Serif", nullptr, 0, glyphs, sizeof glyphs, 0);
    ASSERT_TRUE(media && impulse && plugin && sheet && font);

    const Document& d = doc.d;
    EXPECT_EQ(MediaSources::byId(&d.media, media)->id, media);
    EXPECT_EQ(MediaSources::byId(&d.impulses, impulse)->id, impulse);
    EXPECT_EQ(MediaSources::byId(&d.plugins, plugin)->id, plugin);
    EXPECT_EQ(MediaSources::byId(&d.sheets, sheet)->id, sheet);
    EXPECT_EQ(MediaSources::byId(&d.fonts, font)->id, font);
    EXPECT_EQ(MediaSources::byId(&d.plugins, plugin + 100), nullptr);
    EXPECT_EQ(MediaSources::byId(&d.sheets, sheet + 100), nullptr);
    EXPECT_EQ(MediaSources::byId(&doc.d.plugins, plugin), pluginInstanceById(&doc.d.plugins, plugin));
}

}  // namespace
}  // namespace kv
