#pragma once

// The operations battle automation performs on a read battle page. Part of
// the battle page reader; pure. Thread: any.

#include <string_view>

#include "ruzad_ived/plugins/battle/page/parser.hpp"

namespace ruzad_ived::plugins::battle::page::parser_ops
{

// Whether a name as a group list or a fight log shows it stands for `full`:
// the same name, or, when the listed one is longer than 18 characters (not
// bytes: most names are Cyrillic), the start of it (the game shortens long
// names in its lists).
[[nodiscard]] bool listed_name_matches(std::string_view listed, std::string_view full);

// An independent copy of an end form.
[[nodiscard]] parser::FightEnd clone_end_form(const parser::FightEnd& end);

// Whether the opponent the turn form targets is a bot (member kind 3): the
// enemy group member with the turn's enemy uid decides; failing that the first
// member named like the enemy, where a listed name longer than 18 characters
// may be the start of the full name (the game shortens its lists); false when
// none does.
[[nodiscard]] bool opponent_is_bot(const parser::InProgress& page);

} // namespace ruzad_ived::plugins::battle::page::parser_ops
