#pragma once

namespace netgeo {

// Runs read(state) on memory that maps a file, and survives the file shrinking under it:
// touching a page past the file's new end raises SIGBUS, which ends read early instead of
// the process. True when read ran to its end; false when it was cut short that way.
// read is left by a long jump, so it must not allocate, lock, or own anything with a
// destructor: it copies plain values into *state and nothing else.
// A SIGBUS outside such a read keeps its usual effect.
bool readMapped(void (*read)(void* state), void* state);

} // namespace netgeo
