// The one file that talks to Bullet. Every collider, body and controller is an entry owning its
// Bullet shapes and collision object; the entry's serial number orders contact events so that
// they come out the same on every run.
#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <optional>

#include "engine/core/registry.h"
#include "engine/physics/character_controller.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

namespace engine {

namespace detail {

struct PhysicsEntry {
    enum Kind { Standalone, Body, Controller } kind = Standalone;
    std::uint64_t serial = 0;
    Object* object = nullptr;
    Collider* collider = nullptr;              // Standalone
    Rigidbody* body = nullptr;                 // Body
    CharacterController* controller = nullptr; // Controller
    std::vector<Collider*> parts;              // Body: compound children, in order
    std::vector<ColliderShape> partShapes;
    ColliderShape shapeKey;                    // Standalone: the shape it was built from
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btDefaultMotionState> motion;
    std::unique_ptr<btCollisionObject> co;
    btTransform offset = btTransform::getIdentity();  // from the object's pose to the shape's
    bool inBullet = false;
    Vec3 pos{0, 0, 0};
    Quat rot = kIdentity;
    Vec3 scale{1, 1, 1};
    int layer = 0;
    bool trigger = false;
    // Body: what the Bullet body was made with.
    float mass = 0;
    bool kinematic = false;
    bool gravity = true;
    bool continuous = false;
    // Controller: the capsule it was made with.
    float radius = 0, height = 0;
    Vec3 center{0, 0, 0};
};

}  // namespace detail

using detail::PhysicsEntry;

namespace {

btVector3 bt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 fromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion bt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat fromBt(const btQuaternion& q) { return Quat(q.w(), q.x(), q.y(), q.z()); }

btRigidBody* rigidOf(btCollisionObject* co) { return co ? btRigidBody::upcast(co) : nullptr; }
// A rigidbody's Bullet body; null while it is out of the physics.
btRigidBody* rigidOf(const PhysicsEntry* e) { return e ? rigidOf(e->co.get()) : nullptr; }
// The body a force may push: null for a kinematic one.
btRigidBody* pushable(const PhysicsEntry* e) { return e && !e->kinematic ? rigidOf(e) : nullptr; }
// A vector of a body, or `kept` while it is out of the physics.
Vec3 readBody(const PhysicsEntry* e, const btVector3& (btRigidBody::*get)() const, Vec3 kept) {
    const btRigidBody* rb = rigidOf(e);
    return rb ? fromBt((rb->*get)()) : kept;
}
// Sets or applies a vector on a body (when there is one) and wakes it, so that it takes effect.
void writeBody(btRigidBody* rb, void (btRigidBody::*set)(const btVector3&), Vec3 v) {
    if (!rb) return;
    rb->activate(true);
    (rb->*set)(bt(v));
}

PhysicsEntry* entryOf(const btCollisionObject* co) {
    return co ? static_cast<PhysicsEntry*>(co->getUserPointer()) : nullptr;
}

bool isStaticSolid(const PhysicsEntry& e) { return e.kind == PhysicsEntry::Standalone && !e.trigger; }

// Which objects a query sees.
struct QueryFilter {
    std::uint32_t mask = kAllLayers;
    bool triggers = false;
    const Object* excludeTree = nullptr;  // this object and everything below it
    const PhysicsEntry* excludeEntry = nullptr;
    bool accepts(const btCollisionObject* co) const {
        const PhysicsEntry* e = entryOf(co);
        if (!e || e == excludeEntry || e->object->isDestroyed()) return false;
        if (!(mask & (1u << e->layer))) return false;
        if (e->trigger && !triggers) return false;
        if (excludeTree)
            for (const Object* o = e->object; o; o = o->parent())
                if (o == excludeTree) return false;
        return true;
    }
};

Collider* colliderOf(const PhysicsEntry& e, int part) {
    if (e.kind == PhysicsEntry::Standalone) return e.collider;
    if (e.kind == PhysicsEntry::Body) {
        if (e.parts.size() == 1) return e.parts[0];
        if (part >= 0 && static_cast<size_t>(part) < e.parts.size()) return e.parts[static_cast<size_t>(part)];
    }
    return nullptr;
}

// Bullet's result callbacks, each asking only the bodies our query filter lets through.
template <class Base>
struct Filtered : Base {
    template <class... Args>
    explicit Filtered(QueryFilter f, Args&&... args) : Base(std::forward<Args>(args)...), filter(f) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return filter.accepts(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }
    QueryFilter filter;
};

inline int triangleOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : -1; }

// A callback that keeps, beside each hit, the triangle of a mesh it struck (-1 on other shapes).
template <class Base, class LocalResult, bool kAllHits>
struct WithParts final : Filtered<Base> {
    WithParts(const btVector3& a, const btVector3& b, QueryFilter f) : Filtered<Base>(f, a, b) {}
    btScalar addSingleResult(LocalResult& r, bool normalInWorldSpace) override {
        if constexpr (kAllHits) parts.push_back(triangleOf(r.m_localShapeInfo));
        else part = triangleOf(r.m_localShapeInfo);
        return Base::addSingleResult(r, normalInWorldSpace);
    }
    int part = -1;           // the closest hit's
    std::vector<int> parts;  // every hit's, in Bullet's order
};
using ClosestRay = WithParts<btCollisionWorld::ClosestRayResultCallback, btCollisionWorld::LocalRayResult, false>;
using AllRays = WithParts<btCollisionWorld::AllHitsRayResultCallback, btCollisionWorld::LocalRayResult, true>;
using ClosestSweep = WithParts<btCollisionWorld::ClosestConvexResultCallback, btCollisionWorld::LocalConvexResult, false>;

struct Overlaps final : Filtered<btCollisionWorld::ContactResultCallback> {
    Overlaps(const btCollisionObject* q, QueryFilter f) : Filtered(f), query(q) {}
    btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper* a, int, int indexA,
                             const btCollisionObjectWrapper* b, int, int indexB) override {
        const bool aIsQuery = a->getCollisionObject() == query;
        const PhysicsEntry* e = entryOf(aIsQuery ? b->getCollisionObject() : a->getCollisionObject());
        if (e) found.push_back({e->serial, {e, aIsQuery ? indexB : indexA}});
        return 0;
    }
    const btCollisionObject* query;
    std::vector<std::pair<std::uint64_t, std::pair<const PhysicsEntry*, int>>> found;
};

Vec3 safeDirection(Vec3 d) {
    const float len = glm::length(d);
    return len > 1e-12f && std::isfinite(len) ? d / len : Vec3(0, 0, 0);
}

// Bullet wants finite ends.
float finiteDistance(float d) { return std::isfinite(d) ? std::min(d, 1e6f) : 1e6f; }


// ---- exact queries against boxes ------------------------------------------------------------------
// Level geometry is mostly boxes. Bullet meets a ray or a capsule sweep with a box through GJK,
// which costs ten times the closed forms below; other shapes still go to Bullet.

