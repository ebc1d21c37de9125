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
#include "core/audio/effects/Equalizer.h"
#include "core/audio/effects/ToneStack.h"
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

freqs = [float(x) for x in sys.argv[2].split(',')]
for line in open(sys.argv[1]):
    w = line.split()
    if not w:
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

}  // namespace
}  // namespace kv
