/*
 * Cuts the resource list out of a dig message and turns each comma-separated piece into a name and
 * an amount. The list runs from the found marker to the digging marker, and a piece off the
 * pattern is dropped while its neighbours are kept, in message order.
 */
#include "ruzad_ived/plugins/mines/findings.hpp"

#include <optional>

#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::mines::findings
{

namespace
{

namespace text = page::text;

constexpr std::string_view FOUND = "Обнаружены ресурсы:";
constexpr std::string_view DIGGING = "Добываем";

std::optional<DiggFinding> next_digg_finding(std::string_view piece)
{
    piece = text::trim(piece);
    // The last pair of parentheses holds the amount, so a name may have its own: "Руда (тип) (3)"
    // gives "Руда (тип)" and "3".
    const auto open = piece.rfind('(');
    const auto close = piece.rfind(')');
    if (open == std::string_view::npos || close == std::string_view::npos || open > close)
    {
        return std::nullopt;
    }
    DiggFinding finding{
        .name = std::string(text::trim(piece.substr(0, open))),
        .amount = std::string(text::trim(piece.substr(open + 1, close - open - 1)))};
    if (finding.name.empty())
    {
        return std::nullopt;
    }
    return finding;
}

} // namespace

std::vector<DiggFinding> parse_digg_findings(std::string_view message)
{
    const auto at = message.find(FOUND);
    if (at == std::string_view::npos)
    {
        return {};
    }
    std::string_view list = message.substr(at + FOUND.size());
    // Without the digging marker find gives npos, and substr then keeps the whole rest.
    list = list.substr(0, list.find(DIGGING));
    list = text::trim(list);
    while (list.ends_with('.'))
    {
        list.remove_suffix(1);
    }
    list = text::trim(list);
    std::vector<DiggFinding> out;
    for (const auto piece : text::split(list, ','))
    {
        if (auto finding = next_digg_finding(piece))
        {
            out.push_back(std::move(*finding));
        }
    }
    return out;
}

} // namespace ruzad_ived::plugins::mines::findings
