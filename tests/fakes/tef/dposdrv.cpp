// The D-TEF library as the program calls it. Each load reads the control file of DTEF_FAKE_CONTROLE, lines
// "key=value":
//   codigo.<EntryPoint>=N   the code of that entry point (default 0)
//   controle=000123         the control number a transaction writes into its buffer
//   cancelamento=000456     the control number ConfirmaCartao leaves in the cancellation's buffer
//   log.<pos>=text          bytes of the standard log at that 1-based position
//   logext.<pos>=text       bytes of the extended log
//   pasta=/folder  pdv=1    the receipt folder and terminal of "<control>.<PDV>" and "ULTIMO.PRN"
//   cupom=line|line         the receipt text, "|" for a line break
//   diario=/file            the journal: one line a call, "Name(arg|arg|...)", plus "load" and "unload"
//   registro=/file          the manager's record, one "control=state" line a transaction: "pendente" once
//                           approved, "confirmada" by its confirmation, "desfeita" by FinalizaTransacao over it
//   perdida.<EntryPoint>=N  the call acts as with code 0, then answers N (its answer lost on the way back)
//   resposta.<EntryPoint>=F a transaction acts (its receipt written, its record pending), then leaves in the
//                           control-number buffer an answer cut to three characters (cortada), empty (vazia),
//                           unreadable bytes (ilegivel) or the control number of outra_sessao=N (outra_sessao)
// With a record, a confirmation of a control number it does not hold is refused (code 1).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

namespace {

std::map<std::string, std::string>& Controle() {
  static std::map<std::string, std::string> c;
  return c;
}

std::string Valor(const std::string& chave) {
  auto it = Controle().find(chave);
  return it == Controle().end() ? std::string() : it->second;
}

void Diario(const std::string& linha) {
  std::string arquivo = Valor("diario");
  if (arquivo.empty()) return;
  std::ofstream(arquivo, std::ios::app) << linha << "\n";
}

void Chamada(const char* nome, std::initializer_list<const char*> args) {
  std::string l = std::string(nome) + "(";
  bool primeiro = true;
  for (const char* a : args) {
    if (!primeiro) l += "|";
    l += a ? a : "<null>";
    primeiro = false;
  }
  Diario(l + ")");
}

int Codigo(const char* nome) {
  std::string v = Valor(std::string("codigo.") + nome);
  return v.empty() ? 0 : std::atoi(v.c_str());
}

// The code the manager acted on (0) and the code the program receives.
struct TResposta {
  int agiu;
  int recebido;
};
TResposta Resposta(const char* nome) {
  const std::string perdida = Valor(std::string("perdida.") + nome);
  if (!perdida.empty()) return {0, std::atoi(perdida.c_str())};
  const int c = Codigo(nome);
  return {c, c};
}

// The record file, read and written whole at each change since the library is loaded for each call.
std::map<std::string, std::string> LerRegistro() {
  std::map<std::string, std::string> r;
  std::ifstream in(Valor("registro"));
  for (std::string l; std::getline(in, l);) {
    size_t p = l.find('=');
    if (p != std::string::npos) r[l.substr(0, p)] = l.substr(p + 1);
  }
  return r;
}
void GravarRegistro(const std::map<std::string, std::string>& r) {
  std::ofstream out(Valor("registro"), std::ios::trunc);
  for (const auto& [controle, estado] : r) out << controle << "=" << estado << "\n";
}
// Moves the transaction from the state de (any, when empty) to para.
void Registrar(const std::string& controle, const char* de, const char* para) {
  if (Valor("registro").empty() || controle.empty()) return;
  auto r = LerRegistro();
  auto it = r.find(controle);
  if (*de && (it == r.end() || it->second != de)) return;
  r[controle] = para;
  GravarRegistro(r);
}
void DesfazerPendentes() {
  if (Valor("registro").empty()) return;
  auto r = LerRegistro();
  for (auto& [controle, estado] : r)
    if (estado == "pendente") estado = "desfeita";
  GravarRegistro(r);
}

std::string Cupom() {
  std::string c = Valor("cupom");
  for (char& ch : c)
    if (ch == '|') ch = '\n';
  return c;
}

void EscreverCupom(const std::string& nome) {
  std::string pasta = Valor("pasta");
  if (pasta.empty()) return;
  std::ofstream(pasta + "/" + nome, std::ios::binary) << Cupom();
}

// The terminal as the receipt's file extension, three digits. Built by concatenation: GCC 12 at -O3 reports a
// false overlap (-Wrestrict) inside a loop of std::string::insert.
std::string Pdv() {
  const std::string pdv = Valor("pdv");
  return pdv.size() >= 3 ? pdv : std::string(3 - pdv.size(), '0') + pdv;
}

void Transacao(char* controle, const char* nome) {
  std::string n = Valor("controle");
  const std::string pdv = Pdv();
  if (!n.empty()) EscreverCupom(n + "." + pdv);
  if (Resposta(nome).agiu == 0) Registrar(n, "", "pendente");
  const std::string falha = Valor(std::string("resposta.") + nome);
  if (falha == "cortada")
    n = n.substr(0, 3);
  else if (falha == "vazia")
    n.clear();
  else if (falha == "ilegivel")
    n = "\x01\xFF#";
  else if (falha == "outra_sessao")
    n = Valor("outra_sessao");
  std::strncpy(controle, n.c_str(), 99);
}

// Whether the record, when there is one, holds the control number.
bool Conhecida(const char* controle) {
  return Valor("registro").empty() || LerRegistro().count(controle) > 0;
}

__attribute__((constructor)) void Carregar() {
  const char* arquivo = std::getenv("DTEF_FAKE_CONTROLE");
  if (!arquivo) return;
  std::ifstream in(arquivo);
  std::string linha;
  while (std::getline(in, linha)) {
    size_t p = linha.find('=');
    if (p != std::string::npos) Controle()[linha.substr(0, p)] = linha.substr(p + 1);
  }
  Diario("load");
}

__attribute__((destructor)) void Descarregar() { Diario("unload"); }

}  // namespace

