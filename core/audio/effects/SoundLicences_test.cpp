#include "core/audio/effects/SoundLicences.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/audio/effects/SoundBank.h"

namespace kv {
namespace {

std::string idOf(const std::string& bytes) {
    char out[33];
    EXPECT_EQ(contentId(bytes.data(), bytes.size(), out), 32u);
    return out;
}

TEST(SoundLicences, ContentIdentities) {
    EXPECT_EQ(idOf(""), "cbf29ce48422232584222325cbf29ce4");
    EXPECT_EQ(idOf("abc"), "e71fa2190541574bc9535eebb24ec855");
    std::string a = idOf(std::string("ab", 2)), b = idOf(std::string("ab\0", 3));
    EXPECT_NE(a.substr(0, 16), b.substr(0, 16));
    EXPECT_NE(a.substr(16), b.substr(16));
}

TEST(SoundLicences, LicenceTexts) {
    struct Case {
        const char* text;
        uint8_t licence;
    } cases[] = {
        {"", 0},           {"Unknown", 0},       {"OWN", 1},           {"Mine", 1},
        {"CC0-1.0", 2},    {"Public Domain", 2}, {"CC-BY-4.0", 3},     {"CC BY-SA 4.0", 4},
        {"cc-by-sa", 4},   {"CC BY-NC 4.0", 6},  {"tone3000 free", 5}, {"T3K", 5},
        {"MIT", 6},        {"Public Domain Mark 1.0", 6},               {"CC BY 4.0 intl", 6},
        {"Creative Commons Attribution 4.0", 3}, {"--", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(licenceClass(c.text), c.licence) << c.text;
    EXPECT_EQ(licenceClass(nullptr), 0);
    for (uint8_t l = 0; l <= 6; ++l) EXPECT_EQ(licenceClass(licenceClassName(l)), l);
    EXPECT_STREQ(licenceClassName(9), "unknown");
}

TEST(SoundLicences, TagTexts) {
    struct Case {
        const char* text;
        uint8_t licence;
    } cases[] = {
        {"All Rights Reserved", 6},
        {"https://creativecommons.org/licenses/by/4.0/", 3},
        {"https://creativecommons.org/licenses/by-nc-sa/4.0/", 6},
        {"https://creativecommons.org/licenses/by-sa/4.0/", 4},
        {"https://creativecommons.org/publicdomain/zero/1.0/", 2},
        {"Creative Commons Attribution 4.0 International", 3},
        {"Attribution-NonCommercial 4.0", 6},
        {"CC BY-ND", 6},
        {"Public Domain Mark 1.0", 2},  // unlike a stored licence name
        {"shared on TONE3000", 5},
        {"recorded at home", 0},  // names no licence: unknown, not restricted
        {"MIT", 0},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(licenceFromTag(c.text), c.licence) << c.text;
    EXPECT_EQ(licenceFromTag(nullptr), 0);
}

TEST(SoundLicences, SharingRules) {
    EXPECT_EQ(admitLicence(false, kLicenceOwn), kLicenceUnknown);
    EXPECT_EQ(admitLicence(true, kLicenceOwn), kLicenceOwn);
    EXPECT_EQ(admitLicence(true, 9), kLicenceUnknown);
    EXPECT_FALSE(mayShareImpulse(kOriginUser, kLicenceCcBySa));
    EXPECT_TRUE(mayShareImpulse(kOriginEarlier, kLicenceRestricted));
    EXPECT_TRUE(mayShareImpulse(kOriginUser, kLicenceCcBy));
    EXPECT_FALSE(isShareableLicence(kLicenceT3k));
    EXPECT_TRUE(isShareableLicence(kLicenceOwn));
    EXPECT_EQ(parseImpulseOrigin("earlier"), kOriginEarlier);
    EXPECT_EQ(parseImpulseOrigin("Library"), kOriginUser);
    EXPECT_STREQ(captureOriginName(2), "user");
}

struct Banks {
    ImpulseBank impulses;
    CaptureBank captures;
    Banks() {
        initSoundBank(&impulses, nullptr);
        initSoundBank(&captures, nullptr);
    }
    ~Banks() {
        clearImpulseBank(&impulses);
        clearCaptureBank(&captures);
    }
};

TEST(SoundBanks, ImpulseSamplesAreMadeMonoAndTrimmed) {
    Banks b;
    // Stereo: the mono value is the mean; the tail below -60 dB is cut.
    float stereo[] = {1.0f, 0.0f, 0.2f, 0.2f, 0.0004f, 0.0f, 0.0f, 0.0f};
    int error = -1;
    uint32_t id = addImpulseResponse(&b.impulses, "", stereo, 4, 2, 48000, 0, &error, kOriginUser, kLicenceOwn, nullptr);
    ASSERT_EQ(id, 1u);
    EXPECT_EQ(error, 0);
    const ImpulseRecord* r = MediaSources::byId(&b.impulses, id);
    ASSERT_EQ(r->frames, 2u);
    EXPECT_EQ(r->samples[0], 0.5f);
    EXPECT_EQ(r->samples[1], 0.2f);
    EXPECT_STREQ(r->name, "Impulse Response");
    EXPECT_EQ(r->licence, kLicenceUnknown);  // own is believed only from the library
    EXPECT_EQ(r->standIn, 1);
    EXPECT_EQ(std::string(r->hash).size(), 32u);

    struct Case {
        const float* samples;
        uint32_t frames, channels;
        double rate;
        uint32_t id;
        int error;
    } cases[] = {
        {nullptr, 4, 1, 48000, 0, kImpulseNoSamples}, {stereo, 0, 1, 48000, 0, kImpulseNoSamples},
        {stereo, 4, 1, 7999, 0, kImpulseBadFormat},   {stereo, 4, 9, 48000, 0, kImpulseBadFormat},
        {stereo + 5, 3, 1, 48000, 0, kImpulseSilent}, {stereo, 4, 1, 48000, 1, kImpulseIdUsed},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(addImpulseResponse(&b.impulses, "x", c.samples, c.frames, c.channels, c.rate, c.id, &error,
                                     kOriginUser, 0, nullptr),
                  0u);
        EXPECT_EQ(error, c.error);
    }
    float damaged[] = {1.0f, INFINITY};
    EXPECT_EQ(addImpulseResponse(&b.impulses, "x", damaged, 2, 1, 48000, 0, &error, 0, 0, nullptr), 0u);
    EXPECT_EQ(error, kImpulseDamaged);
    EXPECT_EQ(b.impulses.records.count, 1u);
}

TEST(SoundBanks, ImpulsesByReferenceNeverTravel) {
    Banks b;
    EXPECT_EQ(addImpulseFromCache(&b.impulses, "R", "short", 10, 48000, 0, 0, 0), 0u);
    char hash[33];
    contentId("x", 1, hash);
    uint32_t id = addImpulseFromCache(&b.impulses, "R", hash, 96000, 48000, kOriginLibrary, kLicenceCc0, 7);
    ASSERT_EQ(id, 7u);
    const ImpulseRecord* r = MediaSources::byId(&b.impulses, id);
    EXPECT_EQ(r->samples, nullptr);
    EXPECT_EQ(r->mayShare, 0);
    EXPECT_EQ(r->standIn, 0);
    EXPECT_EQ(findImpulseByHash(&b.impulses, hash), 7u);
    EXPECT_EQ(addImpulseFromCache(&b.impulses, "R", hash, 10, 48000, 0, 0, 7), 0u);
    EXPECT_EQ(b.impulses.nextId, 8u);
}

TEST(SoundBanks, CapturesKeepBytesOnlyWhenShareable) {
    Banks b;
    std::string file(100, 'n');
    int error = 0;
    uint32_t user = addCaptureFile(&b.captures, "", file.data(), file.size(), kLicenceOwn, 0, &error, kOriginUser);
    ASSERT_EQ(user, 1u);
    CaptureRecord* r = MediaSources::byId(&b.captures, user);
    EXPECT_EQ(r->licence, kLicenceUnknown);
    EXPECT_EQ(r->data, nullptr);
    EXPECT_EQ(r->standIn, 2);
    // The same bytes from the library make the record library and own, with its bytes.
    EXPECT_EQ(addCaptureFile(&b.captures, "", file.data(), file.size(), kLicenceOwn, 0, &error, kOriginLibrary), user);
    EXPECT_EQ(r->origin, kOriginLibrary);
    EXPECT_EQ(r->licence, kLicenceOwn);
    ASSERT_NE(r->data, nullptr);
    EXPECT_TRUE(setCaptureLicence(&b.captures, user, kLicenceRestricted, nullptr, 0));
    EXPECT_EQ(r->data, nullptr);
    EXPECT_FALSE(setCaptureLicence(&b.captures, user, 7, nullptr, 0));

    EXPECT_EQ(addCaptureRef(&b.captures, "", r->hash, 100, 0, 9, 0), user);  // known content: its id
    EXPECT_EQ(addCaptureRef(&b.captures, "", "nothash", 100, 0, 9, 0), 0u);
    EXPECT_EQ(addCaptureFile(&b.captures, "", nullptr, 0, 0, 0, &error, 0), 0u);
    EXPECT_EQ(error, kCaptureNoBytes);
    EXPECT_EQ(addCaptureFile(&b.captures, "", file.data(), kMaxCaptureBytes + 1, 0, 0, &error, 0), 0u);
    EXPECT_EQ(error, kCaptureTooLarge);
    EXPECT_EQ(addCaptureFile(&b.captures, "", "other", 5, 0, user, &error, 0), 0u);
    EXPECT_EQ(error, kCaptureIdUsed);
}

}  // namespace
}  // namespace kv
