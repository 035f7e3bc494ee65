/*
 * Carries out item actions against the game's pages: deleting stacks piece by piece, handing over
 * a stack in parts, discarding one named kind of item, and moving items out of or into the
 * treasury. The actions share one shape: check the session, read a page, find the link or form for
 * the item, send it, and read the next state from the answer. Carrying the answer forward saves a
 * fetch per step and keeps the next request based on the newest page. Requests are spaced by a
 * pause whose false result ends the loop it stands in.
 */
#include "rozuz_ovezoz/plugins/post_office/actions/executor_transfers.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/executors/session.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/events/client_notices.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor_items.hpp"
#include "rozuz_ovezoz/plugins/inventory/inventory.hpp"
#include "rozuz_ovezoz/proxy/service.hpp"
#include "rozuz_ovezoz/proxy/treasury_recorder.hpp"
#include "rozuz_ovezoz/upstream/hosts.hpp"
#include "ruzad_ived/page/names.hpp"
#include "ruzad_ived/page/shop_requests.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/page/util.hpp"
#include "ruzad_ived/plugins/clan_treasury/page/treasury.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory.hpp"
#include "ruzad_ived/plugins/inventory/page/inventory_use.hpp"
#include "ruzad_ived/plugins/inventory/page/item_link.hpp"

