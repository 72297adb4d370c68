#pragma once

#include <memory>

// The instance of a class (a Settings, an Archive, a Session) that a test works with, made on
// first use. `restartInstance` lets it go, so that the next use reads the files again as a new
// start of the program would.
template <typename T> std::unique_ptr<T>& heldInstance() {
    static std::unique_ptr<T> held;
    return held;
}

template <typename T> T& instance() {
    std::unique_ptr<T>& held = heldInstance<T>();
    if (!held)
        held = std::make_unique<T>();
    return *held;
}

template <typename T> void restartInstance() {
    heldInstance<T>().reset();
}
