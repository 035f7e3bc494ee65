/*
 * Builds the replacement lists as plain data, which the link rewriting turns into steps in the
 * same order. That order is part of the result, since a later rule may match text that an earlier
 * one produced.
 */
#include "rozuz_ovezoz/proxy/link_rules.hpp"

namespace rozuz_ovezoz::proxy::link_rules
{

std::string scheme_relative(std::string_view origin)
{
    // An origin without "://" is taken as a bare host.
    const std::size_t sep = origin.find("://");
    return "//" + std::string(sep == std::string_view::npos ? origin : origin.substr(sep + 3));
}

std::vector<Rule> wiki_rewrite_rules(std::string_view local_origin, std::string_view wiki_host)
{
    const std::string base = std::string(local_origin) + "/__wiki";
    const std::string relative_base = scheme_relative(local_origin) + "/__wiki";
    const std::string host(wiki_host);
    std::vector<Rule> rules;
    // The opening quote or parenthesis is part of the match, so an address in running text stays.
    for (const char q : {'"', '\'', '('})
    {
        const std::string quote(1, q);
        rules.push_back({quote + "https://" + host, quote + base, std::nullopt});
        rules.push_back({quote + "http://" + host, quote + base, std::nullopt});
        rules.push_back({quote + "//" + host, quote + relative_base, std::nullopt});
    }
    // A value that starts with "//" is scheme-relative and was handled above.
    for (const char* name :
         {"wgScript", "wgLoadScript", "wgArticlePath", "wgExtensionAssetsPath", "stylepath", "loadScript", "apiScript"})
    {
        const std::string key = std::string("\"") + name + "\":\"";
        // With the skip byte, "/w/load.php" gets the base in front and "//host/load.php" stays.
        rules.push_back({key + "/", key + base + "/", '/'});
    }
    rules.push_back({"src=\\\"/", "src=\\\"" + base + "/", '/'});
    const std::string script_path = "\"wgScriptPath\":\"";
    // No skip here: the base goes before any value, so "/w" becomes the base plus "/w" and an
    // empty path the base alone.
    rules.push_back({script_path, script_path + base, std::nullopt});
    // Runs after the host rules turned the wiki's server into the local base:
    // an empty server makes the wiki build root-relative addresses.
    const std::string server = "\"wgServer\":\"";
    rules.push_back({server + base + "\"", server + "\"", std::nullopt});
    rules.push_back({"\"wgBreakFrames\":true", "\"wgBreakFrames\":false", std::nullopt});
    return rules;
}

std::vector<Rule> chat_link_rules(std::string_view local_origin)
{
    std::vector<Rule> rules;
    for (const char q : {'"', '\''})
    {
        // These run after the root-relative insertion; an address it has already made local no
        // longer has "/ch.php" right after the quote and is not prefixed twice.
        const std::string quote(1, q);
        rules.push_back({quote + "/ch.php", quote + std::string(local_origin) + "/ch.php", '/'});
    }
    return rules;
}

} // namespace rozuz_ovezoz::proxy::link_rules
