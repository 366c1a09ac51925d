#pragma once
// What the platform stand-ins and null backends recorded, one line a record, oldest first
// ("ad ADShowNative 102", "sound siren /Siren", "url https://..."), printed by the console's
// `log`; and the game's few diagnostic lines, which also go to standard error.
#include <functional>
#include <string>
#include <vector>

namespace engine {

class EventLog {
public:
    void record(std::string line) { records_.push_back(std::move(line)); }
    const std::vector<std::string>& records() const { return records_; }
    void clear() { records_.clear(); }

    // A diagnostic line: recorded as "debug TEXT" and echoed to the sink (standard error).
    void diagnostic(const std::string& text) {
        records_.push_back("debug " + text);
        if (sink_) sink_(text);
    }
    void setDiagnosticSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

private:
    std::vector<std::string> records_;
    std::function<void(const std::string&)> sink_;
};

}  // namespace engine
