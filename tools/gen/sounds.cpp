// korvane-gen-sounds CATALOGUE OUTDIR: synthesises every sound the catalogue names as
// OUTDIR/<name>.wav (16-bit mono, 22050 Hz) of exactly its length. The kind of sound follows
// from its name; an unknown kind gets a soft beep so that a new entry never stops the build.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "catalogue.h"

namespace gen {
namespace {

// Turns a catalogue of named, timed sounds into WAV files without any recorded input. For each
// entry, main allocates a silent buffer of the final length, synthesise picks a recipe from the
// name and mixes layers into it, main scales the peak to the loudness returned, and wav encodes
// the result. The recipes add to the buffer rather than overwrite it, so layers can be stacked in
// one place. Because of the later scaling, gains inside a recipe set only the balance between its
// layers. The noise recipes share one generator, so adding or reordering draws changes every later
// random value in that sound.
constexpr int kRate = 22050;
constexpr double kTau = 6.283185307179586;

using Buffer = std::vector<double>;

double seconds(std::size_t i) { return static_cast<double>(i) / kRate; }

// A one-pole low-pass, the building block of every filtered noise here.
struct LowPass {
    double a, y = 0;
    // Turns the cutoff into the share of the gap to the input that is closed per sample: 220 Hz
    // gives about 0.061, 11000 Hz about 0.956.
    explicit LowPass(double cutoff) : a(1 - std::exp(-kTau * cutoff / kRate)) {}
    // The state y carries over between samples, so each layer needs its own filter, fed in sample
    // order.
    double operator()(double x) { return y += a * (x - y); }
};

// Adds a noise burst with a sharp attack and an exponential tail, filtered to a band.
void noiseBurst(Buffer& b, Rng& rng, double start, double attack, double decay, double lowCut, double highCut,
                double gain) {
    // Two low-passes in series steepen the upper edge. Subtracting a third one, set to lowCut,
    // from their output removes the bass and leaves the band.
    LowPass lp1(highCut), lp2(highCut), hp(lowCut);
    const auto from = static_cast<std::size_t>(start * kRate);
    for (std::size_t i = from; i < b.size(); ++i) {
        const double t = seconds(i - from);
        const double env = (t < attack ? t / attack : std::exp(-(t - attack) / decay));
        // The envelope is also near zero at the start of the attack, hence the test on t. The tail
        // ends after about 9.2 decay times, so a decay of 0.004 s stops some 37 ms after the
        // attack.
        if (t > attack && env < 1e-4) break;
        const double low = lp2(lp1(rng.signedUnit()));
        b[i] += gain * env * (low - hp(low));
    }
}

// Adds a decaying sine whose pitch glides from f0 to f1.
void tone(Buffer& b, double start, double f0, double f1, double decay, double gain, double attack = 0.002) {
    const auto from = static_cast<std::size_t>(start * kRate);
    double phase = 0;
    for (std::size_t i = from; i < b.size(); ++i) {
        const double t = seconds(i - from);
        const double env = (t < attack ? t / attack : std::exp(-(t - attack) / decay));
        if (t > attack && env < 1e-4) break;
        // The pitch approaches f1 at the same rate as the volume falls: gliding from 900 to 120
        // Hz, it is at about 407 Hz after one decay time. Equal f0 and f1 hold the pitch steady.
        const double f = f1 + (f0 - f1) * std::exp(-t / decay);
        // Phase is summed sample by sample because the frequency changes; computing sin(kTau * f *
        // t) from the current f would bend the pitch wrongly.
        phase += kTau * f / kRate;
        b[i] += gain * env * std::sin(phase);
    }
}

// A mechanical click: a tick of bright noise and a short metallic ring.
void click(Buffer& b, Rng& rng, double at, double pitch, double gain) {
    noiseBurst(b, rng, at, 0.0005, 0.004, 1500, 9000, gain);
    tone(b, at, pitch, pitch * 0.98, 0.012, gain * 0.5);
}

// For a rifle (3500, 0.07, 110) this gives a 0.07 s blast, a 0.21 s tail cut at 875 Hz, and a
// thump falling from 220 to 110 Hz.
void gunshot(Buffer& b, Rng& rng, double highCut, double decay, double body) {
    noiseBurst(b, rng, 0, 0.0008, decay, 80, highCut, 1.0);
    noiseBurst(b, rng, 0, 0.0008, decay * 3, 40, highCut * 0.25, 0.5);  // the room's tail
    tone(b, 0, body * 2, body, decay * 1.5, 0.8);
    click(b, rng, 0, 3000, 0.3);
}

void footstep(Buffer& b, Rng& rng) {
    const double cut = 250 + 250 * rng.uniform(), thud = 60 + 50 * rng.uniform();
    noiseBurst(b, rng, 0.005 * rng.uniform(), 0.006, 0.035 + 0.02 * rng.uniform(), 30, cut, 0.7);
    tone(b, 0, thud * 1.5, thud, 0.04, 0.6, 0.004);
    noiseBurst(b, rng, 0.06 + 0.03 * rng.uniform(), 0.01, 0.03, 600, 3000, 0.12);  // the scuff of the sole
}

void chords(Buffer& b, bool mission) {
    // Minor progressions over MIDI notes; each chord fades in and out to silence at its edges,
    // so the loop point is seamless.
    static constexpr int kMenu[4][3] = {{57, 60, 64}, {53, 57, 60}, {48, 52, 55}, {55, 59, 62}};
    static constexpr int kMission[4][3] = {{50, 53, 57}, {46, 50, 53}, {48, 52, 55}, {45, 48, 52}};
    const auto& prog = mission ? kMission : kMenu;
    const double length = static_cast<double>(b.size()) / kRate;
    const double target = mission ? 2.0 : 3.0;
    // Rounds to whole chords near the target length, with at least one. A 10 s menu track gets
    // three chords of 3.33 s, so the fourth of the progression is not reached.
    const auto count = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(length / target)));
    auto midi = [](int m) { return 440.0 * std::pow(2.0, (m - 69) / 12.0); };
    for (std::size_t c = 0; c < count; ++c) {
        const auto& chord = prog[c % 4];
        // Multiplying before dividing spreads the rounding and makes the last chord end exactly at
        // the buffer's end, with no gap or overlap between chords.
        const std::size_t from = c * b.size() / count, to = (c + 1) * b.size() / count;
        const double span = seconds(to - from);
        for (std::size_t i = from; i < to; ++i) {
            const double t = seconds(i - from);
            // Fades in over 80 ms and out over 250 ms. As t restarts at 0 for each chord, the
            // oscillators restart too, and this envelope hides the jump.
            const double edge = std::min({1.0, t / 0.08, (span - t) / 0.25});
            double v = 0;
            for (int n : chord) {
                const double f = midi(n);
                v += std::sin(kTau * f * t) + 0.3 * std::sin(kTau * 2 * f * t) + 0.1 * std::sin(kTau * 3 * f * t);
            }
            v *= 0.18;
            v += 0.35 * std::sin(kTau * midi(chord[0] - 12) * t);  // bass
            if (mission) {  // a pulse of eighth notes on the chord's notes
                const double beat = 0.25;
                // At t = 0.6 the step is 2 and tb is 0.1, so the chord's third note sounds an
                // octave up, 0.1 s into its decay.
                const auto step = static_cast<int>(t / beat);
                const double tb = t - step * beat;
                v += 0.22 * std::exp(-tb / 0.06) * std::sin(kTau * midi(chord[step % 3] + 12) * tb);
            }
            b[i] += std::max(0.0, edge) * v;
        }
    }
}

