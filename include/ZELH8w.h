/* ZELH8w.dll: commands to the H8 controller on the machine's I2C bus.
 *
 * Every export uses the cdecl calling convention (the caller removes the arguments) and
 * an undecorated name. Results are 1 for success and 0 for failure. The 32-bit DLL sets no
 * error code of its own: after its 0 the last error (GetLastError) is whatever the system
 * left there. The 64-bit twin (x64\ZELH8w.dll), when a call answers 0 for a reason of its
 * own, sets the last error to one of the H8_ERROR_ codes below; its other 0s are the
 * 32-bit DLL's. Every transaction of every process that loads the library is serialised
 * by two named mutexes, taken in this order: "ZELH8_Command_Process" (the session's) and
 * "Global\ZELH8_Command_Process" (the whole machine's). A program that takes them itself
 * must keep that order: it never waits for the session's name while it holds the global
 * one, or it and a caller of the library may wait for each other for ever.
 */
#ifndef ZELH8W_H
#define ZELH8W_H

#include <stdint.h>

#if defined(_WIN32)
#define ZELH8W_CALL __cdecl
#else
#define ZELH8W_CALL
#endif

/* The most payload bytes that one reply can carry: H8SendCommandThenRead's buffer needs
 * this much room, or as much as the largest reply of the command that is sent. */
#define H8_MAX_PAYLOAD 126

/* The most data bytes that H8SendCommandWData takes in one frame. */
#define H8_MAX_DATA 253

/* The last error after a 0 of the 64-bit twin for a reason of its own (bit 29: defined
 * by an application, never by the system). */
#define H8_ERROR_HELPER_NOT_STARTED 0x2A380001 /* ZELH8w32host.exe missing, or it ended */
#define H8_ERROR_LIBRARY_NOT_LOADED 0x2A380002 /* the helper could not load ZELH8w32's DLL */
#define H8_ERROR_VERSION_MISMATCH 0x2A380003   /* the helper is of another version */
#define H8_ERROR_HELPER_LOST 0x2A380004        /* the helper died during the call */
#define H8_ERROR_TOO_MANY_CALLS 0x2A380005     /* too many calls of this process at once */
#define H8_ERROR_HELPER_REFUSED 0x2A380006     /* the helper refused the request */
#define H8_ERROR_WRONG_PEER 0x2A380007         /* the pipe's other end is not its helper */

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the library opened the I2C channel and the register device when it was loaded
 * and is ready for commands; 0 otherwise (the command exports then return 0). */
int32_t ZELH8W_CALL H8DLL_loaded(void);

/* Sends the command byte (low 8 bits of `command`) and `count` data bytes to the
 * controller at I2C address `address` (low 8 bits). Reads no reply. Waits for the command
 * lock as long as another transaction holds it. Returns 1 when the whole frame went out;
 * 0 when it did not, when the library is not loaded, when `count` is outside 0 to 253,
 * or when `data` is null with `count` above 0. `data` is not read when `count` is 0. */
int32_t ZELH8W_CALL H8SendCommandWData(int32_t address, int32_t command,
                                      const uint8_t* data, int32_t count);

/* Wakes the controller if needed (up to 20 tries, 2 s apart), sends the command byte and
 * reads the reply. On success returns 1, writes the reply's payload into `buffer` and
 * its length (0 to 126) into `*count`. `buffer` must have room for H8_MAX_PAYLOAD (126)
 * bytes. Returns 0, touching neither `buffer` nor `*count`, when the library is not
 * loaded, either pointer is null, the lock stayed taken for 10 s or was abandoned by a
 * process that died holding it, or the request or reply failed (a bad sum included). */
int32_t ZELH8W_CALL H8SendCommandThenRead(int32_t address, int32_t command,
                                         uint8_t* buffer, int32_t* count);

/* Does nothing and returns 1. It reads no argument, so callers may pass any argument
 * list: under cdecl they remove their own arguments.
 *
 * C++ and C23 (__STDC_VERSION__ 202311L; gcc 12 and clang 14 with -std=c2x say 202000L
 * and get the older form) declare it `(...)`. C before C23 has no such declaration, so
 * there it is declared without a prototype (the header keeps compilers quiet about that);
 * some compilers warn at a call that passes arguments to such a function (clang:
 * -Wdeprecated-non-prototype). Call it without arguments, H8SendCommandWDataThenRead(),
 * which every compiler takes without a warning and which does exactly the same. */
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L)
int32_t ZELH8W_CALL H8SendCommandWDataThenRead(...);
#else
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wstrict-prototypes"
#if __has_warning("-Wdeprecated-non-prototype")
#pragma clang diagnostic ignored "-Wdeprecated-non-prototype"
#endif
#elif defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstrict-prototypes"
#elif defined(_MSC_VER)
#pragma warning(push)
#pragma warning(disable : 4255) /* no prototype given: '()' taken as '(void)' */
#endif
int32_t ZELH8W_CALL H8SendCommandWDataThenRead();
#if defined(__clang__)
#pragma clang diagnostic pop
#elif defined(__GNUC__)
#pragma GCC diagnostic pop
#elif defined(_MSC_VER)
#pragma warning(pop)
#endif
#endif

#ifdef __cplusplus
}
#endif

#endif /* ZELH8W_H */
