#include "app/window/webview_crash.hpp"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/folders.hpp"
#include "common/log.hpp"

namespace keldmark_lib::window::webview_crash
{

namespace
{

// Empty, with its modification time set to now.
std::optional<std::string> write_stamp(const std::filesystem::path& stamp)
{
    (void)common::folders::create_private_folders(stamp.parent_path());
    const int fd = ::open(stamp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        return std::strerror(errno);
    }
    std::optional<std::string> failure;
    if (::futimens(fd, nullptr) != 0)
    {
        failure = std::strerror(errno);
    }
    ::close(fd);
    return failure;
}

} // namespace

std::string_view reason_name(platform::desktop::Termination reason)
{
    switch (reason)
    {
        case platform::desktop::Termination::Crashed:
            return "crashed";
        case platform::desktop::Termination::ExceededMemoryLimit:
            return "exceeded-memory-limit";
        case platform::desktop::Termination::TerminatedByApi:
            return "terminated-by-api";
    }
    return "unknown";
}

bool within_loop_guard(std::filesystem::file_time_type stamp, std::filesystem::file_time_type now)
{
    const auto since = now - stamp;
    return since >= std::filesystem::file_time_type::duration::zero() && since < LOOP_GUARD;
}

CrashAction on_web_process_terminated(
    platform::desktop::Termination reason,
    const std::optional<std::filesystem::path>& stamp,
    std::filesystem::file_time_type now)
{
    common::log::error(LOG_TARGET, "web process terminated: reason={}", reason_name(reason));
    if (reason == platform::desktop::Termination::TerminatedByApi)
    {
        return CrashAction::LogOnly;
    }
    if (stamp)
    {
        std::error_code error;
        const auto written = std::filesystem::last_write_time(*stamp, error);
        if (!error && within_loop_guard(written, now))
        {
            common::log::error(
                LOG_TARGET,
                "web process crashed again within {}s of a reload \u2014 breaking the loop; exiting without reload",
                LOOP_GUARD.count());
            return CrashAction::BreakLoop;
        }
        if (auto failure = write_stamp(*stamp))
        {
            common::log::warn(
                LOG_TARGET,
                "webview crash: couldn't write restart stamp {}: {}",
                stamp->string(),
                *failure);
        }
    }
    common::log::error(LOG_TARGET, "web process crashed \u2014 reloading the window");
    return CrashAction::Reload;
}

shell::startup_checks::DialogText loop_dialog_text()
{
    return {
        .title = "Keldmark \u2014 WebKitGTK аварийно завершается",
        .text = "Игровой движок (WebKitGTK) падает снова и снова, поэтому клиент остановлен, чтобы не "
                "перезапускаться в цикле.\n"
                "\n"
                "Обновите WebKitGTK и драйверы видеокарты, затем запустите Keldmark снова:\n"
                "sudo apt install --only-upgrade libwebkit2gtk-4.1-0"};
}

} // namespace keldmark_lib::window::webview_crash
