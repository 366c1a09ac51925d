/*
 * Turns a mission's JSON script into a Script of named boxes and step lists, and evaluates the
 * conditions those steps carry. loadScript reads boxes first, then points, then steps, because a
 * step may name either of the others. One Reader carries the place in the file and the caller's
 * error string through that work, and the first mistake ends the load. While a mission is played,
 * holds walks a condition tree and asks a ConditionReader for live values, so the evaluation
 * touches no game object itself. Small tables map a mission number to its script file and its
 * scene.
 */
#include "tools/pilot/script.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace pilot {

namespace {

using nlohmann::json;

// Each entry is looked up as a whole key of the condition object, so ">" does not match an entry
// written ">=".
const char* const kOps[] = {"==", "!=", ">=", "<=", ">", "<"};

// The state of one load. Its methods return false after filling the caller's error string, and
// callers pass that false straight up, so the first message is the one that survives.
struct Reader {
    std::string where;  // "FILE: steps[3]"
    std::string& error;
    // Filled by loadScript before any step is read. A step gets a copy of the spot, so the
    // finished script does not depend on this map.
    std::map<std::string, Spot> points;
    const std::map<std::string, Box>* knownBoxes = nullptr;  // for places named by a box

    // Returns false in every case, so a check can report and leave in one statement: return
    // fail(...).
    bool fail(const std::string& message) {
        error = where + ": " + message;
        return false;
    }

    // [x, y, z], a scene object's path ("/Level/Marks/Stairs"), or the name of one of "points".
    bool spot(const json& j, Spot& out, bool named = true) {
        // A text is tried as an object path first, then as a point, then as a box. A point
        // therefore hides a box of the same name, and a leading slash never reaches the name
        // lookups.
        if (j.is_string()) {
            const std::string text = j.get<std::string>();
            if (!text.empty() && text.front() == '/') {
                out = Spot{{0, 0, 0}, text};
                return true;
            }
            // Entries of "points" are read with named set to false: they may be coordinates or an
            // object's path, but not another point or box, so the order in which they are read
            // does not matter.
            auto it = points.find(text);
            if (named && it != points.end()) {
                out = it->second;
                return true;
            }
            // Only the box's name is stored. Its place is worked out later, since a box given by
            // marks has no coordinates while the script is being loaded.
            if (named && knownBoxes && knownBoxes->count(text)) {
                out = Spot{{0, 0, 0}, "", text};
                return true;
            }
            return fail("no point named \"" + text + "\" in \"points\" (nor a box)");
        }
        if (!j.is_array() || j.size() != 3) return fail("a point is [x, y, z], an object's /path or the name of one in \"points\"");
        for (auto& c : j)
            if (!c.is_number()) return fail("a point is [x, y, z] of numbers");
        out = Spot{{j[0].get<float>(), j[1].get<float>(), j[2].get<float>()}, ""};
        return true;
    }

    // Leaves out untouched on failure. A caller that stores into a double reads into a local float
    // first.
    bool number(const json& j, const char* name, float& out) {
        if (!j.is_number()) return fail(std::string("\"") + name + "\" takes a number");
        out = j.get<float>();
        return true;
    }

    // The single comparison key of a condition object (">=": 5), if it has one.
    bool comparison(const json& j, Condition& c, bool textAllowed) {
        // Counts the operators present instead of stopping at the first, so {">=": 2, "<": 5} is
        // refused instead of losing one bound. A range is written as two conditions under "all". A
        // value that is not an object contains no key and ends with the same message.
        int found = 0;
        for (const char* op : kOps) {
            if (!j.contains(op)) continue;
            ++found;
            c.op = op;
            const json& v = j[op];
            if (v.is_number()) {
                c.number = v.get<double>();
            } else if (v.is_boolean()) {
                // True and false become 1 and 0, the same numbers asNumber gives for the texts
                // "true" and "false", so a field reading "true" satisfies "==": true.
                c.number = v.get<bool>() ? 1 : 0;
            } else if (v.is_string() && textAllowed) {
                c.text = v.get<std::string>();
                c.isText = true;
                if (c.op != "==" && c.op != "!=") return fail("text compares only with == or !=");
            } else {
                return fail(std::string("\"") + op + "\" takes a number" + (textAllowed ? ", true/false or a text" : ""));
            }
        }
        if (found != 1) return fail("a comparison needs exactly one of == != >= <= > <");
        return true;
    }

