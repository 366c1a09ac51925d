// The generators as the build runs them: every catalogue entry becomes a file of the right
// size and format, the same bytes every run, and the pictures that must differ do.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "support/run_process.h"
#include "support/test_world.h"

namespace {

namespace fs = std::filesystem;
using testing_support::runProcess;
using testing_support::TempDir;

// Reads the generated files back as raw bytes, checks their headers against the JSON catalogues,
// and compares decoded pixels where pictures must differ. The Generated fixture turns a run number
// and a catalogue name into a path, and asking it for run 1 is what starts a generator. Its
// temporary folder is shared by the whole suite, so a generator's output is reused by later
// lookups. The last test stands apart from the fixture and runs the tools directly on small faulty
// catalogues.
std::vector<unsigned char> readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// Returns the named section by value, so it outlives the parsed document and callers can iterate
// over it. A file that cannot be read makes parse throw, which fails the calling test.
nlohmann::json catalogue(const char* file, const char* key) {
    std::ifstream in(fs::path(KORVANE_ASSET_DIR) / file);
    return nlohmann::json::parse(in)[key];
}
// Puts the lowest byte first, as WAV stores its numbers: 22 56 00 00 in hex gives 0x5622, or
// 22050. The top byte is cast before shifting so that it cannot run into an int's sign bit. There
// is no bounds check, so callers assert the file's size first.
std::uint32_t le32(const std::vector<unsigned char>& b, std::size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
// The mirror of le32 for PNG, which stores the highest byte first. It needs the same size check
// beforehand.
std::uint32_t be32(const std::vector<unsigned char>& b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

// Four bytes a pixel, row after row. An empty rgba means that the picture could not be decoded.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgba;
};
Image decode(const fs::path& p) {
    const auto bytes = readAll(p);
    Image img;
    int channels = 0;
    // The final 4 asks for RGBA whatever the file holds, so the pixel loops can step by four and
    // find alpha at offset 3.
    unsigned char* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &img.width, &img.height, &channels, 4);
    // The comma keeps the copy and the free under the one if, and the copy has to come first
    // because px is released right after it.
    if (px) img.rgba.assign(px, px + static_cast<std::size_t>(img.width) * img.height * 4), stbi_image_free(px);
    return img;
}
// Share of pixels whose colour differs by more than a little.
double differingShare(const Image& a, const Image& b) {
    // Buffers of unequal size, or empty ones, have no pixels to pair up and count as wholly
    // different.
    if (a.rgba.size() != b.rgba.size() || a.rgba.empty()) return 1;
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d += std::abs(a.rgba[i + c] - b.rgba[i + c]);
        // The four channel differences are summed before the comparison: 8 in each of red, green
        // and blue makes 24 and does not count, while 25 does.
        n += d > 24;
    }
    return static_cast<double>(n) / static_cast<double>(a.rgba.size() / 4);
}

// Run 0 is the build's own output (the same generators made the folder the game reads); run 1
// is a fresh run into a temporary folder, made only by the tests that compare the two, so that
// the other tests read what the build wrote and generate nothing themselves.
class Generated : public ::testing::Test {
protected:
    // Lets go of the shared folder once, after the suite's last test, instead of leaving it to the
    // end of the process.
    static void TearDownTestSuite() { fresh_.reset(); }
    static fs::path picture(int run, const std::string& name) { return folder(run, "pictures") / (name + ".png"); }
    static fs::path sound(int run, const std::string& name) { return folder(run, "sounds") / (name + ".wav"); }

private:
    // The output folder's existence marks that kind as already generated, so pictures and sounds
    // each run their tool on first use. If the tool fails without making the folder, the next
    // lookup runs it again and reports the failure again.
    static fs::path folder(int run, const std::string& kind) {
        if (run == 0) return fs::path(KORVANE_GENERATED_DIR) / kind;
        if (!fresh_) fresh_ = std::make_unique<TempDir>();
        const fs::path out = fresh_->path() / kind;
        if (!fs::exists(out)) {
            auto p = runProcess({kind == "pictures" ? KORVANE_GEN_PICTURES : KORVANE_GEN_SOUNDS,
                                 (fs::path(KORVANE_ASSET_DIR) / (kind + ".json")).string(), out.string()});
            EXPECT_EQ(p.exitCode, 0) << p.err;
        }
        return out;
    }
    static inline std::unique_ptr<TempDir> fresh_;
};

