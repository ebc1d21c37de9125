#include "core/audio/effects/CaptureStore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/api/Jobs.h"
#include "core/audio/effects/CaptureSwitch.h"
#include "core/audio/effects/SoundBank.h"
#include "core/audio/effects/SoundLicences.h"
#include "core/model/RowText.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempFolder.h"

namespace kv {
namespace {

// A capture of its own for every test: the store lives for the whole run.
std::string linearModel(const std::string& tag, const std::string& metadata = "") {
    return R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 2, "bias": false},)"
           R"( "weights": [0.5, 0.5], "sample_rate": 48000, "tag": ")" +
           tag + "\"" + (metadata.empty() ? "" : ", \"metadata\": " + metadata) + "}";
}

std::string idOf(const std::string& bytes) {
    char out[33];
    contentId(bytes.data(), bytes.size(), out);
    return out;
}

struct Bank {
    CaptureBank b;
    Bank() { initSoundBank(&b, nullptr); }
    ~Bank() { clearCaptureBank(&b); }
    uint32_t add(const std::string& bytes, uint8_t licence, uint8_t origin = kOriginUser) {
        int error = -1;
        uint32_t id = addCaptureFile(&b, "", bytes.data(), bytes.size(), licence, 0, &error, origin);
        EXPECT_EQ(error, 0);
        return id;
    }
    // As a person loads a file: into the bank, and its bytes into the store.
    uint32_t load(const std::string& bytes, uint8_t licence) {
        const uint32_t id = add(bytes, licence);
        EXPECT_TRUE(putCaptureFile(at(id)->hash, bytes.data(), bytes.size()));
        return id;
    }
    CaptureRecord* at(uint32_t id) { return MediaSources::byId(&b, id); }
};

TEST(CaptureBank, SameFileSameRecordAndOneLoadedCapture) {
    Bank bank;
    const std::string file = linearModel("same-twice");
    const uint32_t id = bank.add(file, kLicenceCc0);
    EXPECT_EQ(bank.add(file, kLicenceCc0), id);
    EXPECT_EQ(bank.b.records.count, 1u);
    EXPECT_EQ(captureLoadState(bank.at(id)), kCaptureLoadReady);
    const LoadedCapture* loaded = findLoadedCapture(bank.at(id)->hash);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(captureLoadState(bank.at(id)), kCaptureLoadReady);
    EXPECT_EQ(findLoadedCapture(bank.at(id)->hash), loaded);
    EXPECT_EQ(captureModel(bank.at(id)), loaded->model);
    EXPECT_STREQ(captureModelInfo(bank.at(id))->architecture, "Linear");
}

TEST(CaptureBank, BytesFollowTheLicence) {
    Bank bank;
    const std::string file = linearModel("share-alike");
    const uint32_t id = bank.add(file, kLicenceCcBySa);
    CaptureRecord* r = bank.at(id);
    EXPECT_EQ(r->data, nullptr) << "cc-by-sa travels by reference only";
    std::string other = file;
    other[0] = '[';
    EXPECT_TRUE(setCaptureLicence(&bank.b, id, kLicenceCc0, other.data(), file.size()));
    EXPECT_EQ(r->data, nullptr) << "bytes that are not the capture's are refused";
    EXPECT_TRUE(setCaptureLicence(&bank.b, id, kLicenceCc0, file.data(), file.size()));
    ASSERT_NE(r->data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->data), r->size), file);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->data) % 16, 0u);
    EXPECT_TRUE(setCaptureLicence(&bank.b, id, kLicenceRestricted, nullptr, 0));
    EXPECT_EQ(r->data, nullptr);
    // Own from a user file is not believed; the same bytes from the library are.
    const std::string mine = linearModel("own");
    const uint32_t own = bank.add(mine, kLicenceOwn);
    EXPECT_EQ(bank.at(own)->licence, kLicenceUnknown);
    EXPECT_EQ(bank.add(mine, kLicenceOwn, kOriginLibrary), own);
    EXPECT_EQ(bank.at(own)->licence, kLicenceOwn);
    EXPECT_EQ(bank.at(own)->origin, kOriginLibrary);
    EXPECT_NE(bank.at(own)->data, nullptr);
}

