// What `keydepot show` tells of certificates and keys, against answers
// recorded once: the same source runs on every system, so each system's
// certificate library is held to the same text.
#include "der_reader.h"
#include "item_summary.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kdcli {
namespace {

Json Objects(std::string_view item) {
  const auto* data = reinterpret_cast<const unsigned char*>(item.data());
  return DescribeItem(data, item.size(), false)["objects"];
}

// The DER inside a PEM block (or of base64 text).
std::vector<std::uint8_t> Der(std::string_view text) {
  std::string base64;
  const std::size_t marker = text.find("-----\n");
  for (std::size_t at = marker == std::string_view::npos ? 0 : marker + 6; at < text.size() && text[at] != '-'; ++at) {
    if (text[at] != '\n') base64 += text[at];
  }
  kdp::WipedBytes der;
  EXPECT_TRUE(der::DecodeBase64(base64, &der));
  return {der.data(), der.data() + der.size()};
}

Json DerObjects(const std::vector<std::uint8_t>& der) { return DescribeItem(der.data(), der.size(), false)["objects"]; }

constexpr std::string_view kEcCert = R"(-----BEGIN CERTIFICATE-----
MIIB4DCCAYagAwIBAgIEAP8BAjAKBggqhkjOPQQDAjAmMRMwEQYDVQQDDApGaXh0
dXJlIENBMQ8wDQYDVQQHDAZCZXJsaW4wHhcNMjAwMjI5MTIwMDA1WhcNNDkxMjMx
MjM1OTU5WjCByTELMAkGA1UEBhMCREUxHTAbBgNVBAoMFE3DvGxsZXIsIFPDtmhu
ZSAmIENvMR4wCgYDVQQLDANSK0QwEAYKCZImiZPyLGQBAQwCdTExFTATBgNVBAMM
DCBsZWFkI1wgInEiIDEaMBgGCSqGSIb3DQEJARYLYUBiLmV4YW1wbGUxDTALBgQq
AwQFDANvZGQxETAPBgNVBAUMCHRhYgloZXJlMRcwFQYKCZImiZPyLGQBGRYHZXhh
bXBsZTENMAsGA1UECB4ETi1lhzBZMBMGByqGSM49AgEGCCqGSM49AwEHA0IABCYD
lK4UlZiGX2vFH6vgnzKQsbWalPxn57KbeXipetCfSd/+KGC4cbAfl+JEFO6Ng2/j
3J1LgSsFmAHKz9r+/f8wCgYIKoZIzj0EAwIDSAAwRQIgbCGmEl1Igh10ldvE1IgY
mfq2C8C77nMwSxRMXptl6fcCIQCX3HLsOJ394MkS/3KmSnA/qddDVFCNLdcwu9RI
HUAOGg==
-----END CERTIFICATE-----
)";

constexpr std::string_view kRsaCert = R"(-----BEGIN CERTIFICATE-----
MIIBwTCCASmgAwIBAgIBATANBgkqhkiG9w0BAQsFADAmMRMwEQYDVQQDDApGaXh0
dXJlIENBMQ8wDQYDVQQHDAZCZXJsaW4wHhcNOTkwMTAxMDAwMDAwWhcNMDEwMTAx
MDAwMDAwWjAmMRMwEQYDVQQDDApGaXh0dXJlIENBMQ8wDQYDVQQHDAZCZXJsaW4w
gZ8wDQYJKoZIhvcNAQEBBQADgY0AMIGJAoGBYXTbrBKKpTjMAj5mTALbILyxi63Z
6KNuHAFB1xi1v6cU7KLnZbReDki3USrxRByJruGVARWnfpw4ERXLy6nTQXg01UCK
jzINZRH3m07VR7V38i2O9xao/2RpHYKvqKxiRA8a5a3tN4NJqDeQWILAicJniN6q
zlul7u86LSBdAQCzAgMBAAEwDQYJKoZIhvcNAQELBQADgYIALx4OW7tquLRzk+pP
a6JojMwgthRFxtPGNoVwxm5z5gMYoeNpM+ZO8JrqJTnvCipfoCybz158thKSxuAR
vY815EAVlBQNe9OsgLZ1DJbryLwk7O7nNs8Swed4l6frDUSSI7lBFxkwSNh9rgwR
xJAIdgFsCx4jI27R4OALKbSJY1H1
-----END CERTIFICATE-----
)";

