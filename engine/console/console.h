#pragma once
// The console: the scripted way into a running world, used by the headless runner, by tests
// that play the game from outside, and with a window. Commands, one per line or separated by
// ';', are those of the table in console.cpp (`help` prints it; docs/console.md explains them). Every printed value is one line on `out`; an error goes to `err` and
// stops the script with a non-zero status.
#include <functional>
#include <iosfwd>
#include <map>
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
    // Commands that the game window adds (`screenshot`), looked up before the built-in ones.
    std::map<std::string, std::function<bool(const std::vector<std::string>& args, std::string& error)>> extraCommands;

    void runFrames(int n);

private:
    using Words = std::vector<std::string>;
    // One built-in command: its name, the usage `help` prints and a wrong use reports, and
    // what runs it (given the command line's words, the name first).
    struct Command {
        const char* name;
        const char* usage;
        bool (Console::*handler)(const Words& words);
    };
    static const std::vector<Command>& commands();

    bool fail(const std::string& message);
    // The running command's usage as an error.
    bool usageError();
    // True when the command line has at least `count` words after the name; else a usage error.
    bool needArgs(const Words& words, size_t count);
    bool resolveRoot(const std::string& root, Place& out, std::string& error);
    bool clickByLabel(const std::string& label);
    bool clickPath(const std::string& path);
    bool prefsGet(const Words& words);
    bool prefsSet(const Words& words);

    bool loadCommand(const Words& words);
    bool stepCommand(const Words& words);
    bool waitCommand(const Words& words);
    bool sleepCommand(const Words& words);
    bool framesCommand(const Words& words);
    bool getCommand(const Words& words);
    bool setCommand(const Words& words);
    bool callCommand(const Words& words);
    bool clickCommand(const Words& words);
    bool typeCommand(const Words& words);
    bool prefsCommand(const Words& words);
    bool sceneCommand(const Words& words);
    bool findCommand(const Words& words);
    bool logCommand(const Words& words);
    bool touchCommand(const Words& words);
    bool releaseCommand(const Words& words);
    bool keyCommand(const Words& words);
    bool axisCommand(const Words& words);
    bool mouseCommand(const Words& words);
    bool guiCommand(const Words& words);
    bool screenshotCommand(const Words& words);
    bool quitCommand(const Words& words);
    bool helpCommand(const Words& words);

    const Command* running_ = nullptr;  // the command execute() is running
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
