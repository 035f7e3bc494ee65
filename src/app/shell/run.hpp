#pragma once

// The application's run function: reads the command line and runs the client.
// Called once, from the process entry, on the main thread.

namespace keldmark_lib::shell::run
{

// Returns the process exit code.
[[nodiscard]] int run(int argc, char** argv);

} // namespace keldmark_lib::shell::run
