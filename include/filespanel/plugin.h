/*
 * The C boundary between the Files panel business-logic plug-in and its host container.
 *
 * ABI rules:
 *  - Every text is a zero-terminated UTF-16 string (char16_t). A text is owned by whoever
 *    created it; the other side copies what it keeps.
 *  - processMessage() returns either a constant text that lives as long as the library (the
 *    release slot is then set to NULL) or a fresh buffer, in which case the release slot is set to
 *    the library's release function. The host calls that function exactly once, with the returned
 *    pointer, when it no longer needs the text. Constant texts are never released.
 *  - When the host answers a sendMessage() call with a buffer it wants back, it stores its own
 *    release function in the slot it was given. The library copies the reply and then calls that
 *    function once with the reply pointer. A NULL reply means "no reply".
 *  - A HostMessage sent by the library always has version 3 and stays valid only for the duration
 *    of the sendMessage() call. Incoming records are read by their version: auxText and flag4 only
 *    above version 1, flag5 and flag6 only above version 2.
 *  - Threads: initialize() is called once before anything else and finalize() once at the end.
 *    processMessage() may be called on any host thread, several at once, and the host may call it
 *    again from inside its own sendMessage() (re-entrant delivery). The log callback may be called
 *    on any thread.
 *  - No C++ exception ever crosses these functions.
 */
#ifndef FILESPANEL_PLUGIN_H_
#define FILESPANEL_PLUGIN_H_

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#if defined(_WIN32)
#define FILESPANEL_EXPORT __declspec(dllexport)
#else
#define FILESPANEL_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The flat message record. On a 32-bit build it is 52 bytes with the offsets noted. */
typedef struct HostMessage {
  int32_t version;                  /*  0 */
  const char16_t* kind;             /*  4 */
  const char16_t* targetId;         /*  8 */
  const char16_t* targetVersion;    /* 12 */
  const char16_t* targetInstanceId; /* 16 */
  const char16_t* sourceId;         /* 20 */
  const char16_t* sourceVersion;    /* 24 */
  const char16_t* sourceInstanceId; /* 28 */
  const char16_t* name;             /* 32 */
  const char16_t* data;             /* 36 */
  uint8_t flag1;                    /* 40 */
  uint8_t flag2;                    /* 41 */
  uint8_t flag3;                    /* 42 */
  const char16_t* auxText;          /* 44, version 2 and later */
  uint8_t flag4;                    /* 48, version 2 and later */
  uint8_t flag5;                    /* 49, version 3 and later */
  uint8_t flag6;                    /* 50, version 3 and later */
} HostMessage;

/* Releases a string handed across the boundary; answers non-zero. */
typedef uint8_t (*ReleaseStringFn)(const char16_t* text);

/* Sends one message; may fill *releaseSlot when the reply must be given back. */
typedef const char16_t* (*SendMessageFn)(const HostMessage* message, ReleaseStringFn* releaseSlot);

/* Log sink: level, component, tag, an always-empty text, an error-context text, a printf-style
 * UTF-16 format ("%s" is a UTF-16 string, "%d" an int, "%x" an unsigned int), then its arguments.
 */
typedef void (*LogFn)(int32_t level, const char16_t* component, const char16_t* tag,
                      const char16_t* unused, const char16_t* errorContext, const char16_t* format,
                      ...);

/* The host's callback table. Only sendMessage and log are used; all five are copied. */
typedef struct HostInterface {
  void* reserved0;
  SendMessageFn sendMessage;
  LogFn log;
  void* reserved3;
  void* reserved4;
} HostInterface;

/* Starts the plug-in. Returns 0 when either argument is NULL, else 1. */
FILESPANEL_EXPORT int32_t initialize(const char16_t* commandLine, const HostInterface* host);

/* Delivers one message; returns the reply text (see the release rules above). */
FILESPANEL_EXPORT const char16_t* processMessage(const HostMessage* message,
                                                 ReleaseStringFn* releaseSlot);

/* Ends the plug-in's managers. Returns 0. */
FILESPANEL_EXPORT int32_t finalize(const char16_t* text);

#ifdef __cplusplus
}
#endif

#endif /* FILESPANEL_PLUGIN_H_ */
