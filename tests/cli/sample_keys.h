// Private keys the tests of `keydepot show` describe, each with 16 bytes
// of its private part (from `openssl pkey -text`): a description, or memory
// freed while making one, must never hold them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace kdcli::samples {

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

constexpr std::string_view kRsaPkcs8 = R"(-----BEGIN PRIVATE KEY-----
MIICeQIBADANBgkqhkiG9w0BAQEFAASCAmMwggJfAgEAAoGBYXTbrBKKpTjMAj5m
TALbILyxi63Z6KNuHAFB1xi1v6cU7KLnZbReDki3USrxRByJruGVARWnfpw4ERXL
y6nTQXg01UCKjzINZRH3m07VR7V38i2O9xao/2RpHYKvqKxiRA8a5a3tN4NJqDeQ
WILAicJniN6qzlul7u86LSBdAQCzAgMBAAECgYFFrIwYmzDwKoj/2ai9ExWidATi
/anavmzMLMHri8j0efllrJmOhsLvp2EX8IGI1nZAxxoGKnsS85DJ9jE7K/DSwJ+Q
ClPlqDObFHUXbGvk0AqSt3UpMTS1E32y25n5TwOXoueZbgN0JxoFFz40XM52SUBw
Rb6q/raEu6btjz9JX0ECQQ4VzNolVF/fqNnqvvQ8RE2qI2Za39rIKseg97Zj4yzX
xMY+vJaa1dUgKU0QM8d4fPrVH3PH1rfbTQNXAaPhxu7xAkEG60mElrAguuEqKQ30
7nAwkYbze42vyZYHeWxwB7ATJUWKaF7Hw6qsZBECuEqcpaCp8X6/Q5tOJ6akJliM
8c8x4wJBBQNhXCt5Mn6KvLU+rfNdZD8wRlgF4Prprw/t2u8GholtshnWScxmW2sN
CC7CHzcVVLnSbgUsuVfGu2+WV9weUCECQQVWy/0m9jPbYOJSmbV1xFaGBVee8H9E
E6Qi2z07gW/Uo+ugi/qkDvBFqyapJNHpsKdSdVaLiazuRdWGzW+9K/+3AkEB+a34
lCpx+g1y5hFwVTs47H7ZsnBiF2LoflmJxrU70YAvTY0t6Q4425om/TFHjgrFYPRi
TTv8im1/PhZ+rN0GhA==
-----END PRIVATE KEY-----
)";

constexpr std::string_view kEcExplicitSec1 = R"(-----BEGIN EC PRIVATE KEY-----
MIIBaAIBAQQgOK9m1mNSwD9ZABvQEN7wbNSXdlqUogxgevHVfWzrUBeggfowgfcC
AQEwLAYHKoZIzj0BAQIhAP////8AAAABAAAAAAAAAAAAAAAA////////////////
MFsEIP////8AAAABAAAAAAAAAAAAAAAA///////////////8BCBaxjXYqjqT57Pr
vVV2mIa8ZR0GsMxTsPY7zjw+J9JgSwMVAMSdNgiG5wSTamZ44ROdJreBn36QBEEE
axfR8uEsQkf4vOblY6RA8ncDfYEt6zOg9KE5RdiYwpZP40Li/hp/m47n60p8D54W
K84zV2sxXs7LtkBoN79R9QIhAP////8AAAAA//////////+85vqtpxeehPO5ysL8
YyVRAgEBoUQDQgAE0ajGCE8wXqDfTF92Zhjz99v+et4qamIZD0ub8x0EgaA0wC1L
6TPzdJ/rWBM8BTd9KzoQV2AZe2Ybz1vEy5GRqQ==
-----END EC PRIVATE KEY-----
)";

constexpr std::string_view kEcExplicitPkcs8 = R"(-----BEGIN PRIVATE KEY-----
MIIBeQIBADCCAQMGByqGSM49AgEwgfcCAQEwLAYHKoZIzj0BAQIhAP////8AAAAB
AAAAAAAAAAAAAAAA////////////////MFsEIP////8AAAABAAAAAAAAAAAAAAAA
///////////////8BCBaxjXYqjqT57PrvVV2mIa8ZR0GsMxTsPY7zjw+J9JgSwMV
AMSdNgiG5wSTamZ44ROdJreBn36QBEEEaxfR8uEsQkf4vOblY6RA8ncDfYEt6zOg
9KE5RdiYwpZP40Li/hp/m47n60p8D54WK84zV2sxXs7LtkBoN79R9QIhAP////8A
AAAA//////////+85vqtpxeehPO5ysL8YyVRAgEBBG0wawIBAQQgOK9m1mNSwD9Z
ABvQEN7wbNSXdlqUogxgevHVfWzrUBehRANCAATRqMYITzBeoN9MX3ZmGPP32/56
3ipqYhkPS5vzHQSBoDTALUvpM/N0n+tYEzwFN30rOhBXYBl7ZhvPW8TLkZGp
-----END PRIVATE KEY-----
)";

struct PrivateKey {
  std::string_view pem;
  std::string_view secretHex;  // 16 bytes of the private exponent, scalar or seed, upper-case hex
};

// Every one of the keys above.
inline constexpr std::array<PrivateKey, 7> kPrivateKeys = {{
    {kRsaPkcs1, "A27404E2FDA9DABE6CCC2CC1EB8BC8F4"},         // RSA: the private exponent
    {kRsaPkcs8, "A27404E2FDA9DABE6CCC2CC1EB8BC8F4"},         // the same key
    {kEcPkcs8, "8C183E84C983FE56611E56C0119AE05A"},          // P-256: the scalar
    {kEcSec1, "343890A098056F66F78EE65914065B07"},           // P-384
    {kEcExplicitSec1, "38AF66D66352C03F59001BD010DEF06C"},   // P-256 by its parameters
    {kEcExplicitPkcs8, "38AF66D66352C03F59001BD010DEF06C"},  // the same key
    {kEdPkcs8, "DC2CEB2200BAA79135D52DD86C2A7301"},          // Ed25519: the seed
}};

}  // namespace kdcli::samples