TEST_F(Generated, EveryPictureIsAPngOfItsSizeAndTheSameBytesEveryRun) {
    const auto pictures = catalogue("pictures.json", "pictures");
    for (auto& [name, v] : pictures.items()) {
        const auto bytes = readAll(picture(0, name));
        // 33 bytes are the 8-byte signature and the whole IHDR chunk: length 4, type 4, data 13
        // and checksum 4. Width then sits at byte 16 and height at byte 20, so the fixed offsets
        // below stay in range.
        ASSERT_GE(bytes.size(), 33u) << name;
        EXPECT_EQ(std::string(bytes.begin() + 1, bytes.begin() + 4), "PNG") << name;
        EXPECT_EQ(std::string(bytes.begin() + 12, bytes.begin() + 16), "IHDR") << name;
        EXPECT_EQ(be32(bytes, 16), v["width"].get<std::uint32_t>()) << name;
        EXPECT_EQ(be32(bytes, 20), v["height"].get<std::uint32_t>()) << name;
        EXPECT_EQ(bytes, readAll(picture(1, name))) << name;
        const Image img = decode(picture(0, name));
        EXPECT_EQ(img.width, v["width"].get<int>()) << name;
        std::size_t seen = 0;  // nothing drawn at all would be a broken kind
        for (std::size_t i = 3; i < img.rgba.size(); i += 4) seen += img.rgba[i] > 0;
        // More than a twentieth of the pixels must have some alpha: a 100 by 100 picture needs
        // over 500 of its 10000.
        EXPECT_GT(seen, img.rgba.size() / 4 / 20) << name;
    }
}

TEST_F(Generated, EverySoundIsMono16BitAt22050HzOfItsLengthAndTheSameBytesEveryRun) {
    const auto sounds = catalogue("sounds.json", "sounds");
    for (auto& [name, v] : sounds.items()) {
        const auto bytes = readAll(sound(0, name));
        ASSERT_GE(bytes.size(), 44u) << name;
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF") << name;
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 16), "WAVEfmt ") << name;
        // The RIFF size leaves out the tag and the size field itself, 8 bytes together.
        EXPECT_EQ(le32(bytes, 4), bytes.size() - 8) << name;
        EXPECT_EQ(bytes[20] | (bytes[21] << 8), 1) << name;   // PCM
        EXPECT_EQ(bytes[22] | (bytes[23] << 8), 1) << name;   // mono
        EXPECT_EQ(le32(bytes, 24), 22050u) << name;
        EXPECT_EQ(bytes[34] | (bytes[35] << 8), 16) << name;
        EXPECT_EQ(std::string(bytes.begin() + 36, bytes.begin() + 40), "data") << name;
        const std::uint32_t samples = le32(bytes, 40) / 2;
        // Holds only if the samples start at byte 44 and nothing follows them, so an extra chunk
        // in the file would fail here.
        EXPECT_EQ(44 + samples * 2, bytes.size()) << name;
        // A sixtieth of a second allows for rounding, about 367 samples at this rate.
        EXPECT_NEAR(samples / 22050.0, v["length"].get<double>(), 1.0 / 60) << name;
        int peak = 0;
        // Stepping by two with i + 1 in range keeps to whole samples. The cast below restores the
        // sign, so bytes 00 80 in hex read as -32768, not 32768.
        for (std::size_t i = 44; i + 1 < bytes.size(); i += 2)
            peak = std::max(peak, std::abs(static_cast<std::int16_t>(bytes[i] | (bytes[i + 1] << 8))));
        EXPECT_GT(peak, 3000) << name << " is silent";
        EXPECT_EQ(bytes, readAll(sound(1, name))) << name;
    }
}

TEST_F(Generated, TheThirtyFiveFlagsAreAllClearlyDifferent) {
    std::vector<Image> flags;
    // Single-digit numbers are padded, so 1 gives "flags/01" and 12 gives "flags/12". All are
    // decoded once up front because the pair loop compares 595 pairs.
    for (int i = 1; i <= 35; ++i) flags.push_back(decode(picture(0, (i < 10 ? "flags/0" : "flags/") + std::to_string(i))));
    for (std::size_t a = 0; a < flags.size(); ++a)
        for (std::size_t b = a + 1; b < flags.size(); ++b)
            EXPECT_GT(differingShare(flags[a], flags[b]), 0.1) << "flags " << a + 1 << " and " << b + 1;
}

