// Filter responses against designs made independently with scipy.signal:
// the cuts as second-order Butterworth filters, the shelves and peaks as
// their analog prototypes through scipy's bilinear transform with the usual
// pre-warping, the tone stack from its analog network coefficients.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/audio/effects/Drive.h"
#include "core/audio/effects/Dynamics.h"
#include "core/audio/effects/Equalizer.h"
#include "core/audio/effects/Modulation.h"
#include "core/audio/effects/RoomReverb.h"
#include "core/audio/effects/Tape.h"
#include "core/audio/effects/ToneStack.h"
#include "core/audio/effects/Wah.h"
#include "core/audio/effects/Widener.h"
#include "tests/support/TempFolder.h"

namespace kv {
namespace {

constexpr double kRate = 48000;

const char* kScript = R"PY(
import sys
import numpy as np
from scipy import signal

def prewarped(b, a, f0, fs):
    w0 = 2 * fs * np.tan(np.pi * f0 / fs)
    n = len(b) - 1
    return signal.bilinear([c / w0 ** (n - i) for i, c in enumerate(b)],
                           [c / w0 ** (n - i) for i, c in enumerate(a)], fs)

def eq(p, fs):
    lowcut, lowf, lowg, m1f, m1g, m1q, m2f, m2g, m2q, hif, hig, hicut = p
    s = []
    if lowcut > 20.5:
        s.append(signal.butter(2, lowcut, btype='highpass', fs=fs))
    A = 10 ** (lowg / 40); k = np.sqrt(A) * np.sqrt(2)
    s.append(prewarped([A, A * k, A * A], [A, k, 1], lowf, fs))
    for f, g, q in ((m1f, m1g, m1q), (m2f, m2g, m2q)):
        A = 10 ** (g / 40)
        s.append(prewarped([1, A / q, 1], [1, 1 / (A * q), 1], f, fs))
    A = 10 ** (hig / 40); k = np.sqrt(A) * np.sqrt(2)
    s.append(prewarped([A * A, A * k, A], [1, k, A], hif, fs))
    if hicut < 19500 and hicut < 0.45 * fs:
        s.append(signal.butter(2, hicut, btype='lowpass', fs=fs))
    return s

def tone(row, t, m, L, fs):
    R1, R2, R3, R4, C1, C2, C3 = [
        (250e3, 1e6, 25e3, 56e3, 250e-12, 20e-9, 20e-9),
        (220e3, 1e6, 22e3, 33e3, 470e-12, 22e-9, 22e-9),
        (1e6, 1e6, 10e3, 100e3, 50e-12, 22e-9, 22e-9),
        (250e3, 250e3, 25e3, 100e3, 250e-12, 100e-9, 47e-9)][row if row < 4 else 0]
    l = np.exp((min(L, 1) - 1) * 3.4) if L >= 0 else np.exp(-3.4)
    b1 = t*C1*R1 + m*C3*R3 + l*(C1*R2 + C2*R2) + (C1*R3 + C2*R3)
    b2 = (t*(C1*C2*R1*R4 + C1*C3*R1*R4) - m*m*(C1*C3*R3*R3 + C2*C3*R3*R3)
          + m*(C1*C3*R1*R3 + C1*C3*R3*R3 + C2*C3*R3*R3)
          + l*(C1*C2*R1*R2 + C1*C2*R2*R4 + C1*C3*R2*R4) + l*m*(C1*C3*R2*R3 + C2*C3*R2*R3)
          + (C1*C2*R1*R3 + C1*C2*R3*R4 + C1*C3*R3*R4))
    C = C1*C2*C3
    b3 = (l*m*(C*R1*R2*R3 + C*R2*R3*R4) - m*m*(C*R1*R3*R3 + C*R3*R3*R4)
          + m*(C*R1*R3*R3 + C*R3*R3*R4) + t*C*R1*R3*R4 - t*m*C*R1*R3*R4 + t*l*C*R1*R2*R4)
    a1 = (C1*R1 + C1*R3 + C2*R3 + C2*R4 + C3*R4) + m*C3*R3 + l*(C1*R2 + C2*R2)
    a2 = (m*(C1*C3*R1*R3 - C2*C3*R3*R4 + C1*C3*R3*R3 + C2*C3*R3*R3)
          + l*m*(C1*C3*R2*R3 + C2*C3*R2*R3) - m*m*(C1*C3*R3*R3 + C2*C3*R3*R3)
          + l*(C1*C2*R2*R4 + C1*C2*R1*R2 + C1*C3*R2*R4 + C2*C3*R2*R4)
          + (C1*C2*R1*R4 + C1*C3*R1*R4 + C1*C2*R3*R4 + C1*C2*R1*R3 + C1*C3*R3*R4 + C2*C3*R3*R4))
    a3 = (l*m*(C*R1*R2*R3 + C*R2*R3*R4) - m*m*(C*R1*R3*R3 + C*R3*R3*R4)
          + m*(C*R3*R3*R4 + C*R1*R3*R3 - C*R1*R3*R4) + l*C*R1*R2*R4 + C*R1*R3*R4)
    return [signal.bilinear([b3, b2, b1, 0], [a3, a2, a1, 1], fs)]

# Items "hp:f" and "lp:f" are second-order Butterworth cuts; "an:f0:b2:b1:b0:a2:a1:a0"
# an analog section in s/w0 (highest power first) through the pre-warped bilinear transform.
def chain(items, fs):
    s = []
    for item in items:
        k, *n = item.split(':')
        n = [float(x) for x in n]
        if k == 'hp':
            s.append(signal.butter(2, n[0], btype='highpass', fs=fs))
        elif k == 'lp':
            s.append(signal.butter(2, n[0], btype='lowpass', fs=fs))
        else:
            s.append(prewarped(n[1:4], n[4:7], n[0], fs))
    return s

freqs = [float(x) for x in sys.argv[2].split(',')]
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
        continue
    if w[0] == 'chain':
        fs = float(w[1])
        h = np.ones(len(freqs), dtype=complex)
        for b, a in chain(w[2:], fs):
            h *= signal.freqz(b, a, worN=freqs, fs=fs)[1]
        print(' '.join('%.9g' % (20 * np.log10(abs(x) + 1e-30)) for x in h))
        continue
    v = [float(x) for x in w[1:]]
    fs = v[0]
    if w[0] == 'eq':
        sections = eq(v[1:], fs)
    elif w[0] == 'cuts':
        sections = [signal.butter(2, v[1], btype='highpass', fs=fs), signal.butter(2, v[2], btype='lowpass', fs=fs)]
    else:
        sections = tone(int(v[1]), v[2], v[3], v[4], fs)
    h = np.ones(len(freqs), dtype=complex)
    for b, a in sections:
        h *= signal.freqz(b, a, worN=freqs, fs=fs)[1]
    print(' '.join('%.9g' % (20 * np.log10(abs(x) + 1e-30)) for x in h))
)PY";

std::vector<double> curveFrequencies() {
    std::vector<double> f;
    for (int k = 0; k < 64; ++k) f.push_back(20.0 * std::pow(1000.0, k / 63.0));
    return f;
}

// One output line of dB values per case line, from scipy.
std::vector<std::vector<double>> scipyResponses(const std::vector<std::string>& cases, const std::vector<double>& freqs) {
    TempFolder dir("zarn-filters");
    const std::string script = dir.path + "/design.py", input = dir.path + "/cases.txt", output = dir.path + "/out.txt";
    std::ofstream(script) << kScript;
    {
        std::ofstream in(input);
        for (const auto& c : cases) in << c << "\n";
    }
    std::string list;
    for (double f : freqs) list += (list.empty() ? "" : ",") + std::to_string(f);
    // Debian's interpreter, which carries python3-scipy, even when another python3 comes first on PATH.
    const std::string command = "/usr/bin/python3 " + script + " " + input + " " + list + " > " + output;
    std::vector<std::vector<double>> result;
    if (std::system(command.c_str()) != 0) return result;
    std::ifstream out(output);
    std::string line;
    while (std::getline(out, line)) {
        std::istringstream words(line);
        std::vector<double> row;
        double v;
        while (words >> v) row.push_back(v);
        result.push_back(row);
    }
    return result;
}

// The processor's measured response: the transform of its impulse response.
std::vector<double> measuredDb(Processor* p, const std::vector<double>& freqs, double rate) {
    std::vector<float> h(65536, 0.0f), other(65536, 0.0f);
    h[0] = 1;
    float* bufs[2] = {h.data(), other.data()};
    for (uint32_t at = 0; at < h.size(); at += 128) {
        float* block[2] = {bufs[0] + at, bufs[1] + at};
        p->process(p->self, block, 1, 128);
    }
    std::vector<double> db;
    for (double f : freqs) {
        std::complex<double> sum = 0;
        const double w = 2 * M_PI * f / rate;
        for (size_t n = 0; n < h.size(); ++n) sum += double(h[n]) * std::polar(1.0, -w * double(n));
        db.push_back(20 * std::log10(std::abs(sum) + 1e-30));
    }
    return db;
}

struct EqCase {
    const char* what;
    float params[12];
    double rate;
};

const EqCase kEqCases[] = {
    {"defaults are flat", {20, 120, 0, 500, 0, 1, 2500, 0, 1, 8000, 0, 20000}, 48000},
    {"every band working", {80, 150, 6, 700, -9, 2, 3000, 5, 0.7f, 9000, -4, 12000}, 48000},
    {"range ends, low side", {500, 40, -15, 100, 15, 8, 200, -15, 0.3f, 1000, 15, 1000}, 48000},
    {"range ends, high side", {21, 500, 15, 8000, -15, 0.3f, 12000, 15, 8, 16000, -15, 19000}, 48000},
    {"high cut off at 40 kHz", {20, 120, 3, 500, 0, 1, 2500, 0, 1, 8000, 0, 19000}, 40000},
    {"high cut on at 44.1 kHz", {20, 120, 0, 500, 4, 1, 2500, 0, 1, 8000, 0, 19000}, 44100},
};

std::string eqLine(const EqCase& c) {
    std::string s = "eq " + std::to_string(c.rate);
    for (float v : c.params) s += " " + std::to_string(v);
    return s;
}

TEST(FilterDesign, EqualizerMatchesScipyWithinATenthOfADecibel) {
    const auto freqs = curveFrequencies();
    std::vector<std::string> lines;
    for (const auto& c : kEqCases) lines.push_back(eqLine(c));
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < std::size(kEqCases); ++i) {
        const EqCase& c = kEqCases[i];
        Processor* p = Equalizer::create(nullptr, c.rate, c.params);
        const auto got = measuredDb(p, freqs, c.rate);
        p->destroy(p->self);
        for (size_t k = 0; k < freqs.size(); ++k) {
            if (freqs[k] >= c.rate / 2) continue;
            if (want[i][k] < -60) continue;
            EXPECT_NEAR(eqResponseDb(c.params, float(freqs[k]), c.rate), want[i][k], 0.1)
                << c.what << " at " << freqs[k] << " Hz (curve)";
            // Deep in a cut below 100 Hz the float state words of the running
            // filters add about a decibel at -55 dB; compare the audible part.
            if (want[i][k] < -30) continue;
            EXPECT_NEAR(got[k], want[i][k], 0.1) << c.what << " at " << freqs[k] << " Hz (processed)";
        }
    }
}

