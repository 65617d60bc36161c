/*
 * Edits a product group with its type, its entry and exit tax rules and its picture. The
 * constructor builds the two tax panels, Entrada and Saida, and joins them in Regras, which loads,
 * checks and saves both rules. FormCreate fills the lists before CarregarImpostos selects the
 * stored codes in them. BtnOkClick settles the group's key first, since the rules carry it, then
 * saves the rules and the row. The picture follows its own path: it is stored or deleted at the
 * click, not with OK.
 */
#include "registry/forms/fch_grupo_produtos.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/dialogs.h"
#include "base/empresa.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/control_helpers.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/db_edit_ex.h"
#include "base/forms/edit_ex.h"
#include "base/jpeg_image.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/data_module.h"
#include "database/forms/lst_auxiliar.h"
#include "database/sql_helpers.h"
#include "entities/cst.h"
#include "entities/impostos_blo.h"
#include "platform/rtl/text.h"

using namespace form_support;
using painel_impostos::Preencher;
using painel_impostos::Selecionar;
using painel_impostos::TLadoImpostos;

namespace {

// The code in brackets is what the row stores and the rest is for the operator, so wording may
// change freely but a changed code no longer matches saved rows.
const std::vector<std::string> kTipos = {"[P] Produto", "[G] Gás", "[V] Veículo", "[M] Medicamento"};
// Codes and positions part at the end: the twelfth item, at index 11, has code 99. Rows must
// therefore be matched by code and not by index.
const std::vector<std::string> kSubTipos = {
    "[00] Mercadoria para Revenda",   "[01] Matéria-Prima",          "[02] Embalagem",
    "[03] Produto em Processo",       "[04] Produto Acabado",        "[05] Subproduto",
    "[06] Produto Intermediário",     "[07] Material de Uso e Consumo", "[08] Ativo Imobilizado",
    "[09] Serviços",                  "[10] Outros insumos",         "[99] Outros"};

// The item of the stored code, else the first.
void SelecionarOuPrimeiro(TComboBoxEx2& cb, const std::string& codigo) {
  // A code that is not found gives a negative index, which max turns into 0. A new group or an
  // unknown code thus shows the first item instead of an empty list.
  cb.SetItemIndex(std::max(0, IndiceDoCodigo(combo_ex2::Itens(cb), Trim(codigo), 0)));
}

}  // namespace

