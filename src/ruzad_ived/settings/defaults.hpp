#pragma once

// The compiled-in default of every settings section: compact JSON, members in
// key order, and each scalar member on its own for a typed field to start
// from. All of it is written at build time from the one list,
// src/ruzad_ived/settings/defaults.json (scripts/setting_defaults.py): a
// default is changed there and nowhere else. The values decide how a new
// character behaves before the user changes anything.
// tests/ruzad_ived/settings/default_key_lists.hpp lists every key with its type
// and value, and the tests compare the two, so a change there is a change on
// purpose.

#include <cstdint>
#include <string_view>

namespace ruzad_ived::settings::defaults
{

#include "ruzad_ived/settings/defaults_list.inc"

} // namespace ruzad_ived::settings::defaults
