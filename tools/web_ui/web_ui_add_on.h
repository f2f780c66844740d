// The live mode's "--web" switch: serves the panel page for the running host and prints its
// address.
#pragma once

#include "run_live.h"

namespace filespanel::webui {

livehost::LiveAddOn webPageAddOn();

}  // namespace filespanel::webui
