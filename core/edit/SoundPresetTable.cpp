#include "core/edit/SoundPresets.h"

// The built-in sound presets and the kits' stem graphs.

namespace kv {

namespace {

constexpr SoundPresetKind C = kSoundPresetChain;
constexpr SoundPresetKind S = kSoundPresetSynth;
constexpr SoundPresetKind K = kSoundPresetKit;

// Row 16: two lanes, a filtered one and a driven one, mixed and compressed.
const char kParallelBass[] =
    "{\"format\": 1, \"nodes\": ["
    "{\"id\": 1, \"type\": \"source\", \"x\": 40, \"y\": 200, \"params\": {\"takes\": 1}}, "
    "{\"id\": 2, \"type\": \"autofilter\", \"x\": 300, \"y\": 80, \"params\": {\"type\": 1, \"cutoff\": 250, "
    "\"resonance\": 0, \"depth\": 0, \"envelope\": 0}}, "
    "{\"id\": 3, \"type\": \"eq\", \"x\": 300, \"y\": 320, \"params\": {\"lowcut\": 250}}, "
    "{\"id\": 4, \"type\": \"amp\", \"x\": 520, \"y\": 320, \"preset\": \"Bass Drive\", \"params\": {\"gain\": 7.5, "
    "\"voicing\": 1, \"lowcut\": 200, \"highcut\": 5000}}, "
    "{\"id\": 5, \"type\": \"eq\", \"x\": 740, \"y\": 320, \"params\": {\"mid1freq\": 900, \"mid1gain\": 3, "
    "\"mid1q\": 0.9, \"highcut\": 5500}}, "
    "{\"id\": 6, \"type\": \"mix\", \"x\": 960, \"y\": 200, \"params\": {\"gain1\": 0, \"gain2\": -5}}, "
    "{\"id\": 7, \"type\": \"compressor\", \"x\": 1180, \"y\": 200, \"params\": {\"threshold\": -20, \"ratio\": 4, "
    "\"attack\": 8, \"release\": 120, \"makeup\": 3}}, "
    "{\"id\": 8, \"type\": \"output\", \"x\": 1400, \"y\": 200}], \"wires\": ["
    "{\"id\": 100, \"from\": 1, \"to\": 2}, {\"id\": 101, \"from\": 1, \"to\": 3}, "
    "{\"id\": 102, \"from\": 3, \"to\": 4}, {\"id\": 103, \"from\": 4, \"to\": 5}, "
    "{\"id\": 104, \"from\": 2, \"to\": 6}, {\"id\": 105, \"from\": 5, \"to\": 6, \"toPort\": 1}, "
    "{\"id\": 106, \"from\": 6, \"to\": 7}, {\"id\": 107, \"from\": 7, \"to\": 8}]}";

const SoundPreset kSoundPresets[kBuiltInSoundPresets] = {
    {"Clean · Chorus · Delay", 1,
     {{"amp", "Clean", nullptr},
      {"chorus", nullptr, "\"rate\": 0.5, \"depth\": 3, \"mix\": 35"},
      {"delay", nullptr, "\"time\": 380, \"feedback\": 28, \"mix\": 18"}},
     nullptr, C, nullptr},
    {"Ambient Clean", 1,
     {{"amp", "Clean", nullptr},
      {"chorus", nullptr, "\"rate\": 0.3, \"depth\": 4, \"mix\": 30"},
      {"delay", nullptr, "\"time\": 520, \"feedback\": 45, \"mix\": 28"},
      {"reverb", nullptr, "\"mix\": 30, \"decay\": 3.5, \"predelay\": 25"}},
     nullptr, C, nullptr},
    {"Funk Clean", 1,
     {{"wah", nullptr, "\"mode\": 1, \"sensitivity\": 70, \"resonance\": 6"},
      {"amp", "Clean", nullptr},
      {"compressor", nullptr, "\"threshold\": -22, \"ratio\": 4, \"attack\": 5, \"release\": 100, \"makeup\": 4"},
      {"chorus", nullptr, "\"rate\": 0.8, \"depth\": 2, \"mix\": 20"}},
     nullptr, C, nullptr},
    {"Jazz Box", 1,
     {{"amp", "Jazz", nullptr},
      {"eq", nullptr, "\"lowcut\": 60, \"mid1freq\": 800, \"mid1gain\": 2, \"highcut\": 6000"},
      {"chorus", nullptr, "\"rate\": 0.3, \"depth\": 2, \"mix\": 15"}},
     nullptr, C, nullptr},
    {"Crunch", 1, {{"amp", "Crunch", nullptr}}, nullptr, C, nullptr},
    {"Blues Lead", 1,
     {{"amp", "Blues Lead", nullptr}, {"delay", nullptr, "\"time\": 420, \"feedback\": 25, \"mix\": 16"}},
     nullptr, C, nullptr},
    {"Rock Rhythm, Doubled", 2, {{"amp", "Rock Rhythm", nullptr}}, nullptr, C, nullptr},
    {"Wah Lead", 1,
     {{"wah", nullptr, "\"mode\": 0, \"pedal\": 60"},
      {"amp", "Lead", nullptr},
      {"delay", nullptr, "\"time\": 400, \"feedback\": 30, \"mix\": 20"}},
     nullptr, C, nullptr},
    {"Shred Lead", 1,
     {{"amp", "Lead", nullptr},
      {"delay", nullptr, "\"time\": 450, \"feedback\": 35, \"mix\": 22"},
      {"reverb", nullptr, "\"mix\": 18, \"decay\": 1.8"}},
     nullptr, C, nullptr},
    {"Metal, Doubled", 2, {{"amp", "Metal", nullptr}}, nullptr, C, nullptr},
    {"Metal Tight, Doubled", 2, {{"amp", "Metal Tight", nullptr}}, nullptr, C, nullptr},
    {"Metal Boosted, Doubled", 2, {{"amp", "Metal Boosted", nullptr}}, nullptr, C, nullptr},
    {"Metal, Bright Pick, Doubled", 2, {{"amp", "Metal", nullptr}}, "\"attack\": 30, \"fretmute\": 80", C, nullptr},
    {"Djent Open, Doubled", 2, {{"amp", "Djent Open", nullptr}}, nullptr, C, nullptr},
    {"Metalcore Tight, Doubled", 2,
     {{"amp", "Metalcore", nullptr},
      {"reverb", nullptr, "\"mix\": 12, \"decay\": 0.5, \"predelay\": 6, \"damping\": 7, \"lowcut\": 70"}},
     "\"fretmute\": 95, \"taketiming\": 3, \"takedetune\": 2", C, nullptr},
    {"Metalcore Tight, Quad-Tracked", 3,
     {{"amp", "Metalcore", nullptr},
      {"reverb", nullptr, "\"mix\": 12, \"decay\": 0.5, \"predelay\": 6, \"damping\": 7, \"lowcut\": 70"}},
     "\"fretmute\": 95, \"taketiming\": 3, \"takedetune\": 2", C, nullptr},
    {"Bass, Parallel Drive", 1, {}, nullptr, C, kParallelBass},
    {"Bass, Round", 1,
     {{"eq", nullptr, "\"lowcut\": 30, \"lowfreq\": 90, \"lowgain\": 3, \"mid1freq\": 700, \"mid1gain\": -2, "
              "\"highcut\": 5000"},
      {"compressor", nullptr, "\"threshold\": -20, \"ratio\": 4, \"attack\": 10, \"release\": 150, \"makeup\": 3"}},
     nullptr, C, nullptr},
    {"Bass, Dub", 1,
     {{"eq", nullptr, "\"lowcut\": 30, \"lowfreq\": 70, \"lowgain\": 6, \"mid1freq\": 900, \"mid1gain\": -5, "
              "\"highcut\": 2500"},
      {"compressor", nullptr, "\"threshold\": -18, \"ratio\": 3, \"attack\": 20, \"release\": 200, \"makeup\": 2"}},
     nullptr, C, nullptr},
    {"Metalcore Open, Doubled", 2,
     {{"amp", "Metalcore Open", nullptr},
      {"reverb", nullptr, "\"mix\": 14, \"decay\": 0.7, \"predelay\": 8, \"damping\": 6, \"lowcut\": 80"}},
     "\"fretmute\": 70, \"taketiming\": 4, \"takedetune\": 3", C, nullptr},
    {"Djent, Doubled", 2,
     {{"eq", nullptr, "\"lowcut\": 80, \"mid1freq\": 1500, \"mid1gain\": 3"}, {"amp", "Djent", nullptr}},
     nullptr, C, nullptr},
    {"12-String Acoustic", 1,
     {{"eq", nullptr, "\"lowcut\": 90, \"mid1freq\": 250, \"mid1gain\": -3, \"highfreq\": 9000, \"highgain\": 3"},
      {"reverb", nullptr, "\"mix\": 18, \"decay\": 1.6, \"predelay\": 12"}},
     "\"courses\": 1, \"attack\": 30", C, nullptr},
    {"12-String Electric, Jangle", 1,
     {{"compressor", nullptr, "\"threshold\": -24, \"ratio\": 5, \"attack\": 6, \"release\": 120, \"makeup\": 4"},
      {"amp", "Clean", nullptr},
      {"eq", nullptr, "\"lowcut\": 100, \"mid1freq\": 400, \"mid1gain\": -2, \"mid2freq\": 3200, \"mid2gain\": 3"},
      {"reverb", nullptr, "\"mix\": 16, \"decay\": 1.4, \"predelay\": 10"}},
     "\"courses\": 1, \"attack\": 35", C, nullptr},
    {"Saw Lead", 1,
     {{"delay", nullptr, "\"time\": 375, \"feedback\": 30, \"mix\": 20"},
      {"reverb", nullptr, "\"mix\": 15, \"decay\": 1.5"}},
     "\"osc1shape\": 2, \"osc2level\": 60, \"osc2fine\": 8, \"cutoff\": 4000, \"resonance\": 20, \"play\": 1, "
     "\"glide\": 40",
     S, nullptr},
    {"Supersaw", 1,
     {{"chorus", nullptr, "\"rate\": 0.4, \"depth\": 4, \"mix\": 30"},
      {"delay", nullptr, "\"time\": 375, \"feedback\": 25, \"mix\": 18"},
      {"reverb", nullptr, "\"mix\": 22, \"decay\": 2.2"}},
     "\"osc1shape\": 2, \"unison\": 6, \"detune\": 25, \"spread\": 90, \"cutoff\": 6000, \"resonance\": 10", S,
     nullptr},
    {"Pulse Lead", 1, {{"delay", nullptr, "\"time\": 300, \"feedback\": 30, \"mix\": 20"}},
     "\"osc1shape\": 3, \"osc1pw\": 30, \"cutoff\": 3000, \"resonance\": 25, \"play\": 1", S, nullptr},
    {"Synthwave Brass", 1,
     {{"chorus", nullptr, "\"rate\": 0.5, \"depth\": 3, \"mix\": 30"},
      {"reverb", nullptr, "\"mix\": 20, \"decay\": 2"}},
     "\"osc1shape\": 2, \"osc2level\": 70, \"osc2fine\": 10, \"cutoff\": 1500, \"filterenv\": 60, \"fdecay\": 400, "
     "\"aattack\": 20",
     S, nullptr},
    {"Warm Pad", 1,
     {{"chorus", nullptr, "\"rate\": 0.2, \"depth\": 5, \"mix\": 40"},
      {"reverb", nullptr, "\"mix\": 35, \"decay\": 4"}},
     "\"osc1shape\": 2, \"osc2level\": 60, \"cutoff\": 1200, \"aattack\": 800, \"arelease\": 1500, "
     "\"asustain\": 90",
     S, nullptr},
    {"Glass Pad", 1,
     {{"delay", nullptr, "\"time\": 500, \"feedback\": 40, \"mix\": 25"},
      {"hall", nullptr, "\"size\": 80, \"decay\": 6, \"mix\": 40"}},
     "\"osc1shape\": 1, \"fm\": 30, \"cutoff\": 5000, \"aattack\": 600, \"arelease\": 2000", S, nullptr},
    {"Ambient Drift", 1,
     {{"chorus", nullptr, "\"rate\": 0.1, \"depth\": 6, \"mix\": 40"},
      {"delay", nullptr, "\"time\": 700, \"feedback\": 55, \"mix\": 30"},
      {"hall", nullptr, "\"size\": 95, \"decay\": 12, \"mix\": 50, \"shimmer\": 20"}},
     "\"osc1shape\": 2, \"cutoff\": 900, \"lfo1cutoff\": 30, \"aattack\": 1500, \"arelease\": 3000", S, nullptr},
    {"Soft Strings", 1,
     {{"chorus", nullptr, "\"rate\": 0.3, \"depth\": 4, \"mix\": 35"},
      {"reverb", nullptr, "\"mix\": 30, \"decay\": 3"}},
     "\"osc1shape\": 2, \"unison\": 3, \"detune\": 15, \"cutoff\": 2500, \"aattack\": 400, \"arelease\": 900", S,
     nullptr},
    {"Pluck", 1,
     {{"delay", nullptr, "\"time\": 250, \"feedback\": 25, \"mix\": 18"},
      {"reverb", nullptr, "\"mix\": 18, \"decay\": 1.2"}},
     "\"osc1shape\": 2, \"cutoff\": 800, \"filterenv\": 70, \"fdecay\": 180, \"fsustain\": 0, \"adecay\": 300, "
     "\"asustain\": 0",
     S, nullptr},
    {"Arp Pluck", 1,
     {{"delay", nullptr, "\"time\": 375, \"feedback\": 35, \"mix\": 22"},
      {"reverb", nullptr, "\"mix\": 18, \"decay\": 1.4"}},
     "\"osc1shape\": 3, \"cutoff\": 900, \"filterenv\": 60, \"fdecay\": 150, \"adecay\": 250, \"asustain\": 0, "
     "\"arp\": 1, \"arprate\": 3, \"arpoctaves\": 1",
     S, nullptr},
    {"FM Bell", 1, {{"reverb", nullptr, "\"mix\": 25, \"decay\": 2.5"}},
     "\"osc1shape\": 0, \"osc2mode\": 2, \"fm\": 60, \"fmenv\": 70, \"mdecay\": 900, \"adecay\": 2500, "
     "\"asustain\": 0, \"arelease\": 1500",
     S, nullptr},
    {"FM Keys", 1,
     {{"chorus", nullptr, "\"rate\": 0.6, \"depth\": 2, \"mix\": 25"},
      {"reverb", nullptr, "\"mix\": 18, \"decay\": 1.5"}},
     "\"osc1shape\": 0, \"osc2mode\": 2, \"fm\": 35, \"fmenv\": 50, \"mdecay\": 500, \"adecay\": 1200, "
     "\"asustain\": 30",
     S, nullptr},
    {"Sub Bass", 1, {},
     "\"osc1shape\": 0, \"osc1level\": 70, \"sub\": 50, \"suboctave\": 1, \"filtertype\": 0, \"cutoff\": 700, "
     "\"resonance\": 0, \"keytrack\": 0, \"filterenv\": 10, \"aattack\": 3, \"adecay\": 150, \"asustain\": 100, "
     "\"arelease\": 90, \"play\": 1, \"velocity\": 30",
     S, nullptr},
    {"Acid Bass", 1, {{"delay", nullptr, "\"time\": 250, \"feedback\": 30, \"mix\": 15"}},
     "\"osc1shape\": 2, \"filtertype\": 1, \"cutoff\": 400, \"resonance\": 75, \"filterenv\": 80, \"fdecay\": 200, "
     "\"play\": 2, \"glide\": 60",
     S, nullptr},
    {"Reese Bass", 1,
     {{"compressor", nullptr, "\"threshold\": -18, \"ratio\": 4, \"attack\": 10, \"release\": 120, \"makeup\": 3"}},
     "\"osc1shape\": 2, \"osc2level\": 80, \"osc2fine\": 15, \"cutoff\": 600, \"sub\": 40, \"play\": 1", S, nullptr},
    {"Wobble Bass", 1, {}, "\"osc1shape\": 2, \"cutoff\": 300, \"resonance\": 50, \"lfo1cutoff\": 80, \"sub\": 50",
     S, nullptr},
    {"Chip Lead", 1, {{"delay", nullptr, "\"time\": 200, \"feedback\": 20, \"mix\": 15"}},
     "\"engine\": 1, \"osc1shape\": 3, \"osc1pw\": 25, \"play\": 1", S, nullptr},
    {"Chip Pulse 12.5%", 1, {}, "\"engine\": 1, \"osc1shape\": 3, \"osc1pw\": 12.5", S, nullptr},
    {"Chip Triangle Bass", 1, {}, "\"engine\": 1, \"osc1shape\": 1, \"play\": 1", S, nullptr},
    {"Chip Arp Chords", 1, {{"delay", nullptr, "\"time\": 180, \"feedback\": 20, \"mix\": 12"}},
     "\"engine\": 1, \"osc1shape\": 3, \"osc1pw\": 50, \"chiparp\": 30", S, nullptr},
    {"Chip Noise Hit", 1, {}, "\"engine\": 1, \"osc1level\": 0, \"noise\": 90, \"adecay\": 120, \"asustain\": 0", S,
     nullptr},
    {"Surf Tremolo", 1,
     {{"amp", "Clean", nullptr},
      {"tremolo", nullptr, "\"rate\": 6, \"depth\": 60"},
      {"reverb", nullptr, "\"mix\": 35, \"decay\": 2.5, \"damping\": 3"}},
     nullptr, C, nullptr},
    {"Flanged Clean", 1,
     {{"amp", "Clean", nullptr},
      {"flanger", nullptr, "\"rate\": 0.2, \"depth\": 70, \"feedback\": 50, \"mix\": 50"},
      {"delay", nullptr, "\"time\": 350, \"feedback\": 25, \"mix\": 15"}},
     nullptr, C, nullptr},
    {"Phased Crunch", 1,
     {{"phaser", nullptr, "\"rate\": 0.5, \"depth\": 70, \"feedback\": 40, \"mix\": 50"}, {"amp", "Crunch", nullptr}},
     nullptr, C, nullptr},
    {"Shoegaze Wall, Doubled", 2,
     {{"amp", "Crunch", nullptr},
      {"chorus", nullptr, "\"rate\": 0.3, \"depth\": 6, \"mix\": 45"},
      {"hall", nullptr, "\"size\": 90, \"decay\": 8, \"mix\": 45"}},
     nullptr, C, nullptr},
    {"Shimmer Pad", 1,
     {{"chorus", nullptr, "\"rate\": 0.2, \"depth\": 4, \"mix\": 35"},
      {"hall", nullptr, "\"size\": 90, \"decay\": 10, \"shimmer\": 60, \"mix\": 50"},
      {"widener", nullptr, "\"width\": 160"}},
     "\"osc1shape\": 2, \"cutoff\": 2000, \"aattack\": 1200, \"arelease\": 2500", S, nullptr},
    {"Trance Gate", 1,
     {{"tremolo", nullptr, "\"sync\": 7, \"depth\": 100, \"shape\": 2"},
      {"delay", nullptr, "\"time\": 375, \"feedback\": 30, \"mix\": 20"},
      {"hall", nullptr, "\"size\": 70, \"decay\": 4, \"mix\": 30"}},
     "\"osc1shape\": 2, \"unison\": 4, \"detune\": 20, \"cutoff\": 5000", S, nullptr},
    {"Lo-Fi Keys", 1,
     {{"crusher", nullptr, "\"bits\": 10, \"rate\": 16000, \"mix\": 60"},
      {"autofilter", nullptr, "\"type\": 0, \"cutoff\": 3000, \"depth\": 1, \"rate\": 0.2"},
      {"tremolo", nullptr, "\"rate\": 3, \"depth\": 20"},
      {"reverb", nullptr, "\"mix\": 20, \"decay\": 1.5"}},
     "\"osc1shape\": 0, \"osc2mode\": 2, \"fm\": 25, \"adecay\": 900, \"asustain\": 20", S, nullptr},
    {"Phased Strings", 1,
     {{"phaser", nullptr, "\"rate\": 0.2, \"depth\": 60, \"mix\": 45"},
      {"hall", nullptr, "\"size\": 80, \"decay\": 5, \"mix\": 35"}},
     "\"osc1shape\": 2, \"unison\": 3, \"detune\": 15, \"cutoff\": 3000, \"aattack\": 500, \"arelease\": 1200", S,
     nullptr},
    {"Chip Crushed", 1,
     {{"crusher", nullptr, "\"bits\": 6, \"rate\": 8000, \"mix\": 100"},
      {"delay", nullptr, "\"time\": 220, \"feedback\": 20, \"mix\": 15"}},
     "\"engine\": 1, \"osc1shape\": 3, \"osc1pw\": 25", S, nullptr},
    {"808 Cowbell", 1, {{"drive", nullptr, "\"gain\": 8, \"highpass\": 300"}},
     "\"osc1shape\": 3, \"osc2level\": 80, \"osc2tune\": 7, \"filtertype\": 2, \"cutoff\": 2600, \"adecay\": 250, "
     "\"asustain\": 0",
     S, nullptr},
    {"808 Phonk", 1, {{"tape", nullptr, "\"drive\": 12, \"wow\": 30"}},
     "\"osc1shape\": 0, \"modpitch\": 12, \"mdecay\": 60, \"adecay\": 900, \"asustain\": 0, \"play\": 1, "
     "\"glide\": 80",
     S, nullptr},
    {"Tubular Bells", 1, {{"hall", nullptr, "\"size\": 80, \"decay\": 5, \"mix\": 35"}},
     "\"engine\": 2, \"bellkind\": 0", S, nullptr},
    {"Church Bell", 1, {{"hall", nullptr, "\"size\": 95, \"decay\": 9, \"mix\": 45"}},
     "\"engine\": 2, \"bellkind\": 1, \"bellring\": 250", S, nullptr},
    {"Celesta", 1, {{"reverb", nullptr, "\"mix\": 25, \"decay\": 2"}}, "\"engine\": 2, \"bellkind\": 2", S,
     nullptr},
    {"Music Box", 1, {{"reverb", nullptr, "\"mix\": 30, \"decay\": 2.5"}},
     "\"engine\": 2, \"bellkind\": 3, \"bellhardness\": 70", S, nullptr},
    {"Rock Kit", 1, {}, nullptr, K, nullptr},
    {"Metal Kit", 1, {}, nullptr, K, nullptr},
    {"Jazz Kit", 1, {}, nullptr, K, nullptr},
    {"Lo-Fi Kit", 1, {}, nullptr, K, nullptr},
};

const KitPreset kKitRows[kKitPresets] = {
    {"Rock Kit",
     {{{"eq", "\"lowcut\": 35, \"lowfreq\": 70, \"lowgain\": 3, \"mid1freq\": 380, \"mid1gain\": -5, \"mid1q\": 1.4, "
              "\"mid2freq\": 3500, \"mid2gain\": 4"},
       {"compressor", "\"threshold\": -18, \"ratio\": 4, \"attack\": 12, \"release\": 90, \"makeup\": 2"}},
      {{"eq", "\"lowcut\": 90, \"mid1freq\": 220, \"mid1gain\": 2, \"mid2freq\": 5000, \"mid2gain\": 3"},
       {"compressor", "\"threshold\": -16, \"ratio\": 3.5, \"attack\": 6, \"release\": 110, \"makeup\": 2"}},
      {{"eq", "\"lowcut\": 60, \"mid1freq\": 400, \"mid1gain\": -4, \"mid1q\": 1.2, \"mid2freq\": 4000, "
              "\"mid2gain\": 2"}},
      {{"eq", "\"lowcut\": 250, \"highcut\": 17000"}},
      {{"eq", "\"lowcut\": 300"}}},
     {{"compressor", "\"threshold\": -12, \"ratio\": 2, \"attack\": 25, \"release\": 160, \"makeup\": 2"},
      {"reverb", "\"mix\": 12, \"decay\": 0.9, \"predelay\": 10, \"lowcut\": 250"}}},
    {"Metal Kit",
     {{{"eq", "\"lowcut\": 40, \"lowfreq\": 60, \"lowgain\": 4, \"mid1freq\": 400, \"mid1gain\": -7, \"mid1q\": 1.6, "
              "\"mid2freq\": 4500, \"mid2gain\": 6"},
       {"compressor", "\"threshold\": -20, \"ratio\": 6, \"attack\": 5, \"release\": 70, \"makeup\": 3"}},
      {{"eq", "\"lowcut\": 100, \"mid1freq\": 200, \"mid1gain\": 3, \"mid2freq\": 6000, \"mid2gain\": 4"},
       {"compressor", "\"threshold\": -18, \"ratio\": 4, \"attack\": 4, \"release\": 90, \"makeup\": 3"}},
      {{"eq", "\"lowcut\": 70, \"mid1freq\": 450, \"mid1gain\": -5, \"mid2freq\": 5000, \"mid2gain\": 3"}},
      {{"eq", "\"lowcut\": 300, \"highcut\": 16000"}},
      {{"eq", "\"lowcut\": 350"}}},
     {{"compressor", "\"threshold\": -14, \"ratio\": 3, \"attack\": 15, \"release\": 120, \"makeup\": 2"},
      {"reverb", "\"mix\": 8, \"decay\": 0.6, \"predelay\": 5, \"lowcut\": 300"}}},
    {"Jazz Kit",
     {{{"eq", "\"lowcut\": 40, \"lowfreq\": 100, \"lowgain\": 2"}},
      {{"compressor", "\"threshold\": -14, \"ratio\": 2, \"attack\": 15, \"release\": 150, \"makeup\": 1"}}},
     {{"compressor", "\"threshold\": -10, \"ratio\": 1.5, \"attack\": 30, \"release\": 200, \"makeup\": 1"},
      {"reverb", "\"mix\": 18, \"decay\": 1.4, \"predelay\": 15, \"lowcut\": 200"}}},
    {"Lo-Fi Kit",
     {{{"eq", "\"lowcut\": 50, \"lowfreq\": 90, \"lowgain\": 4, \"highcut\": 8000"}},
      {},
      {},
      {{"eq", "\"lowcut\": 400, \"highcut\": 7000"}},
      {{"eq", "\"lowcut\": 400, \"highcut\": 7000"}}},
     {{"crusher", "\"bits\": 10, \"rate\": 18000, \"mix\": 70"},
      {"eq", "\"lowcut\": 60, \"highcut\": 9000, \"mid1freq\": 1000, \"mid1gain\": 2"},
      {"compressor", "\"threshold\": -16, \"ratio\": 4, \"attack\": 10, \"release\": 100, \"makeup\": 3"}}},
};

}  // namespace

const SoundPreset& builtInSoundPreset(uint32_t index) {
    return kSoundPresets[index < kBuiltInSoundPresets ? index : 0];
}

const KitPreset& kitPreset(uint32_t index) { return kKitRows[index < kKitPresets ? index : 0]; }

}  // namespace kv
