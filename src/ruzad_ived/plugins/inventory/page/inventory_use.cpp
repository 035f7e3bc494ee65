/*
 * Finds how an inventory page lets an item be used, as a link or as script call arguments, and
 * chooses among several copies of it. The finders cut the page at a call marker, match the item by
 * name or code, and read a rank from the item block that follows. Best then keeps the lowest rank,
 * and the first one on a tie. resolve_item_use picks the finder by the item's wire kind, while
 * check_item_presence tells an absent item from one held back for its last charge. The pick
 * functions apply the same ranking to items that are already parsed.
 */
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"

#include <algorithm>

#include "ruzad_ived/page/forward_find.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/text.hpp"

namespace ruzad_ived::plugins::inventory::page::inventory_use
{

namespace
{

constexpr std::string_view CONFIRM = "confirm('";
// Holds the opening quote, so a link's text starts right after the marker.
constexpr std::string_view LOCATION = "location='";

// Keeps the first of equal candidates: a later one must rank strictly lower.
template <class T>
struct Best
{
    std::optional<T> value;
    CandidateRank rank;

    void offer(T candidate, const CandidateRank& candidate_rank)
    {
        // Until the first offer `rank` belongs to no candidate, so the missing value is tested
        // first. The strict comparison leaves ties to page order.
        if (!value || candidate_rank < rank)
        {
            value = std::move(candidate);
            rank = candidate_rank;
        }
    }
};

// The text before a trailing " (+N)", trailing white space removed; the
// whole text (so trimmed) without one.
std::string_view strip_upgrade_suffix(std::string_view name)
{
    name = ruzad_ived::page::text::trim_end(name);
    if (!name.ends_with(')'))
    {
        return name;
    }
    const auto open = name.rfind(" (+");
    if (open == std::string_view::npos)
    {
        return name;
    }
    // In "sword (+12)" the size is 11 and `open` is 5, so two bytes from 8 give "12". The length
    // cannot go below zero, because the ')' at the end comes after the " (+" that was found.
    const std::string_view digits = name.substr(open + 3, name.size() - open - 4);
    // A bracket with no digits or with other characters, such as " (+5%)", is part of the name and
    // stays.
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
    {
        return name;
    }
    return ruzad_ived::page::text::trim_end(name.substr(0, open));
}

std::string_view trim_quotes(std::string_view text)
{
    while (text.starts_with('\''))
    {
        text.remove_prefix(1);
    }
    while (text.ends_with('\''))
    {
        text.remove_suffix(1);
    }
    return text;
}

// Gives a parsed item the rank its page block would get, so both kinds of search prefer the same
// copy.
CandidateRank item_rank(const inventory_page::InventoryItem& item)
{
    std::optional<inventory::Durability> durability;
    if (item.durability && item.durability_max)
    {
        durability = inventory::Durability{*item.durability, *item.durability_max};
    }
    CandidateRank rank = candidate_rank(item.expiry, durability, item.gift);
    // `candidate_rank` gets durability only as a full pair; this keeps the current value in the
    // rank when the maximum is missing.
    if (item.durability)
    {
        rank.current = *item.durability;
    }
    return rank;
}

// Passes over items at durability 0 and those with an excluded uid, then ranks the ones that
// match. Items without durability or without a uid stay in. The result points into the caller's
// span, or is null.
template <class Matches>
const inventory_page::InventoryItem* best_item(
    std::span<const inventory_page::InventoryItem> items,
    std::span<const std::string> excluded,
    Matches&& matches)
{
    Best<const inventory_page::InventoryItem*> best;
    for (const auto& item : items)
    {
        if (item.durability == 0u)
        {
            continue;
        }
        // The uid is cut from the link only when there is something to compare it with.
        if (!excluded.empty())
        {
            const auto uid = item_uid_param(item.equip_link);
            if (uid && std::ranges::find(excluded, *uid) != excluded.end())
            {
                continue;
            }
        }
        if (matches(item))
        {
            best.offer(&item, item_rank(item));
        }
    }
    return best.value.value_or(nullptr);
}

} // namespace

// Smaller values are meant to be used up first. Without an expiry an item counts as expiring last.
// A worn 3/10 gets class 0 and current 3, a full 10/10 gets class 1 and current 10; without
// durability both fields keep their defaults.
CandidateRank candidate_rank(
    std::optional<std::uint64_t> expiry,
    std::optional<inventory::Durability> durability,
    bool gift) noexcept
{
    CandidateRank rank;
    rank.expiry = expiry.value_or(UINT64_MAX);
    if (durability)
    {
        rank.durability_class = durability->first < durability->second ? 0 : 1;
        rank.current = durability->first;
    }
    rank.gift = gift ? 0 : 1;
    return rank;
}

// The block should hold one item only, as a gift marker or expiry of the next item would otherwise
// count for this one.
CandidateRank block_rank(std::string_view block)
{
    return candidate_rank(
        inventory::parse_expiry(block),
        inventory::parse_durability(block),
        block.find(inventory::GIFT_MARKER) != std::string_view::npos);
}

// True for 1/5, but not for 1/1: an item made with a single charge would otherwise never be used
// when last charges are kept. Unknown durability is not a last charge either.
bool on_last_charge(const std::optional<inventory::Durability>& durability) noexcept
{
    return durability && durability->first == 1 && durability->second > 1;
}

namespace
{

// Marks a missing index into `UseLinks::texts`. It has the same value as a missing page position,
// but the two are used for different things.
constexpr std::size_t NO_LINK = std::string_view::npos;

// The use link of each block: its "location='" target with "&amp;" undone,
// read once for the blocks that share it, and only when its query has an
// "act"; NO_LINK for a block without one.
struct UseLinks
{
    std::vector<std::string> texts;
    std::vector<std::size_t> of_block;
};

// `links` must not decrease. Blocks that share a link are then neighbours, so comparing with the
// link read last is enough to read each one once.
UseLinks read_use_links(std::string_view page, std::span<const std::size_t> links)
{
    UseLinks out;
    out.of_block.assign(links.size(), NO_LINK);
    ruzad_ived::page::forward_find::ForwardFind next_quote(page, "'");
    std::size_t link_of = std::string_view::npos;
    std::size_t current = NO_LINK;
    for (std::size_t i = 0; i < links.size(); ++i)
    {
        if (links[i] == std::string_view::npos)
        {
            continue;
        }
        if (links[i] != link_of)
        {
            link_of = links[i];
            // Cleared before the new link is read, so that an unusable link does not pass on the
            // index of the one before it.
            current = NO_LINK;
            // The search for the closing quote starts after the marker, which has a quote of its
            // own.
            const auto link_start = links[i] + LOCATION.size();
            const auto link_end = next_quote(link_start);
            if (link_end != std::string_view::npos)
            {
                std::string link = unescape_amp(page.substr(link_start, link_end - link_start));
                if (ruzad_ived::page::text::parse_query(link).contains("act"))
                {
                    out.texts.push_back(std::move(link));
                    current = out.texts.size() - 1;
                }
            }
        }
        out.of_block[i] = current;
    }
    return out;
}

// Whether the normalised text from each "confirm('" to its use link holds the
// wanted name. Blocks without a link of their own share the next one's, so
// the texts nest: worked from the last block back, each block adds only its
// own text and the first few bytes of the text after it. Blocks without a
// usable link are not read: nothing asks for their answer, and the blocks
// that share a link share whether it is usable, so the nesting never reaches
// past one.
std::vector<bool> names_before_links(
    std::string_view page,
    std::span<const std::size_t> starts,
    std::span<const std::size_t> links,
    std::span<const std::size_t> usable,
    const std::string& wanted)
{
    std::vector<bool> found(starts.size(), false);
    // A match that starts in this block can reach at most this many bytes into the following text:
    // 4 for a wanted name of 5 bytes. Matches that lie wholly in later text are carried by
    // `found`.
    const std::size_t keep = wanted.empty() ? 0 : wanted.size() - 1;
    std::string head; // the first `keep` bytes of the following block's text
    for (std::size_t i = starts.size(); i-- > 0;)
    {
        if (usable[i] == NO_LINK)
        {
            continue;
        }
        const std::size_t next = i + 1 < starts.size() ? starts[i + 1] : page.size();
        std::string text;
        bool later = false;
        // The link is inside this block, so its text ends there and needs nothing from the blocks
        // after it.
        if (links[i] < next)
        {
            text = ruzad_ived::page::names::normalize_name(page.substr(starts[i], links[i] - starts[i]));
        }
        else
        {
            // Normalised with the next block's first byte (a 'c') and that byte
            // taken off again: the join then reads as it does in the whole text.
            text = ruzad_ived::page::names::normalize_name(page.substr(starts[i], next + 1 - starts[i]));
            text.pop_back();
            // A link at or beyond `next` means there is a next block and that it shares this link,
            // so its answer was worked out in the pass before and `i + 1` is in range.
            later = found[i + 1];
            text += head;
        }
        found[i] = later || text.find(wanted) != std::string::npos;
        // `text` already ends with the head of the following block, so a block shorter than `keep`
        // still hands on bytes from further blocks.
        head = text.substr(0, std::min(keep, text.size()));
    }
    return found;
}

} // namespace

// A block counts when its bold title equals the wanted name, or when the text between its
// "confirm('" and its link contains it. Of the blocks that count, the one with the lowest rank
// gives the link.
std::optional<ItemUse> parse_item_use(std::string_view page, std::string_view item_name, bool skip_last_charge)
{
    const std::string wanted = ruzad_ived::page::names::normalize_name(item_name);
    Best<ItemUse> best;
    const std::vector<std::size_t> starts = inventory::split_at_marker(page, CONFIRM);
    std::vector<std::size_t> links(starts.size());
    ruzad_ived::page::forward_find::ForwardFind next_location(page, LOCATION);
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        // `starts` goes from left to right, so the searches go forward and the link places never
        // decrease, as `read_use_links` needs.
        links[i] = next_location(starts[i]);
    }
    const UseLinks use_links = read_use_links(page, links);
    const std::vector<bool> name_found = names_before_links(page, starts, links, use_links.of_block, wanted);
    for (std::size_t i = 0; i < starts.size(); ++i)
    {
        const std::size_t at = starts[i];
        const std::string_view rest = page.substr(at);
        if (use_links.of_block[i] == NO_LINK)
        {
            continue;
        }
        const std::string& link_text = use_links.texts[use_links.of_block[i]];
        // Relative to `at`, like the window it cuts; npos lets the last block run to the end of
        // the page.
        const std::size_t next = i + 1 < starts.size() ? starts[i + 1] - at : std::string_view::npos;
        const std::string_view window = rest.substr(0, next);

        std::optional<std::string_view> title;
        // Only this block's window is searched, so the title of the next item is not taken for
        // this one.
        if (const auto nickname = window.find(inventory::NICKNAME); nickname != std::string_view::npos)
        {
            title = inventory::parse_bold_fraction(window.substr(nickname));
        }
        const std::string_view title_name = title ? inventory::name_count_suffix(*title).first : std::string_view();
        const bool named = title && ruzad_ived::page::names::normalize_name(title_name) == wanted;
        if (!named && !name_found[i])
        {
            continue;
        }
        // Durability, expiry and gift are read from the item entry, not from the confirm text
        // before it. Without a "nickname" the span is the whole window.
        const std::string_view span = inventory::nickname_span(window, 0);
        // Skips this copy only; another one with charges to spare can still be chosen.
        if (skip_last_charge && on_last_charge(inventory::parse_durability(span)))
        {
            continue;
        }
        // Reports the title as the page writes it, without its stack count, or the requested name
        // when the block has no title.
        best.offer(ItemUse{link_text, std::string(title ? title_name : item_name)}, block_rank(span));
    }
    return best.value;
}