namespace rozuz_ovezoz::plugins::post_office::executor_transfers
{

namespace
{

namespace transfer = ruzad_ived::plugins::inventory::transfer;
namespace treasury_page = ruzad_ived::plugins::clan_treasury::page::treasury;
using action_queue::excursion::SettleMode;
using plugins::inventory::executor::get_link;
using plugins::inventory::executor::has_session;
using plugins::inventory::executor::pause_between_requests;
using plugins::inventory::executor::plain_form_value;
using plugins::inventory::executor::show_progress;
using ruzad_ived::page::InventoryCategory;
using ruzad_ived::plugins::clan_treasury::RecordedItem;

constexpr std::string_view THROW_LABEL = "throw_out";
constexpr std::string_view THROW_DELETE_TAG = "throw_out_del";
constexpr std::string_view TRANSFER_LABEL = "transfer_split";
constexpr std::string_view TRASH_LABEL = "trash-discard";
constexpr std::string_view TREASURY_TAG = "treasury";
constexpr std::string_view TREASURY_RESET_TAG = "treasury_reset";

void log_refused_logged_out(std::string_view label)
{
    common::log::debug(action_queue::util::LOG_TARGET, "{}: refused — logged out", label);
}

std::string encode_form_text(std::string_view value)
{
    return ruzad_ived::page::util::url_encode_cp1251(value, U'+');
}

std::string_view transfer_kind_name(kinds::TransferKind kind)
{
    return kind == kinds::TransferKind::Present ? "Present" : "Transfer";
}

// Adds in 64 bits, so the overflow can be seen before narrowing. For example 4294967290 + 10 gives
// 4294967300, which is above the limit and comes back as 4294967295.
std::uint32_t saturating_add(std::uint32_t a, std::uint32_t b)
{
    const std::uint64_t sum = std::uint64_t{a} + b;
    return sum > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(sum);
}

std::vector<transfer::TransferForm> forms_of(std::string_view body, kinds::TransferKind kind)
{
    return transfer::parse_transfer_forms(
        ruzad_ived::page::text::decode_cp1251(body),
        kind == kinds::TransferKind::Present);
}

// The pointer refers into the caller's vector and holds only while that vector lives unchanged.
// Null means that no form has the uid.
const transfer::TransferForm* form_with_uid(const std::vector<transfer::TransferForm>& forms, std::string_view uid)
{
    const auto it = std::ranges::find(forms, uid, &transfer::TransferForm::uid);
    return it == forms.end() ? nullptr : &*it;
}

} // namespace

// Builds the POST body for one part of a stack. The form's own values go in unescaped, so each
// must first pass plain_form_value; one that fails gives nullopt and nothing is to be sent. The
// item name and the recipient are free text and are encoded instead.
std::optional<std::string> transfer_body(
    const transfer::TransferForm& form,
    std::string_view recipient,
    std::uint32_t part)
{
    // A missing price or wid is sent as an empty value. Both are checked below whichever body is
    // built, although the gift body uses only wid and the other only price.
    const std::string price = form.transfer_price.value_or("");
    const std::string wid = form.wid.value_or("");
    for (std::string_view value :
         {std::string_view(form.uid),
          std::string_view(form.code),
          std::string_view(form.wcs),
          std::string_view(form.wms),
          std::string_view(form.value),
          std::string_view(form.wmas),
          std::string_view(price),
          std::string_view(wid)})
    {
        if (!plain_form_value(value))
        {
            return std::nullopt;
        }
    }
    const std::string name = encode_form_text(form.name);
    const std::string nick = encode_form_text(recipient);
    // The form itself picks the body, not the caller's transfer kind. The same value field goes
    // out as presentnv for a gift and as wwprice otherwise.
    if (form.gift)
    {
        return fmt::format(
            "presentstart=1&post_id=23&presentnametxt={}&wid={}&wmas={}&presentnv={}&presentuid={}&wcs={}&wms={}&max={}"
            "&"
            "presentcode={}&fornickname={}&presentcount={}",
            name,
            wid,
            form.wmas,
            form.value,
            form.uid,
            form.wcs,
            form.wms,
            form.max,
            form.code,
            nick,
            part);
    }
    return fmt::format(
        "post_id=22&transfernametxt={}&transferprice={}&wwprice={}&wmas={}&wcs={}&wms={}&transferuid={}&transfercode={}"
        "&"
        "max={}&fornickname={}&transfercount={}",
        name,
        price,
        form.value,
        form.wmas,
        form.wcs,
        form.wms,
        form.uid,
        form.code,
        form.max,
        nick,
        part);
}

// Deletes pieces one request at a time, stack by stack. A failure gives up the rest of its stack
// only, and the next stack is still tried. For the totals, each requested piece ends up as either
// deleted or skipped.
kinds::ThrowOutcome throw_out(
    const InventoryPorts& ports,
    const std::vector<kinds::ThrowTarget>& stacks,
    std::string_view page_url)
{
    std::uint32_t requested = 0;
    for (const kinds::ThrowTarget& stack : stacks)
    {
        requested = saturating_add(requested, stack.count);
    }
    if (!has_session(ports))
    {
        log_refused_logged_out(THROW_LABEL);
        return {.deleted = 0, .skipped = requested};
    }
    kinds::ThrowOutcome outcome;
    for (const kinds::ThrowTarget& stack : stacks)
    {
        std::uint32_t remaining = stack.count;
        std::uint32_t done = 0;
        std::uint32_t lost = 0;
        // The row used for the last delete, with which the stack is found again on a later page.
        // While it is empty no piece of this stack has been deleted yet.
        std::optional<ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow> previous;
        // The answer to the last delete, searched first in the next round so that a separate page
        // fetch is needed only when the stack is not found in it.
        std::optional<std::string> cached;
        while (remaining > 0)
        {
            std::optional<ruzad_ived::plugins::inventory::page::item_link::ItemLinkRow> record;
            if (cached)
            {
                record = plugins::inventory::executor_items::refind_thrown_stack(previous, stack.uid, *cached);
                cached.reset();
            }
            if (!record)
            {
                auto page = get_link(ports.session.game, page_url, THROW_LABEL);
                if (!page)
                {
                    common::log::warn(
                        LOG_TARGET,
                        "throw_out: page fetch failed for uid {}: {}",
                        stack.uid,
                        action_queue::util::redact_vcode(page.error()));
                    break;
                }
                record = plugins::inventory::executor_items::refind_thrown_stack(previous, stack.uid, *page);
                if (!record)
                {
                    common::log::info(
                        LOG_TARGET,
                        "throw_out: lost the stack of uid {} with {} left",
                        stack.uid,
                        remaining);
                    break;
                }
            }
            // Checked before the first delete only: the request may ask for more than the page
            // shows. Asked for 10 with 7 on the page, 3 count as lost at once and 7 remain to be
            // deleted.
            if (!previous && remaining > record->count)
            {
                lost += remaining - record->count;
                remaining = record->count;
            }
            auto url = action_queue::executors::session::page_link_url(*ports.session.game.hosts, record->link);
            if (!url)
            {
                common::log::warn(LOG_TARGET, "throw_out: delete failed for uid {}: {}", stack.uid, url.error());
                break;
            }
            auto deleted = action_queue::util::game_get(ports.session.game, *url, THROW_DELETE_TAG);
            // Any result other than a body is a failure.
            auto* body = std::get_if<action_queue::util::GetBody>(&deleted);
            if (body == nullptr)
            {
                const std::string text = std::visit(
                    [](const auto& failure) -> std::string {
                        // The failure types differ, and only some need have a text member; for the
                        // others the log line gets an empty text.
                        if constexpr (requires { failure.text; })
                        {
                            return failure.text;
                        }
                        else
                        {
                            return {};
                        }
                    },
                    deleted);
                common::log::warn(
                    LOG_TARGET,
                    "throw_out: delete failed for uid {}: {}",
                    stack.uid,
                    action_queue::util::redact_vcode(text));
                break;
            }
            // One answered request stands for one piece. The row must be kept as previous before
            // the next round, which searches the answer by it.
            done += 1;
            remaining -= 1;
            cached = std::move(body->bytes);
            previous = std::move(record);
            // The pause follows the last piece of a stack as well, so the first fetch for the next
            // stack is spaced too.
            if (!pause_between_requests(ports.session.game.stop))
            {
                break;
            }
        }
        // Whatever ended the loop, the pieces not deleted are added here. If 10 were asked, 7
        // shown and the fifth delete failed, lost is 3 + 3 = 6 and done is 4, which together make
        // the 10 again.
        lost = saturating_add(lost, remaining);
        outcome.deleted = saturating_add(outcome.deleted, done);
        outcome.skipped = saturating_add(outcome.skipped, lost);
    }
    common::log::info(
        LOG_TARGET,
        "throw_out: deleted {} / skipped {} of {} requested",
        outcome.deleted,
        outcome.skipped,
        requested);
    return outcome;
}

// Sends up to the requested count of one stack to the recipient, split into parts, and stops at
// the first part that is refused or cannot be confirmed. The error text is set only when the game
// itself answered with a refusal; other failures show just as skipped pieces and a log line.
kinds::SendOutcome transfer_items(const InventoryPorts& ports, const kinds::TransferItems& action)
{
    // Trimmed before the test, so a recipient made of blanks is refused like an empty one.
    const std::string recipient(ruzad_ived::page::text::trim(action.recipient));
    if (action.count == 0 || recipient.empty())
    {
        return {.sent = 0, .skipped = action.count, .error = std::nullopt};
    }
    if (!has_session(ports))
    {
        log_refused_logged_out(TRANSFER_LABEL);
        return {.sent = 0, .skipped = action.count, .error = std::nullopt};
    }
    const std::string title = action.kind == kinds::TransferKind::Present ? "Дарим предметы…" : "Передаём предметы…";
    // Opened after the checks above, so a refused action shows no busy period.
    action_queue::util::BusyGuard busy(ports.session.busy, TRANSFER_BUSY_EVENT, title);
    auto show = [&](std::string item, std::uint32_t used) {
        show_progress(*ports.session.busy.sink, TRANSFER_BUSY_EVENT, title, std::move(item), used, action.count);
    };
    show({}, 0);
    kinds::SendOutcome outcome;
    // The work runs in a lambda called on the spot, so that each early return inside still reaches
    // the skipped count, the summary and the end of the busy period below.
    [&] {
        auto page = get_link(ports.session.game, action.page_url, TRANSFER_LABEL);
        if (!page)
        {
            common::log::warn(
                LOG_TARGET,
                "{}: page fetch failed: {}",
                TRANSFER_LABEL,
                action_queue::util::redact_vcode(page.error()));
            return;
        }
        const auto forms = forms_of(*page, action.kind);
        const transfer::TransferForm* first = form_with_uid(forms, action.uid);
        if (first == nullptr)
        {
            common::log::info(
                LOG_TARGET,
                "{}: uid {} has no {} form on the page",
                TRANSFER_LABEL,
                action.uid,
                transfer_kind_name(action.kind));
            return;
        }
        // A copy, because the form is replaced after each part while the parsed list stays as it
        // was.
        transfer::TransferForm form = *first;
        const std::uint32_t target = std::min(action.count, form.max);
        show(form.name, 0);
        while (true)
        {
            // The last part takes just what is left. If the part limit were 100, a target of 250
            // would go out as 100, 100 and 50.
            const std::uint32_t part = std::min(target - outcome.sent, TRANSFER_PART_MAX);
            const auto body = transfer_body(form, recipient, part);
            if (!body)
            {
                common::log::warn(
                    LOG_TARGET,
                    "{}: POST failed for «{}»: the form carries a value outside the form characters",
                    TRANSFER_LABEL,
                    form.name);
                return;
            }
            auto answer = action_queue::util::post_main_php_tagged(ports.session.game, *body, TRANSFER_LABEL);
            if (!answer)
            {
                common::log::warn(
                    LOG_TARGET,
                    "{}: POST failed for «{}»: {}",
                    TRANSFER_LABEL,
                    form.name,
                    action_queue::util::redact_vcode(answer.error()));
                return;
            }
            // Both the result line and the stack's next form are read from this one answer.
            const std::string text = ruzad_ived::page::text::decode_cp1251(*answer);
            const auto after = transfer::parse_transfer_forms(text, action.kind == kinds::TransferKind::Present);
            const auto line = ruzad_ived::plugins::inventory::page::inventory_use::parse_transfer_form(text);
            // Without a result line the stack itself is the evidence: the part counts only if the
            // remaining stack can be matched in the answer for this part size. The loop ends
            // either way, since the outcome was not stated.
            if (!line)
            {
                if (transfer::refind_transfer_form(form, after, part))
                {
                    outcome.sent += part;
                }
                common::log::warn(LOG_TARGET, "{}: no result line after a part of «{}»", TRANSFER_LABEL, form.name);
                return;
            }
            // These two phrases are the only accepted signs of success. Any other line is taken as
            // a refusal and handed to the caller word for word.
            if (line->find("передан для") == std::string::npos &&
                line->find("передан как подарок для") == std::string::npos)
            {
                common::log::warn(LOG_TARGET, "{}: game refused «{}»: {}", TRANSFER_LABEL, form.name, *line);
                outcome.error = *line;
                return;
            }
            outcome.sent += part;
            show(form.name, outcome.sent);
            // Tested before the search for the rest, because a finished stack may be gone from the
            // page and needs neither another fetch nor a pause.
            if (outcome.sent >= target)
            {
                return;
            }
            // Looks for the rest of the stack in the answer first, then once more on a freshly
            // fetched page. If both fail the transfer ends with the parts sent so far.
            auto rest = transfer::refind_transfer_form(form, after, part);
            if (!rest)
            {
                auto again = get_link(ports.session.game, action.page_url, TRANSFER_LABEL);
                if (!again)
                {
                    common::log::warn(
                        LOG_TARGET,
                        "{}: page re-fetch failed: {}",
                        TRANSFER_LABEL,
                        action_queue::util::redact_vcode(again.error()));
                }
                else
                {
                    rest = transfer::refind_transfer_form(form, forms_of(*again, action.kind), part);
                }
            }
            if (!rest)
            {
                common::log::info(
                    LOG_TARGET,
                    "{}: lost the stack of «{}» with {} left",
                    TRANSFER_LABEL,
                    form.name,
                    target - outcome.sent);
                return;
            }
            // The next body must be built from the newly read form, not from the one already
            // submitted.
            form = std::move(*rest);
            if (!pause_between_requests(ports.session.game.stop))
            {
                return;
            }
        }
    }();
    // Measured against the requested count, not the capped target: 10 asked from a stack that
    // allows 7 gives at most 7 sent and at least 3 skipped.
    outcome.skipped = action.count - outcome.sent;
    common::log::info(
        LOG_TARGET,
        "{}: sent {} / skipped {} of {} requested",
        TRANSFER_LABEL,
        outcome.sent,
        outcome.skipped,
        action.count);
    action_queue::util::finish_busy(std::move(busy));
    return outcome;
}

// Throws out pieces named TRASH_NAME until none is found, a request fails, the pause reports a
// stop or the limit for one action is reached. With no session or no page the outcome is empty and
// nothing needs settling.
kinds::TrashOutcome discard_trash(const InventoryPorts& ports)
{
    if (!has_session(ports))
    {
        return {};
    }
    const InventoryCategory quest_items{.kind = InventoryCategory::Kind::Wca, .number = 60};
    auto opened = action_queue::executors::session::open_inventory_page(
        ports.session,
        action_queue::executors::session::GuardLevel::Light,
        TRASH_LABEL,
        quest_items);
    if (!opened)
    {
        common::log::debug(
            LOG_TARGET,
            "{}: quest-items page unavailable: {}",
            TRASH_LABEL,
            action_queue::executors::session::inventory_open_message(opened.error()));
        return {};
    }
    kinds::TrashOutcome outcome;
    std::string page = std::move(*opened);
    const std::string wanted = ruzad_ived::page::names::normalize_name(TRASH_NAME);
    while (outcome.thrown < TRASH_PER_ACTION)
    {
        // Spaces are squashed before the search, and the marker positions belong to this squashed
        // text, so both must be passed on together.
        const std::string squashed =
            ruzad_ived::page::text::squash_html_spaces(ruzad_ived::page::text::decode_cp1251(page));
        const auto positions = ruzad_ived::plugins::inventory::page::inventory::split_at_marker(squashed, "get_id=50");
        const auto link = ruzad_ived::page::shop_requests::find_named_link(positions, squashed, wanted);
        if (!link)
        {
            break;
        }
        // On failure the previous page is kept, as the weight and the settling below still need
        // one. Skipped can be no more than 1, because the loop ends here.
        auto answer = get_link(ports.session.game, *link, TRASH_LABEL);
        if (!answer)
        {
            common::log::warn(
                LOG_TARGET,
                "{}: delete failed: {}",
                TRASH_LABEL,
                action_queue::util::redact_vcode(answer.error()));
            outcome.skipped += 1;
            break;
        }
        outcome.thrown += 1;
        // Taken from the first delete that shows a drop in weight: 120 before and 115 after gives
        // 5. With no drop or an unreadable weight the next delete tries again. It must run before
        // the answer replaces the page.
        if (!outcome.piece_mass)
        {
            const auto before = ruzad_ived::plugins::inventory::page::inventory::read_inventory_weight(page);
            const auto after = ruzad_ived::plugins::inventory::page::inventory::read_inventory_weight(*answer);
            if (before && after && before->current - after->current > 0)
            {
                outcome.piece_mass = before->current - after->current;
            }
        }
        page = std::move(*answer);
        if (!pause_between_requests(ports.session.game.stop))
        {
            break;
        }
    }
    if (outcome.thrown > 0)
    {
        common::log::info(
            LOG_TARGET,
            "{}: threw out {} × «{}» ({} skipped), one piece masses {}",
            TRASH_LABEL,
            outcome.thrown,
            TRASH_NAME,
            outcome.skipped,
            outcome.piece_mass ? fmt::format("{}", *outcome.piece_mass) : std::string("unknown"));
    }
    // Reads the last page received, which is the opening page if nothing was thrown out, so the
    // stored weight is refreshed in that case too.
    if (const auto mass = ruzad_ived::plugins::inventory::page::inventory::read_inventory_weight(page))
    {
        plugins::inventory::update_inventory_weight(
            *ports.session.inventory,
            *ports.session.busy.sink,
            mass->current,
            mass->max);
        outcome.weight_refreshed = true;
    }
    // Reached on each path once the page has been opened, so a failed delete or a stop does not
    // leave the excursion unsettled.
    action_queue::executors::session::settle_excursion(ports.session, page, TRASH_LABEL, SettleMode::RestoreOnly);
    return outcome;
}

// Name with the suffix in brackets when there is one: name Меч and suffix 5 give Меч (5).
std::string treasury_display_text(const RecordedItem& item)
{
    if (!item.suffix)
    {
        return item.name;
    }
    return fmt::format("{} ({})", item.name, *item.suffix);
}

namespace
{

// The wording that differs between taking and donating, so that one routine can serve both modes.
struct TreasuryTexts
{
    std::string_view label;
    std::string_view title;
    std::string_view tag;
    // This and the held line are patterns with one placeholder for the item's display text. They
    // are parsed at run time, so a malformed pattern throws while running instead of failing the
    // build.
    std::string_view done_line;
    std::string_view held_line;
    std::string_view source;
};

constexpr TreasuryTexts TAKE_TEXTS{
    .label = "treasury apply",
    .title = "Берём из казны…",
    .tag = "treasury_take",
    .done_line = "Казна: взято «{}»",
    .held_line = "Казна: «{}» занят — не взято",
    .source = "treasury-apply",
};

constexpr TreasuryTexts DONATE_TEXTS{
    .label = "treasury donate",
    .title = "Жертвуем в казну…",
    .tag = "treasury_donate",
    .done_line = "Казна: пожертвовано «{}»",
    .held_line = "Казна: «{}» занят — не пожертвовано",
    .source = "treasury-donate",
};

// Hands back a page without a category filter. An unfiltered page passes through with no request;
// a filtered one is replaced by the answer to the reset link, which must be a treasury page with
// the filter gone. This matters because callers take a missing link to mean that the item is not
// available, and a filter could hide it.
std::optional<treasury_page::TreasuryPage> clear_treasury_filter(
    const InventoryPorts& ports,
    treasury_page::TreasuryPage page,
    std::string_view label)
{
    if (!page.filtered)
    {
        return page;
    }
    common::log::info(LOG_TARGET, "{}: «Вещи» tab is category-filtered — clearing the filter", label);
    auto body = action_queue::util::get_body(
        ports.session.game,
        upstream::hosts::upstream_url(*ports.session.game.hosts, TREASURY_RESET_PATH),
        TREASURY_RESET_TAG);
    if (!body)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: filter reset fetch failed: {}",
            label,
            action_queue::util::redact_vcode(body.error()));
        return std::nullopt;
    }
    auto fresh = treasury_page::parse_treasury_page(*body);
    if (!fresh)
    {
        common::log::warn(LOG_TARGET, "{}: filter reset returned a non-treasury page", label);
        return std::nullopt;
    }
    if (fresh->filtered)
    {
        common::log::warn(LOG_TARGET, "{}: filter reset returned a still-filtered page", label);
        return std::nullopt;
    }
    return std::move(*fresh);
}

