/*
 * Feeds invented routing tables, in the text layout of Linux's /proc/net/route and
 * /proc/net/ipv6_route, to the connectivity probe and checks its yes or no. The probe takes both
 * paths in its constructor, so the tests use files in a temporary directory and do not depend on
 * the machine's own network.
 */
#include "platform/net/connectivity.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/temp_dir.h"

namespace {

const std::string kIpv4Header =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
const std::string kIpv4LocalOnly = "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
// Flags are hexadecimal bits: 0003 is up (1) plus gateway (2). The "default route down" case has
// the same line with 0002, so only the up bit is missing.
const std::string kIpv4Default = "eth0\t00000000\t010200C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n";
const std::string kIpv6Default =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 fd000000000000000000000000000001 "
    "00000400 00000003 00000000 00000003     eth0\n";
// Destination and prefix are zero as in a default route, but the flags 00200200 carry the reject
// bit (0200) and lack the up bit, so a match on destination alone would answer wrongly.
const std::string kIpv6LoopbackReject =
    "00000000000000000000000000000000 00 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "ffffffff 00000001 00000000 00200200       lo\n";
const std::string kIpv6Link =
    "fe800000000000000000000000000000 40 00000000000000000000000000000000 00 00000000000000000000000000000000 "
    "00000100 00000002 00000000 00000001     eth0\n";

TEST(TRouteTableConnectivity, AnswersWhetherADefaultRouteIsUp) {
  struct Case {
    const char* what;
    std::string ipv4, ipv6;
    bool connected;
  };
  const Case cases[] = {
      {"IPv4 default route", kIpv4Header + kIpv4LocalOnly + kIpv4Default, "", true},
      {"local network only", kIpv4Header + kIpv4LocalOnly, kIpv6Link, false},
      {"default route down", kIpv4Header + "eth0\t00000000\t010200C0\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "",
       false},
      {"IPv6 default route", kIpv4Header, kIpv6Link + kIpv6Default, true},
      {"IPv6 loopback reject only", kIpv4Header, kIpv6LoopbackReject, false},
      {"header alone", kIpv4Header, "", false},
      {"garbage", "no table here\n00000000", "x y z\n", false},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    // Both streams are temporaries that close at the end of their statement, so the text is on
    // disk before the probe reads it.
    std::ofstream(dir / "route") << c.ipv4;
    std::ofstream(dir / "ipv6_route") << c.ipv6;
    net::TRouteTableConnectivity probe((dir / "route").string(), (dir / "ipv6_route").string());
    EXPECT_EQ(c.connected, probe.Connected()) << c.what;
  }
}

TEST(TRouteTableConnectivity, MissingTablesMeanNoConnection) {
  testsupport::TempDir dir;
  net::TRouteTableConnectivity probe((dir / "none").string(), (dir / "none6").string());
  EXPECT_FALSE(probe.Connected());
}

}  // namespace
