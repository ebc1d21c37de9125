#pragma once

#include "core/io/song/SongJsonNames.h"

namespace kv {

// Point shapes by value: "hold", "linear", "curve", "s".
extern const NameTable kPointShapeNames;

}  // namespace kv
