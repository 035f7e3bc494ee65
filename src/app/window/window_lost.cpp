#include "app/window/window_lost.hpp"

#include <mutex>

namespace keldmark_lib::window::window_lost
{

namespace
{

struct CauseSlot
{
    std::mutex mutex;
    std::optional<std::string> cause;
};

CauseSlot& slot()
{
    static CauseSlot instance;
    return instance;
}

} // namespace

bool is_webview_runtime_target(std::string_view target)
{
    return target == WEBVIEW_RUNTIME_TARGET;
}

void capture_webview_cause(std::string_view message)
{
    const auto at = message.find("failed to create webview");
    if (at == std::string_view::npos)
    {
        return;
    }
    std::lock_guard lock(slot().mutex);
    slot().cause = std::string(message.substr(at));
}

std::optional<std::string> webview_cause()
{
    std::lock_guard lock(slot().mutex);
    return slot().cause;
}

} // namespace keldmark_lib::window::window_lost
