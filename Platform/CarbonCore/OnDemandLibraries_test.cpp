// Libraries taken at first use: a missing one never leaves a null entry to call, and a
// missing module of our own is reported by name.
#include "Platform/CarbonCore/OnDemandLibraries.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace od {
namespace {

TEST(OnDemandLibraries, MissingLibraryOrEntryAnswersLikeARejectingCall) {
  struct Case {
    OnDemandLibraries* libraries;
    const char* entry;
    const char* failureNames;
  };
  OnDemandLibraries missing{"libod-no-such-library.so.0"};
  OnDemandLibraries present{"libc.so.6"};
  OnDemandLibraries noEntry{"libc.so.6"};
  for (const Case& c : {Case{&missing, "strlen", "libod-no-such-library.so.0"},
                        Case{&noEntry, "od_no_such_function", "od_no_such_function"}}) {
    SCOPED_TRACE(c.entry);
    auto length = c.libraries->entry<std::size_t (*)(const char*)>(c.entry);
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length("four"), 0u);
    EXPECT_NE(c.libraries->failure().find(c.failureNames), std::string::npos) << c.libraries->failure();
    // Variadic entries get a stand-in too.
    auto print = c.libraries->entry<int (*)(char*, std::size_t, const char*, ...)>("snprintf");
    char text[8] = "x";
    EXPECT_EQ(print(text, sizeof text, "%d", 42), 0);
  }
  EXPECT_TRUE(present.loaded());
  auto length = present.entry<std::size_t (*)(const char*)>("strlen");
  EXPECT_EQ(length("four"), 4u);
}

TEST(OnDemandLibraries, MissingOwnModuleIsNamed) {
  std::string why;
  EXPECT_EQ(loadOwnModuleTable("ordalith-no-such-module.so", "/nonexistent/ordalith-no-such-module.so",
                               "odNoSuchTable", &why),
            nullptr);
  EXPECT_NE(why.find("ordalith-no-such-module.so"), std::string::npos) << why;
  // A relative build path is never tried.
  EXPECT_EQ(loadOwnModuleTable("ordalith-no-such-module.so", "libc.so.6", "odNoSuchTable", &why), nullptr);
}

}  // namespace
}  // namespace od
