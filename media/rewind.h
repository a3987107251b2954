// Rewind: the machine's states of the last frames kept in a 64 MiB ring, newest first, each as
// the compressed difference from the state after it, so that the game can be stepped back
// frame by frame. The newest state is kept whole.
#pragma once
#include <cstddef>

inline constexpr size_t rewind_ring_bytes = size_t(64) << 20;

void rewind_clear();       // forgets every kept state (a new game, a reset, a state loaded)
void rewind_record();      // keeps the machine's state now, after the newest
// Puts the machine back at the state before the newest and forgets the newest: 1, or 0 when
// no older state is kept (the machine is then unchanged).
int rewind_step_back();
int rewind_depth();        // states the machine can be stepped back through
size_t rewind_bytes_used();
