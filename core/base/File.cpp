#include "core/base/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kv {

namespace {

constexpr uint64_t kCopyChunk = 64 * 1024;
constexpr char kTempSuffix[] = ".part";

// Non-null, and short enough to leave room for the NUL within the limit.
bool pathFits(const char* path) { return path && strnlen(path, kMaxPathBytes) < kMaxPathBytes; }

bool statPath(const char* path, struct stat* st) { return pathFits(path) && stat(path, st) == 0; }

// "<path>.part" into out (kMaxPathBytes + sizeof kTempSuffix bytes); the
// result may still be too long for the file functions, which then fail.
bool tempPathOf(const char* path, char* out) {
    if (!pathFits(path)) return false;
    size_t n = strlen(path);
    memcpy(out, path, n);
    memcpy(out + n, kTempSuffix, sizeof kTempSuffix);
    return true;
}

// Commits the directory entry of a rename: the directory holding path is synced.
bool syncParentDirectory(const char* path) {
    char dir[kMaxPathBytes];
    const char* slash = strrchr(path, '/');
    if (!slash) {
        strcpy(dir, ".");
    } else if (slash == path) {
        strcpy(dir, "/");
    } else {
        size_t n = size_t(slash - path);
        memcpy(dir, path, n);
        dir[n] = 0;
    }
    int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int rc = fsync(fd);
    // A file system that cannot sync directories has nothing more to offer.
    bool ok = rc == 0 || errno == EINVAL || errno == ENOTSUP;
    close(fd);
    return ok;
}

// Ends a durable write whose data went to the open temp stream: sync, close
// and move over target when everything so far went well; otherwise the
// temporary file goes and the target stays as it was.
bool finishTemporary(FILE* temp, bool ok, const char* tempPath, const char* target) {
    ok = syncFile(temp) && ok;
    ok = fclose(temp) == 0 && ok;
    if (ok && replaceFile(tempPath, target)) return true;
    unlink(tempPath);
    return false;
}

}  // namespace

FILE* openFile(const char* path, const char* mode) {
    if (!pathFits(path) || !mode) return nullptr;
    size_t n = strnlen(mode, 8);
    if (n > 7) return nullptr;
    char withCloexec[9];
    memcpy(withCloexec, mode, n);
    withCloexec[n] = 'e';
    withCloexec[n + 1] = 0;
    return fopen(path, withCloexec);
}

bool removeFile(const char* path) { return pathFits(path) && unlink(path) == 0; }

bool isFile(const char* path) {
    struct stat st;
    return statPath(path, &st) && !S_ISDIR(st.st_mode);
}

bool isDirectory(const char* path) {
    struct stat st;
    return statPath(path, &st) && S_ISDIR(st.st_mode);
}

bool makeDirectories(const char* path) {
    if (!path || !*path) return false;
    if (isDirectory(path)) return true;
    if (!pathFits(path)) return false;
    char buffer[kMaxPathBytes];
    size_t n = strlen(path);
    memcpy(buffer, path, n + 1);
    while (n > 1 && buffer[n - 1] == '/') buffer[--n] = 0;
    // Parents first, from the top; the root itself is never created.
    for (size_t i = 1; i <= n; ++i) {
        if (i < n && buffer[i] != '/') continue;
        char saved = buffer[i];
        buffer[i] = 0;
        if (buffer[i - 1] != '/' && !isDirectory(buffer)) {
            // Someone else may create it meanwhile; what counts is that it is
            // a directory afterwards (a file of that name is a failure).
            if (mkdir(buffer, 0777) != 0 && !(errno == EEXIST && isDirectory(buffer))) return false;
        }
        buffer[i] = saved;
    }
    return true;
}

bool removeDirectory(const char* path) { return pathFits(path) && rmdir(path) == 0; }

bool replaceFile(const char* from, const char* to) {
    if (!pathFits(from) || !pathFits(to)) return false;
    if (rename(from, to) != 0) return false;
    return syncParentDirectory(to);
}

bool syncFile(FILE* stream) {
    if (!stream) return false;
    if (fflush(stream) != 0) return false;
    return fsync(fileno(stream)) == 0;
}

