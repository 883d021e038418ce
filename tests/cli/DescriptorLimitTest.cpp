// The workers and the waiting documents of a batch fitted to RLIMIT_NOFILE, in forked children
// (each sets its own limits): a small soft limit raised to the hard one, a small hard limit
// lowering the workers, the descriptors open below the limit counted and those above it not,
// and not one worker fitting named with the least limit that fits one.
#include <gtest/gtest.h>

#include "system/DescriptorLimit.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>
#endif

namespace talvxml::cli {
namespace {

#ifndef _WIN32
// Runs `body` in a forked child and returns its exit code (the failure it names, 0 if none).
int InChild(const std::function<int()>& body) {
    const pid_t child = fork();
    if (child == 0) _exit(body());
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Sets the soft and hard limits; false when the system refuses.
bool Limit(rlim_t soft, rlim_t hard) {
    rlimit limit{};
    limit.rlim_cur = soft;
    limit.rlim_max = hard;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

// Closes every descriptor above the standard streams, so that the counts below are known.
void CloseAllButStandardStreams() {
    for (int fd = 3; fd < 1024; ++fd) close(fd);
}

TEST(DescriptorLimitTest, ASmallSoftLimitIsRaisedToTheHardOne) {
    rlimit now{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &now), 0);
    if (now.rlim_max != RLIM_INFINITY && now.rlim_max < 512) GTEST_SKIP() << "hard limit too small";
    EXPECT_EQ(InChild([] {
                  rlimit hard{};
                  getrlimit(RLIMIT_NOFILE, &hard);
                  if (!Limit(16, hard.rlim_max)) return 10;
                  const DescriptorFit fit = FitWorkersToDescriptors(8, true, 2048);
                  if (fit.workers != 8 || fit.waiting != 2048 || fit.mostOpen != 0) return 1;
                  rlimit after{};
                  getrlimit(RLIMIT_NOFILE, &after);
                  return after.rlim_cur == after.rlim_max ? 0 : 2;
              }),
              0);
}

// Rows: a hard limit, the workers asked for, --verify, the more the batch will open, and the
// workers and waiting documents that must fit with the standard streams alone open.
struct FitRow {
    rlim_t limit;
    unsigned asked;
    bool verify;
    unsigned opening;
    unsigned workers;
    std::size_t waiting;
};

// "limit64_ask16_verify_opening3": a row's name, from what it asks.
std::string NameOf(const FitRow& row) {
    return "limit" + std::to_string(row.limit) + "_ask" + std::to_string(row.asked) +
           (row.verify ? "_verify" : "") +
           (row.opening > 0 ? "_opening" + std::to_string(row.opening) : "");
}

void PrintTo(const FitRow& row, std::ostream* out) {
    *out << NameOf(row);
}

class FitTable : public ::testing::TestWithParam<FitRow> {};

TEST_P(FitTable, EachWorkerWithAllItMayHold) {
    const FitRow row = GetParam();
    EXPECT_EQ(InChild([row] {
                  CloseAllButStandardStreams();
                  if (!Limit(row.limit, row.limit)) return 10;
                  const DescriptorFit fit =
                      FitWorkersToDescriptors(row.asked, row.verify, 2048, row.opening);
                  if (fit.workers != row.workers) return 1;
                  if (fit.workers == 0) return fit.leastLimit > row.limit ? 0 : 2;
                  if (fit.waiting != row.waiting) return 3;
                  const bool fewer = fit.workers < row.asked;
                  return fit.mostOpen == (fewer ? row.limit : 0) ? 0 : 4;
              }),
              0);
}

// 3 standard streams; a worker 4 (7 with --verify); the commit 2; then the waiting documents.
INSTANTIATE_TEST_SUITE_P(
    Rows, FitTable,
    ::testing::Values(FitRow{64, 4, false, 0, 4, 43}, FitRow{64, 16, false, 0, 14, 3},
                      FitRow{64, 16, true, 0, 8, 3}, FitRow{64, 16, true, 3, 7, 7},
                      FitRow{10, 1, false, 0, 1, 1}, FitRow{9, 1, false, 0, 0, 0},
                      FitRow{12, 2, true, 0, 0, 0}),
    [](const ::testing::TestParamInfo<FitRow>& row) { return NameOf(row.param); });

TEST(DescriptorLimitTest, OnlyDescriptorsBelowTheLimitTakeItsRoom) {
    EXPECT_EQ(InChild([] {
                  CloseAllButStandardStreams();
                  // Above the limit: inherited from a shell, say; no number below it taken.
                  if (dup2(STDERR_FILENO, 200) != 200) return 11;
                  if (!Limit(32, 32)) return 10;
                  const DescriptorFit above = FitWorkersToDescriptors(16, false, 2048);
                  close(200);
                  const DescriptorFit alone = FitWorkersToDescriptors(16, false, 2048);
                  for (int i = 0; i < 8; ++i) {
                      if (dup(STDERR_FILENO) < 0) return 12;
                  }
                  const DescriptorFit below = FitWorkersToDescriptors(16, false, 2048);
                  if (above.workers != alone.workers || above.waiting != alone.waiting) return 1;
                  return below.workers < alone.workers ? 0 : 2;
              }),
              0);
}

TEST(DescriptorLimitTest, TheLeastLimitNamedFitsOneWorker) {
    // With a descriptor a shell left at 12, which the least limit counts too.
    const auto fitted = [](rlim_t limit) {
        CloseAllButStandardStreams();
        if (dup2(STDERR_FILENO, 12) != 12 || !Limit(limit, limit)) return DescriptorFit{0, 0, 0, 0};
        return FitWorkersToDescriptors(4, true, 2048, 2);
    };
    const int least = InChild([&] {
        const DescriptorFit none = fitted(8);
        return none.workers == 0 && none.mostOpen == 8 && none.leastLimit < 200
                   ? static_cast<int>(none.leastLimit)
                   : 255;
    });
    ASSERT_GT(least, 13);
    ASSERT_LT(least, 200);
    const auto limit = static_cast<rlim_t>(least);
    EXPECT_EQ(InChild([&] { return fitted(limit).workers == 1 ? 0 : 1; }), 0);
    EXPECT_EQ(InChild([&] { return fitted(limit - 1).workers == 0 ? 0 : 1; }), 0);
}
#endif

} // namespace
} // namespace talvxml::cli