    // Fills c from the first kind key found in the order below. Nested conditions come back
    // through here, and since where is not changed on the way down, a mistake deep in a tree is
    // reported against its step.
    bool condition(const json& j, Condition& c, const std::map<std::string, Box>& boxes) {
        if (!j.is_object()) return fail("a condition is an object");
        // Checks box names while loading, so a misspelt one stops the script from loading and does
        // not surface in the middle of a mission.
        auto boxName = [&](const json& v, std::string& out) {
            if (!v.is_string()) return fail("a box is named by a string");
            out = v.get<std::string>();
            if (!boxes.count(out)) return fail("no box named \"" + out + "\" in \"boxes\"");
            return true;
        };
        auto list = [&](const json& v, Condition::Kind kind) {
            if (!v.is_array() || v.empty()) return fail("\"all\" and \"any\" take a list of conditions");
            c.kind = kind;
            // The child is added first and filled in place. The reference to it stays good because
            // the recursive call grows the child's own list, not this one.
            for (auto& e : v) {
                c.children.emplace_back();
                if (!condition(e, c.children.back(), boxes)) return false;
            }
            return true;
        };
        if (j.contains("field")) {
            c.kind = Condition::Kind::Field;
            if (!j["field"].is_string() || j["field"].get<std::string>().empty()) return fail("\"field\" takes a path");
            c.path = j["field"].get<std::string>();
            // The emptiness check above is what makes front() valid here.
            const char first = c.path.front();
            if (first != '.' && first != '@' && first != '/') return fail("a field path starts with '.', '@' or '/'");
            return comparison(j, c, true);
        }
        if (j.contains("playerIn")) {
            c.kind = Condition::Kind::PlayerIn;
            return boxName(j["playerIn"], c.box);
        }
        if (j.contains("allyIn")) {
            c.kind = Condition::Kind::AllyIn;
            return boxName(j["allyIn"], c.box);
        }
        if (j.contains("near")) {
            c.kind = Condition::Kind::Near;
            if (!spot(j["near"], c.spot)) return false;
            if (!j.contains("within")) return fail("\"near\" needs \"within\"");
            return number(j["within"], "within", c.within);
        }
        if (j.contains("allyNear")) {
            c.kind = Condition::Kind::AllyNear;
            return number(j["allyNear"], "allyNear", c.within);
        }
        // The comparison sits in its own object: {"hostiles": {"<=": 2}} holds with two hostiles
        // left and not with three. Texts are refused, as the value read is a count.
        if (j.contains("hostiles")) {
            c.kind = Condition::Kind::Hostiles;
            return comparison(j["hostiles"], c, false);
        }
        if (j.contains("after")) {
            c.kind = Condition::Kind::After;
            float s = 0;
            if (!number(j["after"], "after", s)) return false;
            c.number = s;
            return true;
        }
        if (j.contains("button")) {
            c.kind = Condition::Kind::ButtonShown;
            if (!j["button"].is_string()) return fail("\"button\" takes a label");
            c.text = j["button"].get<std::string>();
            return true;
        }
        if (j.contains("all")) return list(j["all"], Condition::Kind::All);
        if (j.contains("any")) return list(j["any"], Condition::Kind::Any);
        // Exactly one child is stored, which holds relies on when it takes the front of the list.
        if (j.contains("not")) {
            c.kind = Condition::Kind::Not;
            c.children.emplace_back();
            return condition(j["not"], c.children.back(), boxes);
        }
        return fail("unknown condition " + j.dump());
    }

