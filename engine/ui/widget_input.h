#pragma once
// The retained widgets under the pointer and the keyboard:
//  - a touch (or the primary mouse button) that goes down and comes up over the same shown
//    button or toggle presses it, as a click does; a finger that went down elsewhere (on a
//    touch control that then opened a panel) presses nothing;
//  - a slider jumps to where the pointer goes down on its track and follows it while held;
//  - a click on an input field gives it the keyboard (typed text, the editing keys, Enter to
//    finish, Escape to put the text back); a click anywhere else finishes its edit;
//  - the mouse wheel over a scroll view moves its list; a pointer dragged more than a few
//    pixels inside one drags the list instead of pressing the row it went down on;
//  - while a modal panel is shown, only the widgets on it take the pointer.
// Touch coordinates are from the bottom-left, widget rectangles from the top-left.
#include <functional>
#include <map>

#include "engine/core/world.h"

namespace engine {

class Input;
class InputField;
class ScrollRect;
class Slider;

class WidgetInput final : public WorldPart {
public:
    explicit WidgetInput(World& world);
    ~WidgetInput() override;

    // The topmost shown widget the pointer can work (a button, toggle, slider or input field)
    // under a point in GUI pixels from the top-left.
    Component* widgetAt(Vec2 guiPoint) const;
    // The input field being edited, or null.
    InputField* editing() const;

    // How far the pointer travels inside a scroll view before it drags the list.
    static constexpr float kDragThreshold = 8;

private:
    struct ListDrag {
        Ref<ScrollRect> view;
        float startY = 0, startOffset = 0;
        bool dragging = false;
    };
    void sample();
    void pointer(Input& input, int id, Vec2 guiPoint, bool down, bool up);
    void pointerDown(int id, Vec2 p);
    void pointerHeld(int id, Vec2 p);
    void pointerUp(int id, Vec2 p);
    void edit(Input& input);
    void finishEdit();
    void press(Component& widget);
    ScrollRect* scrollViewAt(Vec2 guiPoint) const;
    bool reachable(const Object& o) const;
    // The shown widgets and the top modal panel, looked up only in a frame that has a pointer
    // in it (a dedicated server has none, a player's frame mostly none) and forgotten when the
    // frame's pointer is handled, so no pointer to an object outlives it.
    void lookUpWidgets();
    void forgetWidgets();

    std::map<int, ObjRef> downOn_;  // finger id (-1 the mouse) -> the button or toggle it went down on
    std::map<int, Ref<Slider>> sliding_;
    std::map<int, ListDrag> listDrags_;
    Ref<InputField> editing_;
    std::vector<Object*> drawn_;  // this frame's widgets in drawing order, while its pointer is handled
    Object* modal_ = nullptr;
    bool lookedUp_ = false;
    World& world_;
    std::function<void()> previousHook_;
};

}  // namespace engine
