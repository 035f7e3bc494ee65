/*
 * Serves two subcommands: run_mine prints a stored mine page, run_mineajax a stored ajax reply.
 * They use different parsers but share tunnels_json, so a tunnel grid has the same JSON form in
 * both outputs. The ajax reply is a variant, and reply_json writes the alternative it holds as an
 * object whose kind key tells the reader which other keys to expect.
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/plugins/mines/ajax.hpp"
#include "ruzad_ived/plugins/mines/findings.hpp"
#include "ruzad_ived/plugins/mines/parser.hpp"

namespace keldmark_page
{

namespace
{

namespace mine = ruzad_ived::plugins::mines;
using nlohmann::ordered_json;

// Keeps the grid's own order: the outer array holds the rows, each row an array of cells, so the
// cell at grid[1][2] is found at [1][2] in the output.
ordered_json tunnels_json(const mine::parser::TunnelGrid& grid)
{
    ordered_json rows = ordered_json::array();
    for (const auto& row : grid)
    {
        ordered_json cells = ordered_json::array();
        for (const auto& cell : row)
        {
            cells.push_back({{"variant", cell.variant}, {"open", cell.open}});
        }
        rows.push_back(std::move(cells));
    }
    return rows;
}

ordered_json reply_json(const mine::ajax::MineAjaxReply& reply)
{
    // std::visit needs a call for each alternative of the variant, so a new kind of reply that no
    // overload accepts fails to compile here instead of being dropped from the output.
    struct Visitor
    {
        ordered_json operator()(const mine::ajax::Move& r) const
        {
            return {{"kind", "Move"}, {"tunnels", tunnels_json(r.tunnels)}, {"secs", r.secs}};
        }

        ordered_json operator()(const mine::ajax::ShowMine& r) const
        {
            return {{"kind", "ShowMine"}, {"tunnels", tunnels_json(r.tunnels)}, {"secs", r.secs}};
        }

        ordered_json operator()(const mine::ajax::Main& r) const
        {
            return {{"kind", "Main"}, {"secs", r.secs}};
        }

        ordered_json operator()(const mine::ajax::Digg& r) const
        {
            ordered_json found = ordered_json::array();
            // The findings are not a field of the reply: they are parsed out of its message. Both
            // are printed, so the result can be compared with the text it came from.
            for (const auto& finding : mine::findings::parse_digg_findings(r.message))
            {
                found.push_back({{"name", finding.name}, {"amount", finding.amount}});
            }
            return {{"kind", "Digg"}, {"message", r.message}, {"secs", r.secs}, {"findings", std::move(found)}};
        }

        ordered_json operator()(const mine::ajax::Error& r) const
        {
            return {{"kind", "Error"}, {"message", r.message}};
        }
    };

    return std::visit(Visitor{}, reply);
}

} // namespace

int run_mine(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    const auto page = mine::parser::parse_mine_page(bytes);
    if (!page)
    {
        return report_failure(page.error().text());
    }
    // These buttons have an id and an optional url, which buttons_json does not print, so they are
    // written out here.
    ordered_json buttons = ordered_json::array();
    for (const auto& button : page->buttons)
    {
        buttons.push_back(
            {{"id", button.id}, {"label", button.label}, {"vcode", button.vcode}, {"url", optional_text(button.url)}});
    }
    print_json({
        {"pg_id", page->pg_id},
        {"x", page->x},
        {"y", page->y},
        {"level", page->level},
        {"mine_id", page->mine_id},
        {"cooldown_sec", page->cooldown_sec},
        {"mine_name", page->mine_name},
        {"dir_vcodes", page->dir_vcodes},
        {"buttons", std::move(buttons)},
        {"tunnels", tunnels_json(page->tunnels)},
        {"hpmp", optional_vitals(page->hpmp)},
    });
    return 0;
}

int run_mineajax(Args args)
{
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    // The vcodes stand beside the reply in the outcome, so they are printed for each kind of
    // reply, Error included; an Error reply that parses still exits with 0.
    const auto outcome = mine::ajax::parse_mine_ajax(bytes);
    if (!outcome)
    {
        return report_failure(outcome.error());
    }
    print_json({
        {"button_vcodes", outcome->button_vcodes},
        {"dir_vcodes", outcome->dir_vcodes},
        {"reply", reply_json(outcome->reply)},
    });
    return 0;
}

} // namespace keldmark_page
