#pragma once
// Bases of the fiscal toolkit: its components and its exception.
#include <functional>
#include <string>
#include <vector>

#include "platform/rtl/exception.h"

enum class TDAZoAboutInfo { DAZoAbout };

enum class TOperation { opInsert, opRemove };

// The toolkit's components (HTTP client, validator, mail sender ...) derive from it. Components that link to
// each other register a free notification, so that whichever goes first tells the other to drop the link.
class TDAZoComponent {
 public:
  TDAZoComponent() = default;
  // A copy starts without links.
  TDAZoComponent(const TDAZoComponent& other) : AboutDAZo(other.AboutDAZo) {}
  TDAZoComponent& operator=(const TDAZoComponent& other) {
    AboutDAZo = other.AboutDAZo;
    return *this;
  }
  // Every component linked by a free notification gets Notification(this, opRemove).
  virtual ~TDAZoComponent();

  // Both ways: either component's destruction notifies the other. Each call adds one link.
  void FreeNotification(TDAZoComponent* AComponent);
  // Drops one link added by FreeNotification, both ways.
  void RemoveFreeNotification(TDAZoComponent* AComponent);

  // Only a design-time about box stood behind it; kept so the components share the property.
  TDAZoAboutInfo AboutDAZo = TDAZoAboutInfo::DAZoAbout;

 protected:
  // A linked component is going away (opRemove): drop every reference to it. Called from its destructor, so
  // only its address may be used.
  virtual void Notification(TDAZoComponent* AComponent, TOperation Operation);

 private:
  std::vector<TDAZoComponent*> fFreeNotifies;
};

class EDAZoException : public Exception {
 public:
  using Exception::Exception;
};

// A log line offered to the owner's handler; it sets Tratado when it has dealt with the line itself.
using TDAZoGravarLog = std::function<void(const std::string& ALogLine, bool& Tratado)>;