constexpr std::string_view kReq = R"(-----BEGIN CERTIFICATE REQUEST-----
MIIBZjCBzwIBADAmMRMwEQYDVQQDDApGaXh0dXJlIENBMQ8wDQYDVQQHDAZCZXJs
aW4wgZ8wDQYJKoZIhvcNAQEBBQADgY0AMIGJAoGBYXTbrBKKpTjMAj5mTALbILyx
i63Z6KNuHAFB1xi1v6cU7KLnZbReDki3USrxRByJruGVARWnfpw4ERXLy6nTQXg0
1UCKjzINZRH3m07VR7V38i2O9xao/2RpHYKvqKxiRA8a5a3tN4NJqDeQWILAicJn
iN6qzlul7u86LSBdAQCzAgMBAAGgADANBgkqhkiG9w0BAQsFAAOBggBFnjsl9jc9
LqpU/K+XIhhmtcUQbd2tt3BmcrRALNgMK5yvP9WClrSK6hqZ85dcGXmMrCWrIDh3
QiW3NXPVmnLCprp5Ql2g0H0hsQPv00uUfYgIUKARQjd6JVGoca+KKUvBxdPe2EVc
zjbbE8E7Ds7wgU6GnjNt2HUMB6//nqa/J7A=
-----END CERTIFICATE REQUEST-----
)";

constexpr std::string_view kEcPkcs8 = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgjBg+hMmD/lZhHlbA
EZrgWmvRHtnkFzHhgj1ooC8EHr6hRANCAAQmA5SuFJWYhl9rxR+r4J8ykLG1mpT8
Z+eym3l4qXrQn0nf/ihguHGwH5fiRBTujYNv49ydS4ErBZgBys/a/v3/
-----END PRIVATE KEY-----
)";

constexpr std::string_view kEcSec1 = R"(-----BEGIN EC PRIVATE KEY-----
MIGkAgEBBDA0OJCgmAVvZveO5lkUBlsHVxyG6uOrUei7a2Rim3di06tgvuNbyKia
D8XoxrRJ3IGgBwYFK4EEACKhZANiAASfTCrp/G/q9VGlJYdxb0kLr2X80HXlcMKL
bTbcBQPwoQXtBaIAKZ/I9Q+ZFKyihS76Cs5+MfQ8g+fE4UNheu6qenpjG5RR1VPT
hI9qGKq6i7RI7gkLBmRWGL2ukiTEPwA=
-----END EC PRIVATE KEY-----
)";

constexpr std::string_view kRsaPkcs1 = R"(-----BEGIN RSA PRIVATE KEY-----
MIICXwIBAAKBgWF026wSiqU4zAI+ZkwC2yC8sYut2eijbhwBQdcYtb+nFOyi52W0
Xg5It1Eq8UQcia7hlQEVp36cOBEVy8up00F4NNVAio8yDWUR95tO1Ue1d/ItjvcW
qP9kaR2Cr6isYkQPGuWt7TeDSag3kFiCwInCZ4jeqs5bpe7vOi0gXQEAswIDAQAB
AoGBRayMGJsw8CqI/9movRMVonQE4v2p2r5szCzB64vI9Hn5ZayZjobC76dhF/CB
iNZ2QMcaBip7EvOQyfYxOyvw0sCfkApT5agzmxR1F2xr5NAKkrd1KTE0tRN9stuZ
+U8Dl6LnmW4DdCcaBRc+NFzOdklAcEW+qv62hLum7Y8/SV9BAkEOFczaJVRf36jZ
6r70PERNqiNmWt/ayCrHoPe2Y+Ms18TGPryWmtXVIClNEDPHeHz61R9zx9a3200D
VwGj4cbu8QJBButJhJawILrhKikN9O5wMJGG83uNr8mWB3lscAewEyVFimhex8Oq
rGQRArhKnKWgqfF+v0ObTiempCZYjPHPMeMCQQUDYVwreTJ+iry1Pq3zXWQ/MEZY
BeD66a8P7drvBoaJbbIZ1knMZltrDQguwh83FVS50m4FLLlXxrtvllfcHlAhAkEF
Vsv9JvYz22DiUpm1dcRWhgVXnvB/RBOkIts9O4Fv1KProIv6pA7wRasmqSTR6bCn
UnVWi4ms7kXVhs1vvSv/twJBAfmt+JQqcfoNcuYRcFU7OOx+2bJwYhdi6H5Zica1
O9GAL02NLekOONuaJv0xR44KxWD0Yk07/Iptfz4WfqzdBoQ=
-----END RSA PRIVATE KEY-----
)";

