#pragma once
// Resources loaded from files through loaders registered by file extension, and libraries of
// named resources that load at once or on first use.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace dustup {

class tResource {
 public:
  virtual ~tResource() = default;
  std::string name;  // the short name inside a library
};

// Stands in for a resource of a lazy library until it is first fetched.
class tLazyResource : public tResource {
 public:
  explicit tLazyResource(std::string file) : fileName(std::move(file)) {}
  std::string fileName;
};

using tLoader = std::function<std::unique_ptr<tResource>(const std::string& fileName)>;

// Extensions are stored lower-cased; the first loader registered for one wins.
void registerLoader(const std::string& extension, tLoader loader);
// The loader for the extension, or an empty function.
tLoader findLoader(const std::string& extension);
// Loads by the file's extension; tValueError when no loader takes it.
std::unique_ptr<tResource> loadResource(const std::string& fileName);

class tResourceLibrary {
 public:
  const bool lazy;
  std::vector<std::unique_ptr<tResource>> resources;

  explicit tResourceLibrary(bool isLazy) : lazy(isLazy) {}
  virtual ~tResourceLibrary() = default;
  tResourceLibrary(const tResourceLibrary&) = delete;
  tResourceLibrary& operator=(const tResourceLibrary&) = delete;

  // Adds a placeholder (lazy) or the loaded resource, named by the file name without directory
  // and extension, lower-cased.
  virtual tResource* addResource(const std::string& fileName);
  // Adds every non-empty file of the directory matching the pattern that the filter accepts.
  void addDirectory(const std::string& directory, const std::string& pattern,
                    const std::function<bool(const std::string& path)>& filter = nullptr);
  int32_t indexOf(const std::string& name) const;
  // Loads a placeholder in place on first fetch; a failed load leaves the placeholder, so the
  // next fetch tries again. No range check.
  tResource* getResource(int32_t index);
  // tValueError "No resource named ..." when absent.
  tResource* getByName(const std::string& name);
  int32_t count() const { return int32_t(resources.size()); }
};

// Module stop: the loader registry is released.
void closeResources();

}  // namespace dustup