// Where a ray from `o` along `d` (t in 0..tmax) enters the box [-e, e]; `axis` is the face.
bool rayBox(const btVector3& o, const btVector3& d, const btVector3& e, btScalar tmax, btScalar& t, int& axis) {
    btScalar t0 = 0, t1 = tmax;
    axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (std::abs(d[i]) < 1e-12f) {
            if (o[i] < -e[i] || o[i] > e[i]) return false;
            continue;
        }
        const btScalar inv = 1 / d[i];
        btScalar a = (-e[i] - o[i]) * inv, b = (e[i] - o[i]) * inv;
        if (a > b) std::swap(a, b);
        if (a > t0) t0 = a, axis = i;
        if (b < t1) t1 = b;
        if (t0 > t1) return false;
    }
    t = t0;
    return axis >= 0;  // no entering face: the ray starts inside
}

// The earliest t in 0..1 at which the point o + t d comes within r of the segment a-b.
bool rayCapsule(const btVector3& o, const btVector3& d, const btVector3& a, const btVector3& b, btScalar r,
                btScalar& t) {
    bool hit = false;
    btScalar best = 2;
    const btVector3 ab = b - a, m = o - a;
    const btScalar abab = ab.dot(ab), md = m.dot(ab), nd = d.dot(ab), nn = d.dot(d);
    const btScalar qa = abab * nn - nd * nd;
    if (qa > 1e-12f) {  // the round side
        const btScalar qb = abab * m.dot(d) - nd * md, qc = abab * (m.dot(m) - r * r) - md * md;
        const btScalar disc = qb * qb - qa * qc;
        if (disc >= 0) {
            const btScalar t0 = (-qb - std::sqrt(disc)) / qa, s = md + t0 * nd;
            if (t0 >= 0 && t0 <= 1 && s >= 0 && s <= abab) best = t0, hit = true;
        }
    }
    for (const btVector3* c : {&a, &b}) {  // the ends
        const btVector3 mc = o - *c;
        const btScalar qb = mc.dot(d), qc = mc.dot(mc) - r * r, disc = qb * qb - nn * qc;
        if (nn < 1e-12f || disc < 0) continue;
        const btScalar t0 = (-qb - std::sqrt(disc)) / nn;
        if (t0 >= 0 && t0 <= 1 && t0 < best) best = t0, hit = true;
    }
    t = best;
    return hit;
}

btVector3 clampToBox(const btVector3& p, const btVector3& e) {
    return {std::clamp(p.x(), -e.x(), e.x()), std::clamp(p.y(), -e.y(), e.y()), std::clamp(p.z(), -e.z(), e.z())};
}

// A sphere of radius r moving from o by d (t in 0..1) against the box [-e, e]: the time of first
// touch, and the box point touched. A sphere that already overlaps the box hits at once unless
// it is moving away.
bool sphereSweepBox(const btVector3& o, const btVector3& d, btScalar r, const btVector3& e, btScalar& t,
                    btVector3& touch) {
    const btVector3 near = clampToBox(o, e);
    if ((o - near).length2() < r * r) {
        if ((o - near).dot(d) >= 0 && (o - near).length2() > 1e-12f) return false;
        t = 0, touch = near;
        return true;
    }
    int axis = -1;
    btScalar te = 0;
    const btVector3 grown = e + btVector3(r, r, r);
    if (!rayBox(o, d, grown, 1, te, axis)) {
        // Starting inside the grown box (and not overlapping): the corner or edge tests decide.
        bool inside = true;
        for (int i = 0; i < 3; ++i) inside = inside && std::abs(o[i]) <= grown[i];
        if (!inside) return false;
        te = 0;
    }
    const btVector3 q = o + d * te;
    int outside = 0, count = 0;
    for (int i = 0; i < 3; ++i)
        if (q[i] < -e[i] || q[i] > e[i]) outside |= 1 << i, ++count;
    if (count <= 1 && te == 0) {
        // Starting just touching a face (a capsule standing on a floor): only a move into the
        // face meets it; gliding along it or leaving meets nothing.
        for (int i = 0; i < 3; ++i)
            if (outside & (1 << i)) {
                if ((q[i] > 0) == (d[i] > 0) || d[i] == 0) return false;
            }
        t = 0;
    } else if (count <= 1) {
        t = te;
    } else {
        // An edge region, or a corner where three edges meet: the rounded edges decide.
        bool hit = false;
        btScalar best = 2;
        for (int free = 0; free < 3; ++free) {
            if (count == 2 && (outside & (1 << free))) continue;
            btVector3 a, b;
            for (int i = 0; i < 3; ++i) {
                const btScalar side = q[i] < 0 ? -e[i] : e[i];
                a[i] = i == free ? -e[i] : side;
                b[i] = i == free ? e[i] : side;
            }
            btScalar tc = 0;
            if (rayCapsule(o, d, a, b, r, tc) && tc < best) best = tc, hit = true;
        }
        if (!hit) return false;
        t = best;
    }
    touch = clampToBox(o + d * t, e);
    return true;
}

const btBoxShape* boxOf(const btCollisionObject* co) {
    const btCollisionShape* s = co->getCollisionShape();
    return s && s->getShapeType() == BOX_SHAPE_PROXYTYPE ? static_cast<const btBoxShape*>(s) : nullptr;
}

// A sphere or capsule as a segment from -axis to axis (the sphere's is a point) and a radius.
struct Round {
    btVector3 axis;
    btScalar radius;
};
std::optional<Round> roundOf(const btCollisionObject* co) {
    const btCollisionShape* s = co->getCollisionShape();
    if (!s) return std::nullopt;
    if (s->getShapeType() == SPHERE_SHAPE_PROXYTYPE)
        return Round{{0, 0, 0}, static_cast<const btSphereShape*>(s)->getRadius()};
    if (s->getShapeType() == CAPSULE_SHAPE_PROXYTYPE) {
        const auto* c = static_cast<const btCapsuleShape*>(s);
        btVector3 axis(0, 0, 0);
        axis[c->getUpAxis()] = c->getHalfHeight();
        return Round{axis, c->getRadius()};
    }
    return std::nullopt;
}

// Depth first through the broadphase trees whose root `admit` lets in: `open` pushes the
// children of an inner node worth visiting (the one to visit first, last) and `leaf` gets the
// proxy of each leaf reached.
template <class Admit, class Open, class Leaf>
void walkTrees(const btDbvtBroadphase& bp, std::vector<const btDbvtNode*>& stack, Admit&& admit, Open&& open,
               Leaf&& leaf) {
    for (const btDbvt& tree : bp.m_sets) {
        if (!tree.m_root || !admit(tree.m_root)) continue;
        stack.clear();
        stack.push_back(tree.m_root);
        while (!stack.empty()) {
            const btDbvtNode* n = stack.back();
            stack.pop_back();
            if (n->isleaf()) leaf(static_cast<const btBroadphaseProxy*>(n->data));
            else open(n);
        }
    }
}