constexpr std::string_view kEdPkcs8 = R"(-----BEGIN PRIVATE KEY-----
MC4CAQAwBQYDK2VwBCIEINws6yIAuqeRNdUt2GwqcwFo5oRfsDWUBeLFudPnMl9n
-----END PRIVATE KEY-----
)";

constexpr std::string_view kEdPub = R"(-----BEGIN PUBLIC KEY-----
MCowBQYDK2VwAyEAn0H8caBVvM3lDe88mMFkidvwEu96VilKLpIXiPkbgOE=
-----END PUBLIC KEY-----
)";

constexpr std::string_view kRsaPub1 = R"(-----BEGIN RSA PUBLIC KEY-----
MIGJAoGBYXTbrBKKpTjMAj5mTALbILyxi63Z6KNuHAFB1xi1v6cU7KLnZbReDki3
USrxRByJruGVARWnfpw4ERXLy6nTQXg01UCKjzINZRH3m07VR7V38i2O9xao/2Rp
HYKvqKxiRA8a5a3tN4NJqDeQWILAicJniN6qzlul7u86LSBdAQCzAgMBAAE=
-----END RSA PUBLIC KEY-----
)";

constexpr std::string_view kEc521Pub = R"(-----BEGIN PUBLIC KEY-----
MIGbMBAGByqGSM49AgEGBSuBBAAjA4GGAAQBB1CAmPxdZlN3v3QoAZij71Pj0uay
MHmLt5lL+UwZd7O0APgrzuXZPX/OYWlRGb6GD1gtIHUF9oxQMxKBgNi/93sAOqQ7
v+4757VBjSBFVFx+CbTVOD0wP1RFAyPt31Q5s4KLYbbhx/xgVLnvkV045BiBlb3B
FtxtjsjnYsFCBWmVFkY=
-----END PUBLIC KEY-----
)";

constexpr std::string_view kEncryptedDer =
    "MIH0MF8GCSqGSIb3DQEFDTBSMDEGCSqGSIb3DQEFDDAkBBDJGBxnEQfmkmdbuMWZTdxNAgIIADAMBggqhkiG9w0CCQUAMB0GCWCG"
    "SAFlAwQBKgQQMd/QwE1Lv1xiRgej7xMtLQSBkIFuKSEvzLWU8EjsUcb3cwCCAB/ljWP6VAWUXJVQPIIKnsFYsq9tpKAwKSSu5ZwT"
    "b9B2oekAiWrJlTqZVy4+ban79Nk36YLhF4fnO78X8C1aYY4nGsX8Gjvz2+JoTw+0FnGMcgC7YeJCjR/eY9lshkgw2dCUBhRp2UGr"
    "wK/Y1F+mAy0GQGzqjDTWskqeloE8UA==";