TfchGrupoProdutos::TfchGrupoProdutos() {
  setWindowTitle("Ficha Grupo de Produtos");
  db::TQueryDataSet* ds = &DM1->zqGrupoProdutos;
  DBENumReg->SetDataBinding(ds, "idgrupoProduto");
  edtDescricao = new TDBEditEx(pnlCampos);
  edtDescricao->setObjectName("edtDescricao");
  edtDescricao->SetDataBinding(ds, "descricao");
  edtDescricao->setMaxLength(40);
  cbTipo = new TComboBoxEx2(pnlCampos);
  cbTipo->setObjectName("cbTipo");
  cbSubTipo = new TComboBoxEx2(pnlCampos);
  cbSubTipo->setObjectName("cbSubTipo");
  layCampos->addRow(QString::fromUtf8("Descrição"), edtDescricao);
  layCampos->addRow("Tipo", cbTipo);
  layCampos->addRow("Subtipo", cbSubTipo);
  // Weighed goods: the counter reads a scale label's weight as a fraction of the unit only in such a group.
  dbcbFracionado = new TDBCheckBoxEx(pnlCampos);
  dbcbFracionado->setObjectName("dbcbFracionado");
  dbcbFracionado->setText("Fracionado");
  dbcbFracionado->SetDataBinding(ds, "tpFracionado");
  layCampos->addRow(QString(), dbcbFracionado);

  auto* corpo = new QHBoxLayout();
  layCampos->addRow(corpo);
  gbImpostos = new QGroupBox("Impostos por Grupo de Produtos", pnlCampos);
  gbImpostos->setObjectName("gbImpostos");
  auto* layImpostos = new QVBoxLayout(gbImpostos);
  lgImpostos = new QTabWidget(gbImpostos);
  lgImpostos->setObjectName("lgImpostos");
  layImpostos->addWidget(lgImpostos);
  tsEntrada = new QWidget();
  tsEntrada->setObjectName("tsEntrada");
  tsSaida = new QWidget();
  tsSaida->setObjectName("tsSaida");
  lgImpostos->addTab(tsEntrada, "Impostos de Entrada");
  lgImpostos->addTab(tsSaida, QString::fromUtf8("Impostos de Saída"));
  // The two panels differ by their options: the entry side has the contribution lists, and the
  // exit side has the credit lists, the nature of revenue and the coupon CFOP. Code that uses one
  // of these controls must go to the side that asked for it.
  painel_impostos::TOpcoesLado e;
  e.Sufixo = "Entrada";
  e.RotuloOrigem = "Origem Entrada";
  e.Contribuicao = true;
  Entrada = std::make_unique<TLadoImpostos>(tsEntrada, e);
  painel_impostos::TOpcoesLado s;
  s.Sufixo = "Saida";
  s.RotuloOrigem = QString::fromUtf8("Origem da Saída");
  s.Credito = true;
  s.NaturezaReceita = true;
  s.RotuloNaturezaPIS = "Cód Fisca/Nat. Rec. PIS";
  s.RotuloNaturezaCOFINS = "C. FIscal/Nat. Rec. COFINS";
  s.CfopCupom = true;
  Saida = std::make_unique<TLadoImpostos>(tsSaida, s);
  // Built after both panels because it is given references to them. The reversal set mixes the
  // sides: contribution lists from the entry, credit lists from the exit.
  Regras = std::make_unique<painel_impostos::TParRegras>(
      *Entrada, *Saida,
      painel_impostos::TReversoes{Entrada->cbNatContribuicaoPIS, Entrada->cbNatContribuicaoCOFINS,
                                  Saida->cbNatCreditoPIS, Saida->cbNatCreditoCOFINS});
  corpo->addWidget(gbImpostos, 1);

  gbImagem = new QGroupBox("Imagem", pnlCampos);
  gbImagem->setObjectName("gbImagem");
  auto* layImagem = new QVBoxLayout(gbImagem);
  Image = new QLabel(gbImagem);
  Image->setObjectName("Image");
  Image->setAlignment(Qt::AlignCenter);
  // The fixed size keeps the 3 x 4 proportion and is the box to which MostrarImagem scales, so a
  // large picture cannot stretch the form.
  Image->setFixedSize(150, 200);
  layImagem->addWidget(Image);
  auto* botoes = new QHBoxLayout();
  BitBtn4 = NovoBotao("BitBtn4", "+", "Adicionar Foto 3 x 4");
  BitBtn5 = NovoBotao("BitBtn5", "-", "Remover Foto 3 x 4");
  botoes->addWidget(BitBtn4);
  botoes->addWidget(BitBtn5);
  layImagem->addLayout(botoes);
  layImagem->addStretch(1);
  corpo->addWidget(gbImagem, 0, Qt::AlignTop);
  Ligar(BitBtn4, [this] { BitBtn4Click(); });
  Ligar(BitBtn5, [this] { BitBtn5Click(); });

  form_support::Ligar(cbTipo, &TComboBoxEx2::Change, this, [this] { cbTipoChange(); });
  // Pairs each CST list with the lock of its own side. ICMS and IPI receive the direction as a
  // letter, PIS and COFINS as a flag that is true for the exit. CarregarImpostos repeats the same
  // calls after loading, so a change here belongs there too.
  const std::pair<TComboBoxEx2*, std::function<void()>> handlers[] = {
      {Entrada->cbCstIcms, [this] { Entrada->TravarIcms('E'); }},
      {Saida->cbCstIcms, [this] { Saida->TravarIcms('S'); }},
      {Entrada->cbCstIpi, [this] { Entrada->TravarIpi('E'); }},
      {Saida->cbCstIpi, [this] { Saida->TravarIpi('S'); }},
      {Entrada->cbCstPis, [this] { Entrada->TravarPis(false); }},
      {Saida->cbCstPis, [this] { Saida->TravarPis(true); }},
      {Entrada->cbCstCofins, [this] { Entrada->TravarCofins(false); }},
      {Saida->cbCstCofins, [this] { Saida->TravarCofins(true); }}};
  for (const auto& [cb, h] : handlers) form_support::Ligar(cb, &TComboBoxEx2::Change, this, h);
  form_support::Ligar(Saida->edtCfopCupom, &TButtonEditEx::ButtonClick, this,
                      [this] { btnCfopPropertiesButtonClick(); });
  // Needed for the F3 key, which eventFilter turns into the same look-up as the editor's button.
  Saida->edtCfopCupom->installEventFilter(this);
  Ligar(Saida->btnPIS, [this] { btnPISClick(); });
  Ligar(Saida->btnCOFINS, [this] { btnCOFINSClick(); });
}

