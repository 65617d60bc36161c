/*
 * Passes SAT commands to the functions of the maker's library and returns each answer as a string
 * of its own. LoadDLLFunctions must fill the entry pointers before a command can run, and
 * ReleaseDLLFunctions empties them again. A command reads the session number, and where needed the
 * activation code, from the owner at the moment of the call. A null entry stops it with
 * EDAZoSATErro before the library is reached. One template serves both calling conventions, so a
 * change here reaches both drivers.
 */
#include "sat/sat_dinamico.h"


namespace {

// A null answer becomes an empty string, since building a std::string from a null pointer is
// undefined. The copy no longer depends on the library's buffer.
std::string Copia(const char* resposta) { return resposta ? std::string(resposta) : std::string(); }

}  // namespace

template <bool Stdcall>
TDAZoSATDinamico<Stdcall>::TDAZoSATDinamico(TDAZoComponent* AOwner, const char* Modelo) : TDAZoSATClass(AOwner) {
  fpModeloStr = Modelo;
}

template <bool Stdcall>
TDAZoSATDinamico<Stdcall>::~TDAZoSATDinamico() {
  // Needed here because the entry pointers are members of this class: when the base destructor
  // runs, its virtual calls no longer reach this override.
  ReleaseDLLFunctions();
}

template <bool Stdcall>
template <class P>
void TDAZoSATDinamico<Stdcall>::Bind(const char* nome, P& ponteiro) {
  // BindDLLFunction takes a void*, to which a typed function pointer cannot be bound, hence the
  // local. If it throws, the member keeps its earlier value.
  void* endereco = reinterpret_cast<void*>(ponteiro);
  BindDLLFunction(nome, endereco);
  ponteiro = reinterpret_cast<P>(endereco);
}

template <bool Stdcall>
template <class P>
P TDAZoSATDinamico<Stdcall>::Entrada(P ponteiro, const char* nome) const {
  // Catches a command issued before loading or after a release, where calling through the null
  // pointer would crash.
  if (!ponteiro)
    throw EDAZoSATErro("Erro ao carregar a função: " + std::string(nome) + " na Biblioteca: " + fpOwner.NomeDLL());
  return ponteiro;
}

template <bool Stdcall>
void TDAZoSATDinamico<Stdcall>::LoadDLLFunctions() {
  // Each member's type must match the parameters of its export: the casts in Bind hide a wrong
  // signature from the compiler.
  Bind("AssociarAssinatura", xSAT_AssociarAssinatura);
  Bind("AtivarSAT", xSAT_AtivarSAT);
  Bind("AtualizarSoftwareSAT", xSAT_AtualizarSoftwareSAT);
  Bind("BloquearSAT", xSAT_BloquearSAT);
  Bind("CancelarUltimaVenda", xSAT_CancelarUltimaVenda);
  Bind("ComunicarCertificadoICPBRASIL", xSAT_ComunicarCertificadoICPBRASIL);
  Bind("ConfigurarInterfaceDeRede", xSAT_ConfigurarInterfaceDeRede);
  Bind("ConsultarNumeroSessao", xSAT_ConsultarNumeroSessao);
  Bind("ConsultarSAT", xSAT_ConsultarSAT);
  Bind("ConsultarStatusOperacional", xSAT_ConsultarStatusOperacional);
  Bind("DesbloquearSAT", xSAT_DesbloquearSAT);
  Bind("EnviarDadosVenda", xSAT_EnviarDadosVenda);
  Bind("ExtrairLogs", xSAT_ExtrairLogs);
  Bind("TesteFimAFim", xSAT_TesteFimAFim);
  Bind("TrocarCodigoDeAtivacao", xSAT_TrocarCodigoDeAtivacao);
}

template <bool Stdcall>
void TDAZoSATDinamico<Stdcall>::ReleaseDLLFunctions() {
  // These pointers lead into the library's code, so they are cleared along with it; a later
  // command then fails in Entrada instead of jumping to a stale address.
  TDAZoSATClass::ReleaseDLLFunctions();
  xSAT_AssociarAssinatura = nullptr;
  xSAT_AtivarSAT = nullptr;
  xSAT_AtualizarSoftwareSAT = nullptr;
  xSAT_BloquearSAT = nullptr;
  xSAT_CancelarUltimaVenda = nullptr;
  xSAT_ComunicarCertificadoICPBRASIL = nullptr;
  xSAT_ConfigurarInterfaceDeRede = nullptr;
  xSAT_ConsultarNumeroSessao = nullptr;
  xSAT_ConsultarSAT = nullptr;
  xSAT_ConsultarStatusOperacional = nullptr;
  xSAT_DesbloquearSAT = nullptr;
  xSAT_EnviarDadosVenda = nullptr;
  xSAT_ExtrairLogs = nullptr;
  xSAT_TesteFimAFim = nullptr;
  xSAT_TrocarCodigoDeAtivacao = nullptr;
}

