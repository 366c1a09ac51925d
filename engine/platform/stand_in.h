#pragma once
// What every platform stand-in shares: completions that arrive at the start of the next frame,
// as a real platform's would arrive later, and a state file under the data folder that is
// written (atomically) only when the state changed.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace engine {

// Writes a file so that a crash leaves either the old or the new contents.
bool writeFileAtomically(const std::filesystem::path& file, const std::string& contents);

class StandIn {
public:
    virtual ~StandIn() = default;
    void deliver() {
        auto due = std::move(due_);
        due_.clear();
        for (auto& f : due) f();
    }
    void saveIfChanged() {
        if (file_.empty()) return;
        std::string now = serialize();
        if (now == saved_) return;
        if (writeFileAtomically(file_, now)) saved_ = std::move(now);
    }

protected:
    explicit StandIn(std::filesystem::path file) : file_(std::move(file)) {}
    // Call at the end of the derived constructor, once the state is read.
    void markSaved() { saved_ = serialize(); }
    void later(std::function<void()> completion) { due_.push_back(std::move(completion)); }
    virtual std::string serialize() const = 0;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::string saved_;
    std::vector<std::function<void()>> due_;
};

}  // namespace engine