constexpr std::string_view kBundleDer =
    "MIIEnwIBAzCCBFUGCSqGSIb3DQEHAaCCBEYEggRCMIIEPjCCAtoGCSqGSIb3DQEHBqCCAsswggLHAgEAMIICwAYJKoZIhvcNAQcB"
    "MF8GCSqGSIb3DQEFDTBSMDEGCSqGSIb3DQEFDDAkBBAGvUnQ/Ro+rc2wRWcWMQ8sAgJOIDAMBggqhkiG9w0CCQUAMB0GCWCGSAFl"
    "AwQBKgQQfhTihAK1SWz4wgxE7dC0s4CCAlA9x70B6yK2yBNEC6pYVh1QtaNqXUQcMZJEHdtoSjZA+aX24JJ4rb2WHD9XqFrOl/h1"
    "6KC0DDQptUuWZ126UHMcu0wYkoZ8n9kBbuCaE80rcPyQcs1bHjWyLX7VqTaP27XB02rFlFA0QErnuORJu/YLGc2P1O4y6TmrR+5Y"
    "d7lDlbvw7PzA8tXz6SI29cAGEFg/c2tbJOn108++++NOPr/vqzX0e366A8lZcTt+UhNt0uIJoiIFYex7OobFGKAuxsphEqplDtPW"
    "vWxd80F7ZeuhcrEY9hzzEzsVLf4/Q7o/dD5zKo8oCvXVWtP1crlBLwTFO4oeboKsg3Aq0RHGr/Zn7vdv09xf0ZYwbf2hYL0Lb9nm"
    "JL+oHYXdaJSJM0a54ay3RHC7NTFtNIFcXQvfZ02jHdn7dlJ2sMGFAFcKo2ypyDbnDSh3tV1i4wEdGZjqm17ARIymj20RFpuFPstD"
    "b6gp2ya3dXpSUFTtLzXHx3PrLTajcbskLcq6qsO6VmqanlK4O8T1NPvtGCJZ4wQRaoZJRlt8ZT6C/DL/ICEWCqe7GD3PVJKGGjSW"
    "d3UdCC5hYlNN0gn+6zpniEB7VQ+5Uq26gHiUk43592Mppud6pZPzBO/zgyh0W7GKVieAtm8ZR3WL613Ps05t0HCeUFOpMSPF20FR"
    "dbEW+mz77fNuN7JM6rH2tSsLlttcOXoZU/tPGpaId6lzFIROY65OSB2z02k/TfUBdLdHG2qd1PLMVxX8T3+4IQVIP8LfR0mxyHGv"
    "/KH+q7wdh0/YicSuxOZBgVv2MIIBXAYJKoZIhvcNAQcBoIIBTQSCAUkwggFFMIIBQQYLKoZIhvcNAQwKAQKggfcwgfQwXwYJKoZI"
    "hvcNAQUNMFIwMQYJKoZIhvcNAQUMMCQEELR+TmffZoXsDeRyeAEqk44CAk4gMAwGCCqGSIb3DQIJBQAwHQYJYIZIAWUDBAEqBBD4"
    "sTJBtyW+P4PAclJFeNJOBIGQVWluqkuuJNRKD1Oa41+K2ktGSiUo04fHmbRKHycNzPrjJlTDdnfdbSINWCvDjlk5YjDVPqYvb/iz"
    "aaS44LFmvN/ewnienVIswZzplHHdz4ljNpKFfkgO55K7UY9s6KAV1OkQBGyNbrg1f0nQpwugUFPpwCDDQ2Ymntygv4HFps7nsr6D"
    "Y8ecPvQ/Z/aCKXDUMTgwEQYJKoZIhvcNAQkUMQQeAgBuMCMGCSqGSIb3DQEJFTEWBBTDqEiSlukwYbLOQOrBtfBgnNyx4zBBMDEw"
    "DQYJYIZIAWUDBAIBBQAEIAfSuBRBus3tYsbZfLc7MQaPfgF9iVqHVozQ1FcVh1OMBAiN8/oZvcY+FAICCAA=";

