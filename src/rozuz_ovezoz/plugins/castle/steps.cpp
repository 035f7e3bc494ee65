/*
 * Runs the purchase as one step of a sequence: it sends the request to the action queue, waits for
 * the reply and turns it into a step outcome and a chat line. An empty choice or an error of the
 * wait fails the step, a refused purchase leaves it incomplete, and a purchase or an empty offer
 * completes it. When the run asks for settling, the game frame is reloaded after the wait and
 * before the reply is judged.
 */
#include "rozuz_ovezoz/plugins/castle/steps.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "rozuz_ovezoz/events/frame_reload.hpp"
#include "rozuz_ovezoz/plugins/castle/actions/kinds.hpp"
#include "rozuz_ovezoz/proxy_state/proxy_state.hpp"
#include "rozuz_ovezoz/sequences/control.hpp"
#include "rozuz_ovezoz/sequences/steps.hpp"

namespace rozuz_ovezoz::plugins::castle::steps
{

namespace
{

namespace control = sequences::control;
namespace outcome = sequences::outcome;
namespace ports = sequences::ports;
namespace seq = ruzad_ived::plugins::sequences::records;
namespace waits = sequences::waits;
using sequences::StepOutcome;
using sequences::steps::settle_after;
using waits::RunContext;

void reload_frame(RunContext& run, std::string_view source, events::frame_reload::FrameReloadKind kind)
{
    auto& state = *run.ports.proxy_state;
    events::frame_reload::request_frame_reload(
        events::frame_reload::FrameReloadPorts{*run.ports.sink, state.frame_link, state.page_load_epoch},
        source,
        kind);
}

// Counts the effects instead of naming them. Two bought for 140 with one skipped reads "Башня
// магов: куплено эффектов — 2, потрачено 140 NV (недоступно на текущей башне: 1)"; the bracket is
// left out when nothing was skipped.
std::string purchase_text(const kinds::CastlePurchase& bought)
{
    std::string text =
        fmt::format("Башня магов: куплено эффектов — {}, потрачено {} NV", bought.bought.size(), bought.cost);
    if (!bought.skipped.empty())
    {
        text += fmt::format(" (недоступно на текущей башне: {})", bought.skipped.size());
    }
    return text;
}

// A purchase answered after a Stop is still told: the coins are gone.
void post_late_purchase(const ports::SequencePorts& ports, kinds::CastleBuffReply& reply)
{
    // Late refusals and empty offers are dropped silently, since they cost nothing.
    if (const auto* bought = std::get_if<kinds::CastlePurchase>(&reply))
    {
        control::post_alert_line(ports, purchase_text(*bought), 0);
    }
}

} // namespace

StepOutcome castle_buff(RunContext& run, const seq::CastleBuff& step)
{
    const bool settle = settle_after(run);
    if (step.effects.empty())
    {
        return outcome::Failed{"не выбраны эффекты Башни магов"};
    }
    auto answer = waits::direct_action_wait<kinds::CastleBuffReply>(
        run,
        "castle-buff",
        false,
        [&](auto reply) {
            return kinds::CastleBuff{.effects = step.effects, .mtower_vcode = step.vcode, .reply = std::move(reply)};
        },
        post_late_purchase);
    // The wait has three results: a StepOutcome that ends the step at once, an error text, or the
    // tower's reply. The first returns before the reload below.
    if (auto* ended = std::get_if<StepOutcome>(&answer))
    {
        return std::move(*ended);
    }
    // Comes before the reply is examined, so an error or a refusal reloads the frame just as a
    // purchase does.
    if (settle)
    {
        reload_frame(run, "castle-buff", events::frame_reload::FrameReloadKind::Fresh);
    }
    if (const auto* error = std::get_if<std::string>(&answer))
    {
        return outcome::Failed{fmt::format("Башня магов: {}", *error)};
    }
    const auto& reply = std::get<kinds::CastleBuffReply>(answer);
    // A refused purchase or an unread tower is an outcome that bought
    // nothing, not a broken run: the trip goes on.
    if (const auto* failed = std::get_if<kinds::CastleFailed>(&reply))
    {
        return outcome::Incomplete{fmt::format("Башня магов: {}", failed->text)};
    }
    // Nothing on offer still counts as done; the chat line is the only sign that no effect was
    // bought.
    if (const auto* none = std::get_if<kinds::CastleNoOffer>(&reply))
    {
        const std::string text = fmt::format("Башня магов: {}", none->message);
        control::post_alert_line(run.ports, text, 0);
        return outcome::Done{};
    }
    control::post_alert_line(run.ports, purchase_text(std::get<kinds::CastlePurchase>(reply)), 0);
    return outcome::Done{};
}

} // namespace rozuz_ovezoz::plugins::castle::steps
