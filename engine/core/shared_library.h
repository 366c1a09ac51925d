#pragma once
// A shared library opened when a part first needs it (the font library once text is drawn, the
// mixer once sound starts, the HTTP library on the first request), so that a run which never
// needs one never maps it: a headless run and a dedicated server start without them.
// Functions are looked up by name into a table the part owns. A library once opened stays for
// the rest of the process: libraries such as libcurl's TLS set up exit handlers and threads
// that must not outlive their code, so closing one is never safe.
#include <dlfcn.h>

#include <initializer_list>
#include <string>

namespace engine {

class SharedLibrary {
public:
    SharedLibrary() = default;
    ~SharedLibrary() = default;
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Opens the first of the file names the loader finds; false with the loader's message.
    bool open(std::initializer_list<const char*> names, std::string& error) {
        if (handle_) return true;
        for (const char* name : names)
            if ((handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL))) return true;
        const char* why = dlerror();
        error = std::string("cannot load ") + *names.begin() + ": " + (why ? why : "not found");
        return false;
    }
    // Opens the first of the names only if the process has already mapped it; false otherwise.
    bool openIfLoaded(std::initializer_list<const char*> names) {
        if (handle_) return true;
        for (const char* name : names)
            if ((handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD))) return true;
        return false;
    }
    bool isOpen() const { return handle_ != nullptr; }

    // Fills `fn` with the named function; false (and the name in `error`) when it is missing.
    template <class Fn>
    bool bind(Fn*& fn, const char* name, std::string& error) {
        fn = reinterpret_cast<Fn*>(dlsym(handle_, name));
        if (!fn) error = std::string("the library has no ") + name;
        return fn != nullptr;
    }

private:
    void* handle_ = nullptr;
};

}  // namespace engine
