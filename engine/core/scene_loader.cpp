/*
 * Turns the JSON of a scene or template file into a staged list of linked objects that the world
 * can take in later. The builder walks the tree depth-first, creating objects and components and
 * writing their fields, while a shared load context remembers which object and field is being read
 * so that errors can name the place. Problems are collected rather than thrown, and building goes
 * on past them. A closing pass then applies setting overrides, resolves the references put aside
 * during the walk and runs the component checks, in that order. One recorded error empties the
 * staged list.
 */
#include "engine/core/scene_loader.h"

#include <nlohmann/json.hpp>

#include "engine/core/load_context.h"
#include "engine/core/world.h"

namespace engine {

using nlohmann::json;

// ---- LoadContext -------------------------------------------------------------------------------

void LoadContext::fail(const std::string& message) {
    // The prefix comes from whatever the builder last put in the context, such as "a.json: object
    // '/Root/Child': field 'layer': expected a layer from 0 to 31". Code that moves on to another
    // object or field must therefore update or clear objectPath and fieldName first.
    std::string where = file_;
    if (!objectPath.empty()) where += ": object '" + objectPath + "'";
    if (!fieldName.empty()) where += ": field '" + fieldName + "'";
    errors_.push_back(where + ": " + message);
}

// Joins the first 8 errors, one per line, and sums up the rest: 11 errors give 8 lines and "(3
// more errors)".
std::string LoadContext::errorText() const {
    std::string out;
    for (size_t i = 0; i < errors_.size() && i < 8; ++i) {
        if (i) out += "\n";
        out += errors_[i];
    }
    if (errors_.size() > 8) out += "\n(" + std::to_string(errors_.size() - 8) + " more errors)";
    return out;
}

// Stores the current object, path and field with the request, because the context will have moved
// on by the time finish() applies it. The target may stand later in the file and not exist yet.
void LoadContext::deferReference(std::string targetPath, std::function<bool(LoadContext&, Object*)> apply) {
    fixups_.push_back({object, objectPath, fieldName, std::move(apply), std::move(targetPath)});
}

// ---- building objects --------------------------------------------------------------------------

namespace detail {

class SceneBuilder {
public:
    SceneBuilder(World& world, LoadContext& ctx, std::vector<std::unique_ptr<Object>>& staged)
        : world_(world), ctx_(ctx), staged_(staged) {}

    // Builds one node and, through apply(), its whole subtree. It returns null when no object
    // could be made, with the reason already recorded in the context. Depth grows both by nesting
    // and by template inclusion, so a template that includes itself ends with an error at depth 65
    // instead of endless recursion.
    Object* build(const json& node, Object* parent, const std::string& parentPath, int depth) {
        if (depth > 64) {
            ctx_.fail("objects are nested too deeply (or a template includes itself)");
            return nullptr;
        }
        if (!node.is_object()) {
            ctx_.objectPath = parentPath;
            ctx_.fieldName.clear();
            ctx_.fail("an object must be a JSON object, got " + node.dump());
            return nullptr;
        }
        std::string name = node.contains("name") && node["name"].is_string() ? node["name"].get<std::string>() : "";
        Object* o = nullptr;
        if (node.contains("template")) {
            ctx_.objectPath = parentPath + "/" + (name.empty() ? std::string("?") : name);
            // The template's object is built complete under its own name and then renamed.
            // Deferred references survive the renaming because they keep the object's pointer, and
            // their absolute paths are looked up in finish(), when the new name is in place.
            o = buildFromTemplate(node["template"], parent, parentPath, depth);
            if (!o) return nullptr;
            if (!name.empty()) o->name = name;
        } else {
            if (name.empty()) {
                ctx_.objectPath = parentPath + "/?";
                ctx_.fieldName.clear();
                ctx_.fail("an object needs a name");
                // The load is already bound to fail here; the placeholder name lets the rest of
                // the node be read, so that its errors are reported in the same run.
                name = "?";
            }
            auto owned = std::make_unique<Object>(world_, name);
            o = owned.get();
            // The parent is staged before apply() reaches its children, which gives the
            // depth-first order and puts a template's root at the front of the list.
            // World::joinWorld and World::instantiate depend on that.
            staged_.push_back(std::move(owned));
            if (parent) {
                o->parent_ = parent;
                parent->children_.push_back(o);
            }
        }
        // For a template instance this is the second apply() on the same object: the template's
        // node went first, so values given here replace the template's, and children given here
        // are added to its own.
        apply(*o, node, parentPath, depth);
        return o;
    }