// Leaves of the broadphase trees whose boxes the ray from `from` by `d` crosses before the
// fraction `limit()` (which may shrink as hits come in), nearer boxes first.
template <class Leaf, class Limit>
void walkRay(const btDbvtBroadphase& bp, std::vector<const btDbvtNode*>& stack, const btVector3& from,
             const btVector3& d, Leaf&& leaf, Limit&& limit) {
    const auto enter = [&](const btDbvtNode* n, btScalar& t) {
        const btVector3 c = (n->volume.Mins() + n->volume.Maxs()) * 0.5f;
        const btVector3 e = (n->volume.Maxs() - n->volume.Mins()) * 0.5f;
        const btVector3 o = from - c;
        int axis = 0;
        if (rayBox(o, d, e, limit(), t, axis)) return true;
        // rayBox reports no face for a start inside the box: that box is entered at once.
        for (int i = 0; i < 3; ++i)
            if (std::abs(o[i]) > e[i]) return false;
        t = 0;
        return true;
    };
    const auto entered = [&](const btDbvtNode* root) {
        btScalar t = 0;
        return enter(root, t);
    };
    const auto open = [&](const btDbvtNode* n) {
        btScalar ta = 0, tb = 0;
        const bool ha = enter(n->childs[0], ta), hb = enter(n->childs[1], tb);
        // Pushed far first so that the near one is opened next.
        if (ha && hb) {
            if (ta < tb) stack.push_back(n->childs[1]), stack.push_back(n->childs[0]);
            else stack.push_back(n->childs[0]), stack.push_back(n->childs[1]);
        } else if (ha) {
            stack.push_back(n->childs[0]);
        } else if (hb) {
            stack.push_back(n->childs[1]);
        }
    };
    walkTrees(bp, stack, entered, open, leaf);
}

// Leaves of the broadphase trees whose boxes overlap [lo, hi].
template <class Leaf>
void walkBox(const btDbvtBroadphase& bp, std::vector<const btDbvtNode*>& stack, const btVector3& lo,
             const btVector3& hi, Leaf&& leaf) {
    const btDbvtVolume volume = btDbvtVolume::FromMM(lo, hi);
    const auto overlaps = [&](const btDbvtNode* n) { return Intersect(n->volume, volume); };
    const auto open = [&](const btDbvtNode* n) {
        for (const btDbvtNode* child : n->childs)
            if (overlaps(child)) stack.push_back(child);
    };
    walkTrees(bp, stack, overlaps, open, leaf);
}

}  // namespace

