#pragma once

#include <cstdint>

#include "core/ui/frame/DrawList.h"

namespace kv {

struct KVView;

enum NoticeInputKind : uint32_t {
    kNoticeHover = 0,
    kNoticePress = 1,
    kNoticeDrag = 2,
    kNoticeRelease = 3,
    kNoticeCancel = 4,
};

struct NoticeInput {
    uint32_t kind;
    float x, y;
};

// Counts the song's notices down and draws their stack, in the view that owns
// the transport only.
void drawWindowNotices(KVView* view, DrawList* list);

// Answers 0 when not handled, else a value whose low byte is 1.
uint32_t noticeInput(KVView* view, const NoticeInput& event);

}  // namespace kv
