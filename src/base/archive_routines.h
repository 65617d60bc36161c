#pragma once
// The update package the vendor's service sends, and the ZIP archives the program writes.
#include <string>
#include <vector>

// Unpacks the update package (one zlib stream: a count, then per file its name, size, data and a separator
// byte) into pasta, showing "Descompactando: i de n". Only the last component of each name is used; a name
// whose last component is "", "." or ".." is refused. Data that ends early raises EReadError; the files
// written before stay.
void DescompactarAtualizacao(const std::string& pacote, const std::string& pasta);

// Writes a ZIP archive (whatever its extension; an existing file is replaced): each file under its bare name,
// each folder's files under FinalDoCaminho(folder, profundidade) + "\" + name. Items that are neither are
// skipped. Failures raise.
bool Compactar(const std::vector<std::string>& itens, const std::string& arquivo, int profundidade);
