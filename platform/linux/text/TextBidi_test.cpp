// Lines mixing directions, checked against the fribidi command-line tool:
// the glyphs laid out left to right must be the characters of its visual
// line, in its order, with brackets mirrored where it mirrors them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <unistd.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/linux/text/TextBidi.h"
#include "platform/linux/text/TextSystem.h"
#include "platform/linux/text/Utf16.h"

namespace kv {
namespace {

std::vector<uint32_t> codePointsOf(const std::string& s) {
    std::vector<uint32_t> cps;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
    for (uint32_t at = 0; at < s.size();) cps.push_back(nextCodePoint(b, uint32_t(s.size()), &at));
    return cps;
}

// The tool's answer for one line: its output with the given options.
bool fribidiTool(const std::string& line, const char* options, std::string* out) {
    char path[] = "/tmp/zarn-bidi-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    const bool wrote = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    std::string command = std::string("fribidi --nopad ") + options + " " + path + " 2>/dev/null";
    FILE* p = wrote ? popen(command.c_str(), "r") : nullptr;
    out->clear();
    char buf[512];
    size_t n;
    while (p && (n = fread(buf, 1, sizeof buf, p)) > 0) out->append(buf, n);
    const int status = p ? pclose(p) : -1;
    unlink(path);
    while (!out->empty() && out->back() == '\n') out->pop_back();
    return status == 0 && !out->empty();
}

bool toolPresent() { return system("fribidi --help >/dev/null 2>&1") == 0; }

class Bidi : public testing::Test {
protected:
    TextSystem text;
    Array<ShapedGlyph> glyphs;
    void SetUp() override {
        text.construct({});
        ASSERT_TRUE(text.init());
        glyphs.init(nullptr);
    }
    void TearDown() override {
        glyphs.free();
        text.destroy();
    }
    // Glyphs of a line sorted left to right, each with the index of its character.
    std::vector<std::pair<ShapedGlyph, uint32_t>> laidOut(const std::string& line, float* width) {
        glyphs.clear();
        std::vector<uint32_t> clusters;
        *width = text.textGlyphs(0, line.data(), uint32_t(line.size()), &glyphs, &clusters);
        std::vector<uint32_t> charAt(line.size() + 1, 0);
        const uint8_t* b = reinterpret_cast<const uint8_t*>(line.data());
        uint32_t index = 0;
        for (uint32_t at = 0; at < line.size(); ++index) {
            charAt[at] = index;
            nextCodePoint(b, uint32_t(line.size()), &at);
        }
        std::vector<std::pair<ShapedGlyph, uint32_t>> v;
        for (uint32_t i = 0; i < glyphs.count; ++i) v.push_back({glyphs[i], charAt[clusters[i]]});
        std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.first.x < b.first.x; });
        return v;
    }
};

struct Line {
    const char* text;
    bool cmapGlyphs;  // no contextual forms: each glyph is the font's glyph of its character
};

const Line kLines[] = {
    {"abc שלום def", true},
    {"שלום abc", true},                 // first strong letter right to left: the paragraph is too
    {"abc (שלום) 123", true},
    {"שלום (abc) 123!", true},          // brackets in the right-to-left paragraph are mirrored
    {"א(ב)ג [x] ד", true},
    {"שלום 123 עולם", true},            // numbers stay left to right inside
    {"Zarn مرحبا بكم 2024", false},
    {"مرحبا (Zarn) ١٢٣ x", false},
    {"1) א 2) ב", true},
    {"abc  ", true},
    {"שלום   ", true},
};

TEST_F(Bidi, LinesTakeTheToolsVisualOrderAndMirroring) {
    if (!toolPresent()) GTEST_SKIP() << "fribidi (libfribidi-bin) is not installed";
    for (const Line& c : kLines) {
        SCOPED_TRACE(c.text);
        std::string vtol, visual;
        ASSERT_TRUE(fribidiTool(c.text, "--novisual --vtol", &vtol));
        ASSERT_TRUE(fribidiTool(c.text, "", &visual));
        std::vector<uint32_t> order;
        std::istringstream in(vtol);
        for (uint32_t i; in >> i;) order.push_back(i);
        const std::vector<uint32_t> shown = codePointsOf(visual);
        float width;
        const auto v = laidOut(c.text, &width);
        ASSERT_EQ(v.size(), order.size());
        ASSERT_EQ(shown.size(), order.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].second, order[i]) << "visual place " << i;
            if (!c.cmapGlyphs) continue;
            FontFace* face = reinterpret_cast<FontFace*>(uintptr_t(v[i].first.faceKey));
            EXPECT_EQ(v[i].first.glyph, FT_Get_Char_Index(face->ft, shown[i])) << "visual place " << i;
        }
        // Measurement is what is drawn: the glyphs fill the width from 0.
        EXPECT_NEAR(v.front().first.x, 0, 0.5);
        EXPECT_LT(v.back().first.x, width);
        EXPECT_FLOAT_EQ(text.measure(0, c.text, uint32_t(std::strlen(c.text))), width);
    }
}

TEST_F(Bidi, RightToLeftRunsPlaceGlyphsWithXDecreasing) {
    const std::string line = "abc שלום def";
    glyphs.clear();
    std::vector<uint32_t> clusters;
    text.textGlyphs(0, line.data(), uint32_t(line.size()), &glyphs, &clusters);
    ASSERT_EQ(glyphs.count, 12u);
    // Glyphs come in reading order: the Hebrew letters (characters 4 to 7)
    // step leftwards, the Latin ones rightwards.
    for (uint32_t i = 5; i < 8; ++i) EXPECT_LT(glyphs[i].x, glyphs[i - 1].x);
    for (uint32_t i : {1u, 2u, 3u, 9u, 10u, 11u}) EXPECT_GT(glyphs[i].x, glyphs[i - 1].x);
    EXPECT_GT(glyphs[4].x, glyphs[3].x);  // the word's first letter sits at its right end
    EXPECT_LT(glyphs[7].x, glyphs[4].x);
}

TEST(BidiOrder, StretchesReverseFromTheHighestLevelDown) {
    struct Case {
        std::vector<uint8_t> levels;
        std::vector<uint32_t> order;
    };
    // Worked by hand from the reordering rule.
    const Case cases[] = {
        {{0, 0, 0}, {0, 1, 2}},
        {{1, 1, 1}, {2, 1, 0}},
        {{0, 1, 1, 0}, {0, 2, 1, 3}},
        {{1, 2, 2, 1}, {3, 1, 2, 0}},
        {{0, 1, 2, 1, 0}, {0, 3, 2, 1, 4}},
        {{2, 2, 0, 1}, {0, 1, 2, 3}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> order;
        visualOrder(c.levels, &order);
        EXPECT_EQ(order, c.order);
    }
}

}  // namespace
}  // namespace kv
