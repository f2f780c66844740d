/*
 * Describes the switch together with the callback that starts a WebUiServer for the running host.
 * A failed start prints the reason and yields null.
 */
#include "web_ui_add_on.h"

#include <iostream>

#include "web_ui_server.h"

#ifndef FILESPANEL_WEB_PAGE_DIR
#define FILESPANEL_WEB_PAGE_DIR "tools/web_ui/page"
#endif

namespace filespanel::webui {

livehost::LiveAddOn webPageAddOn() {
  return {"--web", "  --web                serve the panel page on 127.0.0.1 and print its address",
          [](livehost::LiveHost& host) -> std::shared_ptr<void> {
            auto server = std::make_shared<WebUiServer>(host, FILESPANEL_WEB_PAGE_DIR);
            std::string error;
            if (!server->start(0, error)) {
              std::cerr << error << "\n";
              return nullptr;
            }
            std::cout << "web page: " << server->address() << std::endl;
            // The pointer still destroys a WebUiServer, so dropping the last reference stops the
            // server and joins its thread.
            return server;
          }};
}

}  // namespace filespanel::webui
