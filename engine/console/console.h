#pragma once
// The console: the scripted way into a running world, used by the headless runner, by tests
// that play the game from outside, and with a window. Commands, one per line or separated by
// ';':  load step wait frames click type get set call prefs scene find log touch release key
// axis mouse gui quit
// (see docs/console.md). Every printed value is one line on `out`; an error goes to `err` and
// stops the script with a non-zero status.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "engine/core/reflection.h"

namespace engine {

class World;

class Console {
public:
    Console(World& world, std::ostream& out, std::ostream& err);

    // Runs a script; returns 0 when every command succeeded, 1 at the first failing command.
    int run(const std::string& script);
    // Runs one command line (no ';' splitting); false after printing an error.
    bool execute(const std::string& line);
    bool quitRequested() const { return quit_; }

    // Resolves a PATH (`@Type`, `@Type#N`, `@Time`, `@App`, `/Root/Child`, then `.field` and
    // `[i]`) to the value it names.
    bool resolve(const std::string& path, Place& out, std::string& error);

    // Frame length of the runner.
    double frameSeconds = 1.0 / 60.0;
    // Tried before the built-in click by label (world buttons, then the GUI pass); it
    // returns false with an empty error to let the built-in one run.
    std::function<bool(const std::string& label, std::string& error)> clickLabel;
    // Commands that later engine parts add (touch, key, axis, gui...).
    std::map<std::string, std::function<bool(const std::vector<std::string>& args, std::string& error)>> extraCommands;

    void runFrames(int n);

private:
    bool fail(const std::string& message);
    bool resolveRoot(const std::string& root, Place& out, std::string& error);
    bool clickByLabel(const std::string& label);
    bool inputCommand(const std::vector<std::string>& words);
    World& world_;
    std::ostream& out_;
    std::ostream& err_;
    bool quit_ = false;
};

// Splits a script into command lines at newlines and at ';' outside quotes.
std::vector<std::string> splitScript(const std::string& script);
// Splits a command line into words; "double quotes" keep spaces.
std::vector<std::string> splitWords(const std::string& line);

}  // namespace engine
