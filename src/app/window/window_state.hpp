#pragma once

// The main window's size and whether it was maximised, kept across runs in
// ".window-state.json" of the configuration folder: written when the window
// goes, read when the next one is built.
//
// Thread: any; blocks the caller for the file work.

#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace keldmark_lib::window::window_state
{

inline constexpr std::string_view LOG_TARGET = "keldmark_lib::window::window_state";
inline constexpr std::string_view FILE_NAME = ".window-state.json";
inline constexpr std::size_t MAX_FILE_BYTES = 4096;
// A size outside these bounds is not restored (the defaults are used).
inline constexpr int MIN_SIDE = 200;
inline constexpr int MAX_SIDE = 16384;

struct WindowState
{
    // The size of the unmaximised window, in logical pixels.
    int width = 1280;
    int height = 800;
    bool maximized = false;

    friend bool operator==(const WindowState&, const WindowState&) = default;
};

// The saved state of the window labelled "main"; none when the file is
// missing, unreadable, too long or holds no usable size (a warning says why,
// except for a missing file).
[[nodiscard]] std::optional<WindowState> read_state(const std::filesystem::path& file);

// The same from the file's text; the error is what the warning says after the
// file's name (": JSON nested deeper than 4 levels", " holds no usable window
// size").
[[nodiscard]] std::expected<WindowState, std::string> parse_state(std::string_view text);

// {"main":{"width":…,"height":…,"maximized":…}}, written atomically.
[[nodiscard]] std::expected<void, std::string> write_state(const std::filesystem::path& file, const WindowState& state);

} // namespace keldmark_lib::window::window_state
