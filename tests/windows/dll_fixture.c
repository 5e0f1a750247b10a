/* A DLL of the build's own: a program linked against it needs a DLL that
   is not part of Windows, which the DLL check must report. */
__declspec(dllexport) int tablora_dll_fixture_answer(void) { return 42; }
