#include "core/model/SoundRecords.h"

#include "core/model/RowText.h"

namespace kv {

bool Master::isValid(const Master& m) {
    return m.id == 1 && m.volume <= 127 && isAllZero(m.reserved, sizeof m.reserved);
}

}  // namespace kv