struct PhysicsWorld::Impl {
    // Decides which pairs the broadphase keeps: the layer matrix, nothing between two static
    // solids or within one object.
    struct Filter final : btOverlapFilterCallback {
        explicit Filter(Impl& i) : impl(i) {}
        bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
            const PhysicsEntry* a = entryOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
            const PhysicsEntry* b = entryOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
            if (!a || !b) return false;  // query objects never pair
            if (a->object == b->object) return false;
            // Something must move for a pair to matter: static colliders, triggers included,
            // never pair with each other.
            if (a->kind == PhysicsEntry::Standalone && b->kind == PhysicsEntry::Standalone) return false;
            // A character controller finds static solids by sweeping, not by contacts.
            if ((a->kind == PhysicsEntry::Controller && isStaticSolid(*b)) ||
                (b->kind == PhysicsEntry::Controller && isStaticSolid(*a)))
                return false;
            return (impl.matrix[static_cast<size_t>(a->layer)] >> b->layer) & 1u;
        }
        Impl& impl;
    };

    struct Contact {
        ObjRef a, b;        // a has the lower serial
        bool trigger = false;
        Vec3 point{0, 0, 0};
        Vec3 normalOnB{0, 1, 0};  // from b toward a
        float impulse = 0;
    };
    using Key = std::pair<std::uint64_t, std::uint64_t>;

    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld dynamics{&dispatcher, &broadphase, &solver, &config};
    Filter filter{*this};
    std::array<std::uint32_t, kLayers> matrix;
    std::vector<std::unique_ptr<PhysicsEntry>> entries;
    std::uint64_t nextSerial = 0;
    std::map<Key, Contact> contacts;
    std::vector<const btDbvtNode*> queryStack;  // scratch for the tree walks of queries
    // A scene load adds its colliders one by one, which leaves the broadphase trees lopsided;
    // the first query after so many changes rebuilds them balanced. A rebuild costs as much as
    // a hundred rays, so the few leaves a spawn, a grenade or a body coming to rest adds or
    // moves wait for Bullet's own passes in each step to tidy them (a query's answer never
    // depends on the trees' shape, only its speed does).
    int treeChanges = 0;    // leaves added, removed or moved since the last rebuild
    int fixedLeaves = 0;
    std::vector<PhysicsEntry*> syncScratch;  // syncTransforms' list, kept so a step allocates nothing
    void treesChanged(int leaves = 1) { treeChanges += leaves; }
    // Called by each query and after each step, so that the rebuild a scene load needs comes
    // in the steps right after it rather than at the first shot or blast of a match.
    void rebuildTreesIfChanged() {
        const int leaves = broadphase.m_sets[0].m_leaves + broadphase.m_sets[1].m_leaves;
        if (treeChanges > kTreeChangesKept + leaves / 2) {
            // Top down to small groups: Bullet's default builds groups of up to 128 leaves
            // bottom up, in time that grows with the cube of their number (a location's
            // hundred-odd solids took a millisecond or two; this way a tenth of one).
            for (btDbvt& tree : broadphase.m_sets) tree.optimizeTopDown(kBottomUpLeaves);
            treeChanges = 0;
        }
    }
    const btDbvtBroadphase& queryTrees() {
        rebuildTreesIfChanged();
        return broadphase;
    }
    static constexpr int kTreeChangesKept = 64;
    static constexpr int kBottomUpLeaves = 8;
    Vec3 gravity{0, -9.81f, 0};

    Impl() {
        matrix.fill(kAllLayers);
        dynamics.getPairCache()->setOverlapFilterCallback(&filter);
        dynamics.setGravity(bt(gravity));
        // Only what is awake has its bounds refreshed each step; whatever code moves gets
        // them from syncTransforms.
        dynamics.setForceUpdateAllAabbs(false);
    }
    ~Impl() {
        for (auto& e : entries) leaveBullet(*e);
    }

    static btTransform poseOf(Vec3 p, Quat q) { return btTransform(bt(q), bt(p)); }

    PhysicsEntry& make(PhysicsEntry::Kind kind, Object& o) {
        auto e = std::make_unique<PhysicsEntry>();
        e->kind = kind;
        e->serial = ++nextSerial;
        e->object = &o;
        entries.push_back(std::move(e));
        return *entries.back();
    }

    void readPose(PhysicsEntry& e) {
        e.pos = e.object->transform.position();
        e.rot = e.object->transform.rotation();
        e.scale = e.object->transform.lossyScale();
        e.layer = std::clamp(e.object->layer, 0, kLayers - 1);
    }

    // A Bullet shape for a collider at a scale, and its offset from the object's pose.
    std::unique_ptr<btCollisionShape> buildShape(const Collider& c, Vec3 scale, btTransform& offset,
                                                 std::unique_ptr<btTriangleMesh>* meshOut, std::string& error) {
        const ColliderShape s = c.shape();
        const Vec3 as = glm::abs(scale);
        offset = btTransform(btQuaternion::getIdentity(), bt(s.center * scale));
        constexpr float kMin = 1e-4f;
        switch (s.kind) {
            case ColliderShape::Box:
                return std::make_unique<btBoxShape>(bt(glm::max(glm::abs(s.size) * as * 0.5f, Vec3(kMin))));
            case ColliderShape::Sphere:
                return std::make_unique<btSphereShape>(std::max(std::abs(s.radius) * std::max({as.x, as.y, as.z}), kMin));
            case ColliderShape::Capsule: {
                const int axis = std::clamp(s.direction, 0, 2);
                const float across = axis == 0 ? std::max(as.y, as.z) : axis == 1 ? std::max(as.x, as.z) : std::max(as.x, as.y);
                const float r = std::max(std::abs(s.radius) * across, kMin);
                const float straight = std::max(std::abs(s.height) * as[axis] - 2 * r, 0.0f);
                if (axis == 0) return std::make_unique<btCapsuleShapeX>(r, straight);
                if (axis == 2) return std::make_unique<btCapsuleShapeZ>(r, straight);
                return std::make_unique<btCapsuleShape>(r, straight);
            }
            case ColliderShape::Mesh: {
                if (!meshOut) return nullptr;
                const auto corners = static_cast<const MeshCollider&>(c).meshCorners(error);
                if (corners.size() < 3) return nullptr;
                auto mesh = std::make_unique<btTriangleMesh>();
                for (size_t i = 0; i + 2 < corners.size(); i += 3)
                    mesh->addTriangle(bt(corners[i] * scale), bt(corners[i + 1] * scale), bt(corners[i + 2] * scale));
                auto shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
                *meshOut = std::move(mesh);
                return shape;
            }
        }
        return nullptr;
    }

    void leaveBullet(PhysicsEntry& e) {
        if (!e.inBullet) return;
        if (auto* rb = rigidOf(e.co.get())) dynamics.removeRigidBody(rb);
        else dynamics.removeCollisionObject(e.co.get());
        treesChanged();
        e.inBullet = false;
    }

    int groupOf(const PhysicsEntry& e) const { return static_cast<int>(1u << e.layer); }

    // (Re)builds a standalone collider's Bullet object from its component.
    void buildStandalone(PhysicsEntry& e, World& world) {
        leaveBullet(e);
        e.co.reset();
        e.shapes.clear();
        e.mesh.reset();
        readPose(e);
        e.shapeKey = e.collider->shape();
        e.trigger = e.collider->isTrigger;
        std::string error;
        auto shape = buildShape(*e.collider, e.scale, e.offset, &e.mesh, error);
        if (!error.empty()) world.log().record("physics: " + e.object->path() + ": " + error);
        if (!shape) return;
        e.co = std::make_unique<btCollisionObject>();
        e.co->setCollisionShape(shape.get());
        e.shapes.push_back(std::move(shape));
        e.co->setUserPointer(&e);
        int flags = btCollisionObject::CF_STATIC_OBJECT;
        if (e.trigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
        e.co->setCollisionFlags(flags);
        e.co->setWorldTransform(poseOf(e.pos, e.rot) * e.offset);
        // A static solid sleeps, as Bullet's own static bodies do: the step neither refreshes
        // its bounds (syncTransforms does when code moves it) nor lets it keep the broadphase
        // from filing it with the fixed objects. A trigger stays awake, so that one moved onto
        // a sleeping body still finds it.
        if (!e.trigger) e.co->setActivationState(ISLAND_SLEEPING);
        dynamics.addCollisionObject(e.co.get(), groupOf(e), -1);
        treesChanged();
        e.inBullet = true;
    }

    // (Re)builds a rigid body from its component and the colliders it holds.
    void buildBody(PhysicsEntry& e) {
        Vec3 v{0, 0, 0}, w{0, 0, 0};
        if (auto* old = rigidOf(e.co.get())) {
            v = fromBt(old->getLinearVelocity());
            w = fromBt(old->getAngularVelocity());
        } else {
            v = e.body->velocity_;
            w = e.body->angularVelocity_;
        }
        leaveBullet(e);
        e.co.reset();
        e.motion.reset();
        e.shapes.clear();
        readPose(e);
        e.partShapes.clear();
        for (auto* c : e.parts) e.partShapes.push_back(c->shape());
        e.mass = e.body->mass;
        e.kinematic = e.body->isKinematic;
        e.gravity = e.body->useGravity;
        e.continuous = e.body->continuousCollision;
        if (e.parts.empty()) return;  // nothing to collide with: it waits for a collider
        auto compound = std::make_unique<btCompoundShape>(false, static_cast<int>(e.parts.size()));
        std::string error;
        btTransform offset;
        for (auto* c : e.parts) {
            auto child = buildShape(*c, e.scale, offset, nullptr, error);
            compound->addChildShape(offset, child.get());
            e.shapes.push_back(std::move(child));
        }
        // Bullet sweeps convex shapes only: a swept body of one centred convex collider is
        // that shape itself rather than a compound of one.
        btCollisionShape* shape = compound.get();
        if (e.continuous && e.parts.size() == 1 && e.shapes.front()->isConvex() && offset.getOrigin().isZero() &&
            offset.getBasis() == btMatrix3x3::getIdentity())
            shape = e.shapes.front().get();
        const float mass = e.kinematic ? 0.0f : std::max(e.mass, 1e-4f);
        btVector3 inertia(0, 0, 0);
        if (!e.kinematic) shape->calculateLocalInertia(mass, inertia);
        e.motion = std::make_unique<btDefaultMotionState>(poseOf(e.pos, e.rot));
        btRigidBody::btRigidBodyConstructionInfo info(mass, e.motion.get(), shape, inertia);
        info.m_friction = 0.6f;
        auto rb = std::make_unique<btRigidBody>(info);
        e.shapes.push_back(std::move(compound));
        rb->setUserPointer(&e);
        if (e.kinematic) {
            rb->setCollisionFlags(rb->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
            rb->setActivationState(DISABLE_DEACTIVATION);
        }
        if (!e.gravity) rb->setFlags(rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
        dynamics.addRigidBody(rb.get(), groupOf(e), -1);
        treesChanged();
        if (!e.gravity) rb->setGravity(btVector3(0, 0, 0));
        if (!e.kinematic) {
            rb->setLinearVelocity(bt(v));
            rb->setAngularVelocity(bt(w));
        }
        if (e.continuous && !e.kinematic) {
            // Swept as a sphere a little inside the body's thinnest half, once a step moves it
            // further than that half.
            btVector3 lo, hi;
            rb->getCollisionShape()->getAabb(btTransform::getIdentity(), lo, hi);
            const btVector3 half = (hi - lo) * 0.5f;
            const btScalar thinnest = std::min({half.x(), half.y(), half.z()});
            rb->setCcdMotionThreshold(thinnest);
            rb->setCcdSweptSphereRadius(thinnest * 0.9f);
        }
        e.co = std::move(rb);
        e.inBullet = true;
    }

    void buildController(PhysicsEntry& e) {
        leaveBullet(e);
        e.co.reset();
        e.shapes.clear();
        readPose(e);
        auto& c = *e.controller;
        e.radius = std::max(c.radius, 1e-3f);
        e.height = c.height;
        e.center = c.center;
        auto shape = std::make_unique<btCapsuleShape>(e.radius, std::max(c.height - 2 * e.radius, 0.0f));
        e.co = std::make_unique<btCollisionObject>();
        e.co->setCollisionShape(shape.get());
        e.shapes.push_back(std::move(shape));
        e.co->setUserPointer(&e);
        e.co->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
        e.co->setActivationState(DISABLE_DEACTIVATION);
        e.co->setWorldTransform(poseOf(e.pos + e.rot * e.center, kIdentity));
        dynamics.addCollisionObject(e.co.get(), groupOf(e), -1);
        treesChanged();
        e.inBullet = true;
    }

    void wakeBodies() {
        for (auto& e : entries)
            if (e->kind == PhysicsEntry::Body && e->co && !e->kinematic) e->co->activate(true);
    }

    PhysicsEntry* bodyEntryOf(Object& o) {
        for (auto& e : entries)
            if (e->kind == PhysicsEntry::Body && e->object == &o) return e.get();
        return nullptr;
    }

    static bool joinsBody(const Collider& c) { return !c.isTrigger && c.shape().kind != ColliderShape::Mesh; }

    // Forgets the contacts an entry is in; returns them for their exit events.
    std::vector<Contact> endContacts(const PhysicsEntry& e) {
        std::vector<Contact> ended;
        for (auto it = contacts.begin(); it != contacts.end();) {
            if (it->first.first == e.serial || it->first.second == e.serial) {
                ended.push_back(it->second);
                it = contacts.erase(it);
            } else {
                ++it;
            }
        }
        return ended;
    }

    // Takes an entry out; returns the contacts it was in.
    std::vector<Contact> erase(PhysicsEntry& e) {
        auto ended = endContacts(e);
        leaveBullet(e);
        if (e.kind == PhysicsEntry::Standalone && !e.trigger) wakeBodies();
        std::erase_if(entries, [&](const std::unique_ptr<PhysicsEntry>& p) { return p.get() == &e; });
        return ended;
    }
};

// ---- delivering events ---------------------------------------------------------------------------

namespace {

template <class F>
void forBehaviours(Object* o, F&& f) {
    if (!o || o->isDestroyed()) return;
    // Copied: a callback may add components.
    std::vector<Behaviour*> targets;
    for (auto& c : o->components())
        if (c->type().isBehaviour() && c->isActiveAndEnabled()) targets.push_back(static_cast<Behaviour*>(c.get()));
    const std::weak_ptr<void> life = o->life();
    for (auto* b : targets) {
        if (life.expired()) return;
        f(*b);
    }
}

void deliver(const PhysicsWorld::Impl::Contact& c, bool enter) {
    Object* a = c.a.get();
    Object* b = c.b.get();
    if (!a || !b) return;
    if (c.trigger) {
        forBehaviours(a, [&](Behaviour& x) { enter ? x.onTriggerEnter(*b) : x.onTriggerExit(*b); });
        forBehaviours(b, [&](Behaviour& x) { enter ? x.onTriggerEnter(*a) : x.onTriggerExit(*a); });
        return;
    }
    Collision onA{b, c.point, c.normalOnB, c.impulse};
    Collision onB{a, c.point, -c.normalOnB, c.impulse};
    forBehaviours(a, [&](Behaviour& x) { enter ? x.onCollisionEnter(onA) : x.onCollisionExit(onA); });
    forBehaviours(b, [&](Behaviour& x) { enter ? x.onCollisionEnter(onB) : x.onCollisionExit(onB); });
}

void deliverExits(const std::vector<PhysicsWorld::Impl::Contact>& ended) {
    for (auto& c : ended) deliver(c, false);
}

}  // namespace

// ---- PhysicsWorld ------------------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(World& world) : world_(world), impl_(std::make_unique<Impl>()) {
    auto previous = world.hooks().physicsStep;
    world.hooks().physicsStep = [this, previous] {
        if (previous) previous();
        step();
    };
}

PhysicsWorld::~PhysicsWorld() {
    // Components still holding entries (objects outliving the part) must not reach back.
    for (auto& e : impl_->entries) {
        if (e->collider) e->collider->physics_ = nullptr, e->collider->entry_ = nullptr;
        for (auto* c : e->parts) c->physics_ = nullptr, c->entry_ = nullptr;
        if (e->body) e->body->physics_ = nullptr, e->body->entry_ = nullptr;
        if (e->controller) e->controller->physics_ = nullptr, e->controller->entry_ = nullptr;
    }
    world_.hooks().physicsStep = nullptr;
}

Vec3 PhysicsWorld::gravity() const { return impl_->gravity; }
void PhysicsWorld::setGravity(Vec3 g) {
    impl_->gravity = g;
    impl_->dynamics.setGravity(bt(g));
    impl_->wakeBodies();
}

void PhysicsWorld::setLayerCollision(int a, int b, bool collide) {
    if (a < 0 || b < 0 || a >= kLayers || b >= kLayers) return;
    auto& m = impl_->matrix;
    const auto ua = static_cast<size_t>(a), ub = static_cast<size_t>(b);
    if (collide) m[ua] |= 1u << b, m[ub] |= 1u << a;
    else m[ua] &= ~(1u << b), m[ub] &= ~(1u << a);
    // Pairs the broadphase already holds are filtered again when their proxies come back.
    for (auto& e : impl_->entries)
        if (e->inBullet && (e->layer == a || e->layer == b)) {
            impl_->dynamics.getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(
                e->co->getBroadphaseHandle(), &impl_->dispatcher);
        }
}

bool PhysicsWorld::layersCollide(int a, int b) const {
    if (a < 0 || b < 0 || a >= kLayers || b >= kLayers) return false;
    return (impl_->matrix[static_cast<size_t>(a)] >> b) & 1u;
}

std::optional<RaycastHit> PhysicsWorld::raycast(Vec3 origin, Vec3 direction, float maxDistance, std::uint32_t layerMask,
                                                QueryTriggers triggers) const {
    const Vec3 dir = safeDirection(direction);
    if (dir == Vec3(0, 0, 0) || !(maxDistance > 0)) return std::nullopt;
    const float dist = finiteDistance(maxDistance);
    const btVector3 from = bt(origin), to = bt(origin + dir * dist), d = to - from;
    const QueryFilter filter{layerMask, triggers == QueryTriggers::Collide, nullptr, nullptr};
    const btTransform fromT(btQuaternion::getIdentity(), from), toT(btQuaternion::getIdentity(), to);
    // The nearest hit so far, as a fraction of the ray; boxes beyond it are never opened.
    btScalar best = 1;
    const btCollisionObject* hitObject = nullptr;
    btVector3 hitNormal(0, 1, 0);
    int hitPart = -1;
    walkRay(
        impl_->queryTrees(), impl_->queryStack, from, d,
        [&](const btBroadphaseProxy* proxy) {
            const auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            if (!filter.accepts(co)) return;
            if (const btBoxShape* box = boxOf(co)) {
                const btTransform& pose = co->getWorldTransform();
                btScalar t = 0;
                int axis = 0;
                const btVector3 lo = pose.invXform(from), ld = pose.getBasis().transpose() * d;
                if (!rayBox(lo, ld, box->getHalfExtentsWithMargin(), best, t, axis) || t >= best) return;
                btVector3 n(0, 0, 0);
                n[axis] = ld[axis] > 0 ? -1 : 1;
                best = t, hitObject = co, hitNormal = pose.getBasis() * n, hitPart = -1;
                return;
            }
            if (const auto round = roundOf(co)) {
                // Spheres and capsules (the characters' bodies) in closed form too.
                const btTransform& pose = co->getWorldTransform();
                const btVector3 lo = pose.invXform(from), ld = pose.getBasis().transpose() * d;
                btScalar t = 0;
                if (!rayCapsule(lo, ld, -round->axis, round->axis, round->radius, t) || t >= best) return;
                const btVector3 p = lo + ld * t;
                const btScalar along = std::clamp(p.dot(round->axis) / std::max(round->axis.length2(), btScalar(1e-12f)),
                                                  btScalar(-1), btScalar(1));
                best = t, hitObject = co, hitNormal = pose.getBasis() * (p - round->axis * along), hitPart = -1;
                return;
            }
            ClosestRay cb(from, to, filter);
            cb.m_closestHitFraction = best;
            btCollisionWorld::rayTestSingle(fromT, toT, const_cast<btCollisionObject*>(co), co->getCollisionShape(),
                                            co->getWorldTransform(), cb);
            if (cb.hasHit() && cb.m_closestHitFraction < best)
                best = cb.m_closestHitFraction, hitObject = co, hitNormal = cb.m_hitNormalWorld, hitPart = cb.part;
        },
        [&] { return best; });
    if (!hitObject) return std::nullopt;
    const PhysicsEntry* e = entryOf(hitObject);
    RaycastHit hit;
    hit.object = e->object;
    hit.collider = colliderOf(*e, hitPart);
    hit.point = fromBt(from + d * best);
    hit.normal = safeDirection(fromBt(hitNormal));
    hit.distance = best * dist;
    return hit;
}

std::vector<RaycastHit> PhysicsWorld::raycastAll(Vec3 origin, Vec3 direction, float maxDistance,
                                                 std::uint32_t layerMask, QueryTriggers triggers) const {
    std::vector<RaycastHit> hits;
    const Vec3 dir = safeDirection(direction);
    if (dir == Vec3(0, 0, 0) || !(maxDistance > 0)) return hits;
    const float dist = finiteDistance(maxDistance);
    const btVector3 from = bt(origin), to = bt(origin + dir * dist);
    AllRays cb(from, to, {layerMask, triggers == QueryTriggers::Collide, nullptr, nullptr});
    impl_->dynamics.rayTest(from, to, cb);
    for (int i = 0; i < cb.m_collisionObjects.size(); ++i) {
        const PhysicsEntry* e = entryOf(cb.m_collisionObjects[i]);
        RaycastHit hit;
        hit.object = e->object;
        hit.collider = colliderOf(*e, cb.parts[static_cast<size_t>(i)]);
        hit.point = fromBt(cb.m_hitPointWorld[i]);
        hit.normal = safeDirection(fromBt(cb.m_hitNormalWorld[i]));
        hit.distance = cb.m_hitFractions[i] * dist;
        hits.push_back(hit);
    }
    std::stable_sort(hits.begin(), hits.end(), [](const RaycastHit& a, const RaycastHit& b) { return a.distance < b.distance; });
    return hits;
}

std::optional<RaycastHit> PhysicsWorld::sphereCast(Vec3 origin, float radius, Vec3 direction, float maxDistance,
                                                   std::uint32_t layerMask, QueryTriggers triggers) const {
    const Vec3 dir = safeDirection(direction);
    if (dir == Vec3(0, 0, 0) || !(maxDistance > 0) || !(radius > 0)) return std::nullopt;
    const float dist = finiteDistance(maxDistance);
    btSphereShape sphere(radius);
    const btTransform from(btQuaternion::getIdentity(), bt(origin));
    const btTransform to(btQuaternion::getIdentity(), bt(origin + dir * dist));
    ClosestSweep cb(from.getOrigin(), to.getOrigin(), {layerMask, triggers == QueryTriggers::Collide, nullptr, nullptr});
    impl_->dynamics.convexSweepTest(&sphere, from, to, cb);
    if (!cb.hasHit()) return std::nullopt;
    const PhysicsEntry* e = entryOf(cb.m_hitCollisionObject);
    RaycastHit hit;
    hit.object = e->object;
    hit.collider = colliderOf(*e, cb.part);
    hit.point = fromBt(cb.m_hitPointWorld);
    hit.normal = safeDirection(fromBt(cb.m_hitNormalWorld));
    if (glm::dot(hit.normal, dir) > 0) hit.normal = -hit.normal;
    hit.distance = cb.m_closestHitFraction * dist;
    return hit;
}

std::vector<Collider*> PhysicsWorld::overlapSphere(Vec3 center, float radius, std::uint32_t layerMask,
                                                   QueryTriggers triggers) const {
    std::vector<Collider*> out;
    if (!(radius > 0)) return out;
    btSphereShape sphere(radius);
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), bt(center)));
    Overlaps cb(&query, {layerMask, triggers == QueryTriggers::Collide, nullptr, nullptr});
    impl_->dynamics.contactTest(&query, cb);
    std::sort(cb.found.begin(), cb.found.end(),
              [](auto& a, auto& b) { return a.first != b.first ? a.first < b.first : a.second.second < b.second.second; });
    for (auto& [serial, found] : cb.found) {
        Collider* c = colliderOf(*found.first, found.second);
        if (found.first->kind == PhysicsEntry::Body && found.first->parts.size() > 1 && found.second >= 0)
            c = found.first->parts[static_cast<size_t>(found.second) % found.first->parts.size()];
        if (c && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

void PhysicsWorld::syncTransforms() {
    auto& impl = *impl_;
    bool staticMoved = false;
    // Copied: rebuilding never adds or removes entries, but stay safe against it.
    std::vector<PhysicsEntry*>& all = impl.syncScratch;
    all.clear();
    for (auto& e : impl.entries) all.push_back(e.get());
    // Colliders come in scene order, so neighbours often share a parent (a location's walls):
    // its pose is worked out once for all of them, to the same bits as Transform::worldPose.
    const Object* lastParent = nullptr;
    Vec3 parentPosition, parentScale;
    Quat parentRotation;
    for (PhysicsEntry* e : all) {
        Vec3 p, s;
        Quat q;
        const Transform& t = e->object->transform;
        if (const Object* parent = e->object->parent()) {
            if (parent != lastParent) {
                parent->transform.worldPose(parentPosition, parentRotation, parentScale);
                lastParent = parent;
            }
            p = parentPosition + parentRotation * (parentScale * t.localPosition);
            q = parentRotation * t.localRotation;
            s = parentScale * t.localScale;
        } else {
            t.worldPose(p, q, s);
        }
        const int layer = std::clamp(e->object->layer, 0, kLayers - 1);
        switch (e->kind) {
            case PhysicsEntry::Standalone: {
                if (s != e->scale || layer != e->layer || !(e->collider->shape() == e->shapeKey) ||
                    e->collider->isTrigger != e->trigger) {
                    impl.buildStandalone(*e, world_);
                    staticMoved = true;
                } else if (p != e->pos || q != e->rot) {
                    e->pos = p, e->rot = q;
                    if (e->co) {
                        e->co->setWorldTransform(Impl::poseOf(p, q) * e->offset);
                        if (e->inBullet) impl.dynamics.updateSingleAabb(e->co.get());
                    }
                    staticMoved = staticMoved || !e->trigger;
                }
                break;
            }
            case PhysicsEntry::Body: {
                bool rebuild = s != e->scale || layer != e->layer || e->body->mass != e->mass ||
                               e->body->isKinematic != e->kinematic || e->body->useGravity != e->gravity ||
                               e->body->continuousCollision != e->continuous ||
                               e->partShapes.size() != e->parts.size();
                for (size_t i = 0; !rebuild && i < e->parts.size(); ++i)
                    rebuild = !(e->parts[i]->shape() == e->partShapes[i]);
                if (rebuild) {
                    impl.buildBody(*e);
                } else if (auto* rb = rigidOf(e->co.get())) {
                    if (e->kinematic) {
                        e->pos = p, e->rot = q;
                        e->motion->setWorldTransform(Impl::poseOf(p, q));
                    } else if (p != e->pos || q != e->rot) {
                        // Moved by code: a teleport.
                        e->pos = p, e->rot = q;
                        rb->setWorldTransform(Impl::poseOf(p, q));
                        rb->setInterpolationWorldTransform(rb->getWorldTransform());
                        e->motion->setWorldTransform(rb->getWorldTransform());
                        impl.dynamics.updateSingleAabb(rb);
                        rb->activate(true);
                    }
                }
                break;
            }
            case PhysicsEntry::Controller: {
                auto& c = *e->controller;
                if (layer != e->layer || c.radius != e->radius || c.height != e->height || c.center != e->center) {
                    impl.buildController(*e);
                } else if (p != e->pos || q != e->rot) {
                    e->pos = p, e->rot = q;
                    e->co->setWorldTransform(Impl::poseOf(p + q * c.center, kIdentity));
                    impl.dynamics.updateSingleAabb(e->co.get());
                }
                break;
            }
        }
    }
    if (staticMoved) impl.wakeBodies();
}

void PhysicsWorld::step() {
    auto& impl = *impl_;
    syncTransforms();
    // Drag as a per-step scale of the velocities.
    for (auto& e : impl.entries) {
        if (e->kind != PhysicsEntry::Body || e->kinematic) continue;
        if (auto* rb = rigidOf(e->co.get())) {
            const float lin = std::max(0.0f, 1.0f - e->body->drag * kStep);
            const float ang = std::max(0.0f, 1.0f - e->body->angularDrag * kStep);
            if (lin != 1.0f) rb->setLinearVelocity(rb->getLinearVelocity() * lin);
            if (ang != 1.0f) rb->setAngularVelocity(rb->getAngularVelocity() * ang);
        }
    }
    impl.dynamics.stepSimulation(kStep, 0, kStep);
    ++steps_;
    // Objects that stood still are filed into the broadphase's tree of fixed objects one by
    // one; enough of them (a scene's solids after its load) and the trees are rebuilt here.
    if (const int fixed = impl.broadphase.m_sets[1].m_leaves; fixed != impl.fixedLeaves) {
        impl.treesChanged(std::abs(fixed - impl.fixedLeaves));
        impl.fixedLeaves = fixed;
    }
    impl.rebuildTreesIfChanged();
    // Dynamic bodies write their poses back.
    for (auto& e : impl.entries) {
        if (e->kind != PhysicsEntry::Body || e->kinematic) continue;
        auto* rb = rigidOf(e->co.get());
        if (!rb || !rb->isActive()) continue;
        const btTransform& tr = rb->getWorldTransform();
        Transform& t = e->object->transform;
        t.setPosition(fromBt(tr.getOrigin()));
        t.setRotation(fromBt(tr.getRotation()));
        e->pos = t.position();
        e->rot = t.rotation();
    }
    // Contacts now touching, against those touching after the last step.
    std::map<Impl::Key, Impl::Contact> now;
    const int n = impl.dispatcher.getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = impl.dispatcher.getManifoldByIndexInternal(i);
        const PhysicsEntry* a = entryOf(m->getBody0());
        const PhysicsEntry* b = entryOf(m->getBody1());
        if (!a || !b) continue;
        int touching = -1;
        float impulse = 0;
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& pt = m->getContactPoint(k);
            if (pt.getDistance() < 0.005f) {
                if (touching < 0) touching = k;
                impulse += pt.getAppliedImpulse();
            }
        }
        if (touching < 0) continue;
        const btManifoldPoint& pt = m->getContactPoint(touching);
        Vec3 normalOnB = fromBt(pt.m_normalWorldOnB);  // from b toward a
        if (a->serial > b->serial) {
            std::swap(a, b);
            normalOnB = -normalOnB;
        }
        auto& c = now[{a->serial, b->serial}];
        c.a = a->object;
        c.b = b->object;
        c.trigger = a->trigger || b->trigger;
        c.point = fromBt(pt.getPositionWorldOnB());
        c.normalOnB = normalOnB;
        c.impulse += impulse;
    }
    std::vector<std::pair<Impl::Contact, bool>> events;
    for (auto& [key, c] : impl.contacts)
        if (!now.count(key)) events.push_back({c, false});
    for (auto& [key, c] : now)
        if (!impl.contacts.count(key)) events.push_back({c, true});
    impl.contacts = std::move(now);
    for (auto& [c, enter] : events) deliver(c, enter);
}

