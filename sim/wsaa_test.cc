// SPDX-License-Identifier: Apache-2.0
#include "wsaa.h"

#include <gtest/gtest.h>
#include <openssl/cms.h>

#include <functional>

#include "state.h"
#include "test_harness.h"

namespace afipsim {
namespace {

// Exercises the simulator's login over HTTP: certificates are issued or forged, a ticket request
// is signed with them and posted, and the tests check the status, the fault or the issued ticket.
// The WsaaTest tests share one running harness, including its certificates, its tickets and its
// clock, so each test issues identities of its own. Request times are offsets from the harness's
// clock rather than wall time. The last test starts a separate harness because it needs other
// server options.
constexpr int64_t kHour = 3600 * 1000;

// Holds one harness for the whole suite, not one per test. What a test registers, logs in or sets
// on the clock stays in place for the tests that run after it.
class WsaaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { harness_ = new SimHarness(); }
  static void TearDownTestSuite() {
    delete harness_;
    harness_ = nullptr;
  }
  SimHarness& h() { return *harness_; }
  // Builds a ticket request whose times are millisecond offsets from the harness's present.
  // Tra(-kHour, kHour) was generated an hour ago and expires in an hour, which is the acceptable
  // request the tests start from.
  std::string Tra(int64_t gen_offset, int64_t exp_offset,
                  const std::string& service = "wsremcarne") {
    return MakeTra(LocalXsTime(h().now_ms() + gen_offset), LocalXsTime(h().now_ms() + exp_offset),
                   service);
  }
  static SimHarness* harness_;
};

SimHarness* WsaaTest::harness_ = nullptr;

// A certificate signed by a CA other than the simulator's.
Identity ForeignIdentity(int64_t now_s) {
  EvpPkeyPtr key = GenerateRsaKey(2048);
  CertProfile profile;
  profile.subject = {{"C", "AR"}, {"CN", "intruso"}, {"serialNumber", "CUIT 20111111112"}};
  // The validity window spans the present, so the issuer is the only thing wrong with this
  // certificate and a date fault cannot hide the untrusted one.
  profile.not_before = now_s - 3600;
  profile.not_after = now_s + 86400;
  // With no issuer certificate and its own key as the signing key, the certificate does not chain
  // to the simulator's CA.
  X509Ptr cert = MakeCertificate(profile, key.get(), nullptr, key.get());
  return {std::move(cert), std::move(key)};
}

// A certificate of the simulator's CA that was never registered.
Identity UnregisteredIdentity(const std::string& state_dir, int64_t now_s) {
  Authority authority;
  std::string error;
  // Opening the harness's own state directory yields the CA the simulator trusts, so the
  // certificate made below passes the issuer check and fails only because nobody registered it.
  EXPECT_TRUE(EnsureState(StatePaths(state_dir), now_s, &authority, &error)) << error;
  EvpPkeyPtr key = GenerateRsaKey(2048);
  CertProfile profile;
  profile.subject = {{"C", "AR"}, {"CN", "sin-alta"}, {"serialNumber", "CUIT 20111111112"}};
  profile.not_before = now_s - 3600;
  profile.not_after = now_s + 86400;
  X509Ptr cert =
      MakeCertificate(profile, key.get(), authority.ca_cert.get(), authority.ca_key.get());
  return {std::move(cert), std::move(key)};
}

// Changes the first occurrence only and returns the text untouched when from is absent. A case
// whose search text no longer matches would therefore send an unaltered request.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t pos = s.find(from);
  if (pos != std::string::npos) s.replace(pos, from.size(), to);
  return s;
}

