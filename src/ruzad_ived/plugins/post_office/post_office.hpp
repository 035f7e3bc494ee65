#pragma once

// The post office page: one small send form per item that can be posted.
// Pure.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ruzad_ived::plugins::post_office
{

struct PostOfficeForm
{
    // The "itm" input's value: the item's uid as the page writes it.
    std::string itm;
    // The text after the send button, trimmed; `itm` when there is none.
    std::string caption;
    // Every input with both a name and a value, in page order.
    std::vector<std::pair<std::string, std::string>> fields;

    friend bool operator==(const PostOfficeForm&, const PostOfficeForm&) = default;
};

// The value of `name=` in a tag's text: quoted up to the same quote (none
// without it), else up to white space or the end.
[[nodiscard]] std::optional<std::string> tag_attribute(std::string_view tag, std::string_view name);

// The forms whose first "post_action" is "7" and that carry an "itm", in
// page order, from a decoded page. Never fails.
[[nodiscard]] std::vector<PostOfficeForm> parse_post_office_page(std::string_view page);

// "main.php?" and the fields as "name=value" joined by "&", each name and
// value form-encoded.
[[nodiscard]] std::string post_form_query(const PostOfficeForm& form);

} // namespace ruzad_ived::plugins::post_office
