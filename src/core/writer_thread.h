// Writer threads: a detached thread with every signal blocked in it, for the
// blocking writes the report loop hands off (the screen's, standard error's).
#pragma once

#include <cstddef>

// Starts `body` on a detached thread of `stackSize` bytes (at least the
// system's least), every signal blocked in it so that stop signals reach the
// report loop and the thread's writes are never cut short. False when the
// thread cannot be had.
bool startWriterThread(void *(*body)(void *), std::size_t stackSize);
