// The retained widgets under the pointer and the keyboard, in a headless world fed as SDL
// feeds it: a modal panel, a slider, an input field and a scroll view (scenes/ui.json).
#include <gtest/gtest.h>

#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/ui/widget_input.h"
#include "engine/ui/widgets.h"
#include "support/recorder.h"
#include "support/test_world.h"

using testing_support::Recorder;
using testing_support::TestWorld;

namespace {

TestWorld uiWorld() {
    testing_support::TestWorldOptions o;
    o.assetDir = KORVANE_TEST_ASSETS;
    o.registry = &testing_support::engineTestRegistry();
    TestWorld w(o);
    w.run("load Ui");
    return w;
}

// A finger pressed and lifted at a point in GUI pixels (from the top-left of 1280x720).
void tap(TestWorld& w, float x, float y) {
    w.run("touch 0 " + engine::formatFloat(x) + " " + engine::formatFloat(720 - y) + "; frames 1; release 0; frames 1");
}

Recorder& target(TestWorld& w) { return *w->findByPath("/Target")->getComponent<Recorder>(); }

template <class T>
T& widget(TestWorld& w, const char* path) {
    return *w->findByPath(path)->getComponent<T>();
}

}  // namespace

TEST(ModalPanel, WhileShownItIsDrawnLastAndAloneTakesThePointer) {
    TestWorld w = uiWorld();
    engine::Object* notice = w->findByPath("/Notice");
    auto drawnLast = [&] { return engine::widgetsInDrawOrder(w.world()).back(); };
    EXPECT_NE(drawnLast(), w->findByPath("/Notice/Accept"));
    tap(w, 600, 350);
    EXPECT_EQ(target(w).count, 1) << "no notice: the button is pressed";

    notice->setActive(true);
    w.frames(1);
    // The notice stands before the canvas in the scene, yet it is drawn over it.
    EXPECT_EQ(drawnLast(), w->findByPath("/Notice/Accept"));
    EXPECT_EQ(engine::topModalPanel(w.world()), notice);
    target(w).count = 0;
    tap(w, 600, 350);  // the button behind the notice
    tap(w, 700, 515);  // the slider behind it
    EXPECT_EQ(target(w).count, 0);
    EXPECT_EQ(widget<engine::Slider>(w, "/Canvas/Look").value, 10);
    EXPECT_TRUE(w->part<engine::Gui>().pointerBlocked());
    tap(w, 950, 325);  // the notice's own button
    EXPECT_EQ(target(w).count, 10);
    // The console still presses by path whatever is up.
    w.run("click /Canvas/Behind");
    EXPECT_EQ(target(w).count, 11);

    notice->setActive(false);
    w.frames(1);
    EXPECT_FALSE(w->part<engine::Gui>().pointerBlocked());
    tap(w, 600, 350);
    EXPECT_EQ(target(w).count, 12);
}

// The immediate-mode pass's buttons under a shown modal panel take no touch either.
TEST(ModalPanel, AnImmediateButtonUnderItTakesNoTouch) {
    TestWorld w = uiWorld();
    auto& gui = w->part<engine::Gui>();
    const engine::Vec4 whole{0, 0, 1280, 720};
    tap(w, 100, 650);  // the finger has just come up: this frame's pass would see it
    EXPECT_TRUE(gui.button(whole, "Under"));
    w->findByPath("/Notice")->setActive(true);
    w.frames(1);
    tap(w, 100, 650);
    EXPECT_FALSE(gui.button(whole, "Under"));
    w->findByPath("/Notice")->setActive(false);
    tap(w, 100, 650);
    EXPECT_TRUE(gui.button(whole, "Under"));
}

