/*
 * Runs coroutines as cooperative tasks. `spawn` wraps a top-level routine in a task and runs it at
 * once up to its first wait; `tick` then resumes the tasks whose wake condition holds. A routine
 * awaited by another shares the caller's task, so a wait at any depth stores the innermost handle
 * in `resumePoint`, and a finished sub-routine passes control back up. Tasks are first marked
 * finished or cancelled, and `reap` destroys them once no loop or running frame depends on them.
 */
#include "engine/core/routine.h"

#include <algorithm>

namespace engine {

std::coroutine_handle<> Routine::promise_type::FinalAwaiter::await_suspend(
    std::coroutine_handle<promise_type> h) noexcept {
    // A sub-routine hands control back to its caller; a top-level one returns to the scheduler.
    if (auto c = h.promise().continuation) return c;
    if (auto* t = h.promise().task) t->finished = true;
    return std::noop_coroutine();
}

std::coroutine_handle<> Routine::await_suspend(std::coroutine_handle<> caller) noexcept {
    // The caller is always a routine: pass its task down so waits inside reach the scheduler.
    auto callerPromise = std::coroutine_handle<promise_type>::from_address(caller.address());
    // Must be set before the handle is returned: returning it starts the sub-routine, whose first
    // wait needs the task.
    handle_.promise().task = callerPromise.promise().task;
    handle_.promise().continuation = caller;
    return handle_;
}

void WaitAwaiter::suspendTask(RoutineTask* task, std::coroutine_handle<> h) noexcept {
    if (!task) return;
    task->resumePoint = h;
    task->wake = wake;
    // The deadline is fixed when the wait begins: `wait(2)` reached at game time 10 wakes at 12.
    if (wake.kind == Wake::Kind::Time) task->wake.at = task->scheduler->gameTime() + seconds;
    if (wake.kind == Wake::Kind::RealTime) task->wake.at = task->scheduler->realTime() + seconds;
}

WaitAwaiter wait(double seconds) { return WaitAwaiter{Wake{Wake::Kind::Time, 0, nullptr}, seconds}; }
WaitAwaiter waitRealtime(double seconds) { return WaitAwaiter{Wake{Wake::Kind::RealTime, 0, nullptr}, seconds}; }
WaitAwaiter nextFrame() { return WaitAwaiter{Wake{Wake::Kind::NextFrame, 0, nullptr}, 0}; }
WaitAwaiter waitSignal(std::shared_ptr<bool> signalled) {
    return WaitAwaiter{Wake{Wake::Kind::Signal, 0, std::move(signalled)}, 0};
}

Scheduler::~Scheduler() { tasks_.clear(); }

void Scheduler::spawn(Routine routine, std::weak_ptr<void> owner, const void* ownerKey) {
    if (routine.done()) return;
    auto task = std::make_unique<RoutineTask>();
    task->scheduler = this;
    task->owner = std::move(owner);
    task->ownerKey = ownerKey;
    task->root = std::move(routine);
    task->root.handle_.promise().task = task.get();
    task->resumePoint = task->root.handle_;
    // Stays valid if the routine spawns others and `tasks_` reallocates, since the task itself is
    // on the heap.
    RoutineTask& ref = *task;
    tasks_.push_back(std::move(task));
    resume(ref);
    // During a tick, erasing here would shift the indices its loop is using.
    if (!ticking_) reap();
}

void Scheduler::resume(RoutineTask& task) {
    task.running = true;
    task.resumePoint.resume();
    task.running = false;
    if (task.root.done()) task.finished = true;
}

void Scheduler::tick() {
    ticking_ = true;
    const double now = gameTime(), real = realTime();
    const size_t n = tasks_.size();  // routines spawned during the tick wait for the next one
    for (size_t i = 0; i < n; ++i) {
        RoutineTask& t = *tasks_[i];
        if (t.finished || t.cancelled) continue;
        if (t.owner.expired()) {
            t.cancelled = true;
            continue;
        }
        bool ready = false;
        switch (t.wake.kind) {
            case Wake::Kind::NextFrame: ready = true; break;
            // The tolerance absorbs rounding in summed frame times: a deadline of 12 is met at
            // 11.9999999995.
            case Wake::Kind::Time: ready = now >= t.wake.at - 1e-9; break;
            case Wake::Kind::RealTime: ready = real >= t.wake.at - 1e-9; break;
            case Wake::Kind::Signal: ready = t.wake.signalled && *t.wake.signalled; break;
        }
        if (ready) resume(t);
    }
    ticking_ = false;
    reap();
}

void Scheduler::cancelOwner(const void* ownerKey) {
    // Only marks, so a routine can cancel its own owner and still run on to its next suspension.
    for (auto& t : tasks_)
        if (t->ownerKey == ownerKey) t->cancelled = true;
    if (!ticking_) reap();
}

void Scheduler::reap() {
    // A running routine's frame is destroyed only after it has suspended.
    std::erase_if(tasks_, [](const std::unique_ptr<RoutineTask>& t) {
        return (t->finished || t->cancelled) && !t->running;
    });
}

}  // namespace engine
