/*
 * Shows chat lines in a fixed set of labels and supplies the checks for player text. A line for
 * display passes the word filter before any label changes, then the older lines move up one index.
 * The markup functions share one tag recogniser, so they agree on what counts as a tag. Name
 * stripping works on the text alone, while the rate limit keeps a queue of send times per peer.
 */
#include "game/multiplayer/chat.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "engine/core/world.h"

namespace game {

namespace {

// Entries must be lower case: Filter() lowers the text but compares these as written.
constexpr std::array<std::string_view, 10> kBlockedWords{"fuck", "suck", "dick", "pussy", "jizz",
                                                         "boobs", "cunt", "cock", "cum", "blowjob"};

std::string lower(std::string_view s) {
    std::string out(s);
    // std::tolower is undefined for negative values other than EOF, which a plain char can hold
    // for non-ASCII bytes, hence the unsigned cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The length of a markup tag starting at `at`, or 0 when none starts there.
size_t tagLength(std::string_view text, size_t at) {
    if (text[at] != '<') return 0;
    const size_t close = text.find('>', at);
    if (close == std::string_view::npos) return 0;
    std::string inner = lower(text.substr(at + 1, close - at - 1));
    if (!inner.empty() && inner.front() == '/') inner.erase(0, 1);
    // Without '=' find() gives npos and the whole inner text is the name. So "<color=red>" yields
    // 11 and "</b>" yields 4, while "<3 you>" is no tag and yields 0.
    const std::string name = inner.substr(0, inner.find('='));
    const bool known = name == "color" || name == "b" || name == "i" || name == "size";
    return known ? close - at + 1 : 0;
}

}  // namespace

void Chat::describe(engine::Describe<Chat>& d) {
    d.field("chatMaxLines", &Chat::chatMaxLines)
        .field("chatLines", &Chat::chatLines)
        .field("ChatInput", &Chat::ChatInput)
        .field("inputField", &Chat::inputField)
        .method("AddChatLine", &Chat::AddChatLine);
}

void Chat::start() {
    for (auto& line : chatLines)
        if (line) line->text.clear();
}

void Chat::AddChatLine(std::string text, engine::Color colour) {
    if (Filter(text) == 1) return;
    const size_t n = std::min(chatLines.size(), static_cast<size_t>(std::max(chatMaxLines, 0)));
    if (n == 0) return;
    for (size_t i = n - 1; i > 0; --i) {
        if (!chatLines[i] || !chatLines[i - 1]) continue;
        chatLines[i]->text = chatLines[i - 1]->text;
        chatLines[i]->color = chatLines[i - 1]->color;
    }
    if (chatLines[0]) {
        chatLines[0]->text = std::move(text);
        chatLines[0]->color = colour;
    }
}

int Chat::Filter(const std::string& text) {
    const std::string l = lower(text);
    for (std::string_view w : kBlockedWords)
        if (l.find(w) != std::string::npos) return 1;
    return 0;
}

engine::InputField* Chat::getInputField() {
    // The lookup is repeated on each call until a field is found, then the stored reference is
    // used.
    if (!inputField && ChatInput) inputField = ChatInput->getComponentInChildren<engine::InputField>();
    return inputField.get();
}

engine::Color chatColour(int code) {
    switch (code) {
        case 2: return {1, 0, 0, 1};
        case 3: return {0, 1, 0, 1};
        case 4: return {0, 0, 1, 1};
        case 5: return {1, 0.76f, 0, 1};
        default: return {1, 1, 1, 1};
    }
}

bool hasMarkup(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i)
        if (tagLength(text, i) > 0) return true;
    return false;
}

std::string withoutMarkup(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = tagLength(text, i)) {
            i += n;
            continue;
        }
        out += text[i++];
    }
    return out;
}

std::string chatBody(const std::string& text, const std::string& registeredName) {
    if (registeredName.empty() || text.compare(0, registeredName.size(), registeredName) != 0) return text;
    std::string_view rest(text);
    rest.remove_prefix(registeredName.size());
    // The team marker a client writes after its name.
    for (std::string_view marker : {" <color=blue>(team)</color>", " <color=red>(team)</color>"})
        if (rest.substr(0, marker.size()) == marker) {
            rest.remove_prefix(marker.size());
            break;
        }
    // The colon proves that the whole name was matched. With the name "Ann", "Ann: hi" becomes
    // "hi", but "Anna: hi" leaves "a: hi" and is returned unchanged.
    if (rest.empty() || rest.front() != ':') return text;
    rest.remove_prefix(1);
    if (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return std::string(rest);
}

bool ChatRateLimit::allow(int peer, float now) {
    std::deque<float>& times = sent_[peer];
    while (!times.empty() && now - times.front() >= kChatWindowSeconds) times.pop_front();
    // Refused lines are not recorded, so retrying does not lengthen the wait. After eight lines at
    // second 0, one at second 9 is refused and one at second 10 passes, as the old entries have
    // just expired.
    if (static_cast<int>(times.size()) >= kChatLinesPerWindow) return false;
    times.push_back(now);
    return true;
}

}  // namespace game
