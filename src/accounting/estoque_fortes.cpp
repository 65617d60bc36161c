/*
 * Builds the inventory file from a borrowed list of items. Salvar hands its settings to six
 * writers, runs them in file order behind a progress window, and then either saves the errors the
 * registry writers gathered or joins the lines and writes the file. The settings and the item list
 * must be in place before Salvar is called, because they are copied to the writers at its start.
 */
#include "accounting/estoque_fortes.h"

#include "accounting/dto_iiv.h"
#include "base/dialogs.h"
#include "base/file_routines.h"
#include "dfe/date_encoding.h"

namespace fortes {

namespace {

const char* const kCaption = "Fortes - Inventário";

// Closes the progress window on every way out of Salvar.
struct TFecharProgresso {
  ~TFecharProgresso() { FecharProgresso(); }
};

}  // namespace

// Without a list there are no inventory lines. The lines can be moved because GetRegistros returns
// a fresh list that is dropped after this step.
void TIIV::Executar() {
  if (!fLista) return;
  for (const TIivDto* item : *fLista) {
    const std::unique_ptr<TLinhas> linhas = item->GetRegistros();
    for (std::string& l : *linhas) Add(std::move(l));
  }
}

TEstoqueFortes::TEstoqueFortes(db::TConnection& conexao)
    : fCAB(std::make_unique<TCAB>(conexao)),
      fGRP(std::make_unique<TGRP>(conexao)),
      fUND(std::make_unique<TUND>(conexao)),
      fNOP(std::make_unique<TNOP>(conexao)),
      fPRO(std::make_unique<TPRO>(conexao)),
      fIIV(std::make_unique<TIIV>(conexao)) {}

TEstoqueFortes::~TEstoqueFortes() = default;

void TEstoqueFortes::Salvar(const std::string& pasta, std::string& saida) {
  fCAB->NomeSistemaOrigem = NomeSistemaOrigem;
  fCAB->CodigoFortes = CodigoFortes;
  fCAB->DataInicio = DataInicio;
  fCAB->DataFim = DataFim;
  fCAB->Comentario = Comentario;
  fUND->DtFim = DataFim;
  fPRO->Tipo = tpInventario;
  // The product writer gets the same list as the inventory writer, so the registry can cover the
  // products that the IIV lines name.
  fPRO->SetListaIIV(fLista);
  fIIV->SetListaIIV(fLista);

  TFecharProgresso fechar;
  MostrarProgresso(kCaption, "Iniciando Exportação", "...", 6);
  Sleep(1000);
  const struct {
    const char* passo;
    TRegistroFortes* escritor;
  } passos[] = {{"Gerando Cabeçalho", fCAB.get()},
                {"Gerando Registro de Grupos de Produtos", fGRP.get()},
                {"Gerando Registros de Unidades", fUND.get()},
                {"Gerando Registro de Naturezas de Operação", fNOP.get()},
                {"Gerando Registro de Produtos", fPRO.get()},
                {"Gerando Inventário", fIIV.get()}};
  for (const auto& p : passos) {
    MostrarProgresso(kCaption, p.passo, "...", 6);
    p.escritor->Gerar();
    AvancarProgresso(600);
  }

  // Errors of the previous run are dropped here, after the writers have run; if a writer throws,
  // Erros still returns the earlier list.
  fErros.clear();
  for (const TRegistroFortes* e :
       {static_cast<const TRegistroFortes*>(fCAB.get()), static_cast<const TRegistroFortes*>(fGRP.get()),
        static_cast<const TRegistroFortes*>(fUND.get()), static_cast<const TRegistroFortes*>(fNOP.get()),
        static_cast<const TRegistroFortes*>(fPRO.get())})
    fErros.insert(fErros.end(), e->GetStrErros().begin(), e->GetStrErros().end());

  // Any recorded error ends the export before the file is written and before saida is set.
  if (!fErros.empty()) {
    MostrarProgresso(kCaption, "Erro ao exportar o arquivo contábil!", " ", 6);
    const std::string arquivo = SalvarLog("fortes.txt", fErros);
    if (Mensagem("O arquivo de erros foi gerado.\r\rDeseja ir para o local do arquivo?", "Arquivo de erros", 52) == 6)
      AbrirNoExplorer(arquivo);
    return;
  }

  TLinhas linhas;
  for (const TRegistroFortes* e :
       {static_cast<const TRegistroFortes*>(fCAB.get()), static_cast<const TRegistroFortes*>(fGRP.get()),
        static_cast<const TRegistroFortes*>(fUND.get()), static_cast<const TRegistroFortes*>(fNOP.get()),
        static_cast<const TRegistroFortes*>(fPRO.get()), static_cast<const TRegistroFortes*>(fIIV.get())})
    linhas.insert(linhas.end(), e->Linhas().begin(), e->Linhas().end());
  // The size is read before the trailer is added, so the 1 counts the trailer itself: ten lines
  // give "TRA|11".
  linhas.push_back("TRA|" + std::to_string(linhas.size() + 1));
  // Code 0001 and 31 January 2024 give "0001_31012024.fs". pasta is joined as it stands, hence the
  // need for its final separator.
  const std::string arquivo = pasta + CodigoFortes + "_" + FormatarDataBR(DataFim, "ddmmyyyy") + ".fs";
  GravarLinhas(arquivo, linhas);
  // Set after the write, so a write that throws leaves the caller's value untouched.
  saida = arquivo;
  MostrarProgresso(kCaption, "Exportação concluída com Sucesso!", " ", 6);
  if (Mensagem("Local do arquivo:\r" + arquivo + "\r\rDeseja ir para o local do arquivo?",
               "Arquivo gerado com sucesso!", 68) == 6)
    AbrirNoExplorer(arquivo);
}

}  // namespace fortes
