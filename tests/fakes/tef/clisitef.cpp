// The SiTef client library "CliSiTef32I.dll" as the program calls it, playing a scripted dialogue. Every call
// reads the script named in CLISITEF_FAKE_ROTEIRO, lines "key=value" (unknown keys are ignored, so that later
// scripts can carry more):
//   diario=/file        the journal: one line a call, "Name(arg|arg|...)", and "ERRO ..." for a wrong answer
//   livro=/file         the ledger of finishing calls: "confirma=1 documento=D data=YYYYMMDD hora=HHNNSS param=P"
//   configura=N         status of ConfiguraIntSiTefInterativoEx (default 0)
//   inicia=N            status of IniciaFuncaoSiTefInterativo (default 10000); it also rewinds the dialogue
//   passo=STS CMD TIPO MIN MAX BUFFER   one answer of ContinuaFuncaoSiTefInterativo, in order; the buffer is
//                       the rest of the line, "\xHH" for a byte
//   dialogo=            starts the steps of the next dialogue: the n-th start since the library was loaded plays
//                       the n-th dialogue, the last one again for any later start
//   resposta=TEXT       the buffer the program must send in the call after the last step
//   continua=N          the continue value it must send then
//   pinpad.status, pinpad.dado     ObtemDadoPinPadDiretoEx
//   digito.status, digito.dado     LeDigitoPinPad
//   mensagem.status                EscreveMensagemPermanentePinPad
//   pendentes                      ObtemQuantidadeTransacoesPendentes
//   direto.status, direto.rx, direto.codigo, direto.encher=1 (fills the whole buffer)   EnviaRecebeSiTefDireto
//   codigobarras.status, codigobarras.tipo   ValidaCampoCodigoEmBarras
//   presenca                       VerificaPresencaPinPad
//   registro=/file      the SiTef's record, one "document=state" line a payment (credit, debit or voucher):
//                       "pendente" once its dialogue ends approved, "confirmada" or "desfeita" by
//                       FinalizaFuncaoSiTefInterativo over it; with it, ObtemQuantidadeTransacoesPendentes counts
//                       the document's pending payments (all of them for an empty document)
//   falha=MODE          what the program gets of an approved payment dialogue, after the SiTef acted:
//                       sem_resposta (the final status is -5), cortada (no field after the first), vazia (every
//                       field empty), ilegivel (every field unreadable bytes), outra_sessao (the fields of the
//                       payment approved before this one)
//   falha.confirmacao=perdida      a confirmation is journalled but never reaches the SiTef
// A wrong answer or continue value is journalled and answered with status -41. The second build lacks
// LeDigitoPinPad. Nothing here sleeps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TPasso {
  int status = 0, comando = 0, tipo = 0, minimo = 0, maximo = 0;
  std::string buffer;
  bool checaResposta = false, checaContinua = false;
  std::string resposta;
  int continua = 0;
};

struct TRoteiro {
  std::map<std::string, std::string> valores;
  std::vector<std::vector<TPasso>> dialogos{1};
  // The steps of the dialogue being played.
  const std::vector<TPasso>& Passos(size_t dialogo) const {
    return dialogos[dialogo < dialogos.size() ? dialogo : dialogos.size() - 1];
  }
};

size_t gProximoPasso = 0;
size_t gInicios = 0;
size_t gDialogo = 0;
// The dialogue being played: its document, whether it is a payment, and the fields it sent so far.
std::string gDocumento;
bool gPagamento = false;
std::map<int, std::string> gCampos;

std::string Desescapar(const std::string& t) {
  std::string r;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i] == '\\' && i + 3 < t.size() && t[i + 1] == 'x') {
      r += static_cast<char>(std::strtol(t.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      r += t[i];
    }
  }
  return r;
}

