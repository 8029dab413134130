/* Tarn extension modules: the C interface between the projector and a module
 * library (a DLL named "*.mdd"). Plain C structs and cdecl function pointers,
 * so that any Windows compiler (MSVC, MinGW-w64, clang) builds a module from
 * C or C++ alone; nothing here depends on a C++ object layout.
 *
 * A module library exports, with C linkage and the cdecl convention:
 *
 *     int32_t              GetNumPlugins(void);
 *     const TarnModule*    GetPluginInstance(int32_t index);
 *
 * Each instance is a TarnModule (below): a versioned struct that the module
 * owns and keeps alive until the library is unloaded. The host never writes
 * into it; it may live in read-only memory.
 *
 * Ownership in one sentence: nothing allocated on one side is freed on the
 * other. Texts the host hands to a module are valid only during the call that
 * hands them; texts the module hands to the host are copied before the host
 * function returns.
 *
 * Threads: registerMethods, clearMethods and every method run on the
 * program's main thread; onTick runs on the bridge's command thread,
 * concurrently with methods. See docs/extension-modules.md.
 */
#ifndef TARN_MODULE_H
#define TARN_MODULE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The version of this interface. A module records the version it was built
 * against in TarnModule.abiMajor/abiMinor. The host loads a module of its own
 * major version and any minor version (fields added by a later minor version
 * are ignored by an older host; fields missing from an older module are
 * taken as zero). A module of another major version is refused. */
#define TARN_MODULE_ABI_MAJOR 1
#define TARN_MODULE_ABI_MINOR 0

/* Every function pointer in this interface uses the cdecl convention. */
#if defined(_WIN32) && !defined(_WIN64)
#define TARN_CALL __cdecl
#else
#define TARN_CALL
#endif

/* Marks the two exports of a module library. */
#if defined(_WIN32)
#define TARN_MODULE_EXPORT __declspec(dllexport)
#else
#define TARN_MODULE_EXPORT __attribute__((visibility("default")))
#endif

/* One UTF-16 code unit: u"" literals in C11 and C++11, and on Windows also
 * L"" literals in C (wchar_t is the same 16-bit type there). */
#ifdef __cplusplus
typedef char16_t tarn_char;
#else
typedef uint_least16_t tarn_char;
#endif

/* A UTF-16 text with its length in code units. It need not end with a zero
 * and must not contain one. A null `chars` is allowed only with length 0. */
typedef struct TarnText {
    const tarn_char* chars;
    uint32_t length;
} TarnText;

/* A TarnText of a string literal: TARN_TEXT(u"ovk.Extensions.Sample"). */
#define TARN_TEXT(literal)                                                                                             \
    {                                                                                                                  \
        (literal), (uint32_t)(sizeof(literal) / sizeof((literal)[0]) - 1)                                              \
    }

/* Status codes returned by module and host functions. */
#define TARN_OK 0
#define TARN_E_FAILED 1 /* the module: the call failed; the movie gets an empty answer */
#define TARN_E_INVALID 2 /* a text or pointer handed over is malformed */
#define TARN_E_TOO_LARGE 3 /* a text handed over exceeds its limit */
#define TARN_E_NO_CALL 4 /* setResult with a reply that is not a running call on this thread */
#define TARN_E_NO_FORM 5 /* no form has that index */
#define TARN_E_BUSY 6 /* too many calls waiting for the main thread */
#define TARN_E_UNAVAILABLE 7 /* the host cannot do that now (e.g. during unloading) */

/* Limits the host checks. Longer texts are refused. */
#define TARN_MAX_NAME_LENGTH 256u /* instance and method names, author, version */
#define TARN_MAX_METHODS 4096u /* methods per instance */
#define TARN_MAX_INSTANCES 256 /* instances per library */
#define TARN_MAX_RESULT_LENGTH (16u << 20) /* a method's result, in code units */
#define TARN_MAX_CALL_LENGTH (16u << 20) /* a call or event text into the movie, in code units */

/* Identifies one running method call when its result is set. Valid only on
 * the thread the method runs on, until the method returns. */
typedef uint32_t TarnReply;

struct TarnHost;
struct TarnModule;

/* A method. formIndex: the form whose movie called (0 is the main form).
 * arguments: argumentCount texts, valid until the method returns. The result
 * is set with host->setResult(host, reply, ...); a method that sets none
 * answers the empty text. A status other than TARN_OK gives the movie an
 * empty answer and writes the status to the trace. */
typedef int32_t(TARN_CALL* TarnMethodFunction)(const struct TarnModule* self, int32_t formIndex,
                                               const TarnText* arguments, uint32_t argumentCount, TarnReply reply);

/* One entry of an instance's method table. The name is compared exactly
 * (case-sensitively) with the method part of the movie's call and must not
 * contain ".". */
typedef struct TarnMethod {
    TarnText name;
    TarnMethodFunction function;
} TarnMethod;

/* Message box type codes for TarnHost.messageBox: one icon plus one button
 * set. */
#define TARN_MB_ICON_QUESTION 0x01u
#define TARN_MB_ICON_STOP 0x02u
#define TARN_MB_ICON_INFORMATION 0x04u
#define TARN_MB_ICON_EXCLAMATION 0x08u
#define TARN_MB_OK 0x0000u
#define TARN_MB_OK_CANCEL 0x0200u
#define TARN_MB_RETRY_CANCEL 0x0400u
#define TARN_MB_YES_NO 0x0800u
#define TARN_MB_YES_NO_CANCEL 0x1000u
#define TARN_MB_ABORT_IGNORE 0x2000u
/* ... and the button that closed it. */
#define TARN_MB_RESULT_ABORT 1u
#define TARN_MB_RESULT_CANCEL 2u
#define TARN_MB_RESULT_IGNORE 4u
#define TARN_MB_RESULT_NO 8u
#define TARN_MB_RESULT_OK 16u
#define TARN_MB_RESULT_RETRY 32u
#define TARN_MB_RESULT_YES 64u
#define TARN_MB_RESULT_OTHER 128u

