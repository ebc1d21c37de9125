#include <cstring>

#include "core/io/import/ImportModel.h"

// Navigation texts as people write them: "D.S. al Coda", "ds al coda",
// "DS_AL-CODA" all read alike once spacing, dots and case are gone.

namespace kv {

namespace {

constexpr uint32_t kMaxSignificant = 47;

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

}  // namespace

bool jumpTextParse(const char* text, uint8_t* jump, uint8_t* jumpTarget, uint8_t* toCoda, uint8_t* mark) {
    *jump = 0;
    *jumpTarget = 0;
    *toCoda = 0;
    *mark = 0;
    char norm[kMaxSignificant + 1];
    uint32_t n = 0;
    for (const char* p = text ? text : ""; *p && n < kMaxSignificant; ++p) {
        const char c = *p;
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ' || c == '-' || c == '.' || c == '_') continue;
        norm[n++] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    norm[n] = 0;

    struct Rule {
        const char* prefix;
        uint8_t jump;
    };
    static const Rule kRules[] = {{"dss", 3}, {"dalsegnosegno", 3}, {"ds", 2},
                                  {"dalsegno", 2}, {"dc", 1}, {"dacapo", 1}};
    for (const Rule& r : kRules) {
        if (!startsWith(norm, r.prefix)) continue;
        const char* rest = norm + std::strlen(r.prefix);
        *jump = r.jump;
        if (!*rest) return true;
        if (!std::strcmp(rest, "alcoda")) {
            *jumpTarget = 1;
        } else if (!std::strcmp(rest, "aldoublecoda")) {
            *jumpTarget = 2;
        } else if (!std::strcmp(rest, "alfine")) {
            *jumpTarget = 3;
        } else {
            *jump = 0;
            return false;
        }
        return true;
    }
    if (!std::strcmp(norm, "tocoda") || !std::strcmp(norm, "alcoda")) {
        *toCoda = 1;
    } else if (!std::strcmp(norm, "todoublecoda")) {
        *toCoda = 2;
    } else if (!std::strcmp(norm, "fine")) {
        *mark = kImportMarkFine;
    } else if (!std::strcmp(norm, "coda")) {
        *mark = kImportMarkCoda;
    } else {
        return false;
    }
    return true;
}

}  // namespace kv
