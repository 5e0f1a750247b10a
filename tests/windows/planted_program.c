/* A program that someone who may write to a folder puts there under the
   name of another program's file (Uninstall.exe): when it runs, whoever
   runs it, it leaves the file C:\planted-program-ran.txt, which the
   installer test looks for. */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

int main(void) {
  HANDLE marker = CreateFileW(L"C:\\planted-program-ran.txt", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, NULL);
  if (marker == INVALID_HANDLE_VALUE) return 1;
  CloseHandle(marker);
  return 0;
}
