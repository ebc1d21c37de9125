#include <cstring>

#include "core/l10n/LineBreak.h"
#include "core/ui/widgets/Painter.h"

namespace kv {

namespace {

constexpr uint32_t kMaxMessageLines = 4;

uint32_t lengthOf(const char* t) { return t ? uint32_t(std::strlen(t)) : 0; }

// Alpha scaled by an opacity, as integers: (alpha x o) / 255.
Colour faded(Colour c, uint32_t alpha, uint32_t o) { return withAlpha(c, alpha * o / 255); }

// Words end at spaces; a line takes words while they fit, at least one.
// Answers the end of the line's last word; *next is where the next line starts.
uint32_t lineEnd(const Painter& p, uint32_t font, const char* text, uint32_t from, uint32_t end, float limit,
                 uint32_t* next) {
    uint32_t cut = from;
    uint32_t at = from;
    while (at < end) {
        const uint32_t wordStop = wordEnd(text, at, end, 0);
        if (cut > from && p.textWidthN(font, text + from, wordStop - from) > limit) break;
        cut = wordStop > at ? wordStop : at + 1;
        at = cut;
        while (at < end && text[at] == ' ') ++at;
        if (p.textWidthN(font, text + from, cut - from) > limit) break;
    }
    *next = at;
    return cut;
}

}  // namespace

void Painter::emptyMessage(float x0, float y0, float x1, float y1, const char* title, const char* body) {
    const float limit = (x1 - x0 - 48) < 320 ? x1 - x0 - 48 : 320;
    uint32_t starts[kMaxMessageLines], ends[kMaxMessageLines];
    uint32_t n = 0;
    const uint32_t end = lengthOf(body);
    uint32_t at = 0;
    while (at < end && n < kMaxMessageLines) {
        uint32_t next;
        starts[n] = at;
        ends[n] = lineEnd(*this, 0, body, at, end, limit, &next);
        ++n;
        at = next;
    }
    const float cx = (x0 + x1) / 2;
    const float top = (y0 + y1) / 2 - (16.0f * n + 16) / 2 + 12;
    label(cx, top, 1, kDrawCentred, title, (*palette)[kPalText]);
    for (uint32_t i = 0; i < n; ++i)
        list->text(cx, top + 16.0f * (i + 1), 0, kDrawCentred, body + starts[i], ends[i] - starts[i],
                   (*palette)[kPalTextSecondary]);
}

void Painter::hintBubble(float cx, float bottom, float maxWidth, const char* text, uint32_t o) {
    const uint32_t n = lengthOf(text);
    if (!n) return;
    float W = textWidth(1, text) + 28;
    uint32_t firstEnd = n, restStart = n;
    if (W > maxWidth) {
        firstEnd = lineEnd(*this, 1, text, 0, n, maxWidth - 28, &restStart);
        if (restStart < n) {
            const float a = textWidthN(1, text, firstEnd);
            const float b = textWidthN(1, text + restStart, n - restStart);
            W = (a > b ? a : b) + 28;
        } else {
            firstEnd = n;
        }
    }
    if (W > maxWidth) W = maxWidth;
    const bool two = restStart < n;
    const float left = cx - W / 2, right = cx + W / 2;
    const float top = bottom - 30 - (two ? 16 : 0);
    const Colour shadow = (*palette)[kPalShadow];
    const uint32_t sa = (shadow & 0xff) * o / 255;
    fill(left - 6, top, right + 6, bottom + 12, 21, withAlpha(shadow, sa));
    fill(left - 4, top, right + 4, bottom + 8, 19, withAlpha(shadow, sa));
    fill(left - 2, top, right + 2, bottom + 4, 17, withAlpha(shadow, sa));
    fill(left, top, right, bottom, 15, withAlpha((*palette)[kPalPopUp], o));
    outline(left, top, right, bottom, 15, faded((*palette)[kPalText], 20, o));
    const Colour ink = withAlpha((*palette)[kPalText], o);
    if (!two) {
        list->text(cx, bottom - 10, 1, kDrawCentred | kDrawClipped, text, n, ink)->x1 = right - 6;
        return;
    }
    list->text(cx, bottom - 26, 1, kDrawCentred | kDrawClipped, text, firstEnd, ink)->x1 = right - 6;
    const float restWidth = textWidthN(1, text + restStart, n - restStart);
    if (restWidth <= W - 28)
        list->text(cx, bottom - 10, 1, kDrawCentred | kDrawClipped, text + restStart, n - restStart, ink)->x1 = right - 6;
    else
        list->text(left + 14, bottom - 10, 1, kDrawClipped, text + restStart, n - restStart, ink)->x1 = right - 6;
}

float Painter::noticeWidth(const char* title, const char* detail, const char* action, bool closable) const {
    float w = textWidth(1, title) + 36;
    if (lengthOf(detail)) w += textWidth(0, detail) + 6;
    if (lengthOf(action)) w += textWidth(1, action) + 12;
    if (closable) w += 30;
    return w + 14;
}

bool Painter::noticeFits(float available, const char* title, const char* detail, const char* action,
                         bool closable) const {
    return available >= noticeWidth(title, detail, action, closable);
}

void Painter::noticePlain(float right, float top, float maxWidth, uint32_t status, bool noIcon, const char* title,
                          const char* detail, const char* action, uint32_t opacity, NoticeFrame* frame) {
    notice(right, top, maxWidth, status, noIcon, title, detail, action, opacity, frame, NoticeOptions{}, nullptr);
}

void Painter::notice(float right, float top, float maxWidth, uint32_t status, bool noIcon, const char* title,
                     const char* detail, const char* action, uint32_t o, NoticeFrame* frame, NoticeOptions options,
                     NoticeRects* rects) {
    const Palette& pal = *palette;
    const bool two = options.twoLine;
    const float H = two ? 44 : 34;
    float width = two ? maxWidth : noticeWidth(title, detail, action, options.closable) + 8;
    if (width > maxWidth) width = maxWidth;
    const float left = right - width, bottom = top + H, cy = (top + bottom) / 2;
    const float inset = two ? 11 : 6;
    if (rects) std::memset(rects, 0, sizeof *rects);

    const Colour shadow = withAlpha(0x000000ffu, 24 * o / 255);
    fill(left - 6, top, right + 6, bottom + 12, H / 2 + 6, shadow);
    fill(left - 4, top, right + 4, bottom + 8, H / 2 + 4, shadow);
    fill(left - 2, top, right + 2, bottom + 4, H / 2 + 2, shadow);
    fill(left, top, right, bottom, H / 2, withAlpha(pal[kPalPopUp], o));
    outline(left, top, right, bottom, H / 2, faded(pal[kPalText], 20, o));

    const float ix = left + inset + 11;
    if (!noIcon) {
        const uint32_t index = status == kNoticeInfo      ? kPalAccent
                               : status == kNoticeSuccess ? kPalSuccess
                               : status == kNoticeWarning ? kPalWarning
                               : status == kNoticeError   ? kPalError
                                                          : kPalTextSecondary;
        const Colour s = pal[index];
        fill(ix - 11, cy - 11, ix + 11, cy + 11, 11, faded(s, 48, o));
        if (status == kNoticeWarning || status == kNoticeError) {
            outline(ix - 11, cy - 11, ix + 11, cy + 11, 11, faded(s, 144, o));
            list->line(ix, cy - 5, ix, cy + 1.5f, 2, withAlpha(s, o));
            fill(ix - 1.1f, cy + 3.5f, ix + 1.1f, cy + 5.7f, 1.1f, withAlpha(s, o));
        } else if (status == kNoticeSuccess) {
            list->line(ix - 5, cy, ix - 1.5f, cy + 3.5f, 1.8f, withAlpha(s, o));
            list->line(ix - 1.5f, cy + 3.5f, ix + 5, cy - 4, 1.8f, withAlpha(s, o));
        } else {
            fill(ix - 3, cy - 3, ix + 3, cy + 3, 3, withAlpha(s, o));
        }
    }
    float L;
    if (options.closable) {
        const float G = right - (two ? 10 : 6) - 12;
        const Colour cross = withAlpha(pal[kPalTextSecondary], o);
        list->line(G - 3.5f, cy - 3.5f, G + 3.5f, cy + 3.5f, 1.6f, cross);
        list->line(G - 3.5f, cy + 3.5f, G + 3.5f, cy - 3.5f, 1.6f, cross);
        const float half = options.bigCloseTarget ? 22 : 12;
        if (rects) {
            rects->close[0] = G - half;
            rects->close[1] = cy - half;
            rects->close[2] = G + half;
            rects->close[3] = cy + half;
        }
        L = G - 18;
    } else {
        L = right - (two ? 16 : 14);
    }
    const bool hasAction = lengthOf(action) > 0;
    const float F = hasAction ? textWidth(1, action) : 0;
    const Colour titleInk = withAlpha(pal[kPalText], o);
    const Colour detailInk = withAlpha(pal[kPalTextSecondary], o);
    const Colour actionInk = withAlpha(pal[kPalAccent], o);
    if (!two) {
        const float T = L - (hasAction ? F + 12 : 0);
        const float baseline = cy + 4;
        if (lengthOf(title)) list->text(left + 36, baseline, 1, kDrawClipped, title, lengthOf(title), titleInk)->x1 = T;
        const float detailX = left + 36 + textWidth(1, title) + 6;
        if (lengthOf(detail) && detailX < T)
            list->text(detailX, baseline, 0, kDrawClipped, detail, lengthOf(detail), detailInk)->x1 = T;
        if (hasAction) {
            list->text(L, baseline, 1, kDrawRightAligned, action, lengthOf(action), actionInk);
            if (rects) {
                rects->action[0] = L - F - 6;
                rects->action[1] = top;
                rects->action[2] = L + 6;
                rects->action[3] = bottom;
            }
        }
    } else {
        if (lengthOf(title)) list->text(left + 41, top + 18, 1, kDrawClipped, title, lengthOf(title), titleInk)->x1 = L;
        if (lengthOf(detail))
            list->text(left + 41, top + 35, 0, kDrawClipped, detail, lengthOf(detail), detailInk)->x1 =
                L - (hasAction ? F + 8 : 0);
        if (hasAction) {
            list->text(L, top + 35, 1, kDrawRightAligned, action, lengthOf(action), actionInk);
            if (rects) {
                rects->action[0] = L - F - 8;
                rects->action[1] = top + 20;
                rects->action[2] = L + 8;
                rects->action[3] = bottom;
            }
        }
    }
    if (frame) *frame = {left, top, right, bottom, ix, cy};
}

}  // namespace kv
