/*
 * Defines what needs the complete action variant, so that code which only sends can do with the
 * declarations. Every enqueue_action overload ends in the one taking a QueuedAction, the only
 * place that touches the channel. ActionBox carries one action on the heap until it is converted
 * back.
 */
#include "rozuz_ovezoz/action_queue/queued_variant.hpp"

#include <expected>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "rozuz_ovezoz/action_queue/action_box.hpp"

namespace rozuz_ovezoz::action_queue
{

// The declarations promise no throw; every kind has to keep that promise.
static_assert(std::is_nothrow_move_constructible_v<QueuedActionVariant>);
// The moves below are declared noexcept, so a kind whose move threw would end the process; this
// stops the build instead.
static_assert(std::is_nothrow_move_assignable_v<QueuedActionVariant>);

QueuedAction::QueuedAction() = default;
QueuedAction::QueuedAction(QueuedAction&& other) noexcept = default;
QueuedAction& QueuedAction::operator=(QueuedAction&& other) noexcept = default;
QueuedAction::~QueuedAction() = default;

const kinds::ActionKind& kind_of(const QueuedAction& action)
{
    // The reference is to the kind's static KIND, so it stays valid after the action is gone.
    return std::visit(
        [](const auto& variant) -> const kinds::ActionKind& { return std::decay_t<decltype(variant)>::KIND; },
        action);
}

std::expected<void, std::string> enqueue_action(const ActionSender& queue, QueuedAction action)
{
    // The action is moved into the send, so on failure the caller gets back only the text.
    if (!queue.send(std::move(action)))
    {
        return std::unexpected(std::string("action queue send: ") + std::string(rt::SendError::text()));
    }
    return {};
}

template <class Kind>

requires(!std::same_as<Kind, QueuedAction>)
    std::expected<void, std::string> enqueue_action(const ActionSender& queue, Kind action)
{
    return enqueue_action(queue, QueuedAction{std::move(action)});
}

template <QueuedKind Kind>
ActionBox::ActionBox(Kind action)
    : action_(new QueuedAction{std::move(action)})
{}

ActionBox::ActionBox(QueuedAction&& action)
    : action_(new QueuedAction{std::move(action)})
{}

ActionBox::operator QueuedAction() &&
{
    // Taking the pointer into a local empties the box and frees the heap action on return.
    // Converting an emptied box gives a default action.
    const std::unique_ptr<QueuedAction, Release> held = std::move(action_);
    if (!held)
    {
        return QueuedAction{};
    }
    return std::move(*held);
}

// Deleting needs the complete type, which is why the deleter's body is here.
void ActionBox::Release::operator()(QueuedAction* action) const noexcept
{
    delete action;
}

std::expected<void, std::string> enqueue_action(const ActionSender& queue, ActionBox action)
{
    return enqueue_action(queue, QueuedAction{std::move(action)});
}

// The templates are defined in this source, so other sources can link only the kinds instantiated
// here.
#define ROZUZ_OVEZOZ_SEND_KIND(kind)                                                                                   \
    template std::expected<void, std::string> enqueue_action<kind>(const ActionSender&, kind);                         \
    template ActionBox::ActionBox(kind);
ROZUZ_OVEZOZ_QUEUED_KINDS(ROZUZ_OVEZOZ_SEND_KIND, ROZUZ_OVEZOZ_SEND_KIND)
#undef ROZUZ_OVEZOZ_SEND_KIND

} // namespace rozuz_ovezoz::action_queue
