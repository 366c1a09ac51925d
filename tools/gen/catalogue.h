#pragma once
// Reading a picture or sound catalogue for the generators, refusing anything that could write
// outside the output folder or make an absurd file.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gen {

struct PictureEntry {
    std::string name;
    int width = 0, height = 0;
};
struct SoundEntry {
    std::string name;
    double length = 0;  // seconds
};

inline constexpr int kMaxPictureSide = 2048;
inline constexpr double kMaxSoundLength = 600;

// A name is one or more '/'-separated parts of [a-z0-9_-], none empty, '.' or "..".
bool validName(std::string_view name);

// Each returns an error naming the file and the entry, or nothing on success.
std::optional<std::string> readPictures(const std::filesystem::path& file, std::vector<PictureEntry>& out);
std::optional<std::string> readSounds(const std::filesystem::path& file, std::vector<SoundEntry>& out);

// Writes the bytes to a temporary file beside the target, then renames it: a failed build never
// leaves a half-written asset under the real name.
std::optional<std::string> writeFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes);

// FNV-1a, for seeds and colours derived from names.
std::uint32_t hashName(std::string_view s);

// A small deterministic generator (xorshift32).
struct Rng {
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    double uniform() { return (next() >> 8) * (1.0 / 16777216.0); }  // [0, 1)
    double signedUnit() { return uniform() * 2 - 1; }                 // [-1, 1)
};

}  // namespace gen