TEST(CaptureBank, ReferencesAndIds) {
    Bank bank;
    const std::string file = linearModel("reference");
    const uint32_t id = bank.load(file, kLicenceT3k);
    const uint32_t revision = bank.b.revision;
    EXPECT_EQ(addCaptureRef(&bank.b, "Other", idOf(file).c_str(), file.size(), 0, 40, 0), id);
    EXPECT_EQ(bank.b.revision, revision) << "nothing changed";
    const std::string elsewhere = idOf("elsewhere");
    EXPECT_EQ(addCaptureRef(&bank.b, "Ref", elsewhere.c_str(), 9, kLicenceCcBy, id, 0), 0u) << "id taken";
    const uint32_t ref = addCaptureRef(&bank.b, "Ref", elsewhere.c_str(), 9, kLicenceCcBy, 40, 0);
    EXPECT_EQ(ref, 40u);
    EXPECT_EQ(bank.b.nextId, 41u);
    EXPECT_EQ(bank.at(ref)->data, nullptr);
    EXPECT_EQ(captureLoadState(bank.at(ref)), kCaptureLoadNone) << "no bytes anywhere";
    EXPECT_EQ(captureModel(bank.at(ref)), nullptr);
    EXPECT_STREQ(bank.at(id)->name, "Capture");
}

