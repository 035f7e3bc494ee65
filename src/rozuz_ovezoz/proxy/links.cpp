#include "rozuz_ovezoz/proxy/links.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "common/cpu.hpp"
#include "rozuz_ovezoz/proxy/links_internal.hpp"
#include "rozuz_ovezoz/proxy/scan.hpp"

namespace rozuz_ovezoz::proxy::links
{

namespace
{

// The path of the local image route, after the origin in every local image address.
constexpr char IMAGE_PATH[] = "/__img";

std::vector<TextPair> host_forms(const std::string& host, const std::string& local, const std::string& local_relative)
{
    return {{"https://" + host, local}, {"http://" + host, local}, {"//" + host, local_relative}};
}

// The attributes whose root-relative values become local addresses.
constexpr std::array<std::string_view, 4> URL_ATTRIBUTES = {"src", "href", "action", "background"};

// Where a root-relative value starts, when the "=" at `eq` closes one of the
// URL attribute names; NO_VALUE otherwise. (Not an optional: called at every
// "=" of a page, it would be read back through memory wider than it was
// written, which stalls the processor at each of them.)
constexpr std::size_t NO_VALUE = std::string_view::npos;

// The `size` bytes of `text` as one little-endian word.
constexpr std::uint64_t word_of(std::string_view text)
{
    std::uint64_t word = 0;
    for (std::size_t i = text.size(); i-- > 0;)
    {
        word = (word << 8) | static_cast<unsigned char>(text[i]);
    }
    return word;
}

constexpr std::uint64_t SRC_WORD = word_of("src=");
constexpr std::uint64_t HREF_WORD = word_of("href=");
constexpr std::uint64_t ACTION_WORD = word_of("action=");
constexpr std::uint64_t BACKGROUND_TAIL_WORD = word_of("kground=");

// Bit 0x20 set in every byte lowers the ASCII capitals and leaves "=" as it
// is; no other byte becomes a lower-case letter by it.
constexpr std::uint64_t LOWERED = 0x2020202020202020;

// ASCII letters and digits, by byte: a name that one of them precedes is
// the end of a longer name.
constexpr std::array<bool, 256> NAME_BYTES = [] {
    std::array<bool, 256> bytes{};
    for (int c = 0; c < 256; ++c)
    {
        bytes[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    }
    return bytes;
}();

// The length of the URL attribute name that the "=" at `eq` closes (0 for
// none), from the eight bytes that end with it: one load and four compares,
// since most "=" in a page close no such name.
[[gnu::always_inline]] inline std::size_t url_attribute_before(std::string_view body, std::size_t eq)
{
    std::uint64_t tail = 0;
    std::memcpy(&tail, body.data() + eq - 7, sizeof tail);
    tail |= LOWERED;
    if ((tail >> 32) == SRC_WORD)
    {
        return URL_ATTRIBUTES[0].size();
    }
    if ((tail >> 24) == HREF_WORD)
    {
        return URL_ATTRIBUTES[1].size();
    }
    if ((tail >> 8) == ACTION_WORD)
    {
        return URL_ATTRIBUTES[2].size();
    }
    if (tail == BACKGROUND_TAIL_WORD && eq >= 10 && scan::equals_ascii_nocase_at(body, eq - 10, "bac"))
    {
        return URL_ATTRIBUTES[3].size();
    }
    return 0;
}

// The same near the start of the body, or where words are not little-endian:
// each name ends in a letter of its own, so the last letter picks the only
// name that can close here.
std::size_t url_attribute_near_start(std::string_view body, std::size_t eq)
{
    const char last = eq == 0 ? '\0' : static_cast<char>(body[eq - 1] | 0x20);
    for (const std::string_view attribute : URL_ATTRIBUTES)
    {
        if (attribute.back() == last)
        {
            return eq >= attribute.size() && scan::equals_ascii_nocase_at(body, eq - attribute.size(), attribute)
                       ? attribute.size()
                       : 0;
        }
    }
    return 0;
}

// `eq` is a place `for_each_slash_value` gave, so a "/" stands right after
// it or after the quote there. Inline in the scan's loops: a call per place
// cost as much as its checks.
[[gnu::always_inline]] inline std::size_t root_relative_value(std::string_view body, std::size_t eq)
{
    const std::size_t name = std::endian::native == std::endian::little && eq >= 7 ? url_attribute_before(body, eq)
                                                                                   : url_attribute_near_start(body, eq);
    if (name == 0 || (eq > name && NAME_BYTES[static_cast<unsigned char>(body[eq - name - 1])]))
    {
        return NO_VALUE;
    }
    const std::size_t value = body[eq + 1] == '/' ? eq + 1 : eq + 2;
    return value + 1 < body.size() && body[value + 1] == '/' ? NO_VALUE : value;
}

// `on_eq` at each place of `hits`, bits of the places from `pos`, ascending.
template <typename OnEq>
[[gnu::always_inline]] inline void for_each_hit(std::size_t pos, unsigned hits, OnEq& on_eq)
{
    for (; hits != 0; hits &= hits - 1)
    {
        on_eq(pos + static_cast<std::size_t>(std::countr_zero(hits)));
    }
}

#if defined(__SSE2__)
// The "=" of the sixteen places from `at` that a "/" follows, directly or
// after one quote, as bits; two bytes more can be read after them.
unsigned slash_value_bits_sse2(const char* at)
{
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
    const __m128i after_quote = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 2));
    const __m128i slash = _mm_set1_epi8('/');
    const __m128i quoted =
        _mm_or_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('"')), _mm_cmpeq_epi8(next, _mm_set1_epi8('\'')));
    const __m128i starts =
        _mm_or_si128(_mm_cmpeq_epi8(next, slash), _mm_and_si128(quoted, _mm_cmpeq_epi8(after_quote, slash)));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8('=')), starts)));
}
#endif