// ---- registration from the components -------------------------------------------------------------

void PhysicsWorld::addCollider(Collider& c) {
    if (c.entry_) return;
    auto& impl = *impl_;
    c.physics_ = this;
    if (Impl::joinsBody(c))
        if (PhysicsEntry* body = impl.bodyEntryOf(c.object())) {
            body->parts.push_back(&c);
            c.entry_ = body;
            impl.buildBody(*body);
            return;
        }
    PhysicsEntry& e = impl.make(PhysicsEntry::Standalone, c.object());
    e.collider = &c;
    c.entry_ = &e;
    impl.buildStandalone(e, world_);
    if (!e.trigger) impl.wakeBodies();
}

void PhysicsWorld::removeCollider(Collider& c) {
    PhysicsEntry* e = c.entry_;
    if (!e) return;
    c.entry_ = nullptr;
    c.physics_ = nullptr;
    if (e->kind == PhysicsEntry::Body) {
        std::erase(e->parts, &c);
        impl_->buildBody(*e);
        if (e->parts.empty()) deliverExits(impl_->endContacts(*e));  // out of Bullet until a collider comes
        return;
    }
    deliverExits(impl_->erase(*e));
}

void PhysicsWorld::addBody(Rigidbody& r) {
    if (r.entry_) return;
    auto& impl = *impl_;
    r.physics_ = this;
    PhysicsEntry& e = impl.make(PhysicsEntry::Body, r.object());
    e.body = &r;
    r.entry_ = &e;
    // The object's colliders that were static become the body's shape.
    std::vector<Collider*> moving;
    for (auto& comp : r.object().components())
        if (auto* c = dynamic_cast<Collider*>(comp.get()); c && c->entry_ && Impl::joinsBody(*c)) moving.push_back(c);
    std::vector<Impl::Contact> ended;
    for (auto* c : moving) {
        auto gone = impl.erase(*c->entry_);
        ended.insert(ended.end(), gone.begin(), gone.end());
        c->entry_ = &e;
        e.parts.push_back(c);
    }
    impl.buildBody(e);
    deliverExits(ended);
}

