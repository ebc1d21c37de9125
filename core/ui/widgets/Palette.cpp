#include "core/ui/widgets/Palette.h"

#include <cmath>

namespace kv {
namespace {

// {light, dark} for each palette entry.
constexpr Colour kPaletteTable[kPaletteSize][2] = {
    {0xf4f4f6ff, 0x1a1b1eff},
    {0xfbfbfcff, 0x1e1f23ff},
    {0xf5f5f7ff, 0x1b1c20ff},
    {0xededf0ff, 0x161719ff},
    {0xe9e9ecff, 0x141517ff},
    {0xd6d7dbff, 0x2c2e33ff},
    {0xc4c6ccff, 0x3a3d44ff},
    {0xffffffff, 0xc9ccd2ff},
    {0x2a2c31ff, 0x1b1c20ff},
    {0xb9bbc2ff, 0x474a52ff},
    {0xdddee2ff, 0x2f3137ff},
    {0xeaebeeff, 0x26282dff},
    {0x232428ff, 0xdcdde1ff},
    {0x62656eff, 0x969aa3ff},
    {0xffffffff, 0xf4f5f7ff},
    {0x1c1d21ff, 0xffffffff},
    {0x2f6fe0ff, 0x5a9cffff},
    {0xe0a100ff, 0xffc940ff},
    {0xe0a10024, 0xffc94022},
    {0xe8443aff, 0xff5c52ff},
    {0x5c6270ff, 0xc9cdd6ff},
    {0xb86e0cff, 0xe8a33dff},
    {0x2f7fe0cc, 0x5aa9ffcc},
    {0x2f7fe040, 0x5aa9ff44},
    {0x2f7fe00c, 0x5aa9ff0e},
    {0x2f7fe01a, 0x5aa9ff1c},
    {0x2f7fe0aa, 0x5aa9ffaa},
    {0xe5352bff, 0xff453aff},
    {0x1f6fe5ff, 0x3d8bffff},
    {0xa2a5adff, 0x8a8e97ff},
    {0xe0342aff, 0xff4f42ff},
    {0x169a8cff, 0x3fb6a8ff},
    {0xd9801fff, 0xe89a45ff},
    {0x7a55d9ff, 0x9c7beaff},
    {0xd2466bff, 0xe56b8aff},
    {0x2f7fe0ff, 0x4e9be8ff},
    {0x4fa83cff, 0x7cc46aff},
    {0xeeeff2ff, 0x15161aff},
    {0xd3d5dbff, 0x2a2c33ff},
    {0xffffffff, 0x23252bff},
    {0xffffffff, 0x2b2e35ff},
    {0xdcdee3ff, 0x33363eff},
    {0xf7f7f9ff, 0x1c1d21ff},
    {0xa5a9b4ff, 0x5b6070ff},
    {0x00000007, 0x00000024},
    {0xe1e3e8ff, 0x34373fff},
    {0xd9801fff, 0xf0a04bff},
    {0x2f7fe0ff, 0x5aa9ffff},
    {0x4fa83cff, 0x7cc46aff},
    {0x7a55d9ff, 0x9c7beaff},
    {0xd2466bff, 0xe56b8aff},
    {0x98640dff, 0xe3a93cff},
    {0x7a4f08ff, 0xf4c868ff},
    {0xffffffff, 0x1c1d21ff},
    {0x23794aff, 0x4cc38aff},
    {0xad520eff, 0xf0883eff},
    {0xad520eff, 0xffc266ff},
    {0xc8302bff, 0xf0646aff},
    {0xb02a25ff, 0xff8589ff},
    {0xf9f9f9ff, 0x2c2c2cff},
    {0x0000000f, 0xffffff12},
    {0x86580bff, 0xe6b353ff},
    {0x774e0aff, 0xc89535ff},
    {0xffffffff, 0x1c1d21ff},
    {0x98640d1f, 0xe3a93c38},
    {0x98640d73, 0xe3a93c8c},
    {0x7a4f08ff, 0xf4c868ff},
    {0x00000017, 0xffffff1c},
    {0x00000021, 0xffffff26},
    {0x0000000f, 0xffffff17},
    {0x00000017, 0xffffff21},
    {0x00000021, 0xffffff2b},
    {0xffffffff, 0x141518ff},
    {0x00000029, 0xffffff1f},
    {0x00000024, 0xffffff29},
    {0x00000014, 0xffffff14},
    {0xffffffff, 0xf4f5f7ff},
    {0xb02a25ff, 0xff8589ff},
    {0xc8302b1a, 0xf0646a29},
    {0x2a66d6ff, 0x5a9cffff},
    {0xffffffff, 0x3a3d45ff},
    {0x0000000f, 0xffffff0f},
    {0xffffffff, 0x4a4d55ff},
    {0x1b1b1eff, 0x1b1b1eff},
    {0x2b2b30ff, 0x2b2b30ff},
    {0x121215ff, 0x121215ff},
    {0x3c3c42ff, 0x3c3c42ff},
    {0x55555cff, 0x55555cff},
};

constexpr Colour kTrackColours[8] = {0xe5484dff, 0x3e8ef7ff, 0x30a46cff, 0xf5a524ff,
                                     0xab4acaff, 0x12a594ff, 0xd6409fff, 0x8d7b4eff};

double linearChannel(uint32_t byte) {
    const double c = byte / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

}  // namespace

Palette* buildPalette(Palette* out, uint8_t appearance) {
    const uint32_t column = appearance == kAppearanceDark ? 1 : 0;
    for (uint32_t i = 0; i < kPaletteSize; ++i) out->colours[i] = kPaletteTable[i][column];
    return out;
}

Colour mixColour(Colour a, Colour b, float t) {
    Colour out = 0;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const float ca = float((a >> shift) & 0xff);
        const float cb = float((b >> shift) & 0xff);
        const float v = ca + (cb - ca) * t + 0.5f;
        out |= (uint32_t(int32_t(v)) & 0xff) << shift;
    }
    return out;
}

Colour withAlpha(Colour c, uint32_t alpha) { return (c & 0xffffff00u) | (alpha & 0xff); }

Colour scaleAlpha(Colour c, float factor) {
    const float a = float(c & 0xff) * factor;
    return (c & 0xffffff00u) | (uint32_t(std::nearbyint(a)) & 0xff);
}

Colour trackColour(uint32_t n) { return kTrackColours[(n - 1u) % 8u]; }

Colour dimIfDisabled(Colour c, WidgetState state) { return state.disabled == 1 ? scaleAlpha(c, 0.4f) : c; }

Colour contrastingTextColour(Colour background) {
    const double l = 0.2126 * linearChannel(background >> 24) + 0.7152 * linearChannel((background >> 16) & 0xff) +
                     0.0722 * linearChannel((background >> 8) & 0xff);
    const double k = l + 0.05;
    return k / 0.062354114539414085 >= 1.05 / k ? 0x1c1d21ffu : 0xffffffffu;
}

}  // namespace kv
