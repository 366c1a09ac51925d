/*
 * Reads animation clips, checks them, and blends the playing ones into object transforms each
 * frame. Loading goes through ClipFileType and ClipListType, which turn down bad clips and defer
 * the check of track targets. On first use, resolve merges file and inline clips into owned_, and
 * addClip gives each a state whose bindings are indices into the shared bindings_ list. play,
 * crossFade and stop only change states; update then moves their clocks, weights and times, and
 * applyPose writes the weighted result. States point into owned_, so that list may only grow at
 * its end.
 */
#include "engine/animation/animation.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/core/load_context.h"
#include "engine/core/world.h"

namespace engine {

namespace {

// Leaves `out` untouched for an unknown name. Both rotation names give one property, so tracks
// using either share a binding.
bool propertyByName(std::string_view name, TrackProperty& out) {
    if (name == "localPosition") out = TrackProperty::LocalPosition;
    else if (name == "localRotation" || name == "localEulerAngles") out = TrackProperty::LocalRotation;
    else if (name == "localScale") out = TrackProperty::LocalScale;
    else return false;
    return true;
}

size_t valueCount(TrackProperty) { return 3; }

// Missing components stay 0 and extra ones are ignored, so {5} gives (5, 0, 0). Clips added from
// code reach this without passing validateClip.
Vec3 keyValue(const Keyframe& k) {
    Vec3 v{0, 0, 0};
    for (size_t i = 0; i < 3 && i < k.value.size(); ++i) v[static_cast<int>(i)] = k.value[i];
    return v;
}

// A target path stays below the animated object.
bool safeTargetPath(const std::string& path) {
    // Empty stands for the animated object itself.
    if (path.empty()) return true;
    if (path.front() == '/' || path.back() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        // The min turns "not found" into the path's end. "Gun/Model" yields "Gun" (start moves to
        // 4), then "Model" (start moves to 10, past size 9, and the loop ends).
        const size_t slash = std::min(path.find('/', start), path.size());
        const std::string_view part(path.data() + start, slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = slash + 1;
    }
    return true;
}

}  // namespace

// ---- clips ------------------------------------------------------------------------------------------

Vec3 AnimationTrack::sample(float t) const {
    if (keys.empty()) return {0, 0, 0};
    if (t <= keys.front().time) return keyValue(keys.front());
    for (size_t i = 1; i < keys.size(); ++i) {
        // The strict comparison makes the later of two keys at one time win from that time on,
        // which gives a jump. With keys at 1 and 3, t = 1.5 gives f = 0.5 / 2 = 0.25.
        if (t < keys[i].time) {
            const Keyframe& a = keys[i - 1];
            const Keyframe& b = keys[i];
            const float span = b.time - a.time;
            const float f = span > 0 ? (t - a.time) / span : 1.0f;
            return lerp(keyValue(a), keyValue(b), f);
        }
    }
    return keyValue(keys.back());
}

// Stops at the first problem found, so the text names one fault even if the clip has several.
std::string validateClip(const AnimationClip& clip) {
    if (clip.name.empty()) return "a clip needs a name";
    const std::string who = "clip '" + clip.name + "': ";
    // NaN would pass the `<= 0` test, hence the separate finite check. update divides by this
    // length when it wraps a looping clip.
    if (!std::isfinite(clip.length) || clip.length <= 0) return who + "length must be above 0";
    // Zero and negative speeds are allowed: the clip then stands still or runs backwards.
    if (!std::isfinite(clip.speed)) return who + "speed must be a number";
    for (size_t t = 0; t < clip.tracks.size(); ++t) {
        const AnimationTrack& track = clip.tracks[t];
        const std::string tw = who + "track " + std::to_string(t) + ": ";
        TrackProperty p;
        if (!propertyByName(track.property, p))
            return tw + "unknown property '" + track.property + "' (localPosition, localRotation, localScale)";
        if (!safeTargetPath(track.target)) return tw + "target '" + track.target + "' is not a path below the object";
        if (track.keys.empty()) return tw + "needs at least one key";
        for (size_t k = 0; k < track.keys.size(); ++k) {
            const Keyframe& key = track.keys[k];
            const std::string kw = tw + "key " + std::to_string(k) + ": ";
            if (!std::isfinite(key.time) || key.time < 0 || key.time > clip.length)
                return kw + "time must lie in 0.." + formatFloat(clip.length);
            // Equal times pass, which lets a track jump from one value to another.
            if (k > 0 && key.time < track.keys[k - 1].time) return kw + "keys must be in time order";
            if (key.value.size() != valueCount(p))
                return kw + "expected " + std::to_string(valueCount(p)) + " values, got " + std::to_string(key.value.size());
            for (float f : key.value)
                if (!std::isfinite(f)) return kw + "values must be numbers";
        }
    }
    return {};
}

ClipListType::ClipListType() : SequenceType("clip list", typeOf<AnimationClip>()) {}

bool ClipListType::fromJson(void* value, const nlohmann::json& json, LoadContext& context) const {
    if (!SequenceType::fromJson(value, json, context)) return false;
    auto& list = *static_cast<std::vector<AnimationClip>*>(value);
    bool ok = true;
    // Errors are reported under context.fieldName, so it is extended per clip here and put back
    // before returning.
    const std::string outer = context.fieldName;
    for (size_t i = 0; i < list.size(); ++i) {
        context.fieldName = outer + "[" + std::to_string(i) + "]";
        const std::string problem = validateClip(list[i]);
        if (!problem.empty()) {
            context.fail(problem);
            ok = false;
            // A clip with a problem gets neither the name comparison nor the target check, but the
            // clips after it are still examined.
            continue;
        }
        // Looks only at earlier clips, so a pair of equal names is reported once, at the later
        // one.
        for (size_t j = 0; j < i; ++j)
            if (list[j].name == list[i].name) {
                context.fail("clip '" + list[i].name + "' is listed twice");
                ok = false;
            }
        deferTrackTargets(list[i], context);
    }
    context.fieldName = outer;
    return ok;
}

// A track's target must exist below the animated object once the whole file is read: checked
// for every object the clips are used on.
void ClipListType::deferTrackTargets(const AnimationClip& clip, LoadContext& context) {
    // The set leaves one check per target, however many tracks move it.
    std::set<std::string> targets;
    for (auto& track : clip.tracks)
        if (!track.target.empty()) targets.insert(track.target);
    for (auto& target : targets) context.deferReference("./" + target, [](LoadContext&, Object*) { return true; });
}

// Turns a file name into a shared clip list. `file` is assigned only on success or for null, so a
// failed read leaves it as it was.
bool ClipFileType::fromJson(void* value, const nlohmann::json& json, LoadContext& context) const {
    auto& file = *static_cast<ClipFile*>(value);
    if (json.is_null()) {
        file = ClipFile{};
        return true;
    }
    if (!json.is_string()) {
        context.fail("expected the name of a clip file under animations/, got " + json.dump());
        return false;
    }
    const std::string name = json.get<std::string>();
    // Without separators or ".." the name cannot lead out of animations/. A name such as "a..b" is
    // refused as well.
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name.find("..") != std::string::npos) {
        context.fail("'" + name + "' is not a clip file name (a name under animations/, without .json)");
        return false;
    }
    const std::string relative = "animations/" + name + ".json";
    std::string error;
    auto doc = context.world().assets().readJson(relative, error);
    if (!doc) {
        context.fail(error);
        return false;
    }
    // The size test refuses any key beside "clips".
    if (!doc->is_object() || !doc->contains("clips") || doc->size() != 1) {
        context.fail(relative + ": expected { \"clips\": [ CLIP, ... ] }");
        return false;
    }
    const std::string outer = context.fieldName;
    context.fieldName = outer + " (" + relative + ") clips";
    // Read and checked once per world; each later use checks only its own track targets.
    const std::string key = "clips of " + relative;
    // The cast is unchecked, so nothing but a clip list may be kept under this key.
    auto clips = std::static_pointer_cast<const std::vector<AnimationClip>>(context.world().assets().made(key));
    bool ok = true;
    if (clips) {
        const std::string list = context.fieldName;
        // The clips were validated when first read, but their targets depend on the object using
        // them, so these are checked again for each use.
        for (size_t i = 0; i < clips->size(); ++i) {
            context.fieldName = list + "[" + std::to_string(i) + "]";
            ClipListType::deferTrackTargets((*clips)[i], context);
        }
    } else {
        auto read = std::make_shared<std::vector<AnimationClip>>();
        ok = typeOf<std::vector<AnimationClip>>().fromJson(read.get(), (*doc)["clips"], context);
        // Only a sound list is kept; after a failure the next use reads and reports the clips
        // again.
        if (ok) context.world().assets().keepMade(key, read);
        clips = std::move(read);
    }
    context.fieldName = outer;
    if (!ok) return false;
    file.name = name;
    file.clips = std::move(clips);
    return true;
}

// ---- the component ------------------------------------------------------------------------------------

void Animation::resolve() {
    if (resolved_) return;
    // Set before the work because addClip calls resolve itself and would otherwise recurse without
    // end.
    resolved_ = true;
    auto take = [this](const AnimationClip& c) {
        for (auto& existing : owned_)
            if (existing.name == c.name) {
                // Replacing in place keeps the earlier clip's position in the order. The file's
                // clips are taken first, so an inline clip of the same name wins.
                existing = c;
                return;
            }
        owned_.push_back(c);
    };
    if (clipFile.clips)
        for (auto& c : *clipFile.clips) take(c);
    for (auto& c : clips) take(c);
    // Each name is already in owned_, so addClip finds its slot and adds nothing to the deque,
    // which would invalidate this loop's iterators.
    for (auto& c : owned_) addClip(c);
}

void Animation::addClip(AnimationClip c) {
    resolve();
    AnimationClip* slot = nullptr;
    for (auto& existing : owned_)
        if (existing.name == c.name) slot = &existing;
    // Growing a deque at its end leaves its elements in place, so the clip pointers held by other
    // states stay valid.
    if (!slot) slot = &owned_.emplace_back();
    if (slot != &c) *slot = std::move(c);
    // Replacing a clip keeps its state, with time, weight, speed and any fade, so a playing clip
    // goes on with the new tracks. Only a new state takes the clip's own speed.
    AnimationState* s = find(slot->name);
    if (!s) {
        s = &states_.emplace_back();
        s->name = slot->name;
        s->speed = slot->speed;
    }
    s->clip = slot;
    // The new clip may be shorter than the one it replaces.
    if (s->time > slot->length) s->time = slot->length;
    s->bindings.clear();
    for (auto& track : slot->tracks) {
        TrackProperty p = TrackProperty::LocalPosition;
        const bool known = propertyByName(track.property, p) && safeTargetPath(track.target);
        // An unusable track still gets an entry, -1, because applyPose matches tracks and bindings
        // by index.
        s->bindings.push_back(known ? bind(track.target, p) : -1);
    }
}

// Gives each pair of target and property one entry, so that clips moving the same thing meet in
// one sum. Returns an index because bindings_ is a vector and its elements may move.
int Animation::bind(const std::string& target, TrackProperty property) {
    for (size_t i = 0; i < bindings_.size(); ++i)
        if (bindings_[i].target == target && bindings_[i].property == property) return static_cast<int>(i);
    Binding b;
    b.target = target;
    b.property = property;
    Object* o = target.empty() ? &object() : object().findChild(target);
    b.object = o;
    if (o) {
        // The rest pose is taken once, when the pair is first bound, and not renewed when a clip
        // is replaced. For a rotation only restRotation is used.
        b.rest = property == TrackProperty::LocalScale ? o->transform.localScale : o->transform.localPosition;
        b.restRotation = o->transform.localRotation;
    } else {
        world().log().diagnostic("Animation '" + object().path() + "' has no child '" + target + "' to animate");
    }
    // A binding without an object is stored too: later tracks find it, so the message is not
    // repeated and the child is not looked up again.
    bindings_.push_back(std::move(b));
    return static_cast<int>(bindings_.size() - 1);
}

AnimationState* Animation::find(const std::string& name) {
    for (auto& s : states_)
        if (s.name == name) return &s;
    return nullptr;
}

void Animation::missing(const std::string& name) {
    // insert reports true only for a name not yet in the set, which limits the log to one line per
    // name.
    if (warned_.insert(name).second)
        world().log().diagnostic("Animation '" + object().path() + "' has no clip '" + name + "'");
}

bool Animation::hasClip(const std::string& name) {
    resolve();
    return find(name) != nullptr;
}

const AnimationClip& Animation::clip(const std::string& name) {
    resolve();
    // The reference leads into owned_, so replacing the clip through addClip changes what the
    // caller sees.
    if (auto* s = find(name)) return *s->clip;
    missing(name);
    return none_;
}

AnimationState* Animation::state(const std::string& name) {
    resolve();
    auto* s = find(name);
    if (!s) missing(name);
    return s;
}

const std::deque<AnimationState>& Animation::states() {
    resolve();
    return states_;
}

void Animation::setSpeed(const std::string& name, float speed) {
    // An infinite or NaN speed would spoil the state's time for good; 0 holds the clip still
    // instead.
    if (auto* s = state(name)) s->speed = std::isfinite(speed) ? speed : 0.0f;
}

void Animation::play(const std::string& name) {
    resolve();
    AnimationState* target = find(name);
    if (!target) return missing(name);
    for (auto& s : states_)
        if (&s != target) {
            s.enabled = false;
            s.time = 0;
            s.weight = 0;
            s.fadeRate = 0;
        }
    // A clip already playing keeps its time and clock. Otherwise the clock starts now, or the next
    // update would count the time it stood idle.
    if (!target->enabled) {
        target->time = 0;
        target->clock = world().time().timeExact();
    }
    target->enabled = true;
    target->weight = 1;
    // Cancels a fade-out that may be running on this clip.
    target->fadeTarget = 1;
    target->fadeRate = 0;
}

void Animation::crossFade(const std::string& name, float fadeLength) {
    resolve();
    AnimationState* target = find(name);
    if (!target) return missing(name);
    // Written as a negation so that NaN also falls through to play.
    if (!(fadeLength > 0)) return play(name);
    const double now = world().time().timeExact();
    if (!target->enabled) {
        target->enabled = true;
        target->time = 0;
        target->weight = 0;
        target->clock = now;
    }
    // Each weight reaches its goal in fadeLength seconds, wherever it starts from.
    for (auto& s : states_) {
        if (!s.enabled) continue;
        s.fadeTarget = &s == target ? 1.0f : 0.0f;
        // With fadeLength 0.5, a clip at weight 0.4 fades out at 0.8 per second and one starting
        // from 0 rises at 2 per second, so both arrive together.
        s.fadeRate = std::abs(s.fadeTarget - s.weight) / fadeLength;
        // Already at weight 0, so there is nothing to fade out.
        if (s.fadeRate == 0 && &s != target) s.enabled = false;
    }
}

// Transforms are not put back: the object keeps the pose last written.
void Animation::stop() {
    resolve();
    for (auto& s : states_) {
        s.enabled = false;
        s.time = 0;
        s.weight = 0;
        s.fadeRate = 0;
    }
}

void Animation::stop(const std::string& name) {
    resolve();
    AnimationState* s = find(name);
    if (!s) return missing(name);
    s->enabled = false;
    s->time = 0;
    s->weight = 0;
    s->fadeRate = 0;
}

bool Animation::isPlaying(const std::string& name) {
    resolve();
    AnimationState* s = find(name);
    if (!s) {
        missing(name);
        return false;
    }
    // A clip that is fading out still counts as playing.
    return s->enabled;
}

bool Animation::isPlayingAny() {
    resolve();
    return std::any_of(states_.begin(), states_.end(), [](const AnimationState& s) { return s.enabled; });
}

std::vector<std::string> Animation::playingClips() {
    resolve();
    std::vector<std::string> out;
    for (auto& s : states_)
        if (s.enabled) out.push_back(s.name);
    return out;
}

void Animation::start() {
    resolve();
    if (playAutomatically && !defaultClip.empty()) play(defaultClip);
}

void Animation::onEnable() {
    // A disabled animation stands still: it goes on from where it was.
    const double now = world().time().timeExact();
    // Without this, an object disabled at 10 s and enabled at 15 s would jump 5 s ahead in its
    // next update.
    for (auto& s : states_) s.clock = now;
}

void Animation::update() {
    resolve();
    const double now = world().time().timeExact();
    // Collected rather than ended at once, because applyPose skips disabled states and the last
    // pose must still be written.
    std::vector<AnimationState*> finished;
    for (auto& s : states_) {
        if (!s.enabled) continue;
        // The game time since the state was last brought up to date: none for a clip started
        // earlier in this frame.
        const float dt = static_cast<float>(std::max(0.0, now - s.clock));
        s.clock = now;
        if (s.fadeRate > 0) {
            const float step = s.fadeRate * dt;
            // Snaps to the goal instead of overshooting: at weight 0.9 with a step of 0.2 the
            // weight becomes exactly 1.
            if (std::abs(s.fadeTarget - s.weight) <= step) {
                s.weight = s.fadeTarget;
                s.fadeRate = 0;
            } else {
                s.weight += s.fadeTarget > s.weight ? step : -step;
            }
        }
        const float len = s.clip->length;
        // Speed scales the clip's time only; fades above run on plain game time.
        s.time += dt * s.speed;
        switch (s.clip->wrap) {
        case WrapMode::Once:
            // The second test ends a clip that runs backwards.
            if (s.time >= len || s.time < 0) {
                s.time = std::clamp(s.time, 0.0f, len);
                finished.push_back(&s);
            }
            break;
        case WrapMode::Loop:
            // fmod keeps the sign, so a backwards loop needs the length added: with length 2, -0.5
            // becomes 1.5.
            s.time = std::fmod(s.time, len);
            if (s.time < 0) s.time += len;
            break;
        case WrapMode::Clamp:
            // Holds the end pose and stays enabled until it is stopped or faded out.
            s.time = std::clamp(s.time, 0.0f, len);
            break;
        }
        // A completed fade-out. A state may be listed twice when its clip ends in the same frame,
        // which does no harm as the reset below can be repeated.
        if (s.fadeRate == 0 && s.fadeTarget == 0 && s.weight == 0) finished.push_back(&s);
    }
    applyPose();
    for (auto* s : finished) {
        s->enabled = false;
        s->time = 0;
        s->weight = 0;
        s->fadeRate = 0;
    }
}

// Works in two passes: sum the weighted samples per binding over all playing states, then mix each
// sum with the rest pose and write it to the object.
void Animation::applyPose() {
    struct Sum {
        float weight = 0;
        Vec3 value{0, 0, 0};
        // All zero rather than identity, since weighted rotations are added to it.
        Quat rotation{0, 0, 0, 0};
        bool any = false;
    };
    std::vector<Sum> sums(bindings_.size());
    for (auto& s : states_) {
        if (!s.enabled || s.weight <= 0) continue;
        const auto& tracks = s.clip->tracks;
        const auto& which = s.bindings;
        for (size_t t = 0; t < tracks.size() && t < which.size(); ++t) {
            if (which[t] < 0) continue;
            Sum& sum = sums[static_cast<size_t>(which[t])];
            const Vec3 v = tracks[t].sample(s.time);
            if (bindings_[static_cast<size_t>(which[t])].property == TrackProperty::LocalRotation) {
                Quat q = eulerToQuat(v);
                // q and -q are the same rotation, but adding opposite signs would make them cancel
                // out.
                if (sum.any && glm::dot(sum.rotation, q) < 0) q = -q;  // blend along the short way
                sum.rotation = sum.rotation + q * s.weight;
            } else {
                sum.value += v * s.weight;
            }
            sum.weight += s.weight;
            sum.any = true;
        }
    }
    for (size_t i = 0; i < bindings_.size(); ++i) {
        const Sum& sum = sums[i];
        Binding& b = bindings_[i];
        Object* o = b.object.get();
        if (!sum.any || !o) continue;  // an undriven property is left to the game
        // Weights short of 1 fill up from the pose the object had when the clips were bound.
        const float rest = std::max(0.0f, 1.0f - sum.weight);
        const float total = sum.weight + rest;
        if (b.property == TrackProperty::LocalRotation) {
            Quat q = sum.rotation;
            Quat r = b.restRotation;
            if (glm::dot(q, r) < 0) r = -r;
            q = q + r * rest;
            const float len = glm::length(q);
            // Scaling to unit length takes the place of dividing by the total. If the rotations
            // cancel to length 0, the rest rotation is used.
            o->transform.localRotation = len > 0 ? q / len : b.restRotation;
        } else {
            // With x at rest 2, a sample of 10 and weight 0.25: (2.5 + 1.5) / 1 = 4.
            const Vec3 v = (sum.value + b.rest * rest) / total;
            if (b.property == TrackProperty::LocalPosition) o->transform.localPosition = v;
            else o->transform.localScale = v;
        }
    }
}

void Animation::describe(Describe<Animation>& d) {
    // stop is overloaded, so the casts pick one version for each of the two exposed names.
    d.field("clips", &Animation::clips)
        .field("clipFile", &Animation::clipFile)
        .field("defaultClip", &Animation::defaultClip)
        .field("playAutomatically", &Animation::playAutomatically)
        .property("isPlaying", &Animation::isPlayingAny)
        .property("playingClips", &Animation::playingClips)
        .method("Play", &Animation::play)
        .method("CrossFade", &Animation::crossFade)
        .method("Stop", static_cast<void (Animation::*)()>(&Animation::stop))
        .method("StopClip", static_cast<void (Animation::*)(const std::string&)>(&Animation::stop))
        .method("IsPlaying", &Animation::isPlaying)
        .method("HasClip", &Animation::hasClip)
        .method("SetSpeed", &Animation::setSpeed);
}

}  // namespace engine
