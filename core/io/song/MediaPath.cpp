#include "core/io/song/MediaPath.h"

#include <cstring>

#include "core/model/RowText.h"

namespace kv {

void relativeMediaPath(const char* path, const char* folder, char* out, uint32_t size) {
    if (size == 0) return;
    if (!path) path = "";
    const char* rest = path;
    if (folder && folder[0]) {
        size_t n = std::strlen(folder);
        while (n > 0 && folder[n - 1] == '/') --n;
        if (std::strncmp(path, folder, n) == 0 && path[n] == '/' && path[n + 1] != 0) rest = path + n + 1;
    }
    setRowText(out, size, rest);
}

}  // namespace kv