#if defined(__x86_64__)
// The same for thirty-two places, where the processor has AVX2.
__attribute__((target("avx2"))) unsigned slash_value_bits_avx2(const char* at)
{
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 1));
    const __m256i after_quote = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 2));
    const __m256i slash = _mm256_set1_epi8('/');
    const __m256i quoted = _mm256_or_si256(
        _mm256_cmpeq_epi8(next, _mm256_set1_epi8('"')),
        _mm256_cmpeq_epi8(next, _mm256_set1_epi8('\'')));
    const __m256i starts = _mm256_or_si256(
        _mm256_cmpeq_epi8(next, slash),
        _mm256_and_si256(quoted, _mm256_cmpeq_epi8(after_quote, slash)));
    return static_cast<unsigned>(
        _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(here, _mm256_set1_epi8('=')), starts)));
}

// The blocks of thirty-two while the body holds one and two bytes more;
// where the next block starts. `on_eq`, inlined here, runs with AVX2 as
// well, which the processor has.
template <typename OnEq>
__attribute__((target("avx2"))) std::size_t slash_value_blocks_avx2(std::string_view body, OnEq& on_eq)
{
    std::size_t pos = 0;
    for (; pos + 34 <= body.size(); pos += 32)
    {
        for_each_hit(pos, slash_value_bits_avx2(body.data() + pos), on_eq);
    }
    return pos;
}
#endif

// Calls `on_eq(pos)` at every "=" that a "/" follows, directly or after one
// quote, ascending: only there can a root-relative value start. Blocks of
// thirty-two or sixteen places are tried at a time, as `vectors` allows: a
// search per "=" pays its setup at each of them, a page holds one every few
// bytes, and most close a name whose value is no path.
template <typename OnEq>
void for_each_slash_value(std::string_view body, common::cpu::Vectors vectors, OnEq&& on_eq)
{
    std::size_t pos = 0;
#if defined(__x86_64__)
    if (vectors == common::cpu::Vectors::Avx2 && common::cpu::has_avx2())
    {
        pos = slash_value_blocks_avx2(body, on_eq);
    }
#endif
#if defined(__SSE2__)
    if (vectors != common::cpu::Vectors::None)
    {
        for (; pos + 18 <= body.size(); pos += 16)
        {
            for_each_hit(pos, slash_value_bits_sse2(body.data() + pos), on_eq);
        }
    }
#endif
    for (; pos < body.size(); ++pos)
    {
        if (body[pos] != '=')
        {
            continue;
        }
        std::size_t value = pos + 1;
        if (value < body.size() && (body[value] == '"' || body[value] == '\''))
        {
            ++value;
        }
        if (value < body.size() && body[value] == '/')
        {
            on_eq(pos);
        }
    }
}

