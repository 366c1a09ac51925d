#include "engine/console/console.h"

#include <charconv>
#include <chrono>
#include <thread>
#include <climits>
#include <cmath>
#include <map>
#include <ostream>

#include "engine/core/world.h"
#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/platform/ad_bridge.h"
#include "engine/platform/game_services.h"
#include "engine/platform/notifications.h"
#include "engine/prefs/prefs_store.h"
#include "engine/ui/widgets.h"

namespace engine {

std::vector<std::string> splitScript(const std::string& script) {
    std::vector<std::string> lines;
    std::string cur;
    bool quoted = false;
    for (char c : script) {
        if (c == '"') quoted = !quoted;
        if (!quoted && (c == ';' || c == '\n')) {
            lines.push_back(cur);
            cur.clear();
            continue;
        }
        cur += c;
    }
    lines.push_back(cur);
    return lines;
}

std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
            continue;
        }
        if (!quoted && (c == ' ' || c == '\t' || c == '\r')) {
            if (any) words.push_back(cur);
            cur.clear();
            any = false;
            continue;
        }
        cur += c;
        any = true;
    }
    if (any) words.push_back(cur);
    return words;
}

namespace {

bool parseInt(const std::string& s, long long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool parseDouble(const std::string& s, double& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}

template <class T>
Place placeOfStruct(T& value) {
    Place p;
    p.type = &typeOf<T>();
    p.ptr = &value;
    return p;
}

// A step into a computed value (a list a property returns, `.touches[0].phase`) points into
// the owner's temporary: the result keeps that temporary alive too.
Place chained(Place next, std::shared_ptr<void> ownerTemp) {
    if (!ownerTemp || ownerTemp == next.temp) return next;
    if (!next.temp) {
        next.temp = std::move(ownerTemp);
        return next;
    }
    next.temp = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(std::move(next.temp), std::move(ownerTemp));
    return next;
}

std::string joinFrom(const std::vector<std::string>& w, size_t from) {
    std::string out;
    for (size_t i = from; i < w.size(); ++i) {
        if (i > from) out += ' ';
        out += w[i];
    }
    return out;
}

}  // namespace

Console::Console(World& world, std::ostream& out, std::ostream& err) : world_(world), out_(out), err_(err) {
    // What the console feeds must be sampled from the next frame on.
    world_.part<Input>();
    world_.part<Gui>();
}

bool Console::fail(const std::string& message) {
    err_ << "error: " << message << '\n';
    return false;
}

void Console::runFrames(int n) {
    for (int i = 0; i < n; ++i) world_.frame(frameSeconds);
}

int Console::run(const std::string& script) {
    for (const std::string& line : splitScript(script)) {
        const bool ok = execute(line);
        out_.flush();  // a script's reader sees each value as soon as it is printed
        if (!ok) return 1;
        if (quit_) break;
    }
    out_.flush();
    return 0;
}

bool Console::resolveRoot(const std::string& root, Place& out, std::string& error) {
    if (root == "@Time") return out = placeOfStruct(world_.time()), true;
    if (root == "@App") return out = placeOfStruct(world_.app()), true;
    if (root == "@GameServices") return out = placeOfStruct(world_.services()), true;
    if (root == "@AdBridge") return out = placeOfStruct(world_.ads()), true;
    if (root == "@Notifications") return out = placeOfStruct(world_.notifications()), true;
    if (root == "@Input") return out = placeOfStruct(world_.part<Input>()), true;
    if (root == "@Gui") return out = placeOfStruct(world_.part<Gui>()), true;
    if (root.front() == '/') {
        Object* o = world_.findByPath(root);
        if (!o) return error = "no object at '" + root + "'", false;
        return out = placeOfObject(*o), true;
    }
    // @Type or @Type#N: components of that type in scene order.
    std::string typeName = root.substr(1);
    long long nth = 0;
    if (auto hash = typeName.find('#'); hash != std::string::npos) {
        if (!parseInt(typeName.substr(hash + 1), nth) || nth < 0) return error = "bad index in '" + root + "'", false;
        typeName = typeName.substr(0, hash);
    }
    const ComponentType* type = world_.registry().find(typeName);
    if (!type) return error = "unknown type '" + typeName + "'", false;
    auto all = world_.findComponents(*type);
    if (static_cast<size_t>(nth) >= all.size())
        return error = "no " + typeName + (nth ? " #" + std::to_string(nth) : std::string()) + " in the loaded scenes", false;
    Component* c = all[static_cast<size_t>(nth)];
    out = type->placeOf(*c);
    return true;
}

bool Console::resolve(const std::string& path, Place& out, std::string& error) {
    if (path.empty() || (path.front() != '@' && path.front() != '/')) return error = "a path starts with @ or /: '" + path + "'", false;
    // The root runs to the first '.' or '[' (object paths use '/').
    size_t i = 0;
    while (i < path.size() && path[i] != '.' && path[i] != '[') ++i;
    if (!resolveRoot(path.substr(0, i), out, error)) return false;
    while (i < path.size()) {
        if (path[i] == '.') {
            size_t j = i + 1;
            while (j < path.size() && path[j] != '.' && path[j] != '[') ++j;
            const std::string name = path.substr(i + 1, j - i - 1);
            if (name.empty()) return error = "empty name in '" + path + "'", false;
            Place next;
            if (!out.type->member(out, name, next, error)) return error = path.substr(0, j) + ": " + error, false;
            out = chained(std::move(next), std::move(out.temp));
            i = j;
        } else {
            const size_t close = path.find(']', i);
            long long index;
            if (close == std::string::npos || !parseInt(path.substr(i + 1, close - i - 1), index) || index < 0)
                return error = "bad index in '" + path + "'", false;
            Place next;
            if (!out.type->element(out, static_cast<size_t>(index), next, error))
                return error = path.substr(0, close + 1) + ": " + error, false;
            out = chained(std::move(next), std::move(out.temp));
            i = close + 1;
        }
    }
    return true;
}

bool Console::execute(const std::string& line) {
    const std::vector<std::string> w = splitWords(line);
    if (w.empty() || w[0].starts_with("#")) return true;
    const std::string& cmd = w[0];
    auto need = [&](size_t n, const char* usage) {
        if (w.size() < n + 1) return fail(std::string("usage: ") + usage);
        return true;
    };
    std::string error;

    if (cmd == "load") {
        if (!need(1, "load NAME|INDEX")) return false;
        // Loads between frames with the game's rules (survivors stay, every behaviour hears of
        // it), then runs a frame so the new scene's behaviours have started.
        long long index;
        const bool ok = parseInt(w[1], index) ? world_.loadScene(static_cast<int>(index), error)
                                              : world_.loadScene(joinFrom(w, 1), error);
        if (!ok) return fail("load " + joinFrom(w, 1) + ": " + error);
        runFrames(1);
        return true;
    }
    if (cmd == "step") {
        long long n;
        if (!need(1, "step N") || !parseInt(w[1], n) || n < 0) return fail("usage: step N");
        if (world_.time().timeScale <= 0) {
            runFrames(static_cast<int>(std::ceil(n * Time::kFixedStep / frameSeconds - 1e-9)));
            return true;
        }
        const std::int64_t target = world_.time().fixedStepCount() + n;
        while (world_.time().fixedStepCount() < target && world_.time().timeScale > 0) world_.frame(frameSeconds);
        return true;
    }
    if (cmd == "wait") {
        double s;
        if (!need(1, "wait SECONDS") || !parseDouble(w[1], s) || s < 0) return fail("usage: wait SECONDS");
        runFrames(static_cast<int>(std::ceil(s / frameSeconds - 1e-9)));
        return true;
    }
    if (cmd == "sleep") {
        // Frames paced by the real clock, for replies from real servers to arrive.
        double s;
        if (!need(1, "sleep SECONDS") || !parseDouble(w[1], s) || s < 0 || s > 3600) return fail("usage: sleep SECONDS");
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(s);
        while (std::chrono::steady_clock::now() < end) {
            world_.frame(frameSeconds);
            std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds));
        }
        return true;
    }
    if (cmd == "frames") {
        long long n;
        if (!need(1, "frames N") || !parseInt(w[1], n) || n < 0) return fail("usage: frames N");
        runFrames(static_cast<int>(n));
        return true;
    }
    if (cmd == "get") {
        if (!need(1, "get PATH")) return false;
        Place p;
        if (!resolve(w[1], p, error)) return fail(error);
        out_ << p.type->toText(p.ptr) << '\n';
        return true;
    }
    if (cmd == "set") {
        if (!need(2, "set PATH VALUE")) return false;
        Place p;
        if (!resolve(w[1], p, error)) return fail(error);
        if (p.readOnly) return fail(w[1] + " cannot be set");
        if (!p.type->fromText(p.ptr, joinFrom(w, 2), error)) return fail(w[1] + ": " + error);
        if (p.commit) p.commit();
        return true;
    }
    if (cmd == "call") {
        if (!need(1, "call PATH [ARGS]")) return false;
        const std::string& path = w[1];
        const size_t dot = path.rfind('.');
        if (dot == std::string::npos || dot == 0) return fail("usage: call @Type.Method [ARGS]");
        Place owner;
        if (!resolve(path.substr(0, dot), owner, error)) return fail(error);
        const std::string method = path.substr(dot + 1);
        // The owner is a component, or an object whose components are searched in order.
        std::vector<Place> candidates;
        if (Object* o = owner.type == &typeOf<Object>() ? static_cast<Object*>(owner.ptr) : nullptr) {
            for (auto& c : o->components()) candidates.push_back(c->type().placeOf(*c));
        } else {
            candidates.push_back(owner);
        }
        for (auto& c : candidates) {
            auto* st = dynamic_cast<const StructType*>(c.type);
            const MethodInfo* m = st ? st->findMethod(method) : nullptr;
            if (!m) continue;
            TextArgs args(std::vector<std::string>(w.begin() + 2, w.end()));
            std::string result;
            if (!m->invoke(c.ptr, args, &result, error)) return fail(path + ": " + error);
            if (m->result) out_ << result << '\n';
            return true;
        }
        return fail("no method '" + method + "' on " + path.substr(0, dot));
    }
    if (cmd == "click") {
        if (!need(1, "click PATH|\"LABEL\"")) return false;
        const std::string target = joinFrom(w, 1);
        if (!target.empty() && (target.front() == '@' || target.front() == '/')) {
            Place p;
            if (!resolve(target, p, error)) return fail(error);
            Object* o = p.type->objectOf(p.ptr);
            if (!o) return fail(target + " is not a widget");
            if (auto* b = o->getComponent<Button>()) return b->press(error) || fail(error);
            if (auto* t = o->getComponent<Toggle>()) return t->press(error) || fail(error);
            return fail(o->path() + " has no button or toggle");
        }
        if (target.empty()) return fail("usage: click PATH|\"LABEL\"");
        if (clickLabel && clickLabel(target, error)) return true;
        if (!error.empty()) return fail(error);
        return clickByLabel(target);
    }
    if (cmd == "type") {
        if (!need(1, "type PATH TEXT")) return false;
        Place p;
        if (!resolve(w[1], p, error)) return fail(error);
        Object* o = p.type->objectOf(p.ptr);
        auto* field = o ? o->getComponent<InputField>() : nullptr;
        if (!field) return fail(w[1] + " is not an input field");
        return field->type(joinFrom(w, 2), error) || fail(error);
    }
    if (cmd == "prefs") {
        if (!need(1, "prefs get KEY | prefs set KEY TYPE VALUE | prefs dump")) return false;
        PrefsStore& prefs = world_.prefs();
        if (w[1] == "dump") {
            for (auto& e : prefs.entries()) {
                switch (e.type) {
                    case PrefsStore::Type::Int: out_ << e.key << " int " << e.intValue << '\n'; break;
                    case PrefsStore::Type::Float: out_ << e.key << " float " << formatFloat(e.floatValue) << '\n'; break;
                    case PrefsStore::Type::String: out_ << e.key << " string " << e.stringValue << '\n'; break;
                }
            }
            return true;
        }
        if (w[1] == "get") {
            if (!need(2, "prefs get KEY")) return false;
            for (auto& e : prefs.entries()) {
                if (e.key != w[2]) continue;
                switch (e.type) {
                    case PrefsStore::Type::Int: out_ << e.intValue << '\n'; break;
                    case PrefsStore::Type::Float: out_ << formatFloat(e.floatValue) << '\n'; break;
                    case PrefsStore::Type::String: out_ << e.stringValue << '\n'; break;
                }
                return true;
            }
            return fail("no key '" + w[2] + "' in the preferences");
        }
        if (w[1] == "set") {
            if (!need(4, "prefs set KEY int|float|string VALUE")) return false;
            const std::string value = joinFrom(w, 4);
            if (w[3] == "int") {
                int v;
                if (!typeOf<int>().fromText(&v, value, error)) return fail(error);
                prefs.setInt(w[2], v);
            } else if (w[3] == "float") {
                float v;
                if (!typeOf<float>().fromText(&v, value, error)) return fail(error);
                prefs.setFloat(w[2], v);
            } else if (w[3] == "string") {
                prefs.setString(w[2], value);
            } else {
                return fail("a preference is int, float or string, not '" + w[3] + "'");
            }
            prefs.commit();
            return true;
        }
        if (w[1] == "delete") {
            if (!need(2, "prefs delete KEY")) return false;
            prefs.deleteKey(w[2]);
            prefs.commit();
            return true;
        }
        return fail("usage: prefs get KEY | prefs set KEY TYPE VALUE | prefs dump");
    }
    if (cmd == "scene") {
        out_ << world_.sceneName() << ' ' << world_.sceneIndex() << '\n';
        return true;
    }
    if (cmd == "find") {
        if (!need(1, "find TAG")) return false;
        for (Object* o : world_.findAllWithTag(joinFrom(w, 1))) out_ << o->path() << '\n';
        return true;
    }
    if (cmd == "log") {
        for (auto& r : world_.log().records()) out_ << r << '\n';
        return true;
    }
    if (cmd == "touch" || cmd == "release" || cmd == "key" || cmd == "axis" || cmd == "mouse" || cmd == "gui")
        return inputCommand(w);
    if (cmd == "quit") {
        quit_ = true;
        return true;
    }
    // The window registers `screenshot` as an extra command; without one there is no frame.
    if (cmd == "screenshot" && !extraCommands.count(cmd))
        return fail("screenshot needs the game window: this run is headless (no frame is drawn)");
    if (auto it = extraCommands.find(cmd); it != extraCommands.end()) {
        if (!it->second(std::vector<std::string>(w.begin() + 1, w.end()), error)) return fail(error);
        return true;
    }
    return fail("unknown command '" + cmd + "'");
}

