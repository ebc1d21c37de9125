#include <gtest/gtest.h>

#include <string>

#include "core/ui/widgets/WidgetTesting.h"

namespace kv {
namespace {

size_t countOf(const std::string& s, const std::string& what) {
    size_t n = 0;
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

TEST(ValueControls, Streams) {
    const char* labels[] = {"A", "B", "C"};
    struct Case {
        const char* what;
        uint8_t appearance, sizeClass;
        const char* state;
        std::string want;
    } cases[] = {
        {"segmented0", 0, 0, "", "R 0,0,90,28 r6 0000000f"},
        {"segmented", 0, 0, "",
         "R 0,0,90,28 r6 0000000f | T 15,18 f0 2 62656eff A | R 32,3,58,27 r4 00000007 | R 32,2,58,26 r4 ffffffff | T "
         "45,18 f1 2 232428ff B | R 62,2,88,26 r4 00000017 | T 75,18 f0 2 62656eff C"},
        {"segmented", 1, 0, "d",
         "R 0,0,90,28 r6 ffffff07 | T 15,18 f0 2 969aa366 A | R 32,3,58,27 r4 0000000e | R 32,2,58,26 r4 3a3d4566 | T "
         "45,18 f1 2 dcdde166 B | T 75,18 f0 2 969aa366 C"},
        {"slider", 0, 0, "",
         "R 10,18,110,22 r2 00000024 | R 10,18,60,22 r2 98640dff | R 53,14,67,28 r7 00000007 | R 53,13,67,27 r7 ffffffff | "
         "O 53,13,67,27 r7 00000029"},
        {"sliderLow", 0, 1, "",
         "R 10,18,110,22 r2 00000024 | R -2,9,22,33 r12 00000007 | R -2,8,22,32 r12 ffffffff | O -2,8,22,32 r12 00000029"},
        {"sliderHigh", 0, 0, "", "R 10,18,110,22 r2 00000024 | R 10,18,110,22 r2 98640dff | R 103,14,117,28 r7 00000007 | "
                                  "R 103,13,117,27 r7 ffffffff | O 103,13,117,27 r7 00000029"},
        {"switch", 0, 0, "o", "R 68,10.5,100,29.5 r9.5 98640dff | R 83,13.5,98,28.5 r7.5 00000007 | R 83,12.5,98,27.5 r7.5 ffffffff"},
        {"switch", 0, 0, "p", "R 68,10.5,100,29.5 r9.5 00000036 | R 70,13.5,85,28.5 r7.5 00000007 | R 70,12.5,85,27.5 r7.5 ffffffff"},
        {"checkbox", 0, 0, "o", "R 0,0,14,14 r4 98640dff | L 3.5,7.5,6,10 w1.6 ffffffff | L 6,10,10.5,4.5 w1.6 ffffffff"},
        {"checkbox", 0, 0, "hf", "R 0,0,14,14 r4 00000017 | O 0,0,14,14 r4 00000029 | O -3,-3,17,17 r7 98640dff | O "
                                 "-4,-4,18,18 r8 98640dff"},
        {"stepper", 0, 0, "",
         "R 0,0,100,28 r6 0000000f | R 72,0,100,28 r6 00000017 | L 9.5,14,18.5,14 w1.4 232428ff | L 81.5,14,90.5,14 w1.4 "
         "232428ff | L 86,9.5,86,18.5 w1.4 232428ff | T 50,18 f0 2 232428ff 120"},
        {"field", 0, 0, "o",
         "R -3,-3,103,31 r9 98640d1f | R 0,0,100,28 r6 ffffffff | O 0,0,100,28 r6 98640dff | T 8,18 f0 8 232428ff abc"},
        {"fieldEmpty", 0, 0, "hf",
         "R 0,0,100,28 r6 ffffffff | O 0,0,100,28 r6 98640d73 | T 8,18 f0 8 62656eff Name | O -3,-3,103,31 r9 98640dff | O "
         "-4,-4,104,32 r10 98640dff"},
        {"popup", 0, 0, "o",
         "R 0,0,100,28 r6 00000021 | T 10,18 f0 8 232428ff Bass | L 84.5,12.425,88,15.925 w1.2 62656eff | L "
         "88,15.925,91.5,12.425 w1.2 62656eff"},
        {"popup", 0, 0, "pd",
         "R 0,0,100,28 r6 00000006 | T 10,18 f0 8 23242866 Bass | L 84.5,12.425,88,15.925 w1.2 62656e66 | L "
         "88,15.925,91.5,12.425 w1.2 62656e66"},
    };
    for (const auto& c : cases) {
        TestPainter t(c.appearance, c.sizeClass);
        const WidgetState s = stateOf(c.state);
        const std::string what = c.what;
        if (what == "segmented0") t.p.segmented(0, 0, 90, 28, labels, 0, 1, 2, false);
        if (what == "segmented") t.p.segmented(0, 0, 90, 28, labels, 3, 1, 2, s.disabled);
        if (what == "slider") t.p.slider(10, 110, 20, 0.5f, s);
        if (what == "sliderLow") t.p.slider(10, 110, 20, -1, s);
        if (what == "sliderHigh") t.p.slider(10, 110, 20, 2, s);
        if (what == "switch") t.p.toggleSwitch(100, 20, s);
        if (what == "checkbox") t.p.checkbox(0, 0, s);
        if (what == "stepper") t.p.stepper(0, 0, 100, 28, "120", 1, false, 0);
        if (what == "field") t.p.textField(0, 0, 100, 28, "abc", "Name", s);
        if (what == "fieldEmpty") t.p.textField(0, 0, 100, 28, "", "Name", s);
        if (what == "popup") t.p.popupButton(0, 0, 100, 28, "Bass", s);
        EXPECT_EQ(t.take(), c.want) << c.what << " " << c.state;
    }
}

TEST(ValueControls, Knobs) {
    TestPainter t(0, 0);
    t.p.knob(50, 50, 0.3f, WidgetState{}, 0.3f, 28);
    std::string s = t.take();
    EXPECT_EQ(countOf(s, "w3 00000024"), 24u);
    EXPECT_EQ(countOf(s, "w3 98640dff"), 0u) << "no arc when the value sits on its origin";
    t.p.knob(50, 50, 1, WidgetState{}, 0, 28);
    s = t.take();
    EXPECT_EQ(countOf(s, "w3 98640dff"), 24u);
    // The track starts at the lower left (135 degrees from the top, radius 12) and runs clockwise.
    EXPECT_EQ(s.substr(0, s.find(" |")), "L 41.5147,58.4853,40.0224,56.6668 w3 00000024");
    TestPainter touch(0, 1);
    touch.p.knob(50, 50, 0.5f, WidgetState{}, 0.5f, 0);
    s = touch.take();
    EXPECT_NE(s.find("R 35,35,65,65 r15 0000000f"), std::string::npos) << s;
    // Half way points straight up.
    EXPECT_NE(s.find("L 50,48.2,50,36 w2 232428ff"), std::string::npos) << s;
}

TEST(Panels, Streams) {
    TestPainter t(0, 0);
    t.p.levelMeter(0, 0, 66, 10, 1.0f, 0, false, false);
    EXPECT_EQ(t.take(), "R 0,0,66,10 r4 00000014 | R 0,0,48,10 r4 23794aff | R 48,0,57,10 r0 ad520eff | R 57,0,60,10 r0 "
                        "c8302bff");
    // -20 dB: t = 40/66; a peak at -6 dB is orange; a clip strip on top.
    t.p.levelMeter(0, 0, 10, 66, 0.1f, 0.5011872f, true, true);
    EXPECT_EQ(t.take(), "R 0,0,10,66 r4 00000014 | R 0,0,10,3 r4 c8302bff | R 0,26,10,66 r4 23794aff | R 0,11,10,13 r0 "
                        "ad520eff");
    t.p.progressBar(0, 0, 100, 6, 0.25f);
    EXPECT_EQ(t.take(), "R 0,0,100,6 r3 00000014 | R 0,0,25,6 r3 98640dff");
    t.p.progressBar(0, 0, 100, 6, -1);
    EXPECT_EQ(t.take(), "R 0,0,100,6 r3 00000014");
    WidgetRect close;
    EXPECT_EQ(t.p.card(0, 0, 300, 200, "Tuner", "E2", &close), 36);
    EXPECT_EQ(close.x0, 266);
    EXPECT_EQ(close.y1, 30);
    EXPECT_EQ(t.take(),
              "R -6,0,306,212 r16 00000007 | R -4,0,304,208 r14 00000007 | R -2,0,302,204 r12 00000007 | R 0,0,300,200 "
              "r10 ffffffff | O 0,0,300,200 r10 0000000f | L 273.5,13.5,282.5,22.5 w1.5 62656eff | L 273.5,22.5,282.5,13.5 "
              "w1.5 62656eff | T 14,22.5 f1 8 232428ff Tuner | T 54.5,22.5 f0 8 62656eff E2 | L 1,35.5,299,35.5 w1 "
              "d6d7dbff");
    t.p.rowHighlight(0, 0, 10, 10, stateOf("od"));
    t.p.rowHighlight(0, 0, 10, 10, stateOf("hd"));
    t.p.rowHighlight(0, 0, 10, 10, stateOf("h"));
    EXPECT_EQ(t.take(), "R 0,0,10,10 r4 98640d1f | R 0,0,10,10 r4 00000017");
    t.p.clippedCaption(5, 10, 50, "Input", false);
    EXPECT_EQ(t.take(), "T 5,14 f1 8 62656e66 Input");
}

}  // namespace
}  // namespace kv
