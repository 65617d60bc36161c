#pragma once
// The binding of the SiTef client library "CliSiTef32I.dll": loads it from its folder, looks up the eleven
// entry points the program calls, hands over the program's values in the library's forms and turns its status
// codes into texts. Unbound after construction; bound by the first operation that needs it.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/datetime.h"

class TDAZoTEFCliSiTefAPI {
 public:
  static constexpr const char* kNomeBiblioteca = "CliSiTef32I.dll";
  static constexpr int kTamanhoBufferDireto = 20001;

  TDAZoTEFCliSiTefAPI();
  // Unbinds.
  ~TDAZoTEFCliSiTefAPI();
  TDAZoTEFCliSiTefAPI(const TDAZoTEFCliSiTefAPI&) = delete;
  TDAZoTEFCliSiTefAPI& operator=(const TDAZoTEFCliSiTefAPI&) = delete;

  bool Inicializada() const { return fInicializada; }
  // True binds every entry point (EDAZoTEFErro "Erro ao carregar a função:<name> de: CliSiTef32I.dll" at the
  // first one missing); false frees the library and forgets the addresses.
  void SetInicializada(bool value);
  const std::string& PathDLL() const { return fPathDLL; }
  void SetPathDLL(const std::string& value) { fPathDLL = value; }
  // The library's file: inside PathDLL (trimmed, joined with "/"), or the bare name (the program's folder).
  std::string ArquivoBiblioteca() const;

  // Each binds first; an absent entry point gives -1, false or "" (the finishing call does nothing).
  int ConfiguraIntSiTefInterativo(const std::string& pEnderecoIP, const std::string& pCodigoLoja,
                                  const std::string& pNumeroTerminal, int16_t ConfiguraResultado,
                                  const std::string& pParametrosAdicionais);
  int IniciaFuncaoSiTefInterativo(int Modalidade, const std::string& pValor, const std::string& pNumeroCuponFiscal,
                                  const std::string& pDataFiscal, const std::string& pHorario,
                                  const std::string& pOperador, const std::string& pParamAdic);
  // pBuffer is the library's in/out buffer of at least TamMaxBuffer bytes.
  int ContinuaFuncaoSiTefInterativo(int16_t& ProximoComando, int32_t& TipoCampo, int16_t& TamanhoMinimo,
                                    int16_t& TamanhoMaximo, char* pBuffer, int32_t TamMaxBuffer,
                                    int32_t ContinuaNavegacao);
  void FinalizaFuncaoSiTefInterativo(int16_t pConfirma, const std::string& pCupomFiscal,
                                     const std::string& pDataFiscal, const std::string& pHoraFiscal,
                                     const std::string& pParamAdic);
  int DefineMensagemPermanentePinPad(const std::string& Mensagem);
  // The date as "yyyymmdd".
  int ObtemQuantidadeTransacoesPendentes(TDateTime Data, const std::string& CupomFiscal);
  // DadosRx: at most the buffer's bytes of the received length, trailing blanks removed; "" for a negative
  // result. The result is returned as the library gave it.
  int EnviaRecebeSiTefDireto(int16_t RedeDestino, int16_t FuncaoSiTef, int16_t OffsetCartao,
                             const std::string& DadosTx, std::string& DadosRx, int16_t& CodigoResposta,
                             int16_t TempoEsperaRx, const std::string& CupomFiscal, bool Confirmar,
                             const std::string& Operador);
  int ValidaCampoCodigoEmBarras(const std::string& Dados, int16_t& Tipo);
  bool VerificaPresencaPinPad();
  // 1 CPF, 2 CNPJ, 3 mobile number; any other type "" without a call. Does not bind first.
  std::string ObtemDadoPinPadDiretoEx(int TipoDocumento, const std::string& ChaveAcesso,
                                      const std::string& Identificador);
  // The 6 keyed bytes trimmed on status 0, else "". Does not bind first.
  std::string LeDigitoPinPad(const std::string& MensagemDisplay);

  // The text of a configuration status; "" for 0 and unknown ones.
  static std::string TraduzirErroInicializacao(int Sts);
  // The text of a transaction status; "" for 0.
  static std::string TraduzirErroTransacao(int Sts);

 private:
  struct TEntradas;
  void CarregarDLL();
  void DescarregarDLL();

  bool fInicializada = false;
  std::string fPathDLL;
  std::unique_ptr<TEntradas> fEntradas;
};