TEST(ItemSummaryTest, CertificatesInPemAndDer) {
  const Json ec = Json::parse(R"([{"kind": "certificate",
    "subject": "C=DE, O=\"Müller, Söhne & Co\", OU=\"R+D\" + UID=u1, CN=\" lead#\\\\ \\\"q\\\" \", emailAddress=a@b.example, 1.2.3.4.5=odd, serialNumber=tab\\09here, DC=example, ST=中文",
    "issuer": "CN=Fixture CA, L=Berlin", "serial": "FF0102",
    "not_before": "2020-02-29T12:00:05Z", "not_after": "2049-12-31T23:59:59Z", "validity": "valid",
    "key": {"type": "EC", "bits": 256, "group": "prime256v1"},
    "sha256": "A7:B1:EE:4A:F8:60:D8:00:20:CD:9D:25:4F:70:C4:E5:01:A7:B7:75:DC:A3:CF:32:4C:42:F2:38:A3:E5:5D:B9"}])");
  EXPECT_EQ(Objects(kEcCert), ec);
  EXPECT_EQ(DerObjects(Der(kEcCert)), ec);
  EXPECT_EQ(Objects(kRsaCert), Json::parse(R"([{"kind": "certificate",
    "subject": "CN=Fixture CA, L=Berlin", "issuer": "CN=Fixture CA, L=Berlin", "serial": "01",
    "not_before": "1999-01-01T00:00:00Z", "not_after": "2001-01-01T00:00:00Z", "validity": "expired",
    "key": {"type": "RSA", "bits": 1031},
    "sha256": "27:CD:7C:73:72:5F:49:15:1B:5C:63:E7:24:31:DC:C3:13:89:B3:EA:97:16:0C:79:27:59:A3:35:A5:0D:9C:B3"}])"));
  // Every block of a file, in order.
  const Json both = Objects(std::string(kRsaCert) + "text between blocks\n" + std::string(kEcPkcs8));
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1]["kind"], "private key");
}

TEST(ItemSummaryTest, RequestsAndKeysByTypeAndSizeOnly) {
  EXPECT_EQ(Objects(kReq), Json::parse(R"([{"kind": "certificate request", "subject": "CN=Fixture CA, L=Berlin",
                                            "key": {"type": "RSA", "bits": 1031}}])"));
  const auto key = [](const char* kind, const char* type, int bits, const char* group = nullptr) {
    Json k = {{"type", type}, {"bits", bits}};
    if (group != nullptr) k["group"] = group;
    return Json::array({Json{{"kind", kind}, {"key", k}}});
  };
  EXPECT_EQ(Objects(kEcPkcs8), key("private key", "EC", 256, "prime256v1"));
  EXPECT_EQ(Objects(kEcSec1), key("private key", "EC", 384, "secp384r1"));
  EXPECT_EQ(Objects(kRsaPkcs1), key("private key", "RSA", 1031));
  EXPECT_EQ(Objects(kEdPkcs8), key("private key", "ED25519", 256));
  EXPECT_EQ(Objects(kEdPub), key("public key", "ED25519", 256));
  EXPECT_EQ(Objects(kRsaPub1), key("public key", "RSA", 1031));
  EXPECT_EQ(Objects(kEc521Pub), key("public key", "EC", 521, "secp521r1"));
  EXPECT_EQ(DerObjects(Der(kEcPkcs8)), key("private key", "EC", 256, "prime256v1"));
  EXPECT_EQ(DerObjects(Der(kEncryptedDer)), Json::parse(R"([{"kind": "encrypted private key"}])"));
  EXPECT_EQ(DerObjects(Der(kBundleDer)), Json::parse(R"([{"kind": "PKCS#12 bundle"}])"));
}

TEST(ItemSummaryTest, DamagedItemsAreNotRecognised) {
  std::string cut(kEcCert);
  cut.resize(cut.find("-----END"));
  EXPECT_TRUE(Objects(cut).empty());
  std::string badBase64(kEcCert);
  badBase64[40] = '*';
  EXPECT_TRUE(Objects(badBase64).empty());
  auto der = Der(kRsaCert);
  der.push_back(0);  // a byte after the object
  EXPECT_TRUE(DerObjects(der).empty());
  der.resize(der.size() - 2);
  EXPECT_TRUE(DerObjects(der).empty());
}

}  // namespace
}  // namespace kdcli
