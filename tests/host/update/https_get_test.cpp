#include "host/update/https_get.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "box/setup/certificates.h"
#include "platform/paths.h"
#include "services/feedd/feed_server.h"
#include "tests/host/update/temporary_folder.h"
#include "tests/support/public_authority.h"
#include "tests/support/script_server.h"
#include "tests/support/wait.h"

namespace kalo {
namespace {

using namespace std::chrono_literals;
using test::ScriptClient;
using test::ScriptServer;

HttpsLimits Short() {
  HttpsLimits limits;
  limits.connect = 2s;
  limits.stall = 400ms;
  limits.whole = 1500ms;
  limits.bytes = 1000;
  return limits;
}

// For tests in which time is not what matters: a handshake on a busy machine takes as long as it
// takes.
HttpsLimits Patient() {
  HttpsLimits limits;
  limits.bytes = 1000;
  return limits;
}

struct Fetched {
  std::optional<std::string> text;
  FetchResult result;
};

Fetched Get(const std::string& url, const HttpsLimits& limits = Short()) {
  Fetched fetched;
  fetched.text = HttpsGetText(url, limits, fetched.result);
  return fetched;
}

Fetched GetFrom(const ScriptServer::Script& script, const HttpsLimits& limits = Short()) {
  const ScriptServer server(script);
  return Get(server.Url() + "/x", limits);
}

TEST(HttpsGet, GivesTheWholeBody) {
  const Fetched fetched =
      GetFrom([](const ScriptClient& c) { c.Send(ScriptServer::Answer("200 OK", "words")); });
  EXPECT_EQ(fetched.text, "words");
  EXPECT_EQ(fetched.result.status, 200);
  EXPECT_EQ(fetched.result.error, "");
}

TEST(HttpsGet, AnEmptyBodyIsABody) {
  EXPECT_EQ(GetFrom([](const ScriptClient& c) { c.Send(ScriptServer::Answer("200 OK", "")); }).text,
            "");
}

TEST(HttpsGet, SendsNoCompressionNoCookieAndANameOfItsOwn) {
  const ScriptServer server(
      [](const ScriptClient& c) { c.Send(ScriptServer::Answer("200 OK", "x")); });
  (void)Get(server.Url() + "/p?q=1");
  const std::string request = server.Requests().at(0);
  EXPECT_TRUE(request.starts_with("GET /p?q=1 HTTP/1.1\r\n")) << request;
  EXPECT_NE(request.find("User-Agent: kalo-mesh\r\n"), std::string::npos);
  EXPECT_EQ(request.find("Accept-Encoding"), std::string::npos);
  EXPECT_EQ(request.find("Cookie"), std::string::npos);
  EXPECT_EQ(request.find("Range"), std::string::npos);
}

TEST(HttpsGet, RefusesEveryOtherStatus) {
  for (const char* status : {"204 No", "206 Part", "301 Moved", "404 Not", "500 Bad", "503 Busy"}) {
    const Fetched fetched =
        GetFrom([status](const ScriptClient& c) { c.Send(ScriptServer::Answer(status, "page")); });
    EXPECT_FALSE(fetched.text) << status;
    EXPECT_EQ(fetched.result.outcome, FetchOutcome::kRefused) << status;
  }
}

TEST(HttpsGet, HalfAnAnswerIsNone) {
  const Fetched fetched = GetFrom(
      [](const ScriptClient& c) { c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhalf"); });
  EXPECT_FALSE(fetched.text);
  EXPECT_EQ(fetched.result.outcome, FetchOutcome::kUnreachable);
}

TEST(HttpsGet, GivesUpAtAServerThatHangs) {
  const Fetched before = GetFrom([](const ScriptClient& c) { c.WaitForEnd(); });
  EXPECT_EQ(before.result.outcome, FetchOutcome::kTimeout);
  const Fetched within = GetFrom([](const ScriptClient& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nx");
    c.WaitForEnd();
  });
  EXPECT_EQ(within.result.outcome, FetchOutcome::kTimeout);
}

TEST(HttpsGet, CutsAServerThatDrips) {
  const Fetched fetched = GetFrom([](const ScriptClient& c) {
    c.Send("HTTP/1.1 200 OK\r\n\r\n");
    (void)test::WaitFor([&] { return !c.Send("x"); });  // two hundred bytes a second
  });
  EXPECT_FALSE(fetched.text);
  EXPECT_EQ(fetched.result.outcome, FetchOutcome::kTimeout) << fetched.result.error;
}

TEST(HttpsGet, RefusesWhatIsTooLargeAnnouncedOrNot) {
  const Fetched announced = GetFrom([](const ScriptClient& c) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 1001\r\n\r\nx");
    c.WaitForEnd();
  });
  EXPECT_EQ(announced.result.outcome, FetchOutcome::kTooLarge);
  const Fetched streamed = GetFrom(
      [](const ScriptClient& c) { c.Send("HTTP/1.1 200 OK\r\n\r\n" + std::string(1001, 'x')); });
  EXPECT_EQ(streamed.result.outcome, FetchOutcome::kTooLarge);
}

TEST(HttpsGet, FollowsNoRedirectToPlainHttp) {
  const ScriptServer target(
      [](const ScriptClient& c) { c.Send(ScriptServer::Answer("200 OK", "secret")); });
  const Fetched fetched = GetFrom([&target](const ScriptClient& c) {
    c.Send(ScriptServer::Answer("302 Found", "", "Location: " + target.Url() + "/\r\n"));
  });
  EXPECT_FALSE(fetched.text);
  EXPECT_TRUE(target.Requests().empty());
}

TEST(HttpsGet, AsksNoProxyOfTheEnvironment) {
  const ScriptServer proxy(
      [](const ScriptClient& c) { c.Send(ScriptServer::Answer("200 OK", "proxy")); });
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) {
    ASSERT_EQ(setenv(name, proxy.Url().c_str(), 1), 0);
  }
  EXPECT_EQ(
      GetFrom([](const ScriptClient& c) { c.Send(ScriptServer::Answer("200 OK", "own")); }).text,
      "own");
  EXPECT_EQ(Get("https://127.0.0.1:1/").result.outcome, FetchOutcome::kUnreachable);
  EXPECT_TRUE(proxy.Requests().empty());
  for (const char* name : {"http_proxy", "https_proxy", "all_proxy"}) unsetenv(name);
}

TEST(HttpsGet, TellsWhatCannotBeReached) {
  std::string url;
  {
    url = ScriptServer([](const ScriptClient&) {}).Url();
  }
  EXPECT_EQ(Get(url).result.outcome, FetchOutcome::kUnreachable);
  for (const char* bad : {"", "nonsense", "ftp://127.0.0.1/", "file:///etc/passwd",
                          "http://user:word@127.0.0.1:1/"}) {
    EXPECT_EQ(Get(bad).result.outcome, FetchOutcome::kUnreachable) << bad;
  }
}

class PartSink : public BodySink {
 public:
  bool Begin(std::uint64_t from, const std::string& tag) override {
    begin += std::to_string(from) + " " + tag;
    return true;
  }
  bool Take(std::string_view piece) override {
    text += piece;
    return takes;
  }