void PhysicsWorld::removeBody(Rigidbody& r) {
    PhysicsEntry* e = r.entry_;
    if (!e) return;
    r.entry_ = nullptr;
    r.physics_ = nullptr;
    if (auto* rb = rigidOf(e->co.get())) {
        r.velocity_ = fromBt(rb->getLinearVelocity());
        r.angularVelocity_ = fromBt(rb->getAngularVelocity());
    }
    const std::vector<Collider*> parts = e->parts;
    for (auto* c : parts) c->entry_ = nullptr, c->physics_ = nullptr;
    auto ended = impl_->erase(*e);
    // A body switched off leaves its colliders behind as static ones; a destroyed object's go.
    if (!r.object().isDestroyed())
        for (auto* c : parts) addCollider(*c);
    deliverExits(ended);
}

void PhysicsWorld::addController(CharacterController& c) {
    if (c.entry_) return;
    c.physics_ = this;
    PhysicsEntry& e = impl_->make(PhysicsEntry::Controller, c.object());
    e.controller = &c;
    c.entry_ = &e;
    impl_->buildController(e);
}

void PhysicsWorld::removeController(CharacterController& c) {
    PhysicsEntry* e = c.entry_;
    if (!e) return;
    c.entry_ = nullptr;
    c.physics_ = nullptr;
    deliverExits(impl_->erase(*e));
}

