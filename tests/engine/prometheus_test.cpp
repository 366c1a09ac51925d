// Prometheus' text format as our metrics write it: families, escaped labels, cumulative buckets.
#include <gtest/gtest.h>

#include <thread>

#include "engine/ops/prometheus.h"

namespace {

using engine::ops::Histogram;
using engine::ops::MetricsText;

TEST(Prometheus, SamplesCarryEscapedLabelsAndWholeNumbersStayWhole) {
    MetricsText m;
    m.family("x_total", "counter", "Things.");
    // The first value holds a quote, a backslash and a newline, the three characters the text
    // format escapes in label values; a raw newline would split the sample in two.
    m.sample("x_total", {{"name", "a\"b\\c\nd"}, {"k", "v"}}, 3);
    m.sample("x_total", 0.25);
    EXPECT_EQ(m.text(),
              "# HELP x_total Things.\n# TYPE x_total counter\n"
              "x_total{name=\"a\\\"b\\\\c\\nd\",k=\"v\"} 3\n"
              "x_total 0.25\n");
}

TEST(Prometheus, HistogramBucketsAreCumulativeWithAnInfiniteLast) {
    Histogram h({0.01, 0.1, 1});
    // Bounds are inclusive: 0.005 and 0.01 give 2, 0.05 makes 3, 0.5 makes 4, and 2.0 and 3.0
    // count only under +Inf, making 6.
    for (double v : {0.005, 0.01, 0.05, 0.5, 2.0, 3.0}) h.observe(v);
    MetricsText m;
    m.histogram("t_seconds", {{"route", "/a"}}, h.snapshot());
    EXPECT_EQ(m.text(),
              "t_seconds_bucket{route=\"/a\",le=\"0.01\"} 2\n"
              "t_seconds_bucket{route=\"/a\",le=\"0.1\"} 3\n"
              "t_seconds_bucket{route=\"/a\",le=\"1\"} 4\n"
              "t_seconds_bucket{route=\"/a\",le=\"+Inf\"} 6\n"
              "t_seconds_sum{route=\"/a\"} 5.565\n"
              "t_seconds_count{route=\"/a\"} 6\n");
}

TEST(Prometheus, HistogramFilledFromSeveralThreadsCountsEveryObservation) {
    Histogram h({0.5});
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // Odd turns land above the 0.5 bound and even ones below, so four threads give 20000
            // of each.
            for (int i = 0; i < 10000; ++i) h.observe(i % 2 ? 1.0 : 0.25);
        });
    // Joined before the snapshot, so that no observation is still under way.
    for (auto& t : threads) t.join();
    const auto s = h.snapshot();
    EXPECT_EQ(s.cumulative, (std::vector<std::uint64_t>{20000, 40000}));
    // 1.0 and 0.25 are exact in binary, so the order of the additions cannot change the sum.
    EXPECT_DOUBLE_EQ(s.sum, 20000 * 1.0 + 20000 * 0.25);
}

}  // namespace