  std::string begin;
  std::string text;
  bool takes = true;
};

TEST(HttpsGet, AsksForARestAndTellsWhetherItIsOne) {
  const ScriptServer server([](const ScriptClient& c) {
    const bool part = c.Request().find("If-Range: \"a\"\r\n") != std::string::npos;
    c.Send(ScriptServer::Answer(part ? "206 Part" : "200 OK", part ? "rest" : "whole",
                                "ETag: \"b\"\r\n"));
  });
  PartSink rest;
  EXPECT_EQ(HttpsGet({server.Url(), 5, "\"a\""}, Short(), rest).outcome, FetchOutcome::kOk);
  EXPECT_NE(server.Requests().at(0).find("Range: bytes=5-\r\n"), std::string::npos);
  EXPECT_EQ(rest.begin, "5 \"b\"");
  EXPECT_EQ(rest.text, "rest");
  PartSink whole;
  EXPECT_EQ(HttpsGet({server.Url(), 5, "\"old\""}, Short(), whole).outcome, FetchOutcome::kOk);
  EXPECT_EQ(whole.begin, "0 \"b\"");
}

TEST(HttpsGet, AWeakTagIsNone) {
  const ScriptServer server([](const ScriptClient& c) {
    c.Send(ScriptServer::Answer("200 OK", "x", "eTaG: W/\"b\"\r\n"));
  });
  PartSink sink;
  (void)HttpsGet({server.Url(), 0, ""}, Short(), sink);
  EXPECT_EQ(sink.begin, "0 ");
}

TEST(HttpsGet, EndsWhenTheSinkWantsNoMore) {
  PartSink full;
  full.takes = false;
  const ScriptServer server(
      [](const ScriptClient& c) { c.Send(ScriptServer::Answer("200 OK", "x")); });
  EXPECT_EQ(HttpsGet({server.Url(), 0, ""}, Short(), full).outcome, FetchOutcome::kCannotStore);
  PartSink cancelled;
  HttpsLimits limits = Short();
  limits.is_cancelled = [] { return true; };
  const ScriptServer hanging([](const ScriptClient& c) { c.WaitForEnd(); });
  EXPECT_EQ(HttpsGet({hanging.Url(), 0, ""}, limits, cancelled).outcome, FetchOutcome::kCancelled);
}

// Over TLS, against the feed's own server.
class HttpsTrust : public testing::Test {
 protected:
  HttpsTrust() { (void)folder_.Write("v1/x.json", "list"); }
  HttpsTrust(const HttpsTrust&) = delete;
  HttpsTrust& operator=(const HttpsTrust&) = delete;
  ~HttpsTrust() override { std::filesystem::remove(KALO::paths::kFeedAuthorities); }

