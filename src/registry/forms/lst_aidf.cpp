/*
 * Shows the numbering series in a grid, with a search and a button that leads to the voiding
 * window. The constructor binds the grid to the shared query and connects the actions, FormCreate
 * sets the record form, and FormShow opens and labels the query before the base shows it.
 */
#include "registry/forms/lst_aidf.h"

#include <QPushButton>

#include "base/forms/control_helpers.h"
#include "database/data_module.h"
#include "database/forms/campos_lista.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "platform/ui/data_grid.h"
#include "registry/forms/fch_aidf.h"
#include "shell/forms/shell_windows.h"

TlstAIDF::TlstAIDF() {
  setWindowTitle("Lista de AIDFs");
  cxGrid1DBTableView1->SetDataSet(&DM1->zqAIDFs);
  OnLocalizarClick = [this] { BtnLocalizarClick(); };
  BitBtn2 = NovoBotao("BitBtn2", "Inutilizar Sequência", "Localizar");
  InserirBotaoAEsquerda(BitBtn2);
  Ligar(BitBtn2, [this] { BitBtn2Click(); });
}

void TlstAIDF::FormCreate() {
  TlstBase::FormCreate();
  Ficha = FormClass<TfchAIDF>();
}

void TlstAIDF::FormShow() {
  if (!FDQMestre) return;
  if (!FDQMestre->Active()) FDQMestre->Open();
  RotularCamposAIDF(*FDQMestre);
  cxGrid1DBTableView1->SetDataSet(FDQMestre);  // the columns as labelled
  TlstBase::FormShow();
}

// Does nothing without a current row or for a species other than NFE and NFCE. The window is
// looked up by name among the shell's modals, so an absent or empty entry is passed over silently.
void TlstAIDF::BitBtn2Click() {
  if (!FDQMestre || !FDQMestre->Active() || FDQMestre->IsEmpty()) return;
  const std::string especie = FDQMestre->FieldByName("especie").AsString();
  if (especie != "NFE" && especie != "NFCE") return;
  auto it = JanelasShell().Modais.find("TfrmInutilizacaoNFe");
  if (it != JanelasShell().Modais.end() && it->second) it->second();
}

void TlstAIDF::BtnLocalizarClick() {
  static const std::vector<std::pair<const char*, const char*>> kColunas = {
      {"idAidf", "ID"}, {"especie", "Espécie"}, {"serie", "Série"}, {"aidf", "AIDF"}, {"ultimoNumero", "Último Nº"}};
  TlstAuxiliar dialogo(this, true);
  dialogo.setWindowTitle("Busca");
  dialogo.zrqAuxiliar().SetSQLText("SELECT\n" + ColunasBusca(kColunas) + "\nFROM aidfs\nWHERE " +
                                   CondicaoBuscaColunas(kColunas) + "ORDER BY idAidf");
  if (dialogo.exec() != QDialog::Accepted) return;
  // Field 0 is idAidf, the first of kColunas, so that column must stay first.
  LocalizarLinha(*FDQMestre, "idAidf", dialogo.zrqAuxiliar().Field(0).AsString());
  THelperControl::SetFocusSafe(cxGrid1DBTableView1);
}
