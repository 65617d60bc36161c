/*
 * Runs the entry of one NFVC at a time on the connection given beforehand. Execute creates the
 * movement object and fills the combos, and NovaNfvc then resets the form for the first note and
 * for later ones. Enter in the entry box goes from eventFilter to edtLancamentoKeyDown, which adds
 * an item, cancels one, clears or saves. Both ways of adding meet in IncluirItem, which keeps the
 * movement's item list and the grid rows in step. BtnOkClick checks the header, fills the record,
 * writes it and commits or rolls back. Closing releases the movement object, so Execute has to run
 * again before the form is reused.
 */
#include "entities/forms/frm_nfvc.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <charconv>

#include "base/dialogs.h"
#include "base/forms/combo_box_ex2.h"
#include "base/forms/date_edit_ex.h"
#include "base/forms/db_controls_ex.h"
#include "base/forms/edit_ex.h"
#include "base/text_routines.h"
#include "base/value_helpers.h"
#include "database/forms/form_support.h"
#include "database/sql_helpers.h"
#include "entities/cfop_blo.h"
#include "entities/servicos_venda_balcao.h"
#include "entities/ublo_nat_op.h"
#include "platform/rtl/exception.h"
#include "platform/rtl/text.h"

namespace {

const char* const kCaption = "NFVC";
const char* const kGrupoConfig = "NFVC";

// True when the whole text is a whole number.
bool LerInteiro(std::string_view texto, int64_t& valor) {
  // from_chars stops at the first character that does not fit, so its end pointer must be the end
  // of the text: "12a" stores 12 in valor yet returns false. Callers therefore use valor only
  // after true. A number too large for 64 bits fails through erro.
  auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), valor);
  return !texto.empty() && erro == std::errc() && fim == texto.data() + texto.size();
}

// Text that is no whole number, such as "2,5", and a number out of range both count as 0.
int64_t InteiroOuZero(std::string_view texto) {
  int64_t valor = 0;
  return LerInteiro(texto, valor) ? valor : 0;
}

// The same day so many calendar months away; a day the month lacks becomes its last day.
TDateTime SomarMeses(TDateTime data, int meses) {
  TDateParts d = DecodeDate(data);
  // Months are counted from year 0, so a step across a year end needs no special case. 31 March
  // 2024 less 1 month gives 24290 - 1 = 24289, hence year 2024 and month 2, and day 31 is cut to
  // 29.
  int mes = d.year * 12 + (d.month - 1) + meses;
  int ano = mes / 12;
  mes = mes % 12 + 1;
  return EncodeDate(ano, mes, std::min(d.day, DaysInMonth(ano, mes)));
}

std::string Moeda(Currency valor) { return THelperFloat::ToStringF(valor, TFloatFormat::ffNumber, 2); }

// Pads with zeros to 3 digits, so 7 becomes "007". The grid shows this text and CancelarItem
// searches for it, so both must keep using this function.
std::string NumeroDoItem(int64_t numero) { return CompletarEsquerda(std::to_string(numero), "0", 3); }

// The code of a combo's chosen item as a whole number; 0 without a choice or a numeric code.
int64_t CodigoInteiro(const TComboBoxEx2& combo) {
  if (combo.currentIndex() < 0) return 0;
  return InteiroOuZero(combo.GetCode().AsString());
}

// Filling chooses nothing and raises no change.
void PreencherCombo(TComboBoxEx2& combo, const std::vector<std::string>& itens) {
  // The block keeps cbNatOpChange and cbAifdChange from running while the list is rebuilt; callers
  // that need their effect call them after choosing an item.
  const QSignalBlocker bloqueio(combo);
  combo.Clear();
  for (const std::string& item : itens) combo.addItem(QString::fromStdString(item));
  combo.setCurrentIndex(-1);
}

QStandardItem* Celula(const QString& texto, Qt::Alignment alinhamento = Qt::AlignLeft | Qt::AlignVCenter) {
  auto* celula = new QStandardItem(texto);
  celula->setTextAlignment(alinhamento);
  celula->setEditable(false);
  return celula;
}

}  // namespace

// The hidden column of the same row decides, so each cell of a cancelled row is struck through.
// The base call comes first because it fills the option's font, which would otherwise replace the
// strike-out.
void TDelegateItemCancelado::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (index.siblingAtColumn(fColuna).data(Qt::UserRole).toBool()) option->font.setStrikeOut(true);
}

