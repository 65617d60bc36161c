/*
 * Fills three combo boxes for an import screen and turns the user's picks into the options record
 * the import takes. The code of an entry is parsed back out of its visible text, not kept as item
 * data, so the text format and ExtrairCodigo have to agree. The list of natures is read once in
 * the constructor, while the CFOP list is refilled from the database at every change of nature.
 */
#include "inbound/forms/escolhas_importacao.h"

#include <QLabel>
#include <cstdlib>

#include "base/forms/combo_box_ex2.h"
#include "base/text_routines.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "entities/cfop_blo.h"
#include "platform/ui/qt_text.h"

using ui::Q;

namespace {

void Preencher(QComboBox& cb, const std::vector<std::string>& itens) {
  cb.clear();
  for (const std::string& item : itens) cb.addItem(Q(item));
  cb.setCurrentIndex(-1);
}

// atoi gives 0 for text without leading digits, so no nature chosen is passed on as 0.
int32_t Codigo(const QComboBox& cb) { return std::atoi(ExtrairCodigo(cb.currentText().toStdString()).c_str()); }

}  // namespace

TEscolhasImportacao::TEscolhasImportacao(db::TConnection& conector, const std::string& cnpjEmpresa, QWidget* dono)
    : fConector(conector) {
  labelMsg = new QLabel(Q("Os dados a baixo serão usados apenas para NF-e de terceiros, ou seja, que o CNPJ do "
                          "emitente difere do CNPJ " + cnpjEmpresa));
  labelMsg->setObjectName("labelMsg");
  labelMsg->setWordWrap(true);
  cbImpCadastro = new TComboBoxEx2;
  cbImpCadastro->setObjectName("cbImpCadastro");
  cbNatop = new TComboBoxEx2;
  cbNatop->setObjectName("cbNatop");
  cbCFOP = new TComboBoxEx2;
  cbCFOP->setObjectName("cbCFOP");
  cbImpCadastro->addItem("[S] Sim");
  cbImpCadastro->addItem(Q("[N] Não"));
  cbImpCadastro->SetIndexByCode(GetConfig("importacaoNFe", "ImpostosDoCadastro", Variant("S"), fConector), 0);
  Preencher(*cbNatop, ListaCodigoDescricao(fConector,
                                           "SELECT idNatOp, descricao FROM nat_op WHERE tipo = :tipo ORDER BY idNatOp",
                                           "idNatOp", "descricao", {}, false, {{"tipo", Variant("E")}}));
  // Connected after the fill, so that filling the list does not run the CFOP query; the direct
  // call below loads the first list. The lambda holds this, so the object must live as long as the
  // signal can arrive.
  form_support::Ligar(
      cbNatop, &QComboBox::currentIndexChanged, dono, [this] { cbNatopChange(); }, dono->windowTitle().toStdString());
  cbNatopChange();
}

void TEscolhasImportacao::cbNatopChange() { Preencher(*cbCFOP, TCfopBlo(fConector).ListaDaNatOp(Codigo(*cbNatop), "")); }

void TEscolhasImportacao::Limpar() {
  // This refills the CFOP list through the signal when a nature was selected; the next line covers
  // a nature that was already unselected.
  cbNatop->setCurrentIndex(-1);
  cbCFOP->setCurrentIndex(-1);
}

inbound::TOpcoesImportacao TEscolhasImportacao::Opcoes(int32_t idOperador) const {
  inbound::TOpcoesImportacao opcoes;
  opcoes.idNatOp = Codigo(*cbNatop);
  opcoes.codCfop = cbCFOP->currentIndex() >= 0 ? ExtrairCodigo(cbCFOP->currentText().toStdString()) : "";
  opcoes.ImpostosCadastro = ExtrairCodigo(cbImpCadastro->currentText().toStdString());
  opcoes.idOperador = idOperador;
  return opcoes;
}

void TEscolhasImportacao::Focar(inbound::TResultadoImportacao::TFoco foco) {
  if (foco == inbound::TResultadoImportacao::fcNatureza) cbNatop->setFocus();
  if (foco == inbound::TResultadoImportacao::fcCfop) cbCFOP->setFocus();
}
