/*
 * Implements the object tree with its transforms and components, and the reflection through which
 * paths and scene files reach them. World poses are not stored: reading one walks up the parents,
 * and writing one converts it to local values. Changes of active flag or parent meet in
 * updateShown, which tells the world and passes the result down the subtree. The member functions
 * turn one name into a Place, so a path can step from object to component to field. References
 * watch the target's life token, and those read from a file are filled in later by a deferred
 * fixup.
 */
#include "engine/core/object.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/core/load_context.h"
#include "engine/core/world.h"

namespace engine {

// ---- Transform ---------------------------------------------------------------------------------

Transform* Transform::parent() const {
    // The tree is kept in the objects alone, so a transform has no parent link of its own to
    // update.
    Object* p = owner_.parent();
    return p ? &p->transform : nullptr;
}

Vec3 Transform::position() const {
    const Transform* p = parent();
    return p ? p->transformPoint(localPosition) : localPosition;
}

void Transform::setPosition(Vec3 world) {
    const Transform* p = parent();
    localPosition = p ? p->inverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    const Transform* p = parent();
    return p ? p->rotation() * localRotation : localRotation;
}

void Transform::setRotation(Quat q) {
    const Transform* p = parent();
    // Normalising stops rounding errors from building up over repeated calls.
    localRotation = p ? glm::normalize(glm::inverse(p->rotation()) * q) : glm::normalize(q);
}

// Multiplies the scales axis by axis and ignores rotation. Under a parent scaled (2, 1, 1), a
// child turned 90 degrees about z still reports 2 on its own x axis, though that axis now lies
// along the parent's y.
Vec3 Transform::lossyScale() const {
    const Transform* p = parent();
    return p ? p->lossyScale() * localScale : localScale;
}

// Gets all three values in one walk to the root, where position() walks the ancestors again at
// each level. The formulas must stay in step with transformPoint, rotation and lossyScale. With a
// parent at (10, 0, 0), unrotated and scaled by 2, a local position of (1, 0, 0) gives (12, 0, 0).
void Transform::worldPose(Vec3& position, Quat& rotation, Vec3& scale) const {
    const Transform* p = parent();
    if (!p) {
        position = localPosition;
        rotation = localRotation;
        scale = localScale;
        return;
    }
    Vec3 pp, ps;
    Quat pr;
    p->worldPose(pp, pr, ps);
    position = pp + pr * (ps * localPosition);
    rotation = pr * localRotation;
    scale = ps * localScale;
}

Vec3 Transform::transformPoint(Vec3 local) const { return position() + rotation() * (lossyScale() * local); }

// Undoes transformPoint in reverse order: translation, rotation, then scale. An axis with scale 0
// cannot be inverted and gives 0, so setPosition under such a parent loses that coordinate instead
// of storing infinity.
Vec3 Transform::inverseTransformPoint(Vec3 world) const {
    const Vec3 s = lossyScale();
    const Vec3 r = glm::inverse(rotation()) * (world - position());
    return {s.x != 0 ? r.x / s.x : 0, s.y != 0 ? r.y / s.y : 0, s.z != 0 ? r.z / s.z : 0};
}

void Transform::lookAt(Vec3 target, Vec3 worldUp) { setRotation(lookRotation(target - position(), worldUp)); }

// ---- Component ---------------------------------------------------------------------------------

Transform& Component::transform() const { return object_->transform; }

// The component must already be attached, as the world is reached through object_. The flag is
// stored before the call, so the world sees the new state.
void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    object_->world().onComponentEnableChanged(*this);
}

bool Component::isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy(); }

void Behaviour::spawn(Routine routine) {
    world().scheduler().spawn(std::move(routine), object().life(), &object());
}

// Sets only the type; object_ is filled in by addComponent, and until then the component must not
// be asked for its object or transform.
std::unique_ptr<Component> ComponentType::create() const {
    auto c = factory_();
    c->type_ = this;
    return c;
}

Place ComponentType::placeOf(Component& c) const {
    Place p;
    p.type = this;
    // The Place holds what self() returns, not the Component pointer, so code that receives it
    // must go back through component(), as toText and member do.
    p.ptr = self(&c);
    return p;
}

std::string ComponentType::toText(const void* value) const {
    return component(value)->object().path() + ":" + name();
}

Object* ComponentType::objectOf(const void* value) const { return &component(value)->object(); }

bool ComponentType::member(const Place& self, std::string_view n, Place& out, std::string& error) const {
    Component* c = component(self.ptr);
    if (n == "object" || n == "gameObject") return out = placeOfObject(c->object()), true;
    if (n == "transform") return out = placeOfTransform(c->transform()), true;
    // The Place points at a temporary bool, and a write takes effect only when commit runs,
    // through setEnabled, so that the world is told. The bool is shared by the Place and the
    // lambda, but the component is a bare pointer and must outlive both.
    if (n == "enabled") {
        out = Place{};
        out.type = &typeOf<bool>();
        auto value = std::make_shared<bool>(c->enabled());
        out.temp = value;
        out.ptr = value.get();
        out.commit = [c, value] { c->setEnabled(*value); };
        return true;
    }
    return StructType::member(self, n, out, error);
}