    bool step(const json& j, Step& s, const std::map<std::string, Box>& boxes) {
        if (!j.is_object() || !j.contains("do") || !j["do"].is_string()) return fail("a step is an object with \"do\"");
        static const std::map<std::string, Step::Kind> kinds{
            {"skip", Step::Kind::Skip}, {"goto", Step::Kind::Goto},   {"stay", Step::Kind::Stay},
            {"wait", Step::Kind::Wait}, {"press", Step::Kind::Press}, {"click", Step::Kind::Click},
            {"tap", Step::Kind::Tap},   {"hunt", Step::Kind::Hunt}};
        const std::string d = j["do"].get<std::string>();
        auto k = kinds.find(d);
        if (k == kinds.end()) return fail("unknown step \"" + d + "\"");
        s.kind = k->second;
        static const char* const known[] = {"do",   "to",      "within", "until", "label",    "key",
                                            "reach", "ally",   "fight",  "timeout", "note", "moveWhileFighting"};
        // Unknown entries are refused, so a slip such as "timeuot" is an error and not a step that
        // quietly runs without its timeout. A new step entry must be added to the list above as
        // well as read below.
        for (auto& [key, value] : j.items()) {
            bool ok = false;
            for (const char* n : known) ok = ok || key == n;
            if (!ok) return fail("unknown entry \"" + key + "\"");
        }
        if (j.contains("to")) {
            Spot p;
            if (!spot(j["to"], p)) return false;
            s.to = p;
        }
        if (j.contains("within") && !number(j["within"], "within", s.within)) return false;
        if (j.contains("reach") && !number(j["reach"], "reach", s.reach)) return false;
        if (j.contains("until")) {
            Condition c;
            if (!condition(j["until"], c, boxes)) return false;
            s.until = std::move(c);
        }
        // An absent entry counts as success and leaves the step's default as it was; only a value
        // of the wrong type fails. The flag helper below works the same way.
        auto text = [&](const char* name, std::string& out) {
            if (!j.contains(name)) return true;
            if (!j[name].is_string()) return fail(std::string("\"") + name + "\" takes a text");
            out = j[name].get<std::string>();
            return true;
        };
        auto flag = [&](const char* name, bool& out) {
            if (!j.contains(name)) return true;
            if (!j[name].is_boolean()) return fail(std::string("\"") + name + "\" takes true or false");
            out = j[name].get<bool>();
            return true;
        };
        if (!text("label", s.label) || !text("key", s.key) || !text("ally", s.allyBox) || !text("note", s.note)) return false;
        if (!flag("fight", s.fight) || !flag("moveWhileFighting", s.moveWhileFighting)) return false;
        // An empty name means no box was asked for, so only a given name has to exist.
        if (!s.allyBox.empty() && !boxes.count(s.allyBox)) return fail("no box named \"" + s.allyBox + "\" in \"boxes\"");
        if (j.contains("timeout")) {
            float t = 0;
            if (!number(j["timeout"], "timeout", t)) return false;
            // Checked before it is stored, so a loaded step has no negative timeout from the file;
            // zero stands for no limit.
            if (t < 0) return fail("\"timeout\" is 0 (none) or more seconds");
            s.timeout = t;
        }
        // What each kind needs can be judged only now, with the entries read. Skip and hunt have
        // no required entry and pass through the default.
        switch (s.kind) {
            case Step::Kind::Goto:
            case Step::Kind::Stay:
                if (!s.to) return fail("\"" + d + "\" needs \"to\"");
                break;
            case Step::Kind::Press:
                if (s.key.empty()) return fail("\"press\" needs \"key\"");
                break;
            case Step::Kind::Click:
            case Step::Kind::Tap:
                if (s.label.empty()) return fail("\"" + d + "\" needs \"label\"");
                if (s.kind == Step::Kind::Tap && !s.until) return fail("\"tap\" needs \"until\"");
                break;
            case Step::Kind::Wait:
                // With neither a condition nor a time limit nothing would end the wait.
                if (!s.until && s.timeout == 0) return fail("\"wait\" needs \"until\" or \"timeout\"");
                break;
            default:
                break;
        }
        return true;
    }

    // Reads one list under its own name, so the message for the fourth entry of "lose" begins with
    // the file, then "lose[3]". The index counts from 0.
    bool steps(const json& j, const char* name, std::vector<Step>& out, const std::map<std::string, Box>& boxes,
               const std::string& file) {
        if (!j.is_array()) {
            where = file;
            return fail(std::string("\"") + name + "\" is a list of steps");
        }
        for (size_t i = 0; i < j.size(); ++i) {
            where = file + ": " + name + "[" + std::to_string(i) + "]";
            out.emplace_back();
            if (!step(j[i], out.back(), boxes)) return false;
        }
        return true;
    }
};

}  // namespace

