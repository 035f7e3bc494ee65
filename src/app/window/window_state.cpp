#include "app/window/window_state.hpp"

#include <system_error>

#include <nlohmann/json.hpp>

#include "common/atomic_file.hpp"
#include "common/bounded_read.hpp"
#include "common/json_limits.hpp"
#include "common/log.hpp"

namespace keldmark_lib::window::window_state
{

namespace
{

constexpr std::string_view WINDOW_LABEL = "main";
constexpr std::size_t MAX_DEPTH = 4;

bool usable_side(const nlohmann::json& value)
{
    return value.is_number_integer() && value.get<std::int64_t>() >= MIN_SIDE && value.get<std::int64_t>() <= MAX_SIDE;
}

} // namespace

std::optional<WindowState> read_state(const std::filesystem::path& file)
{
    auto read = common::bounded_read::read_file_bounded(file, MAX_FILE_BYTES);
    if (!read)
    {
        if (read.error() != std::errc::no_such_file_or_directory)
        {
            common::log::warn(LOG_TARGET, "window state: reading {} failed: {}", file.string(), read.error().message());
        }
        return std::nullopt;
    }
    if (read->exceeds)
    {
        common::log::warn(LOG_TARGET, "window state: {} is longer than {} bytes", file.string(), MAX_FILE_BYTES);
        return std::nullopt;
    }
    auto state = parse_state(read->bytes);
    if (!state)
    {
        common::log::warn(LOG_TARGET, "window state: {}{}", file.string(), state.error());
        return std::nullopt;
    }
    return *state;
}

std::expected<WindowState, std::string> parse_state(std::string_view text)
{
    if (auto checked = common::json_limits::check_json_text(text, MAX_FILE_BYTES, MAX_DEPTH); !checked)
    {
        return std::unexpected(": " + checked.error());
    }
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    const auto window = parsed.is_object() ? parsed.find(WINDOW_LABEL) : parsed.end();
    if (window == parsed.end() || !window->is_object() || !usable_side(window->value("width", nlohmann::json())) ||
        !usable_side(window->value("height", nlohmann::json())))
    {
        return std::unexpected(std::string(" holds no usable window size"));
    }
    const auto maximized = window->value("maximized", nlohmann::json());
    return WindowState{
        .width = window->at("width").get<int>(),
        .height = window->at("height").get<int>(),
        .maximized = maximized.is_boolean() && maximized.get<bool>(),
    };
}

std::expected<void, std::string> write_state(const std::filesystem::path& file, const WindowState& state)
{
    nlohmann::ordered_json window;
    window["width"] = state.width;
    window["height"] = state.height;
    window["maximized"] = state.maximized;
    nlohmann::ordered_json out;
    out[std::string(WINDOW_LABEL)] = std::move(window);
    if (auto written = common::atomic_file::write_file_atomic(file, out.dump()); !written)
    {
        return std::unexpected(written.error().text());
    }
    return {};
}

} // namespace keldmark_lib::window::window_state