#define EXPORTA extern "C" __attribute__((visibility("default")))

EXPORTA int TransacaoCheque() { Chamada("TransacaoCheque", {}); return 11; }
EXPORTA int TransacaoCartaoCredito() { Chamada("TransacaoCartaoCredito", {}); return 11; }
EXPORTA int TransacaoCartaoDebito() { Chamada("TransacaoCartaoDebito", {}); return 11; }
EXPORTA int TransacaoCartaoVoucher() { Chamada("TransacaoCartaoVoucher", {}); return 11; }
EXPORTA int TransacaoPreAutorizacaoCartaoCredito() { Chamada("TransacaoPreAutorizacaoCartaoCredito", {}); return 11; }
EXPORTA int TransacaoManualPOSCompleta() { Chamada("TransacaoManualPOSCompleta", {}); return 11; }

#define CONFIRMACAO(nome)                 \
  EXPORTA int nome(char* controle) {      \
    Chamada(#nome, {controle});           \
    return Codigo(#nome);                 \
  }
#define CONFIRMA_CARTAO(nome)                                                 \
  EXPORTA int nome(char* controle) {                                          \
    Chamada(#nome, {controle});                                               \
    if (!Conhecida(controle)) return 1;                                       \
    const TResposta r = Resposta(#nome);                                      \
    if (r.agiu == 0) Registrar(controle, "pendente", "confirmada");           \
    return r.recebido;                                                        \
  }
CONFIRMA_CARTAO(ConfirmaCartaoCredito)
CONFIRMA_CARTAO(ConfirmaCartaoDebito)
CONFIRMA_CARTAO(ConfirmaCartaoVoucher)
CONFIRMACAO(TransacaoConsultaParcelas)
#ifndef SEM_RESUMO_VENDAS
CONFIRMACAO(TransacaoResumoVendas)
#endif

EXPORTA int TransacaoCancelamentoPagamento(char* controle) {
  Chamada("TransacaoCancelamentoPagamento", {controle});
  return Codigo("TransacaoCancelamentoPagamento");
}

EXPORTA int ConfirmaCartao(char* controle) {
  Chamada("ConfirmaCartao", {controle});
  std::strncpy(controle, Valor("cancelamento").c_str(), 99);
  const std::string pdv = Pdv();
  if (!Valor("cancelamento").empty()) EscreverCupom(Valor("cancelamento") + "." + pdv);
  return Codigo("ConfirmaCartao");
}

EXPORTA int TransacaoReimpressaoCupom() {
  Chamada("TransacaoReimpressaoCupom", {});
  EscreverCupom("ULTIMO.PRN");
  return Codigo("TransacaoReimpressaoCupom");
}

EXPORTA int FinalizaTransacao() {
  Chamada("FinalizaTransacao", {});
  const TResposta r = Resposta("FinalizaTransacao");
  if (r.agiu == 0) DesfazerPendentes();
  return r.recebido;
}

EXPORTA void ObtemLogUltimaTransacao(char* log) {
  const bool estendido = std::strcmp(log, "LOGESTENDIDO") == 0;
  Chamada("ObtemLogUltimaTransacao", {log});
  std::string registro(266, ' ');
  const std::string prefixo = estendido ? "logext." : "log.";
  for (const auto& [chave, valor] : Controle()) {
    if (chave.rfind(prefixo, 0) != 0) continue;
    size_t pos = std::strtoul(chave.c_str() + prefixo.size(), nullptr, 10);
    if (pos >= 1 && pos - 1 + valor.size() <= registro.size()) registro.replace(pos - 1, valor.size(), valor);
  }
  std::memcpy(log, registro.c_str(), registro.size() + 1);
}

EXPORTA void InicializaDPOS() { Chamada("InicializaDPOS", {}); }
EXPORTA void FinalizaDPOS() { Chamada("FinalizaDPOS", {}); }

EXPORTA int TransacaoCartaoCreditoCompleta(char* valor, char* cupom, char* controle, char* plano, char* parcelas,
                                           char* valorParcela, char* taxa, char* troco, char* reservado) {
  Chamada("TransacaoCartaoCreditoCompleta",
          {valor, cupom, controle, plano, parcelas, valorParcela, taxa, troco, reservado});
  Transacao(controle, "TransacaoCartaoCreditoCompleta");
  return Resposta("TransacaoCartaoCreditoCompleta").recebido;
}

EXPORTA int TransacaoCartaoDebitoCompleta(char* valor, char* cupom, char* controle, char* plano, char* parcelas,
                                          char* sequencia, char* data, char* valorParcela, char* taxa, char* troco,
                                          char* reservado) {
  Chamada("TransacaoCartaoDebitoCompleta",
          {valor, cupom, controle, plano, parcelas, sequencia, data, valorParcela, taxa, troco, reservado});
  Transacao(controle, "TransacaoCartaoDebitoCompleta");
  return Resposta("TransacaoCartaoDebitoCompleta").recebido;
}

EXPORTA int TransacaoCartaoVoucherCompleta(char* valor, char* cupom, char* controle, char* reservado) {
  Chamada("TransacaoCartaoVoucherCompleta", {valor, cupom, controle, reservado});
  Transacao(controle, "TransacaoCartaoVoucherCompleta");
  return Resposta("TransacaoCartaoVoucherCompleta").recebido;
}

EXPORTA int IdentificacaoAutomacaoComercial(char* nome, char* versao, char* um) {
  Chamada("IdentificacaoAutomacaoComercial", {nome, versao, um});
  return Codigo("IdentificacaoAutomacaoComercial");
}

EXPORTA int TransacaoResgatePremio(char* cupom, char* controle) {
  Chamada("TransacaoResgatePremio", {cupom, controle});
  return Codigo("TransacaoResgatePremio");
}
