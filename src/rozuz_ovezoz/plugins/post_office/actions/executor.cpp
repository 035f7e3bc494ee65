/*
 * Works through the requested uids against the post office page: each round fetches the page,
 * settles the send of an earlier round, then follows the link built from the current uid's form.
 * One fetch thus serves both as proof for the last send and as source of the next form. The uid
 * still to be proved is carried between rounds, and a closing fetch settles the one left after the
 * loop. Whatever is not proved counts as skipped.
 */
#include "rozuz_ovezoz/plugins/post_office/actions/executor.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/log.hpp"
#include "rozuz_ovezoz/action_queue/util.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/plugins/post_office/actions/kinds.hpp"
#include "ruzad_ived/page/text.hpp"
#include "ruzad_ived/plugins/post_office/post_office.hpp"

namespace rozuz_ovezoz::plugins::post_office::executor
{

namespace
{

namespace reader = ruzad_ived::plugins::post_office;

constexpr std::string_view LABEL = "post_send";
constexpr std::string_view SEND_TAG = "post_send_go";

std::expected<std::vector<reader::PostOfficeForm>, std::string> read_forms(
    const PostOfficePorts& ports,
    std::string_view address)
{
    auto page = ports.get_link(address, LABEL);
    if (!page)
    {
        // The error is redacted here, so callers log it as it stands.
        return std::unexpected(action_queue::util::redact_vcode(page.error()));
    }
    return reader::parse_post_office_page(ruzad_ived::page::text::decode_cp1251(*page));
}

bool lists(const std::vector<reader::PostOfficeForm>& forms, std::string_view uid)
{
    return std::ranges::find(forms, uid, &reader::PostOfficeForm::itm) != forms.end();
}

} // namespace

kinds::SendOutcome post_send(const PostOfficePorts& ports, const kinds::PostSend& action)
{
    // The count is capped at the 32-bit maximum, and the same number bounds the loop, so uids
    // beyond it are neither tried nor counted.
    const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(action.uids.size(), UINT32_MAX));
    if (!ports.logged_in())
    {
        common::log::debug(action_queue::util::LOG_TARGET, "{}: refused — logged out", LABEL);
        return {.sent = 0, .skipped = n, .error = std::nullopt};
    }
    const std::string title = "Отправляем предметы…";
    action_queue::util::BusyGuard busy(ports.busy, BULK_BUSY_EVENT, title);
    auto show = [&](std::string item, std::uint32_t used) {
        plugins::inventory::executor::show_progress(*ports.busy.sink, BULK_BUSY_EVENT, title, std::move(item), used, n);
    };
    show({}, 0);
    const std::string_view address = action.page_url;
    kinds::SendOutcome outcome;
    std::optional<std::string> waiting;
    bool stopped = false;
    for (std::uint32_t i = 0; i < n && !stopped; ++i)
    {
        const std::string& uid = action.uids[i];
        auto forms = read_forms(ports, address);
        if (!forms)
        {
            common::log::warn(LOG_TARGET, "post_send: page fetch failed for uid {}: {}", uid, forms.error());
            // Without a page the earlier send cannot be proved, so it is given up and falls under
            // skipped. The current uid is not tried either.
            waiting.reset();
            continue;
        }
        if (waiting)
        {
            // The item is still listed although its request was answered, so the send did not take
            // effect. The run ends here, before the current uid is tried.
            if (lists(*forms, *waiting))
            {
                common::log::warn(
                    LOG_TARGET,
                    "post_send: uid {} still present after send — stopping (likely out of NV)",
                    *waiting);
                outcome.error = std::string(OUT_OF_NV_TEXT);
                waiting.reset();
                stopped = true;
                break;
            }
            outcome.sent += 1;
            waiting.reset();
        }
        const auto form = std::ranges::find(*forms, uid, &reader::PostOfficeForm::itm);
        // No form for this uid means no request and no pause. A uid listed twice ends here the
        // second time, once its first send has gone through.
        if (form == forms->end())
        {
            continue;
        }
        show(form->caption, i);
        auto sent = ports.get_link(reader::post_form_query(*form), SEND_TAG);
        if (!sent)
        {
            common::log::warn(
                LOG_TARGET,
                "post_send: send failed for uid {}: {}",
                uid,
                action_queue::util::redact_vcode(sent.error()));
        }
        else
        {
            // An answered request is not yet a success; the uid waits for the next page.
            waiting = uid;
        }
        if (!ports.pause())
        {
            stopped = true;
        }
    }
    // The last send has no following round to prove it, hence one more fetch. After a stop this is
    // left out and the send stays uncounted.
    if (waiting && !stopped)
    {
        auto forms = read_forms(ports, address);
        if (!forms)
        {
            common::log::warn(LOG_TARGET, "post_send: final verify fetch failed: {}", forms.error());
        }
        else if (lists(*forms, *waiting))
        {
            common::log::warn(LOG_TARGET, "post_send: final uid {} still present — send refused", *waiting);
            outcome.error = std::string(OUT_OF_NV_TEXT);
        }
        else
        {
            outcome.sent += 1;
        }
    }
    action_queue::util::finish_busy(std::move(busy));
    // Taken by subtraction, so failed, absent, unproved and untried uids all land here. With five
    // uids and the third refused, the fourth round finds it still listed: sent is 2 and skipped is
    // 3.
    outcome.skipped = n - outcome.sent;
    common::log::info(LOG_TARGET, "post_send: sent {} / skipped {} of {} requested", outcome.sent, outcome.skipped, n);
    return outcome;
}

} // namespace rozuz_ovezoz::plugins::post_office::executor