  static void Trust(const box::CertificateAuthority& authority) {
    const std::filesystem::path path = KALO::paths::kFeedAuthorities;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << authority.Certificate();
  }
  Fetched GetOverTls(const box::Subject& subject) const {
    const box::Credential credential = authority_.Issue(subject);
    const feedd::FeedServer server(
        {folder_.Path(""), "127.0.0.1", 0, credential.certificate, credential.key});
    return Get(server.Url() + "/v1/x.json", Patient());
  }

  // Asks a plain server, which sends on to one over TLS.
  Fetched GetRedirected(const box::Subject& subject) const {
    const box::Credential credential = authority_.Issue(subject);
    const feedd::FeedServer target(
        {folder_.Path(""), "127.0.0.1", 0, credential.certificate, credential.key});
    return GetFrom(
        [&target](const ScriptClient& c) {
          c.Send(ScriptServer::Answer("302 Found", "page",
                                      "Location: " + target.Url() + "/v1/x.json\r\n"));
        },
        Patient());
  }

  test::TemporaryFolder folder_;
  box::CertificateAuthority authority_{"Maker"};
};

TEST_F(HttpsTrust, TakesWhatTheAuthorityVouchesFor) {
  Trust(authority_);
  const Fetched fetched = GetOverTls({"feed", {}, {"127.0.0.1"}});
  EXPECT_EQ(fetched.text, "list") << fetched.result.error;
}

TEST_F(HttpsTrust, RefusesAnotherAuthorityAndAnotherName) {
  Trust(box::CertificateAuthority("Somebody"));
  EXPECT_EQ(GetOverTls({"feed", {}, {"127.0.0.1"}}).result.outcome, FetchOutcome::kUntrusted);
  Trust(authority_);
  EXPECT_EQ(GetOverTls({"feed", {}, {"127.0.0.2"}}).result.outcome, FetchOutcome::kUntrusted);
  std::filesystem::remove(KALO::paths::kFeedAuthorities);
  EXPECT_EQ(GetOverTls({"feed", {}, {"127.0.0.1"}}).result.outcome, FetchOutcome::kUntrusted)
      << "no public authority vouches for it";
}

TEST_F(HttpsTrust, RefusesWhatOnlyAPublicAuthorityVouchesFor) {
  const test::PublicAuthority everybodys(authority_.Certificate());
  Trust(box::CertificateAuthority("Somebody"));
  EXPECT_EQ(GetOverTls({"feed", {}, {"127.0.0.1"}}).result.outcome, FetchOutcome::kUntrusted);
}

TEST_F(HttpsTrust, FollowsARedirectToHttps) {
  Trust(authority_);
  const Fetched fetched = GetRedirected({"feed", {}, {"127.0.0.1"}});
  EXPECT_EQ(fetched.text, "list") << fetched.result.error;
  EXPECT_EQ(fetched.result.status, 200);
}

TEST_F(HttpsTrust, ARedirectsTargetMustBeTrustedToo) {
  Trust(box::CertificateAuthority("Somebody"));
  const Fetched fetched = GetRedirected({"feed", {}, {"127.0.0.1"}});
  EXPECT_FALSE(fetched.text);
  EXPECT_EQ(fetched.result.outcome, FetchOutcome::kUntrusted);
}

TEST_F(HttpsTrust, AFileOfAuthoritiesThatCannotBeReadTrustsNobody) {
  Trust(authority_);
  for (const char* text : {"", "no certificate"}) {
    std::ofstream(KALO::paths::kFeedAuthorities) << text;
    const Fetched fetched = GetOverTls({"feed", {}, {"127.0.0.1"}});
    EXPECT_FALSE(fetched.text) << text;
    EXPECT_EQ(fetched.result.outcome, FetchOutcome::kUntrusted) << text;
  }
}

}  // namespace
}  // namespace kalo
