#include <gtest/gtest.h>

#include <memory>

#include "core/edit/Editor.h"
#include "core/model/DocumentTesting.h"
#include "core/net/Permissions.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"

namespace kv {
namespace {

Permissions rights(uint32_t areas, bool ownOnly, std::initializer_list<int32_t> tracks) {
    Permissions p = {};
    p.areaMask = areas;
    p.ownTracksOnly = ownOnly;
    for (int32_t t : tracks) p.tracks[p.trackCount++] = t;
    return p;
}

TEST(Capabilities, Tables) {
    TestDocument doc;
    const uint32_t a = doc->addStringTrack("A", 0);
    const uint32_t b = doc->addStringTrack("B", 0);
    const uint32_t voice = doc->addVoice(b);
    const uint32_t clip = doc->addClip(b, 3840);
    const uint32_t placement = doc->addPlacement(voice, clip, 0);
    const uint64_t note = putFrettedNote(&doc.d, clip, 0, 0, 3);
    auto editor = std::make_unique<Editor>();
    SongUiState song = {};
    KVView view;
    initSongView(&view, &doc.d, nullptr, &song, nullptr, nullptr);
    // Without an Editor everything may be done.
    EXPECT_TRUE(KVView::mayDo(&view, kAreaNotes));
    EXPECT_TRUE(KVView::canEditSelection(&view));
    view.editor = editor.get();

    struct Case {
        Permissions first;
        bool hasSecond;
        Permissions second;
        uint32_t mask;
        int32_t current;
        bool mayDo, mayEditTrack, canEditSelection;
        const char* why;
    } cases[] = {
        {rights(kAllAreas, false, {}), false, {}, kAreaNotes, 0, true, true, true, "editor"},
        {rights(kAreaPlayback, false, {}), false, {}, kAreaNotes, 0, false, false, false, "listener"},
        {rights(kAreaNotes | kAreaSound, true, {int32_t(b)}), false, {}, kAreaNotes, 0, true, false, true,
         "own track B: the current track A is not"},
        {rights(kAreaNotes | kAreaSound, true, {int32_t(b)}), false, {}, kAreaNotes, 1, true, true, true, "own track B"},
        {rights(kAreaNotes, true, {}), false, {}, kAreaNotes, 1, false, false, false, "own tracks and none"},
        {rights(kAreaNotes, true, {}), false, {}, kAreaScoreLook, 1, false, false, false, "no score look area"},
        {rights(kAreaScoreLook, true, {}), false, {}, kAreaScoreLook, 1, true, true, false, "other areas ignore tracks"},
        {rights(kAllAreas, false, {}), true, rights(kAreaNotes, false, {}), kAreaNotes, 1, true, true, false,
         "the second policy refuses the clip"},
        {rights(kAllAreas, false, {}), false, {}, kAreaNotes, 9, true, true, true, "current track out of range asks 0"},
        {rights(kAreaNotes, true, {int32_t(a)}), false, {}, kAreaNotes, 9, true, false, false, "track 0 is nobody's"},
    };
    const uint64_t selected[] = {note};
    const uint32_t clips[] = {placement};
    song.selectedEntities = selected;
    song.selectedEntityCount = 1;
    song.selectedPlacements = clips;
    song.selectedPlacementCount = 1;
    for (const Case& c : cases) {
        editor->history.validatorA = &c.first;
        editor->history.validatorB = c.hasSecond ? &c.second : nullptr;
        view.currentTrack = c.current;
        EXPECT_EQ(KVView::mayDo(&view, c.mask), c.mayDo) << c.why;
        EXPECT_EQ(KVView::mayEditCurrentTrack(&view, c.mask), c.mayEditTrack) << c.why;
        EXPECT_EQ(KVView::canEditSelection(&view), c.canEditSelection) << c.why;
    }
    song.selectedEntityCount = song.selectedPlacementCount = 0;
    EXPECT_TRUE(KVView::canEditSelection(&view)) << "an empty selection can be edited";
    KVView::close(&view);
}

}  // namespace
}  // namespace kv
