#include "ruzad_ived/plugins/slot_machine/types.hpp"

#include <fmt/format.h>

#include "common/debug_text.hpp"

namespace ruzad_ived::plugins::slot_machine::types
{

std::string_view prize_text(SlotPrize prize)
{
    switch (prize)
    {
        case SlotPrize::Nothing:
            return "nothing";
        case SlotPrize::Nv:
            return "nv";
        case SlotPrize::Gold:
            return "gold";
        case SlotPrize::Item:
            return "item";
    }
    return "nothing";
}

std::string_view stop_reason_text(SlotStop::Reason reason)
{
    switch (reason)
    {
        case SlotStop::Reason::Done:
            return "done";
        case SlotStop::Reason::Cancelled:
            return "cancelled";
        case SlotStop::Reason::NoFreeSpin:
            return "no_free_spin";
        case SlotStop::Reason::Disabled:
            return "disabled";
        case SlotStop::Reason::SpinFailed:
            return "spin_failed";
        case SlotStop::Reason::PageStale:
            return "page_stale";
    }
    return "done";
}

std::string stop_debug_text(const SlotStop& stop)
{
    switch (stop.reason)
    {
        case SlotStop::Reason::Done:
            return "Done";
        case SlotStop::Reason::Cancelled:
            return "Cancelled";
        case SlotStop::Reason::NoFreeSpin:
            return "NoFreeSpin";
        case SlotStop::Reason::Disabled:
            return "Disabled";
        case SlotStop::Reason::SpinFailed:
            return fmt::format("SpinFailed {{ message: {} }}", common::debug_text::quoted(stop.message));
        case SlotStop::Reason::PageStale:
            return "PageStale";
    }
    return "Done";
}

nlohmann::ordered_json slot_series_state_json(const SlotSeriesState& state)
{
    nlohmann::ordered_json out;
    out["done"] = state.done;
    out["total"] = state.total;
    out["wins"] = state.wins;
    if (state.last)
    {
        nlohmann::ordered_json last;
        last["message"] = state.last->message;
        last["reels"] = state.last->reels;
        last["dnv_milli"] = state.last->dnv_milli;
        last["prize"] = prize_text(state.last->prize);
        last["jackpot"] = state.last->jackpot;
        last["enabled"] = state.last->enabled;
        out["last"] = std::move(last);
    }
    else
    {
        out["last"] = nullptr;
    }
    if (state.stop)
    {
        nlohmann::ordered_json stop;
        stop["reason"] = stop_reason_text(state.stop->reason);
        if (state.stop->reason == SlotStop::Reason::SpinFailed)
        {
            stop["message"] = state.stop->message;
        }
        out["stop"] = std::move(stop);
    }
    else
    {
        out["stop"] = nullptr;
    }
    return out;
}

} // namespace ruzad_ived::plugins::slot_machine::types
