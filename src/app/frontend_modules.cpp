#include "app/frontend_modules.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "version.h"

namespace app {

std::filesystem::path FrontendModulePath(std::string_view name) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string file = "frontend-" + std::string(name) + ".so";
  const fs::path program = fs::read_symlink("/proc/self/exe", ec);
  // Without /proc to say where dvdemo is, the dynamic linker's own search finds the module.
  if (ec) return file;
  return (program.parent_path() / dvdemo::kHelpersFromPrograms / file).lexically_normal();
}

void* FindFrontendEntry(std::string_view name, const char* symbol, std::string& error) {
  static std::mutex lock;
  static std::map<std::string, void*, std::less<>> opened;
  std::lock_guard<std::mutex> guard(lock);
  const std::filesystem::path path = FrontendModulePath(name);
  auto found = opened.find(name);
  if (found == opened.end()) {
    // Every symbol resolved now, so a module that does not fit this dvdemo fails here, with
    // the dynamic linker's reason, rather than in the middle of a show.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      const char* why = ::dlerror();
      error = "the " + std::string(name) + " front-end is not installed (" +
              (why ? std::string(why) : path.string()) + ")";
      return nullptr;
    }
    found = opened.emplace(std::string(name), module).first;
  }
  ::dlerror();
  void* entry = ::dlsym(found->second, symbol);
  if (!entry) {
    error = "the " + std::string(name) + " front-end " + path.string() +
            " does not belong to this dvdemo (it has no " + symbol + ")";
  }
  return entry;
}

}  // namespace app
