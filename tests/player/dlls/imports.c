/* Imports from tarn_test_target.dll by name and by ordinal and hands out the
   addresses bound in its import table, so that a test can call through them
   exactly as this module would. */
__declspec(dllimport) int __stdcall Zero(void);
__declspec(dllimport) int __stdcall One(int);
__declspec(dllimport) int __stdcall Many(int, int, int, int);
__declspec(dllimport) void* __stdcall TargetLoad(const char*);
__declspec(dllimport) int __stdcall OrdinalOne(int);
__declspec(dllimport) void* __stdcall OrdinalLoad(const char*);

__declspec(dllexport) void* __cdecl ImportSlot(int which) {
  switch (which) {
    case 0: return (void*)Zero;
    case 1: return (void*)One;
    case 2: return (void*)Many;
    case 3: return (void*)TargetLoad;
    case 4: return (void*)OrdinalOne;
    case 5: return (void*)OrdinalLoad;
  }
  return 0;
}
