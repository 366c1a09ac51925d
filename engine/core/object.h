#pragma once
// Scene objects, their transforms and their components.
#include <concepts>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/reflection.h"
#include "engine/core/routine.h"

namespace engine {

class Object;
class World;
class ComponentType;
class Prototype;
namespace detail {
class SceneBuilder;
}

class Transform {
public:
    explicit Transform(Object& owner) : owner_(owner) {}
    Object& object() const { return owner_; }

    Vec3 localPosition{0, 0, 0};
    Quat localRotation = kIdentity;
    Vec3 localScale{1, 1, 1};

    Vec3 position() const;
    void setPosition(Vec3 p);
    Quat rotation() const;
    void setRotation(Quat q);
    Vec3 eulerAngles() const { return quatToEuler(rotation()); }
    void setEulerAngles(Vec3 e) { setRotation(eulerToQuat(e)); }
    Vec3 localEulerAngles() const { return quatToEuler(localRotation); }
    void setLocalEulerAngles(Vec3 e) { localRotation = eulerToQuat(e); }
    Vec3 lossyScale() const;
    // position(), rotation() and lossyScale() in one walk up the parents, to the same bits.
    void worldPose(Vec3& position, Quat& rotation, Vec3& scale) const;

    Vec3 forward() const { return rotation() * kForward; }
    Vec3 right() const { return rotation() * kRight; }
    Vec3 up() const { return rotation() * kUp; }
    Vec3 transformPoint(Vec3 local) const;
    Vec3 inverseTransformPoint(Vec3 world) const;
    void lookAt(Vec3 target, Vec3 worldUp = kUp);
    void translate(Vec3 delta) { setPosition(position() + delta); }
    void rotate(Vec3 eulerDegrees) { localRotation = localRotation * eulerToQuat(eulerDegrees); }

    Transform* parent() const;

private:
    Object& owner_;
};

// A piece of an object: engine parts (a sound source, a widget) and the game's behaviours.
class Component {
public:
    virtual ~Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

    Object& object() const { return *object_; }
    Transform& transform() const;
    World& world() const;
    const ComponentType& type() const { return *type_; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled and on an object shown in the hierarchy.
    bool isActiveAndEnabled() const;

protected:
    Component() = default;

private:
    friend class Object;
    friend class World;
    friend class ComponentType;
    friend class detail::SceneBuilder;
    friend class Prototype;
    Object* object_ = nullptr;
    const ComponentType* type_ = nullptr;
    bool enabled_ = true;
};

// What a behaviour hears of a collision between physics bodies.
struct Collision {
    Object* other = nullptr;     // the other body's object
    Vec3 point{0, 0, 0};         // a contact point, world space
    Vec3 normal{0, 1, 0};        // from the other body toward this one
    float impulse = 0;
};

// The game's logic lives in behaviours. Engine parts that need the lifecycle (colliders,
// animations, cameras) are behaviours too. The engine calls them in scene order, in the frame
// order of World::frame.
class Behaviour : public Component {
public:
    virtual void awake() {}           // the object exists (and is active) for the first time
    virtual void onEnable() {}        // became enabled and shown
    virtual void start() {}           // once, before the first frame callback
    virtual void fixedUpdate() {}     // every 0.02 s fixed step
    virtual void update() {}          // every frame
    virtual void onGUI() {}           // every GUI pass
    virtual void onSceneLoaded(int /*buildIndex*/) {}  // any scene has finished loading
    virtual void onDisable() {}
    virtual void onDestroy() {}
    // Physics events, delivered after each physics step.
    virtual void onCollisionEnter(const Collision& /*collision*/) {}
    virtual void onCollisionExit(const Collision& /*collision*/) {}
    virtual void onTriggerEnter(Object& /*other*/) {}
    virtual void onTriggerExit(Object& /*other*/) {}

    // Starts a waiting routine owned by this behaviour's object.
    void spawn(Routine routine);
    bool started() const { return started_; }

private:
    friend class World;
    friend class Object;
    bool awoken_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool live_ = false;  // last notified enabled-and-shown state
};

// The reflected description of a component type, with the factory the loader uses.
class ComponentType : public StructType {
public:
    using Factory = std::unique_ptr<Component> (*)();
    using Cast = void* (*)(Component*);
    using Back = Component* (*)(void*);
    // The per-step and per-frame callbacks a behaviour type has its own body for: the frame
    // calls no other (an empty callback is all a behaviour without its own would run).
    enum FrameCallback : unsigned { kFixedUpdate = 1, kUpdate = 2, kOnGUI = 4, kAllFrameCallbacks = 7 };

