/*
 * Turns a JSON catalogue into a list of checked entries, and provides the file writing and name
 * hashing that go with it. A reader takes one named object out of the file, then checks an entry's
 * name before its values, so a bad name is reported ahead of a bad size or length. Errors travel
 * as an optional string: a value is the message, an empty optional is success. Entries are
 * appended to the caller's vector as they pass, so after an error it may already hold those before
 * the bad one.
 */
#include "catalogue.h"

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

namespace gen {
namespace {

std::optional<std::string> readObject(const std::filesystem::path& file, const char* key, nlohmann::json& out) {
    std::ifstream in(file);
    if (!in) return file.string() + ": cannot read";
    // The last argument turns exceptions off, so bad or empty input comes back as a discarded
    // value for the next line to test.
    nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
    if (doc.is_discarded()) return file.string() + ": not valid JSON";
    // The order matters: indexing a non-const json value inserts a null for a missing key and
    // throws on an array, so contains runs first.
    if (!doc.is_object() || !doc.contains(key) || !doc[key].is_object())
        return file.string() + ": needs a \"" + key + "\" object";
    out = doc[key];
    return std::nullopt;
}

std::optional<std::string> checkName(const std::filesystem::path& file, const std::string& name,
                                     std::set<std::string>& seen) {
    if (!validName(name))
        return file.string() + ": entry '" + name +
               "' has a bad name (use '/'-separated parts of a-z, 0-9, '_' and '-')";
    // Case-insensitive file systems would fold names that differ only in case; names are
    // lower case already, so an exact duplicate is the only clash left (JSON keeps the last).
    if (!seen.insert(name).second) return file.string() + ": entry '" + name + "' appears twice";
    return std::nullopt;
}

}  // namespace

bool validName(std::string_view name) {
    if (name.empty() || name.size() > 200) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find('/', start);
        // With no slash left, end is npos and substr takes the rest: "hud/pause" gives "hud", then
        // "pause".
        const std::string_view part = name.substr(start, end == std::string_view::npos ? end : end - start);
        // An empty part catches a leading, doubled or trailing slash. For "a/" the second turn
        // starts at 2, the size of the name, where substr still works and returns nothing.
        if (part.empty() || part == "." || part == "..") return false;
        for (char c : part) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
            if (!ok) return false;
        }
        if (end == std::string_view::npos) return true;
        start = end + 1;
    }
}

std::optional<std::string> readPictures(const std::filesystem::path& file, std::vector<PictureEntry>& out) {
    nlohmann::json pictures;
    if (auto e = readObject(file, "pictures", pictures)) return e;
    std::set<std::string> seen;
    for (auto& [name, v] : pictures.items()) {
        if (auto e = checkName(file, name, seen)) return e;
        auto side = [&](const char* key, int& to) -> std::optional<std::string> {
            if (!v.is_object() || !v.contains(key) || !v[key].is_number_integer())
                return file.string() + ": picture '" + name + "' needs an integer \"" + key + "\"";
            // Read as 64 bits so the range test sees the real number; cut to 32 bits first,
            // 4294967297 would pass as 1.
            const auto n = v[key].get<std::int64_t>();
            if (n < 1 || n > kMaxPictureSide)
                return file.string() + ": picture '" + name + "' has " + key + " " + std::to_string(n) +
                       " (allowed 1.." + std::to_string(kMaxPictureSide) + ")";
            to = static_cast<int>(n);
            return std::nullopt;
        };
        PictureEntry p{name};
        if (auto e = side("width", p.width)) return e;
        if (auto e = side("height", p.height)) return e;
        out.push_back(p);
    }
    return std::nullopt;
}

std::optional<std::string> readSounds(const std::filesystem::path& file, std::vector<SoundEntry>& out) {
    nlohmann::json sounds;
    if (auto e = readObject(file, "sounds", sounds)) return e;
    std::set<std::string> seen;
    for (auto& [name, v] : sounds.items()) {
        if (auto e = checkName(file, name, seen)) return e;
        if (!v.is_object() || !v.contains("length") || !v["length"].is_number())
            return file.string() + ": sound '" + name + "' needs a number \"length\"";
        const double length = v["length"].get<double>();
        // Zero is refused, while exactly kMaxSoundLength is accepted.
        if (!std::isfinite(length) || length <= 0 || length > kMaxSoundLength)
            return file.string() + ": sound '" + name + "' has length " + v["length"].dump() +
                   " (allowed above 0, up to " + std::to_string(static_cast<int>(kMaxSoundLength)) + " s)";
        out.push_back(SoundEntry{name, length});
    }
    return std::nullopt;
}

std::optional<std::string> writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return file.parent_path().string() + ": " + ec.message();
    auto temp = file;
    // Appends to the file name itself, so "a.png" becomes "a.png.part" in the same folder and the
    // rename stays on one file system.
    temp += ".part";
    {
        // The inner block closes the stream before the rename.
        std::ofstream o(temp, std::ios::binary | std::ios::trunc);
        o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!o) return temp.string() + ": cannot write";
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) return file.string() + ": " + ec.message();
    return std::nullopt;
}

std::uint32_t hashName(std::string_view s) {
    std::uint32_t h = 2166136261u;
    // Taking bytes as unsigned char gives the same hash whether plain char is signed or not.
    for (unsigned char c : s) h = (h ^ c) * 16777619u;
    return h;
}

}  // namespace gen
