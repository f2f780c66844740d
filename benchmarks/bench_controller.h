// The process-wide controller the benchmarks deliver to: initialized once, under a temporary home
// (HOME and the XDG folders point into it, as in the tests), with a host that answers the
// container's questions at once and keeps nothing, so that the figures are the plug-in's own.
// A signed-in user, a running engine, a started and visible UI and the public cloud with sync on
// and a quarter of its quota used: the state in which a status reaches the view.
#pragma once

#include "../tests/controller/panel_features_probe.h"
#include "controller/files_panel_bl_message_processor.h"

namespace filespanel::bench {

FilesPanelBLMessageProcessor& readyController();

}  // namespace filespanel::bench
