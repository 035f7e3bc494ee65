/*
 * Builds JSON values from records the handlers pass in, leaving it to the handlers to place and
 * print them. The list helpers start from an empty array, so an empty span gives [], while an
 * absent optional gives null. Only report_failure writes output itself, and to stderr, which keeps
 * stdout free for the JSON.
 */
#include "page_json.hpp"

#include <iostream>

namespace keldmark_page
{

using nlohmann::ordered_json;

ordered_json button_json(const ruzad_ived::page::button::PageButton& button)
{
    ordered_json out;
    out["label"] = button.label;
    out["vcode"] = button.vcode;
    out["link"] = button.link ? ordered_json(*button.link) : ordered_json(nullptr);
    out["kind"] = button.kind.code();
    return out;
}

ordered_json buttons_json(std::span<const ruzad_ived::page::button::PageButton> buttons)
{
    ordered_json out = ordered_json::array();
    for (const auto& button : buttons)
    {
        out.push_back(button_json(button));
    }
    return out;
}

ordered_json adjacent_json(std::span<const ruzad_ived::page::AdjacentCell> cells)
{
    ordered_json out = ordered_json::array();
    for (const auto& cell : cells)
    {
        out.push_back({{"vcode", cell.vcode}, {"col", cell.col}, {"row", cell.row}});
    }
    return out;
}

ordered_json optional_text(const std::optional<std::string>& text)
{
    return text ? ordered_json(*text) : ordered_json(nullptr);
}

ordered_json optional_vitals(const std::optional<ruzad_ived::page::vitals::PageVitals>& vitals)
{
    return vitals ? ruzad_ived::page::vitals::vitals_json(*vitals) : ordered_json(nullptr);
}

// The return value lets a handler report and leave in one statement, as in return
// report_failure(text).
int report_failure(std::string_view text)
{
    std::cerr << "keldmark-page: " << text << '\n';
    return 1;
}

} // namespace keldmark_page
