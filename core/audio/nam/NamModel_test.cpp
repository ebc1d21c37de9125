// Reading capture files: the example files from the training kit, then
// broken and hostile texts, each with the reason it must give.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/audio/nam/NamModel.h"
#include "core/io/json/Json.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
const fs::path kNamFolder = fs::path(ZARN_TESTDATA_DIR) / "nam";

std::string fileText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

NamModelError codeOf(const std::string& text, NamModelInfo* info = nullptr) {
    NamModelError e = kNamOk;
    NamModel* m = readNamModel(nullptr, text.data(), text.size(), info, &e);
    EXPECT_EQ(m != nullptr, e == kNamOk);
    freeNamModel(m);
    return e;
}

struct FileCase {
    const char* file;
    NamModelError code;
    const char* architecture;
    bool slimmable;
};

// Every file in the folder must appear here. wavenet_a2_max uses layer
// features of the newest format (FiLM, grouped and bottlenecked layers,
// gating blends) and already fails the size check: a FiLM block asks for 8
// groups over 4 channels.
const FileCase kFiles[] = {
    {"A2.nam", kNamOk, "SlimmableContainer", true},
    {"lstm.nam", kNamOk, "LSTM", false},
    {"my_model.nam", kNamOk, "WaveNet", false},
    {"slimmable_container.nam", kNamOk, "SlimmableContainer", true},
    {"slimmable_wavenet.nam", kNamOk, "WaveNet", true},
    {"wavenet.nam", kNamOk, "WaveNet", false},
    {"wavenet_a1_standard.nam", kNamOk, "WaveNet", false},
    {"wavenet_a2_max.nam", kNamUnreadable, "", false},
    {"wavenet_condition_dsp.nam", kNamOk, "WaveNet", false},
    {"LICENSE", kNamNotAModel, "", false},
};

TEST(NamModel, EveryExampleFileReadsWithItsCode) {
    std::map<std::string, const FileCase*> table;
    for (const FileCase& c : kFiles) table[c.file] = &c;
    uint32_t seen = 0;
    for (const auto& entry : fs::directory_iterator(kNamFolder)) {
        const std::string name = entry.path().filename().string();
        auto it = table.find(name);
        ASSERT_NE(it, table.end()) << "no expectation for " << name;
        const FileCase& c = *it->second;
        NamModelInfo info;
        EXPECT_EQ(codeOf(fileText(entry.path()), &info), c.code) << name;
        if (c.code == kNamOk) {
            EXPECT_STREQ(info.architecture, c.architecture) << name;
            EXPECT_EQ(info.slimmable != 0, c.slimmable) << name;
            EXPECT_EQ(info.sampleRate, 48000.0) << name;
        }
        ++seen;
    }
    EXPECT_EQ(seen, std::size(kFiles));
}

TEST(NamModel, SummaryComesFromTheFilesMetadata) {
    NamModelInfo info;
    ASSERT_EQ(codeOf(fileText(kNamFolder / "lstm.nam"), &info), kNamOk);
    // Values as written in the file's metadata.
    EXPECT_STREQ(info.name, "Test LSTM");
    EXPECT_STREQ(info.modeledBy, "Steve");
    EXPECT_STREQ(info.gearType, "amp");
    EXPECT_STREQ(info.toneType, "clean");
    EXPECT_TRUE(info.hasLoudness);
    EXPECT_DOUBLE_EQ(info.loudness, -37.8406867980957);
    EXPECT_TRUE(info.hasInputLevel);
    EXPECT_DOUBLE_EQ(info.inputLevel, 18.3);
    EXPECT_TRUE(info.hasOutputLevel);
    EXPECT_DOUBLE_EQ(info.outputLevel, 12.3);

    ASSERT_EQ(codeOf(fileText(kNamFolder / "A2.nam"), &info), kNamOk);
    EXPECT_DOUBLE_EQ(info.loudness, -26.383899688720703);
    EXPECT_DOUBLE_EQ(info.inputLevel, 14.76);
    EXPECT_FALSE(info.hasOutputLevel);
}

// A small valid model that the cases below vary.
std::string linearModel(const std::string& config, const std::string& weights, const std::string& extra = "") {
    return "{\"version\": \"0.5.4\", \"architecture\": \"Linear\", \"config\": " + config +
           ", \"weights\": [" + weights + "]" + extra + "}";
}

std::string wavenetModel(const std::string& layer, uint32_t weights) {
    std::string w;
    for (uint32_t i = 0; i < weights; ++i) w += i ? ",0.01" : "0.01";
    return "{\"version\": \"0.5.4\", \"architecture\": \"WaveNet\", \"config\": {\"layers\": [" + layer +
           "], \"head\": null, \"head_scale\": 0.02}, \"weights\": [" + w + "]}";
}

