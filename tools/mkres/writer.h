#pragma once
// Encodes the assets with the engine's own encoders and writes the files of res/.
#include <string>
#include <vector>

namespace dustup::mkres {

struct tAssets;

// Writes every file into dir (which must exist) and returns their names, in writing order.
std::vector<std::string> writeResources(const tAssets& assets, const std::string& dir);

}  // namespace dustup::mkres