bool Console::clickByLabel(const std::string& label) {
    // A shown world button whose label (on the button's object or a child) reads LABEL is
    // pressed at once, as `click PATH` would.
    for (auto& o : world_.objects()) {
        if (o->isDestroyed() || !o->activeInHierarchy()) continue;
        auto* b = o->getComponent<Button>();
        if (!b) continue;
        const Label* l = o->getComponent<Label>();
        if (!l) l = o->getComponentInChildren<Label>();
        if (!l || l->text != label) continue;
        std::string error;
        return b->press(error) || fail(error);
    }
    // An immediate-mode button: armed now, pressed by the GUI pass of the one frame run here.
    Gui& gui = world_.part<Gui>();
    gui.armClick(label);
    runFrames(1);
    const bool delivered = gui.clickDelivered();
    gui.disarmClick();
    if (!delivered) return fail("no button labelled \"" + label + "\" in the GUI pass");
    return true;
}

namespace {
bool parseFloatWord(const std::string& s, float& out) {
    double d;
    if (!parseDouble(s, d) || std::fabs(d) > 3.0e38) return false;
    out = static_cast<float>(d);
    return true;
}
}  // namespace

bool Console::inputCommand(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    Input& input = world_.part<Input>();
    if (cmd == "touch") {
        long long finger;
        float x, y, dx = 0, dy = 0;
        if ((w.size() != 4 && w.size() != 6) || !parseInt(w[1], finger) || finger < INT_MIN || finger > INT_MAX ||
            !parseFloatWord(w[2], x) || !parseFloatWord(w[3], y) ||
            (w.size() == 6 && (!parseFloatWord(w[4], dx) || !parseFloatWord(w[5], dy))))
            return fail("usage: touch FINGER X Y [DX DY]");
        // A finger id outside 0..9 is what a device may send: ignored and counted, no error.
        if (!input.touchDown(static_cast<int>(finger), {x, y})) return true;
        if (w.size() == 6) input.touchMove(static_cast<int>(finger), {x + dx, y + dy}, /*deferred=*/true);
        return true;
    }
    if (cmd == "release") {
        long long finger;
        if (w.size() != 2 || !parseInt(w[1], finger) || finger < INT_MIN || finger > INT_MAX)
            return fail("usage: release FINGER");
        if (finger >= 0 && finger < Input::kMaxFingers && !input.fingerDown(static_cast<int>(finger)))
            return fail("finger " + w[1] + " is not down");
        input.touchUp(static_cast<int>(finger));
        return true;
    }
    if (cmd == "key") {
        if (w.size() < 3 || (w[1] != "down" && w[1] != "up")) return fail("usage: key down|up NAME");
        const std::string name = joinFrom(w, 2);
        const bool ok = w[1] == "down" ? input.pressKey(name) : input.releaseKey(name);
        if (!ok) return fail("no key or button named \"" + name + "\"");
        return true;
    }
    if (cmd == "axis") {
        float v;
        if (w.size() < 3 || !parseFloatWord(w.back(), v)) return fail("usage: axis NAME VALUE");
        std::string name;
        for (size_t i = 1; i + 1 < w.size(); ++i) name += (i > 1 ? " " : "") + w[i];
        if (!input.setAxis(name, v)) return fail("no axis named \"" + name + "\"");
        return true;
    }
    if (cmd == "mouse") {
        float x, y;
        if (w.size() != 3 || !parseFloatWord(w[1], x) || !parseFloatWord(w[2], y)) return fail("usage: mouse X Y");
        input.mouseMove({x, y});
        return true;
    }
    // gui
    if (w.size() != 1) return fail("usage: gui");
    for (const DrawCommand& c : world_.part<Gui>().drawList()) out_ << Gui::format(c) << '\n';
    return true;
}

}  // namespace engine
