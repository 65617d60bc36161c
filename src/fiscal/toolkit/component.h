#pragma once
// Bases of the fiscal toolkit: its components and its exception.
#include <functional>
#include <string>

#include "platform/rtl/exception.h"

enum class TDAZoAboutInfo { DAZoAbout };

// The toolkit's components (HTTP client, validator, mail sender ...) derive from it.
class TDAZoComponent {
 public:
  virtual ~TDAZoComponent() = default;
  // Only a design-time about box stood behind it; kept so the components share the property.
  TDAZoAboutInfo AboutDAZo = TDAZoAboutInfo::DAZoAbout;
};

class EDAZoException : public Exception {
 public:
  using Exception::Exception;
};

// A log line offered to the owner's handler; it sets Tratado when it has dealt with the line itself.
using TDAZoGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;
