/*
 * Records what the GUI pass draws and answers button presses in the same call. The begin hook
 * empties the draw list and resets the drawing state; each later draw call appends one command
 * carrying the colour current at that moment. A button also asks press() at once, which looks
 * first at a click armed by label and then at the sampled mouse and touches. The commands stay in
 * the list until the next begin, and format() turns one into a line of text.
 */
#include "engine/gui/gui.h"

#include "engine/input/input.h"

namespace engine {

namespace {
// A command drawn in the current colour.
DrawCommand drawCommand(DrawCommand::Kind kind, Vec4 rect, Color color) {
    DrawCommand c;
    c.kind = kind;
    c.rect = rect;
    c.color = color;
    return c;
}
}  // namespace

Gui::Gui(World& world) : world_(world) {
    // The hook already installed is kept and run first, so several parts can share the single
    // guiBegin slot.
    previousHook_ = std::move(world.hooks().guiBegin);
    world.hooks().guiBegin = [this] {
        if (previousHook_) previousHook_();
        begin();
    };
}

// The installed lambda holds this object, so it must leave the hooks before the object goes. This
// restores what was there at construction, which drops a hook chained on afterwards.
Gui::~Gui() { world_.hooks().guiBegin = std::move(previousHook_); }

void Gui::begin() {
    drawList_.clear();
    // Every pass starts from opaque white and the default label style.
    color = Color::white();
    labelStyle = GUIStyle{};
}

int Gui::screenWidth() const { return world_.app().screenWidth; }
int Gui::screenHeight() const { return world_.app().screenHeight; }

void Gui::drawTexture(Vec4 rect, const Asset<Picture>& picture) {
    DrawCommand c = drawCommand(DrawCommand::Kind::Texture, rect, color);
    c.picture = picture.name();
    drawList_.push_back(std::move(c));
}

void Gui::label(Vec4 rect, const std::string& text) { label(rect, text, labelStyle); }

void Gui::label(Vec4 rect, const std::string& text, const GUIStyle& s) {
    DrawCommand c = drawCommand(DrawCommand::Kind::Label, rect, color);
    c.text = text;
    c.style = s;
    // The style's text colour is tinted by the current colour, channel by channel: alpha 0.5 in
    // both draws at 0.25.
    c.color = {color.r * s.textColor.r, color.g * s.textColor.g, color.b * s.textColor.b, color.a * s.textColor.a};
    drawList_.push_back(std::move(c));
}

bool Gui::press(Vec4 rect, const std::string& label) {
    // An armed click is used up by the first button with exactly this label, before position,
    // input or pointerBlocked() are considered.
    if (armed_ && *armed_ == label) {
        armed_.reset();
        clickDelivered_ = true;
        return true;
    }
    const float h = static_cast<float>(screenHeight());
    auto inside = [&](Vec2 touchPos) {
        // Pointer y is flipped to match rects measured from the top: on a 720-high screen, y 700
        // becomes 20. The far edges are exclusive, so buttons that touch never both claim one
        // point.
        const float x = touchPos.x, y = h - touchPos.y;
        return x >= rect.x && x < rect.x + rect.z && y >= rect.y && y < rect.y + rect.w;
    };
    Input* input = world_.findPart<Input>();
    if (!input) return false;
    bool pressed = input->getMouseButtonUp(0) && inside(input->mousePosition());
    for (const Touch& t : input->touches())
        pressed = pressed || (t.phase == TouchPhase::Ended && inside(t.position));
    return pressed && !pointerBlocked();
}

bool Gui::button(Vec4 rect, const std::string& text) {
    DrawCommand c = drawCommand(DrawCommand::Kind::Button, rect, color);
    c.text = text;
    c.pressed = press(rect, text);
    drawList_.push_back(c);
    return c.pressed;
}

bool Gui::button(Vec4 rect, const Asset<Picture>& picture) {
    DrawCommand c = drawCommand(DrawCommand::Kind::Button, rect, color);
    c.picture = picture.name();
    c.pressed = press(rect, c.picture);  // a picture button answers to its picture's name
    drawList_.push_back(c);
    return c.pressed;
}

// The first match in scene order wins, null if there is none. The pointer leads into the skin's
// own list, so it lasts only as long as that entry.
const GUIStyle* Gui::style(std::string_view name) const {
    for (auto& o : world_.objects()) {
        if (o->isDestroyed()) continue;
        if (auto* skin = o->getComponent<GUISkin>())
            for (auto& s : skin->styles)
                if (s.name == name) return &s;
    }
    return nullptr;
}

void Gui::armClick(std::string label) {
    // Replaces a click still waiting. It stays armed across passes, since begin() leaves it alone,
    // until a matching button is drawn.
    armed_ = std::move(label);
    clickDelivered_ = false;
}

namespace {

// Quoted so that a text with spaces, quotes or line breaks stays one line and reads back.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char ch : s) {
        // Backslashes are escaped too, so a typed backslash and n stays distinct from a real line
        // break.
        if (ch == '"' || ch == '\\') out += '\\', out += ch;
        else if (ch == '\n') out += "\\n";
        else if (ch == '\r') out += "\\r";
        else out += ch;
    }
    return out + "\"";
}

std::string rectText(Vec4 r) {
    return formatFloat(r.x) + ' ' + formatFloat(r.y) + ' ' + formatFloat(r.z) + ' ' + formatFloat(r.w);
}
std::string colorText(Color c) {
    return formatFloat(c.r) + ' ' + formatFloat(c.g) + ' ' + formatFloat(c.b) + ' ' + formatFloat(c.a);
}

}  // namespace

std::string Gui::format(const DrawCommand& c) {
    switch (c.kind) {
        case DrawCommand::Kind::Texture:
            return "texture " + rectText(c.rect) + ' ' + (c.picture.empty() ? "null" : c.picture) + ' ' + colorText(c.color);
        case DrawCommand::Kind::Label:
            return "label " + rectText(c.rect) + ' ' + quoted(c.text) + ' ' +
                   (c.style.name.empty() ? std::string("default") : c.style.name) + ' ' + std::to_string(c.style.fontSize) +
                   ' ' + typeOf<TextAnchor>().toText(&c.style.alignment) + ' ' + colorText(c.color);
        case DrawCommand::Kind::Button:
            return "button " + rectText(c.rect) + ' ' + quoted(c.picture.empty() ? c.text : c.picture) + ' ' +
                   colorText(c.color) + (c.pressed ? " pressed" : "");
    }
    return {};
}

void Gui::describe(Describe<Gui>& d) {
    d.field("color", &Gui::color)
        .field("labelStyle", &Gui::labelStyle)
        .property("screenWidth", &Gui::screenWidth)
        .property("screenHeight", &Gui::screenHeight)
        .property("pointerBlocked", &Gui::pointerBlocked)
        .property("commands", [](Gui& g) { return static_cast<int>(g.drawList_.size()); });
}

}  // namespace engine
