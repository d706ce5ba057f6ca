// A program's path of any length, read as GetModuleFileNameW gives it: a path that fills
// the first buffer exactly must not be taken as whole (h8cmd would then look for
// ZELH8w.dll in a folder cut short).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "text/whole_name.h"

namespace {

// What GetModuleFileNameW does with a buffer of `size` characters: as much of the name as
// fits with its terminating zero; the length written, or `size` when it was cut.
struct FakeModuleName {
  std::wstring name;
  int calls = 0;
  std::uint32_t operator()(wchar_t* buffer, std::uint32_t size) {
    ++calls;
    const std::size_t written = std::min<std::size_t>(name.size(), size - 1);
    std::wmemcpy(buffer, name.data(), written);
    buffer[written] = L'\0';
    return name.size() < size ? static_cast<std::uint32_t>(name.size()) : size;
  }
};

std::wstring PathOfLength(std::size_t length) {
  std::wstring path = L"C:\\";
  while (path.size() < length) path += static_cast<wchar_t>(L'a' + path.size() % 26);
  path.resize(length);
  return path;
}

TEST(WholeName, EveryLengthAroundEachBufferSize) {
  for (std::size_t length : {1, 100, 259, 260, 261, 519, 520, 521, 1039, 1040, 1041, 32767}) {
    FakeModuleName get{PathOfLength(length)};
    EXPECT_EQ(get.name, text::WholeName(std::ref(get))) << "a path of " << length;
  }
}

TEST(WholeName, FailureIsEmpty) {
  EXPECT_EQ(L"", text::WholeName([](wchar_t*, std::uint32_t) { return std::uint32_t{0}; }));
}

}  // namespace
