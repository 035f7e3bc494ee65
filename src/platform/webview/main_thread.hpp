#pragma once

// Work for the thread that runs the default GLib main context (the GTK
// thread), where every GTK, WebKit and JavaScriptCore call of the window must
// be made, references given back included: the engine's objects are not
// thread-safe, and one finalised elsewhere takes the process down.
//
// Threads: any thread may call these.

#include <functional>
#include <memory>

namespace platform::webview::main_thread
{

// Whether the calling thread owns the default main context now.
[[nodiscard]] bool on_it();

// Runs `fn` at once when the caller owns the default main context, else from
// that context's loop. Never on the calling thread otherwise: a free context
// is not taken over (the thread that runs its loop may take it back any
// moment).
void run(std::function<void()> fn);

// A shared owner of a GLib-style object whose last release (`release`) runs
// on the main thread, wherever the last copy is dropped.
template <class T>
std::shared_ptr<T> hold(T* object, void (*release)(T*))
{
    return std::shared_ptr<T>(object, [release](T* held) {
        if (held != nullptr)
        {
            run([release, held] { release(held); });
        }
    });
}

} // namespace platform::webview::main_thread
