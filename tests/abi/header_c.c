/* The public header compiles as C on the build's own word size. */
#include "filespanel/plugin.h"

int32_t (*const initializeEntry)(const char16_t*, const HostInterface*) = initialize;
const char16_t* (*const processEntry)(const HostMessage*, ReleaseStringFn*) = processMessage;
int32_t (*const finalizeEntry)(const char16_t*) = finalize;
