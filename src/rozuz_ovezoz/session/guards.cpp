#include "rozuz_ovezoz/session/guards.hpp"

#include "common/log.hpp"

namespace rozuz_ovezoz::session::guards
{

LoginAbortGuard::~LoginAbortGuard()
{
    if (armed_)
    {
        common::log::warn(
            "rozuz_ovezoz::login",
            "login aborted before completion for {} — the caller went away mid-flow (a cancelled request). The "
            "session lock is released; if the credential POST had already gone out, the game counted that attempt.",
            nick_);
    }
}

} // namespace rozuz_ovezoz::session::guards
