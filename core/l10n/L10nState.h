#pragma once

// Process-wide language state shared by the l10n files; not for other code.

#include <atomic>
#include <cstdint>

namespace kv {

struct Catalog;

struct L10nState {
    // Read by lookups on any thread, written by the UI thread.
    std::atomic<uint32_t> currentLocale{0};
    std::atomic<Catalog*> published{nullptr};
    // UI thread only.
    uint32_t preferredLocale = 0;
    char systemLanguages[96] = {};
    Catalog* retired = nullptr;
};

extern L10nState gL10nState;

}  // namespace kv