// Each case spoils one aspect of an otherwise acceptable request, so the fault code shows which
// check answered.
TEST_F(WsaaTest, EveryCheckAnswersAfipsFault) {
  const int64_t now_s = h().now_ms() / 1000;
  Identity good = h().Issue("20111111112", "faults");
  // This one starts 86400 seconds from now; the expired one below started ten days ago and its
  // short life is already over.
  Identity future = h().Issue("20111111112", "future", {}, now_s + 86400);
  Identity expired = h().Issue("20111111112", "expired", {}, now_s - 10 * 86400, 2);
  Identity foreign = ForeignIdentity(now_s);
  Identity unregistered = UnregisteredIdentity(h().root() + "/state", now_s);
  const std::string tra = Tra(-kHour, kHour);

  struct Case {
    const char* name;
    // A function rather than a ready string, so a request is built and signed only when the loop
    // reaches its case.
    std::function<std::string()> in0;
    const char* faultcode;
    const char* faultstring;  // "" when not checked
  };
  const Case cases[] = {
      {"bad base64", [] { return std::string("no es base64!"); }, "ns1:cms.bad.base64",
       "No se puede decodificar el BASE64"},
      {"not a CMS", [] { return Base64Encode("hola"); }, "ns1:cms.bad", "El CMS no es valido"},
      {"no signer certificate", [&] { return SignCms(tra, good, CMS_NOCERTS); },
       "ns1:cms.cert.notFound", "No se ha encontrado certificado de firmador"},
      {"content altered after signing",
       [&] {
         // Both service names have ten letters, so the DER lengths still hold and the CMS still
         // parses; only the signature stops matching the content.
         std::string der = *Base64Decode(SignCms(tra, good));
         return Base64Encode(Replace(der, "wsremcarne", "wsremcarnx"));
       },
       "ns1:cms.sign.invalid", ""},
      {"certificate not yet valid", [&] { return SignCms(tra, future); }, "ns1:cms.cert.invalid",
       "Certificado con fecha de generacion posterior a la actual"},
      {"certificate expired", [&] { return SignCms(tra, expired); }, "ns1:cms.cert.expired",
       "Certificado expirado"},
      {"foreign CA", [&] { return SignCms(tra, foreign); }, "ns1:cms.cert.untrusted",
       "Certificado no emitido por AC de confianza"},
      {"request against its schema",
       [&] { return SignCms(Replace(tra, "<uniqueId>1417549073</uniqueId>", ""), good); },
       "ns1:xml.bad", ""},
      {"wrong destination", [&] { return SignCms(Replace(tra, "cn=wsaahomo", "cn=wsaa"), good); },
       "ns1:xml.destination.invalid", ""},
      {"generation in the future", [&] { return SignCms(Tra(kHour, 2 * kHour), good); },
       "ns1:xml.generationTime.invalid",
       "generationTime posee formato o dato inválido (ej: en el futuro o más de 24 horas de "
       "antigüedad)"},
      {"generation older than a day", [&] { return SignCms(Tra(-25 * kHour, kHour), good); },
       "ns1:xml.generationTime.invalid", ""},
      {"expiration passed", [&] { return SignCms(Tra(-2 * kHour, -kHour), good); },
       "ns1:xml.expirationTime.expired", ""},
      {"expiration too far", [&] { return SignCms(Tra(-kHour, 25 * kHour), good); },
       "ns1:xml.expirationTime.invalid", ""},
      {"unknown service", [&] { return SignCms(Tra(-kHour, kHour, "wsnoexiste"), good); },
       "ns1:wsn.notFound", ""},
      {"service not granted", [&] { return SignCms(Tra(-kHour, kHour, "wsfe"), good); },
       "ns1:coe.notAuthorized", "Computador no autorizado a acceder al servicio"},
      {"certificate never registered", [&] { return SignCms(tra, unregistered); },
       "ns1:coe.notAuthorized", ""},
  };
  for (const Case& c : cases) {
    // All cases share the assertions below, so the trace is what names the failing one.
    SCOPED_TRACE(c.name);
    HttpReply r = HttpPost(h().wsaa_url(), LoginEnvelope(c.in0()), "None", h().ca());
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(FirstText(r.body, "faultcode"), c.faultcode);
    if (*c.faultstring) {
      EXPECT_EQ(FirstText(r.body, "faultstring"), c.faultstring);
    }
    EXPECT_EQ(FirstText(r.body, "exceptionName"),
              "gov.afip.desein.dvadac.sua.view.wsaa.LoginFault");
    // Compared as raw text because FirstText looks only at the content, while the prefix and its
    // namespace declaration are part of the expected shape too.
    EXPECT_NE(r.body.find("<faultcode xmlns:ns1=\"http://xml.apache.org/axis/\">"),
              std::string::npos);
    EXPECT_EQ(r.body.find('\n'), std::string::npos) << "a fault is one line";
  }
}