void siren(Buffer& b) {
    double phase = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double t = seconds(i);
        // The quarter-turn offset starts the wail at its lowest, 500 Hz; it peaks at 1200 Hz after
        // 0.8 s and is back down at 1.6 s.
        const double f = 850 + 350 * std::sin(kTau * t / 1.6 - kTau / 4);  // a slow wail up and down
        phase += kTau * f / kRate;
        b[i] += std::sin(phase) + 0.25 * std::sin(2 * phase);
    }
}

void explosion(Buffer& b, Rng& rng) {
    const double length = static_cast<double>(b.size()) / kRate;
    noiseBurst(b, rng, 0, 0.01, length / 4, 20, 220, 1.0);
    noiseBurst(b, rng, 0, 0.003, 0.08, 200, 4000, 0.5);  // the crack
    tone(b, 0, 70, 28, length / 3, 0.9, 0.01);
    // Noise filtered to 3 Hz becomes very small, hence the factor 8 below. The result makes the
    // rumble uneven, and the multiplier never drops under 0.7. It must run after the layers are
    // mixed, since it scales what is already there.
    LowPass wobble(3);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] *= 0.7 + 0.6 * std::abs(wobble(rng.signedUnit()) * 8);
}

void stunBang(Buffer& b, Rng& rng) {
    const double length = static_cast<double>(b.size()) / kRate;
    noiseBurst(b, rng, 0, 0.001, 0.05, 1000, 10000, 1.0);
    tone(b, 0, 3300, 3300, length / 3, 0.6);
    tone(b, 0, 4170, 4170, length / 4, 0.4);
}

