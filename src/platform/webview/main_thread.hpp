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

// The thread that initialised GTK is the GTK thread (`gtk_host::init_display`
// marks it); false on every other thread, true everywhere before the mark.
void mark_gtk_thread();
[[nodiscard]] bool on_gtk_thread();

// For an entry point of the GTK thread's called from elsewhere: false on the
// GTK thread; otherwise `fn` goes to the main loop (`run`), `what` is warned
// of once per process, and true. A caller that posts its work first never
// gets here.
[[nodiscard]] bool redirected(const char* what, std::function<void()> fn);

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