TRoteiro Ler() {
  TRoteiro r;
  const char* arquivo = std::getenv("CLISITEF_FAKE_ROTEIRO");
  if (!arquivo) return r;
  std::ifstream in(arquivo);
  std::string linha;
  while (std::getline(in, linha)) {
    if (!linha.empty() && linha.back() == '\r') linha.pop_back();
    const size_t p = linha.find('=');
    if (p == std::string::npos) continue;
    const std::string chave = linha.substr(0, p), valor = linha.substr(p + 1);
    if (chave == "passo") {
      TPasso passo;
      std::istringstream campos(valor);
      campos >> passo.status >> passo.comando >> passo.tipo >> passo.minimo >> passo.maximo;
      std::string resto;
      std::getline(campos, resto);
      if (!resto.empty() && resto.front() == ' ') resto.erase(0, 1);
      passo.buffer = Desescapar(resto);
      r.dialogos.back().push_back(passo);
    } else if (chave == "dialogo") {
      if (!r.dialogos.back().empty()) r.dialogos.emplace_back();
    } else if (chave == "resposta" && !r.dialogos.back().empty()) {
      r.dialogos.back().back().checaResposta = true;
      r.dialogos.back().back().resposta = Desescapar(valor);
    } else if (chave == "continua" && !r.dialogos.back().empty()) {
      r.dialogos.back().back().checaContinua = true;
      r.dialogos.back().back().continua = std::atoi(valor.c_str());
    } else {
      r.valores[chave] = valor;
    }
  }
  return r;
}

std::string Valor(const TRoteiro& r, const std::string& chave) {
  auto it = r.valores.find(chave);
  return it == r.valores.end() ? std::string() : it->second;
}

int Numero(const TRoteiro& r, const std::string& chave, int padrao) {
  const std::string v = Valor(r, chave);
  return v.empty() ? padrao : std::atoi(v.c_str());
}

void Anotar(const TRoteiro& r, const std::string& chave, const std::string& linha) {
  const std::string arquivo = Valor(r, chave);
  if (!arquivo.empty()) std::ofstream(arquivo, std::ios::app) << linha << "\n";
}

std::string T(const char* s) { return s ? s : "<null>"; }

// The record file, read and written whole at each change; the fields of the last approved payment beside it.
std::map<std::string, std::string> LerRegistro(const TRoteiro& r) {
  std::map<std::string, std::string> m;
  std::ifstream in(Valor(r, "registro"));
  for (std::string l; std::getline(in, l);)
    if (const size_t p = l.find('='); p != std::string::npos) m[l.substr(0, p)] = l.substr(p + 1);
  return m;
}
void GravarRegistro(const TRoteiro& r, const std::map<std::string, std::string>& m) {
  std::ofstream out(Valor(r, "registro"), std::ios::trunc);
  for (const auto& [documento, estado] : m) out << documento << "=" << estado << "\n";
}
std::map<int, std::string> CamposAnteriores(const TRoteiro& r) {
  std::map<int, std::string> m;
  std::ifstream in(Valor(r, "registro") + ".campos", std::ios::binary);
  for (std::string l; std::getline(in, l);)
    if (const size_t p = l.find(' '); p != std::string::npos) m[std::atoi(l.c_str())] = Desescapar(l.substr(p + 1));
  return m;
}
void GuardarCampos(const TRoteiro& r) {
  std::ofstream out(Valor(r, "registro") + ".campos", std::ios::trunc | std::ios::binary);
  for (const auto& [tipo, texto] : gCampos) {
    out << tipo << " ";
    for (const char c : texto) {
      if (c == '\n' || c == '\\') {
        char e[5];
        std::snprintf(e, sizeof e, "\\x%02X", static_cast<unsigned char>(c));
        out << e;
      } else {
        out << c;
      }
    }
    out << "\n";
  }
}

// The approved payment's answer as the program receives it: a field step's buffer, or the final status.
std::string CampoRecebido(const TRoteiro& r, const TPasso& passo) {
  const std::string falha = Valor(r, "falha");
  if (!gPagamento || falha.empty()) return passo.buffer;
  if (falha == "vazia") return {};
  if (falha == "ilegivel") return std::string("\xFF\xFE\x01\x9D", 4);
  if (falha == "outra_sessao") {
    const std::map<int, std::string> anteriores = CamposAnteriores(r);
    const auto it = anteriores.find(passo.tipo);
    return it == anteriores.end() ? std::string() : it->second;
  }
  return passo.buffer;
}

void Chamada(const TRoteiro& r, const char* nome, const std::vector<std::string>& args) {
  std::string l = std::string(nome) + "(";
  for (size_t i = 0; i < args.size(); ++i) l += (i ? "|" : "") + args[i];
  Anotar(r, "diario", l + ")");
}

