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
    // Runs at the end of every frame: the state is compared with what was last saved field by
    // field, and written out only when it differs (a frame's cost is a few comparisons).
    void saveIfChanged() {
        if (file_.empty() || !changedSinceSave()) return;
        std::string now = serialize();
        if (now != saved_ && !writeFileAtomically(file_, now)) return;  // tried again next frame
        saved_ = std::move(now);
        rememberSaved();
    }

protected:
    explicit StandIn(std::filesystem::path file) : file_(std::move(file)) {}
    // Call at the end of the derived constructor, once the state is read.
    void markSaved() {
        saved_ = serialize();
        rememberSaved();
    }
    void later(std::function<void()> completion) { due_.push_back(std::move(completion)); }
    virtual std::string serialize() const = 0;
    // Whether the state differs from the copy rememberSaved() took.
    virtual bool changedSinceSave() const = 0;
    virtual void rememberSaved() = 0;
    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    std::string saved_;
    std::vector<std::function<void()>> due_;
};

}  // namespace engine
