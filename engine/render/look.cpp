/*
 * Reads a JSON look file into a Look the caller already holds. loadLook parses the whole document,
 * then takes the known entries one by one, checking each before use; entries that are absent leave
 * their fields as they were, and unknown top-level ones are ignored. The first bad entry ends the
 * load with a message, and whatever was applied before it stays in the Look.
 */
#include "engine/render/look.h"

#include <fstream>

#include <nlohmann/json.hpp>

namespace engine {

namespace {

using nlohmann::json;

// Writes `out` only once every component has passed, so a rejected colour leaves the old one.
// Three numbers give an opaque colour: [1, 0.5, 0] becomes (1, 0.5, 0, 1).
bool readColor(const json& v, Color& out) {
    if (!v.is_array() || (v.size() != 3 && v.size() != 4)) return false;
    for (const json& c : v)
        if (!c.is_number() || c.get<double>() < 0 || c.get<double>() > 1) return false;
    out = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v.size() == 4 ? v[3].get<float>() : 1.0f};
    return true;
}

}  // namespace

bool loadLook(const std::filesystem::path& file, Look& look, std::string& error) {
    std::ifstream in(file);
    if (!in) return error = "cannot read " + file.string(), false;
    // With exceptions turned off, a syntax error yields a discarded value, which is not an object
    // and so fails the next test too.
    const json doc = json::parse(in, nullptr, false);
    if (!doc.is_object()) return error = file.string() + ": not a JSON object", false;
    auto fail = [&](const std::string& entry, const char* why) { return error = file.string() + ": \"" + entry + "\" " + why, false; };

    const std::pair<const char*, Color Look::*> colours[] = {
        {"clearColor", &Look::clearColor},         {"panelColor", &Look::panelColor},
        {"buttonColor", &Look::buttonColor},       {"fieldColor", &Look::fieldColor},
        {"fieldTextColor", &Look::fieldTextColor}, {"textOutlineColor", &Look::textOutlineColor},
        {"ambientColor", &Look::ambientColor},     {"defaultLightColor", &Look::defaultLightColor}};
    // The document is const, where indexing a missing key is not allowed, so contains has to come
    // first here and below.
    for (const auto& [name, member] : colours)
        if (doc.contains(name) && !readColor(doc[name], look.*member)) return fail(name, "is not a colour of 3 or 4 numbers from 0 to 1");
    if (doc.contains("defaultLightDirection")) {
        const json& d = doc["defaultLightDirection"];
        if (!d.is_array() || d.size() != 3 || !d[0].is_number() || !d[1].is_number() || !d[2].is_number())
            return fail("defaultLightDirection", "is not 3 numbers");
        const Vec3 v{d[0].get<float>(), d[1].get<float>(), d[2].get<float>()};
        // A vector this close to zero cannot be normalized into a direction. Other lengths are
        // stored as given.
        if (glm::length(v) < 1e-4f) return fail("defaultLightDirection", "has no direction");
        look.defaultLightDirection = v;
    }
    if (doc.contains("fonts")) {
        const json& f = doc["fonts"];
        if (!f.is_array()) return fail("fonts", "is not a list of fontconfig patterns");
        // A list in the file replaces the patterns already held rather than adding to them; an
        // empty list leaves none.
        look.fontPatterns.clear();
        for (const json& p : f) {
            if (!p.is_string() || p.get<std::string>().empty()) return fail("fonts", "holds something other than a pattern");
            look.fontPatterns.push_back(p.get<std::string>());
        }
    }
    if (doc.contains("materials")) {
        const json& m = doc["materials"];
        if (!m.is_object()) return fail("materials", "is not an object of material names");
        for (const auto& [name, v] : m.items()) {
            if (!v.is_object() || !v.contains("texture") || !v["texture"].is_string())
                return fail("materials." + name, "has no texture name");
            MaterialLook ml;
            ml.texture = v["texture"].get<std::string>();
            // Without this entry the texture keeps MaterialLook's default repeat of 1.
            if (v.contains("metres")) {
                if (!v["metres"].is_number() || v["metres"].get<double>() <= 0) return fail("materials." + name, "metres is not above 0");
                ml.metres = v["metres"].get<float>();
            }
            // Materials merge by name: one already in the look is replaced whole, and those the
            // file does not name remain.
            look.materials[name] = ml;
        }
    }
    if (doc.contains("shadowCasterLayers")) {
        const json& l = doc["shadowCasterLayers"];
        if (!l.is_array()) return fail("shadowCasterLayers", "is not a list of layers");
        // The mask is rebuilt from nothing, so [0, 3] gives 1 | 8 = 9 and an empty list gives 0,
        // no casting layer.
        look.shadowCasterLayers = 0;
        for (const json& n : l) {
            if (!n.is_number_integer() || n.get<int>() < 0 || n.get<int>() > 31) return fail("shadowCasterLayers", "holds a layer outside 0 to 31");
            look.shadowCasterLayers |= 1u << n.get<int>();
        }
    }
    if (doc.contains("shadowDistance")) {
        if (!doc["shadowDistance"].is_number() || doc["shadowDistance"].get<double>() < 0)
            return fail("shadowDistance", "is not a distance of 0 or more");
        look.shadowDistance = doc["shadowDistance"].get<float>();
    }
    return true;
}

}  // namespace engine