void Copiar(char* destino, const std::string& texto, size_t tamanho) {
  const size_t n = texto.size() < tamanho ? texto.size() : tamanho;
  std::memcpy(destino, texto.data(), n);
  if (n < tamanho) destino[n] = '\0';
}

}  // namespace

#define EXPORTA extern "C" __attribute__((visibility("default")))

EXPORTA int32_t ConfiguraIntSiTefInterativoEx(const char* ip, const char* loja, const char* terminal,
                                              int16_t resultado, const char* parametros) {
  const TRoteiro r = Ler();
  Chamada(r, "ConfiguraIntSiTefInterativoEx", {T(ip), T(loja), T(terminal), std::to_string(resultado), T(parametros)});
  return Numero(r, "configura", 0);
}

EXPORTA int32_t IniciaFuncaoSiTefInterativo(int32_t modalidade, const char* valor, const char* cupom,
                                            const char* data, const char* hora, const char* operador,
                                            const char* parametros) {
  const TRoteiro r = Ler();
  Chamada(r, "IniciaFuncaoSiTefInterativo",
          {std::to_string(modalidade), T(valor), T(cupom), T(data), T(hora), T(operador), T(parametros)});
  gProximoPasso = 0;
  gDialogo = gInicios++;
  gDocumento = T(cupom);
  gPagamento = modalidade == 2 || modalidade == 3 || modalidade == 627;  // debit, credit, voucher
  gCampos.clear();
  return Numero(r, "inicia", 10000);
}

EXPORTA int32_t ContinuaFuncaoSiTefInterativo(int16_t* comando, int32_t* tipoCampo, int16_t* minimo, int16_t* maximo,
                                              char* buffer, int32_t tamanho, int32_t continua) {
  const TRoteiro r = Ler();
  const std::string enviado(buffer, strnlen(buffer, static_cast<size_t>(tamanho)));
  Chamada(r, "ContinuaFuncaoSiTefInterativo", {std::to_string(continua), enviado, std::to_string(tamanho)});
  const std::vector<TPasso>& passos = r.Passos(gDialogo);
  if (gProximoPasso > 0 && gProximoPasso <= passos.size()) {
    const TPasso& anterior = passos[gProximoPasso - 1];
    if ((anterior.checaResposta && anterior.resposta != enviado) ||
        (anterior.checaContinua && anterior.continua != continua)) {
      Anotar(r, "diario", "ERRO passo " + std::to_string(gProximoPasso) + ": resposta '" + enviado +
                              "' continua " + std::to_string(continua));
      gProximoPasso = passos.size() + 1;
      return -41;
    }
  }
  if (gProximoPasso >= passos.size()) {
    Anotar(r, "diario", "ERRO alem do roteiro");
    return -12;
  }
  const TPasso& passo = passos[gProximoPasso++];
  *comando = static_cast<int16_t>(passo.comando);
  *tipoCampo = passo.tipo;
  *minimo = static_cast<int16_t>(passo.minimo);
  *maximo = static_cast<int16_t>(passo.maximo);
  const bool campo = passo.status == 10000 && passo.comando == 0;
  if (campo) gCampos[passo.tipo] = passo.buffer;
  Copiar(buffer, campo ? CampoRecebido(r, passo) : passo.buffer, static_cast<size_t>(tamanho));
  if (campo && Valor(r, "falha") == "cortada" && gPagamento) {
    // The rest of the fields is lost on the way: the next answer is the dialogue's end.
    while (gProximoPasso + 1 < passos.size() && passos[gProximoPasso].status == 10000) ++gProximoPasso;
  }
  if (passo.status == 0 && gPagamento && !Valor(r, "registro").empty()) {
    std::map<std::string, std::string> registro = LerRegistro(r);
    registro[gDocumento] = "pendente";
    GravarRegistro(r, registro);
    GuardarCampos(r);
    if (Valor(r, "falha") == "sem_resposta") return -5;
  }
  return passo.status;
}

