#pragma once

// Test support: runs a write in a child process whose files may not grow
// past a limit, as on a full disk or under a file size quota. Writes that
// would pass the limit fail (EFBIG) instead of killing the child.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace kv {

// What fn answered in the child: 1 for true, 0 for false; -1 when the child
// could not run or did not end normally.
template <class Fn>
int runWithFileSizeLimit(uint64_t limit, Fn fn) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit r{rlim_t(limit), rlim_t(limit)};
        if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(3);
        _exit(fn() ? 1 : 0);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    int code = WEXITSTATUS(status);
    return code == 0 || code == 1 ? code : -1;
}

}  // namespace kv