// One array: 1 in, 2 channels, kernel 2, head 1 with bias: 2 + (8+2+2+4+2) x layers + 2 + 1 + 1.
std::string layerOf(const std::string& dilations, const std::string& more = "") {
    return "{\"input_size\": 1, \"condition_size\": 1, \"head_size\": 1, \"channels\": 2, \"kernel_size\": 2, "
           "\"dilations\": " + dilations + ", \"activation\": \"Tanh\", \"gated\": false, \"head_bias\": true" +
           more + "}";
}

TEST(NamModel, BrokenAndHostileTextsGiveTheirCodes) {
    const std::string good = linearModel("{\"receptive_field\": 3, \"bias\": true}", "1,2,3,4");
    const std::string waveOk = wavenetModel(layerOf("[1, 2]"), 2 + 18 * 2 + 2 + 1 + 1);
    struct Case {
        const char* what;
        std::string text;
        NamModelError code;
    } cases[] = {
        {"valid linear", good, kNamOk},
        {"valid wavenet", waveOk, kNamOk},
        {"empty", "", kNamNotAModel},
        {"array", "[1, 2]", kNamNotAModel},
        {"truncated", good.substr(0, good.size() / 2), kNamNotAModel},
        {"trailing text", good + " x", kNamNotAModel},
        {"one weight short", linearModel("{\"receptive_field\": 3, \"bias\": true}", "1,2,3"), kNamUnreadable},
        {"one weight over", linearModel("{\"receptive_field\": 3, \"bias\": true}", "1,2,3,4,5"), kNamUnreadable},
        {"wavenet weight short", wavenetModel(layerOf("[1, 2]"), 40), kNamUnreadable},
        {"weight not a number", linearModel("{\"receptive_field\": 3, \"bias\": true}", "1,2,\"3\",4"),
         kNamUnreadable},
        {"channels 16.0", wavenetModel(layerOf("[1]", ", \"bottleneck\": 2.0"), 2 + 18 + 4), kNamOk},
        {"channels 16.5", linearModel("{\"receptive_field\": 3, \"channels\": 1.5}", "1,2,3"), kNamUnreadable},
        {"channels text", linearModel("{\"receptive_field\": 3, \"channels\": \"1\"}", "1,2,3"), kNamUnreadable},
        {"channels null", linearModel("{\"receptive_field\": 3, \"channels\": null}", "1,2,3"), kNamUnreadable},
        {"num_layers 65", linearModel("{\"receptive_field\": 3, \"num_layers\": 65}", "1,2,3"), kNamUnreadable},
        {"kernel over weights", linearModel("{\"receptive_field\": 3, \"kernel_size\": 5}", "1,2,3"),
         kNamUnreadable},
        {"absurd channels", linearModel("{\"receptive_field\": 3, \"channels\": 4096}", "1,2,3"), kNamUnreadable},
        {"channels squared over weights", wavenetModel(layerOf("[1]"), 24).replace(
             wavenetModel(layerOf("[1]"), 24).find("\"channels\": 2"), 13, "\"channels\": 9"), kNamUnreadable},
        {"empty dilations", wavenetModel(layerOf("[]"), 6), kNamUnreadable},
        {"dilation zero", wavenetModel(layerOf("[0]"), 24), kNamUnreadable},
        {"absurd dilation", wavenetModel(layerOf("[65537]"), 24), kNamUnreadable},
        {"long reach", wavenetModel(layerOf("[65536, 65535]"), 2 + 18 * 2 + 4), kNamOk},
        {"reach past our bound", wavenetModel(layerOf("[65536, 65536, 65536]"), 2 + 18 * 3 + 4), kNamUnreadable},
        {"unknown architecture", "{\"version\": \"0.5.4\", \"architecture\": \"Transformer\", \"config\": {}}",
         kNamUnsupported},
        // Architectures we read but do not run answer "unsupported".
        {"convnet", "{\"version\": \"0.5.4\", \"architecture\": \"ConvNet\", \"config\": {\"channels\": 1}, "
                    "\"weights\": [1, 2]}",
         kNamUnsupported},
        {"future version", "{\"version\": \"0.9.0\", \"architecture\": \"Linear\", \"config\": "
                           "{\"receptive_field\": 1}, \"weights\": [1]}",
         kNamUnsupported},
        {"two outputs", wavenetModel(layerOf("[1]").replace(layerOf("[1]").find("\"head_size\": 1"), 14,
                                                            "\"head_size\": 2"),
                                     2 + 18 + 4 + 2 + 1),
         kNamUnreadable},
        {"conditioned on two channels without a conditioning model",
         wavenetModel(layerOf("[1]").replace(layerOf("[1]").find("\"condition_size\": 1"), 19, "\"condition_size\": 2"),
                      2 + 18 + 2 + 3 + 1),
         kNamUnreadable},
        {"blended gating", wavenetModel(layerOf("[1]", ", \"gating_mode\": \"blended\""), 24), kNamUnsupported},
    };
    for (const Case& c : cases) EXPECT_EQ(codeOf(c.text), c.code) << c.what;
}