void whoosh(Buffer& b, Rng& rng) {
    LowPass lp(1200), hp(300);
    for (std::size_t i = 0; i < b.size(); ++i) {
        const double x = static_cast<double>(i) / static_cast<double>(b.size());
        const double low = lp(rng.signedUnit());
        // The squared half sine rises from 0 to full volume mid-buffer and returns to about 0,
        // whatever the length.
        b[i] += std::pow(std::sin(x * kTau / 2), 2) * (low - hp(low));
    }
}

// Breaking glass: a bright crash, then shards tinkling down at random high pitches.
void glassBreak(Buffer& b, Rng& rng) {
    const double length = static_cast<double>(b.size()) / kRate;
    noiseBurst(b, rng, 0, 0.002, 0.08, 2500, 11000, 1.0);
    noiseBurst(b, rng, 0, 0.001, 0.02, 300, 2500, 0.6);
    for (int i = 0; i < 14; ++i) {
        const double at = 0.04 + rng.uniform() * length * 0.7;
        const double f = 2800 + rng.uniform() * 4200;
        // Later shards are quieter. In an entry under about 0.13 s a shard may start past the end,
        // where tone adds nothing.
        tone(b, at, f, f * 0.995, 0.03 + rng.uniform() * 0.05, 0.25 * (1 - at / length));
    }
}

// An alarm bell: a clapper striking a bell twenty times a second, its two partials ringing on.
void alarmBell(Buffer& b, Rng& rng) {
    const double length = static_cast<double>(b.size()) / kRate;
    // Strikes come faster than the 0.06 s partial dies away, so they overlap into a continuous
    // ring. An entry of 0.05 s or less gets no strike and stays silent.
    for (double at = 0; at < length - 0.05; at += 0.05) {
        tone(b, at, 1900, 1900, 0.06, 0.45);
        tone(b, at, 4750, 4750, 0.03, 0.2);
        click(b, rng, at, 3000, 0.15);
    }
}

void beep(Buffer& b) {
    for (std::size_t i = 0; i < b.size(); ++i) b[i] += std::sin(kTau * 660 * seconds(i));
}

bool contains(std::string_view s, std::string_view p) { return s.find(p) != std::string_view::npos; }