TEST(FilterDesign, EqualizerCurveIsFlatAtDefaultsAndPeaksAtItsGain) {
    const float flat[12] = {20, 120, 0, 500, 0, 1, 2500, 0, 1, 8000, 0, 20000};
    for (double f : curveFrequencies()) EXPECT_NEAR(eqResponseDb(flat, float(f), 48000), 0.0, 1e-4) << f;
    float peak[12] = {20, 120, 0, 1000, 6, 1, 2500, 0, 1, 8000, 0, 20000};
    EXPECT_NEAR(eqResponseDb(peak, 1000, 48000), 6.0, 0.01);
}

struct CutCase {
    float highpass, lowpass;
};

TEST(FilterDesign, DriveWithoutGainIsItsTwoCutsAsScipyDesignsThem) {
    const CutCase cases[] = {{100, 4300}, {20, 16000}, {1000, 1000}, {250, 8000}};
    const auto freqs = curveFrequencies();
    std::vector<std::string> lines;
    for (const auto& c : cases)
        lines.push_back("cuts 48000 " + std::to_string(c.highpass) + " " + std::to_string(c.lowpass));
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float params[3] = {0, cases[i].highpass, cases[i].lowpass};
        Processor* p = Drive::create(nullptr, kRate, params);
        const auto got = measuredDb(p, freqs, kRate);
        p->destroy(p->self);
        for (size_t k = 0; k < freqs.size(); ++k) {
            if (want[i][k] < -60) continue;
            EXPECT_NEAR(got[k], want[i][k], 0.1) << cases[i].highpass << "/" << cases[i].lowpass << " at " << freqs[k];
        }
    }
}