TfrmNfvc::TfrmNfvc(QWidget* parent) : QDialog(parent) {
  setWindowTitle(QString::fromUtf8(kCaption));

  // The widgets get this form as parent, so Qt deletes them with it and the destructor has nothing
  // to free.
  cbCancelado = new TComboBoxEx2(this);
  cbNatOp = new TComboBoxEx2(this);
  cbAifd = new TComboBoxEx2(this);
  edtNumero = new TEditEx(this);
  edtNumero->SetNumbersOnly(true);
  dtpEmissao = new TDateEditEx(this);
  cbCfop = new TComboBoxEx2(this);
  edtLancamento = new TEditEx(this);
  edtLancamento->setFocusPolicy(Qt::ClickFocus);  // out of the tab order
  // Lets eventFilter see each key before the box does, which is how Enter and the refused
  // characters are caught.
  edtLancamento->installEventFilter(this);

  cdsItens = new QStandardItemModel(0, ciColunas, this);
  cdsItens->setHorizontalHeaderLabels(
      {"Item", "ID", "Nome", "Qtde.", "Valor Un", "Total", "Index", "Cancelado"});
  DBGridEx1 = new TDBGridEx(this);
  DBGridEx1->setSortingEnabled(false);
  // The model has to be set before columns are hidden or sized, since the header has no sections
  // without it.
  DBGridEx1->setModel(cdsItens);
  DBGridEx1->setItemDelegate(new TDelegateItemCancelado(ciCancelado, DBGridEx1));
  DBGridEx1->setColumnHidden(ciIndex, true);
  DBGridEx1->setColumnHidden(ciCancelado, true);
  DBGridEx1->horizontalHeader()->setSectionResizeMode(ciNome, QHeaderView::Stretch);

  labelTotal = new QLabel(QStringLiteral("0,00"), this);
  labelTotal->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  BtnOk = new QPushButton(QStringLiteral("Salvar"), this);
  BtnOk->setToolTip(QStringLiteral("Salvar e Sair"));
  btnLimpar = new QPushButton(QStringLiteral("Limpar"), this);
  btnLimpar->setToolTip(QStringLiteral("Cancelar e Sair"));
  btnSair = new QPushButton(QStringLiteral("Sair"), this);
  btnSair->setToolTip(QStringLiteral("Cancelar e Sair"));
  // Enter belongs to the entry box, never to a default button.
  for (QPushButton* b : {BtnOk, btnLimpar, btnSair}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }

  auto* topo = new QGridLayout;
  const std::pair<const char*, QWidget*> campos[] = {{"Cancelado", cbCancelado},
                                                     {"Natureza de Operação", cbNatOp},
                                                     {"AIDF", cbAifd},
                                                     {"Número", edtNumero},
                                                     {"Emissão", dtpEmissao}};
  int coluna = 0;
  // Labels go in row 0 and controls in row 1; coluna ends at 5, which the CFOP combo below uses as
  // its span.
  for (const auto& [rotulo, controle] : campos) {
    topo->addWidget(new QLabel(QString::fromUtf8(rotulo), this), 0, coluna);
    topo->addWidget(controle, 1, coluna++);
  }
  topo->addWidget(new QLabel(QStringLiteral("CFOP"), this), 2, 0);
  topo->addWidget(cbCfop, 3, 0, 1, coluna);

  auto* ajuda = new QHBoxLayout;
  for (const char* texto : {"Enter: Adição manual", "I: Para cancelar item", "L: Limpar NFVC",
                            "F: Para Finalizar/lançar a NFVC"})
    ajuda->addWidget(new QLabel(QString::fromUtf8(texto), this));

  auto* rodape = new QHBoxLayout;
  rodape->addWidget(BtnOk);
  rodape->addWidget(btnLimpar);
  rodape->addWidget(btnSair);
  rodape->addStretch();
  rodape->addWidget(new QLabel(QStringLiteral("Total:"), this));
  rodape->addWidget(labelTotal);

  auto* principal = new QVBoxLayout(this);
  principal->addLayout(topo);
  auto* rotulos = new QHBoxLayout;
  rotulos->addWidget(new QLabel(QStringLiteral("Código do Produto"), this));
  rotulos->addStretch();
  rotulos->addWidget(new QLabel(QStringLiteral("Código do Produto X Quantidade"), this));
  principal->addLayout(rotulos);
  principal->addWidget(edtLancamento);
  principal->addLayout(ajuda);
  principal->addWidget(DBGridEx1, 1);
  principal->addLayout(rodape);

  setTabOrder(cbCancelado, cbNatOp);
  setTabOrder(cbNatOp, cbAifd);
  setTabOrder(cbAifd, edtNumero);
  setTabOrder(edtNumero, dtpEmissao);
  setTabOrder(dtpEmissao, cbCfop);

  form_support::Ligar(
      cbNatOp, &TComboBoxEx2::Change, this, [this] { cbNatOpChange(); }, kCaption);
  form_support::Ligar(
      cbAifd, &TComboBoxEx2::Change, this, [this] { cbAifdChange(); }, kCaption);
  connect(edtNumero, &QLineEdit::textChanged, this, [this] { edtNumeroChange(); });
  form_support::Ligar(
      BtnOk, &QPushButton::clicked, this, [this] { BtnOkClick(); }, kCaption);
  form_support::Ligar(
      btnLimpar, &QPushButton::clicked, this, [this] { btnLimparClick(); }, kCaption);
  form_support::Ligar(
      btnSair, &QPushButton::clicked, this, [this] { btnSairClick(); }, kCaption);
}