// ---- Object ------------------------------------------------------------------------------------

Object::Object(World& world, std::string n) : name(std::move(n)), world_(world), life_(std::make_shared<char>(0)) {
    id_ = world.nextObjectId();
}

// Releasing life_ is what makes an ObjRef to this object read as null. Nothing is unlinked here:
// the parent's child list and the children's parent pointers are left as they are.
Object::~Object() = default;

// Siblings may share a name, so a path does not identify an object uniquely.
std::string Object::path() const {
    return parent_ ? parent_->path() + "/" + name : "/" + name;
}

void Object::setActive(bool on) {
    if (active_ == on) return;
    active_ = on;
    // Outside the world only the flag changes. A root has no parent to hide it, hence true.
    if (inWorld_) updateShown(parent_ ? parent_->shown_ : true);
}

// An object is shown when it is active, its parent is shown and it is not queued for destruction.
// If the result is unchanged the subtree is skipped, since the children depend on this object only
// through shown_. Activating a parent therefore shows its active children, while an inactive child
// stays hidden together with everything below it.
void Object::updateShown(bool parentShown) {
    const bool now = active_ && parentShown && !destroyQueued_;
    if (now == shown_) return;
    shown_ = now;
    world_.onShownChanged(*this);
    for (Object* c : children_) c->updateShown(shown_);
}

// Does nothing for the present parent, for itself or for one of its own descendants. Only position
// and rotation can be kept: localScale is untouched, so the world scale changes under a scaled
// parent.
void Object::setParent(Object* p, bool keepWorldPose) {
    if (p == parent_ || p == this) return;
    for (Object* a = p; a; a = a->parent_)
        if (a == this) return;  // would make a cycle
    // The pose must be read before parent_ changes, as afterwards it would be computed through the
    // new parent. An object at (5, 0, 0) moved under an unrotated, unscaled parent at (2, 0, 0)
    // ends with localPosition (3, 0, 0).
    const Vec3 pos = transform.position();
    const Quat rot = transform.rotation();
    if (parent_) std::erase(parent_->children_, this);
    parent_ = p;
    if (p) p->children_.push_back(this);
    if (keepWorldPose) {
        transform.setPosition(pos);
        transform.setRotation(rot);
    }
    // Comes last, so that the world is told of a visibility change when links and pose are already
    // final.
    if (inWorld_) updateShown(p ? p->shown_ : true);
}

// Walks one name per level, and an empty path gives the object itself. Of siblings with the same
// name the first one wins, without going back: for "A/B" a second A is not searched when the first
// has no B.
Object* Object::findChild(std::string_view pathBelow) const {
    const Object* at = this;
    while (!pathBelow.empty()) {
        const size_t slash = pathBelow.find('/');
        const std::string_view part = pathBelow.substr(0, slash);
        const Object* next = nullptr;
        // Children queued for destruction are passed over, so a new child with the same name can
        // be found while the old one still exists.
        for (Object* c : at->children_)
            if (c->name == part && !c->destroyQueued_) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        at = next;
        pathBelow = slash == std::string_view::npos ? std::string_view{} : pathBelow.substr(slash + 1);
    }
    return const_cast<Object*>(at);
}

// Compares type objects by address, so only the exact type matches, and the first component wins
// if there are several.
Component* Object::getComponent(const ComponentType& type) const {
    for (auto& c : components_)
        if (&c->type() == &type) return c.get();
    return nullptr;
}

Component* Object::addComponent(const ComponentType& type) {
    components_.push_back(type.create());
    Component* c = components_.back().get();
    // Must come before the calls below, because the world may ask the component for its object.
    c->object_ = this;
    frameCallbacks_ |= type.frameCallbacks();
    if (inWorld_) world_.frameCallbacksChanged();
    // On a hidden object nothing is announced, since the component is not active there.
    if (inWorld_ && shown_) world_.onComponentEnableChanged(*c);
    return c;
}

void Object::dontDestroyOnLoad() {
    // Only a root survives on its own; a child goes with its root.
    if (parent_) setParent(nullptr);
    survives_ = true;
}

// ---- references ----------------------------------------------------------------------------------

ObjRef::ObjRef(Object* o) : ptr_(o) {
    // For a null object life_ stays empty, and an empty weak pointer counts as expired, so get()
    // gives null.
    if (o) life_ = o->life();
}
// The token is tested instead of the pointer, so a new object that happens to reuse the address is
// not mistaken for the old one.
Object* ObjRef::get() const { return life_.expired() ? nullptr : ptr_; }

std::string RefTypeBase::toText(const void* value) const {
    Object* o = targetObject(value);
    return o ? o->path() : "null";
}
Object* RefTypeBase::objectOf(const void* value) const { return targetObject(value); }

// Looks through the reference: a component reference offers that component's members, an object
// reference those of the object.
bool RefTypeBase::member(const Place& self, std::string_view n, Place& out, std::string& error) const {
    Object* o = targetObject(self.ptr);
    if (!o) {
        error = "the reference is null";
        return false;
    }
    if (Component* c = target(self.ptr)) return c->type().member(c->type().placeOf(*c), n, out, error);
    return typeOf<Object>().member(placeOfObject(*o), n, out, error);
}