// Compares exactly, with no tolerance. The last line serves "<", the one operator left of the six
// the loader accepts.
bool compare(double value, const std::string& op, double number) {
    if (op == "==") return value == number;
    if (op == "!=") return value != number;
    if (op == ">=") return value >= number;
    if (op == "<=") return value <= number;
    if (op == ">") return value > number;
    return value < number;
}

// The whole text must be a number: "12" gives 12, while "12 m" and an empty text return false. In
// those cases out has still been written, so use it only when the result is true.
bool asNumber(const std::string& text, double& out) {
    if (text == "true") return out = 1, true;
    if (text == "false") return out = 0, true;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && end != text.c_str() && *end == 0;
}

// Evaluates the condition against the values of the moment and keeps nothing between calls. "all"
// and "any" stop at the first child that decides them, so later children may not be read.
bool holds(const Condition& c, ConditionReader& reader) {
    using Kind = Condition::Kind;
    switch (c.kind) {
        case Kind::Field: {
            std::string text;
            // A field that cannot be read makes the condition false, even with "!=". Wrapped in
            // "not", the same unreadable field gives true.
            if (!reader.readField(c.path, text)) return false;
            double v = 0;
            // A script value written as text is compared letter by letter, even if it looks like a
            // number: "==": "5" does not match a field reading "5.0", while "==": 5 does.
            if (!c.isText && asNumber(text, v)) return compare(v, c.op, c.number);
            // For text, "==" wants the match to be true and "!=" wants it to be false. With "open"
            // against "shut", the match is false, so "!=" holds.
            return (text == c.text) == (c.op == "==");
        }
        case Kind::PlayerIn: return reader.playerIn(c.box);
        case Kind::Near: return reader.distanceTo(c.spot) <= c.within;
        case Kind::AllyIn: return reader.allyIn(c.box);
        case Kind::AllyNear: return reader.allyNear(c.within);
        case Kind::Hostiles: return compare(static_cast<double>(reader.hostileCount()), c.op, c.number);
        case Kind::After: return reader.stepSeconds() >= c.number;
        case Kind::ButtonShown: return reader.buttonShown(c.text);
        case Kind::All:
            for (const auto& k : c.children)
                if (!holds(k, reader)) return false;
            return true;
        case Kind::Any:
            for (const auto& k : c.children)
                if (holds(k, reader)) return true;
            return false;
        case Kind::Not: return !holds(c.children.front(), reader);
    }
    return false;
}

// Missions count from 1 and the table from 0, so mission 5 gives "bank2". A number outside 1 to 6
// gives an empty text, not a null pointer.
const char* locationName(int mission) {
    static const char* const names[] = {"bank", "casino", "city", "museum", "bank2", "bet"};
    return mission >= 1 && mission <= 6 ? names[mission - 1] : "";
}

// Must keep the same mission order as locationName, or a mission would be played with another
// one's script.
const char* missionScene(int mission) {
    static const char* const names[] = {"Bank Robbery",   "Casino Robbery", "City Robbery",
                                        "Museum Robbery", "Bank Robbery 2", "Bet Robbery"};
    return mission >= 1 && mission <= 6 ? names[mission - 1] : "";
}

// Mission 5 for the robber gives "bank2-robber.json" inside dir. Neither the side nor the file's
// existence is checked here.
std::filesystem::path scriptFile(const std::filesystem::path& dir, int mission, const std::string& side) {
    return dir / (std::string(locationName(mission)) + "-" + side + ".json");
}

