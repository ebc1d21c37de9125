#pragma once

// Helpers for the l10n tests: catalogues written inline and a way back to the
// English interface between tests.

#include <gtest/gtest.h>

#include <string>

#include "core/l10n/Catalog.h"
#include "core/l10n/Locales.h"

namespace kv {

inline bool loadTestCatalog(const char* code, const std::string& strings) {
    std::string json = "{\"format\": \"zarn-l10n/1\", \"strings\": {" + strings + "}}";
    return loadCatalog(code, json.data(), json.size());
}

// Every test starts and ends with English and no language preference.
class L10nTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static void reset() {
        setBuiltInLocale(nullptr);
        setPreferredLocaleIndex(0);
        setSystemLanguages(nullptr);
    }
};

}  // namespace kv