// Fills `b` by kind; returns the loudness to scale its peak to.
double synthesise(Buffer& b, std::string_view name) {
    // Splits at the last slash: "weapons/pistol/reload" has the folder "weapons/pistol" and the
    // leaf "reload". Without a slash the folder is empty.
    const auto slash = name.rfind('/');
    const std::string_view leaf = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::string_view folder = slash == std::string_view::npos ? "" : name.substr(0, slash);
    Rng rng(hashName(name));
    const double length = static_cast<double>(b.size()) / kRate;

    // The first matching test wins, so the order below matters. The comma runs the recipe, then
    // returns the loudness.
    if (folder == "music") return chords(b, contains(leaf, "mission")), 0.6;
    if (leaf.substr(0, 8) == "footstep") return footstep(b, rng), 0.45;
    if (leaf == "fire" || name == "drone/gun") {
        // Unlisted weapons take their timbre from the folder's hash: a hash of 12345 gives a 4345
        // Hz cutoff and a 0.095 s decay.
        if (contains(folder, "shotgun")) gunshot(b, rng, 1600, 0.14, 70);
        else if (contains(folder, "pistol")) gunshot(b, rng, 5500, 0.045, 170);
        else if (contains(folder, "rifle")) gunshot(b, rng, 3500, 0.07, 110);
        else if (folder == "drone") gunshot(b, rng, 8000, 0.025, 320);
        else gunshot(b, rng, 2000 + hashName(folder) % 5000, 0.05 + (hashName(folder) % 100) / 1000.0, 100);
        return 0.95;
    }
    if (leaf.substr(0, 6) == "reload") {
        const double pitch = contains(folder, "shotgun") ? 1800 : contains(folder, "pistol") ? 3200 : 2500;
        if (leaf == "reload") {  // magazine out, magazine in, the bolt
            // Times are fractions of the length, so the action stretches with the entry: in 2 s
            // the clicks fall at 0.16, 0.9, 1.56 and 1.72 s.
            for (double at : {0.08, 0.45, 0.78, 0.86}) click(b, rng, at * length, pitch * (0.9 + 0.2 * rng.uniform()), 0.8);
            noiseBurst(b, rng, 0.5 * length, 0.02, 0.05, 400, 3000, 0.2);
        } else {
            for (double at : {0.15, 0.55}) click(b, rng, at * length, pitch, 0.8);
        }
        return 0.7;
    }
    if (leaf == "ready") {  // the slide drawn back and let go
        click(b, rng, 0.05 * length, 2600, 0.7);
        noiseBurst(b, rng, 0.15 * length, 0.04, 0.06, 800, 5000, 0.3);
        click(b, rng, 0.6 * length, 2000, 1.0);
        return 0.7;
    }
    if (contains(leaf, "no_ammo") || contains(leaf, "empty")) {
        click(b, rng, 0.03, 1400, 0.6);
        // Halving the length keeps the second click inside short entries: at 0.3 s long it falls
        // at 0.15 s.
        click(b, rng, std::min(0.2, length / 2), 1300, 0.5);
        return 0.4;
    }
    if (name == "drone/rotor") {  // four rotors' buzz, a loop: whole cycles of each
        // Whole-number frequencies complete whole cycles only if the length is a whole number of
        // seconds. The 120 and 121 Hz tones beat once a second.
        for (double f : {120.0, 121.0, 240.0, 361.0})
            for (std::size_t i = 0; i < b.size(); ++i) b[i] += 0.25 * std::sin(kTau * f * seconds(i)) * (f > 200 ? 0.5 : 1);
        return 0.4;
    }
    if (name == "drone/down") {  // the rotors winding down, then the crash
        tone(b, 0, 900, 120, length * 0.7, 0.6);
        noiseBurst(b, rng, length * 0.7, 0.01, length * 0.3, 200, 4000, 0.9);
        return 0.8;
    }
    // "stun/throw" must give a whoosh, so this comes before the tests on the whole name, which
    // would match its folder.
    if (contains(leaf, "throw")) return whoosh(b, rng), 0.5;
    if (contains(name, "siren")) return siren(b), 0.6;
    if (contains(leaf, "glass")) return glassBreak(b, rng), 0.9;
    if (contains(leaf, "alarm") || contains(leaf, "bell")) return alarmBell(b, rng), 0.6;
    if (contains(name, "explo")) return explosion(b, rng), 1.0;
    if (contains(name, "stun") || contains(name, "bang") || contains(name, "flash")) return stunBang(b, rng), 0.9;
    if (contains(name, "bounce")) {
        tone(b, 0, 520 + hashName(name) % 200, 380, 0.03, 0.8);
        click(b, rng, 0, 1800, 0.4);
        return 0.6;
    }
    beep(b);
    return 0.3;
}

