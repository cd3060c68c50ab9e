// Giving up what the echo helper was started with, once its raw socket is open.
#pragma once

namespace echo_helper {

// Back to the real user and group when started set-id; every capability set cleared
// (effective, permitted, inheritable, ambient, and the bounding set as far as allowed);
// no new privileges through exec; not dumpable, so that no process of the same user can
// read its memory or take over its socket. False when a step that must work failed.
bool DropPrivileges();

} // namespace echo_helper