void PhysicsWorld::moveController(CharacterController& c) {
    PhysicsEntry* e = c.entry_;
    if (!e || !e->co) return;
    e->pos = c.transform().position();
    e->rot = c.transform().rotation();
    e->co->setWorldTransform(Impl::poseOf(e->pos + e->rot * c.center, kIdentity));
    impl_->dynamics.updateSingleAabb(e->co.get());
}

std::optional<SweepHit> PhysicsWorld::sweepCapsule(const CharacterController& c, float radius, float halfHeight,
                                                   Vec3 from, Vec3 to) const {
    const PhysicsEntry* self = c.entry_;
    const int layer = std::clamp(c.object().layer, 0, kLayers - 1);
    const QueryFilter filter{impl_->matrix[static_cast<size_t>(layer)], false, &c.object(), self};
    const btVector3 a = bt(from), b = bt(to), d = b - a;
    const btVector3 reach(radius + 0.01f, halfHeight + radius + 0.01f, radius + 0.01f);
    std::optional<btCapsuleShape> capsule;  // made only when a shape needs Bullet's sweep
    btScalar best = 1;
    const btCollisionObject* hitObject = nullptr;
    btVector3 hitNormal(0, 1, 0), hitPoint(0, 0, 0);
    btVector3 lo = a, hi = a;
    lo.setMin(b);
    hi.setMax(b);
    walkBox(impl_->queryTrees(), impl_->queryStack, lo - reach, hi + reach,
            [&](const btBroadphaseProxy* proxy) {
                const auto* co = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                if (!filter.accepts(co)) return;
                const btTransform& pose = co->getWorldTransform();
                const btMatrix3x3& basis = pose.getBasis();
                const btBoxShape* box = boxOf(co);
                // An upright box (turned about y only, or upside down) keeps the capsule's axis on
                // its own: the capsule then sweeps like a sphere against the box grown by the
                // capsule's straight part along y.
                if (box && std::abs(basis[1][1]) > 1 - 1e-6f) {
                    const btVector3 e = box->getHalfExtentsWithMargin();
                    const btVector3 grown = e + btVector3(0, halfHeight, 0);
                    btScalar t = 0;
                    btVector3 touch;
                    const btVector3 la = pose.invXform(a), ld = basis.transpose() * d;
                    if (!sphereSweepBox(la, ld, radius, grown, t, touch) || t >= best) return;
                    const btVector3 centre = la + ld * t;
                    btVector3 n = centre - touch;
                    n = n.length2() > 1e-12f ? n.normalized() : btVector3(0, 1, 0);
                    touch.setY(std::clamp(touch.y(), -e.y(), e.y()));
                    best = t, hitObject = co, hitNormal = basis * n, hitPoint = pose * touch;
                    return;
                }
                if (!capsule) capsule.emplace(radius, 2 * halfHeight);
                const btTransform fromT(btQuaternion::getIdentity(), a), toT(btQuaternion::getIdentity(), b);
                ClosestSweep cb(a, b, filter);
                cb.m_closestHitFraction = best;
                btCollisionWorld::objectQuerySingle(&*capsule, fromT, toT, const_cast<btCollisionObject*>(co),
                                                    co->getCollisionShape(), pose, cb, 0);
                if (cb.hasHit() && cb.m_closestHitFraction < best)
                    best = cb.m_closestHitFraction, hitObject = co, hitNormal = cb.m_hitNormalWorld,
                    hitPoint = cb.m_hitPointWorld;
            });
    if (!hitObject) return std::nullopt;
    SweepHit hit;
    hit.distance = best * glm::length(to - from);
    hit.point = fromBt(hitPoint);
    hit.normal = safeDirection(fromBt(hitNormal));
    hit.object = entryOf(hitObject)->object;
    return hit;
}

