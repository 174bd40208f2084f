#include "platform/web/fiber_scheduler.h"

#include <algorithm>

namespace platform {
namespace {

// The feeder renders a block of the mixer on its own stack; the unwind
// stacks hold the locals of the calls between a fiber's entry and its
// sleep (and the main program's between its entry and a switch).
constexpr size_t fiberStackBytes = 256 * 1024;
constexpr size_t unwindStackBytes = 64 * 1024;

}  // namespace

struct FiberScheduler::Fiber {
    FiberScheduler* owner = nullptr;
    std::function<void()> body;
    emscripten_fiber_t context{};
    std::vector<char> stack = std::vector<char>(fiberStackBytes);
    std::vector<char> unwindStack = std::vector<char>(unwindStackBytes);
    std::optional<double> wakeAt;
    bool ended = false;
};

FiberScheduler::FiberScheduler() : mainUnwindStack_(unwindStackBytes) {
    emscripten_fiber_init_from_current_context(&main_, mainUnwindStack_.data(),
                                               mainUnwindStack_.size());
}

// Fibers still asleep are dropped with their stacks: they never wake again.
FiberScheduler::~FiberScheduler() = default;

void FiberScheduler::Enter(void* argument) {
    auto* fiber = static_cast<Fiber*>(argument);
    fiber->body();
    fiber->ended = true;
    // An entry function must never return; the main program frees this one.
    emscripten_fiber_swap(&fiber->context, &fiber->owner->main_);
}

void FiberScheduler::Start(std::function<void()> body) {
    auto fiber = std::make_unique<Fiber>();
    fiber->owner = this;
    fiber->body = std::move(body);
    emscripten_fiber_init(&fiber->context, Enter, fiber.get(), fiber->stack.data(),
                          fiber->stack.size(), fiber->unwindStack.data(),
                          fiber->unwindStack.size());
    fibers_.push_back(std::move(fiber));
    SwitchTo(*fibers_.back());
}

void FiberScheduler::SwitchTo(Fiber& fiber) {
    running_ = &fiber;
    emscripten_fiber_swap(&main_, &fiber.context);
    running_ = nullptr;
    if (fiber.ended)
        std::erase_if(fibers_, [&](const std::unique_ptr<Fiber>& f) { return f.get() == &fiber; });
}

bool FiberScheduler::SleepStarted(double wakeAtMs) {
    Fiber* self = running_;
    if (self == nullptr) return false;
    self->wakeAt = wakeAtMs;
    emscripten_fiber_swap(&self->context, &main_);
    return true;
}

void FiberScheduler::RunDue(double nowMs) {
    for (;;) {
        Fiber* due = nullptr;
        for (const std::unique_ptr<Fiber>& fiber : fibers_) {
            if (fiber->wakeAt && *fiber->wakeAt <= nowMs &&
                (due == nullptr || *fiber->wakeAt < *due->wakeAt))
                due = fiber.get();
        }
        if (due == nullptr) return;
        due->wakeAt.reset();
        SwitchTo(*due);
    }
}

std::optional<double> FiberScheduler::NextWake() const {
    std::optional<double> next;
    for (const std::unique_ptr<Fiber>& fiber : fibers_) {
        if (fiber->wakeAt && (!next || *fiber->wakeAt < *next)) next = fiber->wakeAt;
    }
    return next;
}

}  // namespace platform