TfchGrupoProdutos::~TfchGrupoProdutos() = default;

std::string TfchGrupoProdutos::IdGrupo() const {
  return FDQMestre ? FDQMestre->FieldByName("idgrupoProduto").AsString() : std::string();
}

// The order matters: old rules are dropped, the type is selected before its subtypes are listed,
// and the tax lists are filled before the rules are shown in them.
void TfchGrupoProdutos::FormCreate() {
  TfchBase::FormCreate();
  Regras->Entrada.reset();
  Regras->Saida.reset();
  Preencher(*cbTipo, kTipos);
  SelecionarOuPrimeiro(*cbTipo, FDQMestre ? FDQMestre->FieldByName("tipo").AsString() : std::string());
  cbTipoChange();
  PreencherListasImpostos();
  CarregarImpostos();
  // A picture is looked up by the group's key, so it is read only for a row opened for edit and
  // not for one being inserted.
  if (FDQMestre && FDQMestre->State() == db::TDataSetState::dsEdit) {
    const TJPEGImage imagem = CarregarImagem(IdGrupo(), true, FDQMestre->Connection());
    if (!imagem.Empty()) MostrarImagem(imagem);
  }
}

void TfchGrupoProdutos::FormShow() {
  TfchBase::FormShow();
  THelperControl::SetFocusSafe(PrimeiroControle());
}

// Rebuilds the subtypes and selects the one stored in the row, or the first if there is none. The
// list is the same for all four types.
void TfchGrupoProdutos::cbTipoChange() {
  Preencher(*cbSubTipo, kSubTipos);
  SelecionarOuPrimeiro(*cbSubTipo, FDQMestre ? FDQMestre->FieldByName("SubTipo").AsString() : std::string());
}

void TfchGrupoProdutos::PreencherListasImpostos() {
  Entrada->PreencherOrigemIcms();
  Entrada->PreencherPisCofinsIpi('E');
  Saida->PreencherOrigemIcms();
  Saida->PreencherPisCofinsIpi('S');
  // Selects no codes: the lists are only made ready here, and CarregarImpostos chooses the items
  // afterwards.
  Preencher(*Entrada->cbNatContribuicaoPIS, TCst::CodigoContribuicao());
  Preencher(*Entrada->cbNatContribuicaoCOFINS, TCst::CodigoContribuicao());
  Preencher(*Saida->cbNatCreditoPIS, TCst::CodigoCredito());
  Preencher(*Saida->cbNatCreditoCOFINS, TCst::CodigoCredito());
}

