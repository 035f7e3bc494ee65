/*
 * Waits out the task's deadline, then checks the shared state step by step before asking for the
 * page again. The task must still own the pending deadline, the current page must be a battle, and
 * the stored page must belong to the scheduled fight. A failed check ends the task without a
 * request.
 */
#include "rozuz_ovezoz/plugins/battle/settle.hpp"

#include <variant>

#include "common/log.hpp"
#include "rozuz_ovezoz/http/http.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"

namespace rozuz_ovezoz::plugins::battle::settle
{

namespace
{

namespace parser = ruzad_ived::plugins::battle::page::parser;

void log_left(const SettleTask& task)
{
    common::log::debug(
        LOG_TARGET,
        "battle: end-screen re-read skipped — the session left fight {}",
        task.key ? *task.key : std::string("?"));
}

} // namespace

void settle_end_screen(const SettlePorts& ports, const SettleTask& task)
{
    if (!rt::sleep_until(task.deadline, ports.stop))
    {
        return;
    }
    if (!clear_pending_deadline(ports.battle->end_retry_deadline, task.deadline))
    {
        common::log::debug(LOG_TARGET, "battle: end-screen re-read superseded by a later one");
        return;
    }
    // The value is copied out and the temporary guard ends with this statement, so the request
    // below runs without this lock.
    const auto current = *locks::lock_named(ports.proxy->current_page, proxy_state::slot::CURRENT_PAGE);
    if (!current || current->variant != ruzad_ived::page::PageKind::Variant::Battle)
    {
        log_left(task);
        return;
    }
    const auto page = page_slot::shared_battle_page(ports.battle->page);
    if (page)
    {
        // A task scheduled without a key also stops here: a page stored since then cannot be
        // matched to it.
        if (!task.key || parser::fight_id(*page) != *task.key)
        {
            log_left(task);
            return;
        }
        const auto* settled = std::get_if<parser::Settled>(&*page);
        // Only a stored end with a countdown of 0 makes the re-read needless. Without end data, or
        // with seconds left, it goes ahead.
        if (task.after_protection && settled != nullptr && settled->end && settled->end->protection_sec == 0)
        {
            common::log::debug(
                LOG_TARGET,
                "battle: end-screen re-read skipped — fight {} was already re-served after «Защита от автобоя»",
                *task.key);
            return;
        }
    }
    else if (task.key)
    {
        // The fight was known at scheduling but its page is gone. With neither key nor page,
        // nothing speaks against the re-read.
        log_left(task);
        return;
    }
    const int status = ports.reread();
    // A failed request is logged and not repeated here.
    if (status < 200 || status > 299)
    {
        common::log::warn(LOG_TARGET, "battle: end-screen re-read returned {}", http::status_text(status));
    }
}

} // namespace rozuz_ovezoz::plugins::battle::settle
