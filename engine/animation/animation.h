#pragma once
// Named animation clips on an object: play, cross-fade, stop, per-clip speed, and tracks that
// move the transform of the object or of a child with linear keyframes. The clip format is in
// docs/animation.md.
//
// When it runs: an Animation advances in its own frame callback, in scene order. A behaviour
// earlier in scene order that calls Play sees the pose move this frame; a later one, the next
// frame. Each state keeps the game time it was last brought up to, so a clip's time is always
// the game time since it was started (times its speed), whichever order the callbacks run in.
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/object.h"

namespace engine {

class Registry;

enum class WrapMode : int { Once = 0, Loop = 1, Clamp = 2 };
inline const EnumNames& enumNames(WrapMode) {
    static const EnumNames names{{{"Once", 0}, {"Loop", 1}, {"Clamp", 2}}};
    return names;
}

// What a track moves. Transform properties take three floats (Euler degrees for the rotation).
enum class TrackProperty : int { LocalPosition = 0, LocalRotation = 1, LocalScale = 2 };

struct Keyframe {
    float time = 0;
    std::vector<float> value;

    static void describe(Describe<Keyframe>& d) { d.field("time", &Keyframe::time).field("value", &Keyframe::value); }
    static constexpr const char* kType = "Keyframe";
};

struct AnimationTrack {
    std::string target;    // "" the animated object itself, else a path below it ("Gun/Model")
    std::string property;  // "localPosition", "localRotation" (Euler degrees), "localScale"
    std::vector<Keyframe> keys;

    // Linear between keys, held before the first and after the last.
    Vec3 sample(float t) const;

    static void describe(Describe<AnimationTrack>& d) {
        d.field("target", &AnimationTrack::target).field("property", &AnimationTrack::property).field("keys", &AnimationTrack::keys);
    }
    static constexpr const char* kType = "AnimationTrack";
};

struct AnimationClip {
    std::string name;
    float length = 1;   // seconds at speed 1
    WrapMode wrap = WrapMode::Once;
    float speed = 1;    // the state's starting speed
    std::vector<AnimationTrack> tracks;

    static void describe(Describe<AnimationClip>& d) {
        d.field("name", &AnimationClip::name)
            .field("length", &AnimationClip::length)
            .field("wrap", &AnimationClip::wrap)
            .field("speed", &AnimationClip::speed)
            .field("tracks", &AnimationClip::tracks);
    }
    static constexpr const char* kType = "AnimationClip";
};

// What is wrong with a clip, or empty when it is sound.
std::string validateClip(const AnimationClip& clip);

// A shared clip file under assets/animations/, named without folder or extension.
struct ClipFile {
    std::string name;
    std::shared_ptr<const std::vector<AnimationClip>> clips;
};

// The playing state of one clip.
struct AnimationState {
    const AnimationClip* clip = nullptr;
    std::string name;
    float time = 0;       // seconds into the clip (wrapped for a looping clip)
    float speed = 1;
    float weight = 0;
    bool enabled = false; // playing
    float length() const { return clip ? clip->length : 0; }
    float normalizedTime() const { return length() > 0 ? time / length() : 0; }

private:
    friend class Animation;
    float fadeTarget = 0;
    float fadeRate = 0;          // weight per second; 0: no fade running
    double clock = 0;            // the game time the state was last brought up to
    std::vector<int> bindings;   // per track, the index of the property it drives (-1: none)
};

class Animation final : public Behaviour {
public:
    std::vector<AnimationClip> clips;  // inline clips (after those of clipFile; a same name replaces)
    ClipFile clipFile;
    std::string defaultClip;           // played at start when playAutomatically
    bool playAutomatically = true;

    // Plays `name` from its start (or on from where it is, if it already plays), stopping the others.
    void play(const std::string& name);
    // Fades `name` in and every other clip out over `fadeLength` seconds of game time.
    void crossFade(const std::string& name, float fadeLength = 0.3f);
    void stop();                          // every clip, rewound
    void stop(const std::string& name);
    bool isPlaying(const std::string& name);
    bool isPlayingAny();
    bool hasClip(const std::string& name);
    // The clip by name; a clip of length 0 (logged once) when there is none.
    const AnimationClip& clip(const std::string& name);
    // The state by name; null (logged once) when there is none.
    AnimationState* state(const std::string& name);
    void setSpeed(const std::string& name, float speed);
    // Every state, in the order the clips are listed. Stable while the component lives.
    const std::deque<AnimationState>& states();
    // Adds (or replaces) a clip from code.
    void addClip(AnimationClip clip);
    std::vector<std::string> playingClips();

    void onEnable() override;
    void start() override;
    void update() override;

    static void describe(Describe<Animation>& d);
    static constexpr const char* kType = "Animation";

private:
    struct Binding {
        std::string target;
        TrackProperty property;
        ObjRef object;
        bool found = false;
        Vec3 rest{0, 0, 0};
        Quat restRotation = kIdentity;
    };
    void resolve();
    AnimationState* find(const std::string& name);
    void missing(const std::string& name);
    int bind(const std::string& target, TrackProperty property);
    void advance(AnimationState& s, float dt);
    void applyPose();

    bool resolved_ = false;
    std::deque<AnimationClip> owned_;    // the resolved clips; states point into them
    std::deque<AnimationState> states_;
    std::vector<Binding> bindings_;
    std::set<std::string> warned_;
    AnimationClip none_ = [] {
        AnimationClip c;
        c.length = 0;
        return c;
    }();
};

// The animation component type (called from registerEngineTypes).
void registerAnimationTypes(Registry& registry);

// A clip list validates each clip and rejects two clips of one name.
class ClipListType final : public SequenceType {
public:
    ClipListType();
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;
    // The check, for one object the clip animates, that each of its tracks' targets is there.
    static void deferTrackTargets(const AnimationClip& clip, LoadContext& context);

protected:
    size_t size(const void* v) const override { return static_cast<const std::vector<AnimationClip>*>(v)->size(); }
    bool resize(void* v, size_t n) const override {
        static_cast<std::vector<AnimationClip>*>(v)->resize(n);
        return true;
    }
    void* at(void* v, size_t i) const override { return &(*static_cast<std::vector<AnimationClip>*>(v))[i]; }
};
template <>
struct TypeOf<std::vector<AnimationClip>> {
    static const TypeInfo& get() {
        static const ClipListType type;
        return type;
    }
};

// A clip file field reads the shared file when the scene loads.
class ClipFileType final : public TypeInfo {
public:
    ClipFileType() : TypeInfo("ClipFile") {}
    std::string toText(const void* value) const override { return static_cast<const ClipFile*>(value)->name; }
    bool fromJson(void* value, const nlohmann::json& json, LoadContext& context) const override;
};
template <>
struct TypeOf<ClipFile> {
    static const TypeInfo& get() {
        static const ClipFileType type;
        return type;
    }
};

}  // namespace engine
