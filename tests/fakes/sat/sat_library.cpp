// The simulated SAT maker's library: the 15 exports of the SAT function set over the device core. The state
// file is named by VELMORA_SAT_ESTADO. The build without ExtrairLogs stands for a library that lacks one.
#include <cstdlib>
#include <string>
#include <vector>

#include "fakes/sat/sat_device.h"

namespace {

// Holds the bytes of the last answer, because the exports return a bare pointer into it. That
// pointer stays valid only until the next call of an export in the same process, which overwrites
// the string, so a caller that needs the answer for longer must copy it first.
std::string gResposta;

// The exports pass through here: the name picks the behaviour in the device core and the arguments
// travel as text in the order given. The environment is read on each call, so a changed variable
// takes effect on the next one; without it the state file is sat_estado.txt in the working
// directory.
const char* Chamar(const char* funcao, int sessao, std::vector<std::string> argumentos) {
  const char* estado = std::getenv("VELMORA_SAT_ESTADO");
  gResposta = fakes::sat::ExecutarSAT(estado ? estado : "sat_estado.txt", funcao, sessao, argumentos);
  return gResposta.c_str();
}

// A null pointer becomes an empty string, since building a std::string from null is undefined. The
// core therefore sees a null argument and an empty one alike.
std::string T(const char* texto) { return texto ? texto : ""; }

}  // namespace

extern "C" {

// C linkage keeps the name unmangled and the attribute keeps it exported even when the library is
// built with hidden symbols, so a program can look the function up by name.
__attribute__((visibility("default"))) const char* AssociarAssinatura(int s, const char* c, const char* cnpj,
                                                                       const char* assinatura) {
  return Chamar("AssociarAssinatura", s, {T(c), T(cnpj), T(assinatura)});
}
// Integers become decimal text because the core takes one list of strings for every function. Here
// sub goes before c, while the other exports that take c put it first.
__attribute__((visibility("default"))) const char* AtivarSAT(int s, int sub, const char* c, const char* cnpj, int uf) {
  return Chamar("AtivarSAT", s, {std::to_string(sub), T(c), T(cnpj), std::to_string(uf)});
}
__attribute__((visibility("default"))) const char* AtualizarSoftwareSAT(int s, const char* c) {
  return Chamar("AtualizarSoftwareSAT", s, {T(c)});
}
__attribute__((visibility("default"))) const char* BloquearSAT(int s, const char* c) {
  return Chamar("BloquearSAT", s, {T(c)});
}
__attribute__((visibility("default"))) const char* CancelarUltimaVenda(int s, const char* c, const char* chave,
                                                                        const char* dados) {
  return Chamar("CancelarUltimaVenda", s, {T(c), T(chave), T(dados)});
}
__attribute__((visibility("default"))) const char* ComunicarCertificadoICPBRASIL(int s, const char* c,
                                                                                  const char* certificado) {
  return Chamar("ComunicarCertificadoICPBRASIL", s, {T(c), T(certificado)});
}
__attribute__((visibility("default"))) const char* ConfigurarInterfaceDeRede(int s, const char* c, const char* dados) {
  return Chamar("ConfigurarInterfaceDeRede", s, {T(c), T(dados)});
}
__attribute__((visibility("default"))) const char* ConsultarNumeroSessao(int s, const char* c, int n) {
  return Chamar("ConsultarNumeroSessao", s, {T(c), std::to_string(n)});
}
__attribute__((visibility("default"))) const char* ConsultarSAT(int s) { return Chamar("ConsultarSAT", s, {}); }
__attribute__((visibility("default"))) const char* ConsultarStatusOperacional(int s, const char* c) {
  return Chamar("ConsultarStatusOperacional", s, {T(c)});
}
__attribute__((visibility("default"))) const char* DesbloquearSAT(int s, const char* c) {
  return Chamar("DesbloquearSAT", s, {T(c)});
}
__attribute__((visibility("default"))) const char* EnviarDadosVenda(int s, const char* c, const char* dados) {
  return Chamar("EnviarDadosVenda", s, {T(c), T(dados)});
}
#ifndef SEM_EXTRAIRLOGS
__attribute__((visibility("default"))) const char* ExtrairLogs(int s, const char* c) {
  return Chamar("ExtrairLogs", s, {T(c)});
}
#endif
__attribute__((visibility("default"))) const char* TesteFimAFim(int s, const char* c, const char* dados) {
  return Chamar("TesteFimAFim", s, {T(c), T(dados)});
}
__attribute__((visibility("default"))) const char* TrocarCodigoDeAtivacao(int s, const char* c, int opcao,
                                                                           const char* novo, const char* confirmacao) {
  return Chamar("TrocarCodigoDeAtivacao", s, {T(c), std::to_string(opcao), T(novo), T(confirmacao)});
}

}  // extern "C"
