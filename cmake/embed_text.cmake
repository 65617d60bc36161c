# cmake -DINPUT=<file> -DOUTPUT=<source> -DNAME=<name> -DID=<identifier> -P embed_text.cmake
# Writes a C++ source that holds the file's bytes and registers them under NAME.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Lines of 32 bytes keep the generated source readable by the compiler's diagnostics.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){32})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/embed_text.cmake; do not edit.
#include <string_view>

#include \"platform/rtl/embedded_text.h\"

namespace {
const unsigned char kData_${ID}[] = {
${bytes}
0x00};
}  // namespace

// A library refers to this function, so that the text stays in the programs that link it.
std::string_view EmbeddedText_${ID}() {
  return std::string_view(reinterpret_cast<const char*>(kData_${ID}), sizeof kData_${ID} - 1);
}

namespace {
[[maybe_unused]] const bool kRegistered_${ID} =
    RegisterEmbeddedText(\"${NAME}\", reinterpret_cast<const char*>(kData_${ID}), sizeof kData_${ID} - 1);
}  // namespace
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
