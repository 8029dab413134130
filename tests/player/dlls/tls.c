/* A TLS callback beside DllMain: both report each reason, in call order. */
#include "record.h"

static void NTAPI tlsCallback(PVOID instance, DWORD reason, PVOID reserved) {
  recordReason("TARN_TLS_EVENTS", 'T', reason);
}
__attribute__((section(".CRT$XLF"), used)) PIMAGE_TLS_CALLBACK tarnTlsCallback = tlsCallback;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  recordReason("TARN_TLS_EVENTS", 'M', reason);
  return TRUE;
}
