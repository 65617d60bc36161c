#pragma once
// Whether the machine can reach the Internet at all: the question asked before work that needs the network
// (downloads at start-up). Injectable so tests decide the answer.
#include <string>

namespace net {

class IConnectivity {
 public:
  virtual ~IConnectivity() = default;
  virtual bool Connected() const = 0;
};

// True when the kernel's routing tables hold a default route that is up (IPv4 or IPv6). The table files are
// parameters so that a test can hand in its own.
class TRouteTableConnectivity : public IConnectivity {
 public:
  explicit TRouteTableConnectivity(std::string ipv4Table = "/proc/net/route",
                                   std::string ipv6Table = "/proc/net/ipv6_route");
  bool Connected() const override;

 private:
  std::string ipv4Table_;
  std::string ipv6Table_;
};

// The probe the program uses when no other is given.
const IConnectivity& DefaultConnectivity();

}  // namespace net