// An absent result means the page is no inventory page; the other outcomes are told apart inside
// BaitUse.
std::optional<BaitUse> find_bait_use(std::string_view page, inventory::BaitKind kind)
{
    const std::string_view name = inventory::bait_item_name(kind);
    const auto charges = inventory::find_inventory_item(page, name);
    if (!charges)
    {
        return std::nullopt;
    }
    // Tried before the charges are looked at, so a use link decides even when the count is 0. The
    // last charge may be used here.
    if (auto use = parse_item_use(page, name, false))
    {
        return BaitUse{BaitUse::Ready{std::move(use->link), *charges}};
    }
    // Charges without a link mean that the item is carried but cannot be used from this page.
    if (*charges != 0)
    {
        return BaitUse{BaitUse::NoUseLink{}};
    }
    return BaitUse{BaitUse::NotCarried{}};
}

std::string unescape_amp(std::string_view text)
{
    constexpr std::string_view AMP = "&amp;";
    std::string out;
    out.reserve(text.size());
    // The replaced part is cut off before the next search, so the new '&' is not read again:
    // "&amp;amp;" becomes "&amp;", not "&".
    for (auto at = text.find(AMP); at != std::string_view::npos; at = text.find(AMP))
    {
        out.append(text.substr(0, at));
        out.push_back('&');
        text.remove_prefix(at + AMP.size());
    }
    out.append(text);
    return out;
}