TfrmNfvc::~TfrmNfvc() = default;

int TfrmNfvc::Aviso(const std::string& texto, int flags) { return Mensagem(texto, kCaption, flags); }

void TfrmNfvc::Execute() {
  // Raises before anything is created, so a call without a connection leaves the form as it was.
  if (!fConector) throw EParamError("Informe um conector");
  bloMvimentcao = std::make_unique<TMovimentacaoBlo>(fConector);
  PreencherCombo(*cbCancelado, {"[N] Não", "[S] Sim"});
  PreencherCombo(*cbNatOp, ublo_nat_op::TNatOpBlo(*fConector).ListaSaidas());
  TAidfsBlo aidfs(*fConector);
  // fAidfs keeps texts and records together: the combo is filled from Linhas, and BtnOkClick uses
  // the chosen position as the index in Registros. Sorting or filtering the combo would therefore
  // pick the wrong AIDF.
  fAidfs = aidfs.GetAidfsNfvcToStrings();
  PreencherCombo(*cbAifd, fAidfs->Linhas);
  NovaNfvc();
}

void TfrmNfvc::NovaNfvc() {
  bloMvimentcao->Clear();
  // The grid only mirrors the movement's items, so both are emptied together.
  cdsItens->removeRows(0, cdsItens->rowCount());
  cbCancelado->SetItemIndex(0);

  cbNatOp->SetIndexByCode(GetConfig(kGrupoConfig, "idNatOp", 0, *fConector), 0);
  // The change handlers are called explicitly, so the CFOP list and the proposed number are set up
  // whatever signals the selection raised.
  cbNatOpChange();
  cbAifd->SetIndexByCode(GetConfig(kGrupoConfig, "idAidf", 0, *fConector), 0);
  cbAifdChange();

  dtpEmissao->SetDate(Date());
  labelTotal->setText(QStringLiteral("0,00"));
}

void TfrmNfvc::cbNatOpChange() {
  // The old list goes first, so a cleared nature of operation leaves no stale CFOP behind.
  PreencherCombo(*cbCfop, {});
  // Without a nature of operation there is no CFOP to ask for.
  if (cbNatOp->currentIndex() < 0) return;
  PreencherCombo(*cbCfop, TCfopBlo(*fConector).ListaDaNatOp(static_cast<int32_t>(CodigoInteiro(*cbNatOp)), "5"));
  // Proposes the CFOP that BtnOkClick stored with the last saved note.
  cbCfop->SetIndexByCode(GetConfig(kGrupoConfig, "codCfop", std::string(), *fConector), 0);
}

void TfrmNfvc::cbAifdChange() {
  ProporNumero(TAidfsBlo(*fConector).UltimoNumero(static_cast<int32_t>(CodigoInteiro(*cbAifd))));
}

