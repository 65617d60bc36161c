/*
 * Decides from the kernel's routing tables whether a default route exists, without sending
 * anything over the network. Connected reads the table files afresh on each call, IPv4 first and
 * IPv6 only when that finds nothing, so the answer is never cached.
 */
#include "platform/net/connectivity.h"

#include <fstream>
#include <sstream>
#include <utility>

namespace net {

namespace {

constexpr unsigned long kRouteUp = 0x0001;
constexpr unsigned long kRouteReject = 0x0200;

// Text that stoul refuses counts as 0; in the flags column that means the route is not up.
unsigned long Hex(const std::string& text) {
  try {
    return std::stoul(text, nullptr, 16);
  } catch (const std::exception&) {
    return 0;
  }
}

// Columns: Iface Destination Gateway Flags RefCnt Use Metric Mask ...; the first line is a header.
bool Ipv4DefaultRoute(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return false;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string iface, destination, gateway, flags, refCnt, use, metric, mask;
    if (!(row >> iface >> destination >> gateway >> flags >> refCnt >> use >> metric >> mask)) continue;
    // Destination and mask both zero match every address. Flags 0003 pass, since bit 0x0001 is set
    // and 0x0200 is not; flags 0201 fail on the second test.
    if (Hex(destination) == 0 && Hex(mask) == 0 && (Hex(flags) & kRouteUp) && !(Hex(flags) & kRouteReject))
      return true;
  }
  return false;
}

// Columns: destination, prefix length, source, source prefix length, next hop, metric, refcnt, use, flags, device.
bool Ipv6DefaultRoute(const std::string& file) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream row(line);
    std::string destination, prefix, source, sourcePrefix, nextHop, metric, refCnt, use, flags, device;
    if (!(row >> destination >> prefix >> source >> sourcePrefix >> nextHop >> metric >> refCnt >> use >> flags >>
          device))
      continue;
    if (device == "lo") continue;
    // The destination has 32 hex digits, more than stoul can hold: Hex would return 0 for a large
    // address and take it for the default route, so the characters are compared instead.
    if (destination.find_first_not_of('0') == std::string::npos && Hex(prefix) == 0 && (Hex(flags) & kRouteUp) &&
        !(Hex(flags) & kRouteReject))
      return true;
  }
  return false;
}

}  // namespace

TRouteTableConnectivity::TRouteTableConnectivity(std::string ipv4Table, std::string ipv6Table)
    : ipv4Table_(std::move(ipv4Table)), ipv6Table_(std::move(ipv6Table)) {}

bool TRouteTableConnectivity::Connected() const {
  return Ipv4DefaultRoute(ipv4Table_) || Ipv6DefaultRoute(ipv6Table_);
}

const IConnectivity& DefaultConnectivity() {
  static const TRouteTableConnectivity probe;
  return probe;
}

}  // namespace net
