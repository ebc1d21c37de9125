#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/l10n/L10nTesting.h"
#include "core/model/NoteEffects.h"

namespace kv {
namespace {

using Points = std::vector<std::pair<int, int>>;

Points pointsOf(const Bend& b) {
    Points out;
    for (uint32_t i = 0; i < b.count; ++i) out.push_back({b.points[i].position, b.points[i].cents});
    return out;
}

Points pointsOf(const ModCurve& c) {
    Points out;
    for (uint32_t i = 0; i < c.pointCount; ++i) out.push_back({c.points[i].position, c.points[i].value});
    return out;
}

Bend bendOf(const Points& points) {
    Bend b{};
    for (const auto& [position, cents] : points) b.points[b.count++] = {uint16_t(position), int16_t(cents)};
    return b;
}

std::string label(const ModCurve& c, uint32_t size = 32) {
    std::vector<char> out(size ? size : 1, 'x');
    uint32_t n = c.label(out.data(), size);
    std::string text = size ? std::string(out.data()) : std::string();
    EXPECT_EQ(n, text.size());
    return text;
}

std::string label(const Ornament& o, uint32_t size = 32) {
    std::vector<char> out(size, 'x');
    uint32_t n = o.label(out.data(), size);
    std::string text(out.data());
    EXPECT_EQ(n, text.size());
    return text;
}

TEST(BendPreset, PointsOfEveryPreset) {
    const Points want[] = {
        {{0, 0}, {300, 50}},
        {{0, 0}, {300, 100}},
        {{0, 0}, {300, 200}},
        {{0, 0}, {300, 300}},
        {{0, 0}, {250, 200}, {500, 200}, {750, 0}},
        {{0, 200}},
        {{0, 200}, {300, 200}, {600, 0}},
    };
    for (uint32_t i = 0; i < 7; ++i) {
        Bend b;
        std::memset(&b, 0xab, sizeof b);
        b.preset(i);
        EXPECT_EQ(pointsOf(b), want[i]) << i;
        Bend zero{};
        // Everything past the points is cleared, reserved bytes included.
        EXPECT_EQ(std::memcmp(b.reserved, zero.reserved, sizeof b.reserved), 0);
        EXPECT_EQ(std::memcmp(b.points + b.count, zero.points, sizeof(BendPoint) * (8 - b.count)), 0);
    }
}

TEST(BendPreset, NumberPastTheTableLeavesItEmpty) {
    Bend b = bendOf({{0, 0}, {300, 200}});
    b.preset(7);
    Bend zero{};
    EXPECT_EQ(std::memcmp(&b, &zero, sizeof b), 0);
}

class BendLabels : public L10nTest {};

TEST_F(BendLabels, PresetLabelsInEnglish) {
    const char* want[] = {"¼ (Curl)", "½", "Full", "1½", "Bend and Release", "Pre-bend", "Pre-bend and Release", ""};
    for (uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(Bend::presetLabel(i), want[i]) << i;
    EXPECT_STREQ(Bend::presetLabel(1000), "");
}

TEST_F(BendLabels, PresetLabelsFollowTheCatalogue) {
    ASSERT_TRUE(loadTestCatalog("fr-FR", R"("Full": {"source": "Full", "text": "Ganz"},
        "Pre-bend": {"source": "Pre-bend", "text": "Vorgezogen"})"));
    EXPECT_STREQ(Bend::presetLabel(2), "Ganz");
    EXPECT_STREQ(Bend::presetLabel(5), "Vorgezogen");
    EXPECT_STREQ(Bend::presetLabel(1), "½");
}

TEST(BendAmount, LabelByLargestCents) {
    struct Case {
        Points points;
        const char* want;
    };
    const Case cases[] = {
        {{}, ""},
        {{{0, 0}, {300, 24}}, ""},
        {{{0, 0}, {300, 25}}, "¼"},
        {{{0, 0}, {300, 100}}, "½"},
        {{{0, 0}, {300, 150}}, "¾"},
        {{{0, 0}, {300, 200}}, "full"},
        {{{0, 0}, {300, 225}}, "1¼"},
        {{{0, 0}, {300, 300}}, "1½"},
        {{{0, 0}, {300, 374}}, "1¾"},
        {{{0, 375}}, "2"},
        {{{0, 0}, {300, 32767}}, "2"},
        {{{0, 0}, {300, -300}}, ""},
        {{{0, 200}, {300, 200}, {600, 0}}, "full"},
    };
    for (const Case& c : cases) EXPECT_STREQ(bendOf(c.points).amountLabel(), c.want) << pointsOf(bendOf(c.points)).size();
}

TEST(BendEquals, ComparesOnlyCountedPoints) {
    Bend a = bendOf({{0, 0}, {300, 200}});
    Bend b = a;
    b.points[5] = {999, 999};  // past the count
    EXPECT_TRUE(Bend::equals(a, b));
    b.points[1].cents = 199;
    EXPECT_FALSE(Bend::equals(a, b));
    Bend c = bendOf({{0, 0}});
    EXPECT_FALSE(Bend::equals(a, c));
    // A count past the array is read no further than the array.
    Bend d = a, e = a;
    d.count = e.count = 200;
    EXPECT_TRUE(Bend::equals(d, e));
}

TEST(ModCurvePreset, WhammyPresets) {
    const Points want[] = {
        {{0, 0}, {500, -100}, {1000, 0}},
        {{0, 0}, {600, -200}, {1000, -200}},
        {{0, 0}, {250, -400}, {750, -400}, {1000, 0}},
        {{0, -200}, {700, 0}, {1000, 0}},
    };
    for (uint32_t i = 0; i < 6; ++i) {
        ModCurve c;
        std::memset(&c, 0x5a, sizeof c);
        c.whammyPreset(i);
        EXPECT_EQ(c.target, ModTarget::kPitch);
        EXPECT_EQ(c.number, 0);
        EXPECT_EQ(c.flags, ModFlag::kWhammy);
        EXPECT_EQ(pointsOf(c), want[i < 3 ? i : 3]) << i;
        EXPECT_EQ(c.points[5].position, 0);
    }
}

TEST(ModCurvePreset, LevelPresets) {
    const Points want[] = {
        {{0, 0}, {1000, 100}},
        {{0, 100}, {1000, 0}},
        {{0, 10}, {600, 100}, {1000, 100}},
    };
    for (uint32_t i = 0; i < 5; ++i) {
        ModCurve c{};
        c.levelPreset(i);
        EXPECT_EQ(c.target, ModTarget::kLevel);
        EXPECT_EQ(c.number, 0);
        EXPECT_EQ(c.flags, 0);
        EXPECT_EQ(pointsOf(c), want[i < 2 ? i : 2]) << i;
    }
}

TEST(ModCurvePreset, PedalPresetCapsAt127) {
    struct Case {
        uint8_t value;
        int want;
    };
    for (Case c : {Case{0, 0}, Case{64, 64}, Case{127, 127}, Case{200, 127}, Case{255, 127}}) {
        ModCurve curve{};
        curve.pedalPreset(c.value);
        EXPECT_EQ(curve.target, ModTarget::kCc);
        EXPECT_EQ(curve.number, 4);
        EXPECT_EQ(pointsOf(curve), (Points{{0, c.want}})) << int(c.value);
    }
}

TEST(ModCurveEquals, EveryHeaderFieldCounts) {
    ModCurve a{};
    a.whammyPreset(0);
    ModCurve b = a;
    b.points[5] = {7, 7};
    EXPECT_TRUE(ModCurve::equals(a, b));
    b = a;
    b.flags = 0;
    EXPECT_FALSE(ModCurve::equals(a, b));
    b = a;
    b.number = 1;
    EXPECT_FALSE(ModCurve::equals(a, b));
    b = a;
    b.target = ModTarget::kLevel;
    EXPECT_FALSE(ModCurve::equals(a, b));
    b = a;
    b.points[1].value = -99;
    EXPECT_FALSE(ModCurve::equals(a, b));
    ModCurve c{}, d{};
    c.pointCount = d.pointCount = 250;
    EXPECT_TRUE(ModCurve::equals(c, d));
}

ModCurve curve(uint8_t target, uint8_t number, uint8_t flags, const Points& points) {
    ModCurve c{};
    c.target = target;
    c.number = number;
    c.flags = flags;
    for (const auto& [position, value] : points) c.points[c.pointCount++] = {uint16_t(position), int16_t(value)};
    return c;
}

TEST(ModCurveLabel, ByTargetAndValues) {
    struct Case {
        ModCurve c;
        const char* want;
    };
    const Case cases[] = {
        {curve(ModTarget::kPitch, 0, ModFlag::kWhammy, {{0, 0}, {500, -100}}), "w/bar"},
        {curve(ModTarget::kPitch, 0, 0, {{0, 0}}), "pitch"},
        {curve(ModTarget::kLevel, 0, 0, {{0, 100}, {1000, 20}}), "dim."},
        {curve(ModTarget::kLevel, 0, 0, {{0, 0}, {1000, 100}}), "cresc."},
        {curve(ModTarget::kLevel, 0, 0, {{0, 10}, {600, 100}, {1000, 10}}), "swell"},
        {curve(ModTarget::kLevel, 0, 0, {}), "swell"},
        {curve(ModTarget::kCc, 4, 0, {{0, 0}}), "HH closed"},
        {curve(ModTarget::kCc, 4, 0, {{0, 32}}), "HH ¼"},
        {curve(ModTarget::kCc, 4, 0, {{0, 64}}), "HH ½"},
        {curve(ModTarget::kCc, 4, 0, {{0, 95}}), "HH ¾"},
        {curve(ModTarget::kCc, 4, 0, {{0, 127}}), "HH open"},
        {curve(ModTarget::kCc, 4, 0, {{0, 143}}), "HH open"},
        {curve(ModTarget::kCc, 4, 0, {{0, -500}}), "HH closed"},
        {curve(ModTarget::kCc, 4, 0, {}), "HH closed"},
        {curve(ModTarget::kCc, 74, 0, {{0, 90}, {1000, 10}}), "CC 74: 90"},
        {curve(ModTarget::kCc, 1, 0, {{0, -3}}), "CC 1: -3"},
        {curve(ModTarget::kPressure, 0, 0, {{0, 80}}), "AT 80"},
        {curve(9, 0, 0, {{0, 80}}), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(label(c.c), c.want) << c.want;
}

TEST(ModCurveLabel, ShortBufferKeepsWholeCharacters) {
    ModCurve c = curve(ModTarget::kCc, 4, 0, {{0, 64}});
    EXPECT_EQ(label(c, 5), "HH ");  // "½" takes two bytes and would not fit
    EXPECT_EQ(label(c, 6), "HH ½");
    EXPECT_EQ(label(curve(ModTarget::kPitch, 0, 0, {}), 3), "pi");
    char untouched = 'q';
    EXPECT_EQ(c.label(&untouched, 0), 0u);
    EXPECT_EQ(untouched, 'q');
    EXPECT_EQ(c.label(nullptr, 10), 0u);
}

TEST(OrnamentLabel, TrillThenTremoloThenRasgueado) {
    struct Case {
        Ornament o;
        const char* want;
    };
    const Case cases[] = {
        {Ornament{16, 1, 2, 0, 0, 9, 0}, "tr"},
        {Ornament{16, 0, 0, 0, 0, 9, 0}, "trem. 16"},
        {Ornament{0, 0, 0, 0, 0, 9, 0}, "rasg. pai"},
        {Ornament{0, 0, 0, 0, 0, 18, 0}, "rasg. peami"},
        {Ornament{0, 0, 0, 0, 0, 19, 0}, ""},
        {Ornament{0, 0, 0, 1, 100, 0, 0}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(label(c.o), c.want) << c.want;
    EXPECT_EQ(label(Ornament{64, 0, 0, 0, 0, 0, 0}, 6), "trem.");
}

TEST(NaturalHarmonics, TableAndInverse) {
    const std::pair<uint32_t, uint32_t> frets[] = {{3, 31}, {4, 28}, {5, 24},  {7, 19},  {9, 28},
                                                   {12, 12}, {16, 28}, {17, 19}, {19, 19}, {24, 24}};
    for (uint32_t fret = 0; fret <= 40; ++fret) {
        uint32_t want = 0;
        for (auto [f, semitones] : frets)
            if (f == fret) want = semitones;
        EXPECT_EQ(naturalHarmonicOffset(fret), want) << fret;
    }
    const std::pair<uint32_t, uint32_t> inverse[] = {{12, 12}, {19, 7}, {24, 5}, {28, 4}, {31, 3}};
    for (uint32_t semitones = 0; semitones <= 40; ++semitones) {
        uint32_t want = 0;
        for (auto [s, fret] : inverse)
            if (s == semitones) want = fret;
        EXPECT_EQ(harmonicFretForOffset(semitones), want) << semitones;
        if (want) {
            EXPECT_EQ(naturalHarmonicOffset(want), semitones);
        }
    }
}

TEST(FingeringLabels, EveryValue) {
    const char* fingers[] = {"", "1", "2", "3", "4", "5", "", ""};
    const char* plucks[] = {"", "p", "i", "m", "a", "c", "", ""};
    const char* hands[] = {"", "R", "L", "RL", "", "", "", ""};
    for (uint32_t v = 0; v < 8; ++v) {
        EXPECT_STREQ(fingerLabel(v, false), fingers[v]) << v;
        EXPECT_STREQ(fingerLabel(v, true), v == 5 ? "T" : fingers[v]) << v;
        EXPECT_STREQ(pluckLabel(v), plucks[v]) << v;
        EXPECT_STREQ(handLabel(v), hands[v]) << v;
    }
    EXPECT_STREQ(fingerLabel(255, true), "");
}

TEST(TechniqueLabels, TimelineAndScore) {
    const char* timeline[] = {"", "S", "P", ""};
    const char* score[] = {"", "T", "P", ""};
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_STREQ(techniqueLabel(v), timeline[v]);
        EXPECT_STREQ(scoreTechniqueLabel(v), score[v]);
    }
}

TEST(StrokeValues, OnlyEighthToSixtyFourth) {
    for (uint32_t v = 0; v <= 256; ++v)
        EXPECT_EQ(isStrokeValue(v), v == 8 || v == 16 || v == 32 || v == 64) << v;
}

TEST(Rasgueado, TableRowsAndKeys) {
    const char* keys[] = {"ii_1",  "mi_1",  "mii_1", "mii_2", "pmp_1", "pmp_2",  "pei_1",  "pei_2",   "pai_1",
                          "pai_2", "ami_1", "ami_2", "ppp_1", "amii_1", "amip_1", "eami_1", "eamii_1", "peami_1"};
    for (uint32_t i = 1; i <= 18; ++i) {
        const RasgueadoPattern* p = rasgueadoPattern(i);
        ASSERT_NE(p, nullptr) << i;
        EXPECT_STREQ(p->key, keys[i - 1]);
        // The key is the finger letters and the variant number.
        EXPECT_EQ(std::string(p->key), std::string(p->fingers) + (p->variant2 ? "_2" : "_1"));
        EXPECT_EQ(rasgueadoFromKey(keys[i - 1]), i);
    }
    EXPECT_EQ(rasgueadoPattern(0), nullptr);
    EXPECT_EQ(rasgueadoPattern(19), nullptr);
    EXPECT_EQ(rasgueadoFromKey(nullptr), 0u);
    EXPECT_EQ(rasgueadoFromKey(""), 0u);
    EXPECT_EQ(rasgueadoFromKey("PAI_1"), 0u);
    EXPECT_EQ(rasgueadoFromKey("pai_3"), 0u);
    EXPECT_EQ(rasgueadoFromKey("pai"), 0u);
}

TEST(Rasgueado, StrokeDirections) {
    struct Case {
        uint32_t index;
        std::vector<int> down;
        uint32_t total;
    };
    const Case cases[] = {
        {1, {1, 0}, 2},              // ii
        {3, {1, 1, 0}, 3},           // mii
        {4, {1, 1, 0}, 4},           // mii_2: one more slot
        {13, {1, 0, 1}, 3},          // ppp
        {14, {1, 1, 1, 0}, 4},       // amii
        {15, {1, 1, 1, 1}, 4},       // amip
        {17, {1, 1, 1, 1, 0}, 5},    // eamii
        {12, {1, 1, 1}, 4},          // ami_2
    };
    for (const Case& c : cases) {
        uint16_t slots[8];
        uint8_t down[8];
        uint32_t total = 0;
        uint32_t n = rasgueadoStrokes(c.index, slots, down, 8, &total);
        ASSERT_EQ(n, c.down.size()) << c.index;
        EXPECT_EQ(total, c.total) << c.index;
        for (uint32_t i = 0; i < n; ++i) {
            EXPECT_EQ(slots[i], i);
            EXPECT_EQ(down[i], c.down[i]) << c.index << " stroke " << i;
        }
    }
}

TEST(Rasgueado, MaximumLimitsStrokesAndTotal) {
    uint16_t slots[8] = {};
    uint8_t down[8] = {};
    uint32_t total = 99;
    EXPECT_EQ(rasgueadoStrokes(4, slots, down, 2, &total), 2u);
    EXPECT_EQ(total, 3u);
    EXPECT_EQ(rasgueadoStrokes(4, nullptr, nullptr, 0, &total), 0u);
    EXPECT_EQ(total, 1u);
    EXPECT_EQ(rasgueadoStrokes(14, slots, down, 99, nullptr), 4u);
    total = 99;
    EXPECT_EQ(rasgueadoStrokes(0, slots, down, 8, &total), 0u);
    EXPECT_EQ(rasgueadoStrokes(19, slots, down, 8, &total), 0u);
    EXPECT_EQ(total, 99u);
}

struct Curve {
    std::vector<int> positions;
    std::vector<float> values;
};

Curve pitchCurve(const Bend* bend, const Mods* mods, int32_t detune) {
    uint16_t positions[kPitchCurvePoints];
    float values[kPitchCurvePoints];
    uint32_t n = notePitchCurve(bend, mods, detune, positions, values);
    Curve c;
    for (uint32_t i = 0; i < n; ++i) {
        c.positions.push_back(positions[i]);
        c.values.push_back(values[i]);
    }
    return c;
}

TEST(PitchCurve, NothingOrDetuneOnly) {
    EXPECT_TRUE(pitchCurve(nullptr, nullptr, 0).positions.empty());
    Curve c = pitchCurve(nullptr, nullptr, 12);
    EXPECT_EQ(c.positions, std::vector<int>{0});
    EXPECT_EQ(c.values, std::vector<float>{12.0f});
    Bend empty{};
    Mods none{};
    EXPECT_TRUE(pitchCurve(&empty, &none, 0).positions.empty());
}

TEST(PitchCurve, FullBendWithDip) {
    Bend bend{};
    bend.preset(2);
    Mods mods{};
    mods.count = 1;
    mods.curves[0].whammyPreset(0);
    Curve c = pitchCurve(&bend, &mods, 0);
    EXPECT_EQ(c.positions, (std::vector<int>{0, 300, 500, 1000}));
    EXPECT_EQ(c.values, (std::vector<float>{0, 140, 100, 200}));
    Curve detuned = pitchCurve(&bend, &mods, -10);
    EXPECT_EQ(detuned.values, (std::vector<float>{-10, 130, 90, 190}));
}

TEST(PitchCurve, OnlyPitchCurvesCount) {
    Mods mods{};
    mods.count = 3;
    mods.curves[0].levelPreset(0);
    mods.curves[1].pedalPreset(64);
    mods.curves[2] = curve(ModTarget::kPitch, 0, 0, {{200, 100}, {400, 300}});
    Curve c = pitchCurve(nullptr, &mods, 0);
    EXPECT_EQ(c.positions, (std::vector<int>{200, 400}));
    EXPECT_EQ(c.values, (std::vector<float>{100, 300}));
    // Curves past the count are not read.
    mods.count = 2;
    EXPECT_TRUE(pitchCurve(nullptr, &mods, 0).positions.empty());
}

TEST(PitchCurve, InterpolatesAndHoldsEnds) {
    Bend bend = bendOf({{100, 0}, {500, 200}});
    Mods mods{};
    mods.count = 1;
    mods.curves[0] = curve(ModTarget::kPitch, 0, 0, {{0, 0}, {300, 0}, {800, -100}, {900, -100}});
    Curve c = pitchCurve(&bend, &mods, 0);
    EXPECT_EQ(c.positions, (std::vector<int>{0, 100, 300, 500, 800, 900}));
    // 0: bend held at 0 before its first point; 300: bend halfway (100);
    // 500: curve at 2/5 of its fall (-40); after 500 the bend holds 200.
    EXPECT_EQ(c.values, (std::vector<float>{0, 0, 100, 160, 100, 100}));
}

TEST(PitchCurve, AtMostSixteenPositionsLaterOnesDropped) {
    Bend bend{};
    bend.count = 8;
    for (uint32_t i = 0; i < 8; ++i) bend.points[i] = {uint16_t(100 + i * 100), 0};
    Mods mods{};
    mods.count = 3;
    for (uint32_t c = 0; c < 3; ++c) {
        mods.curves[c].pointCount = 6;
        for (uint32_t i = 0; i < 6; ++i) mods.curves[c].points[i] = {uint16_t(1 + c * 6 + i), 0};
    }
    Curve c = pitchCurve(&bend, &mods, 0);
    ASSERT_EQ(c.positions.size(), 16u);
    // The bend's 8 come first, then the first 8 curve positions; the rest are dropped
    // even though they lie before positions already in the list.
    std::vector<int> want = {1, 2, 3, 4, 5, 6, 7, 8, 100, 200, 300, 400, 500, 600, 700, 800};
    EXPECT_EQ(c.positions, want);
}

TEST(PitchCurve, SharedPositionsAppearOnce) {
    Bend bend = bendOf({{0, 0}, {500, 100}, {500, 100}});
    Mods mods{};
    mods.count = 2;
    mods.curves[0] = curve(ModTarget::kPitch, 0, 0, {{0, 0}, {500, 50}});
    mods.curves[1] = curve(ModTarget::kPitch, 0, 0, {{500, 10}});
    Curve c = pitchCurve(&bend, &mods, 0);
    EXPECT_EQ(c.positions, (std::vector<int>{0, 500}));
    EXPECT_EQ(c.values, (std::vector<float>{10, 160}));
}

TEST(PitchCurve, CountsPastTheArraysAreCapped) {
    Bend bend = bendOf({{0, 100}});
    bend.count = 255;
    Mods mods{};
    mods.count = 255;
    mods.curves[0] = curve(ModTarget::kPitch, 0, 0, {{0, 0}});
    mods.curves[0].pointCount = 255;
    Curve c = pitchCurve(&bend, &mods, 0);
    EXPECT_LE(c.positions.size(), 16u);
    EXPECT_EQ(c.positions.front(), 0);
}

TEST(Graces, ExtentOfOnBeatGraces) {
    Graces g{};
    EXPECT_EQ(g.extent(), 0u);
    g.count = 3;
    g.notes[0] = {-120, 60, 0, 0, 0, 0};
    g.notes[1] = {0, 60, 0, 0, 0, 0};
    g.notes[2] = {60, 90, 0, 0, 0, 0};
    EXPECT_EQ(g.extent(), 150u);
    g.count = 1;
    EXPECT_EQ(g.extent(), 0u);  // only a grace before the beat
    g.count = 2;
    g.notes[1] = {32767, 65535, 0, 0, 0, 0};
    EXPECT_EQ(g.extent(), 32767u + 65535u);
}

TEST(Graces, EqualsComparesCountedNotes) {
    Graces a{};
    a.count = 2;
    a.notes[0] = {-60, 60, 1, 5, 90, GraceFlag::kLegato};
    a.notes[1] = {0, 60, 1, 7, 90, 0};
    Graces b = a;
    b.notes[4] = {1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(Graces::equals(a, b));
    for (int field = 0; field < 6; ++field) {
        Graces c = a;
        GraceNote& n = c.notes[1];
        switch (field) {
            case 0: n.offset = 1; break;
            case 1: n.length = 61; break;
            case 2: n.string = 2; break;
            case 3: n.fret = 8; break;
            case 4: n.velocity = 91; break;
            case 5: n.flags = GraceFlag::kSlide; break;
        }
        EXPECT_FALSE(Graces::equals(a, c)) << field;
    }
    b.count = 1;
    EXPECT_FALSE(Graces::equals(a, b));
}

}  // namespace
}  // namespace kv