    ComponentType(std::string name, Factory factory, Cast cast, Back back, bool behaviour,
                  unsigned frameCallbacks = kAllFrameCallbacks)
        : StructType(std::move(name)), factory_(factory), cast_(cast), back_(back), behaviour_(behaviour),
          frameCallbacks_(behaviour ? frameCallbacks : 0) {}

    std::unique_ptr<Component> create() const;
    void* self(Component* c) const { return cast_(c); }
    // A type that declares `bool validate(std::string& error) const` is checked once its scene
    // or template has loaded, references resolved: a false fails the load, naming the object.
    using Validate = bool (*)(const Component&, std::string&);
    Validate validator() const { return validate_; }
    Component* component(const void* self) const { return back_(const_cast<void*>(self)); }
    bool isBehaviour() const { return behaviour_; }
    bool hasFrameCallback(FrameCallback which) const { return (frameCallbacks_ & which) != 0; }
    unsigned frameCallbacks() const { return frameCallbacks_; }

    std::string toText(const void* value) const override;
    bool member(const Place& self, std::string_view name, Place& out, std::string& error) const override;
    Object* objectOf(const void* value) const override;
    Place placeOf(Component& c) const;

private:
    Factory factory_;
    Cast cast_;
    Back back_;
    bool behaviour_;
    unsigned frameCallbacks_;

protected:
    Validate validate_ = nullptr;
};

template <class T>
const ComponentType& componentType();

// Component types are registered by their static kType name and describe().
template <class T>
    requires std::is_base_of_v<Component, T>
struct TypeOf<T> {
    static const TypeInfo& get() { return componentType<T>(); }
};

namespace detail {
// Which frame callbacks T declares itself or inherits from a class between it and Behaviour.
// One it cannot see (declared private) counts as its own.
template <class T>
constexpr unsigned frameCallbacksOf() {
    if constexpr (!std::is_base_of_v<Behaviour, T>) {
        return 0;
    } else {
        unsigned out = 0;
        if constexpr (requires { &T::fixedUpdate; }) {
            if (!std::is_same_v<decltype(&T::fixedUpdate), void (Behaviour::*)()>) out |= ComponentType::kFixedUpdate;
        } else {
            out |= ComponentType::kFixedUpdate;
        }
        if constexpr (requires { &T::update; }) {
            if (!std::is_same_v<decltype(&T::update), void (Behaviour::*)()>) out |= ComponentType::kUpdate;
        } else {
            out |= ComponentType::kUpdate;
        }
        if constexpr (requires { &T::onGUI; }) {
            if (!std::is_same_v<decltype(&T::onGUI), void (Behaviour::*)()>) out |= ComponentType::kOnGUI;
        } else {
            out |= ComponentType::kOnGUI;
        }
        return out;
    }
}
}  // namespace detail

template <class T>
class ComponentTypeOf final : public ComponentType {
public:
    ComponentTypeOf()
        : ComponentType(
              T::kType, []() -> std::unique_ptr<Component> { return std::make_unique<T>(); },
              [](Component* c) -> void* { return static_cast<T*>(c); },
              [](void* p) -> Component* { return static_cast<T*>(p); }, std::is_base_of_v<Behaviour, T>,
              detail::frameCallbacksOf<T>()) {
        Describe<T> d(*this);
        T::describe(d);
        if constexpr (requires(const T& t, std::string& e) { { t.validate(e) } -> std::same_as<bool>; })
            validate_ = [](const Component& c, std::string& e) { return static_cast<const T&>(c).validate(e); };
    }
};

template <class T>
const ComponentType& componentType() {
    static const ComponentTypeOf<T> type;
    return type;
}

// A reference to a component that reads as null once its object is gone.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* c);  // NOLINT: references are assigned from pointers all the time
    T* get() const;
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }

private:
    T* ptr_ = nullptr;
    std::weak_ptr<void> life_;
};

// A reference to an object, with the same null-once-gone rule.
class ObjRef {
public:
    ObjRef() = default;
    ObjRef(Object* o);  // NOLINT
    Object* get() const;
    Object* operator->() const { return get(); }
    Object& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    Object* ptr_ = nullptr;
    std::weak_ptr<void> life_;
};

class Object {
public:
    Object(World& world, std::string name);
    ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    Transform transform{*this};

    World& world() const { return world_; }
    std::uint64_t id() const { return id_; }
    std::string path() const;  // "/Root/Child"

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const { return shown_; }
    void setActive(bool on);

    Object* parent() const { return parent_; }
    const std::vector<Object*>& children() const { return children_; }
    // Reparents; keeps the world pose unless asked not to.
    void setParent(Object* parent, bool keepWorldPose = true);
    Object* findChild(std::string_view pathBelow) const;  // "A/B"