struct ToneCase {
    uint32_t row;
    double treble, middle, bass, rate;
};

double toneDb(const double c[8], double f, double rate) {
    const std::complex<double> z1 = std::polar(1.0, -2 * M_PI * f / rate);
    std::complex<double> num = 0, den = 0, zk = 1;
    for (int k = 0; k < 4; ++k) {
        num += c[k] * zk;
        den += c[4 + k] * zk;
        zk *= z1;
    }
    return 20 * std::log10(std::abs(num / den) + 1e-30);
}

TEST(FilterDesign, ToneStackFollowsItsNetworkThroughTheBilinearTransform) {
    const ToneCase cases[] = {
        {0, 0.5, 0.5, 0.5, 192000}, {1, 1, 0, 1, 192000}, {2, 0, 1, 0, 96000},
        {3, 0.8, 0.3, 0.6, 48000},  {7, 0.2, 0.9, -1, 192000},
    };
    const auto freqs = curveFrequencies();
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        char line[128];
        std::snprintf(line, sizeof line, "tone %.17g %u %.17g %.17g %.17g", c.rate, c.row, c.treble, c.middle, c.bass);
        lines.push_back(line);
    }
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        double c[8];
        toneStackDesign(cases[i].row, cases[i].treble, cases[i].middle, cases[i].bass, cases[i].rate, c);
        EXPECT_EQ(c[4], 1.0);
        for (size_t k = 0; k < freqs.size(); ++k)
            EXPECT_NEAR(toneDb(c, freqs[k], cases[i].rate), want[i][k], 0.01) << "case " << i << " at " << freqs[k];
    }
}

