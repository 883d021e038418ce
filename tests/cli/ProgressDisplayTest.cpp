// The batch's progress texts: count, rate, time left, failures and skips, fitted to the width.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "batch/ProgressDisplay.h"

using talvxml::cli::BatchProgress;

TEST(ProgressDisplayTest, ShowsCountRateTimeLeftFailuresAndSkips) {
    struct Case {
        // Rows fill this by position: total, done, failed, seconds elapsed, then skipped, which
        // rows without skips leave out.
        BatchProgress progress;
        std::vector<std::string> bar;  // pieces of the bar
        std::vector<std::string> line; // pieces of the plain line
    };
    // In the first row 350 done in 2.9 s is 120.7 a second, shown as 121/s, and the 650 remaining
    // need about 5.4 s, shown as 0:05. With none done there is no rate to divide by, so the bar
    // shows --:-- and the line gives the elapsed time, 0.5 s as 0:01.
    const Case cases[] = {
        {{1000, 350, 0, 2.9},
         {"[", "350/1000", " 35%", "121/s", "0:05 left"},
         {"talvxml: 350 of 1000 components done", "121/s", "about 0:05 left"}},
        {{1000, 0, 0, 0.5},
         {"0/1000", "--:-- left"},
         {"0 of 1000 components done", "0:01 elapsed"}},
        {{10, 4, 2, 1.0}, {"4/10", "2 failed"}, {"4 of 10 components done (2 failed)"}},
        {{10, 4, 1, 1.0, 3}, {"1 failed  3 skipped"}, {"done (1 failed, 3 skipped)"}},
        {{10, 4, 0, 1.0, 3}, {"3 skipped"}, {"done (3 skipped)"}},
        {{200000, 100000, 0, 3600}, {"100000/200000", "1:00:00 left"}, {"about 1:00:00 left"}},
        {{8, 8, 0, 65}, {"[########", "8/8", "100%", "1:05 total"}, {"8 of 8"}},
    };
    for (const Case& c : cases) {
        const std::string bar = talvxml::cli::FormatProgressBar(c.progress, 80);
        const std::string line = talvxml::cli::FormatProgressLine(c.progress);
        EXPECT_LE(bar.size(), 80U) << bar;
        // Each piece is searched for on its own, so neither the order of the pieces nor the text
        // between them is checked.
        for (const std::string& piece : c.bar) EXPECT_NE(bar.find(piece), std::string::npos) << bar;
        for (const std::string& piece : c.line)
            EXPECT_NE(line.find(piece), std::string::npos) << line;
    }
    // At half the width only the length is checked, not which pieces remain.
    EXPECT_LE(talvxml::cli::FormatProgressBar({1000, 350, 0, 2.9}, 40).size(), 40U);
}