TEST_F(Generated, EachMoreBulletInAStripShowsMoreBrass) {
    for (int capacity : {30, 12, 7}) {
        // Carries the previous count through one strip and starts afresh for each capacity, since
        // strips of different sizes are not comparable.
        std::size_t last = 0;
        for (int k = 0; k <= capacity; ++k) {
            const Image img = decode(picture(0, "hud/ammo" + std::to_string(capacity) + "_" + std::to_string(k)));
            std::size_t brass = 0;  // opaque, warm, yellow-brown pixels
            for (std::size_t i = 0; i < img.rgba.size(); i += 4)
                brass += img.rgba[i + 3] > 200 && img.rgba[i] > 150 && img.rgba[i + 1] > 100 && img.rgba[i + 2] < 120;
            // The empty strip must show no brass at all, which also proves that the colour test
            // does not match the background. Every later count must then beat the one before.
            if (k == 0) EXPECT_EQ(brass, 0u) << capacity;
            else EXPECT_GT(brass, last) << capacity << " with " << k;
            last = brass;
        }
    }
}

TEST_F(Generated, MissionPicturesDifferByLocation) {
    const char* names[] = {"bank", "casino", "city", "museum", "bank2", "bet"};
    // Starting b after a visits each of the 15 pairs once and never compares a picture with
    // itself.
    for (std::size_t a = 0; a < std::size(names); ++a)
        for (std::size_t b = a + 1; b < std::size(names); ++b)
            EXPECT_GT(differingShare(decode(picture(0, std::string("missions/") + names[a])),
                                     decode(picture(0, std::string("missions/") + names[b]))), 0.2)
                << names[a] << " " << names[b];
}

// Bad catalogues are refused whole: no crash, a message naming the entry, and nothing written.
TEST(GeneratorInput, BadEntriesAreRefusedAndNothingIsWritten) {
    struct Case { const char* tool; const char* json; const char* says; };
    // Two cases put a valid "ok" entry beside the bad one: a tool that wrote entries as it checked
    // them could leave that file behind.
    const Case cases[] = {
        {KORVANE_GEN_PICTURES, R"({"pictures": {"ok": {"width": 4, "height": 4}, "../escape": {"width": 4, "height": 4}}})", "../escape"},
        {KORVANE_GEN_PICTURES, R"({"pictures": {"/abs": {"width": 4, "height": 4}}})", "/abs"},
        {KORVANE_GEN_PICTURES, R"({"pictures": {"a//b": {"width": 4, "height": 4}}})", "a//b"},
        {KORVANE_GEN_PICTURES, R"({"pictures": {"wide": {"width": 100000, "height": 4}}})", "wide"},
        {KORVANE_GEN_PICTURES, R"({"pictures": {"flat": {"width": 4, "height": 0}}})", "flat"},
        {KORVANE_GEN_PICTURES, R"({"pictures": {"odd": {"width": 4.5, "height": 4}}})", "odd"},
        {KORVANE_GEN_PICTURES, R"({"pictures": [1, 2]})", "pictures"},
        {KORVANE_GEN_PICTURES, R"({"pictures": )", "JSON"},
        {KORVANE_GEN_SOUNDS, R"({"sounds": {"ok": {"length": 0.1}, "x/../../y": {"length": 0.1}}})", "x/../../y"},
        {KORVANE_GEN_SOUNDS, R"({"sounds": {"long": {"length": 1e9}}})", "long"},
        {KORVANE_GEN_SOUNDS, R"({"sounds": {"none": {"length": -1}}})", "none"},
        {KORVANE_GEN_SOUNDS, R"({"sounds": {"Up": {"length": 1}}})", "Up"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.path() / "catalogue.json";
        std::ofstream(file) << c.json;
        // Neither "a" nor "out" exists beforehand, so finding "a" afterwards would show that the
        // tool had made folders before refusing. A picture named "../escape" would also land
        // inside "a".
        const auto out = dir.path() / "a" / "out";
        const auto r = runProcess({c.tool, file.string(), out.string()});
        EXPECT_EQ(r.exitCode, 1) << c.json << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path() / "a")) << c.json;
        EXPECT_FALSE(fs::exists(dir.path() / "escape.png")) << c.json;
    }
}

}  // namespace
