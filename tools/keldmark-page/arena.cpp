/*
 * Prints a stored arena page as one JSON object. The raw bytes go from read_page to
 * parse_arena_page, and the parsed record is then copied field by field into ordered JSON, whose
 * keys print in the order they are set here. Nothing reaches standard output unless the page was
 * read and parsed.
 */
#include "ruzad_ived/page/arena.hpp"

#include "commands.hpp"
#include "page_json.hpp"

namespace keldmark_page
{

int run_arena(Args args)
{
    using nlohmann::ordered_json;
    std::string bytes;
    if (!read_page(args[0], bytes))
    {
        // read_page has already printed the reason, so only the status is left to return.
        return 1;
    }
    const auto arena = ruzad_ived::page::parse_arena_page(bytes);
    if (!arena)
    {
        return report_failure(arena.error().text());
    }
    ordered_json out;
    out["buttons"] = buttons_json(arena->buttons);
    out["tag"] = arena->tag;
    out["bonus"] = arena->bonus;
    // Made an array up front, so a page without entries prints [] and not null.
    ordered_json entries = ordered_json::array();
    for (const auto& entry : arena->entries)
    {
        entries.push_back({
            {"restriction", entry.restriction},
            {"id", entry.id},
            {"starts_in", entry.starts_in},
            {"group_id", entry.group_id},
            {"level_min", entry.level_min},
            {"level_max", entry.level_max},
            {"joined", entry.joined},
            {"capacity", entry.capacity},
            {"joined_extra", entry.joined_extra},
            {"kind", entry.kind},
        });
    }
    out["entries"] = std::move(entries);
    out["pending_text"] = optional_text(arena->pending_text);
    out["text22"] = optional_text(arena->text22);
    out["accept_vcode"] = optional_text(arena->accept_vcode);
    out["committed"] = arena->committed;
    out["group_id"] = arena->group_id;
    out["value18"] = arena->value18;
    out["vitals"] = optional_vitals(arena->vitals);
    out["level"] = arena->level;
    out["state"] = arena->state;
    print_json(out);
    return 0;
}

} // namespace keldmark_page
