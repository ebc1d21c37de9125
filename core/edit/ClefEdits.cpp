#include <cstring>

#include "core/edit/Editor.h"
#include "core/l10n/LocalText.h"
#include "core/model/Document.h"

// Clef changes per track, staff and bar; without one the clef is chosen
// automatically.

namespace kv {

namespace {

constexpr uint32_t kEveryStaff = 255;

// The last row for that track, staff and bar, or null.
const Clef* clefRow(const Document& d, uint32_t track, uint32_t staff, uint32_t bar) {
    const Clef* found = nullptr;
    for (const Clef& c : d.clefs)
        if (c.track == track && c.staff == staff && c.bar == bar) found = &c;
    return found;
}

bool matches(const Clef& c, uint32_t track, uint32_t staff) {
    return (track == 0 || c.track == track) && (staff == kEveryStaff || c.staff == staff);
}

}  // namespace

EditResult Editor::setClef(uint32_t track, uint32_t staff, uint32_t bar, int32_t clef) {
    const Clef* found = clefRow(*doc, track, staff, bar);
    Clef row{};
    row.id = found ? found->id : doc->takeNextId();
    row.track = track;
    row.bar = bar;
    row.staff = uint8_t(staff);
    row.clef = int8_t(clef);
    if (staff >= 2 || clef < -1 || clef > 3 || !doc->isClefValid(row)) return kEditBadArgument;
    if (found && std::memcmp(found, &row, sizeof row) == 0) return kEditDone;
    history.begin(tr<"Set Clef">());
    history.setRow(doc, kRecordClef, int32_t(row.id), &row);
    history.end();
    return kEditDone;
}

EditResult Editor::removeClef(uint32_t track, uint32_t staff, uint32_t bar) {
    if (!clefRow(*doc, track, staff, bar)) return kEditDone;
    history.begin(tr<"Remove Clef">());
    while (const Clef* c = clefRow(*doc, track, staff, bar)) history.setRow(doc, kRecordClef, int32_t(c->id), nullptr);
    history.end();
    return kEditDone;
}

EditResult Editor::automaticClefs(uint32_t track, uint32_t staff) {
    bool any = false;
    for (const Clef& c : doc->clefs) any = any || matches(c, track, staff);
    if (!any) return kEditDone;
    history.begin(tr<"Automatic Clefs">());
    for (uint32_t i = doc->clefs.count; i-- > 0;) {
        const Clef& c = doc->clefs[i];
        if (matches(c, track, staff)) history.setRow(doc, kRecordClef, int32_t(c.id), nullptr);
    }
    history.end();
    return kEditDone;
}

}  // namespace kv
