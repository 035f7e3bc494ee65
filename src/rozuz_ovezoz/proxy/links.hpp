#pragma once

// Link rewriting of game, forum and wiki documents on raw bytes: absolute links
// to the game's hosts become local-scheme addresses (routed by the "/__img",
// "/__forum" and "/__wiki" prefixes), root-relative attribute values get the
// local origin, and local images load lazily.
//
// A `LinkConfig` is built once per local origin and shared read-only; the
// rewrites are pure and may run on any number of threads at once. A body that
// offers nothing to change comes back as the same buffer.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rozuz_ovezoz/proxy/link_rules.hpp"
#include "rozuz_ovezoz/proxy/rule_chain.hpp"
#include "rozuz_ovezoz/upstream/upstream.hpp"

namespace rozuz_ovezoz::proxy::links
{

// The game's host names and the origin under which the web view addresses the
// local scheme ("vivovir://game.localhost", or "http://127.0.0.1:PORT" on the
// loopback host), without a trailing "/".
struct RewriteHosts
{
    std::string local_origin;
    std::string main;
    std::string image;
    std::string forum;
    std::string wiki;
    // The two web-statistics counter hosts whose images game scripts write.
    std::string counter_a;
    std::string counter_b;
};

[[nodiscard]] RewriteHosts rewrite_hosts(const upstream::GameHosts& hosts, std::string local_origin);

using TextPair = std::pair<std::string, std::string>;

struct LinkProfile
{
    std::vector<TextPair> replacements;
    std::string local_prefix;              // after the local origin, for root-relative links
    std::vector<TextPair> protected_texts; // (text, placeholder)
    bool chat_links = false;
    // Replacement texts a page may hold in every row (`rule_chain::Step::recurs`).
    std::vector<std::string> recurring;
    // These lists as one chain of passes, built with the configuration; a
    // profile without one has its chain built at each rewrite.
    std::shared_ptr<const rule_chain::Chain> chain;
};

struct LinkConfig
{
    RewriteHosts hosts;
    std::string local_relative; // "//" + the local origin's host
    std::vector<TextPair> image_table;
    LinkProfile game;
    LinkProfile forum;
    LinkProfile wiki;
    std::vector<std::string> local_image_prefixes;
    std::vector<link_rules::Rule> wiki_rules;
    std::vector<link_rules::Rule> chat_rules;
    // The wiki rules, then the wiki profile's passes.
    std::shared_ptr<const rule_chain::Chain> wiki_page;
};

[[nodiscard]] std::shared_ptr<const LinkConfig> make_link_config(RewriteHosts hosts);

// The passes of `rewrite_links` for a profile, in their order: the protected
// texts shielded, the image table, the profile's replacements, the
// root-relative prefix, the chat rules, the protected texts put back.
[[nodiscard]] std::vector<rule_chain::Step> link_steps(const LinkProfile& profile, const LinkConfig& config);

// The wiki rules, then the wiki profile's passes.
[[nodiscard]] std::vector<rule_chain::Step> wiki_page_steps(const LinkConfig& config);

[[nodiscard]] std::string rewrite_links(std::string body, const LinkProfile& profile, const LinkConfig& config);

// The wiki rules, then the wiki profile.
[[nodiscard]] std::string rewrite_wiki_page(std::string body, const LinkConfig& config);

// " loading=lazy" on every "<img" whose source is a local image and that has no
// loading attribute.
[[nodiscard]] std::string add_lazy_loading(std::string body, const LinkConfig& config);

// Where the value of attribute `name` starts in `tag` (the text after the tag
// name); the name must follow a blank or a quote, or start the text.
[[nodiscard]] std::optional<std::size_t> find_attribute_value(std::string_view tag, std::string_view name);

} // namespace rozuz_ovezoz::proxy::links
