#include <gtest/gtest.h>

#include <cstring>

#include "core/model/DocumentTesting.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/frame/WindowNotices.h"
#include "core/ui/layout/PaneKinds.h"

namespace kv {
namespace {

WindowNotice noticeOf(const char* title, const char* action, float lifetime, uint32_t kind = 0) {
    WindowNotice n = {};
    n.kind = kind;
    std::strncpy(n.title, title, sizeof n.title - 1);
    std::strncpy(n.actionLabel, action, sizeof n.actionLabel - 1);
    n.lifetime = lifetime;
    return n;
}

struct WindowNotices : ::testing::Test {
    TestDocument doc;
    SongUiState song = {};
    KVView view;
    void SetUp() override {
        doc->addStringTrack("One", 0);
        doc->addStringTrack("Two", 0);
        initSongView(&view, &doc.d, nullptr, &song, nullptr, nullptr);
        view.paneKind = kPaneMixer;
        song.transportOwner = &view;
    }
    void TearDown() override { KVView::close(&view); }
    // The frame at time t, answering how many notices remain.
    uint32_t frameAt(double t) {
        drawFrame(&view, t);
        return song.noticeCount;
    }
};

TEST_F(WindowNotices, QueueAndLifetimes) {
    for (int i = 0; i < 4; ++i) SongUiState::postNotice(&song, noticeOf(i == 3 ? "fourth" : "old", "", -1));
    EXPECT_EQ(song.noticeCount, 3u);
    EXPECT_EQ(song.notices[0].id, 2u);
    EXPECT_STREQ(song.notices[2].title, "fourth");
    while (song.noticeCount) SongUiState::removeNotice(&song, 0);

    SongUiState::postNotice(&song, noticeOf("with action", "Undo", 0));
    SongUiState::postNotice(&song, noticeOf("plain", "", 0));
    SongUiState::postNotice(&song, noticeOf("stays", "", -1));
    struct Step {
        double t;
        uint32_t left;
    } steps[] = {{1, 3}, {4.9, 3}, {5.1, 2}, {10.9, 2}, {11.1, 1}, {100, 1}};
    for (const Step& s : steps) EXPECT_EQ(frameAt(s.t), s.left) << s.t;
    EXPECT_STREQ(song.notices[0].title, "stays");
}

TEST_F(WindowNotices, HoverPausesTheCountdown) {
    SongUiState::postNotice(&song, noticeOf("plain", "", 0));
    frameAt(1);
    ASSERT_EQ(view.noticeRectCount, 1u);
    const float* card = view.noticeRects[0].card;
    noticeInput(&view, {kNoticeHover, card[0] + 5, card[1] + 5});
    EXPECT_EQ(frameAt(3), 1u);
    EXPECT_EQ(frameAt(9), 1u);
    EXPECT_NEAR(song.notices[0].shownSeconds, 0, 1e-9);
    noticeInput(&view, {kNoticeHover, 0, 0});
    EXPECT_EQ(frameAt(12), 1u);
    EXPECT_EQ(frameAt(16.1), 0u);
}

TEST_F(WindowNotices, SwipesActionsAndMisses) {
    SongUiState::postNotice(&song, noticeOf("swipe me", "", -1));
    frameAt(1);
    float* card = view.noticeRects[0].card;
    const float x = card[0] + 40, y = (card[1] + card[3]) / 2;
    EXPECT_EQ(noticeInput(&view, {kNoticePress, x, y}) & 0xff, 1u);
    EXPECT_EQ(noticeInput(&view, {kNoticeDrag, x + 20, y}) & 0xff, 1u);
    noticeInput(&view, {kNoticeRelease, x + 31, y});
    EXPECT_EQ(song.noticeCount, 0u);

    WindowNotice go = noticeOf("Go to the solo", "Show", -1, kNoticeKindGoTo);
    go.trackId = doc->tracks.data[1].id;
    go.tick = 7680;
    SongUiState::postNotice(&song, go);
    frameAt(2);
    card = view.noticeRects[0].card;
    const float gx = card[0] + 40, gy = (card[1] + card[3]) / 2;
    // Released outside the card: nothing happens.
    noticeInput(&view, {kNoticePress, gx, gy});
    noticeInput(&view, {kNoticeRelease, gx - 10, card[1] - 15});
    EXPECT_EQ(song.noticeCount, 1u);
    // Released inside, 10 points from the press: the action runs.
    noticeInput(&view, {kNoticePress, gx, gy});
    noticeInput(&view, {kNoticeRelease, gx + 10, gy});
    EXPECT_EQ(song.noticeCount, 0u);
    EXPECT_EQ(view.currentTrack, 1);
    EXPECT_EQ(view.caretTick, 7680);
}

TEST_F(WindowNotices, CompactViewsAndOtherViews) {
    SongUiState::postNotice(&song, noticeOf("first", "", -1));
    SongUiState::postNotice(&song, noticeOf("second", "", -1));
    KVView other;
    initSongView(&other, &doc.d, nullptr, &song, nullptr, nullptr);
    other.paneKind = kPaneMixer;
    drawFrame(&other, 1);
    EXPECT_EQ(other.noticeRectCount, 0u);
    EXPECT_EQ(song.notices[0].lastUpdate, -1);
    KVView::close(&other);
    view.layoutClass = kLayoutPhone;
    EXPECT_EQ(frameAt(1), 1u);
    EXPECT_STREQ(song.notices[0].title, "second");
}

}  // namespace
}  // namespace kv
