#pragma once
// What the platform stand-ins and null backends recorded, one line a record, oldest first
// ("ad ADShowNative 102", "sound siren /Siren", "url https://..."), printed by the console's
// `log`; and the game's few diagnostic lines, which also go to standard error.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace engine {

//
// A server runs for a day, so the log keeps only the newest kMaxRecords records: past that the
// oldest quarter goes at once (and is counted in dropped()).
class EventLog {
public:
    static constexpr std::size_t kMaxRecords = 100000;

    void record(std::string line) { keep(std::move(line)); }
    const std::vector<std::string>& records() const { return records_; }
    void clear() { records_.clear(); }
    std::size_t dropped() const { return dropped_; }

    // A diagnostic line: recorded as "debug TEXT" and echoed to the sink (standard error).
    void diagnostic(const std::string& text) {
        keep("debug " + text);
        if (sink_) sink_(text);
    }
    void setDiagnosticSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

private:
    void keep(std::string line) {
        if (records_.size() >= kMaxRecords) {
            const std::size_t oldest = kMaxRecords / 4;
            records_.erase(records_.begin(), records_.begin() + static_cast<std::ptrdiff_t>(oldest));
            dropped_ += oldest;
        }
        records_.push_back(std::move(line));
    }
    std::vector<std::string> records_;
    std::size_t dropped_ = 0;
    std::function<void(const std::string&)> sink_;
};

}  // namespace engine
