#pragma once

// The fixed replacement lists that finish the link rewriting: the wiki's own
// addresses and configuration pointed at the local "/__wiki" route (with its
// frame-breaking off), and quoted chat-frame references made absolute on the
// local origin.
//
// Built once per rewrite configuration; read-only afterwards.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rozuz_ovezoz::proxy::link_rules
{

struct Rule
{
    std::string text;
    std::string replacement;
    std::optional<char> skip; // an occurrence directly followed by it stays

    bool operator==(const Rule&) const = default;
};

// "//" and the host of an origin ("vivovir://game.localhost" -> "//game.localhost").
[[nodiscard]] std::string scheme_relative(std::string_view origin);

// The twenty wiki rules, in the order they must run.
[[nodiscard]] std::vector<Rule> wiki_rewrite_rules(std::string_view local_origin, std::string_view wiki_host);

// The two chat rules; applied with the skip byte "/".
[[nodiscard]] std::vector<Rule> chat_link_rules(std::string_view local_origin);

} // namespace rozuz_ovezoz::proxy::link_rules