    // Finds an object of this file by a path relative to `from`.
    Object* find(Object* from, std::string_view path) const {
        Object* at = nullptr;
        if (path.empty()) return nullptr;
        // An absolute path starts at a staged root: "/Root/Child" looks for a parentless object
        // named "Root" and leaves "Child" for the walk below. Among roots of the same name the
        // first staged one is taken.
        if (path.front() == '/') {
            path.remove_prefix(1);
            const size_t slash = path.find('/');
            const std::string_view root = path.substr(0, slash);
            for (auto& o : staged_)
                if (!o->parent() && o->name == root) {
                    at = o.get();
                    break;
                }
            if (!at) return nullptr;
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        } else {
            at = from;
        }
        // Takes one segment at a time. From /A/B, "../C" goes up to A and then to its child C.
        // Going up from a root makes `at` null, which ends the loop and reports nothing found.
        while (at && !path.empty()) {
            const size_t slash = path.find('/');
            const std::string_view part = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            if (part == ".") continue;
            if (part == "..") {
                at = at->parent();
                continue;
            }
            at = at->findChild(part);
        }
        return at;
    }

private:
    Object* buildFromTemplate(const json& ref, Object* parent, const std::string& parentPath, int depth) {
        ctx_.fieldName = "template";
        if (!ref.is_string()) {
            ctx_.fail("a template is named by a string");
            return nullptr;
        }
        const Template* t = world_.assets().templ(ref.get<std::string>());
        if (!t) {
            ctx_.fail("no template named '" + ref.get<std::string>() + "'");
            return nullptr;
        }
        std::string error;
        auto file = world_.assets().readJson(t->file, error);
        if (!file) {
            ctx_.fail(error);
            return nullptr;
        }
        if (!file->is_object() || !file->contains("object")) {
            ctx_.fail("template '" + t->name + "' has no \"object\"");
            return nullptr;
        }
        // The instance's own parent is passed on, so the template's root is attached directly
        // where the instance stands, with no extra object between them.
        return build((*file)["object"], parent, parentPath, depth + 1);
    }

    void apply(Object& o, const json& node, const std::string& parentPath, int depth) {
        const std::string path = parentPath + "/" + o.name;
        ctx_.object = &o;
        ctx_.objectPath = path;
        for (auto& [key, value] : node.items()) {
            ctx_.fieldName = key;
            // build() has used the name and template already; components and children are handled
            // after this loop, once the object's plain settings are in.
            if (key == "name" || key == "template" || key == "components" || key == "children") continue;
            if (key == "tag") {
                if (value.is_string()) o.tag = value.get<std::string>();
                else ctx_.fail("expected a string");
            } else if (key == "layer") {
                if (value.is_number_integer() && value.get<int>() >= 0 && value.get<int>() < 32) o.layer = value.get<int>();
                else ctx_.fail("expected a layer from 0 to 31");
            } else if (key == "active") {
                // Written directly because the object is not in the world yet: no behaviour is to
                // be told, and joinWorld works out visibility from this flag later.
                if (value.is_boolean()) o.active_ = value.get<bool>();
                else ctx_.fail("expected true or false");
            } else if (key == "position") {
                typeOf<Vec3>().fromJson(&o.transform.localPosition, value, ctx_);
            } else if (key == "rotation") {
                Vec3 e{};
                // The angles go through a temporary, so a value that fails to parse leaves the
                // rotation as it was.
                if (typeOf<Vec3>().fromJson(&e, value, ctx_)) o.transform.localRotation = eulerToQuat(e);
            } else if (key == "scale") {
                typeOf<Vec3>().fromJson(&o.transform.localScale, value, ctx_);
            } else {
                ctx_.fail("unknown key of an object");
            }
        }
        ctx_.fieldName.clear();
        if (node.contains("components")) {
            const json& list = node["components"];
            if (!list.is_array()) {
                ctx_.fieldName = "components";
                ctx_.fail("expected a list of components");
            } else {
                // An object without a template gets a new component for each entry, so listing a
                // type twice makes two of them.
                for (const json& c : list) component(o, c, path, !node.contains("template"));
            }
        }
        if (node.contains("children")) {
            const json& list = node["children"];
            if (!list.is_array()) {
                ctx_.object = &o;
                ctx_.objectPath = path;
                ctx_.fieldName = "children";
                ctx_.fail("expected a list of objects");
            } else {
                // The result is not needed: a child that fails has recorded its error, and its
                // siblings are still read to report theirs.
                for (const json& c : list) build(c, &o, path, depth + 1);
            }
        }
    }

    void component(Object& o, const json& node, const std::string& path, bool fresh) {
        ctx_.object = &o;
        ctx_.objectPath = path;
        ctx_.fieldName.clear();
        if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) {
            ctx_.fail("a component needs a \"type\"");
            return;
        }
        const std::string typeName = node["type"].get<std::string>();
        const ComponentType* type = world_.registry().find(typeName);
        if (!type) {
            ctx_.fail("unknown component type '" + typeName + "'");
            return;
        }
        // On a template instance, a listed type the template already has changes that one.
        Component* c = fresh ? nullptr : o.getComponent(*type);
        if (!c) {
            o.components_.push_back(type->create());
            c = o.components_.back().get();
            c->object_ = &o;
            // World lists objects for its frame callbacks by this mask. Without the type's bits
            // here, the component's update or GUI callback would not be reached through this
            // object.
            o.frameCallbacks_ |= type->frameCallbacks();
        }
        for (auto& [key, value] : node.items()) {
            if (key == "type") continue;
            ctx_.fieldName = key;
            if (key == "enabled") {
                if (value.is_boolean()) c->enabled_ = value.get<bool>();
                else ctx_.fail("expected true or false");
                continue;
            }
            const FieldInfo* f = type->findField(key);
            // A field can be set from a file only if it has storage to write to and is marked as a
            // scene setting; other names are reported like misspelt ones.
            if (!f || !f->address || !f->sceneSetting) {
                ctx_.fail("unknown field of " + typeName);
                continue;
            }
            f->type->fromJson(f->address(type->self(c)), value, ctx_);
        }
        ctx_.fieldName.clear();
    }

