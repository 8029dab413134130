/* A module of more than 6 MiB for the loading benchmark: initialised data
   that is really in the file, and 100 000 pointers that need relocating. */
__asm__(".section .rdata,\"dr\"\n"
        ".globl _bigData\n"
        "_bigData:\n"
        ".fill 6291456,1,0x5a\n"
        ".data\n"
        ".globl _bigPointers\n"
        "_bigPointers:\n"
        ".rept 100000\n"
        ".long _bigData\n"
        ".endr\n"
        ".text\n");

extern const unsigned char bigData[];
extern const unsigned char* bigPointers[];

__declspec(dllexport) int __cdecl BigCheck(void) { return bigPointers[99999] == bigData ? bigData[12345] : -1; }