// WAV stores numbers low byte first: 0x1234 is written as 34 12. put32 keeps this order by writing
// the low half first.
void put16(std::vector<std::uint8_t>& o, std::uint16_t v) {
    o.push_back(static_cast<std::uint8_t>(v & 0xff));
    o.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& o, std::uint32_t v) {
    put16(o, static_cast<std::uint16_t>(v & 0xffff));
    put16(o, static_cast<std::uint16_t>(v >> 16));
}

std::vector<std::uint8_t> wav(const Buffer& b, bool fadeEnds) {
    const auto dataBytes = static_cast<std::uint32_t>(b.size() * 2);
    std::vector<std::uint8_t> o;
    o.reserve(44 + dataBytes);
    for (char c : std::string_view("RIFF")) o.push_back(static_cast<std::uint8_t>(c));
    // The RIFF size leaves out its own first 8 bytes: 44 bytes of header less 8, plus the samples.
    put32(o, 36 + dataBytes);
    for (char c : std::string_view("WAVEfmt ")) o.push_back(static_cast<std::uint8_t>(c));
    put32(o, 16);
    put16(o, 1);  // PCM
    put16(o, 1);  // mono
    put32(o, kRate);
    // Bytes per second, then bytes per frame, then bits per sample; all three must change together
    // with the sample format or channel count.
    put32(o, kRate * 2);
    put16(o, 2);
    put16(o, 16);
    for (char c : std::string_view("data")) o.push_back(static_cast<std::uint8_t>(c));
    put32(o, dataBytes);
    const std::size_t fade = std::min<std::size_t>(b.size() / 2, kRate / 200);  // 5 ms against clicks
    for (std::size_t i = 0; i < b.size(); ++i) {
        double v = b[i];
        // With the usual 110-sample fade the factor runs from 110/111 down to 1/111. Very short
        // sounds fade over half their length.
        if (fadeEnds && i + fade >= b.size()) v *= static_cast<double>(b.size() - i) / static_cast<double>(fade + 1);
        // Clamping comes before the narrowing cast, which would otherwise wrap an overshoot to the
        // opposite sign.
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767));
        put16(o, static_cast<std::uint16_t>(s));
    }
    return o;
}

}  // namespace
}  // namespace gen

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CATALOGUE.json OUTDIR\n", argv[0]);
        return 2;
    }
    std::vector<gen::SoundEntry> entries;
    if (auto e = gen::readSounds(argv[1], entries)) {
        std::fprintf(stderr, "korvane-gen-sounds: %s\n", e->c_str());
        return 1;
    }
    const std::filesystem::path out = argv[2];
    for (const auto& s : entries) {
        // At least one sample is kept even for a zero length, as the recipes divide by the
        // buffer's size or length.
        gen::Buffer b(static_cast<std::size_t>(std::max(1L, std::lround(s.length * gen::kRate))), 0.0);
        const double loudness = gen::synthesise(b, s.name);
        double peak = 0;
        for (double v : b) peak = std::max(peak, std::abs(v));
        // A silent buffer has no peak to divide by, so it is written as it is.
        if (peak > 0)
            for (double& v : b) v *= loudness / peak;
        // Music is exempt from the end fade because chords already shapes its own edges. The first
        // failed write ends the run, leaving earlier files in place.
        if (auto e = gen::writeFile(out / (s.name + ".wav"), gen::wav(b, s.name.rfind("music/", 0) != 0))) {
            std::fprintf(stderr, "korvane-gen-sounds: %s\n", e->c_str());
            return 1;
        }
    }
    return 0;
}
