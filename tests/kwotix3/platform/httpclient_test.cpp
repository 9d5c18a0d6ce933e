// The desktop's own HTTP client against loopback stand-ins.
#include "platform/httpclient.h"
#include "support/standin.h"

#include <gtest/gtest.h>

namespace {

// A redirect is answered, not followed: never from https down to plain
// http, where the answer could be read or changed on the way.
TEST(HttpClient, RedirectIsNotFollowed)
{
  kwtest::StandIn tls("filehost.py", {.Tls = true});
  kwtest::StandIn plain("filehost.py");
  THttpRequest req;
  req.CaFile = QString::fromStdString(tls.CaFile());
  req.TimeoutMs = 10000;
  for (const std::string &to : {plain.BaseUrl() + "/file/10", std::string("/file/10")}) {
    SCOPED_TRACE(to);
    req.Url = QString::fromStdString(tls.BaseUrl() + "/goto?to=" + to);
    const THttpReply r = HttpPerform(req);
    EXPECT_TRUE(r.Answered) << r.Error.toStdString();
    EXPECT_EQ(r.Status, 302);
    EXPECT_TRUE(r.Body.isEmpty());
  }
  EXPECT_TRUE(plain.Journal().empty()) << "nothing may go on without TLS";
  EXPECT_EQ(tls.Journal().size(), 2u);
}

} // namespace
