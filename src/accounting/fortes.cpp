/*
 * Runs the export of one period in phases that build on each other. Salvar copies the settings
 * into the writers and runs the six registry writers, whose lines stay in memory. For each enabled
 * family, Abrir then starts a file with a selection of those lines, and Executar streams the
 * family's writers into it. Coletar gathers the writers' problems in fErros, and that list decides
 * the end: either every file is closed and then named, or the problems are logged and no file
 * takes its name.
 */
#include "accounting/fortes.h"

#include <fstream>
#include <optional>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/file_routines.h"
#include "registry/correcoes.h"
#include "sped/entrega_arquivos.h"
#include "sped/gravar_arquivo.h"
#include "database/sql_helpers.h"
#include "dfe/date_encoding.h"
#include "platform/rtl/encoding.h"
#include "platform/rtl/exception.h"

namespace fortes {

namespace {

// Less than the shortest note and item lines (NVC of a cancelled note, PNC), with their CR LF.
constexpr uint64_t kBytesNota = 60, kBytesItem = 60;

}  // namespace

// All the writers share this one connection, which is held by reference and so must outlive the
// object.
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

// The log is optional: without a Text the line is dropped.
void TFortes::Log(const std::string& linha) {
  if (Text) Text->Adicionar(linha);
}

// Announces a step before its work starts, so the main bar moves as the step begins and the item
// bar returns to 0 for the writer about to run.
void TFortes::Passo(const std::string& linha) {
  Log(linha);
  if (ProgressRegistros) ProgressRegistros->Avancar();
  if (ProgressItens) ProgressItens->SetPosicao(0);
  ProcessarMensagens();
}

// A family's file under way: its lines written as they are made, Windows-1252 with CR LF, and counted for its
// trailer; the file takes its name only in Concluir.
class TFortes::TFamilia : public efd::TSaidaLinhas {
 public:
  explicit TFamilia(std::string arquivo) : fNome(std::move(arquivo)), fArquivo(fNome) {}
  void Linha(const std::string& linha) override {
    // A character that Windows-1252 lacks is replaced, so an odd name in a registry does not stop
    // the export.
    fArquivo.Escrever(Utf8ToWin1252(linha, TUnmappable::Replace));
    fArquivo.Escrever("\r\n");
    ++fLinhas;
  }
  // The trailer, and the whole file on disk under its temporary name.
  void Fechar() {
    // The trailer counts itself: after 10 lines it reads "TRA|11". The text is built before Linha
    // raises the counter, hence the + 1.
    Linha("TRA|" + std::to_string(fLinhas + 1));
    fArquivo.Fechar();
  }
  // The file in place of the old one.
  void Concluir() { fArquivo.Concluir(); }
  const std::string& Nome() const { return fNome; }

