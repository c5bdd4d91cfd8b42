#pragma once
// C++ inside, C outside: the bodies of API functions that use std containers turn
// std::bad_alloc into their failure value at the edge.

#include <new>

// Writes the ERROR line "<function>: out of memory".
void qv_log_out_of_memory(const char *function);

// Runs the body; std::bad_alloc becomes onFailure, after the ERROR line of the function.
template <typename Failure, typename Body>
auto qv_catch_bad_alloc(const char *function, Failure onFailure, Body &&body) noexcept -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        qv_log_out_of_memory(function);
        return static_cast<decltype(body())>(onFailure);
    }
}
