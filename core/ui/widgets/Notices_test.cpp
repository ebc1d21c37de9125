#include <gtest/gtest.h>

#include <string>

#include "core/ui/widgets/WidgetTesting.h"

namespace kv {
namespace {

TEST(Notices, EmptyMessages) {
    TestPainter t(0, 0);
    t.p.emptyMessage(0, 0, 400, 200, "No tracks", nullptr);
    EXPECT_EQ(t.take(), "T 200,104 f1 2 232428ff No tracks");
    // 400 wide: lines up to 320 points, 6.5 a byte: 49 bytes. Three lines: top = 100 - 32 + 12.
    const std::string body = std::string(30, 'a') + " " + std::string(30, 'b') + " " + std::string(60, 'c');
    t.p.emptyMessage(0, 0, 400, 200, "Empty", body.c_str());
    EXPECT_EQ(t.take(), "T 200,80 f1 2 232428ff Empty | T 200,96 f0 2 62656eff " + std::string(30, 'a') +
                            " | T 200,112 f0 2 62656eff " + std::string(30, 'b') + " | T 200,128 f0 2 62656eff " +
                            std::string(60, 'c'));
}

TEST(Notices, HintBubbles) {
    TestPainter t(0, 0);
    t.p.hintBubble(100, 50, 200, "", 255);
    EXPECT_EQ(t.take(), "");
    // "Tap" is 19.5 wide: W = 47.5, one line.
    t.p.hintBubble(100, 50, 200, "Tap", 255);
    EXPECT_EQ(t.take(), "R 70.25,20,129.75,62 r21 00000007 | R 72.25,20,127.75,58 r19 00000007 | R 74.25,20,125.75,54 "
                        "r17 00000007 | R 76.25,20,123.75,50 r15 f9f9f9ff | O 76.25,20,123.75,50 r15 23242814 | T 100,40 "
                        "f1 10 232428ff Tap");
    // Too wide for 100 points: two lines, box 16 taller; half opacity halves every alpha.
    t.p.hintBubble(100, 50, 100, "Hold to drag", 128);
    const std::string s = t.take();
    EXPECT_NE(s.find("R 63.25,4,136.75,50 r15 f9f9f980"), std::string::npos) << s;
    EXPECT_NE(s.find("T 100,24 f1 10 23242880 Hold to"), std::string::npos) << s;
    EXPECT_NE(s.find("T 100,40 f1 10 23242880 drag"), std::string::npos) << s;
}

TEST(Notices, Cards) {
    TestPainter t(0, 0);
    const float w = t.p.noticeWidth("Saved", nullptr, "Undo", true);
    EXPECT_EQ(w, 32.5f + 36 + 26 + 12 + 30 + 14);
    EXPECT_TRUE(t.p.noticeFits(w, "Saved", nullptr, "Undo", true));
    EXPECT_FALSE(t.p.noticeFits(w - 0.5f, "Saved", nullptr, "Undo", true));
    NoticeFrame frame;
    NoticeRects rects;
    t.p.notice(500, 10, 400, 7, false, "Saved", nullptr, "Undo", 255, &frame, NoticeOptions{1, 0, 0}, &rects);
    const std::string s = t.take();
    // Any unknown status draws the info dot in the secondary text colour.
    EXPECT_NE(s.find("R 355.5,24,361.5,30 r3 62656eff"), std::string::npos) << s;
    EXPECT_EQ(frame.x0, 500 - (w + 8));
    EXPECT_EQ(frame.iconX, frame.x0 + 17);
    EXPECT_EQ(rects.close[0], 482 - 12);
    EXPECT_EQ(rects.action[2], 482 - 18 + 6);
    t.p.noticePlain(500, 10, 400, kNoticeSuccess, true, "Done", nullptr, nullptr, 255, nullptr);
    EXPECT_EQ(t.take().find("w1.8"), std::string::npos) << "no icon";
}

}  // namespace
}  // namespace kv