// Values are joined as they are, so they must already be in form encoding. The extra pairs keep
// their order and stand between wsolid and agree.
std::string build_item_use_body(const ItemUseForm& form)
{
    std::string body = "post_id=" + std::to_string(form.post_id);
    body.append("&vcode=").append(form.vcode);
    body.append("&wuid=").append(form.wuid);
    body.append("&wsubid=").append(std::to_string(form.wsubid));
    body.append("&wsolid=").append(form.wsolid);
    for (const auto& [key, value] : form.extra)
    {
        body.append("&").append(key).append("=").append(value);
    }
    body.append("&agree=").append(form.agree);
    return body;
}

std::optional<std::string> parse_transfer_form(std::string_view page)
{
    auto at = page.find("id=transfer");
    if (at == std::string_view::npos)
    {
        // The attribute may be written with or without quotes; both forms are accepted, the bare
        // one first.
        at = page.find("id=\"transfer\"");
    }
    if (at == std::string_view::npos)
    {
        return std::nullopt;
    }
    const auto close = page.find('>', at);
    if (close == std::string_view::npos)
    {
        return std::nullopt;
    }
    const std::string_view rest = page.substr(close + 1);
    // npos is the largest value, so the smaller of the two is the end that was found: 40 and npos
    // give 40. With neither, the rest of the page is taken.
    const auto end = std::min(rest.find("<img"), rest.find("</div>"));
    return ruzad_ived::page::text::html_to_text(rest.substr(0, end));
}

