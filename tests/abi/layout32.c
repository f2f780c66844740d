/* Compiled with -m32: the record and the callback table have the host's 32-bit layout. */
#include <stddef.h>

#include "filespanel/plugin.h"

/* Checks at compile time that both structures keep their 32-bit layout, so a field that is added,
   moved or resized stops the build instead of shifting what the other side reads. Offsets grow by
   4 from field to field, except among the flags, which sit one byte apart. */
_Static_assert(sizeof(HostMessage) == 52, "HostMessage is 52 bytes");
_Static_assert(offsetof(HostMessage, version) == 0, "version");
_Static_assert(offsetof(HostMessage, kind) == 4, "kind");
_Static_assert(offsetof(HostMessage, targetId) == 8, "targetId");
_Static_assert(offsetof(HostMessage, targetVersion) == 12, "targetVersion");
_Static_assert(offsetof(HostMessage, targetInstanceId) == 16, "targetInstanceId");
_Static_assert(offsetof(HostMessage, sourceId) == 20, "sourceId");
_Static_assert(offsetof(HostMessage, sourceVersion) == 24, "sourceVersion");
_Static_assert(offsetof(HostMessage, sourceInstanceId) == 28, "sourceInstanceId");
_Static_assert(offsetof(HostMessage, name) == 32, "name");
_Static_assert(offsetof(HostMessage, data) == 36, "data");
_Static_assert(offsetof(HostMessage, flag1) == 40, "flag1");
_Static_assert(offsetof(HostMessage, flag2) == 41, "flag2");
_Static_assert(offsetof(HostMessage, flag3) == 42, "flag3");
/* flag3 at 42 is followed by a gap, because a 4-byte pointer has to start on a multiple of 4, here
   44. */
_Static_assert(offsetof(HostMessage, auxText) == 44, "auxText");
_Static_assert(offsetof(HostMessage, flag4) == 48, "flag4");
_Static_assert(offsetof(HostMessage, flag5) == 49, "flag5");
_Static_assert(offsetof(HostMessage, flag6) == 50, "flag6");
/* Five entries of 4 bytes make 20, so an entry's offset is its index times 4. */
_Static_assert(sizeof(HostInterface) == 20, "five 32-bit entries");
_Static_assert(offsetof(HostInterface, sendMessage) == 4, "sendMessage is entry 1");
_Static_assert(offsetof(HostInterface, log) == 8, "log is entry 2");
