// The event log of a long-running program stays bounded and keeps its newest records.
#include <gtest/gtest.h>

#include "engine/core/event_log.h"

TEST(EventLog, PastItsLimitTheOldestRecordsGoAndAreCounted) {
    engine::EventLog log;
    std::vector<std::string> echoed;
    log.setDiagnosticSink([&](const std::string& line) { echoed.push_back(line); });
    const std::size_t total = engine::EventLog::kMaxRecords + 10;
    for (std::size_t i = 0; i < total; ++i) {
        if (i % 2) log.diagnostic("line " + std::to_string(i));
        else log.record("line " + std::to_string(i));
    }
    EXPECT_LE(log.records().size(), engine::EventLog::kMaxRecords);
    EXPECT_EQ(log.records().size() + log.dropped(), total);
    EXPECT_EQ(log.records().back(), "debug line " + std::to_string(total - 1));
    EXPECT_EQ(log.records().front(), "line " + std::to_string(log.dropped()));
    EXPECT_EQ(echoed.size(), total / 2);  // every diagnostic still reaches standard error
}
