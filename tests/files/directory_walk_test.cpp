// The directory walk: which names are pages. The walk itself is tested on
// real trees by the platform's own walk tests and the end-to-end runs.
#include "files/directory_walk.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using namespace vokra_test;

TEST(IsPageName, TakesNamesEndingInLowerCaseHtmlOrDotHtm) {
  struct Case {
    std::string_view name;
    bool taken;
  };
  const Case cases[] = {
      {"index.html", true},
      {"index.htm", true},
      {"page.shtml", true},
      {"page.xhtml", true},
      {"myhtml", true},
      {"html", true},
      {".htm", true},
      {"INDEX.HTM", false},
      {"page.HTML", false},
      {"page.Htm", false},
      {"page.htm.bak", false},
      {"page.html.Vokra.Save", false},
      {"page.html.Vokra.Temporary", false},
      {"htm", false},
      {"tml", false},
      {"", false},
      {"xhtm", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vokra::isPageName(c.name), c.taken);
  }
}

}  // namespace