// Takes the last used number and proposes the next, so 120 shows 121. Changing the text fires
// edtNumeroChange, which reads the same value back into fNumero. That field, not the text of the
// box, is what BtnOkClick checks and saves.
void TfrmNfvc::ProporNumero(int64_t numero) {
  fNumero = numero + 1;
  edtNumero->setText(QString::number(fNumero));
}

void TfrmNfvc::edtNumeroChange() {
  int64_t valor = 0;
  if (LerInteiro(edtNumero->text().toStdString(), valor)) fNumero = valor;
}

// Shows the total held by the movement; nothing is added up here, so it has to be called after
// each change to the items.
void TfrmNfvc::MostrarTotal() {
  labelTotal->setText(QString::fromStdString(Moeda(bloMvimentcao->Registro().TotalLiquido)));
}

bool TfrmNfvc::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto != edtLancamento || evento->type() != QEvent::KeyPress) return QDialog::eventFilter(objeto, evento);
  auto* tecla = static_cast<QKeyEvent*>(evento);
  // Return and the keypad's Enter are both consumed here, so the dialog does not take them as a
  // press of a button. Exceptions of the entry, such as EParamError from IncluirItem, reach
  // Protegido before Qt's event loop.
  if (tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) {
    form_support::Protegido([this] { edtLancamentoKeyDown(); }, kCaption);
    return true;
  }
  const QString texto = tecla->text();
  // Keys such as Backspace or the arrows yield no printable character and go on to the base.
  // Letters are compared in upper case, so "f" is accepted like "F".
  if (texto.size() == 1 && texto[0].isPrint()) {
    const QChar c = texto[0].toUpper();
    const bool aceito = c.isDigit() || c == u'*' || c == u',' || c == u'F' || c == u'I' || c == u'L';
    return !aceito;  // a refused character never reaches the box
  }
  return QDialog::eventFilter(objeto, evento);
}

void TfrmNfvc::edtLancamentoKeyDown() {
  const std::string texto = UpperCaseUtf8(Trim(edtLancamento->text().toStdString()));
  // Cleared before the work starts, so the box is ready for the next code even when this entry is
  // refused or raises.
  edtLancamento->clear();
  // A single command letter acts at once, other text is a code with an optional quantity, and an
  // empty box opens the manual entry.
  if (texto == "F")
    BtnOkClick();
  else if (texto == "I")
    CancelarItem();
  else if (texto == "L")
    btnLimparClick();
  else if (!texto.empty())
    AdicionarPorCodigo(texto);
  else
    AdicionarManual();
}

void TfrmNfvc::AdicionarPorCodigo(const std::string& texto) {
  // "789" means one unit of product 789 and "3*789" means three. Only the first asterisk splits,
  // so "2*3*4" leaves "3*4" as the code, which does not read as a number and is looked up as 0.
  Currency quantidade = 1;
  std::string codigo = texto;
  const size_t asterisco = texto.find('*');
  if (asterisco != std::string::npos) {
    quantidade = THelperString::ToCurrency(texto.substr(0, asterisco));
    codigo = texto.substr(asterisco + 1);
  }
  std::unique_ptr<TProdutoDto> produto =
      ServicosVendaBalcao().GetSaida(*fConector, std::to_string(InteiroOuZero(codigo)));
  // An unknown product ends the entry without a message.
  if (!produto || produto->ID == 0) return;
  produto->Quantidade = quantidade;
  // The price is looked up for this quantity, so a product can be known and still be refused here
  // for want of a price that covers it.
  const TPrecoDto* preco = produto->GetValorVenda(quantidade);
  if (!preco) {
    Aviso("O produto " + std::to_string(produto->ID) + " - " + produto->nome +
              " não tem preço para a quantidade " + THelperFloat::ToStringF(quantidade, TFloatFormat::ffNumber, 3) +
              ".",
          MB_ICONINFORMATION);
    return;
  }
  auto item = std::make_unique<TItemMovimentacaoDto>();
  item->IdProduto = produto->ID;
  item->Nome = produto->nome;
  item->Un = produto->un;
  item->Qtde = quantidade;
  item->ValUn = preco->Valor();
  item->IdEstoque = static_cast<int>(produto->IdEstoque);
  IncluirItem(std::move(item));
  MostrarTotal();
}

