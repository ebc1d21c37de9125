#pragma once

#include <cstdint>

#include "core/ui/widgets/MenuItems.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

// Draws the top level of a menu as a pop-up panel at (x, y), one row per
// item and a thin band per separator; hovered is the item under the
// pointer or -1. Answers the panel's height.
float drawMenuList(Painter& p, const MenuItem* items, uint32_t count, float x, float y, float width, int32_t hovered);

}  // namespace kv