 private:
  // Must stay declared before fArquivo, whose initialiser reads it: members are built in
  // declaration order, and the constructor's parameter has been moved from by then.
  std::string fNome;
  efd::TArquivoEmCurso fArquivo;
  int64_t fLinhas = 0;
};

// A null writer gives a step that is logged and counted but does nothing else. A null family
// leaves the lines in the writer, where Abrir reads them later.
void TFortes::Executar(const std::string& linha, TRegistroFortes* escritor, TFamilia* familia) {
  Passo(linha);
  if (!escritor) return;
  escritor->ProgressItens = ProgressItens;
  // Detaches the writer from the family on every way out, an exception of Gerar included. The
  // writer is a member and lives on, while the family belongs to Salvar's local list, so a pointer
  // left behind would dangle.
  struct TEscoamento {
    TRegistroFortes& escritor;
    ~TEscoamento() { escritor.Escoar(nullptr); }
  } escoamento{*escritor};
  escritor->Escoar(familia);
  escritor->Gerar();
}

// Appends, so the problems of all the writers stand in the order they were collected. One entry is
// enough to keep every family's file from taking its name.
void TFortes::Coletar(const TRegistroFortes* escritor) {
  if (!escritor) return;
  const TLinhas& erros = escritor->GetStrErros();
  fErros.insert(fErros.end(), erros.begin(), erros.end());
}

// Copies lines already made, so the registry writers must have run before the first call. The
// copies go through Linha and therefore count in the trailer.
std::unique_ptr<TFortes::TFamilia> TFortes::Abrir(const std::string& sufixo, const std::string& cabecalho) {
  auto f = std::make_unique<TFamilia>(fNomeBase + sufixo);
  // The order of this table is the order of the lists in the file, whatever the order of the codes
  // in `cabecalho`.
  const struct {
    const char* codigo;
    const TRegistroFortes* escritor;
  } cabecalhos[] = {{"CAB", fCAB.get()}, {"PAR", fPAR.get()}, {"GRP", fGRP.get()},
                    {"UND", fUND.get()}, {"NOP", fNOP.get()}, {"PRO", fPRO.get()}};
  for (const auto& c : cabecalhos)
    if (cabecalho.find(c.codigo) != std::string::npos)
      for (const std::string& l : c.escritor->Linhas()) f->Linha(l);
  return f;
}

void TFortes::PrepararNotas(const std::string& modo, const std::optional<TContagemNotas>& contagem) {
  // The same products serve every run of the period; when they cannot be read, each run's own statement tells.
  if (!fProdutosNotas) {
    // After a failure the pointer stays null, so the next direction tries the read again.
    try {
      fProdutosNotas = std::make_shared<const TProdutosNotas>(ProdutosDoPeriodo(fConexao, DataInicio, DataFim));
    } catch (const std::exception&) {
    }
  }
  // The same two writers serve entries and exits, so every input is set again before each
  // direction. The casts give the braced list a single element type.
  for (TRegistroNotas* e : {static_cast<TRegistroNotas*>(fNFM.get()), static_cast<TRegistroNotas*>(fNVC.get())}) {
    e->Produtos = fProdutosNotas;
    e->ModoMovimentacao = modo;
    e->DtInicio = DataInicio;
    e->DtFim = DataFim;
    e->Estabelecimento = Estabelecimento;
    // Cleared first, so that a run without a count does not inherit the one of an earlier run.
    e->Contadas.reset();
    if (contagem) e->Contadas = contagem->Execucao(e->Registro(), modo);
  }
}

void TFortes::Salvar(const std::string& pasta, std::string& saida) {
  // The results of the last run go first: a run that raises or finds problems leaves `saida`
  // empty.
  saida.clear();
  ArqGerados.clear();
  // The period may have changed since the last run, so the products are read again for the first
  // goods family.
  fProdutosNotas.reset();
  GerarCTCs = false;
  // Abrir appends the suffix: with the code 12 the entries' file is
  // 12_ddmmyyyy_ddmmyyyy_ENTRADAS.fs. No separator is put after `pasta`.
  fNomeBase =
      pasta + CodigoFortes + "_" + FormatarDataBR(DataInicio, "ddmmyyyy") + "_" + FormatarDataBR(DataFim, "ddmmyyyy");

  // The writers outlive a run, so their period and options are copied again each time, before the
  // first Executar. fGRP and fNOP take none here.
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
    // The default font undoes the red, bold one that a failed run leaves in the log.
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

  // These six run without a family: their lines stay in memory because several files may need
  // them.
  Executar("Gerando Cabeçalho", fCAB.get());
  Executar("Gerando Registros de Participantes", fPAR.get());
  Executar("Gerando Registro de Grupos de Produtos", fGRP.get());
  Executar("Gerando Registros de Unidades", fUND.get());
  Executar("Gerando Registro de Naturezas de Operação", fNOP.get());
  Executar("Gerando Registro de Produtos", fPRO.get());
  // Problems found here do not stop the run. The families still go through their writers, so the
  // user gets the problems of all of them in one list.
  for (const TRegistroFortes* e :
       {static_cast<const TRegistroFortes*>(fCAB.get()), static_cast<const TRegistroFortes*>(fPAR.get()),
        static_cast<const TRegistroFortes*>(fGRP.get()), static_cast<const TRegistroFortes*>(fUND.get()),
        static_cast<const TRegistroFortes*>(fNOP.get()), static_cast<const TRegistroFortes*>(fPRO.get())})
    Coletar(e);

  // The goods files need at least a line for each note and each of its items that stand; all the files are
  // written before any takes its name, so the folder must hold them together. The same count gives the note
  // writers their runs.
  std::vector<std::string> modos;
  if (GerarEntradas) modos.push_back("E");
  if (GerarSaidasNF) modos.push_back("S");
  std::optional<TContagemNotas> contagem;
  // With neither goods family enabled there is no count, and no space check either.
  if (!modos.empty()) {
    // A failed count lets the writers' own statements tell.
    try {
      contagem = ContarNotas(fConexao, DataInicio, DataFim, modos);
    } catch (const std::exception&) {
    }
    // 1000 notes with 5000 items ask for 1000 * 60 + 5000 * 60 = 360000 bytes. A failed count asks
    // for 0.
    efd::VerificarEspaco(efd::PastaDoArquivo(fNomeBase), "o arquivo contábil",
                         contagem ? contagem->notas * kBytesNota + contagem->itens * kBytesItem : 0);
  }

  // Each family's file is written as its writers make the lines; the files take their names only when no writer
  // found a problem.
  std::vector<std::unique_ptr<TFamilia>> familias;
  if (GerarEntradas) {
    PrepararNotas("E", contagem);
    // The reference is to the file object and not to the list's slot, so it stays valid when later
    // families make the list grow.
    TFamilia& f = *familias.emplace_back(Abrir("_ENTRADAS.fs", "CAB PAR GRP UND NOP PRO"));
    Executar("Gerando Notas Fiscais de Entrada", fNFM.get(), &f);
    Executar("Gerando Registro de NFVCs de Entrada", fNVC.get(), &f);
    Coletar(fNFM.get());
    Coletar(fNVC.get());
  }
  if (GerarSaidasNF) {
    PrepararNotas("S", contagem);
    TFamilia& f = *familias.emplace_back(Abrir("_SAIDAS_NF.fs", "CAB PAR GRP UND NOP PRO"));
    Executar("Gerando Notas Fiscais de Saída", fNFM.get(), &f);
    Executar("Gerando Registro de NFVCs de Saída", fNVC.get(), &f);
    // Every CRT but 3 sets the flag, which changes how TCPE groups the items of a receipt.
    fCPE->EhSimples = DadosEmpresa.CRT != 3;
    fCPE->UFEmpresa = DadosEmpresa.UF;
    fCPE->DtInicio = fIPR->DtInicio = fOCC->DtInicio = DataInicio;
    fCPE->DtFim = fECP->DtFim = fIPR->DtFim = fOCC->DtFim = DataFim;
    fCPE->Estabelecimento = fECP->Estabelecimento = fIPR->Estabelecimento = fOCC->Estabelecimento = Estabelecimento;
    // Taken only now because fPRO has to have run first.
    fECP->IDs = fPRO->IDs();
    Executar("Gerando registros CF-e", fCPE.get(), &f);
    Executar("Gerando Estoque escriturado", fECP.get(), &f);
    if (GerarProducao) Executar("Gerando registros de produção", fIPR.get(), &f);
    Executar("Gerando Operações com Cartão de Crédito/Débito", fOCC.get(), &f);
    Coletar(fNFM.get());
    Coletar(fNVC.get());
    Coletar(fCPE.get());
    Coletar(fECP.get());
    // Under the same condition as its run: without one, its list could only hold problems of an
    // earlier export.
    if (GerarProducao) Coletar(fIPR.get());
    Coletar(fOCC.get());
  }
  if (GerarLMC) {
    fMDC->DtInicio = DataInicio;
    fMDC->DtFim = DataFim;
    fMDC->Estabelecimento = Estabelecimento;
    // PAR and NOP are left out of this family's file; the two ISS files below leave out only NOP.
    TFamilia& f = *familias.emplace_back(Abrir("_LMC.fs", "CAB GRP UND PRO"));
    Executar("Gerando LMCs", fMDC.get(), &f);
    Coletar(fMDC.get());
  }
  if (GerarISSEntradas) {
    fESI->DtInicio = DataInicio;
    fESI->DtFim = DataFim;
    fESI->Estabelecimento = Estabelecimento;
    TFamilia& f = *familias.emplace_back(Abrir("_ISSENTRADAS.fs", "CAB PAR GRP UND PRO"));
    Executar("Entrada - (Serviços ISS)", fESI.get(), &f);
    Coletar(fESI.get());
  }
  if (GerarISSSaidas) {
    fDSS->DtInicio = DataInicio;
    fDSS->DtFim = DataFim;
    fDSS->Estabelecimento = Estabelecimento;
    TFamilia& f = *familias.emplace_back(Abrir("_ISSSAIDAS.fs", "CAB PAR GRP UND PRO"));
    Executar("Saídas - Serviços (ISS)", fDSS.get(), &f);
    Coletar(fDSS.get());
  }

  // The return at the end of this branch skips Fechar and Concluir, so the family files stay
  // unnamed and ArqGerados holds just the error file.
  if (!fErros.empty()) {
    Log("Erro ao exportar o arquivo contábil!");
    if (ProgressRegistros) ProgressRegistros->Avancar();
    if (Text) {
      Text->SetFonte(TFonteLog{false, kCorVermelha, true, 12});
      Text->Limpar();
      for (const std::string& e : fErros) Text->Adicionar(e);
    }
    // The window keeps the links that open the row to mend; the file is read by people.
    TLinhas legiveis;
    for (const std::string& e : fErros) legiveis.push_back(TCorrecao::TextoLegivel(e));
    ArqGerados.push_back(SalvarLog("erros_fortes.txt", legiveis));
    const TFonteMensagem fonte{"", 16, true, kCorVermelha};
    MensagemTempo("O sistema encontrou ERROS na exportação.\rO arquivo contábil NÃO foi gerado.", "Arquivo de Erros", 5,
                  false, TTipoMensagem::tmAviso, &fonte);
    return;
  }

  // Every file whole before any takes its name: a disk that fills leaves the month's old files together.
  for (const std::unique_ptr<TFamilia>& f : familias) f->Fechar();
  for (const std::unique_ptr<TFamilia>& f : familias) {
    // Each name is listed after its own Concluir, so if one raises, ArqGerados holds exactly the
    // files already in place.
    f->Concluir();
    ArqGerados.push_back(f->Nome());
  }
  Log("Exportação concluída com Sucesso!");
  if (ProgressRegistros) ProgressRegistros->Avancar();
  if (ProgressItens) ProgressItens->SetPosicao(ProgressItens->Maximo());
  ProcessarMensagens();
  // Set before the question, so the answer does not affect the result; only a 6 opens the folder.
  saida = pasta;
  if (Mensagem("Local do arquivo:\r" + pasta + "\r\rDeseja ir para o local do arquivo?", "Arquivo gerado com sucesso!",
               68) == 6)
    AbrirNoExplorer(pasta);
}

// Relies on RazaoSocial, DataInicio and ArquivoCAEmail being set on the object. The archives are
// the caller's choice; ArqGerados is not consulted.
void TFortes::EnvEmail(const std::string& arquivo, const std::string& arquivoXML) {
  EnviarEmailContador(fConexao, RazaoSocial, DataInicio, arquivo, arquivoXML, ArquivoCAEmail);
}

}  // namespace fortes