TEST(FilterDesign, ToneStackEdges) {
    double a[8], b[8];
    toneStackDesign(7, 0.3, 0.6, 0.9, 192000, a);
    toneStackDesign(0, 0.3, 0.6, 0.9, 192000, b);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(a[k], b[k]);
    // No DC path: the numerator's coefficients sum to zero.
    toneStackDesign(1, 0.5, 0.5, 0.5, 192000, a);
    EXPECT_NEAR(a[0] + a[1] + a[2] + a[3], 0.0, 1e-12);
    // Bass 0 and below both sit at e^-3.4 on the log pot.
    toneStackDesign(2, 0.5, 0.5, 0.0, 96000, a);
    toneStackDesign(2, 0.5, 0.5, -3.0, 96000, b);
    for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(a[k], b[k]);
}

// An analog section for the chain command: f0, numerator and denominator in
// s/w0, highest power first.
std::string analog(double f0, double b2, double b1, double b0, double a2, double a1, double a0) {
    char s[256];
    std::snprintf(s, sizeof s, " an:%.17g:%.17g:%.17g:%.17g:%.17g:%.17g:%.17g", f0, b2, b1, b0, a2, a1, a0);
    return s;
}

std::string rateText(double rate) {
    char s[64];
    std::snprintf(s, sizeof s, "chain %.17g", rate);
    return s;
}

std::string cut(const char* kind, double hz) {
    char s[64];
    std::snprintf(s, sizeof s, " %s:%.17g", kind, hz);
    return s;
}

// Compares a measured or designed curve with scipy's, in the audible part.
void expectCurve(const std::vector<double>& got, const std::vector<double>& want, const std::vector<double>& freqs,
                 double rate, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t k = 0; k < freqs.size(); ++k) {
        if (freqs[k] >= rate / 2 || want[k] < -40) continue;
        EXPECT_NEAR(got[k], want[k], 0.1) << what << " at " << freqs[k] << " Hz";
    }
}

std::vector<double> designedDb(const Biquad* sections, uint32_t count, const std::vector<double>& freqs, double rate) {
    std::vector<double> db;
    for (double f : freqs) {
        double m = 1;
        for (uint32_t i = 0; i < count; ++i) m *= biquadMagnitude(sections[i], 2 * M_PI * f / rate);
        db.push_back(20 * std::log10(m + 1e-30));
    }
    return db;
}

struct ToneFilterCase {
    bool vinyl;
    float tone;
    double rate;
};