// Common end of both ways of adding. The checks come before the list and the grid are touched, so
// an item refused by them leaves both unchanged.
void TfrmNfvc::IncluirItem(std::unique_ptr<TItemMovimentacaoDto> item) {
  const std::string produto = std::to_string(item->IdProduto) + " - " + item->Nome;
  if (item->ValUn <= Currency(0))
    throw EParamError("O valor unitário do produto " + produto + " deve ser maior que zero.");
  if (item->Qtde <= Currency(0)) throw EParamError("O quantidade do produto " + produto + " deve ser maior que zero.");

  TListaItemMovimentacao& itens = *bloMvimentcao->Registro().Itens();
  // The number is one above the highest used, not the count plus one: with items 1, 2 and 5 the
  // next is 6. Cancelled items stay in the list, so their numbers are not given again.
  int numero = 1;
  for (int i = 0; i < itens.Count(); ++i) numero = std::max(numero, itens.GetObject(i)->IdItem + 1);
  item->IdItem = numero;
  // The item takes the CFOP chosen at this moment, or an empty code when none is chosen.
  item->CodCfop = cbCfop->currentIndex() < 0 ? std::string() : cbCfop->GetCode().AsString();

  TReturnInteger resultado;
  bloMvimentcao->AddItem(item, resultado);
  if (resultado.HasError) {
    Aviso(resultado.Mensage, MB_ICONERROR);
    return;
  }
  // The row is built from the item stored in the list, found by the index AddItem returned, so the
  // grid shows what the movement holds.
  const TItemMovimentacaoDto& incluido = *itens.GetObject(resultado.Value);
  const Qt::Alignment direita = Qt::AlignRight | Qt::AlignVCenter;
  QList<QStandardItem*> linha(ciColunas);
  linha[ciItem] = Celula(QString::fromStdString(NumeroDoItem(incluido.IdItem)));
  linha[ciId] = Celula(QString::number(incluido.IdProduto), direita);
  // Only the displayed name is cut to 50 characters; the item keeps it whole.
  linha[ciNome] = Celula(QString::fromStdString(Esquerda(incluido.Nome, 50)));
  linha[ciQtde] = Celula(QString::fromStdString(THelperFloat::ToStringF(incluido.Qtde, TFloatFormat::ffNumber, 3)),
                         direita);
  linha[ciValorUn] = Celula(QString::fromStdString(Moeda(incluido.ValUn)), direita);
  linha[ciTotal] = Celula(QString::fromStdString(Moeda(incluido.GetTotal())), direita);
  linha[ciIndex] = Celula(QString::number(resultado.Value));
  linha[ciIndex]->setData(resultado.Value, Qt::UserRole);
  linha[ciCancelado] = Celula(QString());
  // The delegate reads this boolean and not the text; CancelarItem sets both.
  linha[ciCancelado]->setData(false, Qt::UserRole);
  DBGridEx1->setUpdatesEnabled(false);
  cdsItens->appendRow(linha);
  DBGridEx1->setUpdatesEnabled(true);
}

void TfrmNfvc::CancelarItem() {
  if (bloMvimentcao->Registro().Itens()->Count() == 0) return;
  int64_t numero = 0;
  // Zero, a negative number or text that is no number asks again; closing the prompt or leaving it
  // empty gives up.
  for (;;) {
    std::string resposta;
    if (!DialogProvider().InputQueryNumero("Cancelar Item", "Digite o numero do Item", resposta)) return;
    resposta = Trim(resposta);
    if (resposta.empty()) return;
    numero = InteiroOuZero(resposta);
    if (numero > 0) break;
  }
  const QString procurado = QString::fromStdString(NumeroDoItem(numero));
  const QList<QStandardItem*> achados = cdsItens->findItems(procurado, Qt::MatchExactly, ciItem);
  if (achados.isEmpty()) {
    Aviso("O item " + procurado.toStdString() + " não foi encontrado", MB_ICONERROR);
    return;
  }
  const int linha = achados.front()->row();
  // The row and the item stay and are only marked: the delegate strikes the row through, and "S"
  // keeps the item from counting as a valid one in BtnOkClick. The mark has to be set before
  // CalcularTotais so that the new total can take it into account.
  cdsItens->item(linha, ciCancelado)->setData(true, Qt::UserRole);
  cdsItens->item(linha, ciCancelado)->setText(QStringLiteral("S"));
  if (TItemMovimentacaoDto* item = bloMvimentcao->Registro().Itens()->Find(numero)) item->Cancelado = "S";
  bloMvimentcao->CalcularTotais();
  MostrarTotal();
}

