#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/model/DocumentTesting.h"
#include "core/ui/access/PaneStatus.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/layout/PaneKinds.h"

namespace kv {
namespace {

struct StatusLine : ::testing::Test {
    TestDocument doc;
    SongUiState song = {};
    KVView view;
    uint32_t clip = 0;
    void SetUp() override {
        const uint32_t track = doc->addStringTrack("Lead", 0);
        const uint32_t voice = doc->addVoice(track);
        clip = doc->addClip(track, 4 * 3840);
        doc->addPlacement(voice, clip, 3840);
        // Bar 3 (from tick 7680): four notes, the first on the G string at fret 5.
        putFrettedNote(&doc.d, clip, 3840, 2, 5);
        putFrettedNote(&doc.d, clip, 3840 + 960, 0, 3);
        putFrettedNote(&doc.d, clip, 3840 + 1920, 1, 1);
        putFrettedNote(&doc.d, clip, 3840 + 2880, 3, 2);
        putFrettedNote(&doc.d, clip, 0, 3, 2);
        initSongView(&view, &doc.d, nullptr, &song, nullptr, nullptr);
    }
    void TearDown() override { KVView::close(&view); }
    std::string line(uint32_t kind) {
        char out[600];
        const uint32_t n = paneStatusText(&view, kind, out, sizeof out);
        EXPECT_EQ(n, std::strlen(out));
        return out;
    }
};

TEST_F(StatusLine, Lines) {
    struct Case {
        uint32_t kind;
        int64_t caret;
        uint8_t string;
        uint8_t playing;
        double playTick;
        const char* want;
    } cases[] = {
        {kPaneTracks, 7680, 2, 0, 0, "Editor. Lead, bar 3, beat 1, string 3. On the caret: fret 5, C4. 4 notes in this bar."},
        {kPaneTracks, 7680 + 960, 2, 0, 0, "Editor. Lead, bar 3, beat 2, string 3. 4 notes in this bar."},
        {kPaneTracks, 7680 + 960, 0, 0, 0, "Editor. Lead, bar 3, beat 2, string 1. On the caret: fret 3, G4. 4 notes in this bar."},
        {kPaneTracks, 30000, 0, 0, 0, "Editor. Lead, bar 8, beat 4, string 1. No notes in this bar."},
        {kPaneTracks, 3840, 3, 0, 0, "Editor. Lead, bar 2, beat 1, string 4. On the caret: fret 2, E3. 1 note in this bar."},
        {kPaneArrangement, 7680, 0, 0, 0, "Arranger. Lead, bar 3, beat 1."},
        {kPaneMixer, 7680, 0, 0, 0, "Mixer. Lead."},
        {kPaneScore, 0, 0, 1, 1920, "Score. Playing, bar 1, beat 3."},
        {kPaneMixer, 0, 0, 1, 1920, "Mixer. Lead."},
        {kPaneTransport, 0, 0, 0, 0, "Transport. Stopped, bar 1, beat 1, 120 bpm."},
        {kPaneTransport, 0, 0, 1, 3840 * 2 + 960, "Transport. Playing, bar 3, beat 2, 120 bpm."},
        {kPanePlaylist, 0, 0, 0, 0, "Playlist."},
    };
    for (const Case& c : cases) {
        view.caretTick = c.caret;
        view.caretString = c.string;
        song.playing = c.playing;
        view.playTick = c.playTick;
        EXPECT_EQ(line(c.kind), c.want);
    }
}

TEST_F(StatusLine, SelectedNotes) {
    std::vector<uint64_t> notes;
    for (int i = 0; i < 5; ++i) notes.push_back(putFrettedNote(&doc.d, clip, 100 + i, uint8_t(i), int8_t(i + 1)));
    song.selectedEntities = notes.data();
    song.selectedEntityCount = 5;
    view.caretTick = 30000;
    EXPECT_EQ(line(kPaneArrangement), "Arranger. Lead, bar 8, beat 4. 5 notes selected: fret 1 on string 1, fret 2 on "
                                      "string 2, fret 3 on string 3, \xE2\x80\xA6.");
    EXPECT_EQ(line(kPaneMixer), "Mixer. Lead.");
    song.selectedEntityCount = 1;
    EXPECT_EQ(line(kPaneChart), "Chart. Lead, bar 8, beat 4. 1 note selected: fret 1 on string 1.");
}

TEST_F(StatusLine, PickupBarsAndCuts) {
    doc->meters.set(0, 1, 4, true);
    view.caretTick = 0;
    EXPECT_EQ(line(kPaneArrangement), "Arranger. Lead, the pickup, beat 1.");
    view.caretTick = 960;
    EXPECT_EQ(line(kPaneArrangement), "Arranger. Lead, bar 1, beat 1.");
    char small[10];
    const uint32_t n = paneStatusText(&view, kPaneArrangement, small, sizeof small);
    EXPECT_EQ(n, std::strlen("Arranger. Lead, bar 1, beat 1."));
    EXPECT_STREQ(small, "Arranger.");
    EXPECT_EQ(paneStatusText(&view, kPaneArrangement, small, 0), 0u);
    view.document = nullptr;
    EXPECT_EQ(line(kPaneScore), "Score.");
    EXPECT_EQ(line(21), "Pane.");
}

}  // namespace
}  // namespace kv
