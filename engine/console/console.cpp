/*
 * Drives a world from a text script. The script is cut into lines and each line into words; the
 * first word picks a handler, from the added commands first and then from the built-in table.
 * Handlers print values to one stream and errors to the other, and a handler that returns false
 * ends the script. Commands that read, change, call or click something by path share one resolver,
 * which turns the path into a Place: a type and a pointer to the value. Input commands only feed
 * state; the world moves on when a command runs frames, each of the same length.
 */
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

// Cuts at ';' and newline outside quotes, so `click "A;B"; step 2` gives two lines. Blank lines
// are returned too, and execute skips them. A quote that is never closed takes the rest of the
// script into one line, and quotes in a # line count as well.
std::vector<std::string> splitScript(const std::string& script) {
    std::vector<std::string> lines;
    std::string cur;
    bool quoted = false;
    for (char c : script) {
        // The quote is noted here but still copied below, because splitWords needs it to group
        // words.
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

// Splits at blanks outside quotes and drops the quotes themselves, so `set P "a b"c` gives set, P
// and `a bc`. There is no escape, so a word cannot contain a quote.
std::vector<std::string> splitWords(const std::string& line) {
    std::vector<std::string> words;
    std::string cur;
    bool quoted = false, any = false;
    for (char c : line) {
        if (c == '"') {
            quoted = !quoted;
            // Marks a word as begun even if nothing follows, so `""` yields an empty word instead
            // of vanishing.
            any = true;
            continue;
        }
        // The '\r' lets scripts with Windows line ends work, since splitScript cuts only at '\n'.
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

// The whole word must be the number: an empty word, `+5`, `12x` and a value too large all fail.
// For `12x` the 12 is already in out, so callers may use out only after true.
bool parseInt(const std::string& s, long long& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size();
}
bool parseDouble(const std::string& s, double& out) {
    auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // from_chars also reads `inf` and `nan`, which the last test turns away.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(out);
}
// A coordinate or an axis value: a finite number a float holds.
bool parseFloatWord(const std::string& s, float& out) {
    double d;
    // The bound lies a little under the largest float, about 3.4e38, so the cast below cannot
    // overflow.
    if (!parseDouble(s, d) || std::fabs(d) > 3.0e38) return false;
    out = static_cast<float>(d);
    return true;
}

// The Place points straight at the value and owns nothing, so the value must outlive it.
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
    // Nothing to add when the owner had no temporary or both steps share the same one.
    if (!ownerTemp || ownerTemp == next.temp) return next;
    if (!next.temp) {
        next.temp = std::move(ownerTemp);
        return next;
    }
    // Two different temporaries must live on, but a Place has one slot, so a pair holding both
    // goes into it.
    next.temp = std::make_shared<std::pair<std::shared_ptr<void>, std::shared_ptr<void>>>(std::move(next.temp), std::move(ownerTemp));
    return next;
}

// A preference's type and value as `prefs dump` and `prefs get` print them.
const char* typeName(const PrefsStore::Entry& entry) {
    switch (entry.type) {
        case PrefsStore::Type::Int: return "int";
        case PrefsStore::Type::Float: return "float";
        case PrefsStore::Type::String: return "string";
    }
    return "?";
}
std::string valueText(const PrefsStore::Entry& entry) {
    switch (entry.type) {
        case PrefsStore::Type::Int: return std::to_string(entry.intValue);
        case PrefsStore::Type::Float: return formatFloat(entry.floatValue);
        case PrefsStore::Type::String: return entry.stringValue;
    }
    return {};
}

// Words are joined by one space, so blanks outside quotes shrink: `a   b` becomes `a b`, while `"a
// b"` arrives as one word and keeps its spaces. With from past the end the result is empty.
std::string joinFrom(const std::vector<std::string>& w, size_t from) {
    std::string out;
    for (size_t i = from; i < w.size(); ++i) {
        if (i > from) out += ' ';
        out += w[i];
    }
    return out;
}

}  // namespace

// The streams are kept by reference, so they must outlive the console.
Console::Console(World& world, std::ostream& out, std::ostream& err) : world_(world), out_(out), err_(err) {
    // What the console feeds must be sampled from the next frame on.
    world_.part<Input>();
    world_.part<Gui>();
}

// Returns false in every case, so a handler can report and leave with `return fail(...)`.
bool Console::fail(const std::string& message) {
    err_ << "error: " << message << '\n';
    return false;
}

void Console::runFrames(int n) {
    for (int i = 0; i < n; ++i) world_.frame(frameSeconds);
}

// Returns 1 at the first line that fails, leaving the rest unexecuted, and 0 when the script ends
// or quits.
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

// The root must not be empty, which resolve has checked. The fixed names are compared first, so a
// component type with one of these names is not looked up.
bool Console::resolveRoot(const std::string& root, Place& out, std::string& error) {
    // The comma runs the assignment first and then returns true; the error returns below set their
    // text the same way.
    if (root == "@Time") return out = placeOfStruct(world_.time()), true;
    if (root == "@App") return out = placeOfStruct(world_.app()), true;
    if (root == "@GameServices") return out = placeOfStruct(world_.services()), true;
    if (root == "@AdBridge") return out = placeOfStruct(world_.ads()), true;
    if (root == "@Notifications") return out = placeOfStruct(world_.notifications()), true;
    if (root == "@Input") return out = placeOfStruct(world_.part<Input>()), true;
    if (root == "@Gui") return out = placeOfStruct(world_.part<Gui>()), true;
    if (root.front() == '/') {
        Object* object = world_.findByPath(root);
        if (!object) return error = "no object at '" + root + "'", false;
        return out = placeOfObject(*object), true;
    }
    // @Type or @Type#N: components of that type in scene order.
    std::string typeName = root.substr(1);
    // Counting starts at 0: `@Button` and `@Button#0` are the first button, `@Button#2` the third.
    long long nth = 0;
    if (auto hash = typeName.find('#'); hash != std::string::npos) {
        if (!parseInt(typeName.substr(hash + 1), nth) || nth < 0) return error = "bad index in '" + root + "'", false;
        typeName = typeName.substr(0, hash);
    }
    const ComponentType* type = world_.registry().find(typeName);
    if (!type) return error = "unknown type '" + typeName + "'", false;
    auto inSceneOrder = world_.findComponents(*type);
    // nth is not negative here, so the cast keeps its value; an empty list fails for index 0 as
    // well.
    if (static_cast<size_t>(nth) >= inSceneOrder.size())
        return error = "no " + typeName + (nth ? " #" + std::to_string(nth) : std::string()) + " in the loaded scenes", false;
    out = type->placeOf(*inSceneOrder[static_cast<size_t>(nth)]);
    return true;
}

// Follows a path step by step, with out holding the place reached so far. For `@T.a[2].b` that is
// the root @T, its member a, element 2 of that, then member b. When a step fails, out may be left
// at an earlier one, so it is of use only after true.
bool Console::resolve(const std::string& path, Place& out, std::string& error) {
    if (path.empty() || (path.front() != '@' && path.front() != '/')) return error = "a path starts with @ or /: '" + path + "'", false;
    // The root runs to the first '.' or '[' (object paths use '/').
    size_t i = 0;
    while (i < path.size() && path[i] != '.' && path[i] != '[') ++i;
    // Since the root ends at the first '.' or '[', an object with either character in its name
    // cannot be reached by path.
    if (!resolveRoot(path.substr(0, i), out, error)) return false;
    while (i < path.size()) {
        if (path[i] == '.') {
            size_t j = i + 1;
            while (j < path.size() && path[j] != '.' && path[j] != '[') ++j;
            const std::string name = path.substr(i + 1, j - i - 1);
            if (name.empty()) return error = "empty name in '" + path + "'", false;
            // The step is built in a separate Place because out is still being read as its owner.
            Place next;
            // The message opens with the path up to the step that failed, which shows where in a
            // long path it went wrong.
            if (!out.type->member(out, name, next, error)) return error = path.substr(0, j) + ": " + error, false;
            // The owner's temporary is passed on before out is overwritten; otherwise a value
            // computed earlier in the path would be freed while out points into it.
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

// Built on first use. The usage text serves both usageError and help, which lists the commands in
// this order.
const std::vector<Console::Command>& Console::commands() {
    static const std::vector<Command> table = {
        {"load", "load NAME|INDEX", &Console::loadCommand},
        {"step", "step N", &Console::stepCommand},
        {"wait", "wait SECONDS", &Console::waitCommand},
        {"frames", "frames N", &Console::framesCommand},
        {"sleep", "sleep SECONDS", &Console::sleepCommand},
        {"click", "click PATH|\"LABEL\"", &Console::clickCommand},
        {"touch", "touch FINGER X Y [DX DY]", &Console::touchCommand},
        {"release", "release FINGER", &Console::releaseCommand},
        {"key", "key down|up NAME", &Console::keyCommand},
        {"axis", "axis NAME VALUE", &Console::axisCommand},
        {"mouse", "mouse X Y", &Console::mouseCommand},
        {"gui", "gui", &Console::guiCommand},
        {"type", "type PATH TEXT", &Console::typeCommand},
        {"get", "get PATH", &Console::getCommand},
        {"set", "set PATH VALUE", &Console::setCommand},
        {"call", "call PATH [ARGS]", &Console::callCommand},
        {"prefs", "prefs get KEY | prefs set KEY TYPE VALUE | prefs dump", &Console::prefsCommand},
        {"scene", "scene", &Console::sceneCommand},
        {"find", "find TAG", &Console::findCommand},
        {"log", "log", &Console::logCommand},
        {"screenshot", "screenshot FILE", &Console::screenshotCommand},
        {"quit", "quit", &Console::quitCommand},
        {"help", "help", &Console::helpCommand},
    };
    return table;
}

bool Console::execute(const std::string& line) {
    const Words words = splitWords(line);
    // Lets blank lines and # lines through as successes, so they do not end the script.
    if (words.empty() || words[0].starts_with("#")) return true;
    const std::string& name = words[0];
    // Looked up before the table, so an added command replaces a built-in one of the same name. It
    // gets its arguments without the command name, while built-in handlers find the name in
    // words[0].
    if (auto extra = extraCommands.find(name); extra != extraCommands.end()) {
        std::string error;
        if (!extra->second(Words(words.begin() + 1, words.end()), error)) return fail(error);
        return true;
    }
    for (const Command& command : commands()) {
        if (name != command.name) continue;
        // usageError reads the usage line from here, so it may be called only while a handler
        // started by this loop is running.
        running_ = &command;
        const bool ok = (this->*command.handler)(words);
        running_ = nullptr;
        return ok;
    }
    return fail("unknown command '" + name + "'");
}

bool Console::usageError() { return fail(std::string("usage: ") + running_->usage); }

// count leaves out the command name: needArgs(words, 1) wants at least two words. It prints the
// usage itself, so callers just return false; extra words are let through.
bool Console::needArgs(const Words& words, size_t count) { return words.size() > count || usageError(); }

// ---- running the world -------------------------------------------------------------------------

bool Console::loadCommand(const Words& words) {
    if (!needArgs(words, 1)) return false;
    // Loads between frames with the game's rules (survivors stay, every behaviour hears of it),
    // then runs a frame so the new scene's behaviours have started.
    std::string error;
    long long index;
    const std::string scene = joinFrom(words, 1);
    // Only the first word decides: `load 3` goes by index, while `load 3rd Level` goes by name
    // because `3rd` is not a whole number. The joined form lets a name with spaces go unquoted.
    const bool ok = parseInt(words[1], index) ? world_.loadScene(static_cast<int>(index), error)
                                              : world_.loadScene(scene, error);
    if (!ok) return fail("load " + scene + ": " + error);
    runFrames(1);
    return true;
}

bool Console::stepCommand(const Words& words) {
    long long steps;
    if (words.size() < 2 || !parseInt(words[1], steps) || steps < 0) return usageError();
    Time& time = world_.time();
    // With time stopped no fixed steps can be waited for, so this runs the frames that N steps
    // would fill at normal speed.
    if (time.timeScale <= 0) {
        // Rounds up to whole frames. The 1e-9 absorbs rounding error: a quotient of 3.0000000001
        // gives 3 frames, not 4.
        runFrames(static_cast<int>(std::ceil(steps * Time::kFixedStep / frameSeconds - 1e-9)));
        return true;
    }
    // The loop compares with a target because one frame may add several steps or none, so it can
    // end past N. It also ends if the game stops time on the way, as the count might then never
    // get there.
    const std::int64_t target = time.fixedStepCount() + steps;
    while (time.fixedStepCount() < target && time.timeScale > 0) world_.frame(frameSeconds);
    return true;
}

bool Console::waitCommand(const Words& words) {
    double seconds;
    if (words.size() < 2 || !parseDouble(words[1], seconds) || seconds < 0) return usageError();
    // Runs the frames back to back without real waiting. A part of a frame counts as a whole one,
    // and 0 seconds runs none.
    runFrames(static_cast<int>(std::ceil(seconds / frameSeconds - 1e-9)));
    return true;
}

bool Console::sleepCommand(const Words& words) {
    // Frames paced by the real clock, for replies from real servers to arrive.
    double seconds;
    if (words.size() < 2 || !parseDouble(words[1], seconds) || seconds < 0 || seconds > 3600) return usageError();
    // The steady clock is not moved by changes to the system time.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        world_.frame(frameSeconds);
        // The pause comes on top of the time the frame took, so the number of frames differs
        // between runs, unlike with wait.
        std::this_thread::sleep_for(std::chrono::duration<double>(frameSeconds));
    }
    return true;
}

bool Console::framesCommand(const Words& words) {
    long long frames;
    if (words.size() < 2 || !parseInt(words[1], frames) || frames < 0) return usageError();
    runFrames(static_cast<int>(frames));
    return true;
}

bool Console::quitCommand(const Words&) {
    // Only sets a mark; run looks at it after this command has returned, so quitting counts as
    // success.
    quit_ = true;
    return true;
}

// ---- values and methods ------------------------------------------------------------------------

bool Console::getCommand(const Words& words) {
    if (!needArgs(words, 1)) return false;
    Place place;
    std::string error;
    // The path is a single word, so one with spaces in it needs quotes.
    if (!resolve(words[1], place, error)) return fail(error);
    out_ << place.type->toText(place.ptr) << '\n';
    return true;
}

bool Console::setCommand(const Words& words) {
    if (!needArgs(words, 2)) return false;
    Place place;
    std::string error;
    if (!resolve(words[1], place, error)) return fail(error);
    if (place.readOnly) return fail(words[1] + " cannot be set");
    if (!place.type->fromText(place.ptr, joinFrom(words, 2), error)) return fail(words[1] + ": " + error);
    // Runs only once fromText has accepted the value, so a refused value is not committed.
    if (place.commit) place.commit();
    return true;
}

bool Console::callCommand(const Words& words) {
    if (!needArgs(words, 1)) return false;
    const std::string& path = words[1];
    // The last dot parts method from owner: `@T.a[0].m` calls m on `@T.a[0]`.
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot == 0) return fail("usage: call @Type.Method [ARGS]");
    Place owner;
    std::string error;
    if (!resolve(path.substr(0, dot), owner, error)) return fail(error);
    const std::string method = path.substr(dot + 1);
    // The owner is a component, or an object whose components are searched in order.
    std::vector<Place> candidates;
    // Types are compared by the address of their descriptor. For an object only its components are
    // searched, and the first that has the method gets the call.
    if (Object* object = owner.type == &typeOf<Object>() ? static_cast<Object*>(owner.ptr) : nullptr) {
        for (auto& component : object->components()) candidates.push_back(component->type().placeOf(*component));
    } else {
        candidates.push_back(owner);
    }
    for (auto& candidate : candidates) {
        // Null for a type that is not a struct, which then counts as having no such method.
        auto* structType = dynamic_cast<const StructType*>(candidate.type);
        const MethodInfo* info = structType ? structType->findMethod(method) : nullptr;
        if (!info) continue;
        // needArgs has made sure of two words, so begin() + 2 is at most end(), which means no
        // arguments.
        TextArgs args(Words(words.begin() + 2, words.end()));
        std::string result;
        // A failed call ends the command; later components with the same method are not tried.
        if (!info->invoke(candidate.ptr, args, &result, error)) return fail(path + ": " + error);
        if (info->result) out_ << result << '\n';
        return true;
    }
    return fail("no method '" + method + "' on " + path.substr(0, dot));
}

// ---- widgets -----------------------------------------------------------------------------------

bool Console::clickCommand(const Words& words) {
    if (!needArgs(words, 1)) return false;
    const std::string target = joinFrom(words, 1);
    if (!target.empty() && (target.front() == '@' || target.front() == '/')) return clickPath(target);
    // `click ""` gets past needArgs, as the empty word counts as one.
    if (target.empty()) return usageError();
    std::string error;
    // True means the hook did the click. False with an error text means it failed, and false
    // without one leaves the label to clickByLabel.
    if (clickLabel && clickLabel(target, error)) return true;
    if (!error.empty()) return fail(error);
    return clickByLabel(target);
}

bool Console::clickPath(const std::string& path) {
    Place place;
    std::string error;
    if (!resolve(path, place, error)) return fail(error);
    Object* object = place.type->objectOf(place.ptr);
    if (!object) return fail(path + " is not a widget");
    // An object with both a button and a toggle has its button pressed. When press refuses, fail
    // prints its reason and supplies the false.
    if (auto* button = object->getComponent<Button>()) return button->press(error) || fail(error);
    if (auto* toggle = object->getComponent<Toggle>()) return toggle->press(error) || fail(error);
    return fail(object->path() + " has no button or toggle");
}

bool Console::typeCommand(const Words& words) {
    if (!needArgs(words, 1)) return false;
    Place place;
    std::string error;
    if (!resolve(words[1], place, error)) return fail(error);
    Object* object = place.type->objectOf(place.ptr);
    auto* field = object ? object->getComponent<InputField>() : nullptr;
    if (!field) return fail(words[1] + " is not an input field");
    // Without text words the field is given an empty text.
    return field->type(joinFrom(words, 2), error) || fail(error);
}

// ---- the preferences store ---------------------------------------------------------------------

bool Console::prefsCommand(const Words& words) {
    if (!needArgs(words, 1)) return false;
    PrefsStore& prefs = world_.prefs();
    const std::string& action = words[1];
    if (action == "dump") {
        for (auto& entry : prefs.entries()) out_ << entry.key << ' ' << typeName(entry) << ' ' << valueText(entry) << '\n';
        return true;
    }
    if (action == "get") return prefsGet(words);
    if (action == "set") return prefsSet(words);
    if (action == "delete") {
        if (words.size() < 3) return fail("usage: prefs delete KEY");
        // Prints nothing, whether or not the key was there.
        prefs.deleteKey(words[2]);
        prefs.commit();
        return true;
    }
    return usageError();
}

bool Console::prefsGet(const Words& words) {
    if (words.size() < 3) return fail("usage: prefs get KEY");
    // Searching the entries lets a missing key be reported as an error instead of printing some
    // default value.
    for (auto& entry : world_.prefs().entries()) {
        if (entry.key != words[2]) continue;
        out_ << valueText(entry) << '\n';
        return true;
    }
    return fail("no key '" + words[2] + "' in the preferences");
}

bool Console::prefsSet(const Words& words) {
    // A quoted empty word counts, so `prefs set KEY string ""` stores an empty string.
    if (words.size() < 5) return fail("usage: prefs set KEY int|float|string VALUE");
    PrefsStore& prefs = world_.prefs();
    const std::string& key = words[2];
    const std::string& type = words[3];
    const std::string value = joinFrom(words, 4);
    std::string error;
    if (type == "int") {
        int number;
        // number is read only after the text was accepted, so a bad value returns with nothing
        // stored or committed.
        if (!typeOf<int>().fromText(&number, value, error)) return fail(error);
        prefs.setInt(key, number);
    } else if (type == "float") {
        float number;
        if (!typeOf<float>().fromText(&number, value, error)) return fail(error);
        prefs.setFloat(key, number);
    } else if (type == "string") {
        prefs.setString(key, value);
    } else {
        return fail("a preference is int, float or string, not '" + type + "'");
    }
    prefs.commit();
    return true;
}

// ---- what the world holds ----------------------------------------------------------------------

bool Console::sceneCommand(const Words&) {
    out_ << world_.sceneName() << ' ' << world_.sceneIndex() << '\n';
    return true;
}

bool Console::findCommand(const Words& words) {
    if (!needArgs(words, 1)) return false;
    // No match prints nothing and still succeeds.
    for (Object* object : world_.findAllWithTag(joinFrom(words, 1))) out_ << object->path() << '\n';
    return true;
}

bool Console::logCommand(const Words&) {
    for (auto& record : world_.log().records()) out_ << record << '\n';
    return true;
}

bool Console::screenshotCommand(const Words&) {
    // The game window adds its own `screenshot`, which runs in place of this one.
    return fail("screenshot needs the game window: this run is headless (no frame is drawn)");
}

bool Console::helpCommand(const Words&) {
    // Lists the built-in table only; added commands do not appear.
    for (const Command& command : commands()) out_ << command.usage << '\n';
    return true;
}

bool Console::clickByLabel(const std::string& label) {
    // A shown world button whose label (on the button's object or a child) reads LABEL is
    // pressed at once, as `click PATH` would.
    for (auto& object : world_.objects()) {
        if (object->isDestroyed() || !object->activeInHierarchy()) continue;
        auto* button = object->getComponent<Button>();
        if (!button) continue;
        const Label* caption = object->getComponent<Label>();
        // Children are looked at only when the object has no label of its own, not when its own
        // label reads differently.
        if (!caption) caption = object->getComponentInChildren<Label>();
        if (!caption || caption->text != label) continue;
        std::string error;
        // The first match settles it: if press refuses, the command fails without trying another
        // button. Returning also means the object list is not walked any further after press has
        // run.
        return button->press(error) || fail(error);
    }
    // An immediate-mode button: armed now, pressed by the GUI pass of the one frame run here.
    Gui& gui = world_.part<Gui>();
    gui.armClick(label);
    runFrames(1);
    // Read before disarming and kept, because the click is then withdrawn so that one nobody took
    // cannot press a button in a later frame.
    const bool delivered = gui.clickDelivered();
    gui.disarmClick();
    if (!delivered) return fail("no button labelled \"" + label + "\" in the GUI pass");
    return true;
}

// ---- input -------------------------------------------------------------------------------------

bool Console::touchCommand(const Words& words) {
    long long finger;
    float x, y, dx = 0, dy = 0;
    // The move needs both DX and DY, so five words are refused.
    const bool moves = words.size() == 6;
    // The tests run left to right, so finger is compared only once parsed, and the int range makes
    // the later casts exact.
    if ((words.size() != 4 && !moves) || !parseInt(words[1], finger) || finger < INT_MIN || finger > INT_MAX ||
        !parseFloatWord(words[2], x) || !parseFloatWord(words[3], y) ||
        (moves && (!parseFloatWord(words[4], dx) || !parseFloatWord(words[5], dy))))
        return usageError();
    Input& input = world_.part<Input>();
    // A finger id outside 0..9 is what a device may send: ignored and counted, no error.
    if (!input.touchDown(static_cast<int>(finger), {x, y})) return true;
    // DX and DY are relative: `touch 0 100 200 10 -5` goes down at 100,200 and moves to 110,195.
    if (moves) input.touchMove(static_cast<int>(finger), {x + dx, y + dy}, /*deferred=*/true);
    return true;
}

bool Console::releaseCommand(const Words& words) {
    long long finger;
    if (words.size() != 2 || !parseInt(words[1], finger) || finger < INT_MIN || finger > INT_MAX) return usageError();
    Input& input = world_.part<Input>();
    // Only ids within the finger range must be down. Others go on to touchUp without an error, in
    // line with touchCommand.
    if (finger >= 0 && finger < Input::kMaxFingers && !input.fingerDown(static_cast<int>(finger)))
        return fail("finger " + words[1] + " is not down");
    input.touchUp(static_cast<int>(finger));
    return true;
}

bool Console::keyCommand(const Words& words) {
    if (words.size() < 3 || (words[1] != "down" && words[1] != "up")) return usageError();
    Input& input = world_.part<Input>();
    // Joined, so a key name of several words needs no quotes.
    const std::string key = joinFrom(words, 2);
    const bool ok = words[1] == "down" ? input.pressKey(key) : input.releaseKey(key);
    if (!ok) return fail("no key or button named \"" + key + "\"");
    return true;
}

bool Console::axisCommand(const Words& words) {
    float value;
    if (words.size() < 3 || !parseFloatWord(words.back(), value)) return usageError();
    std::string axis;
    // Everything between the command and the last word is the name: `axis Mouse X 0.5` sets `Mouse
    // X` to 0.5.
    for (size_t i = 1; i + 1 < words.size(); ++i) axis += (i > 1 ? " " : "") + words[i];
    if (!world_.part<Input>().setAxis(axis, value)) return fail("no axis named \"" + axis + "\"");
    return true;
}

bool Console::mouseCommand(const Words& words) {
    float x, y;
    if (words.size() != 3 || !parseFloatWord(words[1], x) || !parseFloatWord(words[2], y)) return usageError();
    world_.part<Input>().mouseMove({x, y});
    return true;
}

bool Console::guiCommand(const Words& words) {
    if (words.size() != 1) return usageError();
    // No frame is run first, so this prints the list as the earlier commands left it.
    for (const DrawCommand& command : world_.part<Gui>().drawList()) out_ << Gui::format(command) << '\n';
    return true;
}

}  // namespace engine
