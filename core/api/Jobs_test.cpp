#include "core/api/Jobs.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

bool countRun(Job* job) {
    ++*static_cast<int*>(job->user);
    return true;
}

bool fail(Job*) { return false; }

TEST(Jobs, SixteenSlotsAndEachJobRunsOnce) {
    int runs = 0;
    Job jobs[kJobSlots + 1] = {};
    for (Job& j : jobs) {
        j.run = countRun;
        j.user = &runs;
        j.state = kJobQueued;
    }
    for (uint32_t i = 0; i < kJobSlots; ++i) EXPECT_TRUE(jobPost(&jobs[i])) << i;
    EXPECT_FALSE(jobPost(&jobs[kJobSlots])) << "every slot is taken";
    EXPECT_TRUE(jobRunNow(&jobs[3]));
    EXPECT_FALSE(jobRunNow(&jobs[3])) << "no longer queued";
    jobWithdraw(&jobs[5]);
    EXPECT_EQ(jobs[5].state.load(), uint32_t(kJobCancelled));
    EXPECT_EQ(runBackgroundJobs(), kJobSlots - 2);
    EXPECT_EQ(runs, int(kJobSlots - 1));
    EXPECT_EQ(jobs[0].state.load(), uint32_t(kJobDone));
    // Withdrawing the finished jobs gives their slots back.
    for (uint32_t i = 0; i < kJobSlots; ++i) jobWithdraw(&jobs[i]);
    EXPECT_EQ(jobs[0].state.load(), uint32_t(kJobDone));
    Job failing = {};
    failing.run = fail;
    failing.state = kJobQueued;
    EXPECT_TRUE(jobPost(&failing));
    EXPECT_EQ(runBackgroundJobs(), 1u);
    EXPECT_EQ(failing.state.load(), uint32_t(kJobFailed));
    jobWithdraw(&failing);
}

}  // namespace
}  // namespace kv