std::vector<std::size_t> root_relative_places_by(std::string_view body, common::cpu::Vectors vectors)
{
    std::vector<std::size_t> values;
    // About one link in a row of a table; a page with more grows the list.
    values.reserve(body.size() / 64);
    // Inline in each scan's loop, with the body by value: a store to the
    // list cannot change it then, so it is not read again at every place.
    for_each_slash_value(
        body,
        vectors,
        [ body, &values ](std::size_t eq) __attribute__((always_inline)) {
            if (const std::size_t value = root_relative_value(body, eq); value != NO_VALUE)
            {
                values.push_back(value);
            }
        });
    return values;
}

// Where the local origin and prefix go: the start of every root-relative value.
std::vector<std::size_t> root_relative_places(std::string_view body)
{
    return root_relative_places_by(body, common::cpu::widest_vectors());
}

// Where the value of attribute `name` starts when the "=" at `eq` of `tag`
// closes that name, which follows a blank or a quote or starts the tag;
// NO_VALUE otherwise.
std::size_t attribute_value_at(std::string_view tag, std::size_t eq, std::string_view name)
{
    if (eq < name.size() || !scan::equals_ascii_nocase_at(tag, eq - name.size(), name))
    {
        return NO_VALUE;
    }
    const std::size_t start = eq - name.size();
    if (start > 0)
    {
        const char before = tag[start - 1];
        if (!scan::is_tag_gap(before) && before != '"' && before != '\'')
        {
            return NO_VALUE;
        }
    }
    const std::size_t value = eq + 1;
    return value < tag.size() && (tag[value] == '"' || tag[value] == '\'') ? value + 1 : value;
}

constexpr std::string_view IMG_TAG = "<img";
constexpr std::string_view LAZY_LOADING = " loading=lazy";

// Whether the "<" at `lt` opens an img tag: its name in any case, then a blank.
bool img_tag_at(std::string_view body, std::size_t lt)
{
    return scan::equals_ascii_nocase_at(body, lt + 1, "img") && lt + IMG_TAG.size() < body.size() &&
           scan::is_tag_gap(body[lt + IMG_TAG.size()]);
}

// Where " loading=lazy" goes in the img tag whose "<" is at `lt`, when its
// source is a local image and it names no loading; NO_VALUE otherwise.
std::size_t lazy_loading_place(std::string_view body, std::size_t lt, const LinkConfig& config)
{
    if (!img_tag_at(body, lt))
    {
        return NO_VALUE;
    }
    const std::size_t tag_start = lt + IMG_TAG.size();
    const std::size_t close = body.find('>', tag_start);
    const std::string_view tag =
        body.substr(tag_start, close == std::string_view::npos ? std::string_view::npos : close - tag_start);
    // One walk of the tag's "=" for both names: a tag that names its
    // loading keeps it, whatever its source.
    std::size_t src = NO_VALUE;
    for (std::size_t eq = tag.find('='); eq != std::string_view::npos; eq = tag.find('=', eq + 1))
    {
        if (attribute_value_at(tag, eq, "loading") != NO_VALUE)
        {
            return NO_VALUE;
        }
        if (src == NO_VALUE)
        {
            src = attribute_value_at(tag, eq, "src");
        }
    }
    if (src == NO_VALUE)
    {
        return NO_VALUE;
    }
    const std::string_view value = tag.substr(src);
    const bool local = std::ranges::any_of(config.local_image_prefixes, [&](const std::string& prefix) {
        return value.starts_with(prefix);
    });
    return local ? tag_start : NO_VALUE;
}

// The places of `candidates`, bits of the places from `lt` whose "<" may
// open an img tag, that take the attribute, ascending.
[[gnu::always_inline]] inline void add_lazy_loading_places(
    std::string_view body,
    std::size_t lt,
    unsigned candidates,
    const LinkConfig& config,
    std::vector<std::size_t>& places)
{
    for (; candidates != 0; candidates &= candidates - 1)
    {
        const std::size_t place =
            lazy_loading_place(body, lt + static_cast<std::size_t>(std::countr_zero(candidates)), config);
        if (place != NO_VALUE)
        {
            places.push_back(place);
        }
    }
}

#if defined(__x86_64__)
// The blocks of thirty-two while the body holds one and an img tag's name
// and blank after it; where the next block starts.
__attribute__((target("avx2"))) std::size_t img_blocks_avx2(
    std::string_view body,
    const LinkConfig& config,
    std::vector<std::size_t>& places)
{
    std::size_t lt = 0;
    for (; lt + 32 + IMG_TAG.size() <= body.size(); lt += 32)
    {
        add_lazy_loading_places(body, lt, scan::tag_candidate_bits_avx2(body.data() + lt, 'g'), config, places);
    }
    return lt;
}
#endif