// Writes out only after the whole script has passed, so on failure the caller's Script is
// unchanged and error says why.
bool loadScript(const std::filesystem::path& file, Script& out, std::string& error) {
    const std::string name = file.string();
    std::ifstream in(file);
    if (!in) return error = "cannot read the mission script " + name, false;
    std::stringstream text;
    text << in.rdbuf();
    // The last two arguments turn exceptions off and allow comments in the file. Malformed text
    // then comes back as a discarded value, which the next line tests.
    json j = json::parse(text.str(), nullptr, false, true);
    if (j.is_discarded()) return error = name + ": not JSON", false;
    if (!j.is_object()) return error = name + ": a script is a JSON object", false;

    // The Reader holds a reference to the caller's error string, so its messages need no copying
    // back.
    Reader r{name, error, {}};
    Script s;
    s.file = name;
    static const char* const known[] = {"mission", "side", "controller", "boxes", "points", "steps", "lose", "losePartner", "comment"};
    for (auto& [key, value] : j.items()) {
        bool ok = false;
        for (const char* n : known) ok = ok || key == n;
        if (!ok) return r.fail("unknown entry \"" + key + "\"");
    }
    // Only a whole number is taken: 3.0 is refused although its value is 3.
    if (!j.contains("mission") || !j["mission"].is_number_integer()) return r.fail("\"mission\" takes 1 to 6");
    s.mission = j["mission"].get<int>();
    if (s.mission < 1 || s.mission > 6) return r.fail("\"mission\" takes 1 to 6");
    if (!j.contains("side") || !j["side"].is_string() ||
        (j["side"].get<std::string>() != "cop" && j["side"].get<std::string>() != "robber"))
        return r.fail("\"side\" is \"cop\" or \"robber\"");
    s.side = j["side"].get<std::string>();
    if (!j.contains("controller") || !j["controller"].is_string()) return r.fail("\"controller\" names the controller type");
    s.controller = j["controller"].get<std::string>();
    if (j.contains("boxes")) {
        if (!j["boxes"].is_object()) return r.fail("\"boxes\" maps names to [minX, maxX, minZ, maxZ]");
        for (auto& [key, v] : j["boxes"].items()) {
            if (v.is_object()) {
                // {"from": "/Level/Marks/VaultMin", "to": "/Level/Marks/VaultMax", "inset": 0.5}
                Box b;
                // rfind with position 0 tests whether the text starts with a slash, so both marks
                // must be object paths.
                if (!v.contains("from") || !v["from"].is_string() || !v.contains("to") || !v["to"].is_string() ||
                    v["from"].get<std::string>().rfind('/', 0) != 0 || v["to"].get<std::string>().rfind('/', 0) != 0)
                    return r.fail("box \"" + key + "\" from marks is {\"from\": \"/path\", \"to\": \"/path\"[, \"inset\": metres]}");
                b.fromMark = v["from"].get<std::string>();
                b.toMark = v["to"].get<std::string>();
                if (v.contains("inset")) {
                    if (!v["inset"].is_number() || v["inset"].get<float>() < 0) return r.fail("box \"" + key + "\": \"inset\" takes metres");
                    b.inset = v["inset"].get<float>();
                }
                // Only the marks and the inset are known yet, so the minimum and maximum check
                // made for numeric boxes further down does not apply to this form.
                s.boxes[key] = b;
                continue;
            }
            if (!v.is_array() || v.size() != 4) return r.fail("box \"" + key + "\" is [minX, maxX, minZ, maxZ]");
            for (auto& c : v)
                if (!c.is_number()) return r.fail("box \"" + key + "\" is [minX, maxX, minZ, maxZ] of numbers");
            Box b{v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
            // The order is both X limits, then both Z limits. [0, 4, 10, 6] is refused because
            // minZ 10 lies above maxZ 6; equal limits are allowed.
            if (b.minX > b.maxX || b.minZ > b.maxZ) return r.fail("box \"" + key + "\" has a minimum above its maximum");
            s.boxes[key] = b;
        }
    }
    // Points at the map inside the local script, so the Reader must not resolve names after s is
    // moved into out.
    r.knownBoxes = &s.boxes;
    if (j.contains("points")) {
        if (!j["points"].is_object()) return r.fail("\"points\" maps names to [x, y, z]");
        for (auto& [key, v] : j["points"].items()) {
            r.where = name + ": points." + key;
            Spot p;
            if (!r.spot(v, p, false)) return false;
            r.points[key] = p;
        }
    }
    if (!j.contains("steps")) return r.fail("no \"steps\"");
    if (!r.steps(j["steps"], "steps", s.steps, s.boxes, name)) return false;
    // The two losing lists are optional, but one that is present has to be valid even if the
    // mission is to be won.
    if (j.contains("lose") && !r.steps(j["lose"], "lose", s.loseSteps, s.boxes, name)) return false;
    if (j.contains("losePartner") && !r.steps(j["losePartner"], "losePartner", s.partnerSteps, s.boxes, name)) return false;
    if (s.steps.empty()) return r.fail("\"steps\" is empty");
    out = std::move(s);
    return true;
}

}  // namespace pilot