TEST(CaptureBank, VoicingFromMetadata) {
    struct Case {
        const char* gear;
        const char* tone;
        uint8_t standIn;
    } cases[] = {
        {"pedal", "crunch", 0},     {"amp_pedal", "crunch", 2}, {"amp", "hi_gain", 5},   {"amp", "", 2},
        {"", "", 2},                {nullptr, nullptr, 2},      {"Bass Amp", "clean", 7}, {"amp", "Bass", 7},
        {"amp", "Clean", 1},        {"amp", "clean tone", 2},   {"amp", "Overdrive", 2}, {"amp", "High-Gain", 5},
        {"amp", "FUZZ", 4},         {"amp", "distortion", 4},   {"pedal", "bass", 0},     {"full_rig", "crunch", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(voicingFromMetadata(c.gear, c.tone), c.standIn)
            << (c.gear ? c.gear : "null") << " / " << (c.tone ? c.tone : "null");
    EXPECT_STREQ(captureVoicingName(2), "Crunch");
    EXPECT_STREQ(captureVoicingName(7), "Bass Drive");
    EXPECT_EQ(captureVoicingName(0), nullptr);
    EXPECT_EQ(captureVoicingName(8), nullptr);
}

TEST(CaptureBank, DescriptionsComeFromTheModelOnce) {
    Bank bank;
    const std::string file = linearModel(
        "described", R"({"gear_type": "amp", "tone_type": "hi_gain", "license": "CC BY 4.0", "modeled_by": "Ann",)"
                     R"( "url": "https://example.com/a"})");
    const std::string junk = "{\"architecture\": \"Linear\", \"weights\": [1, 2";  // cut off
    const uint32_t id = bank.load(file, kLicenceUnknown);
    const uint32_t bad = bank.add(junk, kLicenceCc0);
    setRowText(bank.at(bad)->author, sizeof bank.at(bad)->author, "Kept");
    bank.at(bad)->standIn = 6;
    EXPECT_EQ(bank.at(id)->data, nullptr);

    EXPECT_TRUE(refreshCaptureDescriptions(&bank.b));
    const CaptureRecord* r = bank.at(id);
    EXPECT_STREQ(r->author, "Ann");
    EXPECT_STREQ(r->source, "https://example.com/a");
    EXPECT_EQ(r->standIn, 5);
    EXPECT_EQ(r->licence, kLicenceCcBy);
    ASSERT_NE(r->data, nullptr) << "cc-by may travel: the record takes the bytes";
    // A file that does not read keeps its texts and licence and gets the default stand-in.
    const CaptureRecord* b = bank.at(bad);
    EXPECT_EQ(captureLoadState(b), kCaptureLoadFailed);
    EXPECT_EQ(findLoadedCapture(b->hash)->error, int32_t(kNamNotAModel));
    EXPECT_STREQ(b->author, "Kept");
    EXPECT_EQ(b->standIn, 2);
    EXPECT_EQ(b->licence, kLicenceCc0);

    const uint32_t revision = bank.b.revision;
    EXPECT_FALSE(refreshCaptureDescriptions(&bank.b)) << "described once";
    describeCapture(&bank.b, id, "CC0", "Other", "elsewhere", "pedal", "", nullptr, 0);
    EXPECT_STREQ(r->author, "Ann");
    EXPECT_EQ(bank.b.revision, revision);
}

TEST(CaptureBank, DescriptionKeepsWhatTheRecordHas) {
    Bank bank;
    const std::string file = linearModel("kept", R"({"license": "CC0", "modeled_by": "Ann", "tone_type": "clean"})");
    const uint32_t id = bank.load(file, kLicenceT3k);
    setRowText(bank.at(id)->author, sizeof bank.at(id)->author, "Bob");
    ASSERT_EQ(captureLoadState(bank.at(id)), kCaptureLoadReady);
    const NamModelInfo* info = captureModelInfo(bank.at(id));
    const LoadedCapture* e = findLoadedCapture(bank.at(id)->hash);
    describeCapture(&bank.b, id, info->licence, info->modeledBy, info->url, info->gearType, info->toneType, e->data,
                    e->size);
    EXPECT_STREQ(bank.at(id)->author, "Bob");
    EXPECT_EQ(bank.at(id)->licence, kLicenceT3k) << "a known licence is not replaced";
    EXPECT_EQ(bank.at(id)->standIn, 1);
}

TEST(CaptureStore, FilesFromTheInternetThatDoNotRead) {
    // The reader's code is kept with the capture, and its record still gets
    // described (so its stand-in plays).
    struct Case {
        const char* why;
        std::string bytes;
        int32_t error;
    } cases[] = {
        {"cut off inside the weights", R"({"version": "0.5.4", "architecture": "Linear", "weights": [0.5, 0.)", 1},
         {"not an object", "[1, 2, 3]", 1},
         {"more weights than the configuration takes",
          R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 2, "bias": false},)"
          R"( "weights": [0.5, 0.5, 0.5, 0.5], "sample_rate": 48000})",
          3},
         {"fewer weights than the configuration takes",
          R"({"version": "0.5.4", "architecture": "Linear", "config": {"receptive_field": 4000, "bias": true},)"
          R"( "weights": [0.5], "sample_rate": 48000})",
          3},
         {"an architecture nobody knows",
          R"({"version": "0.5.4", "architecture": "Transformer", "config": {}, "weights": [], "sample_rate": 48000})",
          2},
    };
    Bank bank;
    for (const Case& c : cases) {
        const uint32_t id = bank.add(c.bytes, kLicenceCc0);
        ASSERT_NE(id, 0u) << c.why;
        EXPECT_EQ(captureLoadState(bank.at(id)), kCaptureLoadFailed) << c.why;
        EXPECT_EQ(captureModel(bank.at(id)), nullptr) << c.why;
        EXPECT_EQ(captureModelInfo(bank.at(id)), nullptr) << c.why;
        EXPECT_EQ(findLoadedCapture(bank.at(id)->hash)->error, c.error) << c.why;
    }
    EXPECT_TRUE(refreshCaptureDescriptions(&bank.b));
    for (const CaptureRecord* r : bank.b.records) {
        EXPECT_TRUE(r->described);
        EXPECT_EQ(r->standIn, 2);
    }
}

TEST(CaptureStore, FolderKeepsCapturesByIdentity) {
    TempFolder tmp;
    const std::string folder = tmp.at("deep/captures");
    setCapturesFolder(folder.c_str());
    const std::string file = linearModel("folder");
    const std::string hash = idOf(file);
    EXPECT_FALSE(putCaptureFile(nullptr, file.data(), file.size()));
    EXPECT_FALSE(putCaptureFile(hash.c_str(), file.data(), 0));
    EXPECT_TRUE(putCaptureFile(hash.c_str(), file.data(), file.size()));
    const std::string path = folder + "/" + hash + ".nam";
    EXPECT_EQ(readAll(path), file);
    EXPECT_EQ(readAll(path + ".part"), "<missing>");
    // An existing file is never rewritten.
    const std::string other = linearModel("folder-other");
    ASSERT_TRUE(writeAll(path, "kept"));
    EXPECT_TRUE(putCaptureFile(hash.c_str(), file.data(), file.size()));
    EXPECT_EQ(readAll(path), "kept");

    // A song that carries only a reference finds the capture in the folder.
    const std::string later = linearModel("found-in-folder");
    const std::string laterHash = idOf(later);
    ASSERT_TRUE(writeAll(folder + "/" + laterHash + ".nam", later));
    // A file whose bytes are not its name is never used.
    const std::string lying = linearModel("lying");
    const std::string lyingHash = idOf(lying);
    ASSERT_TRUE(writeAll(folder + "/" + lyingHash + ".nam", linearModel("something else")));

    Bank bank;
    const uint32_t found = addCaptureRef(&bank.b, "", laterHash.c_str(), later.size(), 0, 0, 0);
    const uint32_t refused = addCaptureRef(&bank.b, "", lyingHash.c_str(), lying.size(), 0, 0, 0);
    EXPECT_EQ(captureLoadState(bank.at(found)), kCaptureLoadReady);
    EXPECT_EQ(captureLoadState(bank.at(refused)), kCaptureLoadNone);
    // Once the right file arrives it is found after the folder is set again.
    ASSERT_TRUE(writeAll(folder + "/" + lyingHash + ".nam", lying));
    EXPECT_EQ(captureLoadState(bank.at(refused)), kCaptureLoadNone) << "searched once per folder setting";
    setCapturesFolder(folder.c_str());
    EXPECT_EQ(captureLoadState(bank.at(refused)), kCaptureLoadReady);
    setCapturesFolder(nullptr);
}

TEST(CaptureStore, WritingToAFolderThatCannotBeMadeLeavesNothing) {
    TempFolder tmp;
    ASSERT_TRUE(writeAll(tmp.at("file"), "x"));
    setCapturesFolder(tmp.at("file/captures").c_str());  // under a file: cannot exist
    const std::string file = linearModel("nowhere");
    EXPECT_TRUE(putCaptureFile(idOf(file).c_str(), file.data(), file.size()));
    EXPECT_EQ(findLoadedCapture(idOf(file).c_str())->state.load(), kCaptureLoadReady);
    setCapturesFolder(nullptr);
}

TEST(CaptureStore, AWriteThatFailsLeavesNoFile) {
    TempFolder tmp;
    setCapturesFolder(tmp.path.c_str());
    const std::string file = linearModel("full disk" + std::string(2000, ' '));
    const std::string hash = idOf(file);
    // On a disk that takes only 1000 bytes the bytes are still kept in memory.
    EXPECT_EQ(runWithFileSizeLimit(1000, [&] { return putCaptureFile(hash.c_str(), file.data(), file.size()); }), 1);
    EXPECT_EQ(readAll(tmp.at(hash + ".nam")), "<missing>");
    EXPECT_EQ(readAll(tmp.at(hash + ".nam.part")), "<missing>");
    setCapturesFolder(nullptr);
}

TEST(CaptureStore, BackgroundReadsAndFinishingThem) {
    Bank bank;
    const std::string file = linearModel("background");
    const uint32_t id = bank.add(file, kLicenceCc0);
    setBackgroundRunner(true);
    EXPECT_EQ(captureLoadState(bank.at(id)), kCaptureLoadReading) << "posted, not read yet";
    EXPECT_EQ(captureModel(bank.at(id)), nullptr);
    EXPECT_EQ(runBackgroundJobs(), 1u);
    EXPECT_EQ(captureLoadState(bank.at(id)), kCaptureLoadReady);
    EXPECT_EQ(runBackgroundJobs(), 0u) << "the finished job's slot was given back";

    // An export makes every started read finish first.
    const std::string second = linearModel("finish");
    const uint32_t other = bank.add(second, kLicenceCc0);
    EXPECT_EQ(captureLoadState(bank.at(other)), kCaptureLoadReading);
    finishCaptureLoads();
    EXPECT_EQ(findLoadedCapture(bank.at(other)->hash)->state.load(), kCaptureLoadReady);
    setBackgroundRunner(false);
    EXPECT_EQ(captureLoadState(bank.at(other)), kCaptureLoadReady);
}

TEST(CaptureStore, ABackgroundThreadReadsWhileTheSongWaits) {
    Bank bank;
    std::atomic<bool> stop{false};
    setBackgroundRunner(true);
    std::thread runner([&] {
        while (!stop.load()) runBackgroundJobs();
    });
    std::vector<uint32_t> ids;
    for (int i = 0; i < 8; ++i) ids.push_back(bank.add(linearModel("thread " + std::to_string(i)), kLicenceCc0));
    for (uint32_t id : ids) captureLoadState(bank.at(id));
    finishCaptureLoads();
    for (uint32_t id : ids) {
        EXPECT_EQ(captureLoadState(bank.at(id)), kCaptureLoadReady);
        ASSERT_NE(captureModelInfo(bank.at(id)), nullptr);
        EXPECT_STREQ(captureModelInfo(bank.at(id))->architecture, "Linear");
    }
    stop = true;
    runner.join();
    setBackgroundRunner(false);
}

TEST(CaptureStore, CapturesOffMeansNoneCanPlay) {
    Bank bank;
    const uint32_t library = bank.add(linearModel("library"), kLicenceOwn, kOriginLibrary);
    EXPECT_FALSE(capturesOn());
    EXPECT_FALSE(canPlayCapture(bank.at(library)));
    setCapturesOnForTesting(true);
    EXPECT_TRUE(canPlayCapture(bank.at(library)));
    setCapturesOnForTesting(false);
}

}  // namespace
}  // namespace kv