void TfrmNfvc::AdicionarManual() {
  std::unique_ptr<IEntradaManual> entrada = ServicosVendaBalcao().CriarEntradaManual();
  entrada->SetConector(*fConector);
  entrada->SetAlterarValor(true);
  if (!entrada->Executar()) return;
  const TProdutoDto& produto = *entrada->Produto();
  const Currency quantidade = produto.Quantidade;
  // The stock check is on unless the setting turns it off, as true is the default passed.
  if (GetConfig("InfoGeral", "BloquearEstoqueNegativo", true, *fConector).AsBoolean()) {
    // A product with Manufatura "P" is checked through its composition, any other against its own
    // stock. A quantity equal to the stock passes: with 5 in stock, 5 is accepted and 5.001 is
    // refused.
    if (produto.Manufatura == "P") {
      if (!ServicosVendaBalcao().VerificarEstoqueComposicao(std::to_string(produto.ID), quantidade)) {
        Aviso("A quantidade de composto excede o estoque de materia prima.", MB_ICONERROR);
        return;
      }
    } else if (quantidade > produto.Estoque) {
      Aviso("Só existem " + THelperFloat::ToStringF(produto.Estoque, TFloatFormat::ffFixed, 3) +
                " unidades disponíveis.",
            MB_ICONERROR);
      return;
    }
  }
  auto item = std::make_unique<TItemMovimentacaoDto>();
  item->IdProduto = produto.ID;
  item->Nome = produto.nome;
  item->Un = produto.un;
  item->CstIcms = produto.cstICMS;
  item->Qtde = quantidade;
  // Without a chosen price the value is zero, which IncluirItem refuses with EParamError.
  item->ValUn = entrada->Preco() ? entrada->Preco()->Valor() : Currency();
  item->ValOutrasDespesas = entrada->ValorAcrecimo();
  item->ValDesconto = entrada->ValorDesconto();
  item->IdEstoque = static_cast<int>(produto.IdEstoque);
  IncluirItem(std::move(item));
  MostrarTotal();
}

