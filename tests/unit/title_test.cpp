#include <gtest/gtest.h>

#include "platform/vcl/default_title.h"
#include "platform/vcl/failure_message.h"

namespace {

TEST(DefaultTitle, FileNameCutAtTheFirstStopAndLowerCasedAfterTheFirst) {
  const struct {
    std::u16string Path;
    std::u16string Title;
  } cases[] = {
      {u"/usr/bin/caselist", u"caselist"},
      {u"/opt/x/CaseList.exe", u"Caselist"},
      {u"/opt/x/MY.CASE.LIST", u"My"},
      {u"relative/\u00C9COLE.bin", u"\u00C9cole"},
      {u"/x/\u03A3\u039F\u03A6\u0399\u0391", u"\u03A3\u03BF\u03C6\u03B9\u03B1"},
      {u"/x/\U00010400ABC", u"\U00010400abc"},
      {u"/x/.hidden", u""},
      {u"NoFolder", u"Nofolder"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DefaultTitle(c.Path), c.Title) << Utf8(c.Path);
  }
}

TEST(FailureMessage, IsReadable) {
  EXPECT_EQ(FailureMessage(std::make_exception_ptr(std::bad_alloc())), u"Out of memory.");
  EXPECT_EQ(FailureMessage(std::make_exception_ptr(Exception("List index out of bounds (3)"))),
            u"List index out of bounds (3)");
  EXPECT_EQ(FailureMessage(std::make_exception_ptr(42)), u"An unknown failure.");
}

}  // namespace
