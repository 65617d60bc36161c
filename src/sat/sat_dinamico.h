#pragma once
// The drivers over the SAT maker's library: 15 exports bound at Inicializar, each called with the session
// number and (mostly) the activation code, each answering a byte string the library keeps. The two drivers
// differ only in the calling convention; on x86-64 both are the one C convention.
#include <string>

#include "sat/sat_class.h"

#if defined(__i386__)
#define VELMORA_SAT_STDCALL __attribute__((stdcall))
#else
#define VELMORA_SAT_STDCALL
#endif

// The library's entry points of one calling convention.
template <bool Stdcall>
struct TSATFuncoes;

template <>
struct TSATFuncoes<false> {
  using F_S = const char* (*)(int);
  using F_SC = const char* (*)(int, const char*);
  using F_SCT = const char* (*)(int, const char*, const char*);
  using F_SCTT = const char* (*)(int, const char*, const char*, const char*);
  using F_SICTI = const char* (*)(int, int, const char*, const char*, int);
  using F_SCI = const char* (*)(int, const char*, int);
  using F_SCITT = const char* (*)(int, const char*, int, const char*, const char*);
};

template <>
struct TSATFuncoes<true> {
  using F_S = const char*(VELMORA_SAT_STDCALL*)(int);
  using F_SC = const char*(VELMORA_SAT_STDCALL*)(int, const char*);
  using F_SCT = const char*(VELMORA_SAT_STDCALL*)(int, const char*, const char*);
  using F_SCTT = const char*(VELMORA_SAT_STDCALL*)(int, const char*, const char*, const char*);
  using F_SICTI = const char*(VELMORA_SAT_STDCALL*)(int, int, const char*, const char*, int);
  using F_SCI = const char*(VELMORA_SAT_STDCALL*)(int, const char*, int);
  using F_SCITT = const char*(VELMORA_SAT_STDCALL*)(int, const char*, int, const char*, const char*);
};

template <bool Stdcall>
class TDAZoSATDinamico : public TDAZoSATClass {
 public:
  TDAZoSATDinamico(TDAZoComponent* AOwner, const char* Modelo);
  ~TDAZoSATDinamico() override;

  // Binds the 15 exports in order; the first missing one fails.
  void LoadDLLFunctions() override;
  // Unloads the library and clears every entry point.
  void ReleaseDLLFunctions() override;

  std::string AssociarAssinatura(const AnsiString& CNPJvalue, const AnsiString& assinaturaCNPJs) override;
  std::string AtivarSAT(int subComando, const AnsiString& CNPJ, int cUF) override;
  std::string AtualizarSoftwareSAT() override;
  std::string BloquearSAT() override;
  std::string CancelarUltimaVenda(const AnsiString& chave, const AnsiString& dadosCancelamento) override;
  std::string ComunicarCertificadoICPBRASIL(const AnsiString& certificado) override;
  std::string ConfigurarInterfaceDeRede(const AnsiString& dadosConfiguracao) override;
  std::string ConsultarNumeroSessao(int cNumeroDeSessao) override;
  std::string ConsultarSAT() override;
  std::string ConsultarStatusOperacional() override;
  std::string DesbloquearSAT() override;
  std::string EnviarDadosVenda(const AnsiString& dadosVenda) override;
  std::string ExtrairLogs() override;
  std::string TesteFimAFim(const AnsiString& dadosVenda) override;
  // novoCodigo goes twice; an empty code is replaced by the owner's activation code.
  std::string TrocarCodigoDeAtivacao(const AnsiString& codigoDeAtivacaoOuEmergencia, int opcao,
                                     const AnsiString& novoCodigo) override;

 private:
  using F = TSATFuncoes<Stdcall>;
  template <class P>
  void Bind(const char* nome, P& ponteiro);
  // The entry point, or the not-initialised failure of the library.
  template <class P>
  P Entrada(P ponteiro, const char* nome) const;

  typename F::F_SCTT xSAT_AssociarAssinatura = nullptr;
  typename F::F_SICTI xSAT_AtivarSAT = nullptr;
  typename F::F_SC xSAT_AtualizarSoftwareSAT = nullptr;
  typename F::F_SC xSAT_BloquearSAT = nullptr;
  typename F::F_SCTT xSAT_CancelarUltimaVenda = nullptr;
  typename F::F_SCT xSAT_ComunicarCertificadoICPBRASIL = nullptr;
  typename F::F_SCT xSAT_ConfigurarInterfaceDeRede = nullptr;
  typename F::F_SCI xSAT_ConsultarNumeroSessao = nullptr;
  typename F::F_S xSAT_ConsultarSAT = nullptr;
  typename F::F_SC xSAT_ConsultarStatusOperacional = nullptr;
  typename F::F_SC xSAT_DesbloquearSAT = nullptr;
  typename F::F_SCT xSAT_EnviarDadosVenda = nullptr;
  typename F::F_SC xSAT_ExtrairLogs = nullptr;
  typename F::F_SCT xSAT_TesteFimAFim = nullptr;
  typename F::F_SCITT xSAT_TrocarCodigoDeAtivacao = nullptr;
};

class TDAZoSATDinamico_cdecl : public TDAZoSATDinamico<false> {
 public:
  explicit TDAZoSATDinamico_cdecl(TDAZoComponent* AOwner)
      : TDAZoSATDinamico<false>(AOwner, "Emulador_SAT_Dinamico_cdecl") {}
};

class TDAZoSATDinamico_stdcall : public TDAZoSATDinamico<true> {
 public:
  explicit TDAZoSATDinamico_stdcall(TDAZoComponent* AOwner) : TDAZoSATDinamico<true>(AOwner, "Emulador_SAT_Dinamico") {}
};

extern template class TDAZoSATDinamico<false>;
extern template class TDAZoSATDinamico<true>;