// Right after the name of every img tag whose source is a local image and
// that names no loading. Blocks of thirty-two or sixteen places are tried at
// a time, as `vectors` allows, on their "<" and their "g" in either case.
std::vector<std::size_t> lazy_loading_places_by(
    std::string_view body,
    const LinkConfig& config,
    common::cpu::Vectors vectors)
{
    std::vector<std::size_t> places;
    std::size_t lt = 0;
#if defined(__x86_64__)
    if (vectors == common::cpu::Vectors::Avx2 && common::cpu::has_avx2())
    {
        lt = img_blocks_avx2(body, config, places);
    }
#endif
#if defined(__SSE2__)
    if (vectors != common::cpu::Vectors::None)
    {
        for (; lt + 16 + IMG_TAG.size() <= body.size(); lt += 16)
        {
            add_lazy_loading_places(body, lt, scan::tag_candidate_bits_sse2(body.data() + lt, 'g'), config, places);
        }
    }
#endif
    for (; lt < body.size(); ++lt)
    {
        if (body[lt] == '<')
        {
            if (const std::size_t place = lazy_loading_place(body, lt, config); place != NO_VALUE)
            {
                places.push_back(place);
            }
        }
    }
    return places;
}

void add_replacements(
    std::vector<rule_chain::Step>& steps,
    const std::vector<TextPair>& pairs,
    const std::vector<std::string>& recurring)
{
    for (const auto& [text, replacement] : pairs)
    {
        steps.push_back(rule_chain::replace_step(text, replacement));
        steps.back().recurs = std::ranges::find(recurring, text) != recurring.end();
    }
}

} // namespace

