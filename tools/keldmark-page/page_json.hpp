#pragma once

// JSON forms of the page reader records that several subcommands print.

#include <optional>
#include <span>
#include <string>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/button.hpp"
#include "ruzad_ived/page/map_json.hpp"
#include "ruzad_ived/page/vitals.hpp"

namespace keldmark_page
{

[[nodiscard]] nlohmann::ordered_json button_json(const ruzad_ived::page::button::PageButton& button);

[[nodiscard]] nlohmann::ordered_json buttons_json(std::span<const ruzad_ived::page::button::PageButton> buttons);

[[nodiscard]] nlohmann::ordered_json adjacent_json(std::span<const ruzad_ived::page::AdjacentCell> cells);

// A text or null.
[[nodiscard]] nlohmann::ordered_json optional_text(const std::optional<std::string>& text);

// The vitals object or null.
[[nodiscard]] nlohmann::ordered_json optional_vitals(const std::optional<ruzad_ived::page::vitals::PageVitals>& vitals);

// A reader's failure: its text on stderr, exit code 1.
int report_failure(std::string_view text);

} // namespace keldmark_page
