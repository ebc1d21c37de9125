#pragma once

#include <cstdint>

#include "core/app/Help.h"

namespace kv {

// The constant rows behind Help.h; read them through helpTopicAt.
constexpr uint32_t kHelpTableRows = 427;
extern const HelpTopic kHelpTable[kHelpTableRows];

}  // namespace kv
