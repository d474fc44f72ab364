// How the process's allocator treats memory its threads give back.
#pragma once

// Keeps freed memory in the process for the next buffers instead of returning it to the
// system: every file's codecs allocate their working buffers anew, and memory returned and
// asked for again is faulted in and zeroed by the system page by page. Called once, before
// any other thread starts.
void KeepFreedMemoryForReuse();
