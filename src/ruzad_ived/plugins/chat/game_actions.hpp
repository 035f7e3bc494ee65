#pragma once

// The game's action buttons on the chat frame's button bar ("/ch/but.php"):
// every tag with an onclick is a button; a use_action('<id>') call is a game
// action, the chat's own controls are left out, anything else is kept as
// unrecognized. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace ruzad_ived::plugins::chat::game_actions
{

inline constexpr std::string_view SLOT = "ruzad_ived::plugins::chat::game_actions::ChatButtons";

struct ChatGameAction
{
    std::string action;
    std::string title;
    std::string icon;

    bool operator==(const ChatGameAction&) const = default;
};

struct UnrecognizedChatButton
{
    std::string label;
    std::string onclick;

    bool operator==(const UnrecognizedChatButton&) const = default;
};

struct ChatButtons
{
    std::vector<ChatGameAction> actions;
    std::vector<UnrecognizedChatButton> unrecognized;

    bool operator==(const ChatButtons&) const = default;
};

// `image_host` is the game's image host name; an icon is the src after
// "<image_host>/", or the whole src without it.
[[nodiscard]] ChatButtons parse_chat_game_actions(std::string_view page, std::string_view image_host);

} // namespace ruzad_ived::plugins::chat::game_actions
