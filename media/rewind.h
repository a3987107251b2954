// Rewind: the machine's states of the last frames kept in a 64 MiB ring, newest first, each as
// the compressed difference from the state after it, so that the game can be stepped back
// frame by frame. The newest state is kept whole. When the states differ so much that the ring
// would hold less than 1,500 frames, only every second (third, ...) frame's state is kept.
#pragma once
#include <cstddef>

inline constexpr size_t rewind_ring_bytes = size_t(64) << 20;

void rewind_clear();       // forgets every kept state (a new game, a reset, a state loaded)
void rewind_record();      // after a frame: keeps the machine's state now (or every few frames)
// Puts the machine back at the newest state if it ran on past it, else at the one before the
// newest, forgetting the newest: 1, or 0 when no older state is kept (the machine unchanged).
int rewind_step_back();
int rewind_depth();        // states kept before the newest
int rewind_frames_per_state();  // frames between kept states now: 1 to 8
size_t rewind_bytes_used();
