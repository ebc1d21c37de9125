#include "core/model/TimeRecords.h"

#include "core/model/RowText.h"

namespace kv {

void Marker::setName(Marker& m, const char* text) { setRowText(m.name, text); }

void Marker::setCue(Marker& m, const char* text) { setRowText(m.cue, text); }

}  // namespace kv
