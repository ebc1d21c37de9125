#pragma once

#include <cstdint>

namespace kv {

// The choices of the Note Names setting, translated: 0 "Automatic" to 4
// "Solfège: Do Re Mi Fa Sol La Si"; "" for any other index.
const char* noteNamesChoiceLabel(uint32_t index);

// The setting's texts, translated: 0 its title, 1 its label, 2 the follow
// switch, 3 its description, 4 "Automatic (...)" with the interface language's
// sample names filled in; "" for any other index. Text 4 lives in a buffer of
// the calling thread until its next call.
const char* noteNamesText(uint32_t index);

}  // namespace kv
