// The online bots' numbers: the places of each mission's bot side with their shooting distance
// and hunting, and the odds and damage of a shot.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/random.h"
#include "game/bots/mp_ai_rules.h"
#include "game/bots/mp_ai_spawn.h"
#include "support.h"

namespace {

using game::Teams;

TEST(MPAIRules, EachMissionsBotSideHasItsPlacesDistancesAndHunters) {
    struct Case {
        int mission;
        Teams side;
        int place;
        float distance;
        bool seeking;
    } cases[] = {
        {1, Teams::ROBBER, 8, 25, false}, {1, Teams::ROBBER, 9, 40, false}, {1, Teams::ROBBER, 0, 30, false},
        {1, Teams::SWAT, 9, 40, true},    {3, Teams::ROBBER, 8, 25, false}, {3, Teams::SWAT, 14, 30, true},
        {2, Teams::ROBBER, 0, 70, false}, {2, Teams::ROBBER, 1, 70, false}, {2, Teams::ROBBER, 2, 60, false},
        {2, Teams::ROBBER, 5, 60, false}, {2, Teams::ROBBER, 6, 100, false}, {2, Teams::ROBBER, 12, 100, true},
        {2, Teams::ROBBER, 13, 100, false}, {2, Teams::ROBBER, 14, 100, true}, {2, Teams::SWAT, 2, 110, true},
        {2, Teams::SWAT, 3, 60, true},    {2, Teams::SWAT, 12, 80, true},   {4, Teams::SWAT, 32, 90, false},
        {4, Teams::ROBBER, 3, 90, false}, {5, Teams::ROBBER, 16, 60, false}, {5, Teams::SWAT, 17, 60, true},
        {6, Teams::ROBBER, 7, 60, false}, {6, Teams::SWAT, 7, 60, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << " place " << c.place);
        const game::MPBotPlace p = game::botPlace(c.mission, c.side, c.place);
        EXPECT_EQ(p.shootingDistance, c.distance);
        EXPECT_EQ(p.seeking, c.seeking);
    }
}

TEST(MPAIRules, TheLastPlaceOfEachSideAndNoneOutsideTheMissions) {
    struct Case {
        int mission;
        Teams side;
        int last;
    } cases[] = {{1, Teams::ROBBER, 14}, {1, Teams::SWAT, 14}, {4, Teams::ROBBER, 14}, {4, Teams::SWAT, 32},
                 {5, Teams::ROBBER, 16}, {5, Teams::SWAT, 17},  {6, Teams::SWAT, 14},   {0, Teams::SWAT, -1},
                 {7, Teams::ROBBER, -1}, {1, Teams::NONE, -1}};
    for (const Case& c : cases) EXPECT_EQ(game::lastBotPlace(c.mission, c.side), c.last) << c.mission;
}

TEST(MPAIRules, TheOddsOfAShotFollowDistanceDifficultyAndMode) {
    struct Case {
        float distance, shootingDistance;
        int difficulty, coopMode, odds;
    } cases[] = {
        {35.7f, 90, 3, 2, 2},   // (20 / 3 + 1) / 3: every shot hits
        {35.7f, 90, 3, 1, 3},   // (30 / 3 + 1) / 3: one in two
        {12.9f, 30, 1, 2, 5},   // the distance itself, cut: (12 / 3 + 1) / 1
        {50, 100, 2, 2, 3},     // far off with 100: as at 20
        {15, 100, 2, 2, 3},     // near with 100: the distance, (15 / 3 + 1) / 2
        {5, 110, 1, 2, 17},     // 110 always as at 50
        {5, 70, 2, 2, 10},      // 70 on normal and hard: 30 times the difficulty
        {5, 70, 1, 2, 2},       // on easy the distance
        {5, 60, 0, 2, 0},       // no difficulty: no odds
    };
    for (const Case& c : cases)
        EXPECT_EQ(game::shotOdds(c.distance, c.shootingDistance, c.difficulty, c.coopMode), c.odds)
            << c.distance << " " << c.shootingDistance << " " << c.difficulty << " " << c.coopMode;
}

TEST(MPAIRules, OddsOfOneOrTwoAlwaysHitBelowOneNeverAndThreeSometimes) {
    engine::Random random(7);
    std::set<bool> atThree;
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(game::shotHits(1, random));
        EXPECT_TRUE(game::shotHits(2, random));
        EXPECT_FALSE(game::shotHits(0, random));
        EXPECT_FALSE(game::shotHits(-4, random));
        atThree.insert(game::shotHits(3, random));
    }
    EXPECT_EQ(atThree.size(), 2u);
}

TEST(MPAIRules, AHitDealsTenOrEightToNineInNormalMode) {
    engine::Random random(3);
    std::set<float> normal;
    for (int i = 0; i < 100; ++i) {
        normal.insert(game::shotDamage(1, random));
        EXPECT_EQ(game::shotDamage(2, random), 10.0f);
    }
    EXPECT_EQ(normal, (std::set<float>{8, 9}));
}

// Bots made one after another take the places in order, each once, up to the side's last;
// a place without its behaviour is passed over.
TEST(MPAIRules, EachBotTakesTheFirstFreePlaceUpToTheLast) {
    game_tests::TestWorld w(game_tests::offline());
    std::vector<engine::ObjRef> places;
    for (int i = 0; i < 5; ++i) {
        engine::Object* o = w->createObject("Place" + std::to_string(i));
        if (i != 1) o->addComponent<game::MPAISPAWN>();
        places.emplace_back(o);
    }
    EXPECT_EQ(game::MPAISPAWN::claim(places, 3), 0);
    EXPECT_EQ(game::MPAISPAWN::claim(places, 3), 2);
    EXPECT_EQ(game::MPAISPAWN::claim(places, 3), 3);
    EXPECT_EQ(game::MPAISPAWN::claim(places, 3), -1);  // place 4 is past the last
    EXPECT_EQ(game::MPAISPAWN::claim(places, 99), 4);  // a last past the list stops at its end
    EXPECT_EQ(game::MPAISPAWN::claim(places, 99), -1);
    EXPECT_FALSE(places[4]->getComponent<game::MPAISPAWN>()->free);
}

}  // namespace
