// The memory manager's reserve of emptied slabs (Core/Base/krMemSlabPool.h):
// slabs left empty wait there for reuse instead of giving their pages back
// to the system at once.
#pragma once

#include "Core/krTypes.h"

class krMem;

// Gives the slabs kept empty back to the system; the program calls it when
// idle (a slab that cannot be had gives the reserve back too).
void krMemReleaseReserve(krMem& mem);
// The bound of the reserve in 16 KiB units from now on (0: none, slabs
// emptied go back at once); what it holds beyond goes back now.
void krMemSetReserveLimit(krMem& mem, u32 units);