    World& world_;
    LoadContext& ctx_;
    std::vector<std::unique_ptr<Object>>& staged_;
};

}  // namespace detail

namespace {
using Builder = detail::SceneBuilder;

// Runs once the whole tree exists. Overrides come before the component checks, so those judge the
// values that will really be used, and the checks are skipped after an earlier error, since they
// would look at half-filled components.
bool finish(World& world, LoadContext& ctx, Builder& builder, std::vector<std::unique_ptr<Object>>& staged,
            std::string& error) {
    // Command-line overrides of scene settings.
    for (auto& [key, text] : world.config().sceneOverrides) {
        // "Siren.delay" splits into type "Siren" and field "delay". A key without a dot leaves the
        // field name empty.
        const size_t dot = key.find('.');
        const std::string typeName = key.substr(0, dot), fieldName = dot == std::string::npos ? "" : key.substr(dot + 1);
        const ComponentType* type = world.registry().find(typeName);
        if (!type) continue;  // no component can be of a type that is not registered
        for (auto& o : staged)
            for (auto& c : o->components()) {
                if (&c->type() != type) continue;
                ctx.objectPath = o->path();
                ctx.fieldName = fieldName;
                const FieldInfo* f = c->type().findField(fieldName);
                std::string e;
                if (!f || !f->address) ctx.fail("unknown field of " + typeName + " in a setting override");
                else if (!f->type->fromText(f->address(c->type().self(c.get())), text, e)) ctx.fail(e);
            }
    }
    for (auto& fix : ctx.fixups()) {
        ctx.object = fix.from;
        ctx.objectPath = fix.objectPath;
        ctx.fieldName = fix.fieldName;
        // A relative path starts from the object that holds the reference, not from the one built
        // last.
        Object* target = builder.find(fix.from, fix.targetPath);
        if (!target) {
            ctx.fail("no object at '" + fix.targetPath + "'");
            continue;
        }
        fix.apply(ctx, target);
    }
    // Each component's own check of what it needs (a clip, a picture, a panel).
    if (!ctx.failed())
        for (auto& o : staged)
            for (auto& c : o->components())
                if (auto check = c->type().validator()) {
                    std::string e;
                    if (check(*c, e)) continue;
                    ctx.objectPath = o->path();
                    ctx.fieldName.clear();
                    ctx.fail(c->type().name() + ": " + e);
                }
    if (ctx.failed()) {
        error = ctx.errorText();
        // Destroys everything built so far, so the caller never receives part of a file.
        staged.clear();
        return false;
    }
    return true;
}

}  // namespace

bool SceneLoader::loadScene(const std::filesystem::path& relativeFile, std::vector<std::unique_ptr<Object>>& staged,
                            std::string& error) {
    staged.clear();
    auto file = world_.assets().readJson(relativeFile, error);
    if (!file) return false;
    LoadContext ctx(world_, relativeFile.string());
    Builder builder(world_, ctx, staged);
    // The lambda refers to the local builder, so it may be called only while this load is running.
    ctx.findObject = [&builder](Object* from, std::string_view p) { return builder.find(from, p); };
    if (!file->is_object() || !file->contains("objects") || !(*file)["objects"].is_array()) {
        error = relativeFile.string() + ": a scene file holds { \"objects\": [...] }";
        return false;
    }
    for (auto& [key, v] : file->items())
        if (key != "objects" && key != "comment") ctx.fail("unknown key '" + key + "' of a scene file");
    // Roots have no parent and an empty parent path, which makes their own paths "/Name". Return
    // values are ignored because finish() looks at the recorded errors.
    for (const json& node : (*file)["objects"]) builder.build(node, nullptr, "", 0);
    return finish(world_, ctx, builder, staged, error);
}

bool SceneLoader::loadTemplate(const Template& templ, std::vector<std::unique_ptr<Object>>& staged, std::string& error) {
    staged.clear();
    auto file = world_.assets().readJson(templ.file, error);
    if (!file) return false;
    LoadContext ctx(world_, templ.file.string());
    Builder builder(world_, ctx, staged);
    ctx.findObject = [&builder](Object* from, std::string_view p) { return builder.find(from, p); };
    if (!file->is_object() || !file->contains("object")) {
        error = templ.file.string() + ": a template file holds { \"object\": {...} }";
        return false;
    }
    builder.build((*file)["object"], nullptr, "", 0);
    return finish(world_, ctx, builder, staged, error);
}

}  // namespace engine
