#pragma once

// The use of one item from the inventory over ports: the row's link as a
// GET, or the row's form posted with the own nick, and the settling of a use
// that failed. Defined with the other item executors in `executor_items.cpp`.
//
// Thread: the caller's (the dispatcher's task).

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

namespace rozuz_ovezoz::plugins::inventory::executor_item_use
{

// What a use touches: the game's pages and its "main.php" forms through the
// session's client, and the session's cookie jar for the own nick.
struct ItemUsePorts
{
    // GET of a page link on the main game base under `label`; a link that is
    // no plain path is refused before any request.
    std::function<std::expected<std::string, std::string>(std::string_view link, std::string_view label)> get_link;
    // A form POST of an encoded body to "main.php" under `tag`.
    std::function<std::expected<std::string, std::string>(std::string_view body, std::string_view tag)> post_main_php;
    // The own nick from the session's "RuduvEder" cookie; none logged out.
    std::function<std::optional<std::string>()> own_nick;
};

// The own nick encoded for a form (blanks as "+"); else
// "<tag>: no logged-in nick for <wire> self-use".
[[nodiscard]] std::expected<std::string, std::string> self_nick_for_form(
    const ItemUsePorts& ports,
    std::string_view tag,
    std::string_view wire);

// Sends the use: the row's link as a GET under "<tag>-use", else the form
// under "<tag> <wire>". The answer page's raw bytes, or the request's error
// text; a form use without a nick sends nothing.
[[nodiscard]] std::expected<std::string, std::string> use_item_wire(
    const ItemUsePorts& ports,
    std::string_view tag,
    const ruzad_ived::plugins::inventory::page::inventory_use::ItemUseWire& wire);

// The use failed: the excursion ends now, from the page the use was found on;
// answers `error`.
[[nodiscard]] std::string finish_failed_use(
    const action_queue::executors::session::SessionPorts& ports,
    std::string_view label,
    const std::string& page,
    std::string error);

} // namespace rozuz_ovezoz::plugins::inventory::executor_item_use