TEST(NamModel, SizeLimitsAtTheBoundary) {
    // Exactly 32 MiB is read (white space after a valid object), one byte more is too large.
    std::string text = linearModel("{\"receptive_field\": 1}", "0.5");
    text.resize(kNamMaxFileBytes, ' ');
    EXPECT_EQ(codeOf(text), kNamOk);
    text.push_back(' ');
    EXPECT_EQ(codeOf(text), kNamTooLarge);
    // Within the size, but nothing but tiny values: refused before parsing.
    std::string tiny = "{\"weights\": [0";
    while (tiny.size() + 4 < kNamMaxFileBytes / 2) tiny += ",0";
    tiny += "]}";
    EXPECT_EQ(codeOf(tiny), kNamUnreadable);
    NamModelError e = kNamOk;
    EXPECT_EQ(readNamModel(nullptr, nullptr, 0, nullptr, &e), nullptr);
    EXPECT_EQ(e, kNamNotAModel);
}

TEST(NamModel, NestingDepthLimitOfTheConfig) {
    // An object 31 levels below "config" passes; 32 levels fails.
    auto nested = [](int levels) {
        std::string open, close;
        for (int i = 0; i < levels; ++i) {
            open += "{\"x\": ";
            close += "}";
        }
        return linearModel("{\"receptive_field\": 1, \"deep\": " + open + "1" + close + "}", "0.5");
    };
    EXPECT_EQ(codeOf(nested(31)), kNamOk);
    EXPECT_EQ(codeOf(nested(32)), kNamUnreadable);
}

TEST(NamModel, HeadDilationBoundAgainstTheWeightCount) {
    Arena arena;
    arena.init(nullptr, 4096);
    auto check = [&](const char* text, int64_t weights) {
        JsonNode* n = jsonParse(text, strlen(text), &arena);
        return validateNamConfig(n, weights, 0, 1);
    };
    EXPECT_TRUE(check("{\"head_dilation\": 65536}", 65535));
    EXPECT_FALSE(check("{\"head_dilation\": 65536}", 65534));
    EXPECT_FALSE(check("{\"head_dilation\": 65537}", -1));
    EXPECT_FALSE(check("{\"groups\": 3, \"channels\": 8}", -1));
    EXPECT_TRUE(check("{\"groups\": 4, \"channels\": 8}", -1));
    EXPECT_FALSE(check("{\"hidden_size\": 10}", 98));
    EXPECT_FALSE(check("{\"dilations\": [1, 2, 0]}", -1));
    EXPECT_FALSE(check("{\"kernel_sizes\": [4097]}", -1));
    arena.freeAll();
}

TEST(NamModel, MetadataTextsAndUrlFallbacks) {
    auto infoOf = [](const std::string& meta) {
        NamModelInfo info;
        EXPECT_EQ(codeOf(linearModel("{\"receptive_field\": 1}", "0.5", ", \"metadata\": " + meta), &info), kNamOk);
        return info;
    };
    NamModelInfo a = infoOf("{\"licence\": \"CC-BY-4.0\", \"tone3000_id\": 12345}");
    EXPECT_STREQ(a.licence, "CC-BY-4.0");
    EXPECT_STREQ(a.url, "tone3000:12345");
    EXPECT_STREQ(infoOf("{\"tone3000_id\": 12345.0}").url, "");
    EXPECT_STREQ(infoOf("{\"tone3000_id\": \"ab\"}").url, "tone3000:ab");
    EXPECT_STREQ(infoOf("{\"source\": \"s\", \"tone3000_id\": 1}").url, "s");
    EXPECT_STREQ(infoOf("{\"license\": \"MIT\", \"licence\": \"x\"}").licence, "MIT");
    // 62 ASCII bytes, then a two-byte character across the 64th byte: cut before it.
    std::string name(62, 'a');
    name += "\xC3\xA9\xC3\xA9" "bbbb";
    NamModelInfo c = infoOf("{\"name\": \"" + name + "\"}");
    EXPECT_EQ(std::string(c.name), std::string(62, 'a'));
    // A file without a rate runs at 48 kHz.
    EXPECT_EQ(infoOf("{}").sampleRate, 48000.0);
}

TEST(NamModel, WholeNumbers) {
    Arena arena;
    arena.init(nullptr, 4096);
    struct {
        const char* text;
        bool whole;
        int64_t value;
    } cases[] = {{"16", true, 16}, {"16.0", true, 16}, {"16.5", false, 0}, {"\"16\"", false, 0},
                 {"null", false, 0}, {"1e12", true, 1000000000000}, {"2e12", false, 0}, {"-3", true, -3}};
    for (const auto& c : cases) {
        JsonNode* n = jsonParse(c.text, strlen(c.text), &arena);
        int64_t v = 0;
        EXPECT_EQ(jsonWholeNumber(n, &v), c.whole) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
    arena.freeAll();
}

}  // namespace
}  // namespace kv
