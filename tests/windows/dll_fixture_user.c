/* Imports tablora_dll_fixture_answer from the fixture DLL. */
__declspec(dllimport) int tablora_dll_fixture_answer(void);

int main(void) { return tablora_dll_fixture_answer() == 42 ? 0 : 1; }
