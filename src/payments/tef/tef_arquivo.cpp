/*
 * Edits and looks up keyed text lines held in memory and moves the whole set to and from disk.
 * Writes turn identification and sequence into a text key and re-insert the line in sorted place;
 * reads scan for the key's prefix and parse the line found into one cursor that the reads of a
 * store share. A reference obtained from one read therefore shows another line after the next, so
 * a value needed longer must be copied first. Loading goes through the same sorting as a direct
 * replacement of the lines, which the sorted insertion relies on.
 */
#include "payments/tef/tef_arquivo.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "dfe/xml_routines.h"
#include "platform/rtl/file_error.h"
#include "platform/rtl/text.h"

namespace {

// Blank, signed or non-digit text gives 0 instead of an exception; the limit of nine digits keeps
// std::stoi within int.
int InteiroOuZero(const std::string& texto) {
  std::string t = Trim(texto);
  if (t.empty() || t.size() > 9 || !std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return 0;
  return std::stoi(t);
}

// Pads only, never cuts: 7 at width 3 gives "007", while 1190 stays "1190".
std::string Completar(int numero, size_t largura) {
  std::string r = std::to_string(numero);
  if (r.size() < largura) r.insert(0, largura - r.size(), '0');
  return r;
}

}  // namespace

std::string ChaveTEF(int Identificacao, int Sequencia) {
  return Completar(Identificacao, 3) + "-" + Completar(Sequencia, 3);
}

std::string TDAZoTEFLinha::Linha() const {
  if (!fLinha.empty()) return fLinha;
  if (fIdentificacao != 0) return Chave() + " = " + fInformacao.AsString();
  return {};
}

void TDAZoTEFLinha::SetLinha(const std::string& texto) {
  if (texto == fLinha) return;
  fLinha = texto;
  // The added blank lets a line whose empty value lost its trailing space still match: "010-000 ="
  // is found at 7, and since 7 + 3 exceeds its length of 9 the value becomes empty.
  const size_t p = (texto + " ").find(" = ");
  if (p == std::string::npos) {
    fInformacao.SetAsString("");
    fIdentificacao = 0;
    fSequencia = 0;
    return;
  }
  const std::string chave = texto.substr(0, p);
  fInformacao.SetAsString(p + 3 <= texto.size() ? texto.substr(p + 3) : std::string());
  size_t traco = chave.find('-');
  // The identification takes at least three characters, also when there is no dash. "1190-000"
  // splits at 4 into 1190 and 0, "899-100" at 3 into 899 and 100.
  traco = traco == std::string::npos ? 3 : std::max<size_t>(traco, 3);
  fIdentificacao = InteiroOuZero(chave.substr(0, traco));
  fSequencia = static_cast<int16_t>(traco < chave.size() ? InteiroOuZero(chave.substr(traco + 1, 3)) : 0);
}

std::string TDAZoTEFLinha::Chave() const {
  if (!fLinha.empty()) {
    const size_t p = (fLinha + " ").find(" = ");
    return p == std::string::npos ? fLinha : fLinha.substr(0, p);
  }
  return fIdentificacao != 0 ? ChaveTEF(fIdentificacao, fSequencia) : std::string();
}

void TDAZoTEFArquivo::Inserir(std::string linha) {
  // The order is that of the text, not of the numbers: "1190-000" comes before "899-100".
  // std::move is only a cast here, so the search still sees the full text whichever argument is
  // evaluated first.
  fConteudo.insert(std::upper_bound(fConteudo.begin(), fConteudo.end(), linha), std::move(linha));
}

void TDAZoTEFArquivo::GravaInformacao(const std::string& Chave, const std::string& Informacao) {
  const std::string prefixo = Chave + " = ";
  auto it = std::find_if(fConteudo.begin(), fConteudo.end(),
                         [&](const std::string& l) { return l.starts_with(prefixo); });
  // Erased and inserted anew because a different value can change the line's place in the order.
  // Further lines with the same key stay.
  if (it != fConteudo.end()) fConteudo.erase(it);
  if (!Informacao.empty()) Inserir(prefixo + Informacao);
}

void TDAZoTEFArquivo::GravaInformacao(const std::string& Chave, const TDAZoInformacao& Informacao) {
  GravaInformacao(Chave, Informacao.AsString());
}

void TDAZoTEFArquivo::GravaInformacao(int Identificacao, int Sequencia, const std::string& Informacao) {
  GravaInformacao(ChaveTEF(Identificacao, Sequencia), Informacao);
}

void TDAZoTEFArquivo::GravaInformacao(int Identificacao, int Sequencia, const TDAZoInformacao& Informacao) {
  GravaInformacao(ChaveTEF(Identificacao, Sequencia), Informacao.AsString());
}

TDAZoTEFLinha& TDAZoTEFArquivo::LeLinha(int Identificacao, int Sequencia) {
  const std::string prefixo = ChaveTEF(Identificacao, Sequencia) + " = ";
  auto it = std::find_if(fConteudo.begin(), fConteudo.end(),
                         [&](const std::string& l) { return l.starts_with(prefixo); });
  // The made-up line still carries the requested key, so the cursor reports that identification
  // and sequence even when nothing is stored.
  fLinha.SetLinha(it != fConteudo.end() ? *it : prefixo + " ");
  return fLinha;
}

const TDAZoInformacao& TDAZoTEFArquivo::LeInformacao(int Identificacao, int Sequencia) {
  return LeLinha(Identificacao, Sequencia).Informacao();
}

TDAZoTEFLinha& TDAZoTEFArquivo::GetLinha(int Index) {
  if (Index < 0 || Index >= Count()) throw EOutOfRange("Índice fora dos limites: " + std::to_string(Index));
  fLinha.SetLinha(fConteudo[static_cast<size_t>(Index)]);
  return fLinha;
}

void TDAZoTEFArquivo::SetConteudo(std::vector<std::string> linhas) {
  fConteudo = std::move(linhas);
  std::stable_sort(fConteudo.begin(), fConteudo.end());
}

void TDAZoTEFArquivo::GravarArquivo(const std::string& NomeArquivo, bool DoFlushToDisk) {
  if (fConteudo.empty()) return;
  std::string texto;
  for (const std::string& l : fConteudo) texto += l + "\r\n";
  int fd = ::open(NomeArquivo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  size_t escrito = 0;
  // write may accept only part of the text, so the loop goes on from the bytes already taken; an
  // interrupted call is repeated, and a result of zero ends the loop as a failure.
  while (ok && escrito < texto.size()) {
    ssize_t n = ::write(fd, texto.data() + escrito, texto.size() - escrito);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) escrito += static_cast<size_t>(n);
  }
  if (ok && DoFlushToDisk) ok = ::fsync(fd) == 0;
  // Kept before close, which could overwrite errno; a close error is reported only when nothing
  // failed earlier.
  int erro = ok ? 0 : errno;
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    ok = false;
    erro = errno;
  }
  if (!ok) throw EDAZoTEFArquivo("Arquivo: " + NomeArquivo + " não gravado: " + std::strerror(erro));
}

