/*
 * Checks the loader registry and the resource libraries against a scratch directory of small
 * files. A loader made for the test counts its calls and can be told to fail, which shows when a
 * library really reads a file. An eager library loads while adding; a lazy one adds placeholders
 * and swaps each for the loaded resource on its first fetch. The registry is shared, so the
 * fixture registers its loader before each test and closes the resources after it.
 */
#include "foundation/resource.h"

#include <gtest/gtest.h>

#include "foundation/debug.h"
#include "foundation/stream.h"
#include "foundation/temp_dir.h"

namespace dustup {
namespace {

using testing::tTempDir;

// A resource holding its file's text; loads are counted.
class tTextResource : public tResource {
 public:
  std::string text;
};

// Globals, because the loader is a plain function without state of its own; SetUp resets both.
int loads = 0;
bool failLoads = false;

std::unique_ptr<tResource> loadText(const std::string& fileName) {
  // Counted before the failure check, so failed attempts are included.
  loads++;
  if (failLoads) throw tValueError(fileName + ": broken");
  auto r = std::make_unique<tTextResource>();
  const auto bytes = tMemoryStream::fromFile(fileName)->bytes();
  r->text.assign(bytes.begin(), bytes.end());
  return r;
}

// The cast to a reference throws if the resource is of another class, so an unloaded placeholder
// cannot pass for a loaded text.
std::string textOf(tResource* r) { return dynamic_cast<tTextResource&>(*r).text; }

class Resources : public ::testing::Test {
 protected:
  // Each file serves a rule: mixed case for the stored names, 500 bytes for the size filter, an
  // empty file that listings leave out, and two without an extension. In "sub.d/inner" the dot
  // belongs to the directory.
  void SetUp() override {
    loads = 0;
    failLoads = false;
    registerLoader("TXT", loadText);
    dir.write("Title.TXT", "title");
    dir.write("a.txt", "a-txt");
    dir.write("a.dat", "a-dat");
    dir.write("big.txt", std::string(500, 'b'));
    dir.write("empty.txt", "");
    dir.write("noext", "x");
    std::filesystem::create_directories(dir.path / "sub.d");
    dir.write("sub.d/inner", "x");
  }
  void TearDown() override { closeResources(); }
  tTempDir dir;
};

TEST_F(Resources, RegistryByExtension) {
  // Would return no resource if it were used, so the text read below proves that the first
  // registration stays in force.
  registerLoader("txt", [](const std::string&) -> std::unique_ptr<tResource> { return nullptr; });
  EXPECT_TRUE(findLoader("Txt")) << "extensions ignore case";
  EXPECT_FALSE(findLoader("dat"));
  EXPECT_EQ(textOf(loadResource(dir.file("a.txt")).get()), "a-txt") << "the first loader wins";
  struct tCase {
    std::string file;
  };
  for (const std::string& file : {dir.file("a.dat"), dir.file("noext"), dir.file("sub.d/inner")}) {
    try {
      loadResource(file);
      ADD_FAILURE() << file;
    } catch (const tValueError& e) {
      EXPECT_EQ(e.message, "No loader available for file \"" + file + "\"");
    }
  }
}

TEST_F(Resources, EagerLibraryNamesAndLookups) {
  tResourceLibrary lib(false);
  // The name is the file name without directory and extension, lower-cased: "Title.TXT" becomes
  // "title".
  tResource* title = lib.addResource(dir.file("Title.TXT"));
  EXPECT_EQ(title->name, "title");
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(textOf(lib.getByName("title")), "title");
  EXPECT_EQ(lib.indexOf("Title"), -1) << "names are stored lower-cased and compared exactly";
  try {
    lib.getByName("Title");
    FAIL();
  } catch (const tValueError& e) {
    EXPECT_EQ(e.message, "No resource named \"Title\"");
  }
  EXPECT_THROW(lib.addResource(dir.file("a.dat")), tValueError);
  EXPECT_EQ(lib.count(), 1) << "a failed add adds nothing";
}

TEST_F(Resources, SameNameFromTwoFilesFindsTheFirst) {
  registerLoader("dat", loadText);
  // Both files get the name "a", and the lookup by name returns the one added first.
  tResourceLibrary lib(false);
  lib.addResource(dir.file("a.txt"));
  lib.addResource(dir.file("a.dat"));
  EXPECT_EQ(textOf(lib.getByName("a")), "a-txt");
}

TEST_F(Resources, LazyLibraryLoadsOnceOnFirstFetch) {
  tResourceLibrary lib(true);
  lib.addDirectory(dir.path.string(), "*.txt");
  EXPECT_EQ(loads, 0) << "a lazy library only lists the directory";
  // The three are a.txt, big.txt and Title.TXT, since the pattern ignores case.
  ASSERT_EQ(lib.count(), 3) << "the empty file is left out";
  EXPECT_EQ(lib.resources[0]->name, "a");
  EXPECT_NE(dynamic_cast<tLazyResource*>(lib.resources[0].get()), nullptr);
  EXPECT_EQ(textOf(lib.getByName("title")), "title");
  EXPECT_EQ(textOf(lib.getByName("title")), "title");
  // The first fetch replaced the placeholder, so the second one found the loaded resource and
  // "big" and "a" were never read.
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(lib.getResource(lib.indexOf("title"))->name, "title") << "the loaded resource keeps the name";
}

TEST_F(Resources, FailedLazyLoadKeepsThePlaceholderAndRetries) {
  tResourceLibrary lib(true);
  lib.addResource(dir.file("a.txt"));
  failLoads = true;
  // The placeholder may be replaced only after the loader has succeeded; otherwise the retry below
  // would have nothing to load from.
  EXPECT_THROW(lib.getByName("a"), tValueError);
  EXPECT_NE(dynamic_cast<tLazyResource*>(lib.resources[0].get()), nullptr);
  failLoads = false;
  EXPECT_EQ(textOf(lib.getByName("a")), "a-txt");
  // One failed attempt and one successful one.
  EXPECT_EQ(loads, 2);
}

TEST_F(Resources, DirectoryFilterSeesThePath) {
  tResourceLibrary lib(false);
  std::vector<std::string> seen;
  lib.addDirectory(dir.path.string(), "*.TXT", [&](const std::string& path) {
    seen.push_back(path);
    return fileSize(path) <= 100;
  });
  // The filter gets the directory joined with a backslash to the lower-cased file name, in name
  // order, and fileSize has to find Title.TXT under that spelling. The empty file is dropped
  // before the filter sees it.
  EXPECT_EQ(seen, std::vector<std::string>({dir.path.string() + "\\a.txt", dir.path.string() + "\\big.txt",
                                            dir.path.string() + "\\title.txt"}));
  // big.txt has 500 bytes and fails the limit of 100, which leaves "a" and "title".
  ASSERT_EQ(lib.count(), 2);
  EXPECT_EQ(lib.resources[1]->name, "title");
}

}  // namespace
}  // namespace dustup
