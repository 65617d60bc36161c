#include "accounting/fortes.h"

#include <fstream>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "database/email_contador.h"
#include "database/sql_helpers.h"
#include "fiscal/toolkit/date_encoding.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"

namespace fortes {

namespace {

const TLinhas kVazia;

}  // namespace

TFortes::TFortes(db::TConnection& conexao)
    : fConexao(conexao),
      fCAB(std::make_unique<TCAB>(conexao)),
      fPAR(std::make_unique<TPAR>(conexao)),
      fGRP(std::make_unique<TGRP>(conexao)),
      fUND(std::make_unique<TUND>(conexao)),
      fNOP(std::make_unique<TNOP>(conexao)),
      fPRO(std::make_unique<TPRO>(conexao)),
      fNFM(std::make_unique<TNFM>(conexao)),
      fNVC(std::make_unique<TNVC>(conexao)),
      fMDC(std::make_unique<TMDC>(conexao)),
      fCPE(std::make_unique<TCPE>(conexao)),
      fECP(std::make_unique<TECP>(conexao)),
      fIPR(std::make_unique<TIPR>(conexao)),
      fOCC(std::make_unique<TOCC>(conexao)),
      fESI(std::make_unique<TESI>(conexao)),
      fDSS(std::make_unique<TDSS>(conexao)),
      fCTC(std::make_unique<TCTC>(conexao)) {}

TFortes::~TFortes() = default;

void TFortes::Log(const std::string& linha) {
  if (Text) Text->Adicionar(linha);
}

void TFortes::Passo(const std::string& linha) {
  Log(linha);
  if (ProgressRegistros) ProgressRegistros->Avancar();
  if (ProgressItens) ProgressItens->SetPosicao(0);
  ProcessarMensagens();
}

const TLinhas& TFortes::Executar(const std::string& linha, TRegistroFortes* escritor) {
  Passo(linha);
  if (!escritor) return kVazia;
  escritor->ProgressItens = ProgressItens;
  escritor->Gerar();
  return escritor->Linhas();
}

void TFortes::Coletar(const TRegistroFortes* escritor) {
  if (!escritor) return;
  const TLinhas& erros = escritor->GetStrErros();
  fErros.insert(fErros.end(), erros.begin(), erros.end());
}

TFortes::TFamilia TFortes::Montar(const std::string& sufixo, const std::string& cabecalho,
                                  const std::vector<const TLinhas*>& listas) {
  TFamilia f{fNomeBase + sufixo, {}};
  const struct {
    const char* codigo;
    const TRegistroFortes* escritor;
  } cabecalhos[] = {{"CAB", fCAB.get()}, {"PAR", fPAR.get()}, {"GRP", fGRP.get()},
                    {"UND", fUND.get()}, {"NOP", fNOP.get()}, {"PRO", fPRO.get()}};
  for (const auto& c : cabecalhos)
    if (cabecalho.find(c.codigo) != std::string::npos)
      f.linhas.insert(f.linhas.end(), c.escritor->Linhas().begin(), c.escritor->Linhas().end());
  for (const TLinhas* l : listas) f.linhas.insert(f.linhas.end(), l->begin(), l->end());
  f.linhas.push_back("TRA|" + std::to_string(f.linhas.size() + 1));
  return f;
}

void TFortes::PrepararNotas(const std::string& modo) {
  for (TRegistroNotas* e : {static_cast<TRegistroNotas*>(fNFM.get()), static_cast<TRegistroNotas*>(fNVC.get())}) {
    e->ModoMovimentacao = modo;
    e->DtInicio = DataInicio;
    e->DtFim = DataFim;
    e->Estabelecimento = Estabelecimento;
  }
}

void TFortes::Gravar(const TFamilia& familia) { GravarLinhas(familia.arquivo, familia.linhas); }

void TFortes::Salvar(const std::string& pasta, std::string& saida) {
  saida.clear();
  ArqGerados.clear();
  GerarCTCs = false;
  fNomeBase =
      pasta + CodigoFortes + "_" + FormatarDataBR(DataInicio, "ddmmyyyy") + "_" + FormatarDataBR(DataFim, "ddmmyyyy");

  fCAB->NomeSistemaOrigem = NomeSistemaOrigem;
  fCAB->CodigoFortes = CodigoFortes;
  fCAB->DataInicio = DataInicio;
  fCAB->DataFim = DataFim;
  fCAB->Comentario = Comentario;
  fPAR->DtInicio = DataInicio;
  fPAR->DtFim = DataFim;
  fPAR->VLMR = VLMR;
  fPAR->QDNX = QDNX;
  fUND->DtInicio = DataInicio;
  fUND->DtFim = DataFim;
  fPRO->DtInicio = DataInicio;
  fPRO->DtFim = DataFim;
  fPRO->Tipo = tpSped;
  fPRO->VLMR = VLMR;

  if (Text) {
    Text->SetFonte(TFonteLog{});
    Text->Limpar();
  }
  Log("Iniciando Exportação");
  const int passos = (GerarEntradas ? 8 : 6) + (GerarSaidasNF ? 3 : 0) + (GerarCTCs ? 1 : 0) + (GerarLMC ? 1 : 0) +
                     (GerarISSEntradas ? 1 : 0) + (GerarISSSaidas ? 1 : 0);
  if (ProgressRegistros) {
    ProgressRegistros->SetMaximo(passos);
    ProgressRegistros->SetPosicao(0);
  }
  if (ProgressItens) ProgressItens->SetPosicao(0);
  ProcessarMensagens();

  Executar("Gerando Cabeçalho", fCAB.get());
  Executar("Gerando Registros de Participantes", fPAR.get());
  Executar("Gerando Registro de Grupos de Produtos", fGRP.get());
  Executar("Gerando Registros de Unidades", fUND.get());
  Executar("Gerando Registro de Naturezas de Operação", fNOP.get());
  Executar("Gerando Registro de Produtos", fPRO.get());
  for (const TRegistroFortes* e :
       {static_cast<const TRegistroFortes*>(fCAB.get()), static_cast<const TRegistroFortes*>(fPAR.get()),
        static_cast<const TRegistroFortes*>(fGRP.get()), static_cast<const TRegistroFortes*>(fUND.get()),
        static_cast<const TRegistroFortes*>(fNOP.get()), static_cast<const TRegistroFortes*>(fPRO.get())})
    Coletar(e);

  std::vector<TFamilia> familias;
  if (GerarEntradas) {
    PrepararNotas("E");
    const TLinhas nfm = Executar("Gerando Notas Fiscais de Entrada", fNFM.get());
    const TLinhas nvc = Executar("Gerando Registro de NFVCs de Entrada", fNVC.get());
    Coletar(fNFM.get());
    Coletar(fNVC.get());
    familias.push_back(Montar("_ENTRADAS.fs", "CAB PAR GRP UND NOP PRO", {&nfm, &nvc}));
  }
  if (GerarSaidasNF) {
    PrepararNotas("S");
    const TLinhas nfm = Executar("Gerando Notas Fiscais de Saída", fNFM.get());
    const TLinhas nvc = Executar("Gerando Registro de NFVCs de Saída", fNVC.get());
    fCPE->EhSimples = DadosEmpresa.CRT != 3;
    fCPE->UFEmpresa = DadosEmpresa.UF;
    fCPE->DtInicio = fIPR->DtInicio = fOCC->DtInicio = DataInicio;
    fCPE->DtFim = fECP->DtFim = fIPR->DtFim = fOCC->DtFim = DataFim;
    fCPE->Estabelecimento = fECP->Estabelecimento = fIPR->Estabelecimento = fOCC->Estabelecimento = Estabelecimento;
    fECP->IDs = fPRO->IDs();
    const TLinhas cpe = Executar("Gerando registros CF-e", fCPE.get());
    const TLinhas ecp = Executar("Gerando Estoque escriturado", fECP.get());
    const TLinhas ipr = GerarProducao ? Executar("Gerando registros de produção", fIPR.get()) : TLinhas{};
    const TLinhas occ = Executar("Gerando Operações com Cartão de Crédito/Débito", fOCC.get());
    Coletar(fNFM.get());
    Coletar(fNVC.get());
    Coletar(fCPE.get());
    Coletar(fECP.get());
    if (GerarProducao) Coletar(fIPR.get());
    Coletar(fOCC.get());
    familias.push_back(Montar("_SAIDAS_NF.fs", "CAB PAR GRP UND NOP PRO", {&nfm, &nvc, &cpe, &ecp, &ipr, &occ}));
  }
  if (GerarLMC) {
    fMDC->DtInicio = DataInicio;
    fMDC->DtFim = DataFim;
    fMDC->Estabelecimento = Estabelecimento;
    const TLinhas mdc = Executar("Gerando LMCs", fMDC.get());
    Coletar(fMDC.get());
    familias.push_back(Montar("_LMC.fs", "CAB GRP UND PRO", {&mdc}));
  }
  if (GerarISSEntradas) {
    fESI->DtInicio = DataInicio;
    fESI->DtFim = DataFim;
    fESI->Estabelecimento = Estabelecimento;
    const TLinhas esi = Executar("Entrada - (Serviços ISS)", fESI.get());
    Coletar(fESI.get());
    familias.push_back(Montar("_ISSENTRADAS.fs", "CAB PAR GRP UND PRO", {&esi}));
  }
  if (GerarISSSaidas) {
    fDSS->DtInicio = DataInicio;
    fDSS->DtFim = DataFim;
    fDSS->Estabelecimento = Estabelecimento;
    const TLinhas dss = Executar("Saídas - Serviços (ISS)", fDSS.get());
    Coletar(fDSS.get());
    familias.push_back(Montar("_ISSSAIDAS.fs", "CAB PAR GRP UND PRO", {&dss}));
  }

  if (!fErros.empty()) {
    Log("Erro ao exportar o arquivo contábil!");
    if (ProgressRegistros) ProgressRegistros->Avancar();
    if (Text) {
      Text->SetFonte(TFonteLog{false, kCorVermelha, true, 12});
      Text->Limpar();
      for (const std::string& e : fErros) Text->Adicionar(e);
    }
    ArqGerados.push_back(SalvarLog("erros_fortes.txt", fErros));
    const TFonteMensagem fonte{"", 16, true, kCorVermelha};
    MensagemTempo("O sistema encontrou ERROS na exportação.\rO arquivo contábil NÃO foi gerado.", "Arquivo de Erros", 5,
                  false, TTipoMensagem::tmAviso, &fonte);
    return;
  }

  for (const TFamilia& f : familias) {
    Gravar(f);
    ArqGerados.push_back(f.arquivo);
  }
  Log("Exportação concluída com Sucesso!");
  if (ProgressRegistros) ProgressRegistros->Avancar();
  if (ProgressItens) ProgressItens->SetPosicao(ProgressItens->Maximo());
  ProcessarMensagens();
  saida = pasta;
  if (Mensagem("Local do arquivo:\r" + pasta + "\r\rDeseja ir para o local do arquivo?", "Arquivo gerado com sucesso!",
               68) == 6)
    AbrirNoExplorer(pasta);
}

void TFortes::EnvEmail(const std::string& arquivo, const std::string& arquivoXML) {
  const std::string site = GetConfig("Email", "SiteFornecedor", Variant(std::string()), fConexao).AsString();
  EnviarEmailContador(fConexao, ComporEmailContador(RazaoSocial, DataInicio, arquivo, arquivoXML, site),
                      DadosEmpresa.Contador.EMail, ArquivoCAEmail);
}

}  // namespace fortes
