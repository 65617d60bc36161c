#pragma once
// The accounting export of one period: the header and registry lists made once, each enabled family's writers
// run, and one ".fs" file per family (the header lists, the family's lists, the "TRA" trailer), or, when any
// writer recorded a problem, only the error file "erros_fortes.txt" in the log folder.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting/base_fortes.h"
#include "accounting/registros_cadastro.h"
#include "accounting/registros_notas.h"
#include "accounting/registros_familias.h"

namespace fortes {

// The run's rich-text log as the export form shows it.
struct TFonteLog {
  bool CorPadrao = true;
  uint32_t Cor = 0;  // 0xRRGGBB, when not the default colour
  bool Negrito = false;
  int Pontos = 0;  // 0 keeps the log's own size
};
class ILogExportacao {
 public:
  virtual ~ILogExportacao() = default;
  virtual void Limpar() = 0;
  virtual void SetFonte(const TFonteLog& fonte) = 0;
  virtual void Adicionar(const std::string& linha) = 0;
};

inline constexpr uint32_t kCorVermelha = 0xFF0000;

class TFortes {
 public:
  explicit TFortes(db::TConnection& conexao);
  ~TFortes();
  TFortes(const TFortes&) = delete;
  TFortes& operator=(const TFortes&) = delete;

  // The files the last Salvar wrote; after a failed run only the error file.
  std::vector<std::string> ArqGerados;
  std::string NomeSistemaOrigem;
  std::string CodigoFortes;
  std::string RazaoSocial;
  std::string Estabelecimento;
  TDateTime DataInicio = 0, DataFim = 0;
  bool GerarEntradas = true;
  bool GerarSaidasNF = true;
  bool GerarProducao = false;
  bool GerarCTCs = false;  // cleared by every Salvar: no transport-notes file is written
  bool GerarLMC = false;
  bool GerarISSEntradas = false;
  bool GerarISSSaidas = false;
  std::string Comentario;
  bool VLMR = true;
  bool QDNX = false;
  IBarraProgresso* ProgressRegistros = nullptr;
  IBarraProgresso* ProgressItens = nullptr;
  ILogExportacao* Text = nullptr;

  // pasta ends with its separator; saida receives it after a run without errors, "" otherwise. An exception of a
  // writer or of a file write reaches the caller.
  void Salvar(const std::string& pasta, std::string& saida);
  // Mails the accountant (the company's Contador.EMail) the archives that exist; either name may be empty. A
  // connection or login failure reaches the caller.
  void EnvEmail(const std::string& arquivo, const std::string& arquivoXML);
  // PEM roots of the mail server's certificate; empty: the system's.
  std::string ArquivoCAEmail;

  // The writers of the header lists, for the tests and the inventory file.
  TCAB& CAB() { return *fCAB; }
  TPAR& PAR() { return *fPAR; }
  TPRO& PRO() { return *fPRO; }

 private:
  class TFamilia;
  void Log(const std::string& linha);
  void Passo(const std::string& linha);
  // The step of one writer: its log line, the bar, its run, its lines kept, or written to `familia` as they are
  // made.
  void Executar(const std::string& linha, TRegistroFortes* escritor, TFamilia* familia = nullptr);
  void Coletar(const TRegistroFortes* escritor);
  // A family's file under way, opened with the header lists named by `cabecalho` ("CAB PAR GRP …").
  std::unique_ptr<TFamilia> Abrir(const std::string& sufixo, const std::string& cabecalho);
  // The goods-note and consumer-note writers' inputs for one direction, "E" or "S", with their runs from the
  // period's count when it did not fail.
  void PrepararNotas(const std::string& modo, const std::optional<TContagemNotas>& contagem);

  db::TConnection& fConexao;
  std::unique_ptr<TCAB> fCAB;
  std::unique_ptr<TPAR> fPAR;
  std::unique_ptr<TGRP> fGRP;
  std::unique_ptr<TUND> fUND;
  std::unique_ptr<TNOP> fNOP;
  std::unique_ptr<TPRO> fPRO;
  // Run once per goods family, entries then exits.
  std::unique_ptr<TNFM> fNFM;
  std::unique_ptr<TNVC> fNVC;
  std::unique_ptr<TMDC> fMDC;
  std::unique_ptr<TCPE> fCPE;
  std::unique_ptr<TECP> fECP;
  std::unique_ptr<TIPR> fIPR;
  std::unique_ptr<TOCC> fOCC;
  std::unique_ptr<TESI> fESI;
  std::unique_ptr<TDSS> fDSS;
  std::unique_ptr<TCTC> fCTC;  // never run by Salvar
  TLinhas fErros;
  std::string fNomeBase;
  // The products of the period's note writers' items, read once for all their runs of a Salvar.
  std::shared_ptr<const TProdutosNotas> fProdutosNotas;
};

}  // namespace fortes