void TDAZoTEFArquivo::LeArquivo(const std::string& NomeArquivo) {
  // Emptied first, so a failed load leaves no lines of the previous content behind.
  Clear();
  // A store read only in part would settle a transaction on half its data.
  const std::string ilegivel = "Arquivo: " + NomeArquivo + " não pôde ser lido";
  std::string texto;
  try {
    // The client program's folder is shared: a FIFO there would hang the sale, a link could reach any file.
    texto = LerArquivoRecebido(NomeArquivo);
  } catch (const EArquivoRecusado& e) {
    throw EDAZoTEFArquivo(ilegivel + " (" + e.what() + ")");
  } catch (const EFileError& e) {
    if (e.SystemError() == ENOENT) throw EDAZoTEFArquivo("Arquivo: " + NomeArquivo + " não encontrado");
    throw EDAZoTEFArquivo(ilegivel);
  }
  // Lines end at LF; a CR before it is dropped, one inside a value stays.
  std::vector<std::string> linhas;
  std::istringstream in(texto);
  std::string linha;
  while (std::getline(in, linha)) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    // Blank lines are dropped, and a last line without LF is still taken.
    if (!linha.empty()) linhas.push_back(std::move(linha));
  }
  SetConteudo(std::move(linhas));
}

std::string TDAZoTEFParametros::ValueInfo(uint16_t AInfo) const {
  // The "=" in the prefix keeps field 1 from matching "11=...". An absent field and one with an
  // empty value both read as empty text.
  const std::string prefixo = std::to_string(AInfo) + "=";
  for (const std::string& l : fLinhas)
    if (l.starts_with(prefixo)) return l.substr(prefixo.size());
  return {};
}

void TDAZoTEFParametros::SetValueInfo(uint16_t AInfo, const std::string& valor) {
  const std::string prefixo = std::to_string(AInfo) + "=";
  // Unlike the sorted store, these lines keep their order: an existing field is replaced where it
  // stands, a new one goes to the end.
  auto it = std::find_if(fLinhas.begin(), fLinhas.end(), [&](const std::string& l) { return l.starts_with(prefixo); });
  if (valor.empty()) {
    if (it != fLinhas.end()) fLinhas.erase(it);
  } else if (it != fLinhas.end()) {
    *it = prefixo + valor;
  } else {
    fLinhas.push_back(prefixo + valor);
  }
}
