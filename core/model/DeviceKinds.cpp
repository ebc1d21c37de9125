#include "core/model/DeviceKinds.h"

#include <cmath>
#include <cstring>

namespace kv {

namespace {

constexpr DeviceParam plain(const char* name, const char* label, const char* unit, float min, float max, float value) {
    return {name, label, unit, min, max, value, nullptr, 0};
}

template <uint32_t N>
constexpr DeviceParam choice(const char* name, const char* label, float min, float max, float value,
                             const char* const (&choices)[N]) {
    return {name, label, "", min, max, value, choices, N};
}

template <uint32_t N>
constexpr DeviceKindInfo kind(const char* name, const char* label, const DeviceParam (&params)[N], uint8_t inputs,
                              uint8_t outputs, uint8_t fixed, uint8_t stereo) {
    return {name, label, N, params, inputs, outputs, fixed, stereo};
}

const char* const kAmpVoicing[] = {"Clean", "Crunch", "Chime", "High Gain"};
const char* const kOffOn[] = {"Off", "On"};
const char* const kAmpCabinet[] = {
    "No Cabinet", "1x12 Open Back", "2x12 Blue", "4x12 Greenback", "4x12 V30", "Miked 4x12 Modern",
    "Miked 4x12 Greenback", "Miked 2x12 Blue", "Miked 1x12 Open Back"
};
const char* const kAmpPickup[] = {"Humbucker", "Single Coil"};
const char* const kAmpMic[] = {"Dynamic", "Dynamic, Large", "Broadcast", "Condenser", "Condenser, Vintage"};
const char* const kAmpMicplace[] = {
    "Cap", "Edge", "Cone", "Cone Far", "1 ft Back", "2 ft Back", "4 ft Back", "Room", "Room, Small"
};
const char* const kSourceTakes[] = {"One Take", "Double-Tracked", "Quad-Tracked"};
const char* const kSourceOsc2mode[] = {"Mix", "Ring", "FM"};
const char* const kSourceSuboctave[] = {"−2", "−1"};
const char* const kSourceSubshape[] = {"Sine", "Square"};
const char* const kSourceUnison[] = {"1", "2", "3", "4", "5", "6", "7"};
const char* const kSourceFiltertype[] = {"Low 12", "Low 24", "Band", "High"};
const char* const kLfoShapes[] = {"Sine", "Triangle", "Saw", "Square", "Random"};
const char* const kSourcePlay[] = {"Poly", "Mono", "Legato"};
const char* const kSourceEngine[] = {"Analog", "Chip", "Bell"};
const char* const kSourceArp[] = {"Off", "Up", "Down", "Up & Down", "Random", "As Played"};
const char* const kSourceArprate[] = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
const char* const kSourceArpoctaves[] = {"1", "2", "3"};
const char* const kSourceStems[] = {"Grouped", "Detailed"};
const char* const kSourceSwinggrid[] = {"Eighths", "Sixteenths"};
const char* const kSourceGroove[] = {"None", "Laid Back", "Pushed", "Loose"};
const char* const kSourceCourses[] = {"Single", "12-String"};
const char* const kSourceBellkind[] = {"Tubular", "Church", "Celesta", "Music Box"};
const char* const kWahMode[] = {"Pedal", "Auto"};
const char* const kSyncChoices[] = {"Off", "4 Bars", "2 Bars", "1 Bar", "1/2", "1/4", "1/8", "1/16", "1/8T", "1/16T"};
const char* const kPhaserStages[] = {"4", "6", "8", "12"};
const char* const kTremoloMode[] = {"Tremolo", "Auto-Pan"};
const char* const kTremoloShape[] = {"Sine", "Triangle", "Square", "Ramp"};
const char* const kAutofilterType[] = {"Low 12", "Low 24", "Band", "High", "Notch"};
const char* const kAutofilterShape[] = {"Sine", "Triangle", "Saw Up", "Saw Down", "Square", "Random"};
const char* const kKeyNotes[] = {"Every Note", "Kicks Only"};
const char* const kDyneqShape[] = {"Low Shelf", "Bell"};
const char* const kCaptureQuality[] = {"Auto", "Full", "Lite"};

// 1 drive
const DeviceParam kDriveParams[] = {
    plain("gain", "Drive", "", 0, 40, 14),
    plain("highpass", "Low Cut", "Hz", 20, 1000, 100),
    plain("lowpass", "High Cut", "Hz", 1000, 16000, 4300),
};

// 2 amp
const DeviceParam kAmpParams[] = {
    choice("voicing", "Voicing", 0, 3, 1, kAmpVoicing),
    plain("gain", "Gain", "", 0, 10, 5),
    plain("bass", "Bass", "", 0, 10, 5),
    plain("middle", "Middle", "", 0, 10, 6),
    plain("treble", "Treble", "", 0, 10, 6),
    plain("presence", "Presence", "", 0, 10, 5),
    plain("master", "Master", "", 0, 10, 6),
    choice("boost", "Boost", 0, 1, 0, kOffOn),
    plain("gate", "Gate", "dB", -100, -20, -100),
    choice("cabinet", "Cabinet", 0, 8, 3, kAmpCabinet),
    plain("level", "Level", "dB", -24, 12, 0),
    choice("pickup", "Pickup", 0, 1, 0, kAmpPickup),
    plain("lowcut", "Low Cut", "Hz", 20, 300, 20),
    plain("highcut", "High Cut", "Hz", 2000, 20000, 20000),
    plain("tight", "Tight", "", 0, 10, 10),
    plain("depth", "Depth", "", 0, 10, 4),
    plain("gaterelease", "Release", "ms", 2, 200, 40),
    plain("gatehold", "Hold", "ms", 0, 200, 30),
    plain("gatehysteresis", "Hysteresis", "dB", 0, 20, 0),
    plain("gatelookahead", "Lookahead", "ms", 0, 5, 0),
    plain("ribbon", "Ribbon Mic", "%", 0, 100, 0),
    choice("mic", "Mic", 0, 4, 0, kAmpMic),
    choice("micplace", "Position", 0, 8, 0, kAmpMicplace),
};

// 3 reverb
const DeviceParam kReverbParams[] = {
    plain("mix", "Mix", "%", 0, 100, 12),
    plain("decay", "Decay", "s", 0.2f, 8, 1.2f),
    plain("damping", "Damping", "", 0, 10, 5),
    plain("predelay", "Predelay", "ms", 0, 100, 15),
    plain("lowcut", "Low Cut", "Hz", 20, 1000, 200),
    choice("dry", "Dry", 0, 1, 1, kOffOn),
};

// 4 compressor
const DeviceParam kCompressorParams[] = {
    plain("threshold", "Threshold", "dB", -40, 0, -14),
    plain("ratio", "Ratio", ":1", 1, 10, 2),
    plain("attack", "Attack", "ms", 0.1f, 50, 10),
    plain("release", "Release", "ms", 20, 1000, 150),
    plain("makeup", "Makeup", "dB", 0, 12, 2),
    plain("ceiling", "Ceiling", "dB", -6, 0, -0.5f),
};

// 5 source
const DeviceParam kSourceParams[] = {
    choice("takes", "Takes", 1, 3, 1, kSourceTakes),
    plain("width", "Width", "%", 0, 100, 100),
    plain("attack", "Attack", "%", 0, 100, 12),
    plain("osc1shape", "Shape", "", 0, 3, 2),
    plain("osc1pw", "Pulse Width", "%", 5, 95, 50),
    plain("osc1level", "Level", "%", 0, 100, 80),
    plain("osc1tune", "Tune", "st", -24, 24, 0),
    plain("osc1fine", "Fine", "ct", -100, 100, 0),
    plain("osc2shape", "Shape", "", 0, 3, 2),
    plain("osc2pw", "Pulse Width", "%", 5, 95, 50),
    plain("osc2level", "Level", "%", 0, 100, 0),
    plain("osc2tune", "Tune", "st", -24, 24, 0),
    plain("osc2fine", "Fine", "ct", -100, 100, 7),
    choice("osc2mode", "Mode", 0, 2, 0, kSourceOsc2mode),
    plain("fm", "FM", "%", 0, 100, 0),
    plain("fmenv", "FM Envelope", "%", 0, 100, 0),
    plain("sub", "Sub", "%", 0, 100, 0),
    choice("suboctave", "Octave", 0, 1, 1, kSourceSuboctave),
    choice("subshape", "Shape", 0, 1, 0, kSourceSubshape),
    plain("noise", "Noise", "%", 0, 100, 0),
    plain("noisecolor", "Colour", "Hz", 200, 16000, 8000),
    choice("unison", "Voices", 0, 6, 0, kSourceUnison),
    plain("detune", "Detune", "ct", 0, 50, 12),
    plain("spread", "Spread", "%", 0, 100, 60),
    choice("filtertype", "Filter", 0, 3, 1, kSourceFiltertype),
    plain("cutoff", "Cutoff", "Hz", 30, 18000, 3500),
    plain("resonance", "Resonance", "%", 0, 100, 20),
    plain("drive", "Drive", "%", 0, 100, 0),
    plain("keytrack", "Key Track", "%", 0, 100, 50),
    plain("filterenv", "Envelope", "%", -100, 100, 30),
    plain("fattack", "Attack", "ms", 0.5f, 8000, 3),
    plain("fdecay", "Decay", "ms", 1, 8000, 300),
    plain("fsustain", "Sustain", "%", 0, 100, 30),
    plain("frelease", "Release", "ms", 1, 8000, 300),
    plain("aattack", "Attack", "ms", 0.5f, 8000, 2),
    plain("adecay", "Decay", "ms", 1, 8000, 200),
    plain("asustain", "Sustain", "%", 0, 100, 80),
    plain("arelease", "Release", "ms", 1, 8000, 250),
    plain("mattack", "Attack", "ms", 0.5f, 8000, 1),
    plain("mdecay", "Decay", "ms", 1, 8000, 200),
    plain("modpitch", "Pitch", "st", -24, 24, 0),
    choice("lfo1shape", "Shape", 0, 4, 0, kLfoShapes),
    plain("lfo1rate", "Rate", "Hz", 0.05f, 20, 5),
    plain("lfo1pitch", "Vibrato", "ct", 0, 100, 0),
    plain("lfo1cutoff", "Wah", "%", 0, 100, 0),
    choice("lfo2shape", "Shape", 0, 4, 1, kLfoShapes),
    plain("lfo2rate", "Rate", "Hz", 0.05f, 20, 0.3f),
    plain("lfo2morph", "Morph", "%", 0, 100, 0),
    plain("lfo2amp", "Tremolo", "%", 0, 100, 0),
    choice("play", "Voices", 0, 2, 0, kSourcePlay),
    plain("glide", "Glide", "ms", 0, 2000, 0),
    plain("velocity", "Velocity", "%", 0, 100, 60),
    plain("level", "Level", "dB", -24, 12, 0),
    choice("engine", "Engine", 0, 2, 0, kSourceEngine),
    plain("chiparp", "Chip Arp", "Hz", 0, 60, 0),
    choice("arp", "Arpeggiator", 0, 5, 0, kSourceArp),
    choice("arprate", "Rate", 0, 5, 3, kSourceArprate),
    choice("arpoctaves", "Octaves", 0, 2, 0, kSourceArpoctaves),
    plain("arpgate", "Gate", "%", 10, 100, 60),
    plain("fretmute", "Fret Mute", "%", 0, 100, 0),
    plain("taketiming", "Take Timing", "ms", 0, 20, 9),
    plain("takedetune", "Take Detune", "ct", 0, 20, 6),
    choice("stems", "Stems", 0, 1, 0, kSourceStems),
    plain("kit", "Kit", "", 0, 16777215, 0),
    plain("fretnoise", "Fret Noise", "%", 0, 100, 0),
    plain("humanize", "Humanize", "%", 0, 100, 0),
    plain("swing", "Swing", "%", 50, 75, 50),
    choice("swinggrid", "Swing On", 0, 1, 0, kSourceSwinggrid),
    choice("groove", "Groove", 0, 3, 0, kSourceGroove),
    plain("sampleattack", "Attack", "ms", 0, 2000, 0),
    plain("samplerelease", "Release", "%", 10, 400, 100),
    plain("samplevelocity", "Velocity", "%", 0, 200, 100),
    plain("sampletone", "Tone", "%", 0, 100, 100),
    choice("courses", "Courses", 0, 1, 0, kSourceCourses),
    choice("bellkind", "Bell", 0, 3, 0, kSourceBellkind),
    plain("bellring", "Ring", "%", 25, 400, 100),
    plain("bellhardness", "Mallet", "%", 0, 100, 50),
};

// 7 mix
const DeviceParam kMixParams[] = {
    plain("gain1", "Input 1", "dB", -60, 12, 0),
    plain("gain2", "Input 2", "dB", -60, 12, 0),
    plain("gain3", "Input 3", "dB", -60, 12, 0),
    plain("gain4", "Input 4", "dB", -60, 12, 0),
    plain("gain5", "Input 5", "dB", -60, 12, 0),
    plain("gain6", "Input 6", "dB", -60, 12, 0),
    plain("gain7", "Input 7", "dB", -60, 12, 0),
    plain("gain8", "Input 8", "dB", -60, 12, 0),
    plain("gain9", "Input 9", "dB", -60, 12, 0),
    plain("gain10", "Input 10", "dB", -60, 12, 0),
    plain("gain11", "Input 11", "dB", -60, 12, 0),
    plain("gain12", "Input 12", "dB", -60, 12, 0),
    plain("gain13", "Input 13", "dB", -60, 12, 0),
    plain("gain14", "Input 14", "dB", -60, 12, 0),
    plain("gain15", "Input 15", "dB", -60, 12, 0),
    plain("gain16", "Input 16", "dB", -60, 12, 0),
};

// 8 delay
const DeviceParam kDelayParams[] = {
    plain("time", "Time", "ms", 20, 2000, 375),
    plain("feedback", "Feedback", "%", 0, 95, 32),
    plain("mix", "Mix", "%", 0, 100, 22),
    plain("tone", "Tone", "Hz", 1000, 16000, 4500),
    plain("lowcut", "Low Cut", "Hz", 20, 1000, 180),
    choice("pingpong", "Ping-Pong", 0, 1, 1, kOffOn),
    choice("dry", "Dry", 0, 1, 1, kOffOn),
};

// 9 chorus
const DeviceParam kChorusParams[] = {
    plain("rate", "Rate", "Hz", 0.05f, 5, 0.6f),
    plain("depth", "Depth", "ms", 0.5f, 10, 3),
    plain("mix", "Mix", "%", 0, 100, 40),
    choice("dry", "Dry", 0, 1, 1, kOffOn),
};

// 10 wah
const DeviceParam kWahParams[] = {
    plain("pedal", "Pedal", "%", 0, 100, 50),
    choice("mode", "Mode", 0, 1, 0, kWahMode),
    plain("sensitivity", "Sensitivity", "%", 0, 100, 60),
    plain("resonance", "Resonance", "", 1, 12, 5),
    plain("low", "Heel", "Hz", 200, 800, 380),
    plain("high", "Toe", "Hz", 1000, 5000, 2300),
};

// 11 eq
const DeviceParam kEqParams[] = {
    plain("lowcut", "Low Cut", "Hz", 20, 500, 20),
    plain("lowfreq", "Low", "Hz", 40, 500, 120),
    plain("lowgain", "Low Gain", "dB", -15, 15, 0),
    plain("mid1freq", "Mid 1", "Hz", 100, 8000, 500),
    plain("mid1gain", "Mid 1 Gain", "dB", -15, 15, 0),
    plain("mid1q", "Mid 1 Q", "", 0.3f, 8, 1),
    plain("mid2freq", "Mid 2", "Hz", 200, 12000, 2500),
    plain("mid2gain", "Mid 2 Gain", "dB", -15, 15, 0),
    plain("mid2q", "Mid 2 Q", "", 0.3f, 8, 1),
    plain("highfreq", "High", "Hz", 1000, 16000, 8000),
    plain("highgain", "High Gain", "dB", -15, 15, 0),
    plain("highcut", "High Cut", "Hz", 1000, 20000, 20000),
};

// 12 phaser
const DeviceParam kPhaserParams[] = {
    plain("rate", "Rate", "Hz", 0.02f, 10, 0.4f),
    choice("sync", "Sync", 0, 9, 0, kSyncChoices),
    plain("depth", "Depth", "%", 0, 100, 70),
    plain("center", "Centre", "Hz", 100, 5000, 800),
    plain("feedback", "Feedback", "%", 0, 100, 45),
    choice("stages", "Stages", 0, 3, 1, kPhaserStages),
    plain("stereo", "Stereo", "%", 0, 100, 50),
    plain("mix", "Mix", "%", 0, 100, 50),
};

// 13 flanger
const DeviceParam kFlangerParams[] = {
    plain("rate", "Rate", "Hz", 0.02f, 10, 0.25f),
    choice("sync", "Sync", 0, 9, 0, kSyncChoices),
    plain("depth", "Depth", "%", 0, 100, 70),
    plain("delay", "Delay", "ms", 0.3f, 10, 2.5f),
    plain("feedback", "Feedback", "%", -95, 95, 55),
    plain("stereo", "Stereo", "%", 0, 100, 50),
    plain("mix", "Mix", "%", 0, 100, 50),
};

// 14 crusher
const DeviceParam kCrusherParams[] = {
    plain("bits", "Bits", "", 1, 16, 8),
    plain("rate", "Rate", "Hz", 500, 48000, 11025),
    plain("drive", "Drive", "dB", 0, 24, 0),
    plain("mix", "Mix", "%", 0, 100, 100),
};

// 15 tremolo
const DeviceParam kTremoloParams[] = {
    choice("mode", "Mode", 0, 1, 0, kTremoloMode),
    plain("rate", "Rate", "Hz", 0.1f, 20, 5),
    choice("sync", "Sync", 0, 9, 0, kSyncChoices),
    plain("depth", "Depth", "%", 0, 100, 50),
    choice("shape", "Shape", 0, 3, 0, kTremoloShape),
};

// 16 autofilter
const DeviceParam kAutofilterParams[] = {
    choice("type", "Filter", 0, 4, 1, kAutofilterType),
    plain("cutoff", "Cutoff", "Hz", 30, 18000, 1200),
    plain("resonance", "Resonance", "%", 0, 100, 35),
    plain("drive", "Drive", "%", 0, 100, 0),
    plain("depth", "Depth", "oct", 0, 6, 2),
    plain("rate", "Rate", "Hz", 0.02f, 20, 0.5f),
    choice("sync", "Sync", 0, 9, 0, kSyncChoices),
    choice("shape", "Shape", 0, 5, 0, kAutofilterShape),
    plain("envelope", "Envelope", "%", -100, 100, 0),
};

// 17 widener
const DeviceParam kWidenerParams[] = {
    plain("width", "Width", "%", 0, 200, 140),
    plain("bassmono", "Bass Mono", "Hz", 20, 500, 150),
    plain("haas", "Haas", "ms", 0, 30, 0),
};

// 18 hall
const DeviceParam kHallParams[] = {
    plain("decay", "Decay", "s", 0.5f, 60, 6),
    plain("size", "Size", "%", 0, 100, 70),
    plain("predelay", "Predelay", "ms", 0, 250, 30),
    plain("damping", "Damping", "Hz", 1000, 16000, 6000),
    plain("modulation", "Modulation", "%", 0, 100, 35),
    plain("shimmer", "Shimmer", "%", 0, 100, 0),
    plain("mix", "Mix", "%", 0, 100, 35),
    choice("dry", "Dry", 0, 1, 1, kOffOn),
};

// 19 duck
const DeviceParam kDuckParams[] = {
    plain("key", "Key", "", 0, 16777215, 0),
    choice("notes", "Notes", 0, 1, 0, kKeyNotes),
    plain("depth", "Depth", "%", 0, 100, 70),
    plain("attack", "Attack", "ms", 0.1f, 50, 3),
    plain("hold", "Hold", "ms", 0, 500, 20),
    plain("release", "Release", "ms", 10, 1500, 220),
};

// 20 dyneq
const DeviceParam kDyneqParams[] = {
    plain("key", "Key", "", 0, 16777215, 0),
    choice("notes", "Notes", 0, 1, 1, kKeyNotes),
    choice("shape", "Shape", 0, 1, 0, kDyneqShape),
    plain("freq", "Frequency", "Hz", 30, 8000, 160),
    plain("q", "Q", "", 0.3f, 8, 1),
    plain("threshold", "Threshold", "dB", -60, 0, -30),
    plain("range", "Range", "dB", 0, 24, 6),
    plain("attack", "Attack", "ms", 0.5f, 50, 3),
    plain("release", "Release", "ms", 10, 1000, 140),
};

// 21 impulse
const DeviceParam kImpulseParams[] = {
    plain("impulse", "Impulse", "", 0, 16777215, 0),
    plain("level", "Level", "dB", -24, 12, 0),
    plain("lowcut", "Low Cut", "Hz", 20, 300, 20),
    plain("highcut", "High Cut", "Hz", 2000, 20000, 20000),
    plain("mix", "Mix", "%", 0, 100, 100),
};

// 22 plugin
const DeviceParam kPluginParams[] = {
    plain("instance", "Plugin", "", 0, 65535, 0),
    plain("instanceHigh", "Plugin", "", 0, 65535, 0),
    plain("trim", "Trim", "dB", -24, 24, 0),
    plain("mix", "Mix", "%", 0, 100, 100),
};

// 23 capture
const DeviceParam kCaptureParams[] = {
    plain("capture", "Capture", "", 0, 16777215, 0),
    plain("input", "Input", "dB", -24, 24, 0),
    plain("output", "Output", "dB", -24, 24, 0),
    choice("calibrate", "Calibrate", 0, 1, 1, kOffOn),
    choice("quality", "Quality", 0, 2, 0, kCaptureQuality),
};

// 24 tape
const DeviceParam kTapeParams[] = {
    plain("drive", "Drive", "dB", 0, 24, 6),
    plain("wow", "Wow", "%", 0, 100, 20),
    plain("flutter", "Flutter", "%", 0, 100, 15),
    plain("tone", "Tone", "Hz", 2000, 20000, 12000),
    plain("lows", "Clean Lows", "Hz", 20, 250, 20),
    plain("mix", "Mix", "%", 0, 100, 100),
};

// 25 vinyl
const DeviceParam kVinylParams[] = {
    plain("crackle", "Crackle", "%", 0, 100, 35),
    plain("hiss", "Hiss", "%", 0, 100, 25),
    plain("wow", "Wow", "%", 0, 100, 15),
    plain("tone", "Tone", "Hz", 2000, 20000, 10000),
};

// 26 clipper
const DeviceParam kClipperParams[] = {
    plain("drive", "Drive", "dB", 0, 24, 0),
    plain("ceiling", "Ceiling", "dB", -18, 0, -1),
    plain("knee", "Knee", "%", 0, 100, 0),
};

const DeviceKindInfo kKinds[kDeviceKindCount + 1] = {
    {"", "", 0, nullptr, 0, 0, 0, 0},
    kind("drive", "Drive", kDriveParams, 1, 1, 0, 0),
    kind("amp", "Amp", kAmpParams, 1, 1, 0, 0),
    kind("reverb", "Room", kReverbParams, 1, 1, 0, 1),
    kind("compressor", "Bus Compressor", kCompressorParams, 1, 1, 0, 0),
    kind("source", "Source", kSourceParams, 0, 16, 1, 0),
    {"output", "Output", 0, nullptr, 1, 0, 1, 0},
    kind("mix", "Mix", kMixParams, 16, 1, 0, 0),
    kind("delay", "Delay", kDelayParams, 1, 1, 0, 1),
    kind("chorus", "Chorus", kChorusParams, 1, 1, 0, 1),
    kind("wah", "Wah", kWahParams, 1, 1, 0, 0),
    kind("eq", "EQ", kEqParams, 1, 1, 0, 0),
    kind("phaser", "Phaser", kPhaserParams, 1, 1, 0, 1),
    kind("flanger", "Flanger", kFlangerParams, 1, 1, 0, 1),
    kind("crusher", "Bitcrusher", kCrusherParams, 1, 1, 0, 0),
    kind("tremolo", "Tremolo", kTremoloParams, 1, 1, 0, 1),
    kind("autofilter", "Auto Filter", kAutofilterParams, 1, 1, 0, 0),
    kind("widener", "Widener", kWidenerParams, 1, 1, 0, 1),
    kind("hall", "Hall", kHallParams, 1, 1, 0, 1),
    kind("duck", "Duck", kDuckParams, 1, 1, 0, 0),
    kind("dyneq", "Dynamic EQ", kDyneqParams, 1, 1, 0, 0),
    kind("impulse", "Impulse Response", kImpulseParams, 1, 1, 0, 0),
    kind("plugin", "Plugin", kPluginParams, 1, 1, 0, 0),
    kind("capture", "Capture", kCaptureParams, 1, 1, 0, 0),
    kind("tape", "Tape", kTapeParams, 1, 1, 0, 0),
    kind("vinyl", "Vinyl", kVinylParams, 1, 1, 0, 0),
    kind("clipper", "Clipper", kClipperParams, 1, 1, 0, 0),
};

}  // namespace

const DeviceKindInfo* deviceKindInfo(uint32_t kind) {
    if (kind == 0 || kind > kDeviceKindCount) return nullptr;
    return &kKinds[kind];
}

uint32_t deviceKindByName(const char* name) {
    if (!name) return 0;
    for (uint32_t k = 1; k <= kDeviceKindCount; ++k)
        if (std::strcmp(kKinds[k].name, name) == 0) return k;
    return 0;
}

int32_t deviceParamIndex(uint32_t kind, const char* name) {
    const DeviceKindInfo* info = deviceKindInfo(kind);
    if (!info || !name) return -1;
    for (uint32_t i = 0; i < info->paramCount; ++i)
        if (std::strcmp(info->params[i].name, name) == 0) return int32_t(i);
    return -1;
}

const char* deviceParamChoiceText(const DeviceParam& param, float value) {
    if (!param.choiceCount || !std::isfinite(value)) return nullptr;
    float position = std::round(value - param.min);
    if (position < 0 || position >= float(param.choiceCount)) return nullptr;
    return param.choices[uint32_t(position)];
}

}  // namespace kv
