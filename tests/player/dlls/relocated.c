/* Linked at the test program's own base, which is always taken: the loader
   must move it. The table of pointers needs every relocation applied. */
#include "record.h"

static int values[3] = {11, 22, 33};
int* table[3] = {&values[0], &values[1], &values[2]};
static HINSTANCE attachedAs;

__declspec(dllexport) int** __cdecl RelocatedTable(void) { return table; }
__declspec(dllexport) int __cdecl RelocatedSum(void) { return *table[0] + *table[1] + *table[2]; }
__declspec(dllexport) int __cdecl RelocatedStore(int value) {
  *table[1] = value;
  return values[1];
}
__declspec(dllexport) HINSTANCE __cdecl RelocatedInstance(void) { return attachedAs; }

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) attachedAs = instance;
  recordReason("TARN_RELOCATED_EVENTS", 'M', reason);
#ifdef TARN_REFUSE_ATTACH
  return reason != DLL_PROCESS_ATTACH;
#else
  return TRUE;
#endif
}
