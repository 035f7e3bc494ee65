/*
 * Gets work onto the thread that owns GLib's default main context. `run` is the one way through:
 * the owner executes the function on the spot, and any other thread boxes it into a one-shot
 * source that the main loop dispatches later. `redirected` builds on it for entry points reached
 * from a wrong thread, judging by the recorded thread id rather than by who owns the context.
 */
#include "platform/webview/main_thread.hpp"

#include <atomic>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include <glib.h>

#include "common/log.hpp"

namespace platform::webview::main_thread
{

namespace
{

constexpr std::string_view TARGET = "platform::webview::gtk";

// GLib's C frames call this, so no exception may leave it: each is logged and the loop goes on.
void call(gpointer data) noexcept
{
    try
    {
        (*static_cast<std::function<void()>*>(data))();
    }
    catch (const std::exception& e)
    {
        common::log::error(TARGET, "webview: main-thread call failed: {}", e.what());
    }
    catch (...)
    {
        common::log::error(TARGET, "webview: main-thread call failed");
    }
}

} // namespace

bool on_it()
{
    return g_main_context_is_owner(g_main_context_default()) != FALSE;
}

namespace
{

// The default id belongs to no running thread and stands for "not marked yet".
std::atomic<std::thread::id> gtk_thread{};

} // namespace

void mark_gtk_thread()
{
    gtk_thread.store(std::this_thread::get_id());
}

bool on_gtk_thread()
{
    const auto marked = gtk_thread.load();
    return marked == std::thread::id{} || marked == std::this_thread::get_id();
}

bool redirected(const char* what, std::function<void()> fn)
{
    if (on_gtk_thread())
    {
        return false;
    }
    {
        static std::mutex mutex;
        static std::set<std::string, std::less<>> warned;
        const std::lock_guard lock(mutex);
        if (warned.emplace(what).second)
        {
            common::log::warn(TARGET, "webview: {} called off the GTK thread; handed to the main loop", what);
        }
    }
    run(std::move(fn));
    return true;
}

void run(std::function<void()> fn)
{
    if (!fn)
    {
        return;
    }
    if (on_it())
    {
        call(&fn);
        return;
    }
    // Not g_main_context_invoke: from a thread with no context of its own it
    // acquires a default context that is free between two loop iterations and
    // runs the call right there, off the main thread.
    auto* boxed = new std::function<void()>(std::move(fn));
    GSource* source = g_idle_source_new();
    // Idle sources start at a lower priority; at the default one, posted work is not held back
    // behind other events.
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
            call(data);
            return G_SOURCE_REMOVE;
        },
        boxed,
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    // Attaching takes the context's own reference, so ours is dropped next; the destroy callback
    // frees `boxed`.
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);
}

} // namespace platform::webview::main_thread
