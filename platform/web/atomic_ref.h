// std::atomic_ref for a standard library that lacks it (emscripten's, in
// Debian 12): the operations the layer and the wave-out driver use, on the
// compiler's atomic built-ins. Included ahead of every source of the web
// build.
#pragma once

#include <atomic>

#ifndef __cpp_lib_atomic_ref
namespace std {

template <typename T>
class atomic_ref {
  public:
    explicit atomic_ref(T& object) : object_(&object) {}

    T load(memory_order order = memory_order_seq_cst) const {
        return __atomic_load_n(object_, int(order));
    }
    void store(T value, memory_order order = memory_order_seq_cst) const {
        __atomic_store_n(object_, value, int(order));
    }
    T fetch_or(T value, memory_order order = memory_order_seq_cst) const {
        return __atomic_fetch_or(object_, value, int(order));
    }
    T fetch_and(T value, memory_order order = memory_order_seq_cst) const {
        return __atomic_fetch_and(object_, value, int(order));
    }

  private:
    T* object_;
};

template <typename T>
atomic_ref(T&) -> atomic_ref<T>;

}  // namespace std
#endif
