/*
 * Turns one loaded template into a master copy and stamps further instances from it. build() runs
 * the loader once, indexes the resulting objects and components by address, and records parents as
 * positions. instance() then makes two passes over the master: the first creates the bare objects
 * and components, the second copies fields and redirects references through an InstanceMap.
 * Positions tie it together, so object i and its component k in a copy must correspond to object i
 * and component k in the master.
 */
#include "engine/core/prototype.h"

#include "engine/core/scene_loader.h"
#include "engine/core/world.h"

namespace engine {

namespace {

// A stored field without a copy function would keep its default value in an instance, so one such
// field rules out the type. Fields without an address are not counted.
bool canCopy(const ComponentType& type) {
    for (auto& f : type.fields())
        if (f.address && !f.copy) return false;
    return true;
}

}  // namespace

std::unique_ptr<Prototype> Prototype::build(World& world, const Template& templ, std::string& error) {
    std::unique_ptr<Prototype> p(new Prototype);
    if (!SceneLoader(world).loadTemplate(templ, p->objects_, error)) return nullptr;
    for (size_t i = 0; i < p->objects_.size(); ++i) {
        const Object& o = *p->objects_[i];
        p->objectIndex_[&o] = static_cast<int>(i);
        for (size_t k = 0; k < o.components_.size(); ++k) {
            p->componentIndex_[o.components_[k].get()] = {static_cast<int>(i), static_cast<int>(k)};
            if (!canCopy(o.components_[k]->type())) p->copyable_ = false;
        }
    }
    p->parents_.reserve(p->objects_.size());
    for (auto& o : p->objects_) p->parents_.push_back(o->parent_ ? p->objectIndex_.at(o->parent_) : -1);
    return p;
}

namespace {

// Translates an address in the master to its counterpart in one copy, by way of its position: a
// component indexed as {2, 1} becomes the second component of the third copied object. It holds
// references, so the index tables and the copies must outlive it.
class InstanceMap final : public CopyMap {
public:
    InstanceMap(const std::unordered_map<const Object*, int>& objects,
                const std::unordered_map<const Component*, std::pair<int, int>>& components,
                const std::vector<std::unique_ptr<Object>>& copies)
        : objects_(objects), components_(components), copies_(copies) {}
    // Only the template's own objects can be named by its references; anything else reads null.
    Object* object(const Object* original) const override {
        auto at = objects_.find(original);
        return at == objects_.end() ? nullptr : copies_[static_cast<size_t>(at->second)].get();
    }
    Component* component(const Component* original) const override {
        auto at = components_.find(original);
        if (at == components_.end()) return nullptr;
        return copies_[static_cast<size_t>(at->second.first)]->components()[static_cast<size_t>(at->second.second)].get();
    }

private:
    const std::unordered_map<const Object*, int>& objects_;
    const std::unordered_map<const Component*, std::pair<int, int>>& components_;
    const std::vector<std::unique_ptr<Object>>& copies_;
};

}  // namespace

std::vector<std::unique_ptr<Object>> Prototype::instance(World& world) const {
    std::vector<std::unique_ptr<Object>> copies;
    copies.reserve(objects_.size());
    // Every object and component first, so that references can point anywhere in the copy.
    for (size_t i = 0; i < objects_.size(); ++i) {
        const Object& from = *objects_[i];
        auto o = std::make_unique<Object>(world, from.name);
        o->tag = from.tag;
        o->layer = from.layer;
        o->active_ = from.active_;
        o->transform.localPosition = from.transform.localPosition;
        o->transform.localRotation = from.transform.localRotation;
        o->transform.localScale = from.transform.localScale;
        // The components below go straight into components_ without addComponent(), so the
        // callback mask has to be carried over by hand.
        o->frameCallbacks_ = from.frameCallbacks_;
        if (parents_[i] >= 0) {
            // Depth-first order puts a parent before its children, so its copy is already in the
            // vector.
            Object* parent = copies[static_cast<size_t>(parents_[i])].get();
            o->parent_ = parent;
            parent->children_.push_back(o.get());
        }
        o->components_.reserve(from.components_.size());
        for (auto& c : from.components_) {
            o->components_.push_back(c->type().create());
            Component* made = o->components_.back().get();
            // Must be set before the second pass: building a Ref to this component reads its
            // object's life() through this pointer.
            made->object_ = o.get();
            made->enabled_ = c->enabled_;
        }
        copies.push_back(std::move(o));
    }
    const InstanceMap map(objectIndex_, componentIndex_, copies);
    for (size_t i = 0; i < objects_.size(); ++i) {
        const Object& from = *objects_[i];
        for (size_t k = 0; k < from.components_.size(); ++k) {
            Component* original = from.components_[k].get();
            const ComponentType& type = original->type();
            // Field functions work on the concrete type's address, which can differ from the
            // Component pointer, hence self() on both sides.
            void* to = type.self(copies[i]->components_[k].get());
            const void* source = type.self(original);
            for (auto& f : type.fields())
                if (f.copy) f.copy(to, source, map);
        }
    }
    return copies;
}

}  // namespace engine
