#pragma once

#include <atomic>
#include <cstdint>

namespace kv {

// The core's background jobs: 16 slots that the platform's one background
// thread runs. A job is owned by whoever posted it; the queue holds only a
// pointer to it while it sits in a slot.

enum JobState : uint32_t {
    kJobIdle = 0,  // never posted
    kJobQueued = 1,
    kJobRunning = 2,
    kJobDone = 3,
    kJobFailed = 4,
    kJobCancelled = 5,
    kJobCancelRequested = 6,
};

struct Job {
    std::atomic<uint32_t> state;
    // Runs on the background thread (or the caller's, through jobRunNow);
    // answers whether it succeeded.
    bool (*run)(Job* job);
    void (*complete)(Job* job);  // optional, on the UI thread
    void (*destroy)(Job* job);   // optional
    void* user;
};

constexpr uint32_t kJobSlots = 16;

// Puts the job into the first free slot (compare-and-swap); false when every
// slot is taken. The job should be queued already.
bool jobPost(Job* job);

// Sets the cancel flag, turns a job that has not started into cancelled, and
// clears its slot.
void jobWithdraw(Job* job);

// Runs the job here when it is still queued; answers whether it ran.
bool jobRunNow(Job* job);

// Whether a platform thread runs the background steps.
bool hasBackgroundRunner();
void setBackgroundRunner(bool present);

// One pass of the background thread: runs every queued job in the slots.
// Answers how many ran.
uint32_t runBackgroundJobs();

}  // namespace kv
