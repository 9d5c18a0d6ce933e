#include "support/standin.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// May be called several times for one body, so it appends. Returning less than s * n would make
// libcurl abort the transfer.
size_t Collect(char *p, size_t s, size_t n, void *ud)
{
  static_cast<std::string *>(ud)->append(p, s * n);
  return s * n;
}

struct Reply
{
  CURLcode Code = CURLE_OK;
  long Status = 0;
  std::string Body;
};

// An empty ca keeps libcurl's default certificates, and a non-null post turns the GET into a POST.
// HTTP errors such as 404 still give CURLE_OK; Status stays 0 when no response came.
Reply Fetch(const std::string &url, const std::string &ca, const char *post = nullptr)
{
  Reply r;
  CURL *c = curl_easy_init();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.Body);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, 10L);
  if (!ca.empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  if (post)
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, post);
  r.Code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.Status);
  curl_easy_cleanup(c);
  return r;
}

TEST(StandIn, AnswersOverHttpsWithItsTestCaAndKeepsAJournal)
{
  kwtest::StandIn s("echo.py", {.Tls = true});
  ASSERT_FALSE(s.CaFile().empty());
  Reply r = Fetch(s.BaseUrl() + "/echo/abc?x=1", s.CaFile(), "hello");
  ASSERT_EQ(r.Code, CURLE_OK) << curl_easy_strerror(r.Code);
  EXPECT_EQ(r.Status, 201);
  EXPECT_NE(r.Body.find("\"name\": \"abc\""), std::string::npos) << r.Body;

  // Without the test CA the peer is not trusted.
  Reply untrusted = Fetch(s.BaseUrl() + "/ping", "/etc/ssl/certs/ca-certificates.crt");
  EXPECT_NE(untrusted.Code, CURLE_OK);

  auto journal = s.Journal();
  ASSERT_GE(journal.size(), 1u);
  EXPECT_NE(journal[0].find("\"path\": \"/echo/abc\""), std::string::npos) << journal[0];
  EXPECT_NE(journal[0].find("\"body\": \"hello\""), std::string::npos) << journal[0];

  s.Stop();
  EXPECT_FALSE(s.Running());
  Reply after = Fetch(s.BaseUrl() + "/ping", s.CaFile());
  EXPECT_EQ(after.Code, CURLE_COULDNT_CONNECT);
}

TEST(StandIn, UnknownRouteIs404AndLifetimeIsBounded)
{
  kwtest::StandIn s("echo.py", {.Tls = false, .LifetimeSeconds = 1.5});
  Reply r = Fetch(s.BaseUrl() + "/nothing", "");
  ASSERT_EQ(r.Code, CURLE_OK);
  EXPECT_EQ(r.Status, 404);
  // Waits up to 50 * 100 ms = 5 s for a lifetime of 1.5 s, leaving room for a slow machine.
  for (int i = 0; i < 50 && s.Running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(s.Running()) << "stand-in outlived its lifetime";
}

} // namespace