void TfchGrupoProdutos::CarregarImpostos() {
  // A row being inserted asks for group 0, even if it already holds a key, since no rules have
  // been saved for it.
  const int32_t grupo = FDQMestre && FDQMestre->State() != db::TDataSetState::dsInsert
                            ? static_cast<int32_t>(THelperString::ToIntegerDef(IdGrupo()))
                            : 0;
  TImpostosBlo blo(DM1->FDConnection);
  TReturnObjLstDto<TImpostosDto> lidos = blo.SelectByGrupo(grupo);
  // When loading is refused, the panels are left without reversals and locks from this point,
  // because Regras may not hold both rules.
  if (!Regras->Carregar(lidos, windowTitle().toStdString())) return;
  // The reversal lists are the form's four: the exit row's values are what shows.
  const painel_impostos::TReversoes reversoes{Entrada->cbNatContribuicaoPIS, Entrada->cbNatContribuicaoCOFINS,
                                              Saida->cbNatCreditoPIS, Saida->cbNatCreditoCOFINS};
  painel_impostos::MostrarReversoes(reversoes, *Regras->Entrada);
  painel_impostos::MostrarReversoes(reversoes, *Regras->Saida);
  // The locks come after the rules are shown because they depend on the codes now selected in the
  // panels.
  Entrada->TravarIcms('E');
  Saida->TravarIcms('S');
  Entrada->TravarIpi('E');
  Saida->TravarIpi('S');
  Entrada->TravarPis(false);
  Entrada->TravarCofins(false);
  Saida->TravarPis(true);
  Saida->TravarCofins(true);
}

// Checks come first, then the key, then the rules and last the base save. A refusal by the
// description or origin check returns before a key is drawn, so it uses none up. The row stays in
// edit, and the operator can correct it and press OK again.
void TfchGrupoProdutos::BtnOkClick() {
  if (!Disponivel(BtnOk, *this) || !FDQMestre) return;
  db::TQueryDataSet& ds = *FDQMestre;
  const std::string titulo = windowTitle().toStdString();
  if (!ds.Editing()) ds.Edit();
  // The type and subtype lists are not bound to the dataset, so their codes reach the row only
  // through these lines.
  ds.FieldByName("tipo") = Variant(combo_ex2::Codigo(*cbTipo));
  ds.FieldByName("SubTipo") = Variant(combo_ex2::Codigo(*cbSubTipo));
  ds.FieldByName("idCategoria") = Variant(int32_t{1});
  if (Trim(ds.FieldByName("descricao").AsString()).empty()) {
    Mensagem("Informe a descrição do grupo de produtos", titulo, MB_ICONERROR);
    THelperControl::SetFocusSafe(edtDescricao);
    return;
  }
  if (!Regras->ConferirOrigens(*lgImpostos, titulo)) return;
  // getId hands out a new key at every call: the one drawn is set on the row, whose post keeps it.
  int64_t chave = ds.FieldByName("idgrupoProduto").IsNull() ? 0 : ds.FieldByName("idgrupoProduto").AsLargeInt();
  // A stored key such as 7 is kept, while null, read as 0, draws a new one. Because the new key is
  // put on the row at once, a second OK after a failed save finds it there and does not draw
  // another.
  if (chave <= 0) {
    chave = ProximoId(ds);
    ds.FieldByName("idgrupoProduto") = Variant(static_cast<int32_t>(chave));
  }
  const int32_t grupo = static_cast<int32_t>(chave);
  // The callback writes the group's key into a rule before it is posted, which is why the key has
  // to be settled above. If saving fails, the base save is not reached and the panels keep what
  // was typed.
  if (!Regras->Salvar(ds, [grupo](TImpostosDto& r) { r.IdGrupoProduto->SetValue(grupo); }, titulo)) return;
  TfchBase::BtnOkClick();
  // The panels are emptied only after the base save, since Regras->Salvar reads the rules from
  // them.
  LimparImpostos();
  // A further group of this form gets rows of its own.
  if (ds.State() == db::TDataSetState::dsInsert) {
    Regras->Novas();
    Image->clear();
  }
}

