#pragma once

// How a script the proxy builds for a page is put together: one script element
// that opens with the shared readers, every piece transcoded from UTF-8 to the
// page's windows-1251 (a character the code page lacks becomes a numeric
// character reference), and JSON option values that can never close the element.
//
// Pure, apart from the settings read by `read_setting_string_list`; any thread.

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "rozuz_ovezoz/settings/settings.hpp"

namespace rozuz_ovezoz::proxy::script_block
{

// "<script>" + readers + pieces in order + "</script>", in windows-1251.
[[nodiscard]] std::string script_block(std::initializer_list<std::string_view> pieces);

// Every "<" as \u003c, and every character windows-1251 lacks as its JSON
// escape, so a value survives the page's code page unchanged.
[[nodiscard]] std::string escape_script_json(std::string_view text);

// The compact JSON array of the texts, escaped; "[]" when it cannot be written.
[[nodiscard]] std::string json_string_list(const std::vector<std::string>& texts);

// The compact JSON text of a value, escaped; "[]" when it cannot be written.
[[nodiscard]] std::string json_value_text(const nlohmann::json& value);

// The string elements of an array setting of the active character, in order;
// anything else gives an empty list.
[[nodiscard]] std::vector<std::string> read_setting_string_list(
    settings::PlayerSettings& player,
    std::string_view section,
    std::string_view key);

} // namespace rozuz_ovezoz::proxy::script_block