EXPORTA void FinalizaFuncaoSiTefInterativo(int16_t confirma, const char* cupom, const char* data, const char* hora,
                                           const char* parametros) {
  const TRoteiro r = Ler();
  Chamada(r, "FinalizaFuncaoSiTefInterativo", {std::to_string(confirma), T(cupom), T(data), T(hora), T(parametros)});
  Anotar(r, "livro", "confirma=" + std::to_string(confirma) + " documento=" + T(cupom) + " data=" + T(data) +
                         " hora=" + T(hora) + " param=" + T(parametros));
  if (Valor(r, "registro").empty() || (confirma && Valor(r, "falha.confirmacao") == "perdida")) return;
  std::map<std::string, std::string> registro = LerRegistro(r);
  const auto it = registro.find(T(cupom));
  if (it == registro.end() || it->second != "pendente") return;
  it->second = confirma ? "confirmada" : "desfeita";
  GravarRegistro(r, registro);
}

EXPORTA int32_t EscreveMensagemPermanentePinPad(const char* mensagem) {
  const TRoteiro r = Ler();
  Chamada(r, "EscreveMensagemPermanentePinPad", {T(mensagem)});
  return Numero(r, "mensagem.status", 0);
}

EXPORTA int32_t ObtemQuantidadeTransacoesPendentes(const char* data, const char* cupom) {
  const TRoteiro r = Ler();
  Chamada(r, "ObtemQuantidadeTransacoesPendentes", {T(data), T(cupom)});
  if (Valor(r, "registro").empty()) return Numero(r, "pendentes", 0);
  int pendentes = 0;
  for (const auto& [documento, estado] : LerRegistro(r))
    if (estado == "pendente" && (T(cupom).empty() || documento == T(cupom))) ++pendentes;
  return pendentes;
}

EXPORTA int32_t EnviaRecebeSiTefDireto(int16_t rede, int16_t funcao, int16_t offset, const char* dados,
                                       int32_t tamanhoDados, char* recebidos, int32_t tamanhoRecebidos,
                                       int16_t* codigoResposta, int16_t espera, const char* cupom, const char* data,
                                       const char* hora, const char* operador, int32_t tipo) {
  const TRoteiro r = Ler();
  Chamada(r, "EnviaRecebeSiTefDireto",
          {std::to_string(rede), std::to_string(funcao), std::to_string(offset), T(dados), std::to_string(tamanhoDados),
           std::to_string(tamanhoRecebidos), std::to_string(espera), T(cupom), T(data), T(hora), T(operador),
           std::to_string(tipo)});
  if (Valor(r, "direto.encher") == "1")
    std::memset(recebidos, 'X', static_cast<size_t>(tamanhoRecebidos));
  else
    Copiar(recebidos, Desescapar(Valor(r, "direto.rx")), static_cast<size_t>(tamanhoRecebidos));
  *codigoResposta = static_cast<int16_t>(Numero(r, "direto.codigo", 0));
  return Numero(r, "direto.status", 0);
}

EXPORTA int32_t ValidaCampoCodigoEmBarras(const char* dados, int16_t* tipo) {
  const TRoteiro r = Ler();
  Chamada(r, "ValidaCampoCodigoEmBarras", {T(dados)});
  *tipo = static_cast<int16_t>(Numero(r, "codigobarras.tipo", 0));
  return Numero(r, "codigobarras.status", 0);
}

EXPORTA int32_t VerificaPresencaPinPad() {
  const TRoteiro r = Ler();
  Chamada(r, "VerificaPresencaPinPad", {});
  return Numero(r, "presenca", 1);
}

EXPORTA int32_t ObtemDadoPinPadDiretoEx(const char* chave, const char* identificador, const char* entrada,
                                        char* saida) {
  const TRoteiro r = Ler();
  Chamada(r, "ObtemDadoPinPadDiretoEx", {T(chave), T(identificador), T(entrada)});
  Copiar(saida, Valor(r, "pinpad.dado"), 23);
  return Numero(r, "pinpad.status", 0);
}

#ifndef SEM_LE_DIGITO
EXPORTA int32_t LeDigitoPinPad(const char* mensagem, char* saida) {
  const TRoteiro r = Ler();
  Chamada(r, "LeDigitoPinPad", {T(mensagem)});
  std::string dado = Valor(r, "digito.dado");
  dado.resize(6, ' ');
  std::memcpy(saida, dado.data(), 6);
  return Numero(r, "digito.status", 0);
}
#endif
