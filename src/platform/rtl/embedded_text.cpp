/*
 * Keeps a process-wide list of named texts compiled into the program, filled at static
 * initialisation and searched in order under one mutex.
 */
#include "platform/rtl/embedded_text.h"

#include <mutex>
#include <string_view>
#include <vector>

#include "platform/rtl/text.h"

namespace {

struct TEmbeddedText {
  std::string name;
  // A view, not a copy: the registered data must outlive the registry.
  std::string_view bytes;
};

// Function statics: the generated sources register during static initialisation, in any order.
std::mutex& RegistryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<TEmbeddedText>& Registry() {
  static std::vector<TEmbeddedText> texts;
  return texts;
}

}  // namespace

bool RegisterEmbeddedText(const char* name, const char* data, size_t size) {
  std::lock_guard lock(RegistryMutex());
  // The first registration of a name wins; a repeat is ignored and still returns true.
  for (const TEmbeddedText& t : Registry())
    if (SameText(t.name, name)) return true;
  Registry().push_back({name, std::string_view(data, size)});
  return true;
}

bool FindEmbeddedText(const std::string& name, std::string& bytes) {
  std::lock_guard lock(RegistryMutex());
  for (const TEmbeddedText& t : Registry())
    if (SameText(t.name, name)) {
      // Copies the text out for the caller; when no name matches, bytes stays unchanged.
      bytes.assign(t.bytes);
      return true;
    }
  return false;
}
