// End to end: the programs from a folder named outside the ANSI code page.
#include "foreign_folder.h"
#include "harness.h"
#include "wide_processes.h"

namespace e2e {

using namespace proc;

namespace {

bool Exists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

// The fixture itself: a program copied in runs from there, a file lands in its subfolder,
// and nothing is left afterwards.
void ForeignFolderFixture() {
  std::string path;
  {
    ForeignFolder folder({"e2e.exe", "trace\\ZELH8w.dll"});
    CHECK(folder.Ok());
    path = folder.Path();
    std::printf("folder: %s\n", path.c_str());
    CHECK(path.find(kForeignName) != std::string::npos && path.back() == '\\');
    CHECK(Exists(path + "trace\\ZELH8w.dll"));
    std::string output;
    CHECK_EQ(2, Run("\"" + path + "e2e.exe\" print-args one two", &output));
    CheckLines({"[one]", "[two]"}, SplitLines(output), "print-args from the folder");
  }
  CHECK(!path.empty() && !Exists(path));
}

}  // namespace e2e
