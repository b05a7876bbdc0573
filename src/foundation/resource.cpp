/*
 * Maps file extensions to loader functions and builds named resources through them. A loader must
 * be registered before its files are loaded, which for a lazy library may be as late as the first
 * fetch. getByName finds the index and leaves loading to getResource, which swaps a placeholder
 * for the real object.
 */
#include "foundation/resource.h"

#include "foundation/debug.h"
#include "foundation/stream.h"
#include "foundation/utils.h"

namespace dustup {

namespace {

struct tRegistryEntry {
  std::string extension;
  tLoader loader;
};

std::vector<tRegistryEntry> loaders;

}  // namespace

void registerLoader(const std::string& extension, tLoader loader) {
  loaders.push_back({lowerCase(extension), std::move(loader)});
}

tLoader findLoader(const std::string& extension) {
  const std::string ext = lowerCase(extension);
  for (const tRegistryEntry& e : loaders)
    if (e.extension == ext) return e.loader;
  return nullptr;
}

std::unique_ptr<tResource> loadResource(const std::string& fileName) {
  const tLoader loader = findLoader(extractExtension(fileName));
  if (!loader) throw tValueError("No loader available for file \"" + fileName + "\"");
  return loader(fileName);
}

tResource* tResourceLibrary::addResource(const std::string& fileName) {
  std::unique_ptr<tResource> res;
  if (lazy) res = std::make_unique<tLazyResource>(fileName);
  else res = loadResource(fileName);
  res->name = lowerCase(removeExtension(extractFileName(fileName)));
  resources.push_back(std::move(res));
  return resources.back().get();
}

void tResourceLibrary::addDirectory(const std::string& directory, const std::string& pattern,
                                    const std::function<bool(const std::string&)>& filter) {
  const tStringList names = listFiles(joinPath(directory, pattern));
  for (int32_t i = 0; i < names.count(); i++) {
    const std::string path = joinPath(directory, names.get(i));
    // An empty filter accepts every path.
    if (!filter || filter(path)) addResource(path);
  }
}

// Compares exactly while addResource stores lower-cased names, so ask in lower case. Of two equal
// names the one added first is found.
int32_t tResourceLibrary::indexOf(const std::string& name) const {
  for (size_t i = 0; i < resources.size(); i++)
    if (resources[i]->name == name) return int32_t(i);
  return -1;
}

tResource* tResourceLibrary::getResource(int32_t index) {
  std::unique_ptr<tResource>& entry = resources[size_t(index)];
  if (auto* placeholder = dynamic_cast<tLazyResource*>(entry.get())) {
    std::unique_ptr<tResource> loaded = loadResource(placeholder->fileName);
    // The placeholder's name is carried over so that indexOf still finds the entry.
    loaded->name = placeholder->name;
    // Destroys the placeholder: a pointer that addResource returned for it ends here, and callers
    // must use the one returned below.
    entry = std::move(loaded);
  }
  return entry.get();
}

tResource* tResourceLibrary::getByName(const std::string& name) {
  const int32_t i = indexOf(name);
  if (i < 0) throw tValueError(format("No resource named \"%s\"", {name}));
  return getResource(i);
}

// Libraries keep what they have loaded, but a placeholder fetched after this finds no loader.
void closeResources() { loaders.clear(); }

}  // namespace dustup
