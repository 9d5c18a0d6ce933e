/*
 * Checks that protected text can be read back, that altered text is refused, and that processes
 * racing to create the first key end up sharing it. Both tests need a key store: the first skips
 * without a session bus, the second runs in a private keyring.
 */
#include "platform/secretbox.h"
#include "support/privatekeyring.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(SecretBox, ProtectsWithAFreshNonceAndDetectsTampering)
{
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS"))
    GTEST_SKIP() << "no session bus (scripts/test provides one)";
  const QString secret = QStringLiteral("tajne hasło ż");
  const QString a = TSecretBox::Protect(secret);
  const QString b = TSecretBox::Protect(secret);
  EXPECT_TRUE(a.startsWith("kwsb1:"));
  EXPECT_NE(a, b);
  EXPECT_FALSE(a.contains("tajne"));
  EXPECT_EQ(TSecretBox::Unprotect(a), secret);
  EXPECT_EQ(TSecretBox::Unprotect(b), secret);
  QString bad = a;
  const qsizetype mid = bad.size() / 2; // a Base64 digit whose every bit counts
  // The replacement always differs from the digit it replaces.
  bad[mid] = bad[mid] == 'A' ? 'B' : 'A';
  EXPECT_THROW(TSecretBox::Unprotect(bad), ESecretBoxError);
  // Text without the "kwsb1:" prefix comes back unchanged, and an empty string is not wrapped at
  // all.
  EXPECT_EQ(TSecretBox::Unprotect("legacy clear"), "legacy clear");
  EXPECT_EQ(TSecretBox::Protect(QString()), QString());
}

// Several processes protecting their first password at the same moment, with
// no key stored yet, must end up with one key: each one's data stays readable.
TEST(SecretBoxKey, ProcessesStartingTogetherShareOneKey)
{
  KW_IN_PRIVATE_KEYRING();
  kwtest::TempDir out;
  // The pipe is a starting gate: read returns only when every copy of the write end is closed, so
  // each child closes its own first.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  constexpr int KProcesses = 6;
  std::vector<pid_t> children;
  for (int i = 0; i < KProcesses; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(go[1]);
      char c;
      (void)::read(go[0], &c, 1); // all start when the pipe closes
      int rc = 0;
      try {
        kwtest::WriteFile(out.path() / std::to_string(i),
                          TSecretBox::Protect(QStringLiteral("hasło")).toStdString());
      } catch (...) {
        // The parent sees only the exit status, so an exception becomes code 1.
        rc = 1;
      }
      ::_exit(rc);
    }
    children.push_back(pid);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  for (int i = 0; i < KProcesses; ++i) {
    const QString stored = QString::fromStdString(kwtest::ReadFile(out.path() / std::to_string(i)));
    // The parent reads every result with the one stored key; text protected under another key
    // would throw here.
    EXPECT_EQ(TSecretBox::Unprotect(stored), QStringLiteral("hasło")) << i;
  }
}

} // namespace