void TfrmNfvc::BtnOkClick() {
  // Each refusal shows its text and puts the focus on the control to correct; the note stays open
  // with its items.
  auto recusar = [this](const std::string& texto, QWidget* controle, int flags = MB_ICONINFORMATION) {
    Aviso(texto, flags);
    controle->setFocus();
  };
  if (cbNatOp->currentIndex() < 0) return recusar("Selecione uma Natureza de Operação.", cbNatOp);
  if (cbAifd->currentIndex() < 0) return recusar("Selecione um AIDF.", cbAifd);
  if (cbCfop->currentIndex() < 0) return recusar("Selecione um CFOP.", cbCfop);
  // The time of day is dropped so that the limits themselves are accepted: on 10 May 2024 any date
  // from 10 May 2023 to 10 May 2025 passes.
  const TDateTime emissao = DateOf(dtpEmissao->Date());
  const TDateTime hoje = Date();
  if (emissao < SomarMeses(hoje, -12) || emissao > SomarMeses(hoje, 12))
    return recusar("A data está fora do período aceitável", dtpEmissao);
  // A note entered as cancelled may have no items; any other needs at least one item still marked
  // "N".
  const bool cancelada = cbCancelado->GetCode().AsString() != "N";
  TMovimentacao& nota = bloMvimentcao->Registro();
  if (!cancelada) {
    bool temItem = false;
    for (int i = 0; i < nota.Itens()->Count() && !temItem; ++i) temItem = nota.Itens()->GetObject(i)->Cancelado == "N";
    if (!temItem) return recusar("Você deve adicionar pelo menos um item.", edtLancamento);
  }
  const TAidfDto& aidf = *fAidfs->Registros.GetObject(cbAifd->currentIndex());
  // The AIDF decides on the number and date before the record is touched, so a refusal up to here
  // leaves the note's header as it was.
  const TReturnBoolean aceita = aidf.CanInsertInvoice(static_cast<int>(fNumero), emissao);
  if (!aceita.Value) return recusar(aceita.Mensage, cbAifd);

  bloMvimentcao->SetTipo(tnNFVC);
  bloMvimentcao->SetModo(mmSaida);
  bloMvimentcao->SetFinNfe(1);
  nota.StMov = cancelada ? "C" : "E";
  // Taken once, so that the issue time and the movement time are equal.
  const TDateTime agora = TimeOf(Now());
  nota.DtEmissao = emissao;
  nota.DtMovimentacao = emissao;
  nota.HrEmissao = agora;
  nota.HrMovimentacao = agora;
  nota.DocProprio = "S";
  nota.IdNatOp = static_cast<int>(CodigoInteiro(*cbNatOp));
  nota.Aidf = aidf.Aidf;
  nota.Especie = aidf.Especie;
  nota.IdAidf = aidf.IdAidf;
  nota.Serie = aidf.Serie;
  nota.NumNf = static_cast<int>(fNumero);

  TReturnBoolean livre;
  // This second check asks the movement, so it comes after the AIDF, series and number are in the
  // record.
  bloMvimentcao->CanInsertInvoice(livre);
  if (livre.HasError || !livre.Value) return recusar(livre.Mensage, edtNumero, MB_ICONERROR);

  if (Aviso("Deseja emitir a NFVC?", MB_YESNO + MB_ICONQUESTION) != IDYES) return;

  TReturnBoolean gravado;
  // An exception while writing becomes a failed result, so both kinds of failure take the one path
  // that rolls back. The rollback comes before the message, so the failed write is not left
  // pending while the user reads it.
  try {
    bloMvimentcao->Gravar(gravado);
  } catch (const std::exception& e) {
    gravado.HasError = true;
    gravado.Mensage = e.what();
  }
  if (gravado.HasError || !gravado.Value) {
    fConector->Rollback();
    return recusar(gravado.Mensage, edtNumero, MB_ICONERROR);
  }
  fConector->Commit();
  // The next number is proposed even if the user then declines the clearing offered at the end.
  ProporNumero(nota.NumNf);
  // They ride on the next commit of the connection.
  SetConfig(kGrupoConfig, "idNatOp", Variant(CodigoInteiro(*cbNatOp)), *fConector, false);
  SetConfig(kGrupoConfig, "idAidf", Variant(CodigoInteiro(*cbAifd)), *fConector, false);
  SetConfig(kGrupoConfig, "codCfop", Variant(CodigoInteiro(*cbCfop)), *fConector, false);
  btnLimparClick();
}

void TfrmNfvc::btnLimparClick() {
  // BtnOkClick also ends here, so the question appears after a successful save too.
  if (Aviso("Deseja limpar as informações atuais?", MB_YESNO + MB_ICONQUESTION) == IDYES) NovaNfvc();
}

void TfrmNfvc::btnSairClick() {
  // The movement object does not exist before Execute or after done, so the pointer is tested
  // first. A note without items closes without a question; cancelled items still count as items
  // here.
  if (bloMvimentcao && bloMvimentcao->Registro().Itens()->Count() > 0 &&
      Aviso("Deseja sair sem lançar a NFVC?", MB_YESNO + MB_ICONQUESTION) != IDYES)
    return;
  done(QDialog::Rejected);
}

// Releasing the movement here covers each way of closing that passes through done; Movimentacao()
// returns null afterwards.
void TfrmNfvc::done(int resultado) {
  QDialog::done(resultado);
  bloMvimentcao.reset();
}

void TfrmNfvc::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The entry box is outside the tab order, so it gets the focus here each time the form is shown.
  edtLancamento->setFocus();
}

void TfrmNfvc::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  // Maximizes again whenever the form becomes the active window, even if the user had made it
  // smaller.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && !isMaximized()) showMaximized();
}

void TfrmNfvc::keyPressEvent(QKeyEvent* event) {
  // Escape goes through btnSairClick so that the question about a note not yet issued is asked;
  // QDialog would reject at once.
  if (event->key() == Qt::Key_Escape) {
    form_support::Protegido([this] { btnSairClick(); }, kCaption);
    return;
  }
  QDialog::keyPressEvent(event);
}
