#pragma once

// A second copy started for a character that a running copy already plays
// hands off to it: it connects to the running copy's socket, says "show" and
// ends. The socket lives in a folder of the user's runtime folder that only
// the user may enter (0700), and the running copy answers only peers of its
// own user id (SO_PEERCRED) and only the word "show".
//
// Thread: the listener answers on a thread of its own and calls `on_show`
// there; the caller hands the work to its main thread.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace platform::system::handoff
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::launch";
inline constexpr std::string_view SHOW = "show";

// "<runtime>/<folder>/<app id>.sock"; the folder is created 0700 and must be
// the user's own and closed to others.
[[nodiscard]] std::expected<std::filesystem::path, std::string> socket_path(
    const std::filesystem::path& runtime_folder,
    std::string_view folder,
    std::string_view app_id);

// $XDG_RUNTIME_DIR, when set.
[[nodiscard]] std::optional<std::filesystem::path> runtime_folder();

class Listener
{
public:
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const
    {
        return path_;
    }

private:
    friend std::expected<std::unique_ptr<Listener>, std::string> listen(
        const std::filesystem::path& path,
        std::function<void()> on_show);
    Listener(std::filesystem::path path, int fd, std::function<void()> on_show);
    void serve();

    std::filesystem::path path_;
    int fd_;
    int wake_[2] = {-1, -1};
    std::function<void()> on_show_;
    std::thread thread_;
};

// Listens on `path`. A socket left by a copy that has ended is replaced; one
// a live copy answers on is an error.
[[nodiscard]] std::expected<std::unique_ptr<Listener>, std::string> listen(
    const std::filesystem::path& path,
    std::function<void()> on_show);

// True when a copy listens on `path` and took the "show".
[[nodiscard]] bool hand_off(const std::filesystem::path& path);

// A raw exchange, for tests: sends `message`, returns the answer ("" for none).
[[nodiscard]] std::string exchange(const std::filesystem::path& path, std::string_view message);

} // namespace platform::system::handoff
