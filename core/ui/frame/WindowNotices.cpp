#include "core/ui/frame/WindowNotices.h"

#include <cstring>

#include "core/model/Document.h"
#include "core/ui/frame/KVView.h"
#include "core/ui/frame/SongUiState.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

namespace {

constexpr double kFadeSeconds = 0.4;
constexpr float kSwipeSideways = 30;
constexpr float kSwipeDown = 20;

double lifetimeOf(const WindowNotice& n) {
    if (n.lifetime != 0) return n.lifetime;
    return n.actionLabel[0] ? 10 : 4;
}

bool inside(const float r[4], float x, float y) { return x >= r[0] && x < r[2] && y >= r[1] && y < r[3]; }

bool overNotice(const KVView* v) {
    for (uint32_t i = 0; i < v->noticeRectCount; ++i)
        if (inside(v->noticeRects[i].card, v->noticeHoverX, v->noticeHoverY)) return true;
    return false;
}

}  // namespace

uint32_t SongUiState::postNotice(SongUiState* song, const WindowNotice& notice) {
    if (song->noticeCount == kMaxWindowNotices) removeNotice(song, 0);
    WindowNotice& n = song->notices[song->noticeCount++];
    n = notice;
    n.id = ++song->noticeCounter;
    n.shownSeconds = 0;
    n.lastUpdate = -1;
    ++song->changeCounter;
    return n.id;
}

uint32_t SongUiState::removeNotice(SongUiState* song, uint32_t index) {
    if (index >= song->noticeCount) return song->noticeCount;
    std::memmove(&song->notices[index], &song->notices[index + 1],
                 sizeof(WindowNotice) * (song->noticeCount - index - 1));
    --song->noticeCount;
    ++song->changeCounter;
    return song->noticeCount;
}

void drawWindowNotices(KVView* v, DrawList* list) {
    const bool hovering = v->noticeRectCount > 0 && overNotice(v);
    v->noticeRectCount = 0;
    SongUiState* song = v->song;
    if (!song || v->isDisplay || song->transportOwner != v || song->noticeCount == 0) return;
    const double now = v->frameTime;
    for (uint32_t i = 0; i < song->noticeCount;) {
        WindowNotice& n = song->notices[i];
        if (!hovering && n.lastUpdate >= 0) n.shownSeconds += now - n.lastUpdate;
        n.lastUpdate = now;
        if (n.lifetime >= 0 && n.shownSeconds >= lifetimeOf(n)) {
            SongUiState::removeNotice(song, i);
            continue;
        }
        ++i;
    }
    if (KVView::isCompact(v))
        while (song->noticeCount > 1) SongUiState::removeNotice(song, 0);
    if (song->noticeCount == 0) return;

    Painter p;
    Painter::init(&p, list, &v->palette, v->measure, KVView::touchLayout(v) ? kSizeTouch : kSizeNormal);
    const float cardArea = v->width - v->rightInset - 16;
    const float textArea = cardArea - 16;
    const bool compact = KVView::isCompact(v);
    float heights[kMaxWindowNotices];
    float sum = 0;
    for (uint32_t i = 0; i < song->noticeCount; ++i) {
        const WindowNotice& n = song->notices[i];
        const bool stays = n.lifetime < 0;
        float h = 42;
        if (stays) {
            const bool narrowDevice = v->layoutClass == kLayoutPhone || compact;
            h = narrowDevice || !p.noticeFits(textArea, n.title, n.detail, n.actionLabel, true) ? 52 : 42;
        }
        heights[i] = h;
        sum += h;
    }
    const float reserve = v->bottomInset;
    float top = v->height - reserve - 16 - sum + 8;
    const float right = v->width - v->rightInset - 8;
    for (uint32_t i = 0; i < song->noticeCount; ++i) {
        const WindowNotice& n = song->notices[i];
        uint32_t opacity = 255;
        if (n.lifetime >= 0 && !hovering) {
            const double remaining = lifetimeOf(n) - n.shownSeconds;
            if (remaining < kFadeSeconds) opacity = uint32_t(255 * (remaining > 0 ? remaining : 0) / kFadeSeconds);
        }
        const uint32_t status = n.kind == kNoticeKindWarning ? kNoticeWarning
                                : n.kind == kNoticeKindError ? kNoticeError
                                                             : kNoticeInfo;
        const bool plain = n.kind != kNoticeKindWarning && n.kind != kNoticeKindError && n.kind != kNoticeKindIcon;
        NoticeOptions options = {uint8_t(n.lifetime < 0), uint8_t(heights[i] > 42), uint8_t(KVView::touchLayout(v))};
        NoticeFrame frame;
        NoticeRects rects;
        const float maxWidth = n.wide && !compact ? cardArea : (cardArea < 420 ? cardArea : 420);
        p.notice(right, top, maxWidth, status, plain, n.title, n.detail, n.actionLabel, opacity, &frame, options, &rects);
        if (n.badgeColour) {
            list->rect(frame.iconX - 11, frame.iconY - 11, frame.iconX + 11, frame.iconY + 11, 11,
                       withAlpha(n.badgeColour, ((n.badgeColour & 0xff) * opacity) / 255));
            const uint32_t badgeLength = uint32_t(strnlen(n.badgeText, sizeof n.badgeText));
            list->text(frame.iconX, frame.iconY + 3.5f, 3, kDrawCentred, n.badgeText, badgeLength,
                       withAlpha(0x141414ffu, opacity));
        }
        if (v->noticeRectCount < kMaxWindowNotices) {
            NoticeHit& hit = v->noticeRects[v->noticeRectCount++];
            hit.card[0] = frame.x0;
            hit.card[1] = frame.y0;
            hit.card[2] = frame.x1;
            hit.card[3] = frame.y1;
            std::memcpy(hit.action, rects.action, sizeof hit.action);
            std::memcpy(hit.close, rects.close, sizeof hit.close);
        }
        top += heights[i];
    }
}

