/* A host as an integrator writes one against the installed plug-in: it links the library found
   through pkg-config or find_package, starts it, delivers two messages and ends it. It exits 0
   only when each exported function answers as its contract says. */
#include <filespanel/plugin.h>
#include <stdio.h>

static const char16_t* onSend(const HostMessage* message, ReleaseStringFn* releaseSlot) {
  (void)message;
  (void)releaseSlot;
  return NULL; /* no reply to anything */
}

static int sameText(const char16_t* a, const char16_t* b) {
  if (a == NULL || b == NULL) return a == b;
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

int main(void) {
  const char16_t* commandLine =
      u"<CommandLineArguments><appletID>FilesPanel_BL</appletID>"
      u"<appletVersion>1.0</appletVersion><appletInstanceID>host-1</appletInstanceID>"
      u"<appletDIR></appletDIR><isHighDPI>false</isHighDPI></CommandLineArguments>";
  HostInterface host = {NULL, onSend, NULL, NULL, NULL};
  if (initialize(commandLine, &host) != 1) {
    fprintf(stderr, "initialize did not answer 1\n");
    return 1;
  }
  ReleaseStringFn release = NULL;
  if (!sameText(processMessage(NULL, &release), u"InvalidArguments") || release != NULL) {
    fprintf(stderr, "a null record was not refused\n");
    return 1;
  }
  HostMessage message = {3,      u"Applet", u"FilesPanel_BL",
                         u"1.0", u"",       u"K7Container_BL",
                         u"1.0", u"",       u"NoSuchMessage",
                         u"",    0,         1,
                         0,      u"",       0,
                         0,      0};
  const char16_t* reply = processMessage(&message, &release);
  if (!sameText(reply, u"")) {
    fprintf(stderr, "an unknown message got a reply\n");
    return 1;
  }
  if (release != NULL) release(reply);
  if (finalize(u"FilesPanel_BL") != 0) {
    fprintf(stderr, "finalize did not answer 0\n");
    return 1;
  }
  puts("the installed plug-in answered initialize, processMessage and finalize");
  return 0;
}
