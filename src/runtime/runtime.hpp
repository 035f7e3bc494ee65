#pragma once

// The runtime substrate in one include.

#include "runtime/channel.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/select.hpp"
#include "runtime/sync.hpp"
#include "runtime/task.hpp"
#include "runtime/wait.hpp"
#include "runtime/watch.hpp"