// Calls an entry point with the session first; the export's name is the member's without "xSAT_".
#define VELMORA_SAT_CHAMAR(entrada, ...) \
  Copia(Entrada(entrada, #entrada + 5)(fpOwner.numeroSessao(), __VA_ARGS__))

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::AssociarAssinatura(const AnsiString& CNPJvalue,
                                                          const AnsiString& assinaturaCNPJs) {
  // The local keeps the text behind c_str() alive until the library has returned and Copia has
  // taken the answer.
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_AssociarAssinatura, codigo.c_str(), CNPJvalue.c_str(), assinaturaCNPJs.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::AtivarSAT(int subComando, const AnsiString& CNPJ, int cUF) {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  // subComando goes ahead of the activation code here; in the other commands that send the code,
  // it directly follows the session.
  return VELMORA_SAT_CHAMAR(xSAT_AtivarSAT, subComando, codigo.c_str(), CNPJ.c_str(), cUF);
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::AtualizarSoftwareSAT() {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_AtualizarSoftwareSAT, codigo.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::BloquearSAT() {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_BloquearSAT, codigo.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::CancelarUltimaVenda(const AnsiString& chave,
                                                           const AnsiString& dadosCancelamento) {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_CancelarUltimaVenda, codigo.c_str(), chave.c_str(), dadosCancelamento.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::ComunicarCertificadoICPBRASIL(const AnsiString& certificado) {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_ComunicarCertificadoICPBRASIL, codigo.c_str(), certificado.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::ConfigurarInterfaceDeRede(const AnsiString& dadosConfiguracao) {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_ConfigurarInterfaceDeRede, codigo.c_str(), dadosConfiguracao.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::ConsultarNumeroSessao(int cNumeroDeSessao) {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  // Two session numbers travel: the owner's current one for this query, and cNumeroDeSessao, sent
  // last, for the session being asked about.
  return VELMORA_SAT_CHAMAR(xSAT_ConsultarNumeroSessao, codigo.c_str(), cNumeroDeSessao);
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::ConsultarSAT() {
  // Written without the macro because this entry takes the session alone, and an empty argument
  // list would leave a stray comma.
  return Copia(Entrada(xSAT_ConsultarSAT, "ConsultarSAT")(fpOwner.numeroSessao()));
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::ConsultarStatusOperacional() {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_ConsultarStatusOperacional, codigo.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::DesbloquearSAT() {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_DesbloquearSAT, codigo.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::EnviarDadosVenda(const AnsiString& dadosVenda) {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_EnviarDadosVenda, codigo.c_str(), dadosVenda.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::ExtrairLogs() {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_ExtrairLogs, codigo.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::TesteFimAFim(const AnsiString& dadosVenda) {
  const AnsiString codigo = fpOwner.codigoDeAtivacao();
  return VELMORA_SAT_CHAMAR(xSAT_TesteFimAFim, codigo.c_str(), dadosVenda.c_str());
}

template <bool Stdcall>
std::string TDAZoSATDinamico<Stdcall>::TrocarCodigoDeAtivacao(const AnsiString& codigoDeAtivacaoOuEmergencia,
                                                              int opcao, const AnsiString& novoCodigo) {
  // opcao is sent unchanged even when the owner's code replaces an empty one, so the caller must
  // pick an opcao that fits that code.
  const AnsiString codigo =
      codigoDeAtivacaoOuEmergencia.empty() ? fpOwner.codigoDeAtivacao() : codigoDeAtivacaoOuEmergencia;
  return VELMORA_SAT_CHAMAR(xSAT_TrocarCodigoDeAtivacao, codigo.c_str(), opcao, novoCodigo.c_str(),
                            novoCodigo.c_str());
}

#undef VELMORA_SAT_CHAMAR

// The member bodies exist only in this source and the header declares both instances extern, so
// these lines supply the code other sources link to.
template class TDAZoSATDinamico<false>;
template class TDAZoSATDinamico<true>;
