// Track builders and direct appenders once a live session's id block is used
// up: they go on handing out ids, as addVoice does, instead of stopping.
#include <gtest/gtest.h>

#include <functional>

#include "core/model/Document.h"
#include "core/model/DocumentTesting.h"

namespace kv {
namespace {

TEST(TrackMakers, KeepTakingIdsPastAUsedUpIdBlock) {
    struct Case {
        const char* name;
        std::function<uint32_t(Document&)> make;
        uint8_t kind;
    };
    const Case cases[] = {
        {"makeStringTrack", [](Document& d) { Track t; return d.makeStringTrack(&t, "G", 0)->id; }, kTrackStrings},
        {"makeDrumTrack", [](Document& d) { Track t; return d.makeDrumTrack(&t, "D", 1)->id; }, kTrackDrums},
        {"makeKeysTrack", [](Document& d) { Track t; return d.makeKeysTrack(&t, "K", 0, 36, 96)->id; }, kTrackKeys},
        {"makeAudioTrack", [](Document& d) { Track t; return d.makeAudioTrack(&t, "A")->id; }, kTrackAudio},
        {"makeChordsTrack", [](Document& d) { Track t; return d.makeChordsTrack(&t, "C")->id; }, kTrackChords},
        {"addStringTrack", [](Document& d) { return d.addStringTrack("G", 0); }, kTrackStrings},
        {"addDrumTrack", [](Document& d) { return d.addDrumTrack("D", 0); }, kTrackDrums},
    };
    for (const Case& c : cases) {
        TestDocument doc;
        doc->useIdBlock(3);
        ASSERT_EQ(doc->nextId, 3u << 20) << c.name;
        // The block's last id goes, then the block is used up.
        doc->nextId = doc->idEnd - 1;
        uint32_t first = c.make(doc.d);
        ASSERT_EQ(doc->nextId, doc->idEnd) << c.name;
        uint32_t second = c.make(doc.d);
        EXPECT_EQ(first, (4u << 20) - 1) << c.name;
        EXPECT_EQ(second, 4u << 20) << c.name;
        EXPECT_EQ(doc->nextId, (4u << 20) + 1) << c.name;
        // The direct appenders stored what they built.
        if (const Track* t = doc->trackById(second)) {
            EXPECT_EQ(t->kind, c.kind) << c.name;
        }
    }
}

}  // namespace
}  // namespace kv