    template <class T>
    T* getComponent() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    T* getComponentInChildren() const;
    Component* getComponent(const ComponentType& type) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
    template <class T>
    T* addComponent() {
        return static_cast<T*>(addComponent(componentType<T>()));
    }
    Component* addComponent(const ComponentType& type);

    // Keeps the object (a root object) through every scene load.
    void dontDestroyOnLoad();
    bool survivesSceneLoads() const { return survives_; }
    bool isDestroyed() const { return destroyQueued_; }

    const std::shared_ptr<void>& life() const { return life_; }

private:
    friend class World;
    friend class Component;
    friend class Transform;
    friend class detail::SceneBuilder;
    friend class Prototype;
    void updateShown(bool parentShown);
    void notifyEnableState();

    World& world_;
    std::uint64_t id_ = 0;
    bool active_ = true;
    bool shown_ = false;      // active here and in every parent; false until the object joins the world
    bool inWorld_ = false;    // created by a load or instantiate that has completed
    bool survives_ = false;
    bool destroyQueued_ = false;
    unsigned frameCallbacks_ = 0;  // those its components' types have, so a frame passes over the others
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    std::shared_ptr<void> life_;
};

// ---- Ref implementation ---------------------------------------------------------------------------

template <class T>
Ref<T>::Ref(T* c) : ptr_(c) {
    if (c) life_ = static_cast<const Component*>(c)->object().life();
}
template <class T>
T* Ref<T>::get() const {
    return life_.expired() ? nullptr : ptr_;
}

class RefTypeBase : public TypeInfo {
public:
    using TypeInfo::TypeInfo;
    bool member(const Place& self, std::string_view name, Place& out, std::string& error) const override;
    std::string toText(const void* value) const override;
    Object* objectOf(const void* value) const override;
    bool fromText(void* value, std::string_view text, std::string& error) const override;
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;
    virtual Component* target(const void* value) const = 0;
    virtual Object* targetObject(const void* value) const = 0;
    virtual bool assign(void* value, Object* object, std::string& error) const = 0;
};

template <class T>
class RefType final : public RefTypeBase {
public:
    RefType() : RefTypeBase(std::string("Ref<") + T::kType + ">") {}
    Component* target(const void* v) const override { return static_cast<const Ref<T>*>(v)->get(); }
    Object* targetObject(const void* v) const override {
        auto* c = target(v);
        return c ? &c->object() : nullptr;
    }
    bool assign(void* v, Object* o, std::string& error) const override {
        auto& r = *static_cast<Ref<T>*>(v);
        if (!o) return r = Ref<T>(), true;
        T* c = o->getComponent<T>();
        if (!c) {
            error = "object '" + o->path() + "' has no " + T::kType;
            return false;
        }
        r = Ref<T>(c);
        return true;
    }
};

class ObjRefType final : public RefTypeBase {
public:
    ObjRefType() : RefTypeBase("ObjectRef") {}
    Component* target(const void*) const override { return nullptr; }
    Object* targetObject(const void* v) const override { return static_cast<const ObjRef*>(v)->get(); }
    bool assign(void* v, Object* o, std::string&) const override {
        *static_cast<ObjRef*>(v) = ObjRef(o);
        return true;
    }
};

template <class T>
struct TypeOf<Ref<T>> {
    static const TypeInfo& get() {
        static const RefType<T> type;
        return type;
    }
};
template <>
struct TypeOf<ObjRef> {
    static const TypeInfo& get();
};
// A reference copied from a template's prototype points into the copy.
template <class T>
struct CopyOf<Ref<T>> {
    static constexpr bool plain = false;
    static void copy(Ref<T>& to, const Ref<T>& from, const CopyMap& map) {
        T* original = from.get();
        to = Ref<T>(original ? static_cast<T*>(map.component(original)) : nullptr);
    }
};
template <>
struct CopyOf<ObjRef> {
    static constexpr bool plain = false;
    static void copy(ObjRef& to, const ObjRef& from, const CopyMap& map) {
        Object* original = from.get();
        to = ObjRef(original ? map.object(original) : nullptr);
    }
};
template <>
struct TypeOf<Object> {
    static const TypeInfo& get();
};
template <>
struct TypeOf<Transform> {
    static const TypeInfo& get();
};

// The reflected place of an object and of a transform, for the console.
Place placeOfObject(Object& o);
Place placeOfTransform(Transform& t);

template <class T>
T* Object::getComponentInChildren() const {
    if (auto* c = getComponent<T>()) return c;
    for (auto* child : children_)
        if (auto* c = child->getComponentInChildren<T>()) return c;
    return nullptr;
}

}  // namespace engine
