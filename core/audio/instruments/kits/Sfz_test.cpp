#include <gtest/gtest.h>

#include "core/audio/instruments/kits/KitTesting.h"
#include "core/audio/instruments/kits/Sfz.h"
#include "core/model/DrumPieces.h"

namespace kv {
namespace {

using kittest::FixtureFile;

// Parses SFZ text into regions without building a kit.
struct Parsed {
    KitLoadInfo info{};
    KitLoad load{};
    SfzParser* p = nullptr;
    SampleKit* kit = SampleKit::create();
    kittest::Fixture fx;

    explicit Parsed(const std::vector<FixtureFile>& files, bool melodic = false) {
        fx.write(files, "parse");
        load.source = fx.folderSource();
        load.kit = kit;
        load.info = &info;
        load.allocator = defaultAllocator();
        kit->melodic = melodic;
        p = new SfzParser{};
        p->load = &load;
        p->keyswitch = -1;
        p->state = -2;
        for (auto& l : p->lists) l.init(nullptr);
        sfzPreprocess(p, "main.sfz", 0);
        sfzParseText(p);
        postprocessSfzFile(p, 0);
    }
    ~Parsed() {
        p->text.free(), p->defines.free(), p->curves.free(), p->silent.free(), p->regions.free();
        for (auto& l : p->lists) l.free();
        delete p;
        SampleKit::release(kit);
    }
};

TEST(SfzText, NoteNamesAndNumbers) {
    struct Case {
        const char* text;
        int32_t key;
    } cases[] = {{"c4", 60}, {"a4", 69}, {"c#4", 61}, {"Bb2", 46}, {"x", -1}, {"", -1}, {"36", 36}, {"-3", -3}};
    for (const Case& c : cases) EXPECT_EQ(sfzNoteNumber(c.text), c.key) << c.text;
    EXPECT_EQ(sfzNoteNumber(nullptr), -1);
}

TEST(SfzText, HeadersInheritanceAndValuesWithSpaces) {
    Parsed t({kittest::text("main.sfz",
                            "lokey=1 <control> note_offset=-12 hint_ram_based=1 label_cc7=Vol\n"
                            "<global> amplitude=50\n"
                            "<master> master_volume=-2\n"
                            "<group> volume=-6 group_volume=-3 amplitude=50 /* block\n comment */ tune=5\n"
                            "<region> sample=Kick Close 01.wav lovel=1 key=c#4 // trailing\n"
                            "<region> sample=b.wav lokey=Bb2 hikey=x pitch_keycenter=40\n"
                            "<group> <region> sample=c.wav\n"
                            "<global> <region> sample=d.wav\n")});
    ASSERT_EQ(t.p->regions.count, 4u);
    const SfzRegion& a = t.p->regions[0];
    EXPECT_STREQ(a.sample + a.sampleNameStart, "Kick Close 01.wav");
    EXPECT_EQ(a.lokey, 61 - 12);
    EXPECT_EQ(a.hikey, 61 - 12);
    EXPECT_EQ(a.keycenter, 61);
    EXPECT_FLOAT_EQ(a.volume, -6.0f);
    EXPECT_FLOAT_EQ(a.headerVolume, -5.0f);
    EXPECT_FLOAT_EQ(a.amplitude, 0.25f);
    EXPECT_FLOAT_EQ(a.tune, 5.0f);
    const SfzRegion& b = t.p->regions[1];
    EXPECT_EQ(b.lokey, 46 - 12);
    EXPECT_EQ(b.hikey, -1 - 12);
    EXPECT_FLOAT_EQ(b.tune, 5.0f);  // the group still applies
    // A new <group> clears group and region opcodes; global's amplitude stays.
    EXPECT_FLOAT_EQ(t.p->regions[2].tune, 0.0f);
    EXPECT_FLOAT_EQ(t.p->regions[2].amplitude, 0.5f);
    EXPECT_FLOAT_EQ(t.p->regions[3].amplitude, 1.0f);
    EXPECT_EQ(t.info.unsupportedCount, 0);
}

TEST(SfzText, DefinesIncludesAndTheProgramsOpcodes) {
    Parsed t({kittest::text("main.sfz",
                            "#define $KICK 36\n#define $KICK2 37\n#include \"inc/regions.sfz\"\n"
                            "<region> sample=x.wav key=$KICK2 zarn_articulation=palm zarn_string=40\n"
                            "<region> sample=y.wav key=$KICK zarn_string=300 zarn_articulation=nope\n"),
              kittest::text("inc/regions.sfz", "<region> sample=inc.wav key=$KICK\n")},
             true);
    ASSERT_EQ(t.p->regions.count, 3u);
    EXPECT_EQ(t.p->regions[0].lokey, 36);
    // Includes resolve against the main file's folder.
    EXPECT_STREQ(t.p->regions[0].sample, "inc.wav");
    EXPECT_EQ(t.p->regions[1].lokey, 37);
    EXPECT_EQ(t.p->regions[1].articulation, 2);
    EXPECT_EQ(t.p->regions[1].string, 40);
    EXPECT_EQ(t.p->regions[2].articulation, 0);
    EXPECT_EQ(t.p->regions[2].string, 0);
}

TEST(SfzText, UnknownOpcodesAndHeadersAreCountedNotFatal) {
    Parsed t({kittest::text("main.sfz",
                            "<control> mystery=1\n<effect> type=reverb\n<region> sample=a.wav fil2_type=lpf_2p "
                            "eq1_freq=100 eq2_freq=200 amp_velcurve_0=1 eg1_time5=3 width=50 cutoff_cc1=4\n")});
    EXPECT_EQ(t.p->regions.count, 1u);
    // mystery, <effect>, eq1_freq, eq2_freq, amp_velcurve_0, eg1_time5; type is dropped under <effect>.
    EXPECT_EQ(t.info.unsupportedCount, 6);
    EXPECT_STREQ(t.info.unsupported, "mystery, eqN_freq, amp_velcurve_N, egN_timeN");
}

TEST(SfzText, IncludeLoopsStopAtNineLevels) {
    Parsed t({kittest::text("main.sfz", "#include \"main.sfz\"\n<region> sample=a.wav\n")});
    EXPECT_GE(t.info.filesFailed, 1);
    EXPECT_STREQ(t.info.message, "An SFZ file couldn’t be read: main.sfz");
    EXPECT_EQ(t.p->regions.count, 9u);  // each of the nine levels read its region
}

TEST(SfzText, ControllersFromKitJsonWinOverSetCc) {
    Parsed t({kittest::text("main.sfz",
                            "<control> set_cc1=127 set_hdcc2=0.5\n"
                            "<region> sample=a.wav amplitude_oncc1=100\n"
                            "<region> sample=b.wav amplitude_oncc3=100\n"
                            "<region> sample=c.wav locc2=64\n"
                            "<region> sample=d.wav locc2=63 hicc2=64\n")});
    EXPECT_FLOAT_EQ(t.p->controllers[2], 63.5f);
    // b's controller 3 is 0: amplitude 0 drops it; c needs controller 2 at 64.
    ASSERT_EQ(t.p->regions.count, 2u);
    EXPECT_FLOAT_EQ(t.p->regions[0].amplitude, 1.0f);
    EXPECT_EQ(std::string(t.p->regions[1].sample), "d.wav");
}

TEST(SfzText, SilentRegionsJoinChokeGroups) {
    Parsed t({kittest::text("main.sfz",
                            "<region> sample=*silence group=2 lokey=42 hikey=46\n"
                            "<region> sample=*silence group=3 lokey=45 hikey=50\n"
                            "<region> sample=hat.wav key=44\n"
                            "<region> sample=hat2.wav key=49 off_by=3\n"
                            "<region> sample=kick.wav key=36\n")});
    ASSERT_EQ(t.p->regions.count, 3u);
    EXPECT_EQ(t.p->regions[0].group, 2);
    EXPECT_EQ(t.p->regions[1].group, 2);
    EXPECT_EQ(t.p->regions[1].offBy, 2);
    EXPECT_EQ(t.p->regions[2].group, 0);
}

}  // namespace
}  // namespace kv