std::vector<rule_chain::Step> wiki_page_steps(const LinkConfig& config)
{
    std::vector<rule_chain::Step> steps;
    for (const auto& rule : config.wiki_rules)
    {
        steps.push_back(rule_chain::replace_step(rule.text, rule.replacement, rule.skip));
    }
    for (auto& step : link_steps(config.wiki, config))
    {
        if (step.after_change_of)
        {
            *step.after_change_of += config.wiki_rules.size();
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

RewriteHosts rewrite_hosts(const upstream::GameHosts& hosts, std::string local_origin)
{
    return {
        .local_origin = std::move(local_origin),
        .main = hosts.main,
        .image = hosts.image,
        .forum = hosts.forum,
        .wiki = hosts.wiki,
        .counter_a = hosts.counter_a,
        .counter_b = hosts.counter_b};
}

std::shared_ptr<const LinkConfig> make_link_config(RewriteHosts hosts)
{
    auto config = std::make_shared<LinkConfig>();
    const std::string& origin = hosts.local_origin;
    config->local_relative = link_rules::scheme_relative(origin);
    const std::string& relative = config->local_relative;

    config->image_table = host_forms(hosts.image, origin + IMAGE_PATH, relative + IMAGE_PATH);

    config->game.replacements = host_forms(hosts.main, origin, relative);
    for (const char* name : {"confirm", "alert", "prompt", "DeleteTrue", "say_to", "say_private"})
    {
        config->game.replacements.emplace_back(std::string("top.") + name, std::string("window.") + name);
    }
    config->game.replacements.emplace_back("parent.frames", "window.__kdframes");
    config->game.replacements.emplace_back("top.frames", "window.__kdframes");
    // A row's scripts reach the chat frames through it.
    config->game.recurring = {"top.frames"};
    // Referral links to the game's front page keep naming the real host.
    config->game.protected_texts = {{"//" + hosts.main + "/?r=", "//kd-referral-shield/?r="}};
    config->game.chat_links = true;

    const std::string forum_local = origin + "/__forum";
    const std::string forum_relative = relative + "/__forum";
    for (const auto& [form, local] : std::vector<TextPair>{
             {"https://" + hosts.forum, forum_local},
             {"http://" + hosts.forum, forum_local},
             {"//" + hosts.forum, forum_relative}})
    {
        config->forum.replacements.emplace_back("\"" + form, "\"" + local);
        config->forum.replacements.emplace_back("'" + form, "'" + local);
    }
    config->forum.local_prefix = "/__forum";
    config->wiki.local_prefix = "/__wiki";

    config->local_image_prefixes = {origin + IMAGE_PATH};
    if (relative + IMAGE_PATH != config->local_image_prefixes.front())
    {
        config->local_image_prefixes.push_back(relative + IMAGE_PATH);
    }
    config->wiki_rules = link_rules::wiki_rewrite_rules(origin, hosts.wiki);
    config->chat_rules = link_rules::chat_link_rules(origin);
    config->hosts = std::move(hosts);
    for (LinkProfile* profile : {&config->game, &config->forum, &config->wiki})
    {
        profile->chain = std::make_shared<const rule_chain::Chain>(link_steps(*profile, *config));
    }
    config->wiki_page = std::make_shared<const rule_chain::Chain>(wiki_page_steps(*config));
    return config;
}

std::vector<rule_chain::Step> link_steps(const LinkProfile& profile, const LinkConfig& config)
{
    std::vector<rule_chain::Step> steps;
    // A protected text is shielded only where it occurs, and put back last.
    std::vector<rule_chain::Step> restores;
    for (const auto& [text, placeholder] : profile.protected_texts)
    {
        restores.push_back(rule_chain::replace_step(placeholder, text));
        restores.back().after_change_of = steps.size();
        steps.push_back(rule_chain::replace_step(text, placeholder));
    }
    // A page of items shows each one's picture from the image host, each
    // picture's address as often as the page names it.
    for (const auto& [text, replacement] : config.image_table)
    {
        steps.push_back(rule_chain::replace_step(text, replacement));
        steps.back().recurs = true;
    }
    add_replacements(steps, profile.replacements, profile.recurring);
    steps.push_back(rule_chain::insert_step(config.hosts.local_origin + profile.local_prefix, root_relative_places));
    if (profile.chat_links)
    {
        for (const auto& rule : config.chat_rules)
        {
            steps.push_back(rule_chain::replace_step(rule.text, rule.replacement, '/'));
        }
    }
    steps.insert(steps.end(), restores.begin(), restores.end());
    return steps;
}

std::string rewrite_links(std::string body, const LinkProfile& profile, const LinkConfig& config)
{
    if (profile.chain)
    {
        return profile.chain->apply(std::move(body));
    }
    return rule_chain::Chain(link_steps(profile, config)).apply(std::move(body));
}

std::string rewrite_wiki_page(std::string body, const LinkConfig& config)
{
    if (config.wiki_page)
    {
        return config.wiki_page->apply(std::move(body));
    }
    return rule_chain::Chain(wiki_page_steps(config)).apply(std::move(body));
}

std::optional<std::size_t> find_attribute_value(std::string_view tag, std::string_view name)
{
    for (std::size_t eq = tag.find('='); eq != std::string_view::npos; eq = tag.find('=', eq + 1))
    {
        if (const std::size_t value = attribute_value_at(tag, eq, name); value != NO_VALUE)
        {
            return value;
        }
    }
    return std::nullopt;
}

std::string add_lazy_loading(std::string body, const LinkConfig& config)
{
    // Every local image prefix ends with the image path. A search for a
    // whole prefix would stop at each rewritten link, which all start with
    // the local origin.
    if (!scan::find(body, IMAGE_PATH))
    {
        return body;
    }
    const std::vector<std::size_t> places = lazy_loading_places_by(body, config, common::cpu::widest_vectors());
    if (places.empty())
    {
        return body;
    }
    const std::string_view in(body);
    std::string out;
    scan::write_into(out, 0, in.size() + places.size() * LAZY_LOADING.size(), 0, [&](char* to) {
        std::size_t copied = 0;
        for (const std::size_t place : places)
        {
            to = scan::put(to, in.substr(copied, place - copied));
            to = scan::put(to, LAZY_LOADING);
            copied = place;
        }
        scan::put(to, in.substr(copied));
    });
    return out;
}

namespace detail
{

std::vector<std::size_t> slash_value_equals(std::string_view body, common::cpu::Vectors vectors)
{
    std::vector<std::size_t> equals;
    for_each_slash_value(body, vectors, [&](std::size_t eq) { equals.push_back(eq); });
    return equals;
}

std::vector<std::size_t> root_relative_places(std::string_view body, common::cpu::Vectors vectors)
{
    return root_relative_places_by(body, vectors);
}

std::vector<std::size_t> lazy_loading_places(
    std::string_view body,
    const LinkConfig& config,
    common::cpu::Vectors vectors)
{
    return lazy_loading_places_by(body, config, vectors);
}

} // namespace detail

} // namespace rozuz_ovezoz::proxy::links