bool RefTypeBase::fromText(void* value, std::string_view text, std::string& error) const {
    (void)value;
    error = "a reference is set by a scene, not from text ('" + std::string(text) + "')";
    return false;
}

bool RefTypeBase::fromJson(void* value, const nlohmann::json& j, LoadContext& context) const {
    if (j.is_null()) {
        std::string e;
        assign(value, nullptr, e);
        return true;
    }
    if (!j.is_string()) {
        context.fail("expected an object path, got " + j.dump());
        return false;
    }
    // The target may not exist yet, so true here means only that the reference was queued; a
    // refusal by assign is reported when the fixup runs. The lambda keeps the bare `value`
    // pointer, so the field must not move before then.
    context.deferReference(j.get<std::string>(), [this, value](LoadContext& ctx, Object* target) {
        std::string e;
        if (assign(value, target, e)) return true;
        ctx.fail(e);
        return false;
    });
    return true;
}

const TypeInfo& TypeOf<ObjRef>::get() {
    static const ObjRefType type;
    return type;
}

// ---- the reflected object and transform -----------------------------------------------------------

namespace {

class TransformType final : public StructType {
public:
    TransformType() : StructType("Transform") {
        Describe<Transform> d(*this);
        // The local values are plain fields written in place; the world-space and Euler ones are
        // properties, so that a write goes through the setter and is converted. `forward` is given
        // no setter.
        d.field("localPosition", &Transform::localPosition)
            .field("localRotation", &Transform::localRotation)
            .field("localScale", &Transform::localScale)
            .property("position", &Transform::position, &Transform::setPosition)
            .property("rotation", &Transform::rotation, &Transform::setRotation)
            .property("eulerAngles", &Transform::eulerAngles, &Transform::setEulerAngles)
            .property("localEulerAngles", &Transform::localEulerAngles, &Transform::setLocalEulerAngles)
            .property("forward", &Transform::forward);
    }
    std::string toText(const void* value) const override {
        return static_cast<const Transform*>(value)->object().path() + ":Transform";
    }
    Object* objectOf(const void* value) const override { return &static_cast<const Transform*>(value)->object(); }
    bool member(const Place& self, std::string_view n, Place& out, std::string& error) const override {
        auto& t = *static_cast<Transform*>(self.ptr);
        if (n == "object" || n == "gameObject") return out = placeOfObject(t.object()), true;
        if (n == "parent") {
            // Stepping up from a root is an error, not a null place.
            if (!t.parent()) return error = "the transform has no parent", false;
            return out = placeOfTransform(*t.parent()), true;
        }
        return StructType::member(self, n, out, error);
    }
};

class ObjectType final : public StructType {
public:
    ObjectType() : StructType("Object") {
        Describe<Object> d(*this);
        // `active` is a property so that a write runs setActive and updates what is shown; a plain
        // field would change the flag alone.
        d.field("name", &Object::name)
            .field("tag", &Object::tag)
            .field("layer", &Object::layer)
            .property("active", &Object::activeSelf, &Object::setActive)
            .property("activeInHierarchy", &Object::activeInHierarchy)
            .property("id", [](Object& o) { return static_cast<std::int64_t>(o.id()); });
    }
    std::string toText(const void* value) const override { return static_cast<const Object*>(value)->path(); }
    Object* objectOf(const void* value) const override { return const_cast<Object*>(static_cast<const Object*>(value)); }
    // The order settles name clashes: the fixed names, then fields, component types and children.
    // A child called "tag" is hidden by the field of that name.
    bool member(const Place& self, std::string_view n, Place& out, std::string& error) const override {
        auto& o = *static_cast<Object*>(self.ptr);
        if (n == "transform") return out = placeOfTransform(o.transform), true;
        if (n == "object" || n == "gameObject") return out = self, true;
        if (findField(n)) return StructType::member(self, n, out, error);
        // An object also answers the type names of its components: `/Menu/Start.Button`.
        for (auto& c : o.components())
            if (c->type().name() == n) return out = c->type().placeOf(*c), true;
        if (Object* child = o.findChild(n)) return out = placeOfObject(*child), true;
        error = "object '" + o.path() + "' has no field, component or child '" + std::string(n) + "'";
        return false;
    }
};

}  // namespace

const TypeInfo& TypeOf<Object>::get() {
    static const ObjectType type;
    return type;
}
const TypeInfo& TypeOf<Transform>::get() {
    static const TransformType type;
    return type;
}

// The Place borrows the object and does not keep it alive, so it must not be used after the object
// is destroyed.
Place placeOfObject(Object& o) {
    Place p;
    p.type = &typeOf<Object>();
    p.ptr = &o;
    return p;
}
Place placeOfTransform(Transform& t) {
    Place p;
    p.type = &typeOf<Transform>();
    p.ptr = &t;
    return p;
}

}  // namespace engine
