/*
 * Turns a MIME message into a tree of TMimeNode by letting python3 parse it, so the test's view
 * does not come from the code that wrote the message. ParseMime writes a script and the message to
 * a temporary folder, runs the script and reads JSON from its output, which FromJson turns into
 * nodes, children included. The TMimeNode methods then answer questions on that tree without
 * running anything again.
 */
#include "fakes/mime_outline.h"

#include <strings.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "platform/rtl/text.h"
#include "support/temp_dir.h"

namespace fakes {

namespace {

// The message is parsed twice: the default policy gives decoded headers, compat32 gives them as
// written, and zip walks both trees in step. Leaf content travels as hex because JSON strings
// cannot carry arbitrary bytes.
const char kScript[] = R"PY(
import email, json, sys
from email import policy
data = open(sys.argv[1], 'rb').read()
def node(part, raw):
    d = {'type': part.get_content_type(),
         'filename': part.get_filename() or '',
         'disposition': part.get_content_disposition() or '',
         'charset': part.get_content_charset() or '',
         'headers': [[k, str(v)] for k, v in part.items()],
         'raw': [[k, v.replace('\r\n', '').replace('\n', '')] for k, v in raw.items()],
         'defects': [type(x).__name__ for x in part.defects],
         'parts': [], 'content': ''}
    if part.is_multipart():
        d['parts'] = [node(p, r) for p, r in zip(part.get_payload(), raw.get_payload())]
    else:
        payload = part.get_payload(decode=True) or b''
        d['content'] = payload.hex()
    return d
decoded = email.message_from_bytes(data, policy=policy.default)
raw = email.message_from_bytes(data, policy=policy.compat32)
print(json.dumps(node(decoded, raw)))
)PY";

// Takes two digits at a time, so "4869" gives "Hi"; an odd last digit is ignored.
std::string FromHex(const std::string& hex) {
  std::string out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// The keys must match those the script writes in node(), which fills in every one for each part,
// with empty values where the message has none. Recursion on "parts" keeps the order of the
// children.
TMimeNode FromJson(const nlohmann::json& j) {
  TMimeNode n;
  n.type = j["type"];
  n.filename = j["filename"];
  n.disposition = j["disposition"];
  n.charset = j["charset"];
  for (const auto& h : j["headers"]) n.headers.emplace_back(h[0], h[1]);
  for (const auto& h : j["raw"]) n.rawHeaders.emplace_back(h[0], h[1]);
  for (const auto& d : j["defects"]) n.defects.push_back(d);
  for (const auto& p : j["parts"]) n.parts.push_back(FromJson(p));
  n.content = FromHex(j["content"]);
  return n;
}

// A repeated header gives its first value; HeaderCount is the way to notice the repetition.
std::string Find(const std::vector<std::pair<std::string, std::string>>& list, const std::string& name) {
  for (const auto& [n, v] : list)
    if (strcasecmp(n.c_str(), name.c_str()) == 0) return v;
  return "";
}

}  // namespace

std::string TMimeNode::Header(const std::string& name) const { return Find(headers, name); }
std::string TMimeNode::RawHeader(const std::string& name) const { return Find(rawHeaders, name); }

int TMimeNode::HeaderCount(const std::string& name) const {
  int count = 0;
  for (const auto& h : headers)
    if (strcasecmp(h.first.c_str(), name.c_str()) == 0) ++count;
  return count;
}

// Recursive: a node without children gives its bare type, and others wrap their children's shapes,
// so a mixed part holding an alternative of two texts reads
// "multipart/mixed(multipart/alternative(text/plain,text/html))".
std::string TMimeNode::Shape() const {
  if (parts.empty()) return type;
  std::string out = type + "(";
  for (size_t i = 0; i < parts.size(); ++i) out += Concat(i ? "," : "", parts[i].Shape());
  return out + ")";
}

TMimeNode ParseMime(const std::string& message) {
  testsupport::TempDir dir;
  // Both streams are temporaries, closed at the end of their statements, so the files are complete
  // before python3 opens them.
  std::ofstream(dir / "outline.py") << kScript;
  std::ofstream(dir / "message.eml", std::ios::binary) << message;
  const char* python = std::ifstream("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::string command = std::string(python) + " '" + (dir / "outline.py").string() + "' '" +
                        (dir / "message.eml").string() + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("mime outline: cannot start python3");
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The exit status is checked before the output is parsed, so a script that failed is reported as
  // such and not as broken JSON.
  if (::pclose(pipe) != 0) throw std::runtime_error("mime outline: python3 failed");
  return FromJson(nlohmann::json::parse(output));
}

}  // namespace fakes
