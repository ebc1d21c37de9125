#include "core/app/BringInTexts.h"

#include "core/l10n/LocalText.h"

namespace kv {

const char* bringInTileText(uint32_t way, const ChooserContext* context) {
    ChooserContext c = context ? *context : ChooserContext{};
    switch (way) {
        case 0: return tr<"Ask the Assistant">();
        case 1: return tr<"Take a Picture">();
        case 2: return tr<"Photos or PDF">();
        case 3: return tr<"Import a File">();
        case 4: return tr<"Transcribe Audio">();
        case 5:
            if (c.platform == kChooserBrowser) return tr<"A YouTube Video">();
            return c.youTube ? tr<"Video or YouTube">() : tr<"A Video">();
        default: return "";
    }
}

}  // namespace kv
