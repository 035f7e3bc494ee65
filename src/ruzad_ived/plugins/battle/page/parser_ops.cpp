/*
 * Answers whether a shortened name stands for a full one and whether the current opponent is a
 * bot. `opponent_is_bot` walks the enemy group twice, first by uid and then by name through
 * `listed_name_matches`, so a uid match outranks a name match that stands earlier in the list.
 * Nothing is kept between calls.
 */
#include "ruzad_ived/plugins/battle/page/parser_ops.hpp"

#include <cstddef>

#include "common/utf8.hpp"

namespace ruzad_ived::plugins::battle::page::parser_ops
{

using namespace ruzad_ived::plugins::battle::page::parser;

namespace
{

// The game shortens listed names longer than this (in characters).
constexpr std::size_t SHORTENED_NAME_CHARS = 18;
// A bot in a group list.
constexpr std::uint8_t BOT_KIND = 3;

// Eighteen Cyrillic letters take 36 bytes in UTF-8, so `size()` would exceed the limit far too
// early.
std::size_t char_count(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < text.size(); ++count)
    {
        (void)common::utf8::next(text, pos);
    }
    return count;
}

} // namespace

bool listed_name_matches(std::string_view listed, std::string_view full)
{
    if (listed == full)
    {
        return true;
    }
    return full.starts_with(listed) && char_count(listed) > SHORTENED_NAME_CHARS;
}

FightEnd clone_end_form(const FightEnd& end)
{
    return end;
}

bool opponent_is_bot(const InProgress& page)
{
    for (const GroupMember& member : page.enemy_group)
    {
        if (member.uid == page.turn.enemy)
        {
            return member.kind == BOT_KIND;
        }
    }
    for (const GroupMember& member : page.enemy_group)
    {
        if (listed_name_matches(member.name, page.enemy.name))
        {
            return member.kind == BOT_KIND;
        }
    }
    return false;
}

} // namespace ruzad_ived::plugins::battle::page::parser_ops
