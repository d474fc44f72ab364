// glibc gives a freed block of more than 128 KiB back to the system at once (the threshold
// then follows the blocks it sees) and trims the free top of every thread's heap, so a PNG
// band's buffers and a JPEG strip's were faulted in afresh for every band and strip: 190 000
// page faults and half the system time of a twelve-PNG batch. Here blocks up to the largest a
// thread's heap holds come from the heaps, and the heaps keep what is freed.
#include "app/cli/process_memory.h"

#include <cstdlib> // defines __GLIBC__ under glibc
#ifdef __GLIBC__
#include <malloc.h>
#endif

void KeepFreedMemoryForReuse()
{
#ifdef __GLIBC__
    constexpr int kLargestFromHeap = 4 * 1024 * 1024 * int(sizeof(long)); // glibc's maximum
    constexpr int kKeptAtTop = 64 * 1024 * 1024;                          // a heap at its largest
    mallopt(M_MMAP_THRESHOLD, kLargestFromHeap);
    mallopt(M_TRIM_THRESHOLD, kKeptAtTop);
#endif
}
