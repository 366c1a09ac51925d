#pragma once
// What a scene or template load knows while it reads one file: which object and field it is
// on (for error messages that name them), the references still to resolve once every object
// exists, and the errors so far. A load with any error is thrown away whole.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;
class World;

class LoadContext {
public:
    LoadContext(World& world, std::string file) : world_(world), file_(std::move(file)) {}

    World& world() const { return world_; }
    const std::string& file() const { return file_; }

    // Records an error against the object and field being read.
    void fail(const std::string& message);
    bool failed() const { return !errors_.empty(); }
    const std::vector<std::string>& errors() const { return errors_; }
    std::string errorText() const;

    // Where errors point.
    Object* object = nullptr;
    std::string objectPath;
    std::string fieldName;

    // A reference is resolved after every object of the file exists.
    struct Fixup {
        Object* from;
        std::string objectPath;
        std::string fieldName;
        std::function<bool(LoadContext&, Object* target)> apply;
        std::string targetPath;
    };
    void deferReference(std::string targetPath, std::function<bool(LoadContext&, Object* target)> apply);
    std::vector<Fixup>& fixups() { return fixups_; }

    // Finds an object of this load by a path: "/A/B" from the file's roots, "." the object
    // being read, "./B" its child, "../B" its sibling.
    std::function<Object*(Object* from, std::string_view path)> findObject;

private:
    World& world_;
    std::string file_;
    std::vector<std::string> errors_;
    std::vector<Fixup> fixups_;
};

}  // namespace engine
