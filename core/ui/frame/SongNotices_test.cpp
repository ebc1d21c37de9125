#include <gtest/gtest.h>

#include <string>

#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"

namespace kv {
namespace {

struct SongNotices : ::testing::Test {
    SongUiState song = {};
    KVView view;
    void SetUp() override { initSongView(&view, nullptr, nullptr, &song, nullptr, nullptr); }
    void TearDown() override { KVView::close(&view); }
};

TEST_F(SongNotices, FirstFrameOnlyRecords) {
    song.refusedEditCounter = 3;
    song.readOnlyCounter = 2;
    stepSongNotices(&view, 1);
    EXPECT_STREQ(view.statusNotice, "");
}

TEST_F(SongNotices, RefusalsAndReadOnlyStates) {
    stepSongNotices(&view, 1);
    song.refusedEditCounter += 2;  // two refused edits between frames: one notice
    stepSongNotices(&view, 2);
    EXPECT_STREQ(view.statusNotice, "Read only for now");
    EXPECT_EQ(view.statusNoticeKind, 1);
    EXPECT_EQ(view.statusNoticeExpiry, 8);
    song.readOnly = 1;
    ++song.readOnlyCounter;
    stepSongNotices(&view, 10);
    EXPECT_STREQ(view.statusNotice, "Read only \xC2\xB7 Keep to edit");
    EXPECT_EQ(view.statusNoticeExpiry, 16);
    ++song.readOnlyCounter;
    stepSongNotices(&view, 20);
    EXPECT_EQ(view.statusNoticeExpiry, 21.5) << "the second time it is short";
    // A kind 2 notice goes as soon as the song is no longer read only; kind 1 stays until it expires.
    song.readOnly = 0;
    stepSongNotices(&view, 20.1);
    EXPECT_STREQ(view.statusNotice, "");
    ++song.refusedEditCounter;
    stepSongNotices(&view, 30);
    stepSongNotices(&view, 30.1);
    EXPECT_STREQ(view.statusNotice, "Read only for now");
}

TEST_F(SongNotices, OnlyTheViewThatTookInput) {
    KVView other;
    initSongView(&other, nullptr, nullptr, &song, nullptr, nullptr);
    stepSongNotices(&view, 1);
    stepSongNotices(&other, 1);
    song.lastInput = &other;
    song.readOnly = 1;
    ++song.notKeptCounter;
    stepSongNotices(&view, 2);
    stepSongNotices(&other, 2);
    EXPECT_STREQ(view.statusNotice, "");
    EXPECT_STREQ(other.statusNotice, "Changes here aren\xE2\x80\x99t kept");
    KVView::close(&other);
}

}  // namespace
}  // namespace kv
