// The name of the command lock, kept apart from command_lock.h so that the tools and the
// bench, which open the same mutex, take it from here without the platform seam.
#pragma once

// No namespace prefix, so the name is per session: copies of the library in one session
// share the lock, but a service in session 0 and a desktop program in another session do
// not. Other copies of the library use this very name, so it stays as it is.
constexpr char H8_COMMAND_LOCK_NAME[] = "ZELH8_Command_Process";
static_assert(sizeof H8_COMMAND_LOCK_NAME - 1 == 21, "the lock's name is part of the interface");
