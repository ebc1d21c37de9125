#include "core/base/Check.h"
#include "core/l10n/LocalText.h"
#include "core/model/DeviceKinds.h"

namespace kv {

namespace {

// One translated copy of the table, rebuilt in place when the language
// changes. Only the UI thread reads it, so it needs no lock.
struct LocalKinds {
    DeviceKindInfo rows[kDeviceKindCount + 1];
    DeviceParam params[1024];
    const char* choices[2048];
    uint32_t generation;  // 0 = never built
};

LocalKinds gLocal;

void rebuild(LocalKinds& local) {
    DeviceParam(&params)[1024] = local.params;
    const char*(&choices)[2048] = local.choices;
    uint32_t p = 0;
    uint32_t c = 0;
    for (uint32_t k = 0; k <= kDeviceKindCount; ++k) {
        // Row 0 has no public lookup; copy it by hand.
        static const DeviceKindInfo kEmpty = {"", "", 0, nullptr, 0, 0, 0, 0};
        const DeviceKindInfo& from = k ? *deviceKindInfo(k) : kEmpty;
        DeviceKindInfo& row = local.rows[k];
        row = from;
        row.label = trContext(from.label, "a device");
        if (k == 0 || k == kDeviceOutput) {
            row.params = nullptr;
            continue;
        }
        KV_CHECK(p + from.paramCount <= sizeof(params) / sizeof(params[0]));
        row.params = params + p;
        for (uint32_t i = 0; i < from.paramCount; ++i) {
            DeviceParam& to = params[p + i];
            to = from.params[i];
            to.label = trContext(from.params[i].label, "a device\u2019s setting");
            if (!from.params[i].choiceCount) continue;
            KV_CHECK(c + from.params[i].choiceCount <= sizeof(choices) / sizeof(choices[0]));
            for (uint32_t n = 0; n < from.params[i].choiceCount; ++n)
                choices[c + n] = trContext(from.params[i].choices[n], "a device setting\u2019s value");
            to.choices = choices + c;
            c += from.params[i].choiceCount;
        }
        p += from.paramCount;
    }
}

}  // namespace

const DeviceKindInfo* localizedDeviceKindInfo(uint32_t kind) {
    if (kind == 0 || kind > kDeviceKindCount) return nullptr;
    uint32_t now = l10nGeneration();
    if (gLocal.generation != now) {
        rebuild(gLocal);
        gLocal.generation = now;
    }
    return &gLocal.rows[kind];
}

}  // namespace kv
