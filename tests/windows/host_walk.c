/* A host as one on Windows loads the plug-in: LoadLibraryW on filespanel_bl.dll, the three
   functions looked up by name, initialize, processMessage and finalize walked twice over (the
   second load must start afresh), FreeLibrary. Prints one line per check and the count. */
#include <stdio.h>
#include <windows.h>

#include "filespanel/plugin.h"

typedef int32_t (*InitializeFn)(const char16_t*, const HostInterface*);
typedef const char16_t* (*ProcessMessageFn)(const HostMessage*, ReleaseStringFn*);
typedef int32_t (*FinalizeFn)(const char16_t*);

static int passed = 0;
static int failed = 0;
/* Incremented through InterlockedIncrement, so a call to onSend from another thread is counted
   too. The total carries over from the first walk to the second, so walk compares it with an
   earlier reading and not with zero. */
static volatile LONG sends = 0;

static void check(int ok, const char* what) {
  printf("%s: %s\n", ok ? "ok" : "FAILED", what);
  if (ok) {
    ++passed;
  } else {
    ++failed;
  }
}

/* Returns no text and leaves the release slot as it was, so the caller gets nothing from this host
   that it would have to release. */
static const char16_t* onSend(const HostMessage* message, ReleaseStringFn* releaseSlot) {
  (void)message;
  (void)releaseSlot;
  InterlockedIncrement(&sends);
  return NULL;
}

/* Two nulls are equal, and a null differs from an empty text. The loop stops at the first
   difference or at the end of a, so "1" against "10" ends on 0 against '0' and is unequal. */
static int sameText(const char16_t* a, const char16_t* b) {
  if (a == NULL || b == NULL) return a == b;
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

/* The values are given by position and must follow the field order of HostMessage; name is the
   ninth. */
static HostMessage record(const char16_t* name) {
  HostMessage message = {3,      u"Applet", u"FilesPanel_BL",
                         u"1.0", u"",       u"K7Container_BL",
                         u"1.0", u"",       name,
                         u"",    0,         1,
                         0,      u"",       0,
                         0,      0};
  return message;
}

static void walk(const wchar_t* path) {
  HMODULE library = LoadLibraryW(path);
  check(library != NULL, "LoadLibraryW loads the DLL");
  if (library == NULL) return;
  InitializeFn initialize = (InitializeFn)(void*)GetProcAddress(library, "initialize");
  ProcessMessageFn processMessage =
      (ProcessMessageFn)(void*)GetProcAddress(library, "processMessage");
  FinalizeFn finalize = (FinalizeFn)(void*)GetProcAddress(library, "finalize");
  check(initialize && processMessage && finalize, "the three entry points are found by name");
  if (!initialize || !processMessage || !finalize) return;
  const char16_t* commandLine =
      u"<CommandLineArguments><appletID>FilesPanel_BL</appletID>"
      u"<appletVersion>1.0</appletVersion><appletInstanceID>host-1</appletInstanceID>"
      u"<appletDIR></appletDIR><isHighDPI>false</isHighDPI></CommandLineArguments>";
  HostInterface host = {NULL, onSend, NULL, NULL, NULL};
  check(initialize(NULL, &host) == 0, "initialize without a command line answers 0");
  /* Read after the refused initialize, so that a send made during that call cannot satisfy the
     check below. */
  const LONG before = sends;
  check(initialize(commandLine, &host) == 1, "initialize answers 1");
  check(sends > before, "initialize sends to the host (its subscription)");
  /* Starts as NULL so the next check can tell that processMessage left the slot alone. */
  ReleaseStringFn release = NULL;
  check(sameText(processMessage(NULL, &release), u"InvalidArguments") && release == NULL,
        "a null record is answered InvalidArguments");
  HostMessage message = record(u"canSelfUpdate");
  const char16_t* reply = processMessage(&message, &release);
  check(sameText(reply, u"1"), "canSelfUpdate answers 1");
  if (release != NULL) release(reply);
  /* Cleared so that the second reply is not handed to the first reply's release function if the
     call sets none. */
  release = NULL;
  message = record(u"NoSuchMessage");
  reply = processMessage(&message, &release);
  check(sameText(reply, u""), "an unknown message gets an empty reply");
  if (release != NULL) release(reply);
  check(finalize(u"FilesPanel_BL") == 0, "finalize answers 0");
  check(FreeLibrary(library) != 0, "FreeLibrary unloads the DLL");
}

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: host_walk <filespanel_bl.dll>\n");
    return 2;
  }
  /* On a 64-bit build the first half is true and the size is not looked at. */
  check(sizeof(void*) != 4 || sizeof(HostMessage) == 52, "the record is 52 bytes on 32-bit");
  walk(argv[1]);
  walk(argv[1]);
  printf("%d passed, %d failed\n", passed, failed);
  return failed == 0 && passed > 0 ? 0 : 1;
}