// A recorded item without a suffix matches a row of that name with any suffix; one with a suffix
// needs both to agree.
bool held_matches(const treasury_page::TreasuryItemName& row, const RecordedItem& item)
{
    if (row.name != item.name)
    {
        return false;
    }
    return !item.suffix || row.suffix == item.suffix;
}

} // namespace

// Works through the items one by one, using the page returned for one item to find the link of the
// next. In both modes the uids that went through are listed in taken, donated ones included, and
// the others in skipped.
kinds::TreasuryOutcome run_treasury_transfer(
    const InventoryPorts& ports,
    const std::vector<RecordedItem>& items,
    TreasuryMode mode,
    bool skip_frame_reload)
{
    const TreasuryTexts& texts = mode == TreasuryMode::Take ? TAKE_TEXTS : DONATE_TEXTS;
    kinds::TreasuryOutcome outcome;
    // The result for runs that end before the first item: all uids skipped and the treasury not
    // reached.
    auto skip_all = [&] {
        outcome.taken.clear();
        outcome.skipped.clear();
        for (const RecordedItem& item : items)
        {
            outcome.skipped.push_back(item.uid);
        }
        outcome.reached = false;
        return outcome;
    };
    if (!has_session(ports))
    {
        log_refused_logged_out(texts.label);
        return skip_all();
    }
    const std::string title(texts.title);
    action_queue::util::BusyGuard busy(ports.session.busy, TREASURY_BUSY_EVENT, title);
    auto show = [&](std::string item, std::size_t used) {
        show_progress(*ports.session.busy.sink, TREASURY_BUSY_EVENT, title, std::move(item), used, items.size());
    };
    show({}, 0);
    auto first = action_queue::util::get_body(
        ports.session.game,
        upstream::hosts::upstream_url(*ports.session.game.hosts, TREASURY_PATH),
        TREASURY_TAG);
    if (!first)
    {
        common::log::warn(
            LOG_TARGET,
            "{}: «Вещи» tab fetch failed: {}",
            texts.label,
            action_queue::util::redact_vcode(first.error()));
        action_queue::util::finish_busy(std::move(busy));
        return skip_all();
    }
    auto parsed = treasury_page::parse_treasury_page(*first);
    if (!parsed)
    {
        common::log::warn(LOG_TARGET, "{}: «Вещи» tab unavailable (not a treasury page); aborting", texts.label);
        action_queue::util::finish_busy(std::move(busy));
        return skip_all();
    }
    auto current = clear_treasury_filter(ports, std::move(*parsed), texts.label);
    if (!current)
    {
        action_queue::util::finish_busy(std::move(busy));
        return skip_all();
    }
    // Reported once, with the unfiltered page and before any item has moved. Pages from later
    // answers are not passed on.
    ports.treasury_seen(*current);
    // Turns false when there is no usable page for the next item or the pause reports a stop. The
    // next round then lists itself and all later items as skipped. With five items and a failed
    // request for the third, taken holds two uids and skipped three.
    bool go_on = true;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        const RecordedItem& item = items[i];
        if (!go_on)
        {
            for (std::size_t j = i; j < items.size(); ++j)
            {
                outcome.skipped.push_back(items[j].uid);
            }
            break;
        }
        // Refers into the current page, so neither this list nor the link found in it may be used
        // after the page is replaced further down.
        const auto& links = mode == TreasuryMode::Take ? current->take_links : current->other_links;
        const auto link = std::ranges::find(links, item.uid, &treasury_page::TreasuryLink::uid);
        // The name on the page wins over the recorded one when it is present and differs. A copy
        // is changed, which leaves the caller's item alone and outlives the page it was read from.
        RecordedItem shown = item;
        if (link != links.end() && !link->name.empty() && (link->name != item.name || link->suffix != item.suffix))
        {
            shown.name = link->name;
            shown.suffix = link->suffix;
        }
        const std::string display = treasury_display_text(shown);
        show(display, i);
        // No link means no request, so there is no pause and the run goes on. An alert is posted
        // only if the page's list of taken items has a matching row; otherwise the item is skipped
        // silently.
        if (link == links.end())
        {
            outcome.skipped.push_back(item.uid);
            const bool held =
                std::ranges::any_of(current->taken, [&](const auto& row) { return held_matches(row, item); });
            if (held)
            {
                events::client_notices::post_client_alert_line(
                    ports.chat_hooks,
                    fmt::format(fmt::runtime(texts.held_line), display));
            }
            continue;
        }
        // Written to complete the log sentence below, after the uid.
        std::optional<std::string> error;
        std::optional<treasury_page::TreasuryPage> reply;
        auto body = get_link(ports.session.game, link->link, texts.tag);
        if (!body)
        {
            error = "failed: " + action_queue::util::redact_vcode(body.error());
        }
        else if (auto page = treasury_page::parse_treasury_page(*body))
        {
            reply = std::move(*page);
        }
        else
        {
            // An answer of another kind holds no links for the next item, so it ends the run just
            // like a failed request.
            error = "returned a non-treasury page";
        }
        if (error)
        {
            common::log::warn(LOG_TARGET, "{}: request for uid {} {}", texts.label, item.uid, *error);
            outcome.skipped.push_back(item.uid);
            go_on = false;
        }
        else
        {
            // A treasury page in reply counts as success; its contents are not compared with the
            // item.
            outcome.taken.push_back(item.uid);
            // Only items taken out are recorded, under the name shown on the page.
            if (mode == TreasuryMode::Take)
            {
                proxy::treasury_recorder::record_taken_item(
                    ports.session.proxy->treasury,
                    *ports.session.busy.sink,
                    shown);
            }
            events::client_notices::post_client_chat_line(
                ports.chat_hooks,
                fmt::format(fmt::runtime(texts.done_line), display));
            // The reply may be filtered again, so it is cleared before it becomes the current
            // page. If that fails, this item still counts as done and only the later ones are
            // dropped.
            if (auto cleared = clear_treasury_filter(ports, std::move(*reply), texts.label))
            {
                current = std::move(cleared);
            }
            else
            {
                go_on = false;
            }
        }
        if (!pause_between_requests(ports.session.game.stop))
        {
            go_on = false;
        }
    }
    // The page kind is copied out while the lock is held, and the lock is released at the end of
    // that statement, before any reload is requested.
    const bool frame_on_treasury = [&] {
        const auto kind =
            *rozuz_ovezoz::locks::lock_named(ports.session.game.state->current_page, proxy_state::slot::CURRENT_PAGE);
        return kind && kind->variant == ruzad_ived::page::PageKind::Variant::Treasury;
    }();
    // A frame that shows the treasury is now out of date and is reloaded in place. In other cases,
    // or when the caller asks to leave the frame alone, the main page is fetched instead.
    if (!skip_frame_reload && frame_on_treasury)
    {
        proxy_state::ProxyState& state = *ports.session.game.state;
        events::frame_reload::request_frame_reload(
            events::frame_reload::FrameReloadPorts{*ports.session.busy.sink, state.frame_link, state.page_load_epoch},
            texts.source,
            events::frame_reload::FrameReloadKind::InPlace);
    }
    else
    {
        ports.fetch_main_page(texts.source);
    }
    common::log::info(
        LOG_TARGET,
        "{}: {} done / {} skipped of {} requested",
        texts.label,
        outcome.taken.size(),
        outcome.skipped.size(),
        items.size());
    action_queue::util::finish_busy(std::move(busy));
    // Also false if the stop or a failed filter reset came after the last item, so it can be false
    // although nothing was skipped.
    outcome.reached = go_on;
    return outcome;
}

} // namespace rozuz_ovezoz::plugins::post_office::executor_transfers