TEST_F(WsaaTest, TicketHasAfipsShapeAndItsTokenNamesTheRelations) {
  Identity id = h().Issue("20111111112", "forma", {"30714170372"});
  HttpReply r = h().Login(id, Tra(-kHour, kHour));
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.content_type, "text/xml;charset=utf-8");
  // The ticket travels as text inside loginCmsReturn, so it is extracted first and then searched
  // as a document of its own.
  std::string inner = FirstText(r.body, "loginCmsReturn");
  EXPECT_EQ(inner.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                        "<loginTicketResponse version=\"1.0\">",
                        0),
            0u);
  // Source and destination are seen from the answer: WSAA is the source and the certificate's
  // subject is the destination.
  EXPECT_EQ(FirstText(inner, "source"), "CN=wsaahomo, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239");
  EXPECT_EQ(FirstText(inner, "destination"),
            "SERIALNUMBER=CUIT 20111111112, CN=forma, O=afip-sim, C=AR");
  // Twelve hours of life, written with milliseconds and Argentina's offset.
  auto gen = ParseXsDateTime(FirstText(inner, "generationTime"));
  auto exp = ParseXsDateTime(FirstText(inner, "expirationTime"));
  ASSERT_TRUE(gen && exp);
  EXPECT_EQ(*exp - *gen, 12 * kHour);
  // The date and time up to the seconds take 19 characters, as in 2024-01-31T10:20:30, so the rest
  // is the milliseconds and the offset.
  EXPECT_EQ(FirstText(inner, "expirationTime").substr(19), ".000-03:00");
  std::string sso = *Base64Decode(FirstText(inner, "token"));
  EXPECT_NE(sso.find("<sso version=\"2.0\">"), std::string::npos);
  EXPECT_NE(sso.find("service=\"wsremcarne\""), std::string::npos);
  // The certificate's own CUIT is a relation along with the one granted when it was issued.
  EXPECT_NE(sso.find("<relation key=\"20111111112\" reltype=\"4\"/>"), std::string::npos);
  EXPECT_NE(sso.find("<relation key=\"30714170372\" reltype=\"4\"/>"), std::string::npos);
  EXPECT_GE(r.body.size(), 1200u);
}

TEST_F(WsaaTest, SecondTicketIsRefusedWithinTheReuseWindowOnly) {
  Identity id = h().Issue("20111111112", "reuso");
  ASSERT_EQ(h().Login(id, Tra(-kHour, kHour)).status, 200);
  HttpReply again = h().Login(id, Tra(-kHour, kHour));
  EXPECT_EQ(FirstText(again.body, "faultcode"), "ns1:coe.alreadyAuthenticated");
  EXPECT_EQ(FirstText(again.body, "faultstring"),
            "El CEE ya posee un TA valido para el acceso al WSN solicitado");
  // Eleven minutes pass the ten-minute default of WsaaConfig, while the first ticket, with its
  // twelve hours, is still valid. Success here shows that the window decides, not the ticket's
  // expiration.
  h().sim().clock().SetFixed(h().now_ms() + 11 * 60 * 1000);
  EXPECT_EQ(h().Login(id, Tra(-kHour, kHour)).status, 200);
}

TEST_F(WsaaTest, RequestWithoutSoapActionIsRefused) {
  // The signed request is acceptable in itself; only the null action in place of "None" sets it
  // apart from the other posts.
  Identity id = h().Issue("20111111112", "sinaccion");
  HttpReply r =
      HttpPost(h().wsaa_url(), LoginEnvelope(SignCms(Tra(-kHour, kHour), id)), nullptr, h().ca());
  EXPECT_EQ(r.status, 500);
  EXPECT_EQ(FirstText(r.body, "faultcode"), "ns1:Client.NoSOAPAction");
}

TEST(WsaaWindowTest, ZeroWindowIssuesATicketEveryTime) {
  ServerOptions options;
  // Zero turns the reuse rule off, so two logins in a row with the same certificate, service and
  // request must both get a ticket.
  options.reuse_window_ms = 0;
  options.production = true;
  SimHarness h(options);
  Identity id = h.Issue("20111111112", "prod");
  int64_t now = h.now_ms();
  // The destination is given explicitly because production's DN says cn=wsaa, not the cn=wsaahomo
  // of the other tests' requests.
  std::string tra = MakeTra(LocalXsTime(now - kHour), LocalXsTime(now + kHour), "wsremcarne",
                            "cn=wsaa,o=AFIP,c=AR,serialNumber=CUIT 33693450239");
  HttpReply first = h.Login(id, tra);
  // Production's WSAA address carries "?WSDL"; a POST there is a login.
  HttpReply second =
      HttpPost(h.wsaa_url() + "?WSDL", LoginEnvelope(SignCms(tra, id)), "None", h.ca());
  ASSERT_EQ(first.status, 200) << first.body;
  ASSERT_EQ(second.status, 200) << second.body;
  EXPECT_EQ(FirstText(FirstText(first.body, "loginCmsReturn"), "source"),
            "CN=wsaa, O=AFIP, C=AR, SERIALNUMBER=CUIT 33693450239");
}

}  // namespace
}  // namespace afipsim