// With every other stage idle the tape and the vinyl are their tone
// low-pass: the cookbook form with alpha = sin w / 1.2 (tape) or / 1.4.
TEST(FilterDesign, TapeAndVinylToneFiltersMatchScipy) {
    const ToneFilterCase cases[] = {
        {false, 12000, 48000}, {false, 2000, 48000}, {false, 5000, 44100},
        {true, 10000, 48000},  {true, 2000, 96000},  {true, 19000, 48000},
    };
    const auto freqs = curveFrequencies();
    std::vector<std::string> lines;
    for (const auto& c : cases) {
        const double q = c.vinyl ? 1.4 : 1.2;
        lines.push_back(rateText(c.rate) + analog(c.tone, 0, 0, 1, 1, 2 / q, 1));
    }
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const ToneFilterCase& c = cases[i];
        const float tape[6] = {0, 0, 0, c.tone, 20, 100}, vinyl[4] = {0, 0, 0, c.tone};
        Processor* p = c.vinyl ? Vinyl::create(nullptr, c.rate, vinyl) : Tape::create(nullptr, c.rate, tape);
        expectCurve(measuredDb(p, freqs, c.rate), want[i], freqs, c.rate, lines[i]);
        p->destroy(p->self);
    }
}

// The Butterworth-like cuts of the tape's crossover, the room's low cut and
// the dynamic EQ's detectors, and the dynamic EQ's bands as designed.
TEST(FilterDesign, CrossoverLowCutDetectorAndDynamicBandsMatchScipy) {
    const auto freqs = curveFrequencies();
    std::vector<std::string> lines;
    std::vector<std::vector<double>> got;
    std::vector<double> rates;
    auto add = [&](const std::string& line, std::vector<double> curve, double rate) {
        lines.push_back(line);
        got.push_back(std::move(curve));
        rates.push_back(rate);
    };
    for (float lows : {21.0f, 120.0f, 250.0f}) {
        const float params[6] = {6, 0, 0, 20000, lows, 100};
        auto* t = static_cast<Tape*>(Tape::create(nullptr, 48000, params)->self);
        add(rateText(48000) + cut("lp", lows) + cut("lp", lows), designedDb(t->lowPasses[0], 2, freqs, 48000), 48000);
        add(rateText(48000) + cut("hp", lows) + cut("hp", lows), designedDb(t->highPasses[0], 2, freqs, 48000), 48000);
        t->header.destroy(t);
    }
    for (float lowcut : {20.0f, 200.0f, 1000.0f}) {
        const float params[6] = {12, 1.2f, 5, 15, lowcut, 1};
        auto* r = static_cast<RoomReverb*>(RoomReverb::create(nullptr, 44100, params)->self);
        add(rateText(44100) + cut("hp", lowcut), designedDb(&r->lowCut, 1, freqs, 44100), 44100);
        r->header.destroy(r);
    }
    struct Band {
        float shape, freq, q, gain;
    };
    for (const Band& b : {Band{0, 160, 1, -6}, Band{0, 30, 1, -24}, Band{1, 2000, 0.3f, -12}, Band{1, 8000, 8, -3}}) {
        const float params[9] = {0, 1, b.shape, b.freq, b.q, -30, 24, 3, 140};
        auto* d = static_cast<DynamicEq*>(DynamicEq::create(nullptr, 48000, params)->self);
        DynamicEq::designEq(d, b.gain);
        const double A = std::pow(10.0, b.gain / 40.0), k = std::sqrt(A) * std::sqrt(2.0);
        const std::string band = b.shape > 0.5f ? analog(b.freq, 1, A / b.q, 1, 1, 1 / (A * b.q), 1)
                                                 : analog(b.freq, A, A * k, A * A, A, k, 1);
        add(rateText(48000) + band, designedDb(d->eq, 1, freqs, 48000), 48000);
        const std::string detector = b.shape > 0.5f ? cut("hp", b.freq / 1.4) + cut("lp", b.freq * 1.4)
                                                     : cut("lp", b.freq) + cut("lp", b.freq);
        add(rateText(48000) + detector, designedDb(d->detectors[1], 2, freqs, 48000), 48000);
        d->header.destroy(d);
    }
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < lines.size(); ++i) expectCurve(got[i], want[i], freqs, rates[i], lines[i]);
}

