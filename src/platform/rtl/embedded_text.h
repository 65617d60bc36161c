#pragma once
// Texts compiled into the program (cmake: velmora_embed_text), found by name without letter case like the
// resources of a program file. The generated sources register their texts while the program starts.
#include <cstddef>
#include <string>

// The first registration of a name stays; returns true. Called by the generated sources only.
bool RegisterEmbeddedText(const char* name, const char* data, size_t size);
// The text's bytes as they stand in the embedded file; false when no text has the name.
bool FindEmbeddedText(const std::string& name, std::string& bytes);
