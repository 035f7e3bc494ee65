/*
 * Decodes a stored map reply, splits it into fields, parses those and prints the result as one
 * JSON object. Each step feeds the next, and a parse error ends the command before anything is
 * printed.
 */
#include "commands.hpp"
#include "page_json.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/movement/page/map_reply.hpp"

namespace keldmark_page
{

int run_map(Args args)
{
    namespace page = ruzad_ived::page;
    using nlohmann::ordered_json;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        return 1;
    }
    // The splitter is given the decoded text, not the raw bytes.
    const std::string text = page::text::decode_cp1251(bytes);
    const auto fields = ruzad_ived::plugins::movement::page::map_reply::split_reso_fields(text);
    const auto reply = ruzad_ived::plugins::movement::page::map_reply::parse_reso_reply(fields);
    if (!reply)
    {
        return report_failure(reply.error());
    }
    ordered_json out;
    out["messages"] = reply->messages;
    out["buttons"] = buttons_json(reply->buttons);
    out["rest"] = reply->rest;
    // Stays null when the reply has no n_map; otherwise it becomes an object with the number, as
    // text and as value, and the adjacent cells.
    out["n_map"] = nullptr;
    if (const auto& n_map = reply->n_map)
    {
        out["n_map"] = {
            {"number", {{"text", n_map->number.text}, {"value", n_map->number.value}}},
            {"adjacent", adjacent_json(n_map->adjacent)},
        };
    }
    out["dis_map_value"] = reply->dis_map_value;
    out["dis_map_flag"] = reply->dis_map_flag;
    print_json(out);
    return 0;
}

} // namespace keldmark_page
