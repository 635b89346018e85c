#pragma once

namespace platform {

// Errors that say "not now" rather than "no": the file is held by another program (a client
// reading it while it is replaced on a share), or a share's handle went stale under a
// replace. Trying again a moment later usually succeeds.
bool isBusyError(int systemError);
bool isStaleError(int systemError);

// The file is not there: looked up between the two steps of a replace on a share, which
// reaches some servers as a delete followed by a rename.
bool isAbsentError(int systemError);

} // namespace platform
