/* The functions that imports.dll binds to: stdcall with 0, 1 and 4
   arguments, and one named like a function the player's interception table
   replaces. */
static char lastPath[260];

int __stdcall Zero(void) { return 7; }
int __stdcall One(int a) { return a * 2; }
int __stdcall Many(int a, int b, int c, int d) { return a * 1000 + b * 100 + c * 10 + d; }
void* __stdcall TargetLoadLibraryA(const char* path) {
  int i = 0;
  for (; path && path[i] && i < 259; ++i) lastPath[i] = path[i];
  lastPath[i] = 0;
  return (void*)0x5a5a0000;
}
const char* __cdecl TargetLastPath(void) { return lastPath; }
