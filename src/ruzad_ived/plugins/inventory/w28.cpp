/*
 * Turns the text of one "w28_form(" call at a known offset into four bare argument strings, and
 * gives nothing for a call of another shape.
 */
#include "ruzad_ived/plugins/inventory/w28.hpp"

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::inventory::w28
{

std::optional<W28FormCall> parse_w28_form(std::string_view page, std::size_t position)
{
    constexpr std::string_view CALL = "w28_form(";
    // An offset past the end is refused first, because substr throws there; an offset equal to the
    // size gives an empty piece and fails the comparison.
    if (position > page.size() || page.substr(position, CALL.size()) != CALL)
    {
        return std::nullopt;
    }
    const std::string_view rest = page.substr(position + CALL.size());
    const auto close = rest.find(')');
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto pieces = ruzad_ived::page::text::split(rest.substr(0, close), ',');
    if (pieces.size() != 4)
    {
        return std::nullopt;
    }
    W28FormCall out{.position = position, .args = {}};
    for (std::size_t i = 0; i < 4; ++i)
    {
        // Blanks go before quotes, so " 'abc' " becomes abc, while blanks inside the quotes stay.
        std::string_view arg = ruzad_ived::page::text::trim(pieces[i]);
        while (arg.starts_with('\''))
        {
            arg.remove_prefix(1);
        }
        while (arg.ends_with('\''))
        {
            arg.remove_suffix(1);
        }
        out.args[i] = std::string(arg);
    }
    return out;
}

} // namespace ruzad_ived::plugins::inventory::w28
