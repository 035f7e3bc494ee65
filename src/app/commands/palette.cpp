#include "app/commands/palette.hpp"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "app/commands/engine_state.hpp"
#include "common/record_reader.hpp"
#include "rozuz_ovezoz/proxy/palette.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace keldmark_lib::commands::palette
{

namespace
{

using command::Answer;
namespace rr = common::record_reader;

std::string member_list()
{
    std::string out = "one of ";
    for (std::size_t i = 0; i < MEMBERS.size(); ++i)
    {
        out += fmt::format("{}`{}`", i == 0 ? "" : ", ", MEMBERS[i]);
    }
    return out;
}

std::expected<std::string, std::string> read_colour(const nlohmann::json& value)
{
    if (!value.is_string())
    {
        return std::unexpected(rr::invalid_type(value, "a string").message);
    }
    const auto& text = value.get_ref<const std::string&>();
    if (!is_colour(text))
    {
        return std::unexpected("not a #rrggbb colour: " + text);
    }
    return text;
}

std::string palette_refusal(const nlohmann::json& value)
{
    auto palette = read_palette(&value);
    return palette ? std::string() : std::move(palette.error());
}

Answer set_game_palette(const declared::Call& call)
{
    // Read again once the declaration took it, so it holds; none is the game's own.
    const auto palette = *read_palette(call.value("palette"));
    namespace gp = rozuz_ovezoz::proxy::palette;
    auto block = palette ? gp::build_game_palette_block(palette_rule(palette)) : gp::default_game_palette_block();
    rozuz_ovezoz::proxy_state::set_game_palette_block(*call.engine->ports.proxy_state, std::move(block));
    return nlohmann::ordered_json(nullptr);
}

constexpr declared::Arg PALETTE_ARGS[] = {
    {.key = "palette", .type = declared::Type::Any, .required = false, .check = palette_refusal}};

constexpr declared::Command COMMANDS[] = {
    {"set_game_palette", declared::Needs::Engine, PALETTE_ARGS, set_game_palette},
};

} // namespace

bool is_colour(std::string_view text)
{
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

std::expected<std::optional<GamePalette>, std::string> read_palette(const nlohmann::json* value)
{
    if (value == nullptr || value->is_null())
    {
        return std::optional<GamePalette>{};
    }
    GamePalette palette;
    if (value->is_array())
    {
        if (value->size() != MEMBERS.size())
        {
            return std::unexpected(
                fmt::format("invalid length {}, expected {} elements", value->size(), MEMBERS.size()));
        }
        for (std::size_t i = 0; i < MEMBERS.size(); ++i)
        {
            auto colour = read_colour((*value)[i]);
            if (!colour)
            {
                return std::unexpected(std::move(colour.error()));
            }
            palette[i] = std::move(*colour);
        }
        return palette;
    }
    if (!value->is_object())
    {
        return std::unexpected(rr::invalid_type(*value, "a palette").message);
    }
    std::array<bool, MEMBERS.size()> seen{};
    // An object's members come in byte order of their keys.
    for (const auto& [key, colour_value] : value->items())
    {
        const auto* member = std::find(MEMBERS.begin(), MEMBERS.end(), key);
        if (member == MEMBERS.end())
        {
            return std::unexpected(fmt::format("unknown field `{}`, expected {}", key, member_list()));
        }
        auto colour = read_colour(colour_value);
        if (!colour)
        {
            return std::unexpected(std::move(colour.error()));
        }
        const auto index = static_cast<std::size_t>(member - MEMBERS.begin());
        palette[index] = std::move(*colour);
        seen[index] = true;
    }
    for (std::size_t i = 0; i < MEMBERS.size(); ++i)
    {
        if (!seen[i])
        {
            return std::unexpected(rr::missing_field(MEMBERS[i]).message);
        }
    }
    return palette;
}

std::string palette_rule(const std::optional<GamePalette>& palette)
{
    if (!palette)
    {
        return {};
    }
    std::string rule = ":root{";
    for (std::size_t i = 0; i < MEMBERS.size(); ++i)
    {
        rule += fmt::format("--kdg-{}:{};", MEMBERS[i], (*palette)[i]);
    }
    rule += "}";
    return rule;
}

std::span<const declared::Command> palette_commands()
{
    return COMMANDS;
}

} // namespace keldmark_lib::commands::palette
