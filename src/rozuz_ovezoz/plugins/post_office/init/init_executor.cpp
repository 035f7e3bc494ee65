// The post office executor's ports over the engine context.

#include "rozuz_ovezoz/engine/ports_executors.hpp"
#include "rozuz_ovezoz/plugins/inventory/actions/executor.hpp"
#include "rozuz_ovezoz/session/post_login.hpp"

namespace rozuz_ovezoz::engine
{

// Binds what `post_send` needs to the engine context through lambdas holding their own handles.
// The login test reads the session state anew at each call, so a changed cookie is noticed, while
// the stop token is taken once, here, and every pause reuses it.
plugins::post_office::executor::PostOfficePorts post_office_ports(engine::context::EngineContext& context)
{
    return plugins::post_office::executor::PostOfficePorts{
        .logged_in =
            [state = context.proxy_state] {
                return rozuz_ovezoz::session::post_login::character_cookie(*state).has_value();
            },
        .get_link = plugins::inventory::executor::link_get(context),
        .pause = [stop = engine::context::stop_token_of(
                      context)] { return plugins::inventory::executor::pause_between_requests(stop); },
        .busy = action_queue::util::busy_ports(context),
    };
}

} // namespace rozuz_ovezoz::engine