bool copyFileSafely(const char* from, const char* to) {
    char tempPath[kMaxPathBytes + sizeof kTempSuffix];
    if (!pathFits(from) || !tempPathOf(to, tempPath)) return false;
    if (!isFile(from)) return false;
    unlink(tempPath);
    FILE* source = openFile(from, "rb");
    if (!source) return false;
    FILE* temp = openFile(tempPath, "wb");
    if (!temp) {
        fclose(source);
        return false;
    }
    // One buffer per thread: concurrent copies need no heap memory.
    static thread_local unsigned char buffer[kCopyChunk];
    size_t got = 0;
    while ((got = fread(buffer, 1, kCopyChunk, source)) > 0) {
        if (fwrite(buffer, 1, got, temp) != got) break;
    }
    bool ok = got == 0 && !ferror(source);
    fclose(source);
    return finishTemporary(temp, ok, tempPath, to);
}

bool writeFileAtomically(const char* path, const void* data, uint64_t size) {
    char tempPath[kMaxPathBytes + sizeof kTempSuffix];
    if (!tempPathOf(path, tempPath) || (!data && size)) return false;
    FILE* temp = openFile(tempPath, "wb");
    if (!temp) return false;
    bool ok = size == 0 || fwrite(data, 1, size, temp) == size;
    return finishTemporary(temp, ok, tempPath, path);
}

bool fileInfo(const char* path, uint64_t* size, int64_t* modified) {
    struct stat st;
    if (!statPath(path, &st)) return false;
    if (size) *size = uint64_t(st.st_size);
    if (modified) *modified = int64_t(st.st_mtime);
    return true;
}

bool fullPath(const char* path, char* out, uint64_t size) {
    if (!pathFits(path) || !*path || !out || size == 0) return false;
    // The current directory, a separator and the path.
    char joined[2 * kMaxPathBytes];
    size_t n = 0;
    if (path[0] != '/') {
        if (!getcwd(joined, kMaxPathBytes)) return false;
        n = strlen(joined);
        joined[n++] = '/';
    }
    strcpy(joined + n, path);

    // Rebuilt one component at a time as "/a/b"; ".." never climbs above the root.
    char result[kMaxPathBytes];
    size_t r = 0;
    const char* p = joined;
    while (*p) {
        while (*p == '/') ++p;
        const char* start = p;
        while (*p && *p != '/') ++p;
        size_t length = size_t(p - start);
        if (length == 0 || (length == 1 && start[0] == '.')) continue;
        if (length == 2 && start[0] == '.' && start[1] == '.') {
            while (r > 0 && result[r - 1] != '/') --r;
            if (r > 0) --r;
            continue;
        }
        if (r + 1 + length >= kMaxPathBytes) return false;
        result[r++] = '/';
        memcpy(result + r, start, length);
        r += length;
    }
    if (r == 0) result[r++] = '/';
    if (r + 1 > size) return false;
    memcpy(out, result, r);
    out[r] = 0;
    return true;
}

void* readWholeFile(const char* path, Allocator* allocator, uint64_t* size) {
    if (size) *size = 0;
    FILE* f = openFile(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) {
        fclose(f);
        return nullptr;
    }
    uint64_t n = uint64_t(st.st_size);
    Allocator* a = allocatorOrDefault(allocator);
    void* block = a->alloc(a->user, n, 16);
    if (!block) {
        fclose(f);
        return nullptr;
    }
    bool complete = fread(block, 1, n, f) == n;
    fclose(f);
    if (!complete) {
        a->free(a->user, block, n);
        return nullptr;
    }
    if (size) *size = n;
    return block;
}

bool listDirectory(const char* directory, ListDirectoryFn fn, void* user) {
    if (!pathFits(directory) || !fn) return false;
    DIR* dir = opendir(directory);
    if (!dir) return false;
    while (dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
        if (strnlen(name, 1024) >= 1024) continue;
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            folder = fstatat(dirfd(dir), name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        fn(name, folder, user);
    }
    closedir(dir);
    return true;
}

}  // namespace kv