// Each kind has its own call on the page and its own fields to send. An empty result covers both
// an item that is not there and one held back by `keep_last_charge`; `check_item_presence` tells
// these apart.
std::optional<ResolvedItemUse> resolve_item_use(
    const consumables::ConsumableDef& item,
    std::string_view page,
    bool keep_last_charge)
{
    using Kind = consumables::ConsumableWire::Kind;
    switch (item.wire.kind)
    {
        case Kind::SelfGet:
            if (auto use = parse_item_use(page, item.name, keep_last_charge))
            {
                // Only this kind reports the name that `parse_item_use` read; the others report
                // the definition's own name.
                return ResolvedItemUse{std::move(use->name), {ItemUseWire::SelfGet{std::move(use->link)}}};
            }
            return std::nullopt;
        case Kind::Magicreform:
            if (auto use = find_magicreform_use(page, item.name, keep_last_charge))
            {
                return ResolvedItemUse{
                    std::string(item.name),
                    {ItemUseWire::Magicreform{std::move(use->first), std::move(use->second)}}};
            }
            return std::nullopt;
        case Kind::AbilSvitok:
            // The call has five arguments with the name at index 3, so the wire takes 0, 1, 2 and
            // 4.
            if (auto args = find_call_use(page, "abil_svitok('", 5, 3, item.name, keep_last_charge))
            {
                auto& a = *args;
                return ResolvedItemUse{
                    std::string(item.name),
                    {ItemUseWire::AbilSvitok{std::move(a[0]), std::move(a[1]), std::move(a[2]), std::move(a[4])}}};
            }
            return std::nullopt;
        case Kind::W28Form:
            // This call is matched by the item's code, not by its name.
            if (auto use = find_w28_use(page, std::to_string(item.wire.code), keep_last_charge))
            {
                return ResolvedItemUse{
                    std::string(item.name),
                    {ItemUseWire::W28Form{
                        std::move(use->vcode),
                        std::move(use->wuid),
                        std::move(use->wsolid),
                        item.wire.code}}};
            }
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<std::string>> find_call_use(
    std::string_view page,
    std::string_view needle,
    std::size_t count,
    std::size_t name_index,
    std::string_view wanted,
    bool keep_last_charge)
{
    const std::string normal = ruzad_ived::page::names::normalize_name(wanted);
    // Together with the count test below, this keeps `pieces[name_index]` in range.
    if (normal.empty() || name_index >= count)
    {
        return std::nullopt;
    }
    const auto calls = inventory::split_at_marker(page, needle);
    Best<std::vector<std::string>> best;
    for (std::size_t i = 0; i < calls.size(); ++i)
    {
        const std::string_view rest = page.substr(calls[i] + needle.size());
        const auto end = rest.find("')");
        if (end == std::string_view::npos)
        {
            continue;
        }
        // The needle took the first opening quote and the search above the last closing one, so
        // 7','x','Name','v splits into four bare arguments.
        const auto pieces = ruzad_ived::page::text::split(rest.substr(0, end), "','");
        if (pieces.size() != count || ruzad_ived::page::names::normalize_name(pieces[name_index]) != normal)
        {
            continue;
        }
        std::vector<std::string> args;
        bool complete = true;
        for (std::size_t k = 0; k < pieces.size(); ++k)
        {
            const std::string_view arg = ruzad_ived::page::text::trim(pieces[k]);
            // One empty argument makes the call unusable; the name is exempt because it has
            // already been matched.
            complete = complete && (k == name_index || !arg.empty());
            args.emplace_back(arg);
        }
        if (!complete)
        {
            continue;
        }
        // The block stops at the next call of the same kind, so another item's durability and
        // expiry cannot affect this rank.
        const std::size_t block_end = i + 1 < calls.size() ? calls[i + 1] : page.size();
        const std::string_view block = inventory::nickname_span(page.substr(calls[i], block_end - calls[i]), 0);
        if (keep_last_charge && on_last_charge(inventory::parse_durability(block)))
        {
            continue;
        }
        best.offer(std::move(args), block_rank(block));
    }
    return best.value;
}

// Of the four arguments the name is at index 2, and the first and last are returned. The second
// must still be non-empty for the call to be accepted.
std::optional<std::pair<std::string, std::string>> find_magicreform_use(
    std::string_view page,
    std::string_view wanted,
    bool keep_last_charge)
{
    auto args = find_call_use(page, "magicreform('", 4, 2, wanted, keep_last_charge);
    if (!args)
    {
        return std::nullopt;
    }
    return std::pair{std::move((*args)[0]), std::move((*args)[3])};
}

std::optional<W28Use> find_w28_use(std::string_view page, std::string_view subid, bool keep_last_charge)
{
    constexpr std::string_view CALL = "w28_form(";
    Best<W28Use> best;
    for (const std::size_t at : inventory::split_at_marker(page, CALL))
    {
        const std::string_view rest = page.substr(at + CALL.size());
        const auto end = rest.find(')');
        if (end == std::string_view::npos)
        {
            continue;
        }
        auto pieces = ruzad_ived::page::text::split(rest.substr(0, end), ",");
        if (pieces.size() != 4)
        {
            continue;
        }
        for (auto& piece : pieces)
        {
            // Trimmed on both sides of the quotes, so ' 12 ' and a bare 12 both give 12.
            piece = ruzad_ived::page::text::trim(trim_quotes(ruzad_ived::page::text::trim(piece)));
        }
        // Compared as text, so "05" does not match the code 5.
        if (pieces[2] != subid)
        {
            continue;
        }
        const std::string_view block = inventory::nickname_span(page, at);
        if (keep_last_charge && on_last_charge(inventory::parse_durability(block)))
        {
            continue;
        }
        best.offer(W28Use{std::string(pieces[0]), std::string(pieces[1]), std::string(pieces[3])}, block_rank(block));
    }
    return best.value;
}

// Present means a copy may be used, KeptLastCharges that a copy was seen but the rule holds it
// back. The position is that of the first matching block, even when a later one is the copy with
// charges to spare.
std::pair<ItemPresence, std::size_t> check_item_presence(
    const consumables::ConsumableDef& item,
    std::string_view page,
    bool keep_last_charge)
{
    const std::string wanted = ruzad_ived::page::names::normalize_name(item.name);
    std::optional<std::size_t> first;
    for (const std::size_t at : inventory::split_at_marker(page, inventory::CLASS_NICKNAME))
    {
        if (!inventory::consumable_name_matches(wanted, page, at))
        {
            continue;
        }
        if (!first)
        {
            first = at;
        }
        // When last charges need not be kept, the first match already settles it.
        if (!keep_last_charge || !on_last_charge(inventory::parse_durability(inventory::nickname_span(page, at))))
        {
            return {ItemPresence::Present, *first};
        }
    }
    if (first)
    {
        return {ItemPresence::KeptLastCharges, *first};
    }
    // An item may be named only in its confirm text, where the title scan above does not see it.
    // It is looked for again without the last-charge rule, and the position is 0 because no title
    // block was found.
    if (keep_last_charge && item.wire.kind == consumables::ConsumableWire::Kind::SelfGet &&
        parse_item_use(page, item.name, false))
    {
        return {ItemPresence::KeptLastCharges, 0};
    }
    return {ItemPresence::Absent, 0};
}

const inventory_page::InventoryItem* pick_item_by_name(
    std::span<const inventory_page::InventoryItem> items,
    std::string_view wanted,
    std::span<const std::string> excluded)
{
    const std::string normal = ruzad_ived::page::names::normalize_name(wanted);
    // A name that is empty once normalised selects nothing, rather than matching items with no
    // name.
    if (normal.empty())
    {
        return nullptr;
    }
    // An exact name wins over a better ranked copy with another upgrade. Only when none is usable
    // does "sword (+2)" also accept "sword" or "sword (+1)".
    if (const auto* exact = best_item(items, excluded, [&](const auto& item) {
            return ruzad_ived::page::names::normalize_name(item.name) == normal;
        }))
    {
        return exact;
    }
    // A view into `normal`, which must outlive the search below.
    const std::string_view base = strip_upgrade_suffix(normal);
    return best_item(items, excluded, [&](const auto& item) { return base_name_matches(base, item.name); });
}

const inventory_page::InventoryItem* pick_item_by_names(
    std::span<const inventory_page::InventoryItem> items,
    std::span<const std::string> wanted)
{
    // The order of `wanted` is the order of preference: a later name is tried only when the
    // earlier ones have no usable item, whatever the ranks.
    for (const auto& name : wanted)
    {
        if (const auto* item = pick_item_by_name(items, name, {}))
        {
            return item;
        }
    }
    return nullptr;
}

// `base` must already be normalised and without its upgrade suffix; only the item's name is
// prepared here.
bool base_name_matches(std::string_view base, std::string_view item_name)
{
    const std::string normal = ruzad_ived::page::names::normalize_name(item_name);
    return strip_upgrade_suffix(normal) == base;
}

// A blank uid counts as missing, so items without a real uid are not excluded by accident.
std::optional<std::string> item_uid_param(std::string_view link)
{
    const auto uid = ruzad_ived::page::text::query_param(link, "uid");
    if (!uid)
    {
        return std::nullopt;
    }
    const std::string_view trimmed = ruzad_ived::page::text::trim(*uid);
    if (trimmed.empty())
    {
        return std::nullopt;
    }
    return std::string(trimmed);
}

} // namespace ruzad_ived::plugins::inventory::page::inventory_use