/* One property of an event: KEY<{z}>VALUE in the event text. */
typedef struct TarnEventProperty {
    TarnText key;
    TarnText value;
} TarnEventProperty;

/* The host's services, handed to each instance's registerMethods. The table
 * and its functions stay valid until the instance's clearMethods has
 * returned. Every text argument is copied before the function returns.
 * Services marked "any thread" may be called from onTick too; a call into a
 * movie made off the main thread is queued for the main thread and
 * TARN_OK then means "queued", not "done". */
typedef struct TarnHost {
    uint32_t size; /* sizeof(TarnHost) of the host; services added later
                          lie beyond an older host's size (TARN_HOST_HAS) */
    uint16_t abiMajor; /* the host's TARN_MODULE_ABI_MAJOR */
    uint16_t abiMinor; /* the host's TARN_MODULE_ABI_MINOR */
    void* context; /* the host's own; do not touch */

    /* Sets the result of the running call `reply` to a copy of the text: a
     * literal of the movie's syntax (empty for an action, true or false, a
     * decimal number, or a text in double quotes). A later setResult of the
     * same call replaces it. TARN_E_TOO_LARGE beyond TARN_MAX_RESULT_LENGTH,
     * TARN_E_INVALID for a null text of non-zero length or one holding a zero
     * or an unpaired surrogate; the movie then gets an empty answer. Main
     * thread, during the call only. */
    int32_t(TARN_CALL* setResult)(const struct TarnHost* host, TarnReply reply, const tarn_char* chars,
                                  uint32_t length);

    /* Calls the function `function` in the movie of form formIndex with
     * `arguments` split at `separator` (an empty separator passes one
     * argument), as the program's own calls into a movie go. Any thread. */
    int32_t(TARN_CALL* callFunction)(const struct TarnHost* host, int32_t formIndex, const TarnText* function,
                                     const TarnText* arguments, const TarnText* separator);

    /* Raises an event in the movie of form formIndex through the movie's
     * event dispatcher, with the event text
     * EVENT{}CLASS{}INSTANCE{}KEY<{z}>VALUE<{!z!}>... . className is the
     * class name without "ovk." (e.g. "Extensions.Sample"); instance may be
     * empty. Any thread. */
    int32_t(TARN_CALL* raiseEvent)(const struct TarnHost* host, int32_t formIndex, const TarnText* event,
                                   const TarnText* className, const TarnText* instance,
                                   const TarnEventProperty* properties, uint32_t propertyCount);

    /* Shows a modal message box owned by the desktop window, as the program
     * shows its own, and stores the button's TARN_MB_RESULT_* code in
     * *result (may be null). Blocks the calling thread until it is closed.
     * Any thread. */
    int32_t(TARN_CALL* messageBox)(const struct TarnHost* host, const TarnText* text, const TarnText* caption,
                                   uint32_t type, uint32_t* result);

    /* Writes a line to the program's trace (the debugger output, while a
     * debugger or a debug-output monitor listens). Any thread. */
    int32_t(TARN_CALL* trace)(const struct TarnHost* host, const TarnText* text);
} TarnHost;

/* Whether the host's table holds a service (a later minor version's). */
#define TARN_HOST_HAS(host, member)                                                                                    \
    ((host)->size >= offsetof(TarnHost, member) + sizeof(((TarnHost*)0)->member) && (host)->member != NULL)

/* One instance: a class the movie can call, under its dotted name. Names
 * beginning with "ovk.Extensions." are also declared to the movie (as
 * "Extensions.<rest>"); other names are callable but not declared. */
typedef struct TarnModule {
    uint32_t size; /* sizeof(TarnModule) as the module was built */
    uint16_t abiMajor; /* TARN_MODULE_ABI_MAJOR */
    uint16_t abiMinor; /* TARN_MODULE_ABI_MINOR */
    TarnText name; /* e.g. "ovk.Extensions.Sample" */
    TarnText author;
    TarnText version;

    /* The method table, read once after registerMethods has returned TARN_OK
     * (and never again; the host keeps its own copy of the names). */
    const TarnMethod* methods;
    uint32_t methodCount;

    /* Prepares the instance and keeps `host` for later use. Any other status
     * than TARN_OK refuses the instance, and with it the whole library. May
     * be null (nothing to prepare). */
    int32_t(TARN_CALL* registerMethods)(const struct TarnModule* self, const TarnHost* host);
    /* Called once before the library is unloaded, when registerMethods had
     * succeeded; no method or tick follows. May be null. */
    void(TARN_CALL* clearMethods)(const struct TarnModule* self);
    /* Called about every 40 ms on the command thread once the program has
     * started. Must return quickly. May be null. */
    void(TARN_CALL* onTick)(const struct TarnModule* self);

    /* The module's own, never read by the host. */
    void* data;
} TarnModule;

/* The two exports' types, and the names the host looks them up by. */
typedef int32_t(TARN_CALL* TarnGetNumPlugins)(void);
typedef const TarnModule*(TARN_CALL* TarnGetPluginInstance)(int32_t index);
#define TARN_GET_NUM_PLUGINS "GetNumPlugins"
#define TARN_GET_PLUGIN_INSTANCE "GetPluginInstance"

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* TARN_MODULE_H */
