/*
 * Tables and integer formulas give online bots their places, range, odds and damage, with no state
 * kept between calls. botPlace's shooting distance feeds shotOdds, whose result shotHits draws
 * against. That distance also acts as a key: shotOdds compares it exactly with 110, 100, 90 and
 * 70, so a value changed in botPlace must change there too.
 */
#include "game/bots/mp_ai_rules.h"

namespace game {

namespace {

constexpr int kMissions = 6;

// The bank's and the street's: the places looking down the long rooms shoot further.
float bankDistance(int place) { return place == 8 ? 25.0f : place == 9 ? 40.0f : 30.0f; }

bool validMission(int mission) { return mission >= 1 && mission <= kMissions; }

}  // namespace

int lastBotPlace(int mission, Teams botSide) {
    if (!validMission(mission) || botSide == Teams::NONE) return -1;
    const bool swat = botSide == Teams::SWAT;
    switch (mission) {
        case 4: return swat ? 32 : 14;
        case 5: return swat ? 17 : 16;
        default: return 14;
    }
}

MPBotPlace botPlace(int mission, Teams botSide, int place) {
    const bool swat = botSide == Teams::SWAT;
    switch (mission) {
        case 1:
        case 3: return {bankDistance(place), swat};
        case 2:
            if (swat) return {place <= 2 ? 110.0f : place == 12 ? 80.0f : 60.0f, true};
            return {place <= 1 ? 70.0f : place <= 5 ? 60.0f : 100.0f, place == 12 || place == 14};
        case 4: return {90, false};
        case 5:
        case 6: return {60, swat};
        default: return {};
    }
}

int shotOdds(float distance, float shootingDistance, int difficulty, int coopMode) {
    const int d = static_cast<int>(distance);
    int s = d;
    if (shootingDistance == 100 && d > 20) s = 20;
    if (shootingDistance == 110) s = 50;
    if (shootingDistance == 90) s = 20;
    // Difficulties 2 and 3 both end at odds 10: (60 / 3 + 1) / 2 and (90 / 3 + 1) / 3.
    if (shootingDistance == 70 && difficulty >= 2) s = 30 * difficulty;
    if (coopMode == 1) s += 10;
    // Difficulty 0 would divide by zero, so it gives odds 0, which never hit. At 45 metres,
    // shooting distance 60 and difficulty 2, 45 / 3 + 1 = 16 and 16 / 2 = 8: one hit in seven
    // draws.
    return difficulty == 0 ? 0 : (s / 3 + 1) / difficulty;
}

bool shotHits(int odds, engine::Random& random) {
    if (odds < 1) return random.range(odds, 1) == 1;  // never: the range stops below 1
    return random.range(1, odds) == 1;                // odds 1 give 1
}

float shotDamage(int coopMode, engine::Random& random) {
    return coopMode == 1 ? static_cast<float>(random.range(8, 10)) : 10.0f;
}

}  // namespace game
