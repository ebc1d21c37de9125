#include <gtest/gtest.h>

#include "core/model/DocumentTesting.h"
#include "core/ui/frame/KVView.h"

namespace kv {
namespace {

TEST(TrackInputFamily, ByKindOfTheCurrentTrack) {
    TestDocument doc;
    Track t;
    doc->makeStringTrack(&t, "Guitar", 0);
    putRow(&doc.d, kRecordTrack, t);
    doc->makeKeysTrack(&t, "Piano", 0, 21, 108);
    putRow(&doc.d, kRecordTrack, t);
    doc->makeDrumTrack(&t, "Drums", 0);
    putRow(&doc.d, kRecordTrack, t);
    doc->makeAudioTrack(&t, "Vocals");
    putRow(&doc.d, kRecordTrack, t);
    doc->makeChordsTrack(&t, "Chords");
    putRow(&doc.d, kRecordTrack, t);

    ASSERT_EQ(doc->tracks.count, 5u);

    KVView view = {};
    view.document = &doc.d;
    const uint32_t want[] = {kInputStrings, kInputKeys, kInputDrums, kInputOther, kInputOther, kInputOther};
    for (int32_t i = 0; i < 6; ++i) {
        view.currentTrack = i;
        EXPECT_EQ(trackInputFamily(view), want[i]) << i;
    }
    view.currentTrack = -1;
    EXPECT_EQ(trackInputFamily(view), kInputOther);
    view.document = nullptr;
    view.currentTrack = 0;
    EXPECT_EQ(trackInputFamily(view), kInputOther);
}

}  // namespace
}  // namespace kv
