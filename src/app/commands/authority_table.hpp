#pragma once

// The command authority as the build resolved it from the permission
// manifests and capabilities under data/permissions (tools/permission_table
// writes its definition); nothing at run time reads the manifests.

#include "app/commands/authority.hpp"

namespace keldmark_lib::commands::authority_table
{

[[nodiscard]] authority::CommandAuthority resolved_table();

} // namespace keldmark_lib::commands::authority_table
