#include "core/audio/effects/SyntheticCabinets.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/audio/dsp/Fft.h"

namespace kv {
namespace {

constexpr uint32_t kClosePositions = 7;
constexpr uint32_t kCloseFft = 4096;
constexpr uint32_t kRoomFft = 16384;
constexpr uint32_t kEarly = 288;  // 6 ms at 48 kHz
constexpr uint64_t kGolden = 0x9E3779B97F4A7C15ull;

struct RoomRow {
    uint32_t length;
    double t60[8];
    double lateToEarlyDb[8];
    uint32_t seed;
};

const RoomRow kRooms[2] = {
    {8192,
     {0.4393, 0.4174, 0.3993, 0.3851, 0.4178, 0.4201, 0.4192, 0.3957},
     {4.96, 2.7, 2.57, 0.68, 0.01, -1.62, -0.39, 0.22},
     7001},
    {4608,
     {0.1467, 0.2062, 0.2261, 0.2015, 0.2027, 0.196, 0.2099, 0.2344},
     {6.84, 0.92, -2.29, 0.03, -0.52, -0.92, -1.72, -3.11},
     7002},
};

// Two records given by hand; the rest are drawn from each record's seed
// within the table's ranges, with the low-pass closing as the microphone
// moves off the cap and back from the speaker.
const CabinetRecord kModernDynamicEdge = {
    {115.575f, 1.875f,   82.662f,  15.0f,   1.017f, 286.354f, 9.601f,  0.4f,   803.767f, -4.193f, 4.499f,
     1079.7f,  -4.527f,  4.164f,   1434.07f, -4.361f, 5.835f,  1522.24f, 11.36f, 0.48f,   2315.6f,  7.147f,
     4.76f,    3617.68f, 14.056f,  3.13f,   5884.43f, 7.756f,  3.924f,   5000.0f, 11.006f, 2.699f,  6779.95f,
     10.799f,  5.803f,   7797.98f, -15.0f,  8.0f,    4271.96f, 2.0f,     -20.87f, -6.0f,   -19.619f, 0.24f,
     0.31f,    1.23f,    1.89f,    1.38f,   2.5f,    2.5f},
    1001};
const CabinetRecord kOpenBackCondenserCap = {
    {103.873f, 2.335f,   60.0f,    -15.0f,  1.271f,  230.405f, -4.256f, 2.646f,  437.275f, -8.617f, 1.337f,
     810.878f, -10.547f, 1.413f,   1072.32f, -4.591f, 7.239f,  1443.18f, -12.74f, 3.41f,   1878.02f, -3.742f,
     8.0f,     3592.95f, 8.754f,   3.626f,  5547.85f, 8.459f,  6.101f,   6934.28f, 9.654f,  5.821f,  6322.16f,
     8.677f,   5.758f,   7769.21f, -6.309f, 8.0f,    8555.15f, 7.064f,   -21.372f, -6.0f,  -1.373f, 0.22f,
     0.64f,    1.39f,    2.11f,    1.42f,   2.4f,    2.07f},
    1330};

struct Rng {
    uint64_t s;
    double uniform() { return cabinetUniform(&s); }
    double gaussian() {
        const double u1 = uniform();
        const double u2 = uniform();
        return std::sqrt(-2 * std::log(u1)) * std::cos(2 * M_PI * u2);
    }
};

CabinetRecord drawnRecord(uint32_t cabinet, uint32_t mic, uint32_t position) {
    CabinetRecord r{};
    r.seed = 1000 + 100 * cabinet + 10 * mic + position;
    Rng g{r.seed * kGolden + 3};
    r.v[0] = float(78 + 122 * g.uniform());
    r.v[1] = float(0.43 + 2.57 * g.uniform());
    for (int i = 0; i < 12; ++i) {
        // Centres spread over the range, one an octave-and-a-bit slot each.
        const double slot = (i + g.uniform()) / 12.0;
        r.v[2 + 3 * i] = float(60 * std::pow(11000.0 / 60, slot));
        r.v[3 + 3 * i] = float(-15 + 30 * g.uniform());
        r.v[4 + 3 * i] = float(0.4 * std::pow(20.0, g.uniform()));
    }
    const double reach = 12000 - 900.0 * (position < 7 ? position : 3) - 400.0 * mic;
    r.v[38] = float(std::fmax(4000, reach * (0.8 + 0.2 * g.uniform())));
    r.v[39] = float(2 + 10 * g.uniform());
    r.v[40] = float(-60 + 45 * g.uniform());
    r.v[41] = float(-6 + 14 * g.uniform());
    r.v[42] = float(-30 + 37.5 * g.uniform());
    for (int e = 0; e < 7; ++e) r.v[43 + e] = float(0.11 + 2.39 * g.uniform());
    return r;
}

struct Impulses {
    float close[kSyntheticCabinets][kSyntheticMics][kClosePositions][kSyntheticCloseLength];
    float room[kSyntheticCabinets][kSyntheticMics][2][kSyntheticRoomLength];
};

struct Transforms {
    Fft small;  // 4,096 points
    Fft large;  // 16,384 points
    std::vector<float> a, b;
};

double gaussianWeight(int j) { return std::exp(-double(j * j) / 20.48); }

void normalise(float* h, uint32_t n, const Fft& fft, std::vector<float>& work) {
    const uint32_t N = fft.n;
    std::fill(work.begin(), work.begin() + 2 * N, 0.0f);
    for (uint32_t i = 0; i < n; ++i) work[2 * i] = h[i];
    fft.forward(work.data());
    auto power = [&](uint32_t bin) {
        const double re = work[2 * bin], im = work[2 * bin + 1];
        return re * re + im * im + 1e-24;
    };
    double sum = 0;
    uint32_t count = 0;
    for (uint32_t j = 0;; ++j) {
        const double f = 80 * std::pow(1.02, j);
        if (f > 6000) break;
        const double p = f * N / kSyntheticRate;
        const uint32_t k = uint32_t(p);
        const double frac = p - k;
        sum += power(k) * (1 - frac) + power(k + 1) * frac;
        ++count;
    }
    const double average = sum / count;
    const float scale = float(1 / std::sqrt(average));
    for (uint32_t i = 0; i < n; ++i) h[i] *= scale;
}

void closeResponse(const CabinetRecord& r, float* out, Transforms& t) {
    Rng g{r.seed * kGolden + 1};
    double noise[1054];
    for (double& n : noise) n = g.gaussian();
    double ripple[990], centred[990], curve[990];
    const double e0 = std::log2(125 * std::sqrt(2.0));
    for (int k = 0; k < 990; ++k) {
        double smooth = 0;
        for (int j = -12; j <= 12; ++j) smooth += gaussianWeight(j) * noise[k + 32 + j];
        smooth *= 0.4198919496810496;
        const double f = 20 * std::pow(2.0, k / 96.0);
        const double e = std::log2(f) - e0;
        double depth;
        if (e <= 0)
            depth = r.v[43];
        else if (e >= 6)
            depth = r.v[49];
        else {
            const int i = int(e);
            depth = r.v[43 + i] + (r.v[44 + i] - r.v[43 + i]) * (e - i);
        }
        const double fade = std::fmin(1.0, std::fmax(0.0, std::log2(f / 100)));
        ripple[k] = fade * depth * smooth;
    }
    for (int k = 0; k < 990; ++k) {
        const int lo = k - 8 < 0 ? 0 : k - 8, hi = k + 8 > 989 ? 989 : k + 8;
        double mean = 0;
        for (int i = lo; i <= hi; ++i) mean += ripple[i];
        centred[k] = ripple[k] - mean / (hi - lo + 1);
    }
    for (int k = 0; k < 990; ++k) curve[k] = centred[k] + cabinetModelLevel(r, 20 * std::pow(2.0, k / 96.0));

    const uint32_t N = kCloseFft;
    std::vector<float>& s = t.a;
    std::fill(s.begin(), s.begin() + 2 * N, 0.0f);
    const double toLog = 0.11512925464970229;
    s[0] = float(cabinetModelLevel(r, 1) * toLog);
    for (uint32_t l = 1; l <= N / 2; ++l) {
        const double f = l * kSyntheticRate / N;
        double level;
        if (f < 20) {
            level = cabinetModelLevel(r, f);
        } else {
            const double p = (std::log2(f) - std::log2(20.0)) * 96;
            const int i = int(p);
            level = i >= 989 ? curve[989] : curve[i] + (curve[i + 1] - curve[i]) * (p - i);
        }
        s[2 * l] = float(level * toLog);
        s[2 * (N - l)] = s[2 * l];
    }
    // Minimum phase from the real cepstrum.
    t.small.inverse(s.data());
    for (uint32_t i = 0; i < 2 * N; ++i) s[i] *= 1.0f / N;
    for (uint32_t i = 1; i < N / 2; ++i) {
        s[2 * i] *= 2;
        s[2 * i + 1] *= 2;
    }
    for (uint32_t i = N / 2 + 1; i < N; ++i) s[2 * i] = s[2 * i + 1] = 0;
    t.small.forward(s.data());
    for (uint32_t i = 0; i < N; ++i) {
        const double m = std::exp(double(s[2 * i])), ph = s[2 * i + 1];
        s[2 * i] = float(m * std::cos(ph));
        s[2 * i + 1] = float(m * std::sin(ph));
    }
    t.small.inverse(s.data());
    for (uint32_t i = 0; i < kSyntheticCloseLength; ++i) out[i] = s[2 * i] * (1.0f / N);
    for (uint32_t k = 0; k < 512; ++k) out[1536 + k] *= float((std::cos(M_PI * k / 512) + 1) / 2);
    normalise(out, kSyntheticCloseLength, t.small, t.b);
}

struct Band {
    uint32_t from, to;  // bins, inclusive
};

Band bandBins(uint32_t m, uint32_t N) {
    const double c = 62.5 * std::pow(2.0, m);
    Band b;
    b.from = uint32_t(std::ceil(c / 1.41421356 * N / kSyntheticRate));
    b.to = uint32_t(std::floor(c * 1.41421356 * N / kSyntheticRate));
    if (b.to >= N / 2) b.to = N / 2 - 1;
    return b;
}

// Keeps the band's bins (and their mirror images) of a spectrum in place.
void keepBand(std::vector<float>& s, const Band& b, uint32_t N) {
    for (uint32_t i = 0; i < N; ++i) {
        const bool keep = (i >= b.from && i <= b.to) || (N - i >= b.from && N - i <= b.to && i > N / 2);
        if (!keep) s[2 * i] = s[2 * i + 1] = 0;
    }
}

struct RoomBands {
    std::vector<double> band[8];
    double early[8], late[8];
    uint32_t length;
};

void roomBands(const RoomRow& row, RoomBands* out, Transforms& t) {
    const uint32_t N = kRoomFft, L = row.length < kSyntheticRoomLength ? row.length : kSyntheticRoomLength;
    out->length = L;
    Rng g{row.seed * kGolden + 7};
    std::vector<float> noise(2 * N, 0.0f);
    for (uint32_t i = 0; i < L; ++i) noise[2 * i] = float(g.gaussian());
    t.large.forward(noise.data());
    for (uint32_t m = 0; m < 8; ++m) {
        std::vector<float>& s = t.a;
        std::copy(noise.begin(), noise.end(), s.begin());
        keepBand(s, bandBins(m, N), N);
        t.large.inverse(s.data());
        out->band[m].assign(L, 0.0);
        out->early[m] = out->late[m] = 0;
        for (uint32_t i = 0; i < L; ++i) {
            const double v = (1 - std::exp(-double(i) / 96)) * (s[2 * i] / double(N)) *
                             std::exp(-6.907755 * i / (kSyntheticRate * row.t60[m]));
            out->band[m][i] = v;
            (i < kEarly ? out->early[m] : out->late[m]) += v * v;
        }
    }
}

void roomResponse(const CabinetRecord& r, const RoomRow& row, const RoomBands& bands, float* out, Transforms& t) {
    float h[kSyntheticCloseLength];
    closeResponse(r, h, t);
    const uint32_t L = bands.length;
    double closeEarly[8], closeLate[8], meanPower[8];
    for (uint32_t m = 0; m < 8; ++m) {
        std::vector<float>& s = t.a;
        std::fill(s.begin(), s.begin() + 2 * kCloseFft, 0.0f);
        for (uint32_t i = 0; i < kSyntheticCloseLength; ++i) s[2 * i] = h[i];
        t.small.forward(s.data());
        keepBand(s, bandBins(m, kCloseFft), kCloseFft);
        t.small.inverse(s.data());
        closeEarly[m] = closeLate[m] = 0;
        for (uint32_t i = 0; i < kSyntheticCloseLength; ++i) {
            const double v = s[2 * i] / double(kCloseFft);
            (i < kEarly ? closeEarly[m] : closeLate[m]) += v * v;
        }
    }
    std::vector<float> hc(2 * kRoomFft, 0.0f);
    for (uint32_t i = 0; i < kSyntheticCloseLength; ++i) hc[2 * i] = h[i];
    t.large.forward(hc.data());
    for (uint32_t m = 0; m < 8; ++m) {
        const Band b = bandBins(m, kRoomFft);
        double sum = 0;
        for (uint32_t i = b.from; i <= b.to; ++i) sum += double(hc[2 * i]) * hc[2 * i] + double(hc[2 * i + 1]) * hc[2 * i + 1] + 1e-24;
        meanPower[m] = b.to >= b.from ? sum / (b.to - b.from + 1) : 1e-24;
    }
    std::vector<double> tail(L, 0.0);
    for (uint32_t m = 0; m < 8; ++m) {
        const double rho = std::pow(10.0, row.lateToEarlyDb[m] / 10);
        const double q = (bands.late[m] - rho * bands.early[m]) * meanPower[m];
        if (!(q > 0)) continue;
        const double g2 = (rho * closeEarly[m] - closeLate[m]) / q;
        if (!(g2 > 0)) continue;
        const double gain = std::sqrt(g2);
        for (uint32_t i = 0; i < L; ++i) tail[i] += gain * bands.band[m][i];
    }
    std::vector<float>& s = t.a;
    std::fill(s.begin(), s.begin() + 2 * kRoomFft, 0.0f);
    for (uint32_t i = 0; i < L; ++i) s[2 * i] = float(tail[i]);
    t.large.forward(s.data());
    for (uint32_t i = 0; i < kRoomFft; ++i) {
        const float re = s[2 * i] * hc[2 * i] - s[2 * i + 1] * hc[2 * i + 1];
        const float im = s[2 * i] * hc[2 * i + 1] + s[2 * i + 1] * hc[2 * i];
        s[2 * i] = re;
        s[2 * i + 1] = im;
    }
    t.large.inverse(s.data());
    for (uint32_t i = 0; i < L; ++i) out[i] = s[2 * i] / float(kRoomFft) + (i < kSyntheticCloseLength ? h[i] : 0.0f);
    for (uint32_t k = 0; k < 96; ++k) out[L - 96 + k] *= float((std::cos(M_PI * k / 96) + 1) / 2);
    normalise(out, L, t.large, t.b);
}

void build(Impulses* set) {
    Transforms t;
    if (!t.small.init(nullptr, kCloseFft) || !t.large.init(nullptr, kRoomFft)) {
        t.small.free();
        t.large.free();
        return;  // silence: the arrays stay zero
    }
    t.a.assign(2 * kRoomFft, 0.0f);
    t.b.assign(2 * kRoomFft, 0.0f);
    RoomBands rooms[2];
    for (int i = 0; i < 2; ++i) roomBands(kRooms[i], &rooms[i], t);
    for (uint32_t c = 0; c < kSyntheticCabinets; ++c) {
        for (uint32_t m = 0; m < kSyntheticMics; ++m) {
            for (uint32_t p = 0; p < kClosePositions; ++p) closeResponse(cabinetRecord(c, m, p), set->close[c][m][p], t);
            for (uint32_t room = 0; room < 2; ++room)
                roomResponse(cabinetRecord(c, m, 7 + room), kRooms[room], rooms[room], set->room[c][m][room], t);
        }
    }
    t.small.free();
    t.large.free();
}

const Impulses& impulses() {
    // Thread-safe first use; never freed.
    static const Impulses* set = [] {
        static Impulses storage;
        build(&storage);
        return &storage;
    }();
    return *set;
}

}  // namespace

double cabinetUniform(uint64_t* state) {
    uint64_t s = *state * 0x5851F42D4C957F2Dull + 0x14057B7EF767814Full;
    *state = s;
    const uint64_t x = (s ^ (s >> 33)) * 0xFF51AFD7ED558CCDull;
    const uint64_t v = (x >> 11) ^ (x >> 44);
    return (double(v) + 0.5) * 0x1p-53;
}

CabinetRecord cabinetRecord(uint32_t cabinet, uint32_t mic, uint32_t position) {
    if (cabinet == 0 && mic == 0 && position == 1) return kModernDynamicEdge;
    if (cabinet == 3 && mic == 3 && position == 0) return kOpenBackCondenserCap;
    return drawnRecord(cabinet, mic, position);
}

double cabinetModelLevel(const CabinetRecord& r, double f) {
    const double a = f / r.v[0], b = a * a;
    double H = (b * b + 1e-24) / ((1 - b) * (1 - b) + (a / r.v[1]) * (a / r.v[1]) + 1e-24);
    for (int i = 0; i < 12; ++i) {
        const double fc = r.v[2 + 3 * i], gain = r.v[3 + 3 * i], Q = r.v[4 + 3 * i];
        const double w = f / fc, A = std::pow(10.0, gain / 40), d = (1 - w * w) * (1 - w * w);
        H *= (d + (w * A / Q) * (w * A / Q) + 1e-24) / (d + (w / (A * Q)) * (w / (A * Q)) + 1e-24);
    }
    H *= std::pow(1 + (f / r.v[38]) * (f / r.v[38]), -double(r.v[39]));
    const double F = std::pow(10.0, r.v[40] / 10.0) * std::pow(std::fmax(f, 1.0) / 8000, r.v[41] / -3.010299956639812) *
                     (b + 1e-24) / (b + 1 + 1e-24);
    return 10 * std::log10(F + H) + r.v[42];
}

const float* syntheticCabinetImpulse(uint32_t cabinet, uint32_t mic, uint32_t position, uint32_t* length) {
    if (cabinet >= kSyntheticCabinets) cabinet = 0;
    if (mic >= kSyntheticMics) mic = 0;
    if (position >= kSyntheticPositions) position = 0;
    const Impulses& set = impulses();
    if (position < kClosePositions) {
        if (length) *length = kSyntheticCloseLength;
        return set.close[cabinet][mic][position];
    }
    const uint32_t room = position - kClosePositions;
    if (length) *length = kRooms[room].length < kSyntheticRoomLength ? kRooms[room].length : kSyntheticRoomLength;
    return set.room[cabinet][mic][room];
}

void prewarmSyntheticImpulses() { (void)impulses(); }

}  // namespace kv
