/*
 * Turns input that arrives at arbitrary moments into a state that holds still for a frame. The
 * feeding calls (touches, keys, axes, mouse, text) only store what they are given; sample(), which
 * the constructor hooks into the world's sampleInput, applies it, and the queries read the result.
 * An event that would hide another, such as a release in the same frame as its press, stays queued
 * for a later sample. Named axes and buttons come from a mapping read from input_map.json and
 * resolve to lower-case key names, the form in which key state is stored.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

namespace engine {

namespace {

// Appends to out as it goes, so a failed call may leave it partly filled; callers then abandon the
// mapping being built. An empty list passes here.
bool keyListFromJson(const nlohmann::json& j, const std::string& where, std::vector<std::string>& out,
                     std::string& error) {
    if (!j.is_array()) return error = where + ": needs a list of key names", false;
    for (auto& k : j) {
        if (!k.is_string() || !Input::isKeyName(k.get<std::string>()))
            return error = where + ": " + k.dump() + " is not a key name", false;
        // Stored in lower case, since the queries look these strings up in the key sets as they
        // are.
        out.push_back(Input::keyName(k.get<std::string>()));
    }
    return true;
}

}  // namespace

// Builds the result in a local mapping and assigns out at the very end, so on failure out is
// untouched and error names the entry at fault.
bool InputMapping::parse(const std::string& text, InputMapping& out, std::string& error) {
    nlohmann::json j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
    if (j.is_discarded()) return error = "not valid JSON", false;
    if (!j.is_object()) return error = "needs an object with \"axes\" and \"buttons\"", false;
    InputMapping m;
    // Checks both sections up front, so the loops below can rely on having objects and a misspelt
    // section is reported instead of ignored.
    for (auto& [key, value] : j.items()) {
        if (key != "axes" && key != "buttons") return error = "unknown entry \"" + key + "\"", false;
        if (!value.is_object()) return error = "\"" + key + "\" needs an object", false;
    }
    if (auto it = j.find("axes"); it != j.end()) {
        for (auto& [name, a] : it->items()) {
            const std::string where = "axis \"" + name + "\"";
            if (!a.is_object()) return error = where + ": needs an object", false;
            Axis axis;
            for (auto& [field, v] : a.items()) {
                if (field == "negative") {
                    if (!keyListFromJson(v, where + " negative", axis.negative, error)) return false;
                } else if (field == "positive") {
                    if (!keyListFromJson(v, where + " positive", axis.positive, error)) return false;
                } else if (field == "mouse") {
                    // A value that isn't a string compares unequal to both and ends in the error.
                    if (v == "x") axis.mouseAxis = 0;
                    else if (v == "y") axis.mouseAxis = 1;
                    else return error = where + ": \"mouse\" is \"x\" or \"y\"", false;
                } else if (field == "sensitivity") {
                    if (!v.is_number() || !std::isfinite(v.get<double>()))
                        return error = where + ": \"sensitivity\" needs a number", false;
                    axis.sensitivity = v.get<float>();
                } else {
                    return error = where + ": unknown entry \"" + field + "\"", false;
                }
            }
            m.axes[name] = std::move(axis);
        }
    }
    if (auto it = j.find("buttons"); it != j.end()) {
        for (auto& [name, keys] : it->items()) {
            std::vector<std::string> list;
            if (!keyListFromJson(keys, "button \"" + name + "\"", list, error)) return false;
            // pressKey and releaseKey take the first key of a button, so the list can't be empty.
            if (list.empty()) return error = "button \"" + name + "\": needs at least one key", false;
            m.buttons[name] = std::move(list);
        }
    }
    for (auto& [name, a] : m.axes)
        if (m.buttons.count(name)) return error = "\"" + name + "\" is both an axis and a button", false;
    out = std::move(m);
    return true;
}

Input::Input(World& world) : world_(world) {
    const auto file = world.assets().dir() / "input_map.json";
    // A world without a mapping file (an engine test's assets) has no named inputs; asking
    // for one is then reported as any unknown name is.
    std::ifstream in(file, std::ios::binary);
    // A missing file is accepted silently; one that exists but can't be opened is an error.
    if (!in) {
        if (std::filesystem::exists(file)) mappingError_ = file.string() + ": cannot be read";
    } else {
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!InputMapping::parse(text.str(), mapping_, error)) mappingError_ = file.string() + ": " + error;
    }
    if (!mappingError_.empty()) world.log().diagnostic("input: " + mappingError_);
    // Another part may have hooked in first; it keeps running before us.
    previousHook_ = std::move(world.hooks().sampleInput);
    world.hooks().sampleInput = [this] {
        // The earlier hook goes first, so whatever it feeds in is taken up by sample() in the same
        // frame.
        if (previousHook_) previousHook_();
        sample();
    };
}

Input::~Input() {
    // Puts back the hook found at construction. Hooks therefore have to be undone in reverse
    // order: one installed later and still in place would be overwritten here.
    world_.hooks().sampleInput = std::move(previousHook_);
}

// Key and axis state is dropped because it belonged to the old names. No key-up is reported for a
// key that was held, and it must be pressed again to count. Touches, mouse position and text are
// kept.
void Input::setMapping(InputMapping mapping) {
    mapping_ = std::move(mapping);
    held_.clear();
    downNow_.clear();
    upNow_.clear();
    keyEvents_.clear();
    axisValues_.clear();
    axisSet_.clear();
}

bool Input::isKeyName(std::string_view raw) {
    const std::string n = keyName(raw);
    if (n.size() == 1) return (n[0] >= 'a' && n[0] <= 'z') || (n[0] >= '0' && n[0] <= '9');
    // Function keys f1 to f12; a lone "f" was handled as a letter above. "F12" gives v = 12 and
    // passes, "f13" is out of range, and "f01" fails on its leading zero.
    if (n.size() >= 2 && n.size() <= 3 && n[0] == 'f') {
        int v = 0;
        for (size_t i = 1; i < n.size(); ++i) {
            if (n[i] < '0' || n[i] > '9') return false;
            v = v * 10 + (n[i] - '0');
        }
        return n[1] != '0' && v >= 1 && v <= 12;
    }
    static const std::set<std::string, std::less<>> named{
        "space",      "return",      "escape",    "tab",        "backspace", "left",     "right",
        "up",         "down",        "left shift", "right shift", "left ctrl", "right ctrl", "left alt",
        "right alt",  "mouse 0",     "mouse 1",   "mouse 2"};
    return named.count(n) > 0;
}

// Changes ASCII capitals only, whatever the locale: "Left Shift" becomes "left shift".
std::string Input::keyName(std::string_view name) {
    std::string n(name);
    for (char& c : n)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return n;
}

void Input::unknown(const char* what, std::string_view name) const {
    std::string key = std::string(what) + " " + std::string(name);
    // insert tells whether the name is new, so a query repeated each frame logs its mistake once.
    // The kind is part of the key, so the same name can be reported both as a key and as an axis.
    if (reported_.insert(key).second) world_.log().diagnostic("input: no " + std::string(what) + " named \"" + std::string(name) + "\"");
}

Touch Input::getTouch(int i) const {
    // An index out of range yields a default Touch and no diagnostic.
    if (i < 0 || i >= touchCount()) return Touch{};
    return touches_[static_cast<size_t>(i)];
}

bool Input::getKey(std::string_view name) const {
    if (!isKeyName(name)) return unknown("key", name), false;
    // held_ changes in sample() and setMapping(), not when a key is fed, so a key pressed since
    // the last sample doesn't count yet.
    return held_.count(keyName(name)) > 0;
}
bool Input::getKeyDown(std::string_view name) const {
    if (!isKeyName(name)) return unknown("key", name), false;
    return downNow_.count(keyName(name)) > 0;
}
bool Input::getKeyUp(std::string_view name) const {
    if (!isKeyName(name)) return unknown("key", name), false;
    return upNow_.count(keyName(name)) > 0;
}

// Several held keys on one side count once, and opposite sides cancel: the result is -1, 0 or 1.
float Input::keyAxis(const InputMapping::Axis& a) const {
    float v = 0;
    if (std::any_of(a.positive.begin(), a.positive.end(), [&](auto& k) { return held_.count(k) > 0; })) v += 1;
    if (std::any_of(a.negative.begin(), a.negative.end(), [&](auto& k) { return held_.count(k) > 0; })) v -= 1;
    return v;
}

float Input::getAxis(std::string_view name) const {
    auto it = mapping_.axes.find(name);
    if (it == mapping_.axes.end()) return unknown("axis", name), 0.0f;
    const InputMapping::Axis& a = it->second;
    float held = 0;
    // A value given through setAxis stays in force until another replaces it, and adds to the keys
    // or the mouse.
    if (auto h = axisValues_.find(name); h != axisValues_.end()) held = h->second;
    if (a.mouseAxis >= 0) {
        const float d = a.mouseAxis == 0 ? mouseDelta_.x : mouseDelta_.y;
        // Mouse axes are not clamped: a move of 30 at sensitivity 0.1 gives 3. Such an axis
        // ignores its key lists.
        return d * a.sensitivity + held;
    }
    // With a positive key held and 0.5 set, the sum 1.5 is cut to 1. Sensitivity plays no part for
    // key axes.
    return std::clamp(keyAxis(a) + held, -1.0f, 1.0f);
}

bool Input::getButton(std::string_view name) const {
    auto it = mapping_.buttons.find(name);
    if (it == mapping_.buttons.end()) return unknown("button", name), false;
    return std::any_of(it->second.begin(), it->second.end(), [&](auto& k) { return held_.count(k) > 0; });
}

// A button goes down when its first key does while none of the others is held, and up when
// its last held key goes up.
bool Input::getButtonDown(std::string_view name) const {
    auto it = mapping_.buttons.find(name);
    if (it == mapping_.buttons.end()) return unknown("button", name), false;
    bool anyDown = false, heldBefore = false;
    for (auto& k : it->second) {
        // Tested first because a key that has just gone down is in held_ as well. For keys a and
        // b, pressing a while b is held, or in the frame b is released, reports nothing, since the
        // button was already down; pressing both in one frame reports one press.
        if (downNow_.count(k)) anyDown = true;
        else if (held_.count(k) || upNow_.count(k)) heldBefore = true;
    }
    return anyDown && !heldBefore;
}

bool Input::getButtonUp(std::string_view name) const {
    auto it = mapping_.buttons.find(name);
    if (it == mapping_.buttons.end()) return unknown("button", name), false;
    bool anyUp = false;
    for (auto& k : it->second) {
        // One key still held keeps the whole button down, whatever else was released.
        if (held_.count(k)) return false;
        if (upNow_.count(k)) anyUp = true;
    }
    return anyUp;
}

// Mouse buttons are ordinary keys named "mouse 0" to "mouse 2", so they go through the same queue
// and can be mapped. Other numbers are false without a diagnostic.
bool Input::getMouseButton(int b) const {
    return b >= 0 && b <= 2 && held_.count("mouse " + std::to_string(b));
}
bool Input::getMouseButtonDown(int b) const {
    return b >= 0 && b <= 2 && downNow_.count("mouse " + std::to_string(b));
}
bool Input::getMouseButtonUp(int b) const {
    return b >= 0 && b <= 2 && upNow_.count("mouse " + std::to_string(b));
}

bool Input::touchDown(int finger, Vec2 position) {
    // sample() indexes fixed arrays by finger number, so a finger outside the range must not reach
    // the queue; it is counted and refused.
    if (finger < 0 || finger >= kMaxFingers) return ++ignoredTouches_, false;
    events_.push_back({Event::Down, finger, position, false});
    return true;
}
bool Input::touchMove(int finger, Vec2 position, bool deferred) {
    if (finger < 0 || finger >= kMaxFingers) return ++ignoredTouches_, false;
    // A deferred move is held back if the finger has already had an event applied in that frame,
    // so the two show in separate frames.
    events_.push_back({Event::Move, finger, position, deferred});
    return true;
}
bool Input::touchUp(int finger) {
    if (finger < 0 || finger >= kMaxFingers) return ++ignoredTouches_, false;
    // No position is carried: the touch ends where its last event put it.
    events_.push_back({Event::Up, finger, {}, false});
    return true;
}
bool Input::touchCancel(int finger) {
    if (finger < 0 || finger >= kMaxFingers) return ++ignoredTouches_, false;
    events_.push_back({Event::Cancel, finger, {}, false});
    return true;
}

bool Input::pressKey(std::string_view name) {
    // A button name wins over a key name and stands for its first key: with "Fire" mapped to space
    // and mouse 0, pressing "Fire" presses space.
    if (auto b = mapping_.buttons.find(name); b != mapping_.buttons.end()) name = b->second.front();
    else if (!isKeyName(name)) return false;
    keyEvents_.push_back({keyName(name), true});
    return true;
}
bool Input::releaseKey(std::string_view name) {
    // Resolves names as pressKey does, so a release reaches the key that the press of the same
    // name put down.
    if (auto b = mapping_.buttons.find(name); b != mapping_.buttons.end()) name = b->second.front();
    else if (!isKeyName(name)) return false;
    keyEvents_.push_back({keyName(name), false});
    return true;
}

bool Input::setAxis(std::string_view name, float value) {
    if (!mapping_.axes.count(name) || !std::isfinite(value)) return false;
    // Replaces a value set earlier in the same frame; getAxis sees it after the next sample.
    axisSet_[std::string(name)] = value;
    return true;
}

// Answers for what has been fed so far, not just what was sampled. The newest queued event other
// than a move decides, and the sampled touches count only if there is none, so it is true right
// after touchDown.
bool Input::fingerDown(int finger) const {
    for (auto e = events_.rbegin(); e != events_.rend(); ++e)
        if (e->finger == finger && e->kind != Event::Move) return e->kind == Event::Down;
    for (auto& t : touches_)
        if (t.fingerId == finger) return t.phase != TouchPhase::Ended && t.phase != TouchPhase::Canceled;
    return false;
}

// Only the latest position is kept, and sample() derives the movement from it; scrolling instead
// adds up until it is sampled.
void Input::mouseMove(Vec2 position) { mouseRaw_ = position; }
void Input::mouseScroll(Vec2 notches) { scrollFed_ += notches; }
void Input::typeText(std::string_view utf8) {
    // Text and editing keys share one queue, so their order is kept. EditKey::None marks an entry
    // as text.
    if (!utf8.empty()) textEntriesFed_.push_back({EditKey::None, std::string(utf8)});
}
void Input::pressEditKey(EditKey key) {
    if (key != EditKey::None) textEntriesFed_.push_back({key, {}});
}

void Input::sample() {
    // Touches: last frame's ended ones go; each finger then takes its queued events in order
    // until one would need a frame of its own (a touch is Began for exactly one frame, and a
    // deferred move waits for the frame after the finger's previous event).
    std::erase_if(touches_, [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
    // Positions at the start of the frame, in step with touches_ by index; adding a touch must add
    // an entry here too.
    std::vector<Vec2> before(touches_.size());
    for (size_t i = 0; i < touches_.size(); ++i) before[i] = touches_[i].position;
    // Per finger: blocked leaves its remaining events queued, consumed means an event was taken
    // this frame, and began and ended mark a touch that started or finished in it.
    std::array<bool, kMaxFingers> blocked{}, consumed{}, began{}, ended{};
    // The pointer is good only until a touch is added, as that may move the vector's storage.
    auto find = [&](int finger) -> Touch* {
        for (auto& t : touches_)
            if (t.fingerId == finger) return &t;
        return nullptr;
    };
    std::vector<Event> kept;
    for (const Event& e : events_) {
        const auto f = static_cast<size_t>(e.finger);
        // Once one event of a finger waits, its later ones wait too, which keeps their order;
        // other fingers carry on. A new press after a lift also waits, so the ended touch is seen
        // for a frame first.
        if (blocked[f] || ended[f] || (e.deferred && consumed[f])) {
            blocked[f] = true;
            kept.push_back(e);
            continue;
        }
        Touch* t = find(e.finger);
        switch (e.kind) {
            case Event::Down:
                // A second press of a finger that is already down only moves it and starts no new
                // touch.
                if (t) t->position = e.position;
                else {
                    touches_.push_back(Touch{e.finger, e.position, {0, 0}, TouchPhase::Began});
                    before.push_back(e.position);
                    began[f] = true;
                }
                break;
            case Event::Move:
                if (t) t->position = e.position;
                break;
            case Event::Up:
            case Event::Cancel:
                // For down, move and up fed together, the first frame shows Began at the moved
                // position and the second shows Ended.
                if (t && began[f]) {
                    blocked[f] = true;
                    kept.push_back(e);
                    continue;
                }
                if (t) {
                    t->phase = e.kind == Event::Up ? TouchPhase::Ended : TouchPhase::Canceled;
                    ended[f] = true;
                }
                break;
        }
        consumed[f] = true;
    }
    events_ = std::move(kept);
    for (size_t i = 0; i < touches_.size(); ++i) {
        Touch& t = touches_[i];
        const auto f = static_cast<size_t>(t.fingerId);
        // A new touch has no earlier position to compare with, so its delta is zero even if it
        // moved. An ending touch still gets the movement of its last frame: from (10, 10) to (14,
        // 10) is (4, 0).
        t.deltaPosition = began[f] ? Vec2{0, 0} : t.position - before[i];
        // The phases Began, Ended and Canceled stand; other touches, with or without events, get
        // theirs from the movement, which is how last frame's Began turns into Stationary or
        // Moved.
        if (began[f] || ended[f]) continue;
        t.phase = t.deltaPosition == Vec2{0, 0} ? TouchPhase::Stationary : TouchPhase::Moved;
    }

    // Keys: the same rule, a key is down for a frame before it can go up.
    downNow_.clear();
    upNow_.clear();
    // Keys wait one by one: after a held-back event, later events of that key queue up behind it
    // while other keys go on.
    std::set<std::string, std::less<>> keyBlocked;
    std::vector<KeyEvent> keptKeys;
    for (KeyEvent& e : keyEvents_) {
        if (keyBlocked.count(e.key)) {
            keptKeys.push_back(std::move(e));
            continue;
        }
        if (e.down) {
            // A press after a release in the same frame waits, so the release is seen. Feeding "a"
            // down, up, down takes three frames.
            if (upNow_.count(e.key)) {
                keyBlocked.insert(e.key);
                keptKeys.push_back(std::move(e));
            } else if (held_.insert(e.key).second) {
                // Reached only if the key wasn't held, so repeated presses of a held key report no
                // new key-down.
                downNow_.insert(e.key);
            }
        } else {
            if (downNow_.count(e.key)) {
                keyBlocked.insert(e.key);
                keptKeys.push_back(std::move(e));
            } else if (held_.erase(e.key)) {
                // A release of a key that isn't held has no effect.
                upNow_.insert(e.key);
            }
        }
    }
    keyEvents_ = std::move(keptKeys);

    for (auto& [name, v] : axisSet_) axisValues_[name] = v;
    axisSet_.clear();
    // Taken before mouse_ is updated, so it spans all movement since the last sample, however many
    // moves were fed.
    mouseDelta_ = mouseRaw_ - mouse_;
    mouse_ = mouseRaw_;
    // Scroll and text last for one frame: each sample takes what was fed and leaves the store
    // empty.
    scroll_ = std::exchange(scrollFed_, Vec2{0, 0});
    textEntries_ = std::exchange(textEntriesFed_, {});
}

// The touches property returns a copy, so a list already handed out doesn't change with the next
// sample.
void Input::describe(Describe<Input>& d) {
    d.property("touchCount", &Input::touchCount)
        .property("touches", [](Input& i) { return i.touches_; })
        .property("ignoredTouches", &Input::ignoredTouches)
        .property("mousePosition", &Input::mousePosition)
        .property("textEditing", &Input::textEditing)
        .method("GetAxis", &Input::axisByName)
        .method("GetButton", &Input::buttonByName)
        .method("GetKey", &Input::keyByName);
}

}  // namespace engine
