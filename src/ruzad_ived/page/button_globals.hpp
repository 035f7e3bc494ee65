#pragma once

// The link lookups of `button.hpp` for a caller that resolves several kinds
// of one page: the "vcode" and "mapbt" globals are each read on first use
// and kept, where every read walks the whole page. All pure.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "ruzad_ived/page/button.hpp"

namespace ruzad_ived::page::button
{

class PageGlobals
{
public:
    explicit PageGlobals(std::string_view page)
        : page_(page)
    {}

    [[nodiscard]] std::string_view page() const noexcept
    {
        return page_;
    }

    // As `json_fields::find_js_value` reads them.
    [[nodiscard]] const std::optional<nlohmann::json>& vcode();
    [[nodiscard]] const std::optional<nlohmann::json>& mapbt();

private:
    std::string_view page_;
    std::optional<std::optional<nlohmann::json>> vcode_;
    std::optional<std::optional<nlohmann::json>> mapbt_;
};

// What `resolve_button_link` gives, the globals read through `globals`.
[[nodiscard]] std::optional<std::pair<PageButtonKind, std::string>> resolve_button_link(
    PageGlobals& globals,
    std::span<const PageButton> buttons,
    std::span<const PageButtonKind> wanted);

} // namespace ruzad_ived::page::button