TEST(Slider, APressOnTheTrackJumpsThereAndADragFollowsWithinItsEnds) {
    TestWorld w = uiWorld();
    auto& look = widget<engine::Slider>(w, "/Canvas/Look");  // x 500..900, 2..20
    struct Case { float x; float value; };
    for (auto c : {Case{700, 11}, {500, 2}, {800, 15.5f}}) {
        tap(w, c.x, 515);
        EXPECT_FLOAT_EQ(look.value, c.value) << c.x;
        EXPECT_EQ(target(w).label, engine::formatFloat(c.value)) << "the binding hears the new value";
    }
    // Down on the track, dragged past its left end and back: it follows, clamped.
    w.run("touch 0 800 205; frames 1");
    EXPECT_FLOAT_EQ(look.value, 15.5f);
    w.run("touch 0 100 205; frames 1");
    EXPECT_FLOAT_EQ(look.value, 2);
    w.run("touch 0 600 205; frames 1; release 0; frames 1");
    EXPECT_FLOAT_EQ(look.value, 6.5f);
    // A finger that went down elsewhere and slides over the track moves nothing.
    w.run("touch 0 50 50; frames 1; touch 0 850 205; frames 1; release 0; frames 1");
    EXPECT_FLOAT_EQ(look.value, 6.5f);
}

TEST(InputField, AClickGivesItTheKeyboardAndTypingEditsAtTheCaretWithinItsLimit) {
    TestWorld w = uiWorld();
    auto& name = widget<engine::InputField>(w, "/Canvas/Name");  // "Neo", at most 8 characters
    auto& input = w->part<engine::Input>();
    auto type = [&](std::vector<engine::TextEntry> entries) {
        for (auto& e : entries) e.key == engine::EditKey::None ? input.typeText(e.text) : input.pressEditKey(e.key);
        w.frames(1);
    };
    using K = engine::EditKey;
    type({{K::None, "x"}});
    EXPECT_EQ(name.text, "Neo") << "typing reaches no field that was not clicked";

    tap(w, 650, 620);
    ASSERT_TRUE(name.isFocused());
    EXPECT_TRUE(input.textEditing());
    EXPECT_EQ(name.caretPosition(), 3);
    EXPECT_EQ(name.shownText(), "Neo|");
    type({{K::Backspace, {}}, {K::None, "小明"}, {K::Home, {}}, {K::Delete, {}}, {K::Right, {}}, {K::None, "!"}});
    EXPECT_EQ(name.text, "e!小明");
    EXPECT_EQ(name.shownText(), "e!|小明");
    // Eight characters at most, counted as characters, never cut inside one.
    type({{K::End, {}}, {K::None, "一二三四五六"}});
    EXPECT_EQ(name.text, "e!小明一二三四");
    type({{K::Left, {}}, {K::Left, {}}, {K::Backspace, {}}, {K::None, "\tX\n"}});
    EXPECT_EQ(name.text, "e!小明一X三四") << "control characters are dropped";
    EXPECT_EQ(target(w).label, "T") << "nothing is reported until the edit ends";

    type({{K::Enter, {}}});
    EXPECT_FALSE(name.isFocused());
    EXPECT_FALSE(input.textEditing());
    EXPECT_EQ(target(w).label, "e!小明一X三四");

    // Escape puts back the text the edit began with, and reports nothing.
    target(w).label = "T";
    tap(w, 650, 620);
    type({{K::Backspace, {}}, {K::Backspace, {}}, {K::Escape, {}}});
    EXPECT_FALSE(name.isFocused());
    EXPECT_EQ(name.text, "e!小明一X三四");
    EXPECT_EQ(target(w).label, "T");
    // A click elsewhere ends the edit as Enter does.
    tap(w, 650, 620);
    type({{K::Backspace, {}}});
    tap(w, 50, 700);
    EXPECT_FALSE(name.isFocused());
    EXPECT_EQ(target(w).label, "e!小明一X三");
}

// Enter sends what was typed (its submit binding, after the end-edit one), as a chat line's
// button would; a click elsewhere only ends the edit, and Enter with no field in hand sends nothing.
TEST(InputField, EnterAloneSubmitsTheTypedText) {
    TestWorld w = uiWorld();
    auto& name = widget<engine::InputField>(w, "/Canvas/Name");
    auto& input = w->part<engine::Input>();
    auto press = [&](engine::EditKey key) {
        input.pressEditKey(key);
        w.frames(1);
    };
    target(w).count = 0;
    tap(w, 650, 620);
    input.typeText("!");
    w.frames(1);
    tap(w, 50, 700);
    EXPECT_EQ(target(w).label, "Neo!");
    EXPECT_EQ(target(w).count, 0) << "a click elsewhere sends nothing";

    tap(w, 650, 620);
    input.typeText("?");
    press(engine::EditKey::Enter);
    EXPECT_FALSE(name.isFocused());
    EXPECT_EQ(target(w).label, "Neo!?");
    EXPECT_EQ(target(w).count, 100);
    press(engine::EditKey::Enter);
    EXPECT_EQ(target(w).count, 100);
    // Escape takes the typing back and sends nothing.
    tap(w, 650, 620);
    press(engine::EditKey::Escape);
    EXPECT_EQ(target(w).count, 100);
}

