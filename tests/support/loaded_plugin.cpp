/*
 * Finds built files, and loads and unloads the plug-in, checking afterwards whether it has really
 * left the process.
 */
#include "loaded_plugin.h"

#include <utility>
#include <vector>

std::string BuiltFilePath(const char *fileName) {
  char program[MAX_PATH * 4];
  DWORD length = GetModuleFileNameA(nullptr, program, sizeof program);
  std::string path(program, length < sizeof program ? length : 0);
  // The separator stays, so an empty file name gives the folder itself.
  path.erase(path.find_last_of("\\/") + 1);
  return path + fileName;
}

std::wstring LongPathForm(const std::string &fullPath) {
  std::wstring wide(fullPath.size(), L'\0');
  // One wide character per byte is room enough; resize then trims to the number written.
  wide.resize(MultiByteToWideChar(CP_ACP, 0, fullPath.data(), static_cast<int>(fullPath.size()), &wide[0],
                                  static_cast<int>(wide.size())));
  return L"\\\\?\\" + wide;
}

// Paths past MAX_PATH load only in the long form.
bool LoadedPlugin::Load(const std::string &path) {
  Unload();
  path_ = path;
  // MAX_PATH counts the ending zero: 259 characters still fit, 260 take the long form.
  module_ = path.size() < MAX_PATH ? LoadLibraryA(path.c_str()) : LoadLibraryW(LongPathForm(path).c_str());
  return module_ != nullptr;
}

bool LoadedPlugin::Unload() {
  if (!module_) return true;
  HMODULE module = std::exchange(module_, nullptr);
  FreeLibrary(module);
  HMODULE stillThere = nullptr;
  // The old handle is the module's base address, so looking it up as an address shows whether
  // another reference keeps it mapped.
  return !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                             reinterpret_cast<LPCSTR>(module), &stillThere);
}

std::string LoadedPlugin::LoaderPath() const {
  std::vector<char> path(MAX_PATH * 4);
  DWORD length = GetModuleFileNameA(module_, path.data(), static_cast<DWORD>(path.size()));
  return std::string(path.data(), length < path.size() ? length : 0);
}
