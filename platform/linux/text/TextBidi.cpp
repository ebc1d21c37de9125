#include "platform/linux/text/TextBidi.h"

#include <fribidi.h>

#include <algorithm>

namespace kv {

uint8_t bidiLevels(const std::vector<uint32_t>& codePoints, std::vector<uint8_t>* levels) {
    const FriBidiStrIndex n = FriBidiStrIndex(codePoints.size());
    levels->assign(codePoints.size(), 0);
    if (n == 0) return 0;
    const FriBidiChar* text = reinterpret_cast<const FriBidiChar*>(codePoints.data());
    std::vector<FriBidiCharType> types(codePoints.size());
    std::vector<FriBidiBracketType> brackets(codePoints.size());
    std::vector<FriBidiLevel> found(codePoints.size());
    fribidi_get_bidi_types(text, n, types.data());
    fribidi_get_bracket_types(text, n, types.data(), brackets.data());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &direction, found.data()))
        return 0;  // out of memory: the line stays left to right
    const uint8_t base = FRIBIDI_IS_RTL(direction) ? 1 : 0;
    // Tabs and the white space before them, and white space ending the line,
    // take the paragraph level.
    bool resetting = true;
    for (FriBidiStrIndex i = n; i-- > 0;) {
        const FriBidiCharType t = types[size_t(i)];
        if (t == FRIBIDI_TYPE_SS || t == FRIBIDI_TYPE_BS) {
            found[size_t(i)] = base;
            resetting = true;
        } else if (resetting && (t == FRIBIDI_TYPE_WS || FRIBIDI_IS_ISOLATE(t) || FRIBIDI_IS_EXPLICIT_OR_BN(t))) {
            found[size_t(i)] = base;
        } else {
            resetting = false;
        }
    }
    for (size_t i = 0; i < codePoints.size(); ++i) (*levels)[i] = uint8_t(found[i]);
    return base;
}

void visualOrder(const std::vector<uint8_t>& spanLevels, std::vector<uint32_t>* order) {
    const size_t n = spanLevels.size();
    order->resize(n);
    for (size_t i = 0; i < n; ++i) (*order)[i] = uint32_t(i);
    if (n == 0) return;
    uint8_t highest = 0, lowestOdd = 255;
    for (uint8_t l : spanLevels) {
        highest = std::max(highest, l);
        if (l & 1) lowestOdd = std::min(lowestOdd, l);
    }
    // Levels travel with the spans they belong to as stretches are reversed.
    std::vector<uint8_t> at(spanLevels);
    for (int level = highest; level >= int(lowestOdd) && level > 0; --level) {
        for (size_t i = 0; i < n;) {
            if (at[i] < level) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < n && at[j] >= level) ++j;
            std::reverse(order->begin() + long(i), order->begin() + long(j));
            std::reverse(at.begin() + long(i), at.begin() + long(j));
            i = j;
        }
    }
}

}  // namespace kv