uint32_t noticeInput(KVView* v, const NoticeInput& e) {
    SongUiState* song = v->song;
    if (!song || song->transportOwner != v || v->noticeRectCount == 0) return 0;
    if (e.kind == kNoticeHover) {
        const bool before = overNotice(v);
        v->noticeHoverX = e.x;
        v->noticeHoverY = e.y;
        if (overNotice(v) != before) v->redraw = 1;
        return 0;
    }
    if (!v->noticePressedId) {
        if (e.kind != kNoticePress) return 0;
        for (uint32_t i = 0; i < v->noticeRectCount && i < song->noticeCount; ++i) {
            const NoticeHit& hit = v->noticeRects[i];
            if (!inside(hit.card, e.x, e.y) && !inside(hit.close, e.x, e.y)) continue;
            v->noticePressedId = song->notices[i].id;
            v->noticePressX = e.x;
            v->noticePressY = e.y;
            return 1;
        }
        return 0;
    }
    if (e.kind == kNoticeDrag || e.kind == kNoticePress) return 1;
    const uint32_t id = v->noticePressedId;
    v->noticePressedId = 0;
    int32_t index = -1;
    for (uint32_t i = 0; i < song->noticeCount; ++i)
        if (song->notices[i].id == id) index = int32_t(i);
    if (index < 0 || e.kind == kNoticeCancel) return 1;
    const float dx = e.x - v->noticePressX;
    const float dy = e.y - v->noticePressY;
    if (dx > kSwipeSideways || dx < -kSwipeSideways || dy > kSwipeDown) {
        SongUiState::removeNotice(song, uint32_t(index));
        v->redraw = 1;
        return 1;
    }
    if (uint32_t(index) >= v->noticeRectCount) return 1;
    const NoticeHit& hit = v->noticeRects[index];
    if (!inside(hit.card, e.x, e.y)) return 1;
    const WindowNotice n = song->notices[index];
    const bool onClose = inside(hit.close, e.x, e.y);
    if (!onClose) {
        if (n.tag == kNoticeTagUpdate && !inside(hit.action, e.x, e.y)) return 1;  // the list of kept tracks opens
        if (n.kind == kNoticeKindGoTo && v->document) {
            for (uint32_t t = 0; t < v->document->tracks.count; ++t)
                if (v->document->tracks.data[t].id == n.trackId) v->currentTrack = int32_t(t);
            v->caretTick = n.tick;
        } else if (n.kind == kNoticeKindSheet) {
            song->sheetRequest = 1;
        } else if (n.tag == kNoticeTagPlugins) {
            song->sheetRequest = 14;
        } else if (n.kind == kNoticeKindIcon && song->pendingCount < kMaxPendingActions) {
            song->pendingActions[song->pendingCount++] = n.tag;
        }
    }
    SongUiState::removeNotice(song, uint32_t(index));
    v->redraw = 1;
    return 1;
}

}  // namespace kv
