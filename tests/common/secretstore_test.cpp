/*
 * Runs the secret store against a live session bus, then checks how it fails without one. Entries
 * are told apart by service and user. A lookup answers in two layers: an error when the store
 * could not be asked, an empty optional when it holds no such entry.
 */
#include "common/secretstore.h"
#include "support/privatekeyring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

namespace {

bool HaveBus() { return std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr; }

TEST(SecretStore, StoresLooksUpReplacesAndRemoves)
{
  if (!HaveBus())
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  const std::string service = "tervane-test-" + std::to_string(::getpid());
  // Removing an entry that does not exist must succeed as well.
  ASSERT_TRUE(kwsecret::Remove(service, "u"));
  auto none = kwsecret::Lookup(service, "u");
  ASSERT_TRUE(none) << none.error();
  EXPECT_FALSE(none->has_value());

  ASSERT_TRUE(kwsecret::Store(service, "u", "test", "first"));
  ASSERT_TRUE(kwsecret::Store(service, "u", "test", "second"));
  auto got = kwsecret::Lookup(service, "u");
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->has_value());
  // The first * unwraps the result, the second the optional; the later Store replaced the value.
  EXPECT_EQ(**got, "second");
  // Another user of the same service is a separate entry.
  auto other = kwsecret::Lookup(service, "v");
  ASSERT_TRUE(other);
  EXPECT_FALSE(other->has_value());

  ASSERT_TRUE(kwsecret::Remove(service, "u"));
  auto gone = kwsecret::Lookup(service, "u");
  ASSERT_TRUE(gone);
  EXPECT_FALSE(gone->has_value());
}

TEST(SecretStore, WithoutABusReportsAnError)
{
  // A bus address that leads nowhere: the store must fail, not hang or crash.
  KW_WITHOUT_SECRET_SERVICE();
  auto r = kwsecret::Lookup("tervane-test", "u");
  EXPECT_FALSE(r);
}

} // namespace
