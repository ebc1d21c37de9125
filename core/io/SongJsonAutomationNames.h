#pragma once

#include "core/io/SongJsonNames.h"

namespace kv {

// Point shapes by value: "hold", "linear", "curve", "s".
extern const NameTable kPointShapeNames;

}  // namespace kv
