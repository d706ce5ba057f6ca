// A folder named outside the ANSI code page, with copies of the programs a case runs
// from it: where a user who unpacks the release under a folder of their own language
// puts it. A path that went through the ANSI code page on its way comes out of such a
// folder with '?' in it, and no longer names anything.
//
//   proc::ForeignFolder folder({"h8cmd.exe", "ZELH8w.dll", "i2cW.dll"});
//   if (!folder.Ok()) ...                        a failed check: it could not be made
//   proc::Run("\"" + folder.Path() + "h8cmd.exe\" doctor", &output);
//   ...                                         removed again when `folder` goes
#pragma once

#include <string>
#include <vector>

namespace proc {

// Cyrillic, a space, then CJK: no single ANSI code page holds both scripts.
extern const char kForeignName[];

class ForeignFolder {
 public:
  // Makes PARENT\kForeignName PID\ (PARENT: this program's temporary folder, which is the
  // prefix's own under Wine, unless `parent` names one, with a trailing backslash) and
  // copies each of `files` into it from this program's folder. A name may hold a
  // subfolder ("trace\\ZELH8w.dll"), made as needed. Paths are UTF-8.
  explicit ForeignFolder(const std::vector<std::string>& files, const std::string& parent = "");
  // Removes the folder and everything in it, whoever put it there.
  ~ForeignFolder();
  ForeignFolder(const ForeignFolder&) = delete;
  ForeignFolder& operator=(const ForeignFolder&) = delete;

  // Whether the folder was made and every file copied; what failed is printed.
  bool Ok() const { return ok_; }
  // The full path, UTF-8, with a trailing backslash.
  const std::string& Path() const { return path_; }
  // Copies one more file from this program's folder, as the constructor does.
  bool Copy(const std::string& file);

 private:
  std::string path_;
  bool ok_ = false;
};

}  // namespace proc
