#pragma once
// Waiting routines on C++20 coroutines. A behaviour starts one with `spawn(routine())`; it runs
// at once up to its first wait and is resumed by the world's scheduler in the frame stage for
// waiting routines. A routine belongs to its behaviour's object and is cancelled (its frame
// destroyed, never resumed again) when that object is destroyed or deactivated.
//
//     Routine Siren::playLater() { co_await wait(delay); source->playOnce(siren); }
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace engine {

class Scheduler;

// What a suspended routine waits for.
struct Wake {
    enum class Kind { Time, RealTime, Signal, NextFrame } kind = Kind::NextFrame;
    double at = 0;                        // game or real time, for the two time kinds
    std::shared_ptr<bool> signalled;      // set by whoever completes the wait
};

struct RoutineTask;

class [[nodiscard]] Routine {
public:
    struct promise_type {
        RoutineTask* task = nullptr;
        std::coroutine_handle<> continuation;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };

    Routine() = default;
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    ~Routine() { reset(); }
    bool done() const { return !handle_ || handle_.done(); }

    // Awaiting a routine from another runs it as a part of the caller.
    bool await_ready() const noexcept { return !handle_ || handle_.done(); }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> caller) noexcept;
    void await_resume() const noexcept {}

private:
    friend class Scheduler;
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    void reset() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    std::coroutine_handle<promise_type> handle_;
};

struct RoutineTask {
    Scheduler* scheduler = nullptr;
    std::weak_ptr<void> owner;            // the owning object's life token
    const void* ownerKey = nullptr;
    Routine root;
    std::coroutine_handle<> resumePoint;  // the innermost suspended routine
    Wake wake;
    bool finished = false;
    bool cancelled = false;
    bool running = false;
};

// The awaitables a routine uses. `wait` counts game time, so a paused game (time scale 0)
// stays paused; `waitRealtime` counts real time.
struct WaitAwaiter {
    Wake wake;
    double seconds = 0;
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) noexcept {
        suspendTask(h.promise().task, h);
    }
    void await_resume() const noexcept {}
    void suspendTask(RoutineTask* task, std::coroutine_handle<> h) noexcept;
};
WaitAwaiter wait(double seconds);
WaitAwaiter waitRealtime(double seconds);
WaitAwaiter nextFrame();
// Waits until `*signalled` becomes true (set by an HTTP completion, a service reply...).
WaitAwaiter waitSignal(std::shared_ptr<bool> signalled);

class Scheduler {
public:
    Scheduler(std::function<double()> gameTime, std::function<double()> realTime)
        : gameTime_(std::move(gameTime)), realTime_(std::move(realTime)) {}
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs `routine` up to its first wait; it stays alive as long as `owner` does.
    void spawn(Routine routine, std::weak_ptr<void> owner, const void* ownerKey);
    // Resumes every routine whose wait is over (each at most once per call).
    void tick();
    // Cancels the routines of an owner (its object was destroyed or deactivated).
    void cancelOwner(const void* ownerKey);
    size_t size() const { return tasks_.size(); }

    double gameTime() const { return gameTime_(); }
    double realTime() const { return realTime_(); }

private:
    void resume(RoutineTask& task);
    void reap();
    std::function<double()> gameTime_;
    std::function<double()> realTime_;
    std::vector<std::unique_ptr<RoutineTask>> tasks_;
    bool ticking_ = false;
};

}  // namespace engine
