/*
 * Follows one error from Inner, which creates it, through Outer, which wraps it with formatted
 * context, and checks that message, tag and cause survive.
 */
#include "internal/ksef2api/errors.h"

#include <gtest/gtest.h>

namespace {

using namespace ksef2api;

Result<int> Inner()
{
  return Fail(Error("file not found", "not-exist"));
}

Result<int> Outer()
{
  auto r = Inner();
  if (!r)
    return Fail(Wrapf(r.error(), "loading {}", "token.enc"));
  return *r;
}

TEST(Error, WrapsWithContextAndKeepsTheCause)
{
  auto r = Outer();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "loading token.enc: file not found");
  // Only the inner error was given this tag, so Is has to look through the wrapper.
  EXPECT_TRUE(r.error().Is("not-exist"));
  EXPECT_FALSE(r.error().Is("other"));
  ASSERT_NE(r.error().Cause(), nullptr);
  EXPECT_EQ(r.error().Cause()->Message(), "file not found");
  EXPECT_EQ(fmt::format("Error: {}", r.error()), "Error: loading token.enc: file not found");
  EXPECT_EQ(Error("inner").Wrap("outer", ", ").Message(), "outer, inner");
  EXPECT_FALSE(Errorf("plain {}", 1).Is(""));
}

} // namespace
