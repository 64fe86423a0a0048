/* References one function of each DLL in the .def files beside it, so that
 * each DLL stands in the import table. */
__declspec(dllimport) int ForeignFunction(void);
__declspec(dllimport) int _errno(void);
__declspec(dllimport) int WaitOnAddress(void);

__declspec(dllexport) int UseImports(void) { return ForeignFunction() + _errno() + WaitOnAddress(); }