// Also returns to the entry tab, so that a further group starts on the first page.
void TfchGrupoProdutos::LimparImpostos() {
  Entrada->Limpar();
  Saida->Limpar();
  lgImpostos->setCurrentWidget(tsEntrada);
}

bool TfchGrupoProdutos::eventFilter(QObject* watched, QEvent* event) {
  // F3 in the coupon CFOP editor opens the look-up. Returning true consumes the key, so neither
  // the editor nor the base handles it a second time.
  if (watched == Saida->edtCfopCupom && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
    Protegido([this] { btnCfopPropertiesButtonClick(); });
    return true;
  }
  return TfchBase::eventFilter(watched, event);
}

void TfchGrupoProdutos::btnCfopPropertiesButtonClick() {
  // Without a choice the optional is empty and the CFOP already in the editor stays.
  if (std::optional<std::string> cfop = painel_impostos::BuscarCfopSaida(this))
    Saida->edtCfopCupom->setText(QString::fromStdString(*cfop));
}

// Uses the exit panel for code and targets, because only that side was built with the nature of
// revenue. btnCOFINSClick is its counterpart.
void TfchGrupoProdutos::btnPISClick() {
  painel_impostos::BuscarNaturezaReceita(this, combo_ex2::Codigo(*Saida->cbCstPis), *Saida->edtIdNatReceitaPIS,
                                         *Saida->edtNatReceitaPIS);
}

void TfchGrupoProdutos::btnCOFINSClick() {
  painel_impostos::BuscarNaturezaReceita(this, combo_ex2::Codigo(*Saida->cbCstCofins), *Saida->edtIdNatReceitaCOFINS,
                                         *Saida->edtNatReceitaCOFINS);
}

void TfchGrupoProdutos::MostrarImagem(const TJPEGImage& imagem) {
  QPixmap px;
  px.loadFromData(reinterpret_cast<const uchar*>(imagem.Bytes().data()), static_cast<uint>(imagem.Bytes().size()));
  // Scaled to fit inside the label without distortion: a picture of 600 x 400 in the 150 x 200 box
  // becomes 150 x 100.
  Image->setPixmap(px.scaled(Image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TfchGrupoProdutos::BitBtn4Click() {
  if (!FDQMestre) return;
  // The picture is stored under the group's key at once, so the group must have been saved before.
  if (FDQMestre->State() == db::TDataSetState::dsInsert) {
    Mensagem("Salve o grupo antes de inserir uma imagem.", windowTitle().toStdString(), MB_ICONINFORMATION);
    return;
  }
  std::string arquivo;
  if (!EscolherArquivo(TTipoDialogoArquivo::Abrir, "Carregar Imagem",
                       "All (*.jpg;*.jpeg)|*.jpg;*.jpeg|JPEG Image File (*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg",
                       "jpg", arquivo))
    return;
  TJPEGImage imagem;
  imagem.LoadFromFile(arquivo);
  // An empty image is neither stored nor shown, and the current picture stays.
  if (!imagem.Empty()) ImagePropertiesAssignPicture(imagem, arquivo);
}

void TfchGrupoProdutos::ImagePropertiesAssignPicture(const TJPEGImage& imagem, const std::string& arquivo) {
  // Stored first: a refused picture is not shown.
  SalvarImagemArquivo(IdGrupo(), arquivo, true, FDQMestre->Connection());
  // Shows the image already decoded from the file, so the picture need not be read back after
  // storing.
  MostrarImagem(imagem);
}

// Removes the stored picture at the click, without a question, so cancelling the form afterwards
// does not go through this method again to bring it back.
void TfchGrupoProdutos::BitBtn5Click() {
  if (!FDQMestre) return;
  ApagarImagem(IdGrupo(), true, FDQMestre->Connection());
  Image->clear();
}