// A limit in bytes (a name the web service keeps 32 bytes of) holds beside the character
// limit, for typed text as for text set whole, and never keeps part of a character.
TEST(InputField, AByteLimitKeepsWholeCharactersWithinIt) {
    TestWorld w = uiWorld();
    auto& name = widget<engine::InputField>(w, "/Canvas/Name");  // at most 8 characters
    name.byteLimit = 7;
    struct Case { const char* typed; const char* kept; };
    for (auto c : {Case{"abcdefghij", "abcdefg"}, {"小明x", "小明x"}, {"ab小明", "ab小"}, {"小明一", "小明"}}) {
        std::string error;
        ASSERT_TRUE(name.type(c.typed, error)) << error;
        EXPECT_EQ(name.text, c.kept) << c.typed;
    }
    auto& input = w->part<engine::Input>();
    tap(w, 650, 620);
    ASSERT_TRUE(name.isFocused());
    input.typeText("一x");  // 6 bytes and 3 more: what is typed goes in up to the first that does not fit
    w.frames(1);
    EXPECT_EQ(name.text, "小明");
    input.typeText("x");
    w.frames(1);
    EXPECT_EQ(name.text, "小明x");
    input.pressEditKey(engine::EditKey::Backspace);
    input.typeText("yz");
    w.frames(1);
    EXPECT_EQ(name.text, "小明y");
}

TEST(ScrollRect, TheWheelAndADragMoveTheListWithinItsEndsAndOnlyRowsInViewTakeTaps) {
    TestWorld w = uiWorld();
    auto& view = widget<engine::ScrollRect>(w, "/Canvas/View");  // 4 of 10 rows of 40 in view
    auto& input = w->part<engine::Input>();
    EXPECT_FLOAT_EQ(view.maxOffset(), 240);
    auto drawn = [&](const char* path) {
        const auto order = engine::widgetsInDrawOrder(w.world());
        return std::find(order.begin(), order.end(), w->findByPath(path)) != order.end();
    };
    EXPECT_TRUE(drawn("/Canvas/View/List/Row3"));
    EXPECT_FALSE(drawn("/Canvas/View/List/Row4"));
    tap(w, 150, 230);
    EXPECT_EQ(target(w).count, 1003);

    // The wheel turned toward the player scrolls down, a notch at a time, never past the end.
    input.mouseMove({150, 720 - 150});
    struct Case { float notches; float offset; };
    for (auto c : {Case{-1, 30}, {-2, 90}, {-10, 240}, {3, 150}, {10, 0}}) {
        input.mouseScroll({0, c.notches});
        w.frames(1);
        EXPECT_FLOAT_EQ(view.offset(), c.offset) << c.notches;
    }
    input.mouseScroll({0, -10});
    w.frames(1);
    EXPECT_FALSE(drawn("/Canvas/View/List/Row5"));
    EXPECT_TRUE(drawn("/Canvas/View/List/Row9"));
    target(w).count = 0;
    tap(w, 150, 230);  // row 9 stands where row 3 was
    EXPECT_EQ(target(w).count, 1009);
    tap(w, 150, 300);  // below the view nothing is pressed
    EXPECT_EQ(target(w).count, 1009);

    // Dragged up by 100 pixels from row 3: the list follows and the row is not pressed.
    input.mouseScroll({0, 10});
    w.frames(1);
    target(w).count = 0;
    w.run("touch 1 150 470; frames 1; touch 1 150 520; frames 1; touch 1 150 570; frames 1; release 1; frames 1");
    EXPECT_FLOAT_EQ(view.offset(), 100);
    EXPECT_EQ(target(w).count, 0);
    // A hand that moves a few pixels while tapping still presses.
    w.run("touch 1 150 490; frames 1; touch 1 150 494; frames 1; release 1; frames 1");
    EXPECT_EQ(target(w).count, 1005);
    EXPECT_FLOAT_EQ(view.offset(), 100);
}
