#pragma once
// A chat box of a scene (the lobby's, or the in-match one tagged "Chat"): eleven lines, the
// newest at index 0, and the input box that is shown and hidden as a whole. Lines with a
// blocked word are never shown.
//
// Beside it, what the server checks before it relays a player's line (chatLine below): the
// server writes the sender's registered name in front, player text carries no colour or style
// markup and has a length limit, and each peer has a budget of lines per time window.
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/widgets.h"

namespace game {

class Chat final : public engine::Behaviour {
public:
    int chatMaxLines = 11;
    std::vector<engine::Ref<engine::Label>> chatLines;  // 0 newest ... last oldest
    engine::ObjRef ChatInput;                           // the input box
    engine::Ref<engine::InputField> inputField;         // its field, fetched on demand

    void start() override;
    // Adds a line at the bottom (index 0); the oldest scrolls out. A line with a blocked word
    // is dropped whole.
    void AddChatLine(std::string text, engine::Color colour);
    // 1 when the text contains a blocked word (case-insensitive, anywhere in a word), else 0.
    static int Filter(const std::string& text);
    engine::InputField* getInputField();

    static void describe(engine::Describe<Chat>& d);
    static constexpr const char* kType = "Chat";
};

// The colour of a chat colour code: 1 white, 2 red, 3 green, 4 blue, 5 orange; others white.
engine::Color chatColour(int code);

// ---- what the server checks in a player's line ----

// Longest body of a player's line, in characters (the input field holds as many).
inline constexpr size_t kChatBodyLimit = 100;
// A player may send this many lines in any window of this many seconds; more are dropped.
inline constexpr int kChatLinesPerWindow = 8;
inline constexpr float kChatWindowSeconds = 10;

// Does the text hold a markup tag the labels would draw (<color=..>, <b>, <i>, <size=..> and
// their closing tags)?
bool hasMarkup(std::string_view text);
// The text with every such tag taken out (a registered name written in front of a line).
std::string withoutMarkup(std::string_view text);

// What the sender's line says once the name it wrote in front is taken off: a client writes
// "Name: text", "Name:text" or "Name <color=..>(team)</color>: text"; a text that does not
// begin with the sender's registered name is all body.
std::string chatBody(const std::string& text, const std::string& registeredName);

// Does a kick vote pass with `yes` votes (the starter's included) among `connected` players?
// Half of them (rounded down) with more than five, two with five or fewer.
inline bool kickVotePasses(int yes, int connected) { return connected > 5 ? yes >= connected / 2 : yes >= 2; }

// The server's count of each peer's recent lines.
class ChatRateLimit {
public:
    // True (and counted) when the peer may send a line at `now`.
    bool allow(int peer, float now);
    void forget(int peer) { sent_.erase(peer); }

private:
    std::map<int, std::deque<float>> sent_;
};

}  // namespace game