// Width 200 % on a pure side signal (left = -right) gives twice the side
// high-pass on the left.
TEST(FilterDesign, WidenerSideHighPassMatchesScipy) {
    const auto freqs = curveFrequencies();
    const float cutoffs[] = {60, 150, 500};
    std::vector<std::string> lines;
    for (float f : cutoffs) lines.push_back(rateText(48000) + cut("hp", f));
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < std::size(cutoffs); ++i) {
        const float params[3] = {200, cutoffs[i], 0};
        Processor* p = Widener::create(nullptr, kRate, params);
        std::vector<float> l(16384, 0.0f), r(16384, 0.0f);
        l[0] = 1;
        r[0] = -1;
        for (uint32_t at = 0; at < l.size(); at += 128) {
            float* block[2] = {l.data() + at, r.data() + at};
            p->process(p->self, block, 2, 128);
        }
        std::vector<double> got;
        for (double f : freqs) {
            std::complex<double> sum = 0;
            for (size_t n = 0; n < l.size(); ++n) sum += double(l[n]) * std::polar(1.0, -2 * M_PI * f / kRate * double(n));
            got.push_back(20 * std::log10(std::abs(sum) / 2 + 1e-30));
        }
        expectCurve(got, want[i], freqs, kRate, lines[i]);
        p->destroy(p->self);
    }
}

// Held still (no depth, no envelope, no drive) the auto filter's
// trapezoidal state-variable filter is the bilinear image of its analog
// prototype, pre-warped at the cutoff.
TEST(FilterDesign, AutoFilterAtRestMatchesItsAnalogPrototype) {
    struct Case {
        float type, cutoff, resonance;
    };
    const Case cases[] = {{0, 1200, 35}, {1, 300, 0}, {1, 5000, 80}, {2, 800, 50}, {3, 2000, 20}, {4, 1000, 10}};
    const auto freqs = curveFrequencies();
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        const double k = 2 - 1.94 * c.resonance / 100;
        std::string s = rateText(kRate);
        switch (int(c.type)) {
            case 0: s += analog(c.cutoff, 0, 0, 1, 1, k, 1); break;
            case 1: s += analog(c.cutoff, 0, 0, 1, 1, k, 1) + analog(c.cutoff, 0, 0, 1, 1, 1.414, 1); break;
            case 2: s += analog(c.cutoff, 0, k, 0, 1, k, 1); break;
            case 3: s += analog(c.cutoff, 1, 0, 0, 1, k, 1); break;
            default: s += analog(c.cutoff, 1, 0, 1, 1, k, 1); break;
        }
        lines.push_back(s);
    }
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const float params[9] = {cases[i].type, cases[i].cutoff, cases[i].resonance, 0, 0, 0.5f, 0, 0, 0};
        Processor* p = AutoFilter::create(nullptr, kRate, params);
        expectCurve(measuredDb(p, freqs, kRate), want[i], freqs, kRate, lines[i]);
        p->destroy(p->self);
    }
}

// In pedal mode the wah is 0.18 low-pass plus 1.6 k band-pass of one
// state-variable filter at low x (high / low)^pedal, at most 0.45 x rate.
TEST(FilterDesign, WahInPedalModeMatchesItsAnalogPrototype) {
    struct Case {
        float pedal, resonance, low, high;
        double rate;
    };
    const Case cases[] = {{0, 5, 380, 2300, 48000},   {50, 5, 380, 2300, 48000}, {100, 12, 380, 2300, 44100},
                          {30, 1, 200, 5000, 48000},   {100, 8, 800, 5000, 8000}};
    const auto freqs = curveFrequencies();
    std::vector<std::string> lines;
    for (const Case& c : cases) {
        const double k = 1.0 / c.resonance;
        const double f = std::min(c.low * std::pow(double(c.high) / c.low, c.pedal / 100.0), 0.45 * c.rate);
        lines.push_back(rateText(c.rate) + analog(f, 0, 1.6 * k, 0.18, 1, k, 1));
    }
    const auto want = scipyResponses(lines, freqs);
    ASSERT_EQ(want.size(), lines.size()) << "python3 with scipy is needed (setup.sh installs it)";
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const float params[6] = {c.pedal, 0, 60, c.resonance, c.low, c.high};
        Processor* p = Wah::create(nullptr, c.rate, params);
        expectCurve(measuredDb(p, freqs, c.rate), want[i], freqs, c.rate, lines[i]);
        p->destroy(p->self);
    }
}

}  // namespace
}  // namespace kv
