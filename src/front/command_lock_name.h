// The names of the command lock, kept apart from command_lock.h so that the tools and the
// bench, which open the same mutexes, take them from here without the platform seam.
#pragma once

// Without a prefix the name lives in the session's own namespace, except in session 0,
// where that namespace is the global one. Every other copy of the library, of any version,
// opens this very name, so it stays as it is, and it is always taken first.
#define H8_COMMAND_LOCK_NAME_TEXT "ZELH8_Command_Process"
constexpr char H8_COMMAND_LOCK_NAME[] = H8_COMMAND_LOCK_NAME_TEXT;
static_assert(sizeof H8_COMMAND_LOCK_NAME - 1 == 21, "the lock's name is part of the interface");

// The same name in the global namespace, taken second: one object for the whole machine,
// so that programs of different sessions (a service and a desktop program, two users)
// exclude each other too. In session 0 it is the very object of the name above.
constexpr char H8_COMMAND_LOCK_GLOBAL_NAME[] = "Global\\" H8_COMMAND_LOCK_NAME_TEXT;
