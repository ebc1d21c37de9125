#include "core/audio/effects/Oversampler.h"

#include <cmath>
#include <cstring>

namespace kv {
namespace {

double besselI0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 64; ++k) {
        const double f = (x / 2) / k;
        term *= f * f;  // ((x/2)^k / k!)^2
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

}  // namespace

void Oversampler::init(Oversampler* o) {
    double h[128], total = 0;
    const double i0Beta = besselI0(9.0);
    for (int i = 0; i < 128; ++i) {
        const double b = i - 63.5;
        const double ideal = std::sin(0.6544984694978736 * b) / (M_PI * b);
        const double r = b / 63.5;
        const double w = besselI0(9.0 * std::sqrt(1 - r * r)) / i0Beta;
        h[i] = ideal * w;
        total += h[i];
    }
    for (int i = 0; i < 128; ++i) {
        h[i] /= total;
        o->taps[i] = float(h[i]);
    }
    for (int p = 0; p < 4; ++p)
        for (int j = 0; j < 32; ++j) o->phases[p][j] = float(4 * h[4 * j + p]);
    reset(o);
}

void Oversampler::reset(Oversampler* o) {
    std::memset(o->upHistory, 0, sizeof o->upHistory);
    std::memset(o->downHistory, 0, sizeof o->downHistory);
    o->upIndex = 0;
    o->downIndex = 0;
}

void Oversampler::up(Oversampler* o, float x, float out[4]) {
    o->upIndex = o->upIndex == 0 ? 31 : o->upIndex - 1;
    o->upHistory[o->upIndex] = x;
    o->upHistory[o->upIndex + 32] = x;
    const float* hist = o->upHistory + o->upIndex;
    for (int p = 0; p < 4; ++p) {
        const float* ph = o->phases[p];
        float acc = 0;
        for (int j = 0; j < 32; ++j) acc += hist[j] * ph[j];
        out[p] = acc;
    }
}

float Oversampler::down(Oversampler* o, const float in[4]) {
    for (int k = 0; k < 4; ++k) {
        o->downIndex = o->downIndex == 0 ? 127 : o->downIndex - 1;
        o->downHistory[o->downIndex] = in[k];
        o->downHistory[o->downIndex + 128] = in[k];
    }
    const float* hist = o->downHistory + o->downIndex;
    float acc = 0;
    for (int j = 0; j < 128; ++j) acc += hist[j] * o->taps[j];
    return acc;
}

}  // namespace kv