// Velocities are Bullet's while the body is in the physics, else the values kept to apply
// when it joins.
Vec3 PhysicsWorld::bodyVelocity(const Rigidbody& r) const {
    return readBody(r.entry_, &btRigidBody::getLinearVelocity, r.velocity_);
}
void PhysicsWorld::setBodyVelocity(Rigidbody& r, Vec3 v) {
    r.velocity_ = v;
    writeBody(rigidOf(r.entry_), &btRigidBody::setLinearVelocity, v);
}
Vec3 PhysicsWorld::bodyAngularVelocity(const Rigidbody& r) const {
    return readBody(r.entry_, &btRigidBody::getAngularVelocity, r.angularVelocity_);
}
void PhysicsWorld::setBodyAngularVelocity(Rigidbody& r, Vec3 v) {
    r.angularVelocity_ = v;
    writeBody(rigidOf(r.entry_), &btRigidBody::setAngularVelocity, v);
}
void PhysicsWorld::applyForce(Rigidbody& r, Vec3 force, bool impulse) {
    writeBody(pushable(r.entry_), impulse ? &btRigidBody::applyCentralImpulse : &btRigidBody::applyCentralForce, force);
}
void PhysicsWorld::applyTorque(Rigidbody& r, Vec3 torque, bool impulse) {
    writeBody(pushable(r.entry_), impulse ? &btRigidBody::applyTorqueImpulse : &btRigidBody::applyTorque, torque);
}

void registerPhysicsTypes(Registry& registry) {
    registry.add<BoxCollider>()
        .add<SphereCollider>()
        .add<CapsuleCollider>()
        .add<MeshCollider>()
        .add<Rigidbody>()
        .add<CharacterController>();
}

}  // namespace engine
