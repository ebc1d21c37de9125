#include "core/api/Jobs.h"

namespace kv {

namespace {

std::atomic<Job*> gSlots[kJobSlots];
std::atomic<bool> gRunner{false};

// Claims a queued job for the calling thread and runs it; false when another
// thread had it first or it was withdrawn.
bool claimAndRun(Job* job) {
    uint32_t expected = kJobQueued;
    if (!job->state.compare_exchange_strong(expected, kJobRunning, std::memory_order_acq_rel)) return false;
    const bool ok = job->run ? job->run(job) : false;
    expected = kJobRunning;
    // A cancel requested while it ran still ends it as cancelled.
    if (!job->state.compare_exchange_strong(expected, ok ? kJobDone : kJobFailed, std::memory_order_acq_rel))
        job->state.store(kJobCancelled, std::memory_order_release);
    return true;
}

}  // namespace

bool jobPost(Job* job) {
    if (!job) return false;
    for (std::atomic<Job*>& slot : gSlots) {
        Job* empty = nullptr;
        if (slot.compare_exchange_strong(empty, job, std::memory_order_acq_rel)) return true;
    }
    return false;
}

void jobWithdraw(Job* job) {
    if (!job) return;
    uint32_t state = job->state.load(std::memory_order_acquire);
    while (state == kJobQueued || state == kJobRunning) {
        const uint32_t next = state == kJobQueued ? kJobCancelled : kJobCancelRequested;
        if (job->state.compare_exchange_weak(state, next, std::memory_order_acq_rel)) break;
    }
    for (std::atomic<Job*>& slot : gSlots) {
        Job* held = job;
        slot.compare_exchange_strong(held, nullptr, std::memory_order_acq_rel);
    }
}

bool jobRunNow(Job* job) { return job && claimAndRun(job); }

bool hasBackgroundRunner() { return gRunner.load(std::memory_order_acquire); }

void setBackgroundRunner(bool present) { gRunner.store(present, std::memory_order_release); }

uint32_t runBackgroundJobs() {
    uint32_t ran = 0;
    for (std::atomic<Job*>& slot : gSlots) {
        Job* job = slot.load(std::memory_order_acquire);
        if (job && claimAndRun(job)) ++ran;
    }
    return ran;
}

}  // namespace kv
