#pragma once
// Letter case and accents folded away, for ordering and matching text as an operator expects
// ("Água" beside "agua", before "Ocupado"). ASCII and the Latin-1 letters of Portuguese.
#include <string>
#include <string_view>

std::string FoldForCompare(std::string_view utf8);
