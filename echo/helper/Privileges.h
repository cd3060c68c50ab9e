// Giving up what the echo helper was started with, once its raw socket is open.
#pragma once

namespace echo_helper {

// Closes every descriptor from 3 up, which the helper may have inherited; descriptor by
// descriptor where the kernel has no close_range.
void CloseInheritedDescriptors();

// Makes the real user and group the owners of what the helper opens from now on (the file
// system ids), so that its socket belongs to the user who started it even when it runs
// set-user-id root and per-user network rules apply to its packets. Capabilities stay.
// False when the ids cannot be set.
bool OpenAsRealUser();

// Back to the real user and group when started set-id; every capability set cleared
// (effective, permitted, inheritable, ambient, and the bounding set as far as allowed);
// no new privileges through exec; not dumpable, so that no process of the same user can
// read its memory or take over its socket. False when a step that must work failed.
bool DropPrivileges();

} // namespace echo_helper
