#include "core/l10n/PseudoLocale.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Hash.h"
#include "core/l10n/L10nTesting.h"
#include "core/l10n/LocalText.h"

namespace kv {
namespace {

const char* kCjk[24] = {"譜", "弦", "音", "拍", "曲", "歌", "楽", "器", "録", "集", "編", "聴",
                        "奏", "速", "調", "和", "声", "線", "節", "画", "面", "設", "定", "表"};

// The CJK stand-in of one word, from its hash.
std::string cjkWord(const char* word) {
    uint64_t h = fnv1a64(word, std::strlen(word));
    std::string out;
    for (uint64_t k = 0; k < (std::strlen(word) + 1) / 2; ++k) out += kCjk[(h >> ((8 * k) % 64)) % 24];
    return out;
}

std::string accented(const char* english) { return pseudoLocalize(trKey(english), english, kLocaleEnXa); }
std::string cjk(const char* english) { return pseudoLocalize(trKey(english), english, kLocaleQpsCjk); }

TEST(PseudoLocale, Accented) {
    struct Case {
        const char* english;
        const char* made;
    } cases[] = {
        {"Save", "⟦Šáṽé ··⟧"},
        {"{n} songs", "⟦{n} šöñĝš ··⟧"},
        {"123", "⟦123⟧"},
        {"{n}", "⟦{n}⟧"},
        {"{ n} {}", "⟦{ ñ} {} ·⟧"},  // braces that open no placeholder are plain bytes
        {"{{x}}", "⟦{{x}}⟧"},
        {"Zz", "⟦Žž ·⟧"},
        {"é", "⟦é⟧"},
        {"abcdefghijklmnopqrstuvwxyz", "⟦áƀçðéƒĝĥîĵķļɱñöþǫŕšţûṽŵẋýž ···········⟧"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "⟦ÁƁÇÐÉƑĜĤÎĴĶĻṀÑÖÞǪŔŠŢÛṼŴẊÝŽ ···········⟧"},
    };
    for (const Case& c : cases) EXPECT_EQ(accented(c.english), c.made) << c.english;
}

TEST(PseudoLocale, Cjk) {
    EXPECT_EQ(cjk("Add Track"), cjkWord("Add") + cjkWord("Track"));
    EXPECT_EQ(cjkWord("Add").size(), 2u * 3u);
    EXPECT_EQ(cjkWord("Track").size(), 3u * 3u);
    EXPECT_EQ(cjk("{n}"), "{n}");
    EXPECT_EQ(cjk("{n} songs"), "{n} " + cjkWord("songs"));
    EXPECT_EQ(cjk("Don't stop"), cjkWord("Don't") + cjkWord("stop"));
    EXPECT_EQ(cjk("it' s"), cjkWord("it") + "' " + cjkWord("s"));
    EXPECT_EQ(cjk("Add  Track, now"), cjkWord("Add") + "  " + cjkWord("Track") + ", " + cjkWord("now"));
    EXPECT_EQ(cjk("123 go"), "123 " + cjkWord("go"));
}

TEST(PseudoLocale, MadeOncePerTextAndLocale) {
    const char* first = pseudoLocalize(trKey("Open"), "Open", kLocaleEnXa);
    EXPECT_EQ(pseudoLocalize(trKey("Open"), "Open", kLocaleEnXa), first);
    EXPECT_NE(pseudoLocalize(trKey("Open"), "Open", kLocaleQpsCjk), first);
    EXPECT_STREQ(pseudoLocalize(trKey("Open", "menu"), "Open", kLocaleEnXa), "⟦Öþéñ ··⟧");
    EXPECT_STREQ(pseudoLocalize(1, "", kLocaleEnXa), "");
}

TEST(PseudoLocale, ManyTextsGrowTheCache) {
    std::vector<const char*> made;
    std::vector<std::string> texts;
    for (int i = 0; i < 5000; ++i) texts.push_back("text number " + std::to_string(i));
    for (const std::string& t : texts) made.push_back(pseudoLocalize(trKey(t.c_str()), t.c_str(), kLocaleEnXa));
    for (size_t i = 0; i < texts.size(); ++i) {
        EXPECT_EQ(pseudoLocalize(trKey(texts[i].c_str()), texts[i].c_str(), kLocaleEnXa), made[i]);
        EXPECT_EQ(std::string(made[i]).find("ţéẋţ ñûɱƀéŕ " + std::to_string(i) + " "), std::strlen("⟦")) << i;
    }
}

TEST(PseudoLocale, SharedBetweenThreads) {
    auto work = [](int seed, std::vector<std::string>* out) {
        for (int i = 0; i < 2000; ++i) {
            std::string t = "thread text " + std::to_string((i * 7 + seed) % 1500);
            out->push_back(pseudoLocalize(trKey(t.c_str()), t.c_str(), kLocaleQpsCjk));
        }
    };
    std::vector<std::string> a, b;
    std::thread other(work, 0, &b);
    work(0, &a);
    other.join();
    EXPECT_EQ(a, b);
}

class PseudoLookup : public L10nTest {};

TEST_F(PseudoLookup, LookupsGoThroughThePseudoLocale) {
    ASSERT_TRUE(setBuiltInLocale("en-XA"));
    EXPECT_STREQ((tr<"Save">()), "⟦Šáṽé ··⟧");
    EXPECT_STREQ(trByKey(trKey(""), ""), "");
    EXPECT_STREQ(trPlural(trKey("{n} song"), "{n} song", "{n} songs", 1), "⟦{n} šöñĝ ··⟧");
    EXPECT_STREQ(trPlural(trKey("{n} song"), "{n} song", "{n} songs", 2), "⟦{n} šöñĝš ··⟧");
    ASSERT_TRUE(setBuiltInLocale("qps-cjk"));
    EXPECT_EQ(std::string(tr<"Add Track">()), cjkWord("Add") + cjkWord("Track"));
}

}  // namespace
}  // namespace kv
