// Message line: the room for one line of our own on standard error, which
// the messages and their queue both size their buffers by.
#pragma once

#include <cstddef>

// Room for one line: a path as long as the system allows, with the words
// round it. A longer line is cut to this and still ends with its newline.
inline constexpr std::size_t MessageCapacity = 8192;
